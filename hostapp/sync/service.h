#pragma once
// The sync beside the reminder service (docs/sync.md, "When it runs"): while
// oa-host runs (the window, or --remind) the operator's own account is synced
// every few minutes and soon after a change of zg_rc (the server's change
// counter, looked at every few seconds in one small statement: a change by
// this process, another host or a script), never on the GUI thread: each turn
// runs on a thread of its own, on the service's own connection. A server that
// fails is tried again after 30 s, 1 min, 2 min ... up to 30 min, and said
// once; when it works again, that is said once too. An operator without an
// account: nothing happens, nothing is said.
#include "hostapp/sync/account.h"
#include "hostapp/sync/sync.h"

#include <mysql.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QThread;

namespace caldav {

// --sync-every: the default and the largest accepted (minutes); 0 is off.
inline constexpr int kDefaultSyncEveryMinutes = 5;
inline constexpr int kMaxSyncEveryMinutes = 1440;

struct ServiceTiming {
    std::chrono::milliseconds every{std::chrono::minutes(kDefaultSyncEveryMinutes)};  // 0: off
    std::chrono::milliseconds look{std::chrono::seconds(10)};  // how often the change counter is read
    std::chrono::milliseconds firstRetry{std::chrono::seconds(30)};
    std::chrono::milliseconds maxRetry{std::chrono::minutes(30)};
};

class SyncService : public QObject {
    Q_OBJECT
public:
    // The operator's account: `found` false when there is none. GBK errors.
    using AccountSource = std::function<bool(MYSQL*, const std::string& staff, Account*, bool* found, std::string*)>;
    // Whether the operator may sync their own schedule; false with `why`
    // (GBK), or with `why` empty when the statement failed.
    using RightCheck = std::function<bool(MYSQL*, std::string* why)>;

    // `connection` is the service's own (hostdb::connectAlikeOrLater); it
    // becomes the service's, closed with it. Time comes from oa::clock.
    SyncService(MYSQL* connection, std::string employeeNumber, ServiceTiming timing, AccountSource accounts,
                RightCheck mayRun, QObject* parent = nullptr);
    ~SyncService() override;

    // The first turn now, then the timer's.
    void start();

    // For the tests: passes run, and the result of the last one.
    int turns() const { return turns_; }  // looks at the counter, with or without a pass
    int passes() const { return passes_; }
    const PassResult& lastResult() const { return last_; }
    bool failing() const { return failing_; }
    std::chrono::milliseconds retryDelay() const { return retry_; }
    bool busy() const { return thread_ != nullptr; }

    struct TurnResult;  // what a turn's thread found

signals:
    void notice(const QString& text);  // a failure, once until it works again; its return
    void passed();                     // a pass ended (done or failed)

private:
    void turn();
    void finished(const TurnResult& result);

    MYSQL* connection_;
    std::string employee_;
    ServiceTiming timing_;
    AccountSource accounts_;
    RightCheck mayRun_;
    QTimer timer_;
    QThread* thread_ = nullptr;
    std::shared_ptr<TurnResult> running_;

    std::optional<long long> changes_;  // the change counter as of the last pass
    qint64 dueAt_ = 0;                  // oa::clock milliseconds: the next pass by the interval or a retry
    bool failing_ = false;
    std::chrono::milliseconds retry_{0};
    std::string refusedSaid_;  // a refused right, said once while it stays the same
    int turns_ = 0;
    int passes_ = 0;
    PassResult last_;
};

}  // namespace caldav
