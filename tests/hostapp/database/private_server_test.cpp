// The private server of oa-host, started for real in a fresh folder: the first
// start initialises the folder and fills database "oa" (with demo data when
// asked); the second start reuses it, keeping the user's rows and filling no
// demo data again. The
// folder's path is too long for a Unix socket inside it, so the socket moves
// to a short temporary folder.
#include "hostapp/database/private_server.h"
#include "hostapp/database/link.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <thread>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

using testsupport::g;
using testsupport::processGone;
using testsupport::processStopped;
using testsupport::u;
using testsupport::waitUntil;

namespace {

std::string scalar(MYSQL* connection, const std::string& sqlUtf8) {
    const std::string sql = g(sqlUtf8);
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << mysql_error(connection) << " in " << sqlUtf8;
        return {};
    }
    MYSQL_RES* result = mysql_store_result(connection);
    if (!result) return {};
    MYSQL_ROW row = mysql_fetch_row(result);
    std::string value = row && row[0] ? u(row[0]) : std::string();
    mysql_free_result(result);
    return value;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Runs the command-line client as the local account "nobody"; its exit code
// and what it printed.
int clientAsNobody(const std::string& socket, const std::string& user, std::string* output) {
    const std::string command = "runuser -u nobody -- mariadb --no-defaults -S '" + socket + "' -u'" + user +
                                "' --password= -e 'SELECT 1' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    output->clear();
    while (std::fgets(buffer, sizeof buffer, pipe)) *output += buffer;
    return pclose(pipe);
}

TEST(PrivateServer, FirstStartFillsSecondStartReuses) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string directory =
        QFile::encodeName(temporary.path()).toStdString() + "/" + std::string(90, 'd') + "/oa-host/mariadb";
    std::string error;
    {
        hostdb::PrivateServer server(directory, hostdb::PrivateServer::DemoData::FillWhenEmpty);
        ASSERT_TRUE(server.start(&error)) << u(error);
        EXPECT_TRUE(server.initialisedNow());
        EXPECT_TRUE(server.demoFilledNow());
        EXPECT_LT(server.socketPath().size(), 100u);
        EXPECT_EQ(modeOf(server.serverDirectory()), 0700u) << "the server's folder is the user's alone";
        MYSQL* connection = hostdb::connect(server.address(), &error);
        ASSERT_NE(connection, nullptr) << u(error);
        EXPECT_EQ(scalar(connection, "SELECT DATABASE()"), "oa");
        EXPECT_EQ(scalar(connection, "SELECT @@character_set_server"), "gbk");
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM zg_rc"), "30000");
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM personnel_file"), "302");
        EXPECT_EQ(scalar(connection, "SELECT value FROM host_settings WHERE name = 'main_title'"), "协同办公自动化系统");
        scalar(connection, "INSERT INTO zg_rc (`职工编号`, `日志日期`, `日志标题`) VALUES ('demo', '2006年1月5日', '第一次启动时写下')");
        hostdb::disconnect(connection);
    }
    {
        // Stopped with its object, and shut down cleanly rather than killed.
        QFile log(QFile::decodeName((directory + "/server/error.log").c_str()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().trimmed().endsWith("Shutdown complete"));
    }
    {
        hostdb::PrivateServer server(directory, hostdb::PrivateServer::DemoData::FillWhenEmpty);
        ASSERT_TRUE(server.start(&error)) << u(error);
        EXPECT_FALSE(server.initialisedNow());
        EXPECT_FALSE(server.demoFilledNow());
        MYSQL* connection = hostdb::connect(server.address(), &error);
        ASSERT_NE(connection, nullptr) << u(error);
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM zg_rc"), "30001");
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM personnel_file"), "302");
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM zg_rc WHERE `日志标题` = '第一次启动时写下'"), "1");
        hostdb::disconnect(connection);
    }
}

// The server's process from its pid file, when it runs; -1 otherwise.
pid_t runningServer(const hostdb::PrivateServer& server) { return server.serverProcess(); }

// Three users of one folder share one server: the first starts it, the
// others use it (also through the socket in a temporary folder, which a path
// too long for a socket needs); it runs while any of them is started, the
// starter leaving first included, and stops cleanly after the last.
TEST(PrivateServer, SeveralUsersOfOneFolderShareOneServer) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    for (const std::string& directory :
         {QFile::encodeName(temporary.path()).toStdString() + "/short",
          QFile::encodeName(temporary.path()).toStdString() + "/" + std::string(90, 'l') + "/mariadb"}) {
        SCOPED_TRACE(directory.size());
        std::string error;
        auto first = std::make_unique<hostdb::PrivateServer>(directory);
        ASSERT_TRUE(first->start(&error)) << u(error);
        const pid_t pid = runningServer(*first);
        ASSERT_GT(pid, 0);
        auto second = std::make_unique<hostdb::PrivateServer>(directory);
        auto third = std::make_unique<hostdb::PrivateServer>(directory);
        ASSERT_TRUE(second->start(&error)) << u(error);
        ASSERT_TRUE(third->start(&error)) << u(error);
        EXPECT_FALSE(second->initialisedNow());
        EXPECT_EQ(second->socketPath(), first->socketPath());
        EXPECT_EQ(third->socketPath(), first->socketPath());
        EXPECT_EQ(runningServer(*third), pid) << "no second server";

        MYSQL* connection = hostdb::connect(second->address(), &error);
        ASSERT_NE(connection, nullptr) << u(error);
        scalar(connection, "CREATE TABLE shared_kept (n INT) ENGINE=InnoDB");
        first.reset();  // the one that started it leaves first
        EXPECT_EQ(runningServer(*second), pid);
        scalar(connection, "INSERT INTO shared_kept VALUES (1)");
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM shared_kept"), "1");
        hostdb::disconnect(connection);
        third.reset();
        EXPECT_EQ(runningServer(*second), pid);
        const std::string socket = second->socketPath();
        second.reset();  // the last: the server has ended when it is gone
        EXPECT_TRUE(processGone(pid)) << "the server still runs after its last user";
        EXPECT_EQ(hostdb::PrivateServer(directory).serverProcess(), -1);
        QFile log(QFile::decodeName((directory + "/server/error.log").c_str()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().trimmed().endsWith("Shutdown complete"));
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(socket.c_str())));

