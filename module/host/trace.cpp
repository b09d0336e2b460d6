/*
 * Forwards trace and message codes to the host library, taking the employee number or connection
 * from module::context() on each call.
 */
#include "host/trace.h"

#include "host/svc_base.h"
#include "host/svc_common.h"
#include "context/context.h"

namespace host {

void trace(const char* siteCode) {
    base::errorReport(siteCode, module::context().employeeNumber, module::kModuleVersion);
}

int message(const char* messageCode, const std::string& extra) {
    return common::messageBox(module::context().connection, messageCode, extra);
}

}  // namespace host
