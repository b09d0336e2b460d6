// Two-way sync against a real CalDAV server that each test starts on
// 127.0.0.1 on a free port, with a temporary storage folder, and stops:
// Radicale (two accounts, plain htpasswd), for the main pass xandikos too.
// oa-host --sync as a script runs it.
#include "hostapp/database/database.h"
#include "hostapp/sync/account.h"
#include "hostapp/sync/dav.h"
#include "hostapp/sync/service.h"
#include "platform/clock/clock.h"
#include "tests/hostapp/sync/counting_proxy.h"
#include "tests/support/caldav_server.h"
#include "tests/support/support.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Server = testsupport::CalDavServer;
using testsupport::HostRun;

const char* const kEvent =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20270101T000000Z\r\n"
    "LAST-MODIFIED:%2\r\nDTSTART:20270110T020000Z\r\nDTEND:20270110T030000Z\r\nSUMMARY:%3\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

class Sync : public ::testing::Test {
protected:
    explicit Sync(Server::Kind kind = Server::Radicale) : server(kind), kind_(kind) {}
    void SetUp() override {
        const char* program = Server::programOf(kind_);
        if (!Server::installed(kind_))
            GTEST_SKIP() << program << " is not installed (Debian package " << program << "): the sync tests need it";
        ASSERT_TRUE(server.start()) << program << " did not start";
        db.exec("INSERT INTO personnel_file (`员工编号`, `姓名`) VALUES ('demo', '王建国'), ('S2', '李四')");
        makeCalendar("/alice/cal/");
    }

    void makeCalendar(const QString& path, const char* user = "alice", const char* password = "secret") {
        ASSERT_EQ(server.makeCalendar(path, user, password), 201);
    }

    HostRun host(QStringList arguments, const char* password = "secret") {
        QProcess process;
        startHost(&process, arguments, password);
        return testsupport::finishHost(process);
    }
    void startHost(QProcess* process, QStringList arguments, const char* password = "secret") {
        arguments = QStringList{"--socket",   QString::fromLocal8Bit(std::getenv("OA_TEST_SOCKET")),
                                "--database", QString::fromStdString(db.name()),
                                "--operator", "demo"} +
                    arguments;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TZ", "Asia/Shanghai");
        environment.insert("OA_CALDAV_USER", "alice");
        environment.insert("OA_CALDAV_PASSWORD", password);
        process->setProcessEnvironment(environment);
        process->start(testsupport::hostProgram(), arguments);
    }
    // The calendar as oa-host reaches it: through the proxy when there is one.
    QUrl calendarUrl() const {
        if (!proxy) return server.url("/alice/cal/");
        return QUrl(QStringLiteral("http://127.0.0.1:%1/alice/cal/").arg(proxy->port()));
    }
    HostRun sync(const char* password = "secret") {
        return host({"--sync", "--staff", "demo", "--caldav", calendarUrl().toString()}, password);
    }