        // The next start on the folder starts it again and finds the rows.
        hostdb::PrivateServer again(directory);
        ASSERT_TRUE(again.start(&error)) << u(error);
        EXPECT_NE(runningServer(again), pid);
        connection = hostdb::connect(again.address(), &error);
        ASSERT_NE(connection, nullptr) << u(error);
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM shared_kept"), "1");
        hostdb::disconnect(connection);
    }
}

// Another local account can neither reach the server's socket nor log in,
// and the named data folder, which existed already, keeps its mode.
TEST(PrivateServer, OnlyTheOwnerGetsIn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the client as another account";
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string base = QFile::encodeName(temporary.path()).toStdString();
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    const std::string named = base + "/shared";
    ASSERT_EQ(mkdir(named.c_str(), 0755), 0);
    ASSERT_EQ(chmod(named.c_str(), 0755), 0);

    hostdb::PrivateServer server(named);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << u(error);
    EXPECT_EQ(modeOf(named), 0755u) << "a folder the host did not create keeps its mode";
    EXPECT_EQ(modeOf(server.serverDirectory()), 0700u);

    std::string output;
    EXPECT_NE(clientAsNobody(server.socketPath(), "root", &output), 0);
    EXPECT_NE(output.find("(13)"), std::string::npos) << output;  // EACCES

    // Past the folder (a link to the socket in an open folder) the accounts
    // still turn the other user away, whichever name he gives.
    const std::string open = base + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    const std::string link = open + "/mysql.sock";
    ASSERT_EQ(::link(server.socketPath().c_str(), link.c_str()), 0);
    for (const std::string& user : {std::string("root"), hostdb::PrivateServer::ownerAccount(), std::string("nobody"),
                                    std::string("")}) {
        SCOPED_TRACE(user);
        EXPECT_NE(clientAsNobody(link, user, &output), 0);
        EXPECT_NE(output.find("Access denied"), std::string::npos) << output;
    }
    // The owner connects without any password.
    MYSQL* connection = hostdb::connect(server.address(), &error);
    ASSERT_NE(connection, nullptr) << u(error);
    EXPECT_EQ(scalar(connection, "SELECT IFNULL(GROUP_CONCAT(User, '@', Host), '') FROM mysql.global_priv WHERE "
                                 "JSON_VALUE(Priv, '$.plugin') = 'mysql_native_password' AND "
                                 "IFNULL(JSON_VALUE(Priv, '$.authentication_string'), '') = '' AND "
                                 "IFNULL(JSON_EXTRACT(Priv, '$.account_locked'), 'false') <> 'true'"),
              "")
        << "no account takes an empty password";
    hostdb::disconnect(connection);
}

