#pragma once
// Row counts that are remembered while nothing they read has changed. A
// count is kept per connection and statement together with the change
// counters (host_table_changes) of every table the statement reads; before
// it is used again one small statement reads those counters, and any change
// by any connection (a trigger raises the counter in the same transaction as
// the change) means a new count. Statements whose tables cannot be told for
// sure, or that read a table without a counter, are counted every time. A
// list refresh reads the counters of the list scheme's tables in the same
// statement and keeps the scheme's layout the same way.
#include "hostapp/services/svc_pick/scheme_store.h"

#include <mysql.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pick {

// The change counters as one statement read them. Not usable when they
// could not be read or the connection is inside a transaction, whose own
// uncommitted changes (undone by a rollback) would be remembered as if they
// were committed.
class ChangeCounters {
public:
    ChangeCounters() = default;
    // Every counter, in one statement.
    static ChangeCounters read(MYSQL* db);
    // The database and the counters of `tables` as one text to compare;
    // nullopt when not usable or a table has no counter here.
    std::optional<std::string> stamp(const std::vector<std::string>& tables) const;

private:
    bool usable_ = false;
    std::string database_;
    std::vector<std::pair<std::string, std::string>> values_;  // table, counter
};

// The row count of a statement, as countRows, but remembered (see above);
// -1 when it fails. Reads the counters itself, or takes them from `counters`
// when they were read once for more than the count (the list refresh).
long long rememberedRowCount(MYSQL* db, const std::string& statement);
long long rememberedRowCount(MYSQL* db, const std::string& statement, const ChangeCounters& counters);

// One user action reads the counters once. A list refresh keeps the counters
// it read (keepForThisAction, right after its page was read), and the row
// total asked for the same statement on the same connection in the same
// action takes them (countersOfThisAction), so that the total is the one
// the refresh counted or recalled: both as of the start of the action. An
// action ends when the event loop runs again (a posted call forgets the
// counters); a statement on the connection since the page read that was no
// read of rows, a transaction begun, another statement or another
// connection behind the handle mean the counters are read again.
void keepForThisAction(MYSQL* db, const std::string& statement, const ChangeCounters& counters);
std::optional<ChangeCounters> countersOfThisAction(MYSQL* db, const std::string& statement);

// A list scheme as load() reads it, remembered per connection and number
// while the counters of the two scheme tables in `counters` are unchanged;
// false when there is no such scheme.
bool rememberedScheme(MYSQL* db, long long number, const ChangeCounters& counters, Scheme* scheme);

}  // namespace pick
