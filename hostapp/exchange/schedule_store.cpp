#include "hostapp/exchange/schedule_store.h"

#include "hostapp/database/database.h"
#include "hostapp/database/link.h"
#include "hostapp/exchange/writers.h"
#include "hostapp/services/support/commit_markers.h"
#include "platform/text/gbk.h"

#include <QCryptographicHash>

#include <algorithm>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

using namespace gbk::literals;

namespace exchange {
namespace {

struct ResultDeleter {
    void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};
using Result = std::unique_ptr<MYSQL_RES, ResultDeleter>;

std::string serverError(MYSQL* connection) {
    return "数据库错误 "_gbk + std::to_string(mysql_errno(connection)) + " " + mysql_error(connection);
}

bool run(MYSQL* connection, const std::string& statement, std::string* error) {
    if (mysql_real_query(connection, statement.data(), statement.size()) == 0) return true;
    *error = serverError(connection);
    return false;
}

bool select(MYSQL* connection, const std::string& statement, Result* result, std::string* error) {
    if (!run(connection, statement, error)) return false;
    result->reset(mysql_store_result(connection));
    if (!*result) {
        *error = serverError(connection);
        return false;
    }
    return true;
}

std::string quoted(MYSQL* connection, const std::string& text) { return "'" + hostdb::escape(connection, text) + "'"; }

std::string field(MYSQL_ROW row, const unsigned long* lengths, int i) {
    return row[i] ? std::string(row[i], lengths[i]) : std::string();
}

// The columns export reads, in the order readEntry takes them.
std::string selectedColumns() {
    return "select `id`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,`是否关注` from zg_rc "_gbk;
}

Entry readEntry(MYSQL_ROW row, const unsigned long* lengths) {
    Entry e;
    e.id = std::stoll("0" + field(row, lengths, 0));
    e.storedDate = field(row, lengths, 1);
    if (!readStoredDate(e.storedDate, &e.year, &e.month, &e.day)) e.year = e.month = e.day = 0;
    e.start = field(row, lengths, 2);
    e.end = field(row, lengths, 3);
    e.kind = field(row, lengths, 4);
    e.title = field(row, lengths, 5);
    e.content = field(row, lengths, 6);
    e.remind = field(row, lengths, 7) == "真"_gbk;
    e.attention = field(row, lengths, 8) == "真"_gbk;
    return e;
}

bool readEntries(MYSQL* connection, const std::string& statement, std::vector<Entry>* entries, std::string* error) {
    Result result;
    if (!select(connection, statement, &result, error)) return false;
    entries->reserve(entries->size() + mysql_num_rows(result.get()));
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) entries->push_back(readEntry(row, mysql_fetch_lengths(result.get())));
    return true;
}

// The import's COMMIT. It first writes the transaction's commit marker
// (hostapp/services/support/commit_markers.h), so that when the answer to the
// COMMIT is lost with the connection, the connection is restored and the
// marker tells whether the import was saved. True when it committed; else
// `outcome` says why, and whether it is unknown.
bool commitImport(MYSQL* connection, ImportResult* outcome) {
    const std::string token = svc::newCommitToken();
    bool marked = run(connection, svc::commitMarkerInsert(token), &outcome->error);
    if (!marked) {
        const unsigned code = mysql_errno(connection);
        // Lost before the COMMIT, or rolled back by a deadlock: nothing was saved.
        if (hostdb::isConnectionLost(code) || code == ER_LOCK_DEADLOCK || code == ER_UNKNOWN_COM_ERROR) return false;
        outcome->error.clear();  // a database without the marker table commits without
    }
    if (run(connection, "COMMIT", &outcome->error)) return true;
    const unsigned code = mysql_errno(connection);
    if (!hostdb::isConnectionLost(code) && code != ER_UNKNOWN_COM_ERROR) return false;
    const std::string loss = outcome->error;
    hostdb::ConnectionLink* link = hostdb::linkOf(connection);
    std::string why;
    svc::CommitOutcome committed = svc::CommitOutcome::Unknown;
    if (!marked) why = "这次提交没有写入提交标记"_gbk;
    else if (!link) why = "这个连接不是宿主建立的"_gbk;
    else if (!link->restore(&why)) why = "无法恢复连接："_gbk + why;
    else committed = svc::commitMarkerOutcome(connection, token, &why);
    switch (committed) {
        case svc::CommitOutcome::Saved:
            outcome->commitAnswerLost = true;
            return true;
        case svc::CommitOutcome::NotSaved:
            outcome->error = "提交时连接中断（"_gbk + loss + "），导入已被服务器撤销。"_gbk;
            return false;
        case svc::CommitOutcome::Unknown: break;
    }
    outcome->outcomeUnknown = true;
    outcome->error = "提交时连接中断（"_gbk + loss + "）"_gbk + (why.empty() ? "" : "，"_gbk + why);
    return false;
}

// The id of this database's own entry that a UID names ("zg_rc-<id>@<our id>"), or 0.
long long ownEntryId(const std::string& uid, const std::string& ownId) {
    const std::string prefix = "zg_rc-", suffix = "@" + ownId;
    if (uid.size() <= prefix.size() + suffix.size() || uid.compare(0, prefix.size(), prefix) != 0 ||
        uid.compare(uid.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string digits = uid.substr(prefix.size(), uid.size() - prefix.size() - suffix.size());
    if (digits.size() > 17 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoll(digits);
}

std::string uidHash(const std::string& uid) {
    return QCryptographicHash::hash(QByteArray::fromStdString(uid), QCryptographicHash::Sha1).toHex().toStdString();
}

// Statements of at most about this size, well below the server's packet limit.
constexpr std::size_t kStatementBytes = 1u << 20;

// A multi-row insert that is sent when it has grown large enough.
class BatchInsert {
public:
    BatchInsert(MYSQL* connection, std::string head) : connection_(connection), head_(std::move(head)) {}
    bool add(const std::string& tuple, std::string* error) {
        if (statement_.empty()) statement_ = head_;
        else statement_ += ',';
        statement_ += tuple;
        return statement_.size() < kStatementBytes || flush(error);
    }
    bool flush(std::string* error) {
        if (statement_.empty()) return true;
        const bool ok = run(connection_, statement_, error);
        statement_.clear();
        return ok;
    }

private:
    MYSQL* connection_;
    std::string head_;
    std::string statement_;
};

}  // namespace

bool ensureDatabaseId(MYSQL* connection, std::string* error) {
    return run(connection, "INSERT IGNORE INTO host_settings (name, value) VALUES ('database_id', UUID())", error);
}

bool databaseId(MYSQL* connection, std::string* id, std::string* error) {
    if (!ensureDatabaseId(connection, error)) return false;
    Result result;
    if (!select(connection, "SELECT value FROM host_settings WHERE name = 'database_id'", &result, error)) return false;
    MYSQL_ROW row = mysql_fetch_row(result.get());
    if (!row || !row[0] || !*row[0]) {
        *error = "数据库没有编号（host_settings 的 database_id）。"_gbk;
        return false;
    }
    *id = row[0];
    return true;
}

bool staffExists(MYSQL* connection, const std::string& staffNumber, bool* exists, std::string* error) {
    Result result;
    if (!select(connection, "select `id` from personnel_file where `员工编号`="_gbk + quoted(connection, staffNumber) + " limit 1",
                &result, error))
        return false;
    *exists = !staffNumber.empty() && mysql_num_rows(result.get()) > 0;
    return true;
}

std::string staffName(MYSQL* connection, const std::string& staffNumber) {
    Result result;
    std::string error;
    if (!select(connection, "select `姓名` from personnel_file where `员工编号`="_gbk + quoted(connection, staffNumber) + " limit 1",
                &result, &error))
        return std::string();
    MYSQL_ROW row = mysql_fetch_row(result.get());
    return row && row[0] ? std::string(row[0]) : std::string();
}

bool entriesOfStaff(MYSQL* connection, const std::string& staffNumber, int year, int month,
                    std::vector<Entry>* entries, std::string* error) {
    std::string statement = selectedColumns() + "where `职工编号`="_gbk + quoted(connection, staffNumber);
    if (year > 0) {
        std::string prefix = std::to_string(year) + "年"_gbk;
        if (month > 0) prefix += std::to_string(month) + "月"_gbk;
        statement += " and `日志日期` like "_gbk + quoted(connection, prefix + "%");
    }
    if (!readEntries(connection, statement, entries, error)) return false;
    std::stable_sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) {
        return std::make_tuple(!a.hasDate(), a.year, a.month, a.day, minutesOf(a.start), a.id) <
               std::make_tuple(!b.hasDate(), b.year, b.month, b.day, minutesOf(b.start), b.id);
    });
    return true;
}

bool entriesByIds(MYSQL* connection, const std::vector<long long>& ids, std::vector<Entry>* entries,
                  std::string* error) {
    std::unordered_map<long long, Entry> found;
    found.reserve(ids.size());
    for (std::size_t from = 0; from < ids.size(); from += 1000) {
        std::string statement = selectedColumns() + "where `id` in (";
        for (std::size_t i = from; i < std::min(ids.size(), from + 1000); ++i) {
            if (i > from) statement += ',';
            statement += std::to_string(ids[i]);
        }
        statement += ')';
        std::vector<Entry> chunk;
        if (!readEntries(connection, statement, &chunk, error)) return false;
        for (Entry& e : chunk) found.emplace(e.id, std::move(e));
    }
    entries->reserve(entries->size() + found.size());
    for (long long id : ids)
        if (auto it = found.find(id); it != found.end()) {
            entries->push_back(std::move(it->second));
            found.erase(it);
        }
    return true;
}

ImportResult importEvents(MYSQL* connection, const std::string& operatorNumber, const std::string& staffNumber,
                          const std::vector<ImportedEvent>& events) {
    ImportResult outcome;
    std::string ownId;
    if (!databaseId(connection, &ownId, &outcome.error)) return outcome;
    const std::string staff = quoted(connection, staffNumber);

    // What this schedule already has: UIDs it got from files, and this
    // database's own entries of the staff member named by their UIDs.
    std::unordered_set<std::string> known;
    {
        Result result;
        if (!select(connection, "SELECT uid_hash FROM host_imported_events WHERE staff_number = " + staff, &result,
                    &outcome.error))
            return outcome;
        while (MYSQL_ROW row = mysql_fetch_row(result.get())) known.insert(row[0]);
    }
    std::unordered_set<long long> ownEntries;
    {
        std::vector<long long> named;
        for (const ImportedEvent& event : events)
            if (const long long id = ownEntryId(event.uid, ownId)) named.push_back(id);
        for (std::size_t from = 0; from < named.size(); from += 1000) {
            std::string statement = "select `id` from zg_rc where `职工编号`="_gbk + staff + " and `id` in (";
            for (std::size_t i = from; i < std::min(named.size(), from + 1000); ++i) {
                if (i > from) statement += ',';
                statement += std::to_string(named[i]);
            }
            statement += ')';
            Result result;
            if (!select(connection, statement, &result, &outcome.error)) return outcome;
            while (MYSQL_ROW row = mysql_fetch_row(result.get())) ownEntries.insert(std::stoll(row[0]));
        }
    }

    if (!run(connection, "START TRANSACTION", &outcome.error)) return outcome;
    const std::string entryHead =
        "insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,`是否关注`) values "_gbk;
    BatchInsert entryRows(connection, entryHead);
    BatchInsert logRows(connection,
                        "INSERT INTO host_change_log (logged_at, employee_number, module_code, operation_code, detail) VALUES ");
    BatchInsert uidRows(connection, "INSERT INTO host_imported_events (staff_number, uid_hash, uid) VALUES ");
    const std::string logPrefix =
        "(NOW(3)," + quoted(connection, operatorNumber) + ",'008','" + std::string(kImportLogCode) + "',";
    bool ok = true;
    for (const ImportedEvent& event : events) {
        if (!event.uid.empty()) {
            const std::string hash = uidHash(event.uid);
            if (!known.insert(hash).second) {
                ++outcome.alreadyImported;
                continue;
            }
            if (const long long id = ownEntryId(event.uid, ownId); id && ownEntries.count(id)) {
                ++outcome.alreadyImported;
                continue;
            }
            ok = ok && uidRows.add("(" + staff + ",'" + hash + "'," + quoted(connection, gbk::fromUtf8(event.uid)) + ")",
                                   &outcome.error);
        }
        const Entry& e = event.entry;
        const std::string tuple = "(" + staff + "," + quoted(connection, e.storedDate) + "," + quoted(connection, e.start) +
                                  "," + quoted(connection, e.end) + "," + quoted(connection, e.kind) + "," +
                                  quoted(connection, e.title) + "," + quoted(connection, e.content) + "," +
                                  (e.remind ? "'真'"_gbk : "'假'"_gbk) + "," + (e.attention ? "'真'"_gbk : "'假'"_gbk) + ")";
        ok = ok && entryRows.add(tuple, &outcome.error);
        ok = ok && logRows.add(logPrefix + quoted(connection, "zg_rc|" + entryHead + tuple) + ")", &outcome.error);
        if (!ok) break;
        ++outcome.added;
    }
    ok = ok && entryRows.flush(&outcome.error) && logRows.flush(&outcome.error) && uidRows.flush(&outcome.error);
    if (ok) {
        ok = commitImport(connection, &outcome);
        if (!ok && outcome.outcomeUnknown) return outcome;  // the counts say what may have been saved
    }
    if (!ok) {
        std::string ignored;
        run(connection, "ROLLBACK", &ignored);
        outcome.added = 0;
        outcome.alreadyImported = 0;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace exchange