// A server folder that others may enter is refused with a clear message and
// left as it is.
TEST(PrivateServer, RefusesAServerFolderThatIsNotPrivate) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string named = QFile::encodeName(temporary.path()).toStdString();
    const std::string folder = named + "/server";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    hostdb::PrivateServer server(named);
    std::string error;
    EXPECT_FALSE(server.start(&error));
    EXPECT_NE(u(error).find("不是私有的"), std::string::npos) << u(error);
    EXPECT_FALSE(server.running());
    EXPECT_EQ(modeOf(folder), 0755u);
}

// When the private server dies, restoring the connection starts it again
// (the same handle, in gbk); when it cannot start, the message holds the tail
// of its log.
TEST(PrivateServer, ARestoreStartsADeadServerAgain) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    hostdb::PrivateServer server(QFile::encodeName(temporary.path()).toStdString(),
                                 hostdb::PrivateServer::DemoData::FillWhenEmpty);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << u(error);
    MYSQL* connection = hostdb::connect(server.address(), &error);
    ASSERT_NE(connection, nullptr) << u(error);
    hostdb::setBeforeRestore(connection, [&server](std::string* why) { return server.restartIfStopped(why); });
    auto killServer = [&] {
        QFile pidFile(QFile::decodeName((server.serverDirectory() + "/mariadbd.pid").c_str()));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const pid_t pid = pidFile.readAll().trimmed().toInt();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) usleep(20000);  // a zombie until its guardian reaps it
    };

    killServer();
    EXPECT_NE(mysql_query(connection, "SELECT 1"), 0);
    hostdb::ConnectionLink* link = hostdb::linkOf(connection);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->restore(&error)) << u(error);
    EXPECT_EQ(scalar(connection, "SELECT CONCAT(@@character_set_client, '/', DATABASE())"), "gbk/oa");
    EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM personnel_file"), "302");

    // Its data gone, the server cannot start again.
    killServer();
    const std::string data = server.serverDirectory() + "/data";
    ASSERT_EQ(std::rename(data.c_str(), (data + ".away").c_str()), 0);
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    EXPECT_FALSE(link->restore(&error));
    EXPECT_NE(u(error).find("无法重新启动"), std::string::npos) << u(error);
    EXPECT_NE(u(error).find("ERROR"), std::string::npos) << "the tail of the server's log: " << u(error);
    EXPECT_NE(mysql_query(connection, "SELECT 1"), 0) << "the handle stays usable, and fails";
    hostdb::disconnect(connection);
}

// The server's process id, from its pid file.
pid_t serverPid(const hostdb::PrivateServer& server) {
    QFile pidFile(QFile::decodeName((server.serverDirectory() + "/mariadbd.pid").c_str()));
    if (!pidFile.open(QIODevice::ReadOnly)) return -1;
    return pidFile.readAll().trimmed().toInt();
}

