// The reminders of two hosts of one operator on two nodes of the Galera
// cluster: a reminder taken on one node at the very moment another node takes
// it is shown by one of them only, both for a first reminder (an insert) and
// for a snooze that has ended (a conditional update).
#include "forms/stored_forms.h"
#include "hostapp/database/database.h"
#include "hostapp/reminders/service.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

namespace cluster = testsupport::cluster;

// Stands still until set() moves it, so the test alone decides when a reminder falls due.
class TestClock final : public reminders::Clock {
public:
    explicit TestClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime now() override { return now_; }
    void set(const QDateTime& now) {
        // The time is stored before the signal goes out, so a slot that runs during the emit and
        // asks now() already gets the new value.
        now_ = now;
        emit jumped();
    }

private:
    QDateTime now_;
};

// The SQL literals below spell the same day as 2026-12-28, so both have to change together.
const QDate kDay(2026, 12, 28);

MYSQL* connectTo(int node, const std::string& database) {
    hostdb::ServerAddress address;
    address.socket = cluster::socket(node);
    const char* user = std::getenv("USER");
    address.user = user && *user ? user : "root";
    address.database = database;
    std::string error;
    MYSQL* connection = hostdb::connect(address, &error);
    // ADD_FAILURE records the failure but does not end the test, so the caller still receives null
    // and has to check for it.
    if (!connection) ADD_FAILURE() << "node " << node << ": " << gbk::toUtf8(error);
    return connection;
}

// Returns 0 on success, otherwise the server's error number. A result set is fetched and freed
// even though nobody reads it, because the connection accepts no further statement before that.
unsigned run(MYSQL* connection, const std::string& sqlUtf8) {
    const std::string sql = gbk::fromUtf8(sqlUtf8);
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) return mysql_errno(connection);
    if (MYSQL_RES* r = mysql_store_result(connection)) mysql_free_result(r);
    return 0;
}

