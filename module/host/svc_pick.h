#pragma once
// Bindings to the host's list library svc_pick.dll: list schemes, the filter
// dialog, row counts and the filling of paged report lists.
#include <cstdint>
#include <string>

namespace host::pick {

std::string defaultSchemeNumber(std::intptr_t handle, const std::string& listKey, const std::string& employeeNumber);
// Empty = the user chose nothing.
std::string filter(std::intptr_t handle, const std::string& listKey, const std::string& employeeNumber,
                   const std::string& baseStatement);
// -1 = failure.
int recordTotal(std::intptr_t handle, const std::string& statement, const std::string& schemeNumber);
// Page count; below 1 when there are no rows.
int refreshList(std::intptr_t handle, std::intptr_t listHandle, const std::string& schemeNumber,
                const std::string& statement, int countFlag, int page, const std::string& employeeNumber);

}  // namespace host::pick