// The first-run installer is a shell script: a folder whose path holds
// blanks and wildcards is still initialised and used, and the link it was
// reached through is gone afterwards.
TEST(PrivateServer, StartsInAFolderWhosePathHoldsBlanks) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string directory = QFile::encodeName(temporary.path()).toStdString() + "/my data/日程 *?[x]/mariadb";
    std::string error;
    hostdb::PrivateServer server(directory);
    ASSERT_TRUE(server.start(&error)) << u(error);
    EXPECT_TRUE(server.initialisedNow());
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName((directory + "/server/data/mysql").c_str())));
    MYSQL* connection = hostdb::connect(server.address(), &error);
    ASSERT_NE(connection, nullptr) << u(error);
    EXPECT_EQ(scalar(connection, "SELECT CONCAT(@@character_set_client, '/', DATABASE())"), "gbk/oa");
    hostdb::disconnect(connection);
    for (const QFileInfo& folder : QDir("/tmp").entryInfoList({"oa-host-*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QFileInfo link(folder.absoluteFilePath() + "/server");
        EXPECT_FALSE(link.isSymLink() && link.symLinkTarget() == QFile::decodeName(server.serverDirectory().c_str()))
            << link.absoluteFilePath().toStdString();
    }
}

// A restore at once after the server ended: its socket closes before its
// process can be reaped, so the restore must wait for it rather than take it
// for running. The loss is placed by a statement the server is working on
// (SLEEP) when it is killed or told to shut down.
TEST(PrivateServer, ARestoreRightAfterTheServerEndedStartsItAgain) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    hostdb::PrivateServer server(QFile::encodeName(temporary.path()).toStdString());
    std::string error;
    ASSERT_TRUE(server.start(&error)) << u(error);
    MYSQL* connection = hostdb::connect(server.address(), &error);
    ASSERT_NE(connection, nullptr) << u(error);
    hostdb::setBeforeRestore(connection, [&server](std::string* why) { return server.restartIfStopped(why); });
    hostdb::ConnectionLink* link = hostdb::linkOf(connection);
    ASSERT_NE(link, nullptr);
    scalar(connection, "CREATE TABLE kept (n INT) ENGINE=InnoDB");

    struct Case {
        const char* what;
        int signal;
    };
    const Case cases[] = {{"killed", SIGKILL}, {"shut down", SIGTERM}, {"killed again", SIGKILL},
                          {"shut down again", SIGTERM}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scalar(connection, "INSERT INTO kept VALUES (" + std::to_string(++round) + ")");
        const pid_t pid = serverPid(server);
        ASSERT_GT(pid, 0);
        const unsigned long thread = mysql_thread_id(connection);
        ASSERT_EQ(mysql_send_query(connection, "SELECT SLEEP(60)", 16), 0);
        // Until the server is working on the statement, seen by a second connection.
        MYSQL* watcher = hostdb::connect(server.address(), &error);
        ASSERT_NE(watcher, nullptr) << u(error);
        const std::string sleeping =
            "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(thread) +
            " AND STATE = 'User sleep'";
        bool working = false;
        for (int i = 0; i < 1000 && !(working = scalar(watcher, sleeping) == "1"); ++i) usleep(10000);
        hostdb::disconnect(watcher);
        ASSERT_TRUE(working) << "the server never began the statement";
        ASSERT_EQ(::kill(pid, c.signal), 0);
        EXPECT_NE(mysql_read_query_result(connection), 0);
        ASSERT_TRUE(link->restore(&error)) << u(error);
        EXPECT_NE(serverPid(server), pid);
        EXPECT_EQ(scalar(connection, "SELECT CONCAT(@@character_set_client, '/', DATABASE())"), "gbk/oa");
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM kept"), std::to_string(round));
    }
    hostdb::disconnect(connection);
}

// Two users of one folder lose their connections when the server dies: their
// restores, at once or one after the other, start it once; the one that
// comes second waits for it and uses it.
TEST(PrivateServer, ARestoreByTwoUsersStartsTheServerOnce) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string directory = QFile::encodeName(temporary.path()).toStdString();
    hostdb::PrivateServer servers[2] = {hostdb::PrivateServer(directory), hostdb::PrivateServer(directory)};
    MYSQL* connections[2] = {};
    std::string error;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(servers[i].start(&error)) << u(error);
        connections[i] = hostdb::connect(servers[i].address(), &error);
        ASSERT_NE(connections[i], nullptr) << u(error);
        hostdb::PrivateServer* server = &servers[i];
        hostdb::setBeforeRestore(connections[i], [server](std::string* why) { return server->restartIfStopped(why); });
    }
    const std::string log = servers[0].errorLogPath();
    auto startsSince = [&log](qint64 from) {
        QFile file(QFile::decodeName(log.c_str()));
        if (!file.open(QIODevice::ReadOnly)) return -1;
        file.seek(from);
        return static_cast<int>(file.readAll().count("ready for connections"));
    };
    for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "at once" : "one after the other");
        const pid_t pid = serverPid(servers[0]);
        ASSERT_GT(pid, 0);
        const qint64 logSize = QFileInfo(QFile::decodeName(log.c_str())).size();
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(waitUntil([pid] { return processGone(pid); }, 30000));
        bool restored[2] = {};
        std::string why[2];
        auto restore = [&](int i) { restored[i] = hostdb::linkOf(connections[i])->restore(&why[i]); };
        testing::internal::CaptureStderr();
        if (together) {
            std::thread first(restore, 0), second(restore, 1);
            first.join();
            second.join();
        } else {
            restore(1);
            restore(0);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "oa-host: 私有数据库服务器已经停止，正在重新启动它\n") << "said once, in Chinese";
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(restored[i]) << i << ": " << u(why[i]);
            EXPECT_EQ(scalar(connections[i], "SELECT CONCAT(@@character_set_client, '/', DATABASE())"), "gbk/oa");
        }
        EXPECT_NE(serverPid(servers[0]), pid);
        EXPECT_EQ(startsSince(logSize), 1) << "one new server";
    }
    for (MYSQL* connection : connections) hostdb::disconnect(connection);
}

