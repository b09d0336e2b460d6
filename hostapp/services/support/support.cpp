#include "hostapp/services/support/support.h"

#include "hostapp/database/commit_markers.h"
#include "hostapp/database/link.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <cctype>
#include <chrono>

namespace svc {
namespace {

// The commit markers' table and statements are facts of the host schema.
using hostdb::commitMarkerInsert;
using hostdb::commitMarkerOutcome;
using hostdb::CommitOutcome;
using hostdb::kCommitMarkerPurge;
using hostdb::newCommitToken;

using namespace gbk::literals;
using Clock = std::chrono::steady_clock;

// After a failed restore the rest of the user action fails quietly (see
// currentAction below); where actions cannot be told apart, for this long
// (counted from the moment the user closed the message).
constexpr auto kQuietAfterFailure = std::chrono::seconds(2);

enum class Kind { Read, Begin, Commit, Rollback, Change };

// What a statement does, by its first word.
Kind kindOf(const std::string& statement) {
    std::size_t i = 0;
    while (i < statement.size() && (std::isspace(static_cast<unsigned char>(statement[i])) || statement[i] == '('))
        ++i;
    std::string word;
    while (i < statement.size() && std::isalpha(static_cast<unsigned char>(statement[i])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(statement[i++])));
    if (word == "SELECT" || word == "SHOW" || word == "DESCRIBE" || word == "DESC" || word == "EXPLAIN") return Kind::Read;
    if (word == "START" || word == "BEGIN") return Kind::Begin;
    if (word == "COMMIT") return Kind::Commit;
    if (word == "ROLLBACK") return Kind::Rollback;
    return Kind::Change;
}

int send(MYSQL* connection, const std::string& statement) {
    ui::BusyPointer busy;
    return mysql_real_query(connection, statement.data(), statement.size());
}

// ------------------------------------------------------------ user actions
// On a cluster node every read waits until the node has applied each write
// committed anywhere (wsrep_sync_wait). Once per user action is enough: after
// that wait the node holds everything committed before the action began, and
// that is what the action promises to show. A user action is what runs
// between two passes of the event loop (a click, a key, a timer): its number
// moves whenever the main thread's event loop wakes. Every host library
// built with this code watches the loop, and all count in one place (a
// property of the application object), so a number taken by one library
// means the same action to every other.
constexpr const char* kActionProperty = "oa-host.userAction";

// The current action's number; 0 when actions cannot be told apart (no
// event loop yet, or not on its thread): then every read waits.
std::uint64_t currentAction() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
    if (!dispatcher) return 0;
    static QPointer<QAbstractEventDispatcher> watched;
    if (watched != dispatcher) {
        // The connection ends with the dispatcher, or with this library (its
        // own object below), whichever goes first.
        static QObject thisLibrary;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &thisLibrary, [] {
            if (QCoreApplication* a = QCoreApplication::instance())
                a->setProperty(kActionProperty, a->property(kActionProperty).toULongLong() + 1);
        });
        watched = dispatcher;
    }
    return app->property(kActionProperty).toULongLong() + 1;
}

// A plain SELECT (not SHOW or EXPLAIN, which SET STATEMENT may not take).
bool isSelect(const std::string& statement) {
    std::size_t i = 0;
    while (i < statement.size() && (std::isspace(static_cast<unsigned char>(statement[i])) || statement[i] == '('))
        ++i;
    static const char word[] = "SELECT";
    for (std::size_t k = 0; k < 6; ++k, ++i)
        if (i >= statement.size() || std::toupper(static_cast<unsigned char>(statement[i])) != word[k]) return false;
    return i >= statement.size() || !std::isalnum(static_cast<unsigned char>(statement[i]));
}

// Sends a statement; on a cluster node a read after the action's first one
// skips the causal wait (the statement itself unchanged, behind SET STATEMENT).
int sendInAction(MYSQL* connection, hostdb::ConnectionLink* link, const std::string& statement, Kind kind) {
    if (!link || !link->clusterNode || (kind != Kind::Read && kind != Kind::Begin)) return send(connection, statement);
    const std::uint64_t action = currentAction();
    if (action != 0 && link->waitedInAction == action && isSelect(statement))
        return send(connection, "SET STATEMENT wsrep_sync_wait=0 FOR " + statement);
    const int rc = send(connection, statement);
    if (rc == 0) link->waitedInAction = action;
    return rc;
}

