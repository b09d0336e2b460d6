// Many oa-host processes on one folder of the private server, for real: the
// window, the reminder service (--remind), --reminders, --export and
// --open --screenshot run beside each other on one server, which runs while
// any of them does and stops after the last, also when the last was killed;
// a killed oa-host leaves the folder usable for the next one at once.
#include "hostapp/database/private_server.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <memory>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using testsupport::processGone;
using testsupport::processStopped;
using testsupport::waitUntil;

QString program() { return QString::fromStdString(testsupport::buildLibraryFolder() + "/../bin/oa-host"); }

// oa-host on the private server of `folder`, on the offscreen platform.
std::unique_ptr<QProcess> startOaHost(const QString& folder, QStringList arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char* variable : {"OA_DB_HOST", "OA_DB_SOCKET", "OA_DB_PORT", "OA_DB_USER", "OA_DB_NAME"})
        environment.remove(variable);
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(program(), QStringList{"--data-dir", folder} + arguments);
    return process;
}

// Waits for it to end by itself; its exit code, -1 when it did not end so.
int finish(QProcess& process, QString* errors) {
    const bool done = process.waitForFinished(120000);
    *errors = QString::fromUtf8(process.readAllStandardError());
    if (!done) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void killAndReap(QProcess& process) {
    if (process.processId() > 0) ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished();
}

// The flocks on a lock file of the folder's server, from /proc/locks
// ("1: FLOCK ADVISORY READ <pid> <major>:<minor>:<inode> 0 EOF", device
// numbers in hexadecimal): the pid and READ or WRITE of each.
std::vector<std::pair<QString, QString>> flocksOn(const QString& path) {
    std::vector<std::pair<QString, QString>> found;
    struct stat lock {};
    if (stat(QFile::encodeName(path).constData(), &lock) != 0) return found;
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(lock.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(lock.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(lock.st_ino);
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly)) return found;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file) found.emplace_back(fields[4], fields[3]);
    }
    return found;
}

// Whether the process has started on the folder's server: it holds the
// lifetime lock shared, as an oa-host does from the beginning of its start,
// and nobody holds the control lock, which its start holds to the end.
bool usesTheServer(const QString& folder, const QProcess& process) {
    bool holds = false;
    for (const auto& [pid, kind] : flocksOn(folder + "/server/oa-host.lock"))
        holds = holds || (pid == QString::number(process.processId()) && kind == "READ");
    return holds && flocksOn(folder + "/server/oa-host.control.lock").empty();
}

pid_t serverOf(const QString& folder) {
    return hostdb::PrivateServer(QFile::encodeName(folder).toStdString()).serverProcess();
}

bool shutDownCleanly(const QString& folder) {
    QFile log(folder + "/server/error.log");
    return log.open(QIODevice::ReadOnly) && log.readAll().trimmed().endsWith("Shutdown complete");
}

// The commands that end by themselves, run beside what holds the server.
struct Command {
    const char* what;
    QStringList arguments;
};

std::vector<Command> passingCommands(const QString& scratch) {
    return {{"export", {"--export", scratch + "/entries.csv", "--staff", "demo"}},
            {"reminders", {"--reminders"}},
            {"window for a picture", {"--open", "--screenshot", scratch + "/window.png"}}};
}

// The window holds the server; an export, the day's reminders and a second
// window (for a picture) run beside it, all three at once, on its server.
// The reminder service joins; the window is killed and the server stays
// with the service; when that is killed too, the server stops cleanly.
TEST(SharedPrivateServer, OaHostsOnOneFolderShareOneServerWhileAnyRuns) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString folder = temporary.path() + "/mariadb";
    auto window = startOaHost(folder, {"--demo-data"});
    ASSERT_TRUE(
        waitUntil([&] { return usesTheServer(folder, *window) || window->state() == QProcess::NotRunning; }, 120000));
    ASSERT_TRUE(usesTheServer(folder, *window)) << window->readAllStandardError().toStdString();
    const pid_t server = serverOf(folder);
    ASSERT_GT(server, 0);

    std::vector<std::unique_ptr<QProcess>> beside;
    const std::vector<Command> runs = passingCommands(temporary.path());
    for (const Command& run : runs) beside.push_back(startOaHost(folder, run.arguments));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].what);
        QString errors;
        EXPECT_EQ(finish(*beside[i], &errors), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("正被另一个 oa-host 使用"))) << errors.toStdString();
    }
    EXPECT_GT(QFileInfo(temporary.path() + "/entries.csv").size(), 0);
    EXPECT_TRUE(QFileInfo::exists(temporary.path() + "/window.png"));
    EXPECT_EQ(serverOf(folder), server) << "the window's server, still running";

    auto service = startOaHost(folder, {"--remind"});
    ASSERT_TRUE(
        waitUntil([&] { return usesTheServer(folder, *service) || service->state() == QProcess::NotRunning; }, 60000));
    ASSERT_TRUE(usesTheServer(folder, *service)) << service->readAllStandardError().toStdString();
    killAndReap(*window);  // the one that started the server
    EXPECT_EQ(serverOf(folder), server) << "the server stays while the service runs";
    auto more = startOaHost(folder, runs[0].arguments);
    QString errors;
    EXPECT_EQ(finish(*more, &errors), 0) << errors.toStdString();
    EXPECT_EQ(serverOf(folder), server);

    killAndReap(*service);  // the last one, killed: its server is stopped all the same
    EXPECT_TRUE(waitUntil([&] { return processGone(server); }, 90000)) << "the server outlived every oa-host";
    EXPECT_EQ(serverOf(folder), -1);
    EXPECT_TRUE(shutDownCleanly(folder));
}

