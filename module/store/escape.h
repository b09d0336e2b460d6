#pragma once
// Escaping of texts that go into statements.
#include <string>

namespace store {

// Doubles every single quote and every backslash of a user-typed text, walking
// it by GBK characters so that a double-byte character whose trail byte is a
// quote or backslash byte stays whole. "%" and "_" pass unchanged. Traces
// "001_pagerlib_2001_003" first.
std::string EscapeSqlText(const std::string& text);

// The same rule without the trace, for values taken from the database or from
// list rows.
std::string escapeValue(const std::string& text);

}  // namespace store
