#pragma once
// Bindings to the host's basic library svc_base.dll: trace, change log and
// transactions. Texts are GBK; handle is the MySQL connection handle.
#include <cstdint>
#include <string>

namespace host::base {

void errorReport(const std::string& siteCode, const std::string& employeeNumber, const std::string& version);
// The trace of the shared paging and escaping code, which names the library
// "SVC_base.dll" and passes the component "pagerlib" and the host's version.
void componentErrorReport(const std::string& siteCode);
// Each of these is true when the host did it (false also when its library or
// export is missing).
bool logReport(std::intptr_t handle, const std::string& employeeNumber, const std::string& moduleCode,
               const std::string& operationCode, const std::string& detail);
bool beginTransaction(std::intptr_t handle, const std::string& table);
bool commitTransaction(std::intptr_t handle, const std::string& table);
bool rollbackTransaction(std::intptr_t handle, const std::string& table);

}  // namespace host::base
