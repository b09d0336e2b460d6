// Which tables a statement reads, from its text alone. A wrong "yes" here
// would let the row counts use a count that is stale, so every doubtful
// reading must give no answer.
#include "hostapp/services/svc_pick/statement_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Tables = std::optional<std::vector<std::string>>;
// Spelled as byte escapes so the value doesn't depend on the encoding of this source file. In the
// case that uses it, a scan byte by byte would take 0x5C as escaping the closing quote: the
// literal would run on to the quote after b=, leave c outside, and the last quote would open an
// unterminated text, giving no answer instead of t.
const std::string kCheng = "\xD5\x5C";  // 誠 in GBK: its trail byte is the backslash byte

// Each row is independent, since the function gets only the text and no database is opened; a new
// form of statement needs just one more row.
TEST(StatementTables, ReadsThePlainSelectsAndRefusesTheRest) {
    const struct {
        // Printed only when the row fails.
        const char* name;
        // A std::string rather than a char pointer, so that a row can be joined from pieces around
        // kCheng.
        std::string statement;
        // An empty list and nullopt differ: the first says the statement surely reads no table, as
        // with (select 1), the second that its tables can't be told.
        Tables tables;
    } cases[] = {
        {"a quoted name without its quotes", "select * from `zg_rc`", std::vector<std::string>{"zg_rc"}},
        {"keywords in any case", "Select * From T Where a = 1", std::vector<std::string>{"T"}},
        {"a list and a join, in the order met", "select * from a, b join c on b.x = c.x",
         std::vector<std::string>{"a", "b", "c"}},
        {"a subquery's own FROM", "select * from t where id in (select id from u)",
         std::vector<std::string>{"t", "u"}},
        {"a derived table reads only what it reads", "select * from (select 1) as x", std::vector<std::string>{}},
        {"a comment to the end of the line", "select * from t -- from u\n", std::vector<std::string>{"t"}},
        {"a double-byte character whose trail byte is 0x5C does not escape the quote",
         "select * from t where a='" + kCheng + "' and b='c'", std::vector<std::string>{"t"}},
        {"a function whose value depends on its arguments", "select count(*) from t", std::vector<std::string>{"t"}},
        {"not a SELECT", "update t set a = 1", std::nullopt},
        {"a WITH clause", "with x as (select 1) select * from x", std::nullopt},
        {"a qualified name", "select * from db.t", std::nullopt},
        {"a value that changes by itself", "select * from t where d < now()", std::nullopt},
        {"a date keyword", "select * from t where d = CURRENT_DATE", std::nullopt},
        {"a user variable", "select * from t where a = @v", std::nullopt},
        {"a second statement", "select * from t; select * from u", std::nullopt},
        {"an executable comment", "select * from t /*! where 1 */", std::nullopt},
        {"an unterminated text", "select * from t where a = 'x", std::nullopt},
        {"a stored function", "select `f`(a) from t", std::nullopt},
        {"a parenthesised join", "select * from (a join b on a.x = b.x)", std::nullopt},
        {"an unbalanced parenthesis", "select * from t where (a = 1", std::nullopt},
        {"a FROM without a table", "select * from", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // EXPECT, not ASSERT, so one failing row doesn't hide those after it. The vectors compare in
    // order, so b, a, c would fail where a, b, c is expected.
    for (const auto& c : cases) EXPECT_EQ(pick::tablesRead(c.statement), c.tables) << c.name;
}

}  // namespace