// Runs `conflicting` on node 2 as soon as `paused` sleeps in the test's
// trigger, from a thread of its own.
class WhenPaused {
public:
    // The watcher needs a connection of its own: the paused one is busy inside its statement, and
    // two threads must not use one handle at once. The thread starts in the body, after every
    // member is initialised.
    WhenPaused(const std::string& database, MYSQL* paused, MYSQL* node2, std::string conflicting)
        : watcher_(connectTo(1, database)), thread_(mysql_thread_id(paused)) {
        // A user variable belongs to one session, so only this connection sleeps in the trigger;
        // elsewhere it is NULL and the trigger's condition does not hold.
        run(paused, "SET @test_pause = 1");
        worker_ = std::thread([this, node2, conflicting] {
            // The limit is shorter than the trigger's 20 second sleep. If the pause is never seen,
            // the thread ends without writing and wait() returns -1.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            const std::string sleeping = "SELECT 1 FROM information_schema.PROCESSLIST WHERE ID = " +
                                         std::to_string(thread_) + " AND STATE = 'User sleep'";
            while (std::chrono::steady_clock::now() < until) {
                if (mysql_real_query(watcher_, sleeping.data(), sleeping.size()) == 0) {
                    MYSQL_RES* r = mysql_store_result(watcher_);
                    const bool asleep = r && mysql_num_rows(r) == 1;
                    if (r) mysql_free_result(r);
                    if (asleep) {
                        result_ = static_cast<int>(run(node2, conflicting));
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    int wait() {
        if (worker_.joinable()) worker_.join();
        return result_;
    }
    ~WhenPaused() {
        // Join first: the thread still uses watcher_, and destroying a joinable std::thread
        // terminates the program.
        wait();
        hostdb::disconnect(watcher_);
    }

private:
    MYSQL* watcher_;
    unsigned long thread_;
    std::thread worker_;
    // Stays -1 until the conflicting statement has run, then holds its error number, 0 for
    // success.
    std::atomic<int> result_{-1};
};

TEST(RemindersOnCluster, TwoHostsOnTwoNodesTakingOneReminderAtOnceShowItOnce) {
    if (!cluster::available()) return;
    testsupport::TestDatabase::Options options;
    options.socket = cluster::socket(1);
    testsupport::TestDatabase db(options);
    db.exec("INSERT INTO personnel_file (`员工编号`,`姓名`) VALUES ('demo','王建国')");
    const auto addEntry = [&](const char* title) {
        db.exec("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`日志标题`,`是否提醒`) VALUES ('demo','" +
                gbk::toUtf8(forms::storedDate(kDay)) + "','09:30','10:00','" + title + "','真')");
        return std::stoll(db.scalar("SELECT LAST_INSERT_ID()"));
    };
    const long long first = addEntry("例会"), snoozed = addEntry("电话");
    // The other host's rows, as it writes them on node 2.
    MYSQL* node2 = connectTo(2, db.name());
    ASSERT_NE(node2, nullptr);
    ASSERT_EQ(run(node2, "SELECT COUNT(*) FROM host_reminders"), 0u);  // a read waits until node 2 has the table
    ASSERT_EQ(run(node2, "INSERT INTO host_reminders VALUES ('demo','2026-12-28'," + std::to_string(snoozed) +
                             ",'snoozed','2026-12-28 09:30:00','the-other-host','2026-12-28 09:25:00')"),
              0u);

    MYSQL* mine = db.openAnotherConnection();
    TestClock clock(QDateTime(kDay, QTime(9, 0)));
    reminders::Service service(mine, "demo", &clock, 5);
    std::string error;
    ASSERT_TRUE(service.start(&error)) << gbk::toUtf8(error);

    struct Case {
        const char* name;
        const char* pauseTiming;
        long long entry;
        std::string conflicting;  // the other host's write on node 2 while ours is caught
        int retry;                // the server's own retry of a single statement
        QTime due;
    };
    const Case cases[] = {
        {"a first reminder, no retry", "AFTER INSERT", first,
         "INSERT INTO host_reminders VALUES ('demo','2026-12-28'," + std::to_string(first) +
             ",'shown',NULL,'the-other-host','2026-12-28 09:25:00')",
         0, QTime(9, 25)},
        {"a snooze that ended, retried by the server", "BEFORE UPDATE", snoozed,
         "UPDATE host_reminders SET state='shown', snoozed_until=NULL, claimed_by='the-other-host' WHERE entry_id=" +
             std::to_string(snoozed) + " AND state='snoozed'",
         1, QTime(9, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(mine, "SET SESSION wsrep_retry_autocommit = " + std::to_string(c.retry));
        db.exec("DROP TRIGGER IF EXISTS test_pause");
        db.exec(std::string("CREATE TRIGGER test_pause ") + c.pauseTiming +
                " ON host_reminders FOR EACH ROW BEGIN IF @test_pause > 0 THEN SET @test_pause = 0;"
                " SET @slept = SLEEP(20); END IF; END");
        {
            WhenPaused pause(db.name(), mine, node2, c.conflicting);
            clock.set(QDateTime(kDay, c.due));
            EXPECT_EQ(pause.wait(), 0) << "the other host's write did not run while ours was caught";
        }
        EXPECT_FALSE(service.window()->holds({c.entry, kDay})) << "shown by both hosts";
        EXPECT_EQ(db.scalar("SELECT claimed_by FROM host_reminders WHERE entry_id=" + std::to_string(c.entry)),
                  "the-other-host");
    }
    db.exec("DROP TRIGGER IF EXISTS test_pause");
    hostdb::disconnect(node2);
}

// Node 1, which the reminder service uses, is cut off from its cluster. The
// service goes to node 2 of the list it was given, by the window's rules: it
// says the loss and the node now in use once, and the reminder that comes
// due meanwhile is shown and kept on node 2.
TEST(RemindersOnCluster, AServiceOnANodeCutOffMovesToTheNextNode) {
    if (!cluster::available()) return;
    testsupport::TestDatabase::Options options;
    options.socket = cluster::socket(1);
    options.moreSockets = {cluster::socket(2), cluster::socket(3)};
    testsupport::TestDatabase db(options);
    db.exec("INSERT INTO personnel_file (`员工编号`,`姓名`) VALUES ('demo','王建国')");
    db.exec("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`日志标题`,`是否提醒`) VALUES ('demo','" +
            gbk::toUtf8(forms::storedDate(kDay)) + "','09:30','10:00','例会','真')");
    const long long entry = std::stoll(db.scalar("SELECT LAST_INSERT_ID()"));

    // As oa-host opens the service's connection: beside its own, to the same list.
    std::string error;
    MYSQL* mine = hostdb::connectAlike(db.mysql(), &error);
    ASSERT_NE(mine, nullptr) << gbk::toUtf8(error);
    struct Close {
        MYSQL* connection;
        ~Close() { hostdb::disconnect(connection); }
    } close{mine};
    TestClock clock(QDateTime(kDay, QTime(9, 0)));
    reminders::Service service(mine, "demo", &clock, 5);
    std::vector<QString> notices;
    QObject::connect(&service, &reminders::Service::notice, [&notices](const QString& text) { notices.push_back(text); });
    ASSERT_TRUE(service.start(&error)) << gbk::toUtf8(error);

    MYSQL* node1 = connectTo(1, "");
    ASSERT_NE(node1, nullptr);
    struct Rejoin {
        MYSQL* node1;
        ~Rejoin() {
            EXPECT_EQ(run(node1, "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'"), 0u);
            hostdb::disconnect(node1);
            if (!cluster::waitForPrimary(1, true, 60)) {  // it did not rejoin by itself: as after a crash
                EXPECT_TRUE(cluster::tool("kill 1"));
                EXPECT_TRUE(cluster::tool("start-node 1"));
            }
        }
    } rejoin{node1};
    ASSERT_EQ(run(node1, "SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'"), 0u);
    ASSERT_TRUE(cluster::waitForPrimary(1, false, 30)) << "node 1 stayed in the Primary component";

    clock.set(QDateTime(kDay, QTime(9, 25)));
    EXPECT_TRUE(service.window()->holds({entry, kDay}));
    ASSERT_EQ(notices.size(), 1u);
    for (const char* part : {"1047", "现已恢复", "node2/mysql.sock"})
        EXPECT_TRUE(notices[0].contains(QString::fromUtf8(part))) << notices[0].toStdString();
    MYSQL* node2 = connectTo(2, db.name());
    ASSERT_NE(node2, nullptr);
    const std::string state = "SELECT state FROM host_reminders WHERE entry_id=" + std::to_string(entry);
    ASSERT_EQ(mysql_real_query(node2, state.data(), state.size()), 0);
    MYSQL_RES* result = mysql_store_result(node2);
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    EXPECT_EQ(row && row[0] ? std::string(row[0]) : std::string(), "shown");
    if (result) mysql_free_result(result);
    hostdb::disconnect(node2);
}

}  // namespace