    void addEntry(const std::string& title, const std::string& date = "2027年1月11日") {
        db.exec("INSERT INTO zg_rc "
                "(`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,"
                "`是否关注`) VALUES ('demo','" +
                date + "','09:00','10:00','0','" + title + "','','真','假')");
    }
    // The titles of the collection's events, sorted.
    std::vector<std::string> remoteTitles(const QString& path = "/alice/cal/") {
        caldav::DavClient client("alice", "secret");
        std::vector<caldav::Resource> listed, fetched;
        caldav::Response failure;
        EXPECT_TRUE(client.listEtags(server.url(path), &listed, &failure)) << failure.status;
        std::vector<QString> hrefs;
        for (const auto& r : listed) hrefs.push_back(r.href);
        if (!hrefs.empty()) {
            EXPECT_TRUE(client.multiget(server.url(path), hrefs, &fetched, &failure));
        }
        std::vector<std::string> titles;
        for (const auto& r : fetched) {
            const int at = r.data.indexOf("\nSUMMARY:");
            titles.push_back(r.data.mid(at + 9, r.data.indexOf('\n', at + 1) - at - 9).trimmed().toStdString());
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }
    QString hrefOf(const std::string& title) {
        caldav::DavClient client("alice", "secret");
        std::vector<caldav::Resource> listed, fetched;
        caldav::Response failure;
        client.listEtags(server.url("/alice/cal/"), &listed, &failure);
        std::vector<QString> hrefs;
        for (const auto& r : listed) hrefs.push_back(r.href);
        client.multiget(server.url("/alice/cal/"), hrefs, &fetched, &failure);
        for (const auto& r : fetched)
            if (r.data.contains(("SUMMARY:" + title + "\n").c_str())) return r.href;
        return {};
    }
    void putRemote(const QString& href, const QString& uid, const QString& title,
                   const QString& lastModified = "20270101T000000Z") {
        caldav::DavClient client("alice", "secret");
        const QByteArray body = QString::fromLatin1(kEvent).arg(uid, lastModified, title).toUtf8();
        const int status = client.request("PUT", server.url(href), body, {{"Content-Type", "text/calendar"}}).status;
        EXPECT_TRUE(status == 201 || status == 204) << status;
    }
    std::vector<std::string> localTitles() {
        std::vector<std::string> titles;
        for (const auto& row : db.query("SELECT `日志标题` FROM zg_rc WHERE `职工编号`='demo' ORDER BY 1"))
            titles.push_back(row[0]);
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    testsupport::ConfigFolder config;
    testsupport::TestDatabase db;
    Server server;
    Server::Kind kind_;
    std::unique_ptr<synctest::CountingProxy> proxy;  // between oa-host and the server, when set
};

using Titles = std::vector<std::string>;

// The main pass on each server: Radicale, xandikos, and Radicale behind a
// proxy that refuses sync-collection as a server without it does, so that
// the client lists the collection with a calendar-query of ETags.
struct ServerCase {
    const char* name;
    Server::Kind kind;
    bool withoutSyncCollection;
    std::size_t emptyPassRequests;  // at most: PROPFIND and the listing (and the refused REPORT)
};

void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.name; }

class SyncOnEachServer : public Sync, public ::testing::WithParamInterface<ServerCase> {
protected:
    SyncOnEachServer() : Sync(GetParam().kind) {}
    void SetUp() override {
        Sync::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        proxy = std::make_unique<synctest::CountingProxy>(server.port());
        ASSERT_NE(proxy->port(), 0u);
        proxy->refuseSyncCollection(GetParam().withoutSyncCollection);
    }
};

// The first pass puts every entry up and takes every event down; then new,
// changed and deleted entries on each side go across, each once, with their
// change-log rows; a pass with nothing changed costs one or two requests
// (counted by the proxy) and downloads nothing.
TEST_P(SyncOnEachServer, FirstPassBothWaysThenNewChangedAndDeletedOnEachSide) {
    addEntry("周会");
    addEntry("出差");
    putRemote("/alice/cal/phone-1.ics", "phone-1", "看牙");
    HostRun run = sync();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "同步 王建国：上传 2，下载 1，删除 0，冲突 0\n");
    EXPECT_EQ(localTitles(), (Titles{"出差", "周会", "看牙"}));
    EXPECT_EQ(remoteTitles(), (Titles{"出差", "周会", "看牙"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_change_log WHERE operation_code = '00011'"), "1");
    // A VALARM goes with an entry to be reminded of.
    caldav::DavClient client("alice", "secret");
    EXPECT_TRUE(client.request("GET", server.url(hrefOf("周会"))).body.contains("BEGIN:VALARM"));
    const auto listedWith = [&](const char* element) {
        for (const auto& r : proxy->requests())
            if (r.method == "REPORT" && r.body.find(element) != std::string::npos) return true;
        return false;
    };
    EXPECT_EQ(listedWith("calendar-query"), GetParam().withoutSyncCollection);

    // Nothing changed: one or two requests, no download.
    proxy->clear();
    run = sync();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "同步 王建国：上传 0，下载 0，删除 0，冲突 0\n");
    const std::vector<synctest::CountingProxy::Request> requests = proxy->requests();
    EXPECT_GE(requests.size(), 1u);
    EXPECT_LE(requests.size(), GetParam().emptyPassRequests);
    for (const auto& r : requests) {
        SCOPED_TRACE(r.method + " " + r.path);
        EXPECT_NE(r.method, "GET");
        EXPECT_EQ(r.body.find("calendar-multiget"), std::string::npos);
        EXPECT_NE(r.method, "PUT");
    }

    // Here: one new, one changed (by a script, without a log row), one deleted.
    addEntry("新的");
    db.exec("UPDATE zg_rc SET `日志标题`='周会改' WHERE `日志标题`='周会'");
    db.exec("DELETE FROM zg_rc WHERE `日志标题`='出差'");
    run = sync();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "同步 王建国：上传 2，下载 0，删除 1，冲突 0\n");
    EXPECT_EQ(remoteTitles(), (Titles{"周会改", "新的", "看牙"}));

    // There: one new, one changed, one deleted.
    putRemote("/alice/cal/phone-2.ics", "phone-2", "买菜");
    putRemote(hrefOf("看牙"), "phone-1", "看牙医");
    const int deleted = client.request("DELETE", server.url(hrefOf("新的"))).status;
    ASSERT_TRUE(deleted == 200 || deleted == 204) << deleted;
    run = sync();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "同步 王建国：上传 0，下载 2，删除 1，冲突 0\n");
    EXPECT_EQ(localTitles(), (Titles{"买菜", "周会改", "看牙医"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_change_log WHERE operation_code = '00012'"), "1");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_change_log WHERE operation_code = '00013'"), "1");

    run = sync();
    EXPECT_EQ(run.out, "同步 王建国：上传 0，下载 0，删除 0，冲突 0\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncOnEachServer,
                         ::testing::Values(ServerCase{"Radicale", Server::Radicale, false, 2},
                                           ServerCase{"Xandikos", Server::Xandikos, false, 2},
                                           ServerCase{"RadicaleWithoutSyncCollection", Server::Radicale, true, 3}),
                         [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

// Both sides changed since the last pass: the newer change wins and the
// other is kept as a second entry, on both sides.
TEST_F(Sync, AConflictKeepsBothSidesTheNewerWinning) {
    struct Case {
        const char* what;
        const char* remoteModified;
        Titles expected;
    };
    const Case cases[] = {
        {"the server's change is newer", "20990101T000000Z", {"会议-手机", "（同步冲突）会议-这里"}},
        {"the change here is newer", "20000101T000000Z", {"会议-这里", "（同步冲突）会议-手机"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.exec("DELETE FROM zg_rc");
        addEntry("会议");
        ASSERT_EQ(sync().status, 0);
        const QString href = hrefOf("会议");
        const std::string uid = "zg_rc-" + db.scalar("SELECT id FROM zg_rc") + "@" +
                                db.scalar("SELECT value FROM host_settings WHERE name='database_id'");
        putRemote(href, QString::fromStdString(uid), "会议-手机", c.remoteModified);
        db.exec("UPDATE zg_rc SET `日志标题`='会议-这里'");
        const HostRun run = sync();
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("冲突 1"), std::string::npos) << run.out;
        EXPECT_EQ(localTitles(), c.expected);
        EXPECT_EQ(remoteTitles(), c.expected);
        // Clean up the server for the next case.
        caldav::DavClient client("alice", "secret");
        for (const std::string& t : remoteTitles()) client.request("DELETE", server.url(hrefOf(t)));
        db.exec("DELETE FROM host_sync_entries");
        db.exec("DELETE FROM host_sync_collections");
    }
}

// A wrong password, a bad option, no account, no right: a clear message, the
// exit code, nothing changed on either side.
TEST_F(Sync, FailuresSayWhyAndChangeNothing) {
    addEntry("周会");
    HostRun run = sync("wrong");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("拒绝了登录"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("wrong"), std::string::npos);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_sync_entries"), "0");
    EXPECT_TRUE(remoteTitles().empty());
    struct Case {
        const char* what;
        QStringList arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"--caldav without --staff", {"--sync", "--caldav", server.url("/alice/cal/").toString()}, 2, "需要 --staff"},
        {"not an http address", {"--sync", "--staff", "demo", "--caldav", "ftp://x/"}, 2, "地址不正确"},
        {"--caldav without --sync", {"--caldav", server.url("/").toString()}, 2, "只用于 --sync"},
        {"no account", {"--sync", "--staff", "demo"}, 3, "没有同步帐户"},
        {"unknown staff", {"--sync", "--staff", "S9", "--caldav", server.url("/alice/cal/").toString()}, 3, "S9"},
        {"a bad --sync-every", {"--remind", "--sync-every", "x"}, 2, "同步间隔的分钟数不正确：x"},
        {"--sync-every beyond a day", {"--remind", "--sync-every", "1441"}, 2, "同步间隔的分钟数不正确：1441"},
        {"nothing listening", {"--sync", "--staff", "demo", "--caldav", "http://127.0.0.1:1/cal/"}, 1, "无法连接"},
        {"another's schedule without 04",
         {"--operator", "S2", "--sync", "--staff", "demo", "--caldav", server.url("/alice/cal/").toString()},
         3,
         "他人日程（权限 02 和 04）"},
        {"one's own without 02",
         {"--operator", "guest", "--sync", "--staff", "guest", "--caldav", server.url("/alice/cal/").toString()},
         3,
         "自己日程（权限 02）"},
    };
    db.exec("INSERT INTO host_operator_rights (employee_number, menu_number, rights_text) VALUES "
            "('S2','001','02'),('guest','001','05')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run = host(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(localTitles(), (Titles{"周会"}));
}

// The server killed in the middle of a pass: the next pass completes it,
// with every entry there once.
TEST_F(Sync, APassCutOffByTheServersEndIsCompletedByTheNext) {
    for (int i = 0; i < 400; ++i) addEntry("日程" + std::to_string(i));
    QProcess first;
    startHost(&first, {"--sync", "--staff", "demo", "--caldav", server.url("/alice/cal/").toString()});
    const QDir calendar(server.storeFolder() + "/collection-root/alice/cal");
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar.entryList({"*.ics"}).size() >= 20; }, 60000));
    server.kill();
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 1) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(server.launch());
    const HostRun run = sync();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(calendar.entryList({"*.ics"}).size(), 400);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc"), "400");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_sync_entries"), "400");
    EXPECT_EQ(sync().out, "同步 王建国：上传 0，下载 0，删除 0，冲突 0\n");
}

