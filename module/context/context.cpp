/*
 * Builds the single shared record on the first call to context().
 */
#include "context/context.h"

namespace module {

ModuleContext::ModuleContext() = default;
ModuleContext::~ModuleContext() = default;

ModuleContext& context() {
    static ModuleContext c;
    return c;
}

}  // namespace module
