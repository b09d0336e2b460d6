#pragma once
// The tables a statement reads, told from its text alone: no connection, no
// server. The row counts use it to know which change counters a count
// depends on.
#include <optional>
#include <string>
#include <vector>

namespace pick {

// The tables a SELECT statement reads, in the order met; nullopt when that
// cannot be told for sure: not a plain SELECT, a qualified or
// quoted-in-a-comment name, a function that is not known to give the same
// value on the same rows, a user variable, a WITH clause. The statement is
// read as the server reads it on a gbk connection. Texts are GBK.
std::optional<std::vector<std::string>> tablesRead(const std::string& statement);

// Whether a SELECT statement reads `table` alone and has no order, limit,
// grouping, DISTINCT or set operation of its own at its top level, so that
// an ORDER BY over the table's columns appended to it orders its whole
// result and changes nothing else.
bool takesAnOrder(const std::string& statement, const std::string& table);

}  // namespace pick
