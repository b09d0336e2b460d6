#include "hostapp/services/svc_pick/row_counts.h"

#include "hostapp/database/change_counters.h"
#include "hostapp/services/support/support.h"
#include "hostapp/services/svc_pick/scheme_store.h"
#include "hostapp/services/svc_pick/statement_tables.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>

namespace pick {
namespace {

struct Remembered {
    MYSQL* db;
    unsigned long thread;  // a new connection behind the same handle has a new thread id
    std::string statement;
    std::string counters;  // the database and every table's counter when the count was taken
    long long count;
};

constexpr std::size_t kRememberedLimit = 64;

std::mutex& guard() {
    static std::mutex m;
    return m;
}
std::list<Remembered>& remembered() {
    static std::list<Remembered> entries;  // most recently used first
    return entries;
}

struct RememberedScheme {
    MYSQL* db;
    unsigned long thread;
    long long number;
    std::string counters;  // of the scheme tables when it was read
    Scheme scheme;
};

constexpr std::size_t kRememberedSchemeLimit = 16;

std::list<RememberedScheme>& rememberedSchemes() {
    static std::list<RememberedScheme> entries;  // most recently used first
    return entries;
}

// The tables a list scheme is read from.
const std::vector<std::string>& schemeTables() {
    static const std::vector<std::string> tables{"host_list_schemes", "host_list_scheme_columns"};
    return tables;
}

std::vector<std::string> sortedUnique(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The entry `matches` picks, when it was taken under `counters`: moved to
// the front and returned. One taken under other counters is dropped.
// Called with guard() held.
template <typename Entry, typename Matches>
const Entry* recall(std::list<Entry>& entries, const std::string& counters, Matches matches) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!matches(*it)) continue;
        if (it->counters != counters) {
            entries.erase(it);
            return nullptr;
        }
        entries.splice(entries.begin(), entries, it);
        return &entries.front();
    }
    return nullptr;
}

template <typename Entry>
void keep(std::list<Entry>& entries, Entry entry, std::size_t limit) {
    entries.push_front(std::move(entry));
    if (entries.size() > limit) entries.pop_back();
}

}  // namespace

ChangeCounters ChangeCounters::read(MYSQL* db) {
    ChangeCounters counters;
    if (!db) return counters;
    // All of them: one row per counted table, and a scan of those few rows
    // costs the server less than looking up a list of names.
    const std::string sql =
        std::string("SELECT DATABASE(), table_name, change_count FROM ") + hostdb::kChangeCounterTable;
    std::vector<std::vector<std::string>> rows;
    if (!svc::query(db, sql, &rows)) return counters;
    unsigned int status = 0;
    if (mariadb_get_infov(db, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0 || (status & SERVER_STATUS_IN_TRANS))
        return counters;
    counters.usable_ = true;
    counters.database_ = rows.empty() ? std::string() : rows[0][0];
    for (auto& row : rows) counters.values_.emplace_back(std::move(row[1]), std::move(row[2]));
    return counters;
}

std::optional<std::string> ChangeCounters::stamp(const std::vector<std::string>& tables) const {
    if (!usable_ || tables.empty()) return std::nullopt;
    std::string text = database_;
    for (const std::string& table : sortedUnique(tables)) {
        // The name as stored and as written compare by their bytes.
        auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& v) { return v.first == table; });
        if (it == values_.end()) return std::nullopt;
        text += '\n' + it->first + '=' + it->second;
    }
    return text;
}

namespace {

long long rememberedRowCount(MYSQL* db, const std::string& statement,
                             const std::optional<std::vector<std::string>>& tables, const ChangeCounters& read) {
    const std::optional<std::string> counters = tables ? read.stamp(*tables) : std::nullopt;
    if (!counters) return countRows(db, statement);

    const unsigned long thread = mysql_thread_id(db);
    {
        std::lock_guard lock(guard());
        if (const Remembered* known = recall(remembered(), *counters, [&](const Remembered& r) {
                return r.db == db && r.thread == thread && r.statement == statement;
            }))
            return known->count;
    }
    // Counted after the counters were read: a change in between gives a
    // count newer than its counters, which only means one count too many.
    const long long count = countRows(db, statement);
    if (count < 0) return count;
    std::lock_guard lock(guard());
    keep(remembered(), Remembered{db, thread, statement, *counters, count}, kRememberedLimit);
    return count;
}

}  // namespace

