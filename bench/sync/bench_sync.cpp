// The CalDAV sync's first pass of 10,000 entries (unless told otherwise)
// against a local Radicale, each against its floor measured in the same run:
// - first sync: `oa-host --sync --staff … --caldav …` as a script runs it
//   (a process of its own: the staff check, the account, discovery, the
//   listing, every entry written as the export writes it and PUT with
//   If-None-Match, the mapping rows, the follow-up listing, one transaction)
//   into a new calendar, against a bare Qt Network client that PUTs the same
//   events (the bytes Radicale holds after the module's pass, read before
//   the clock starts) one after the other on one keep-alive connection into
//   another new calendar;
// - the empty pass that follows (nothing changed either side): its HTTP
//   requests, as the pass counts them, its bytes downloaded and its time;
// - the peak memory (ru_maxrss of the oa-host process) of the first sync of
//   1,000 entries against that of 10,000: it should not grow with them.
// Module and floor rounds alternate (best of `rounds`, default 2). Prints
// figures; fails nothing.
//
//   source tools/db-server.sh; db_start /tmp/db-bench
//   build/bin/bench_sync [entries=10000] [rounds=2]
#include "bench/support/bench_support.h"
#include "hostapp/database/database.h"
#include "hostapp/sync/dav.h"
#include "hostapp/sync/sync.h"
#include "platform/text/gbk.h"

#include <mysql.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kDatabase = "bench_sync";

using bench::Clock;
using bench::fail;
using bench::msSince;

MYSQL* connectTo(const char* database) { return bench::connectAsHost(bench::testSocket(), database); }

void exec(MYSQL* db, const std::string& sqlUtf8) {
    const std::string sql = gbk::fromUtf8(sqlUtf8);
    if (mysql_real_query(db, sql.data(), sql.size()) != 0) fail(sqlUtf8.substr(0, 80) + ": " + mysql_error(db));
    if (MYSQL_RES* r = mysql_store_result(db)) mysql_free_result(r);
}

// `count` entries of one staff member with realistic texts, in statements
// of a thousand rows.
void addEntries(MYSQL* db, const std::string& staff, int count) {
    for (int from = 0; from < count; from += 1000) {
        std::string sql =
            "INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
            "`是否提醒`,`是否关注`) VALUES ";
        for (int i = from; i < std::min(count, from + 1000); ++i) {
            const int day = 1 + i % 28, month = 1 + (i / 28) % 12, hour = 8 + i % 9;
            sql += (i > from ? "," : "") + std::string("('") + staff + "','2027年" + std::to_string(month) + "月" +
                   std::to_string(day) + "日','" + std::to_string(hour) + ":00','" + std::to_string(hour) +
                   ":45','0','项目例会第" + std::to_string(i) + "次','讨论本周进度、风险和下周计划，会议室A。','" +
                   (i % 3 ? "真" : "假") + "','假')";
        }
        exec(db, sql);
    }
}

class Radicale {
public:
    void start() {
        const QString program = QStandardPaths::findExecutable("radicale");
        if (program.isEmpty()) fail("radicale is not installed (Debian package radicale)");
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port_ = probe.serverPort();
        }
        QFile users(folder_.filePath("users"));
        if (!users.open(QIODevice::WriteOnly)) fail("cannot write Radicale's users");
        users.write("alice:secret\n");
        users.close();
        QFile config(folder_.filePath("config"));
        if (!config.open(QIODevice::WriteOnly)) fail("cannot write Radicale's configuration");
        config.write(QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n[auth]\ntype = htpasswd\nhtpasswd_filename = %2\n"
                                    "htpasswd_encryption = plain\n[storage]\nfilesystem_folder = %3\n"
                                    "[logging]\nlevel = warning\n")
                         .arg(port_)
                         .arg(folder_.filePath("users"), folder_.filePath("store"))
                         .toUtf8());
        config.close();
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, {"--config", folder_.filePath("config")});
        if (!process_.waitForStarted()) fail("radicale did not start");
        for (int i = 0; i < 200 && process_.state() == QProcess::Running; ++i) {
            caldav::DavClient probe("alice", "secret", 2);
            if (probe.request("PROPFIND", url("/"), {}, {{"Depth", "0"}}).status == 207) return;
            QThread::msleep(100);
        }
        fail("radicale does not answer");
    }
    ~Radicale() { stop(); }
    void stop() {
        process_.kill();
        process_.waitForFinished();
        folder_.remove();
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }

private:
    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
};

void makeCalendar(const QUrl& url) {
    caldav::DavClient client("alice", "secret");
    const int status = client.request("MKCALENDAR", url).status;
    if (status != 201) fail("MKCALENDAR " + url.toString().toStdString() + ": " + std::to_string(status));
}

struct Run {
    double ms = 0;
    long peakKb = 0;
};

// oa-host --sync of one staff member into a calendar, as a script runs it:
// its time and the process's peak memory.
Run hostSync(const std::string& staff, const QUrl& calendar) {
    const std::string host = OA_BENCH_BIN_DIR "/oa-host";
    const std::string socket = bench::testSocket();
    const std::string url = calendar.toString().toStdString();
    std::vector<std::string> words{host,   "--socket", socket,    "--database", kDatabase,  "--operator",
                                   "demo", "--sync",   "--staff", staff,        "--caldav", url};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    setenv("OA_CALDAV_USER", "alice", 1);
    setenv("OA_CALDAV_PASSWORD", "secret", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), environ) != 0) fail("cannot start oa-host");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) fail("wait4");
    Run run{msSince(start), usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("oa-host --sync failed (" + std::to_string(status) + ")");
    return run;
}

