#pragma once
// What a server's error means, for the summary of an import or an export.
#include <string>

namespace exchange {

// The server's error in the user's words (GBK): what it refused or what went
// wrong, and its code in brackets ("…（数据库错误 1366）"); never the server's
// own English text — except for a SIGNAL's text (code 1644), which whoever
// set up the database wrote for its users.
std::string serverErrorText(unsigned code, const char* message);

}  // namespace exchange