// A stopped (SIGSTOP) server can do no shutdown: the last user leaving, or a
// start that finds it so, kills it once the answer timeout has passed
// instead of waiting a minute for it, and the next start recovers it as
// after a crash, with what was committed.
TEST(PrivateServer, AStoppedServerIsKilledAfterTheAnswerTimeout) {
    const unsigned kTimeout = 2;
    struct Case {
        const char* what;
        bool byAStart;  // else: by its last user leaving
    };
    for (const Case& c : {Case{"the last user leaves", false}, Case{"a start finds it stopped", true}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir temporary;
        ASSERT_TRUE(temporary.isValid());
        const std::string directory = QFile::encodeName(temporary.path()).toStdString();
        std::string error;
        auto server = std::make_unique<hostdb::PrivateServer>(directory);
        server->setAnswerTimeout(kTimeout);
        ASSERT_TRUE(server->start(&error)) << u(error);
        MYSQL* connection = hostdb::connect(server->address(), &error);
        ASSERT_NE(connection, nullptr) << u(error);
        scalar(connection, "CREATE TABLE kept (n INT) ENGINE=InnoDB");
        scalar(connection, "INSERT INTO kept VALUES (1)");
        hostdb::disconnect(connection);
        const pid_t pid = serverPid(*server);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(waitUntil([pid] { return processStopped(pid); }, 30000));

        hostdb::PrivateServer next(directory);
        next.setAnswerTimeout(kTimeout);
        const auto start = std::chrono::steady_clock::now();
        if (c.byAStart) {
            ASSERT_TRUE(next.start(&error)) << u(error);
        } else {
            server.reset();
        }
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(waited, kTimeout + 10) << "not the minute of a clean shutdown";
        EXPECT_TRUE(processGone(pid));
        if (!c.byAStart) {
            ASSERT_TRUE(next.start(&error)) << u(error);
        }
        EXPECT_NE(serverPid(next), pid);
        connection = hostdb::connect(next.address(), &error);
        ASSERT_NE(connection, nullptr) << u(error);
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM kept"), "1");
        hostdb::disconnect(connection);
        server.reset();
    }
}

// A server that is stopped (SIGSTOP) neither answers nor ends: the restore
// gives up within the connection's timeout, not after a fixed longer wait,
// and succeeds once the server goes on.
TEST(PrivateServer, ARestoreWaitsForAStoppedServerNoLongerThanTheTimeout) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    hostdb::PrivateServer server(QFile::encodeName(temporary.path()).toStdString());
    std::string error;
    ASSERT_TRUE(server.start(&error)) << u(error);
    const unsigned kTimeout = 2;
    server.setAnswerTimeout(kTimeout);
    hostdb::ServerAddress address = server.address();
    address.readTimeoutSeconds = address.writeTimeoutSeconds = kTimeout;
    MYSQL* connection = hostdb::connect(address, &error);
    ASSERT_NE(connection, nullptr) << u(error);
    hostdb::setBeforeRestore(connection, [&server](std::string* why) { return server.restartIfStopped(why); });
    hostdb::ConnectionLink* link = hostdb::linkOf(connection);
    ASSERT_NE(link, nullptr);
    const pid_t pid = serverPid(server);
    ASSERT_GT(pid, 0);

    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // The signal takes effect a moment later: wait until the process is stopped.
    ASSERT_TRUE(waitUntil([pid] { return processStopped(pid); }, 5000));
    EXPECT_NE(mysql_query(connection, "SELECT 1"), 0);  // fails after the read timeout
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link->restore(&error));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, kTimeout + 1.5) << "the restore waits no longer than the timeout";
    EXPECT_NE(u(error).find("没有应答"), std::string::npos) << u(error);

    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(link->restore(&error)) << u(error);
    EXPECT_EQ(serverPid(server), pid) << "a server that answers again is not started anew";
    EXPECT_EQ(scalar(connection, "SELECT CONCAT(@@character_set_client, '/', DATABASE())"), "gbk/oa");
    hostdb::disconnect(connection);
}

}  // namespace