// Two oa-host processes syncing the same account at once: each change once.
TEST_F(Sync, TwoProcessesAtOnceMakeEachChangeOnce) {
    for (int i = 0; i < 60; ++i) addEntry("日程" + std::to_string(i));
    putRemote("/alice/cal/phone-1.ics", "phone-1", "看牙");
    QProcess a, b;
    const QStringList arguments{"--sync", "--staff", "demo", "--caldav", server.url("/alice/cal/").toString()};
    startHost(&a, arguments);
    startHost(&b, arguments);
    ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc"), "61");
    EXPECT_EQ(remoteTitles().size(), 61u);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_change_log WHERE operation_code = '00011'"), "1");
}

// Another collection of the same user holds an event that is not ours: the
// sync of the schedule's collection leaves it alone.
TEST_F(Sync, AnotherCollectionIsLeftAlone) {
    makeCalendar("/alice/other/");
    putRemote("/alice/other/x.ics", "x", "别人的");
    addEntry("周会");
    ASSERT_EQ(sync().status, 0);
    EXPECT_EQ(remoteTitles("/alice/other/"), (Titles{"别人的"}));
    EXPECT_EQ(localTitles(), (Titles{"周会"}));
}

// The service beside the reminders, in this process on a connection of its
// own, with a short look at the change counter and retries in milliseconds;
// the interval is driven by the clock (oa::clock), every wait on a condition.
class SyncServiceTest : public Sync {
protected:
    void SetUp() override {
        Sync::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        hostdb::addListAdditions(db.mysql());  // the zg_rc change counter
    }
    void TearDown() override { oa::clock::reset(); }

