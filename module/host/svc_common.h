#pragma once
// Bindings to the host's common library svc_common.dll: version check, rights,
// messages by code, titles, server clock and queries. Texts are GBK.
#include <cstdint>
#include <string>

namespace host::common {

// 0 = the requirement is not met (also when the host cannot be reached).
int versionRequirementCheck(std::intptr_t handle, const std::string& requirementList);
std::string rights(std::intptr_t handle, const std::string& employeeNumber, const std::string& menuNumber);
bool hasRight(const std::string& rightsText, const std::string& rightCode);
// The button chosen; 5 = Yes.
int messageBox(std::intptr_t handle, const std::string& messageCode, const std::string& detail);
constexpr int kYes = 5;
std::string mainTitle(std::intptr_t handle);
std::string subTitle(std::intptr_t handle, const std::string& menuNumber);
std::string serverTime(std::intptr_t handle);
std::string singleQuery(std::intptr_t handle, const std::string& statement, const std::string& field);
// A MySQL result handle (MYSQL_RES*) that the caller reads and frees; 0 = none.
std::intptr_t multiQuery(std::intptr_t handle, const std::string& statement);
// 0 = failed.
int executeStatement(std::intptr_t handle, const std::string& statement);

}  // namespace host::common