void tell(const std::string& text, ui::Icon icon) { ui::messageBox(text, "数据库连接"_gbk, icon); }

// ------------------------------------------------------------ commit markers
// A COMMIT whose answer is lost may or may not have committed (on a cluster
// it may have on the other nodes). So every transaction committed here first
// writes its marker row (commit_markers.h), and after the restore the
// marker tells: there, the transaction committed; absent, it did not.

// Old markers are removed at most this often per connection, by a commit.
constexpr auto kMarkerPurgeInterval = std::chrono::hours(1);

enum class Marker { Written, None, TransactionEnded, Lost };

// Writes the marker of the transaction about to commit, its token in `token`.
Marker writeMarker(MYSQL* connection, hostdb::ConnectionLink* link, std::string* token) {
    if (link->commitMarkersRefused) return Marker::None;
    const std::string candidate = newCommitToken();
    if (send(connection, commitMarkerInsert(candidate)) == 0) {
        *token = candidate;
        return Marker::Written;
    }
    const unsigned code = mysql_errno(connection);
    if (hostdb::isNodeLost(link, code)) return Marker::Lost;
    // A deadlock (on a cluster also a conflict with a write of another node)
    // has rolled the whole transaction back: there is nothing to commit.
    if (code == ER_LOCK_DEADLOCK) return Marker::TransactionEnded;
    // A database the host did not set up: its commits go on without markers.
    if (code == ER_NO_SUCH_TABLE || code == ER_TABLEACCESS_DENIED_ERROR) link->commitMarkersRefused = true;
    return Marker::None;
}

// A statement of the host's own beside the caller's: no restore, no message,
// its result drained.
void sendOwn(MYSQL* connection, const std::string& statement) {
    if (send(connection, statement) == 0)
        if (MYSQL_RES* r = mysql_store_result(connection)) mysql_free_result(r);
}

// After a commit that worked: now and then the markers older than a day go
// (in autocommit only, so that the removal never joins a transaction).
void purgeOldMarkers(MYSQL* connection, hostdb::ConnectionLink* link) {
    const Clock::time_point now = Clock::now();
    if (link->commitMarkersPurgedAt != Clock::time_point{} && now - link->commitMarkersPurgedAt < kMarkerPurgeInterval)
        return;
    if (!(connection->server_status & SERVER_STATUS_AUTOCOMMIT)) return;
    link->commitMarkersPurgedAt = now;
    sendOwn(connection, kCommitMarkerPurge);  // when it fails, a later commit removes them
}

// On the restored connection: did the transaction of the marker commit?
// `why` says why it cannot be told.
CommitOutcome markerOutcome(MYSQL* connection, const std::string& token, std::string* why) {
    if (token.empty()) {
        *why = "这次提交没有写入提交标记"_gbk;
        return CommitOutcome::Unknown;
    }
    ui::BusyPointer busy;
    const CommitOutcome outcome = commitMarkerOutcome(connection, token, why);
    if (outcome == CommitOutcome::Unknown && why->empty()) *why = "无法读取提交标记"_gbk;
    return outcome;
}

// A handle the host did not open cannot be restored; its loss is said once
// every few seconds at most.
Clock::time_point unlinkedQuietUntil{};

