// One oa-host idle with 50 reminders later that day. Over the same idle
// period (10 minutes unless given) it measures:
// - the statements the reminder service sends (its own connection's
//   Questions), per hour;
// - the CPU time of a real `oa-host --remind` process;
// against the floor: a bare client in a process of its own that notices a
// change within a minute, by reading the zg_rc change counter once a minute
// on its own connection with no widgets. Prints figures and ratios; fails
// nothing.
//
//   source tools/db-server.sh; db_start /tmp/db-bench
//   QT_QPA_PLATFORM=offscreen build/bin/bench_reminders [idle-seconds]
#include "bench/support/bench_support.h"
#include "forms/stored_forms.h"
#include "hostapp/database/database.h"
#include "hostapp/reminders/clock.h"
#include "hostapp/reminders/service.h"
#include "hostapp/reminders/store.h"
#include "platform/text/gbk.h"

#include <mysql.h>

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kDatabase = "bench_reminders";

using bench::connectAsHost;
using bench::fail;

void run(MYSQL* db, const std::string& utf8) {
    const std::string statement = gbk::fromUtf8(utf8);
    if (mysql_real_query(db, statement.data(), statement.size()) != 0) fail(mysql_error(db));
    if (MYSQL_RES* r = mysql_store_result(db)) mysql_free_result(r);
}

std::string scalar(MYSQL* db, const std::string& statement) {
    if (mysql_real_query(db, statement.data(), statement.size()) != 0) fail(mysql_error(db));
    MYSQL_RES* r = mysql_store_result(db);
    std::string value;
    if (MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr; row && row[mysql_num_fields(r) - 1])
        value = row[mysql_num_fields(r) - 1];
    if (r) mysql_free_result(r);
    return value;
}

// Statements the session has sent so far, this reading included.
long long questions(MYSQL* db) { return std::stoll(scalar(db, "SHOW SESSION STATUS LIKE 'Questions'")); }

// Statements sent between two readings of questions(), the second reading
// not counted.
long long sentBetween(long long before, long long after) { return after - before - 1; }

