#include "module/context/context.h"

#include "host/svc_base.h"
#include "host/svc_common.h"
#include "pager/paged_list.h"

namespace module {

ModuleContext::ModuleContext() = default;
ModuleContext::~ModuleContext() = default;

ModuleContext& context() {
    static ModuleContext c;
    return c;
}

void trace(const char* siteCode) { host::base::errorReport(siteCode, context().employeeNumber, kModuleVersion); }

int message(const char* messageCode, const std::string& extra) {
    return host::common::messageBox(context().connection, messageCode, extra);
}

}  // namespace module
