#pragma once
// The host's filter dialog "筛选方案" (objectName FilterDialog): the operator
// picks one of the list key's schemes or edits and stores one of their own.
#include <mysql.h>

#include <string>

namespace pick {

// Runs the dialog modally. Returns the number of the chosen scheme (made the
// operator's default) as text, or "" when the operator cancels.
std::string runFilterDialog(MYSQL* db, const std::string& listKey, const std::string& employee,
                            const std::string& baseStatement);

}  // namespace pick