// User and system CPU time of a process so far, in milliseconds.
double cpuMilliseconds(qint64 pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) fail("cannot read /proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
        if (i == 15) break;
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The floor: reads the change counter once a minute and nothing else.
int floorClient(const std::string& socket, int seconds) {
    static int noArguments = 0;
    QCoreApplication app(noArguments, nullptr);
    MYSQL* db = connectAsHost(socket, kDatabase);
    const long long before = questions(db);
    QTimer minute;
    QObject::connect(&minute, &QTimer::timeout, [db] {
        scalar(db, "SELECT change_count FROM host_table_changes WHERE table_name='zg_rc'");
    });
    minute.start(60 * 1000);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("%lld\n", sentBetween(before, questions(db)));
    hostdb::disconnect(db);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* socketVariable = std::getenv("OA_TEST_SOCKET");
    if (!socketVariable) fail("OA_TEST_SOCKET is not set (source tools/db-server.sh; db_start /tmp/db-bench)");
    const std::string socket = socketVariable;
    if (argc == 3 && std::string(argv[1]) == "--floor") return floorClient(socket, std::atoi(argv[2]));
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    if (seconds < 60) fail("the idle period is at least 60 seconds");
    QApplication app(argc, argv);

    // A fresh database: the host's tables, the operator, 50 reminders later today.
    MYSQL* setup = connectAsHost(socket, nullptr);
    run(setup, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
    hostdb::disconnect(setup);
    MYSQL* db = connectAsHost(socket, kDatabase);
    std::string error;
    if (!hostdb::createSchema(db, &error) || !hostdb::seedHostData(db, &error) || !hostdb::addChangeCounters(db, &error))
        fail(gbk::toUtf8(error));
    run(db, "INSERT INTO personnel_file (`员工编号`,`姓名`) VALUES ('demo','王建国')");
    const QDateTime serverNow = QDateTime::fromString(QString::fromStdString(scalar(db, "SELECT NOW()")),
                                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime first = serverNow.addSecs(seconds + 15 * 60);
    if (first.addSecs(49 * 60).date() != serverNow.date())
        std::fprintf(stderr, "bench_reminders: too late in the day for 50 reminders after the idle period; "
                             "some fall on tomorrow\n");
    for (int i = 0; i < 50; ++i) {
        const QDateTime start = first.addSecs(60LL * i);
        run(db, "INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`日志标题`,`日志内容`,`是否提醒`) VALUES ('demo','" +
                    gbk::toUtf8(forms::storedDate(start.date())) + "','" +
                    start.toString(QStringLiteral("HH:mm")).toStdString() + "','23:59','第" + std::to_string(i + 1) +
                    "个提醒','内容','真')");
    }

    // The service as oa-host runs it, on a connection of its own.
    MYSQL* serviceConnection = connectAsHost(socket, kDatabase);
    reminders::Store clockStore(serviceConnection, "demo", std::string());
    reminders::ServerClock clock([&clockStore](QDateTime* now) { return clockStore.serverNow(now); });
    reminders::Service service(serviceConnection, "demo", &clock, reminders::kDefaultLeadMinutes);
    if (!service.start(&error)) fail(gbk::toUtf8(error));

    // The real program, and the floor, each a process of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess host, floor;
    host.setProcessEnvironment(environment);
    floor.setProcessEnvironment(environment);
    host.start(QStringLiteral(OA_BENCH_BIN_DIR "/oa-host"),
               {QStringLiteral("--socket"), QString::fromStdString(socket), QStringLiteral("--database"),
                QString::fromLatin1(kDatabase), QStringLiteral("--operator"), QStringLiteral("demo"),
                QStringLiteral("--remind")});
    if (!host.waitForStarted()) fail("cannot start oa-host");
    // Let both settle (start-up is not idling).
    floor.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor"), QString::number(seconds + 20)});
    if (!floor.waitForStarted()) fail("cannot start the floor client");
    QTimer::singleShot(15 * 1000, &app, &QCoreApplication::quit);
    app.exec();

    const long long before = questions(serviceConnection);
    const double hostBefore = cpuMilliseconds(host.processId()), floorBefore = cpuMilliseconds(floor.processId());
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double statements = static_cast<double>(sentBetween(before, questions(serviceConnection)));
    const double hostCpu = cpuMilliseconds(host.processId()) - hostBefore;
    const double floorCpu = cpuMilliseconds(floor.processId()) - floorBefore;
    if (host.state() != QProcess::Running) fail("oa-host ended early: " + host.readAllStandardError().toStdString());
    host.terminate();
    host.waitForFinished(10000);
    floor.waitForFinished(60 * 1000);
    const double floorStatements = std::atof(floor.readAllStandardOutput().constData()) * seconds / (seconds + 20.0);

    const double hours = seconds / 3600.0;
    std::printf("bench_reminders: 50 reminders later today, %d s idle, the service's clock on the server's time\n", seconds);
    std::printf("statements per hour idle: service %.0f, floor %.0f (a bare client reading the change counter once a "
                "minute), ratio %.2f\n",
                statements / hours, floorStatements / hours, floorStatements > 0 ? statements / floorStatements : 0.0);
    // /proc counts in clock ticks (10 ms): a floor of 0 has no ratio.
    std::printf("CPU time over the idle period: oa-host --remind %.0f ms, floor %.0f ms, ", hostCpu, floorCpu);
    if (floorCpu > 0)
        std::printf("ratio %.2f", hostCpu / floorCpu);
    else
        std::printf("ratio — (the floor is below one clock tick, %.0f ms)", 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
    std::printf("; %.4f %% of one processor against %.4f %%\n", 100.0 * hostCpu / (seconds * 1000.0),
                100.0 * floorCpu / (seconds * 1000.0));
    hostdb::disconnect(db);
    return 0;
}
