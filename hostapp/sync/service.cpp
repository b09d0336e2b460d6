#include "hostapp/sync/service.h"

#include "hostapp/database/database.h"
#include "hostapp/database/link.h"
#include "hostapp/database/query.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"

#include <QThread>

#include <algorithm>

namespace caldav {

// What one turn was asked and what it found; written by the turn's thread,
// read on the service's after the thread ended.
struct SyncService::TurnResult {
    bool due = false;                // the interval or a retry asks for a pass
    bool watchChanges = false;       // a moved change counter asks for one too
    std::optional<long long> known;  // the counter as of the last pass

    bool databaseDown = false;               // the counter could not be read
    std::optional<long long> before, after;  // the counter before and after the pass
    bool ran = false;                        // a pass ran
    bool noAccount = false;
    std::string refused;  // GBK: why the operator may not sync
    PassResult result;
};

namespace {

// The zg_rc change counter; empty when the server keeps none.
bool readChanges(MYSQL* connection, std::optional<long long>* changes) {
    static const std::string sql = "SELECT (SELECT change_count FROM host_table_changes WHERE table_name='zg_rc')";
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) return false;
    const hostdb::Result result(mysql_store_result(connection));
    if (!result) return false;
    MYSQL_ROW row = mysql_fetch_row(result.get());
    if (!row) return false;
    *changes = row[0] ? std::optional<long long>(std::atoll(row[0])) : std::nullopt;
    return true;
}

// The counter, the connection restored first when it was lost (or never
// connected, the server being away when the service started).
bool readChangesRestoring(MYSQL* connection, std::optional<long long>* changes) {
    if (readChanges(connection, changes)) return true;
    hostdb::ConnectionLink* link = hostdb::linkOf(connection);
    std::string why;
    if (!link || !hostdb::isConnectionLost(mysql_errno(connection)) || !link->restore(&why)) return false;
    return readChanges(connection, changes);
}

// One turn, on its own thread: the counter, and a pass when it is due or
// the counter moved.
void runTurn(MYSQL* connection, const std::string& employee, const SyncService::AccountSource& accounts,
             const SyncService::RightCheck& mayRun, SyncService::TurnResult* t) {
    if (!readChangesRestoring(connection, &t->before)) {
        t->databaseDown = true;
        return;
    }
    const bool changed = t->watchChanges && t->before && t->before != t->known;
    if (!t->due && !changed) return;
    Account account;
    bool found = false;
    std::string why;
    if (!accounts(connection, employee, &account, &found, &why)) {
        t->ran = true;
        t->result.status = PassResult::Status::Failed;
        t->result.message = why;
        return;
    }
    if (!found) {
        t->noAccount = true;
        return;
    }
    if (mayRun && !mayRun(connection, &why)) {
        if (why.empty()) {
            t->databaseDown = true;
            return;
        }
        t->refused = why;
        return;
    }
    PassRequest request{employee, employee, QUrl(account.url), account.user, account.password};
    account.password.fill(QChar(' '));
    t->result = runPass(connection, request);
    request.password.fill(QChar(' '));
    t->ran = true;
    if (!readChanges(connection, &t->after)) t->after = t->before;
}

}  // namespace

SyncService::SyncService(MYSQL* connection, std::string employeeNumber, ServiceTiming timing, AccountSource accounts,
                         RightCheck mayRun, QObject* parent)
    : QObject(parent),
      connection_(connection),
      employee_(std::move(employeeNumber)),
      timing_(timing),
      accounts_(std::move(accounts)),
      mayRun_(std::move(mayRun)) {
    timer_.setTimerType(Qt::CoarseTimer);
    timer_.setInterval(static_cast<int>(timing_.look.count()));
    connect(&timer_, &QTimer::timeout, this, &SyncService::turn);
}

SyncService::~SyncService() {
    timer_.stop();
    if (thread_) {
        thread_->wait();  // a pass under way ends (each request has its timeout)
        delete thread_;
    }
    hostdb::disconnect(connection_);
}

void SyncService::start() {
    if (timing_.every.count() <= 0) return;  // --sync-every 0: off
    dueAt_ = 0;
    timer_.start();
    turn();
}

void SyncService::turn() {
    if (thread_) return;  // one turn at a time; the next tick looks again
    const qint64 now = oa::clock::nowMSecsSinceEpoch();
    // The clock set back far: the pass is not put off for that long.
    const qint64 furthest = std::max(timing_.every, timing_.maxRetry).count();
    if (dueAt_ - now > furthest) dueAt_ = now;
    running_ = std::make_shared<TurnResult>();
    running_->due = now >= dueAt_;
    running_->watchChanges = !failing_;
    running_->known = changes_;
    const std::shared_ptr<TurnResult> result = running_;
    MYSQL* connection = connection_;
    const std::string employee = employee_;
    const AccountSource accounts = accounts_;
    const RightCheck mayRun = mayRun_;
    thread_ = QThread::create([=] {
        mysql_thread_init();
        runTurn(connection, employee, accounts, mayRun, result.get());
        mysql_thread_end();
    });
    connect(thread_, &QThread::finished, this, [this, result] {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
        finished(*result);
    });
    thread_->start();
}

void SyncService::finished(const TurnResult& t) {
    const qint64 now = oa::clock::nowMSecsSinceEpoch();
    ++turns_;
    if (t.databaseDown) return;  // said by the reminders; the next tick tries again
    if (t.noAccount || !t.refused.empty()) {
        // Nothing to do until the next interval (an account may be added).
        changes_ = t.before;
        dueAt_ = now + timing_.every.count();
        if (!t.refused.empty() && t.refused != refusedSaid_) emit notice(gbk::toQString(t.refused));
        refusedSaid_ = t.refused;
        return;
    }
    if (!t.ran) return;
    ++passes_;
    last_ = t.result;
    if (t.result.status == PassResult::Status::Done) {
        if (failing_) emit notice(QStringLiteral("日程同步已恢复正常。"));
        failing_ = false;
        retry_ = std::chrono::milliseconds(0);
        dueAt_ = now + timing_.every.count();
        // The pass's own writes moved the counter: not a change to sync
        // again. A change by another meanwhile is found by the next pass.
        const bool wroteHere = t.result.downloaded > 0 || t.result.deleted > 0 || t.result.conflicts > 0;
        changes_ = wroteHere ? t.after : t.before;
    } else {
        if (!failing_) {
            QString why = gbk::toQString(t.result.message);
            if (why.endsWith(QStringLiteral("。"))) why.chop(1);  // the sentence goes on
            emit notice(QStringLiteral("日程同步失败（%1），稍后自动重试。").arg(why));
        }
        failing_ = true;
        retry_ = retry_.count() == 0 ? timing_.firstRetry : std::min(retry_ * 2, timing_.maxRetry);
        dueAt_ = now + retry_.count();
        changes_ = t.after;
    }
    emit passed();
}

}  // namespace caldav