// `commitToken`: the COMMIT itself was sent and its answer lost; the
// token of its marker (empty without one). nullptr for any other statement.
int recover(MYSQL* connection, hostdb::ConnectionLink* link, const std::string& statement, Kind kind,
            bool inTransaction, unsigned code, const std::string* commitToken = nullptr) {
    const std::string reason = std::to_string(code) + " " + mysql_error(connection);
    Clock::time_point& quiet = link ? link->quietUntil : unlinkedQuietUntil;
    // The user has been told in this action: its further statements fail at
    // once. A new action (a new click) tries again, and says so if it fails.
    const std::uint64_t action = currentAction();
    if (link && action != 0 ? link->quietInAction == action : Clock::now() < quiet) return 1;
    std::string why;
    if (!link) why = "这个连接不是宿主建立的"_gbk;
    if (!link || !link->restore(&why)) {
        // A commit that may have happened is never called undone.
        const std::string outcome =
            commitToken ? "\n无法确定中断时正在提交的事务是否已经保存。请在"_gbk +
                              (link && link->noQuorum ? "集群"_gbk : "服务器"_gbk) +
                              "恢复后检查这次操作的结果，再决定是否重做。"_gbk
                        : "\n这次操作没有完成。请在"_gbk + (link && link->noQuorum ? "集群"_gbk : "服务器"_gbk) +
                              "恢复后再试。"_gbk;
        if (link && link->noQuorum)
            tell("数据库集群失去了法定多数：没有一个节点属于集群的主组件（Primary），现在不能读写数据（"_gbk + reason +
                     "）。\n"_gbk + why + outcome,
                 ui::Icon::Error);
        else
            tell("与数据库服务器的连接已中断（"_gbk + reason + "），无法恢复："_gbk + why + outcome, ui::Icon::Error);
        quiet = Clock::now() + kQuietAfterFailure;
        // Taken after the box has closed: its own event loop began no new action.
        if (link) link->quietInAction = currentAction();
        if (link) link->unrestoredLoss = reason;
        return 1;
    }
    link->unrestoredLoss.clear();
    // Sent again outside a transaction: a read, a BEGIN, or a statement that
    // never ran (also one a node out of its cluster refused, 1047).
    const bool again = !inTransaction && (kind == Kind::Read || kind == Kind::Begin || hostdb::neverRan(code));
    std::string text = "与数据库服务器的连接曾中断（"_gbk + reason + "），现已恢复。"_gbk;
    // With several servers (a cluster) the user learns which one now serves.
    if (!link->nodeInUse.empty()) text += "现在使用"_gbk + link->nodeInUse + "。"_gbk;
    if (commitToken) {
        // The user learns what became of the commit, and the caller gets
        // success only when it committed: nothing is written twice.
        std::string unknownWhy;
        const CommitOutcome outcome = markerOutcome(connection, *commitToken, &unknownWhy);
        if (outcome == CommitOutcome::Saved)
            text += "\n中断前事务已经提交，这次操作已经保存。"_gbk;
        else if (outcome == CommitOutcome::NotSaved)
            text += "\n中断时未完成的事务已被服务器撤销，这次操作没有保存。"_gbk;
        else
            text += "\n无法确定中断时正在提交的事务是否已经保存（"_gbk + unknownWhy +
                    "）。请检查这次操作的结果，再决定是否重做。"_gbk;
        tell(text, ui::Icon::Warning);
        return outcome == CommitOutcome::Saved ? 0 : 1;
    }
    if (inTransaction) {
        link->transactionLost = kind != Kind::Commit && kind != Kind::Rollback;
        if (kind != Kind::Rollback) text += "\n中断时未完成的事务已被服务器撤销，这次操作没有保存。"_gbk;
    } else if (!again) {
        text += "\n中断时正在执行的操作可能没有完成，请检查后再试。"_gbk;
    }
    tell(text, ui::Icon::Warning);
    if (inTransaction) return kind == Kind::Rollback ? 0 : 1;  // the server has rolled it back
    if (!again) return 1;
    return sendInAction(connection, link, statement, kind) == 0 ? 0 : 1;
}

}  // namespace

std::string lastError(MYSQL* connection) {
    if (!connection) return "没有数据库连接"_gbk;
    if (mysql_errno(connection) != 0) return std::to_string(mysql_errno(connection)) + " " + mysql_error(connection);
    const hostdb::ConnectionLink* link = hostdb::linkOf(connection);
    return link && !link->unrestoredLoss.empty() ? "连接已中断："_gbk + link->unrestoredLoss : std::string();
}

bool isConnectionLost(unsigned errorCode) { return hostdb::isConnectionLost(errorCode); }