// With the reminder service running a window opens beside it; killed, the
// service leaves the folder usable: the next oa-host, started at once,
// works and, as the last one, stops the server as it ends.
TEST(SharedPrivateServer, AKilledOaHostLeavesTheFolderUsable) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString folder = temporary.path() + "/mariadb";
    auto service = startOaHost(folder, {"--demo-data", "--remind"});
    ASSERT_TRUE(
        waitUntil([&] { return usesTheServer(folder, *service) || service->state() == QProcess::NotRunning; }, 120000));
    ASSERT_TRUE(usesTheServer(folder, *service)) << service->readAllStandardError().toStdString();
    const std::vector<Command> runs = passingCommands(temporary.path());
    for (const std::size_t which : {std::size_t{2}, std::size_t{0}}) {
        SCOPED_TRACE(runs[which].what);
        auto beside = startOaHost(folder, runs[which].arguments);
        QString errors;
        EXPECT_EQ(finish(*beside, &errors), 0) << errors.toStdString();
    }
    const pid_t server = serverOf(folder);
    ASSERT_GT(server, 0);
    killAndReap(*service);
    auto next = startOaHost(folder, runs[0].arguments);
    QString errors;
    EXPECT_EQ(finish(*next, &errors), 0) << errors.toStdString();
    EXPECT_EQ(serverOf(folder), -1) << "stopped by the last oa-host as it ended";
    EXPECT_TRUE(processGone(server));
    EXPECT_TRUE(shutDownCleanly(folder));
}

// A private server stopped by SIGSTOP can neither answer nor shut down.
// With the server held by a user (this test) and stopped, an import finds
// it so: once its --timeout has passed the import kills it and starts it
// again, as after a crash, and imports. When the new server is stopped too
// and its last user, a window, is killed, the guardian kills the server
// after the timeout, and the next oa-host recovers it with the imported
// event.
TEST(SharedPrivateServer, AStoppedServerIsKilledAfterTheTimeout) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString folder = temporary.path() + "/mariadb";
    const QString calendar = temporary.path() + "/one.ics";
    {
        QFile file(calendar);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                   "UID:stopped-server-1@test\r\nDTSTAMP:20270105T000000Z\r\nDTSTART:20270105T100000\r\n"
                   "DTEND:20270105T110000\r\nSUMMARY:StoppedServerEvent\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }
    auto holder = std::make_unique<hostdb::PrivateServer>(QFile::encodeName(folder).toStdString(),
                                                          hostdb::PrivateServer::DemoData::FillWhenEmpty);
    std::string why;
    ASSERT_TRUE(holder->start(&why)) << testsupport::u(why);
    // Never a pid of 0 or -1: kill() would stop a whole group, or everything.
    auto stopServer = [&folder] {
        const pid_t server = serverOf(folder);
        EXPECT_GT(server, 0);
        if (server > 0) {
            ::kill(server, SIGSTOP);
            EXPECT_TRUE(waitUntil([server] { return processStopped(server); }, 10000));
        }
        return server;
    };
    const QStringList timeout = {"--timeout", "3"};

    const pid_t first = stopServer();
    ASSERT_GT(first, 0);
    auto import = startOaHost(folder, QStringList{"--import", calendar, "--staff", "demo"} + timeout);
    QString errors;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(finish(*import, &errors), 0) << errors.toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3 + 30)) << "not the minute of a shutdown";
    EXPECT_TRUE(errors.contains(QStringLiteral("私有数据库服务器已被暂停，没有应答；结束它，再重新启动")))
        << errors.toStdString();
    EXPECT_TRUE(processGone(first));

    auto window = startOaHost(folder, timeout);
    ASSERT_TRUE(
        waitUntil([&] { return usesTheServer(folder, *window) || window->state() == QProcess::NotRunning; }, 60000));
    ASSERT_TRUE(usesTheServer(folder, *window));
    holder.reset();  // the window is the last user now
    const pid_t second = stopServer();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    killAndReap(*window);
    EXPECT_TRUE(waitUntil([second] { return processGone(second); }, (3 + 30) * 1000))
        << "a stopped server outlives its users";
    auto exporting = startOaHost(
        folder, {"--export", temporary.path() + "/after.ics", "--staff", "demo", "--year", "2027", "--month", "1"});
    EXPECT_EQ(finish(*exporting, &errors), 0) << errors.toStdString();
    QFile exported(temporary.path() + "/after.ics");
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.readAll().contains("StoppedServerEvent"));
}

}  // namespace
