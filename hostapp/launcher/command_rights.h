#pragma once
// The operator's rights for oa-host's commands for scripts (--export,
// --import, --sync), asked of the host's rights library (svc_common) as the
// schedule window asks it.
#include <mysql.h>

#include <initializer_list>
#include <string>

namespace launcher {

// Whether `employee` (GBK) has every one of `rights` ("02", "04") on `menu`.
// False with `why` (GBK) when the rights library cannot be asked; false with
// `why` left empty when a right is missing, for the command to say which.
bool operatorHas(MYSQL* connection, const std::string& employee, const std::string& menu,
                 std::initializer_list<const char*> rights, std::string* why);

}  // namespace launcher