long long rememberedRowCount(MYSQL* db, const std::string& statement) {
    if (!db || statement.empty()) return -1;
    const std::optional<std::vector<std::string>> tables = tablesRead(statement);
    if (!tables || tables->empty()) return countRows(db, statement);
    return rememberedRowCount(db, statement, tables, ChangeCounters::read(db));
}

long long rememberedRowCount(MYSQL* db, const std::string& statement, const ChangeCounters& counters) {
    if (!db || statement.empty()) return -1;
    return rememberedRowCount(db, statement, tablesRead(statement), counters);
}

namespace {

struct ActionCounters {
    MYSQL* db = nullptr;
    unsigned long thread = 0;
    std::string statement;
    ChangeCounters counters;
    // What the connection said of its last statement, the page read: any
    // statement since that changed rows, began or ended a transaction, or
    // read another result shape, says otherwise.
    unsigned int fieldCount = 0;
    my_ulonglong affectedRows = 0;
    unsigned long long action = 0;
};

// Raised when the event loop runs again: the end of a user action.
std::atomic<unsigned long long> actionNumber{1};

ActionCounters& actionCounters() {
    static ActionCounters kept;
    return kept;
}

bool inTransaction(MYSQL* db) {
    unsigned int status = 0;
    return mariadb_get_infov(db, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0 || (status & SERVER_STATUS_IN_TRANS);
}

}  // namespace

void keepForThisAction(MYSQL* db, const std::string& statement, const ChangeCounters& counters) {
    // Without an event loop no action ever ends: nothing is kept.
    QCoreApplication* app = QCoreApplication::instance();
    if (!db || !app || app->thread() != QThread::currentThread()) return;
    const unsigned long long action = actionNumber.load();
    {
        std::lock_guard lock(guard());
        actionCounters() = ActionCounters{db,       mysql_thread_id(db),     statement, counters,
                                          mysql_field_count(db), mysql_affected_rows(db), action};
    }
    QTimer::singleShot(0, app, [action] {
        unsigned long long expected = action;
        actionNumber.compare_exchange_strong(expected, action + 1);
    });
}

std::optional<ChangeCounters> countersOfThisAction(MYSQL* db, const std::string& statement) {
    if (!db) return std::nullopt;
    std::lock_guard lock(guard());
    ActionCounters& kept = actionCounters();
    const bool same = kept.db == db && kept.action == actionNumber.load() && kept.thread == mysql_thread_id(db) &&
                      kept.statement == statement && kept.fieldCount == mysql_field_count(db) &&
                      kept.affectedRows == mysql_affected_rows(db) && !inTransaction(db);
    if (!same) return std::nullopt;
    kept.db = nullptr;  // one row total per refresh
    return kept.counters;
}

bool rememberedScheme(MYSQL* db, long long number, const ChangeCounters& read, Scheme* scheme) {
    if (!db || number <= 0) return false;
    const std::optional<std::string> counters = read.stamp(schemeTables());
    if (!counters) return load(db, number, scheme);

    const unsigned long thread = mysql_thread_id(db);
    {
        std::lock_guard lock(guard());
        if (const RememberedScheme* known = recall(rememberedSchemes(), *counters, [&](const RememberedScheme& r) {
                return r.db == db && r.thread == thread && r.number == number;
            })) {
            *scheme = known->scheme;
            return true;
        }
    }
    // Only a scheme that was found is kept: a failed read is tried again.
    if (!load(db, number, scheme)) return false;
    std::lock_guard lock(guard());
    keep(rememberedSchemes(), RememberedScheme{db, thread, number, *counters, *scheme}, kRememberedSchemeLimit);
    return true;
}

}  // namespace pick
