#pragma once
// Row counts that are remembered while nothing they read has changed. A
// count is kept per connection and statement together with the change
// counters (host_table_changes) of every table the statement reads; before
// it is used again one small statement reads those counters, and any change
// by any connection (a trigger raises the counter in the same transaction as
// the change) means a new count. Statements whose tables cannot be told for
// sure, or that read a table without a counter, are counted every time.
#include <mysql.h>

#include <optional>
#include <string>
#include <vector>

namespace pick {

// The tables a SELECT statement reads, each once, in the order met; nullopt
// when that cannot be told for sure: not a plain SELECT, a qualified or
// quoted-in-a-comment name, a function that is not known to give the same
// value on the same rows, a user variable, a WITH clause. Texts are GBK.
std::optional<std::vector<std::string>> tablesRead(const std::string& statement);

// The row count of a statement, as countRows, but remembered (see above);
// -1 when it fails.
long long rememberedRowCount(MYSQL* db, const std::string& statement);

}  // namespace pick