int sendQuery(MYSQL* connection, const std::string& statement) {
    if (!connection) return 1;
    hostdb::ConnectionLink* link = hostdb::linkOf(connection);
    const Kind kind = kindOf(statement);
    if (link && link->transactionLost) {
        if (kind == Kind::Rollback) {
            link->transactionLost = false;
            return 0;  // the server rolled it back when the connection was lost
        }
        if (kind == Kind::Commit) {
            link->transactionLost = false;
            return 1;  // nothing of it is left to commit
        }
        if (kind != Kind::Begin) return 1;  // it would run outside the transaction it belongs to
        link->transactionLost = false;
    }
    const bool inTransaction = (connection->server_status & SERVER_STATUS_IN_TRANS) != 0;
    // A commit of the host's connection first writes its transaction's marker.
    const bool marked = link && kind == Kind::Commit && inTransaction;
    std::string token;
    if (marked) {
        switch (writeMarker(connection, link, &token)) {
            case Marker::Written:
            case Marker::None: break;
            case Marker::TransactionEnded: return 1;
            // The COMMIT was never sent: the server rolls the transaction back.
            case Marker::Lost: return recover(connection, link, statement, kind, true, mysql_errno(connection));
        }
    }
    if (sendInAction(connection, link, statement, kind) == 0) {
        if (!token.empty()) purgeOldMarkers(connection, link);
        return 0;
    }
    const unsigned code = mysql_errno(connection);
    if (!hostdb::isNodeLost(link, code)) return 1;
    return recover(connection, link, statement, kind, inTransaction, code, marked ? &token : nullptr);
}

const char* returnText(std::string& slot, std::string value) {
    slot = std::move(value);
    return slot.c_str();
}

std::string quote(MYSQL* connection, const std::string& value) {
    std::string out(value.size() * 2 + 1, '\0');
    unsigned long n = connection
                          ? mysql_real_escape_string(connection, out.data(), value.data(), value.size())
                          : mysql_escape_string(out.data(), value.data(), value.size());
    out.resize(n);
    return "'" + out + "'";
}

bool execute(MYSQL* connection, const std::string& statement) {
    if (!connection) return false;
    if (sendQuery(connection, statement) != 0) return false;
    // Drain any result so the connection stays usable.
    if (MYSQL_RES* r = mysql_store_result(connection)) mysql_free_result(r);
    return true;
}

bool query(MYSQL* connection, const std::string& statement, std::vector<std::vector<std::string>>* rows,
           std::vector<std::string>* columns) {
    if (!connection) return false;
    if (sendQuery(connection, statement) != 0) return false;
    MYSQL_RES* result = mysql_store_result(connection);
    if (!result) return mysql_field_count(connection) == 0;
    const unsigned n = mysql_num_fields(result);
    if (columns) {
        columns->clear();
        MYSQL_FIELD* fields = mysql_fetch_fields(result);
        for (unsigned i = 0; i < n; ++i) columns->emplace_back(fields[i].name, fields[i].name_length);
    }
    if (rows) rows->clear();
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        unsigned long* lengths = mysql_fetch_lengths(result);
        if (!rows) continue;
        std::vector<std::string> r;
        r.reserve(n);
        for (unsigned i = 0; i < n; ++i) r.emplace_back(row[i] ? std::string(row[i], lengths[i]) : std::string());
        rows->push_back(std::move(r));
    }
    mysql_free_result(result);
    return true;
}

Streamed streamQuery(MYSQL* connection, const std::string& statement,
                     const std::function<bool(const std::vector<std::string>& columns)>& begin,
                     const std::function<bool(MYSQL_ROW row, const unsigned long* lengths)>& row) {
    if (!connection || sendQuery(connection, statement) != 0) return Streamed::Refused;
    MYSQL_RES* result = mysql_use_result(connection);
    if (!result) return mysql_field_count(connection) == 0 ? Streamed::Done : Streamed::Refused;
    const unsigned n = mysql_num_fields(result);
    std::vector<std::string> columns;
    columns.reserve(n);
    MYSQL_FIELD* fields = mysql_fetch_fields(result);
    for (unsigned i = 0; i < n; ++i) columns.emplace_back(fields[i].name, fields[i].name_length);
    bool going = begin(columns);
    while (going) {
        MYSQL_ROW next = mysql_fetch_row(result);
        if (!next) break;
        going = row(next, mysql_fetch_lengths(result));
    }
    // A row that failed to come ends the loop like the last one: the error says which.
    const bool failed = !going || mysql_errno(connection) != 0;
    mysql_free_result(result);  // reads what is left of an unfinished result
    return failed ? Streamed::Broken : Streamed::Done;
}

std::string scalar(MYSQL* connection, const std::string& statement, const std::string& fallback) {
    std::vector<std::vector<std::string>> rows;
    if (!query(connection, statement, &rows) || rows.empty() || rows[0].empty()) return fallback;
    return rows[0][0];
}

}  // namespace svc