// The bodies of a calendar's events, as the server holds them.
std::vector<QByteArray> eventsOf(const QUrl& calendar) {
    caldav::DavClient client("alice", "secret");
    std::vector<caldav::Resource> listed, fetched;
    caldav::Response failure;
    if (!client.listEtags(calendar, &listed, &failure)) fail("listing " + caldav::DavClient::describe(failure));
    std::vector<QString> hrefs;
    for (const caldav::Resource& r : listed) hrefs.push_back(r.href);
    if (!client.multiget(calendar, hrefs, &fetched, &failure)) fail("multiget " + caldav::DavClient::describe(failure));
    std::vector<QByteArray> bodies;
    for (caldav::Resource& r : fetched) bodies.push_back(std::move(r.data));
    return bodies;
}

// The floor: the same events PUT one after the other by a bare Qt Network
// client, on one keep-alive connection, with the module's headers.
double barePuts(const QUrl& calendar, const std::vector<QByteArray>& bodies) {
    QNetworkAccessManager network;
    const QByteArray authorization = "Basic " + QByteArray("alice:secret").toBase64();
    const Clock::time_point start = Clock::now();
    int index = 0;
    for (const QByteArray& body : bodies) {
        QNetworkRequest request(calendar.resolved(QUrl(QStringLiteral("bare-%1.ics").arg(index++))));
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setRawHeader("Authorization", authorization);
        request.setRawHeader("Content-Type", "text/calendar; charset=utf-8");
        request.setRawHeader("If-None-Match", "*");
        QNetworkReply* reply = network.put(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished()) loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        if (status != 201) fail("bare PUT answered " + std::to_string(status));
    }
    return msSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const int small = std::max(1, entries / 10);

    MYSQL* admin = connectTo("mysql");
    exec(admin, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
    hostdb::disconnect(admin);
    MYSQL* db = connectTo(kDatabase);
    std::string error;
    if (!hostdb::createSchema(db, &error) || !hostdb::seedHostData(db, &error)) fail(gbk::toUtf8(error));
    hostdb::addListAdditions(db);
    exec(db, "INSERT INTO personnel_file (`员工编号`, `姓名`) VALUES ('demo', '王建国'), ('S2', '李四')");
    exec(db, "INSERT INTO host_operator_rights (employee_number, menu_number, rights_text) VALUES "
             "('demo','001','02,03,04,05')");
    addEntries(db, "demo", entries);
    addEntries(db, "S2", small);

    Radicale server;
    bench::onFailure([&server] { server.stop(); });
    server.start();
    std::printf("%d entries, first sync into a new calendar of a local Radicale, best of %d rounds\n", entries, rounds);
    Run best{1e18, 0};
    double floor = 1e18;
    std::vector<QByteArray> bodies;
    QUrl synced;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts the module's side afresh: a new calendar, no state.
        exec(db, "DELETE FROM host_sync_entries");
        exec(db, "DELETE FROM host_sync_collections");
        const QUrl calendar = server.url(QStringLiteral("/alice/module-%1/").arg(round));
        makeCalendar(calendar);
        const Run run = hostSync("demo", calendar);
        if (run.ms < best.ms) best.ms = run.ms;
        best.peakKb = std::max(best.peakKb, run.peakKb);
        synced = calendar;
        if (bodies.empty()) bodies = eventsOf(calendar);
        if (static_cast<int>(bodies.size()) != entries)
            fail("the module's calendar holds " + std::to_string(bodies.size()) + " events");
        const QUrl bare = server.url(QStringLiteral("/alice/bare-%1/").arg(round));
        makeCalendar(bare);
        floor = std::min(floor, barePuts(bare, bodies));
    }
    std::printf("first sync          module %9.1f ms, floor %9.1f ms (%d bare PUTs), ratio %5.2f (goal 2x)\n", best.ms,
                floor, entries, best.ms / floor);

    // The empty pass after the last round's: nothing changed on either side.
    {
        MYSQL* own = connectTo(kDatabase);
        caldav::PassRequest request{"demo", "demo", synced, "alice", "secret"};
        const Clock::time_point start = Clock::now();
        const caldav::PassResult result = caldav::runPass(own, request);
        const double ms = msSince(start);
        if (result.status != caldav::PassResult::Status::Done) fail(gbk::toUtf8(result.message));
        std::printf("empty pass          %d HTTP requests, %d downloaded, %.1f ms (%s)\n", result.requests,
                    result.downloaded, ms, gbk::toUtf8(result.message).c_str());
        hostdb::disconnect(own);
    }

    // Peak memory: the first sync of a tenth as many entries.
    exec(db, "DELETE FROM host_sync_entries");
    exec(db, "DELETE FROM host_sync_collections");
    const QUrl few = server.url(QStringLiteral("/alice/few/"));
    makeCalendar(few);
    const Run smallRun = hostSync("S2", few);
    std::printf("peak memory         %d entries %.1f MB, %d entries %.1f MB, ratio %.2f (goal: flat)\n", small,
                smallRun.peakKb / 1024.0, entries, best.peakKb / 1024.0,
                static_cast<double>(best.peakKb) / static_cast<double>(smallRun.peakKb));

    exec(db, std::string("DROP DATABASE ") + kDatabase);
    hostdb::disconnect(db);
    return 0;
}