    std::unique_ptr<caldav::SyncService> makeService() {
        hostdb::ServerAddress address;
        address.socket = std::getenv("OA_TEST_SOCKET");
        address.database = db.name();
        std::string error;
        MYSQL* own = hostdb::connect(address, &error);
        EXPECT_NE(own, nullptr) << error;
        caldav::ServiceTiming timing;
        timing.every = std::chrono::hours(1);
        timing.look = std::chrono::milliseconds(20);
        timing.firstRetry = std::chrono::milliseconds(40);
        timing.maxRetry = std::chrono::milliseconds(160);
        const QString url = calendarUrl().toString();
        const QString secret = QString::fromStdString(password);
        auto service = std::make_unique<caldav::SyncService>(
            own, "demo", timing,
            [this, url, secret](MYSQL*, const std::string& staff, caldav::Account* account, bool* found, std::string*) {
                *found = hasAccount && staff == "demo";
                if (*found) *account = caldav::Account{staff, url, "alice", secret};
                return true;
            },
            [](MYSQL*, std::string*) { return true; });
        QObject::connect(service.get(), &caldav::SyncService::notice,
                         [this](const QString& text) { notices.push_back(text.toStdString()); });
        return service;
    }
    // Waits for `turns` more looks at the counter (each after the one before ended).
    bool waitTurns(caldav::SyncService& service, int turns) {
        const int until = service.turns() + turns;
        return testsupport::waitUntil([&] { return service.turns() >= until; }, 20000);
    }

    std::atomic<bool> hasAccount{true};
    std::string password = "secret";
    std::vector<std::string> notices;
};

// At start a pass; a change here (another connection, as another host or
// the window writes) brings one within the look at the counter; a change
// there waits for the interval; the pass's own writes bring none.
TEST_F(SyncServiceTest, SyncsAtStartAfterALocalChangeAndEveryInterval) {
    addEntry("周会");
    auto service = makeService();
    service->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return service->passes() >= 1; }, 20000));
    EXPECT_EQ(service->lastResult().status, caldav::PassResult::Status::Done) << service->lastResult().message;
    EXPECT_EQ(remoteTitles(), (Titles{"周会"}));

    addEntry("新的");
    ASSERT_TRUE(testsupport::waitUntil([&] { return service->passes() >= 2; }, 20000));
    EXPECT_EQ(remoteTitles(), (Titles{"周会", "新的"}));

    // A change there alone: nothing until the interval has passed.
    putRemote("/alice/cal/phone-1.ics", "phone-1", "看牙");
    ASSERT_TRUE(waitTurns(*service, 5));
    EXPECT_EQ(service->passes(), 2);
    oa::clock::setNow(oa::clock::now().addSecs(3601));
    ASSERT_TRUE(testsupport::waitUntil([&] { return service->passes() >= 3; }, 20000));
    EXPECT_EQ(localTitles(), (Titles{"周会", "新的", "看牙"}));
    // The entry that pass wrote here moved the counter: no pass for that.
    ASSERT_TRUE(waitTurns(*service, 5));
    EXPECT_EQ(service->passes(), 3);
    EXPECT_TRUE(notices.empty());
}

// A server that is down: tried again after longer and longer waits up to the
// cap, said once; when it answers again, that is said once.
TEST_F(SyncServiceTest, AServerDownIsRetriedWithBackOffAndSaidOnce) {
    auto service = makeService();
    service->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return service->passes() >= 1; }, 20000));
    server.kill();
    addEntry("周会");
    ASSERT_TRUE(testsupport::waitUntil([&] { return service->passes() >= 6; }, 30000));
    EXPECT_TRUE(service->failing());
    EXPECT_EQ(service->retryDelay(), std::chrono::milliseconds(160));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("日程同步失败（无法连接 CalDAV 服务器：", 0), 0u) << notices[0];
    EXPECT_NE(notices[0].find("），稍后自动重试。"), std::string::npos) << notices[0];

    ASSERT_TRUE(server.launch());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !service->failing(); }, 30000));
    EXPECT_EQ(notices, (std::vector<std::string>{notices[0], "日程同步已恢复正常。"}));
    EXPECT_EQ(remoteTitles(), (Titles{"周会"}));
}

// A refused login is said once as one sentence, and retried like a server
// that is down; nothing changes on either side.
TEST_F(SyncServiceTest, ARefusedLoginIsSaidOnce) {
    password = "wrong";
    addEntry("周会");
    auto service = makeService();
    service->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return service->passes() >= 3; }, 20000));
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "日程同步失败（CalDAV 服务器拒绝了登录（用户名或密码不对，HTTP 401）），稍后自动重试。"}));
    EXPECT_TRUE(remoteTitles().empty());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_sync_entries"), "0");
}

// An operator without an account: no pass, no message, however often the
// counter moves; an account added later is synced.
TEST_F(SyncServiceTest, WithoutAnAccountNothingHappens) {
    hasAccount = false;
    auto service = makeService();
    service->start();
    addEntry("周会");
    ASSERT_TRUE(waitTurns(*service, 5));
    EXPECT_EQ(service->passes(), 0);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(remoteTitles().empty());
    hasAccount = true;
    addEntry("新的");
    ASSERT_TRUE(testsupport::waitUntil([&] { return service->passes() >= 1; }, 20000));
    EXPECT_EQ(remoteTitles(), (Titles{"周会", "新的"}));
}

// oa-host --remind syncs the operator's stored account at its start, and
// then after a change here, beside the reminders.
TEST_F(Sync, TheReminderServiceSyncsTheOperatorsAccount) {
    hostdb::addListAdditions(db.mysql());
    std::string error;
    ASSERT_TRUE(
        caldav::saveAccount(db.mysql(), caldav::Account{"demo", calendarUrl().toString(), "alice", "secret"}, &error))
        << error;
    addEntry("周会");
    QProcess reminding;
    startHost(&reminding, {"--remind"});
    ASSERT_TRUE(reminding.waitForStarted());
    EXPECT_TRUE(testsupport::waitUntil([&] { return remoteTitles() == Titles{"周会"}; }, 30000));
    addEntry("新的");
    EXPECT_TRUE(testsupport::waitUntil([&] { return remoteTitles() == Titles{"周会", "新的"}; }, 60000));
    reminding.terminate();
    const HostRun run = testsupport::finishHost(reminding);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("同步"), std::string::npos) << run.err;
}

}  // namespace
