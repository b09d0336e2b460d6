// The BrowserWindow through the real module (lib008_02.so loaded by file name,
// as the host loads it) and the real host libraries, against a bare client in
// the same run:
//   - start-up to a complete state (status bar, tree, all staff listed, the
//     date preset) with the demo data and with 5,000 staff in 300 categories,
//     against the same statements replayed by a bare client: the statements
//     are those the module and the host libraries sent on the connection
//     during one start-up, recorded by interposing the client library's query
//     functions;
//   - a fuzzy search matching 30,000 of 1,000,000 entries, against the search
//     statement run once by a bare client (and against the replay of
//     everything the search sent);
//   - the peak memory of the process.
// Prints each figure as a ratio; fails nothing.
//
//   source tools/db-server.sh; db_start /tmp/db-bench
//   QT_QPA_PLATFORM=offscreen build/bin/bench_browser [entries=1000000] [rounds=5]
#include "hostapi/host_api.h"
#include "hostapp/database/database.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <dlfcn.h>
#include <mysql.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using OpenFunction = hostapi::Pointer<hostapi::外部接口_日程后台管理>;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_browser: %s\n", what.c_str());
    std::exit(1);
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

MYSQL* connectTo(const char* socket, const char* database) {
    MYSQL* db = mysql_init(nullptr);
    mysql_options(db, MYSQL_SET_CHARSET_NAME, "gbk");
    if (!mysql_real_connect(db, nullptr, "root", nullptr, database, 0, socket, 0)) fail(mysql_error(db));
    return db;
}

// Runs a statement, stores its result and reads every field, as a client that
// shows the rows would.
std::size_t runAndRead(MYSQL* db, const std::string& statement) {
    if (mysql_real_query(db, statement.data(), statement.size()) != 0)
        fail(gbk::toUtf8(std::string(mysql_error(db)) + " in: " + statement));
    std::size_t bytes = 0;
    if (MYSQL_RES* r = mysql_store_result(db)) {
        const unsigned fields = mysql_num_fields(r);
        while (MYSQL_ROW row = mysql_fetch_row(r)) {
            unsigned long* lengths = mysql_fetch_lengths(r);
            for (unsigned i = 0; i < fields; ++i) bytes += row[i] ? lengths[i] : 0;
        }
        mysql_free_result(r);
    }
    return bytes;
}

// Statements sent on the watched connection, recorded by the interposed
// mysql_real_query and mysql_query below (the module and the host libraries
// resolve both to this program's definitions).
MYSQL* watchedConnection = nullptr;
std::vector<std::string>* recorded = nullptr;
bool insideQuery = false;

void record(MYSQL* db, const char* statement, unsigned long length) {
    if (recorded && db == watchedConnection && !insideQuery) recorded->emplace_back(statement, length);
}

// The statements sent on one connection while `action` ran.
std::vector<std::string> capture(MYSQL* watched, const std::function<void()>& action) {
    std::vector<std::string> statements;
    watchedConnection = watched;
    recorded = &statements;
    action();
    recorded = nullptr;
    watchedConnection = nullptr;
    return statements;
}

QWidget* browserWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "BrowserWindow" && w->isVisible()) return w;
    return nullptr;
}

// Opens the BrowserWindow through the module and runs `inside` once its modal
// loop runs (start-up is complete by then); returns the milliseconds from the
// call to that moment.
double openAndRun(OpenFunction open, MYSQL* db, const std::function<void(QWidget*)>& inside) {
    double shownAfter = -1;
    const auto start = Clock::now();
    QTimer::singleShot(0, [&] {
        shownAfter = msSince(start);
        QWidget* w = browserWindow();
        if (!w) fail("the BrowserWindow did not open");
        inside(w);
        w->close();
    });
    open(reinterpret_cast<std::intptr_t>(db), "demo", "001");
    if (shownAfter < 0) fail("the BrowserWindow closed before its loop ran");
    return shownAfter;
}

std::string databaseName(const char* what) { return std::string("bench_browser_") + what + "_" + std::to_string(getpid()); }

MYSQL* createDatabase(MYSQL* admin, const char* socket, const std::string& name, const hostdb::DemoSize& size) {
    runAndRead(admin, "CREATE DATABASE `" + name + "` CHARACTER SET gbk");
    MYSQL* db = connectTo(socket, name.c_str());
    std::string error;
    if (!hostdb::createSchema(db, &error) || !hostdb::seedHostData(db, &error) ||
        !hostdb::fillDemoData(db, size, &error) || !hostdb::setRights(db, "demo", "001", "02,03,04,05", &error))
        fail(gbk::toUtf8(error));
    return db;
}

void printRatio(const char* name, double module, double floor) {
    std::printf("%s: module %.1f ms, bare %.1f ms, ratio %.2f\n", name, module, floor, floor > 0 ? module / floor : 0.0);
    std::fflush(stdout);
}

void benchStartUp(const char* name, OpenFunction open, MYSQL* admin, const char* socket, const hostdb::DemoSize& size,
                  int rounds) {
    const std::string database = databaseName("start");
    std::printf("%s: %d categories, %d staff, %d entries\n", name, size.categories, size.staff, size.entries);
    MYSQL* db = createDatabase(admin, socket, database, size);
    MYSQL* bare = connectTo(socket, database.c_str());

    int staffShown = 0;
    auto checkComplete = [&](QWidget* w) {
        staffShown = ui::reportlist::rowCount(ui::control<QTreeWidget>(w, "超级列表框_职工列表"));
    };
    openAndRun(open, db, checkComplete);  // warms the server's caches and the module's bindings
    const std::vector<std::string> statements = capture(db, [&] { openAndRun(open, db, checkComplete); });
    std::printf("  the staff list holds %d rows after start-up\n", staffShown);

    double bestModule = 1e300, bestBare = 1e300;
    for (int round = 0; round < rounds; ++round) {
        bestModule = std::min(bestModule, openAndRun(open, db, checkComplete));
        const auto start = Clock::now();
        for (const std::string& s : statements) runAndRead(bare, s);
        bestBare = std::min(bestBare, msSince(start));
    }
    std::printf("  %zu statements per start-up\n", statements.size());
    printRatio("  start-up to a complete state", bestModule, bestBare);

    mysql_close(bare);
    mysql_close(db);
    runAndRead(admin, "DROP DATABASE `" + database + "`");
}

void benchSearch(OpenFunction open, MYSQL* admin, const char* socket, int entries, int rounds) {
    using namespace gbk::literals;
    const std::string database = databaseName("search");
    MYSQL* db = createDatabase(admin, socket, database, {30, 300, 0});
    const int matching = entries * 3 / 100;
    std::printf("fuzzy search: filling %d entries, %d of them matching...\n", entries, matching);
    // Entries of the demo staff in turn; every entry whose number ends in 00
    // to 02 (3 in 100) carries the searched words in its title.
    runAndRead(db, "INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
                       "`是否提醒`,`是否关注`) SELECT p.`员工编号`, CONCAT(2000 + s.seq % 7, '年', 1 + s.seq % 12, '月', "
                       "1 + s.seq % 28, '日'), '08:00', '09:30', s.seq % 2, IF(s.seq % 100 < 3, CONCAT('季度评审会', "
                       "s.seq), CONCAT('日程', s.seq)), CONCAT('内容', s.seq, '：准备会议材料并通知相关人员'), '假', '真' "
                       "FROM seq_1_to_"_gbk +
                       std::to_string(entries) +
                       " s JOIN (SELECT `员工编号`, ROW_NUMBER() OVER (ORDER BY id) - 1 AS k FROM "
                       "personnel_file) p ON p.k = s.seq % 300"_gbk);
    MYSQL* bare = connectTo(socket, database.c_str());
    const std::string text = "季度评审"_gbk;
    const std::string statement = "select * from `zg_rc` where `日志标题` like '%"_gbk + text +
                                  "%' or `日志内容` like '%"_gbk + text + "%' or `日志日期` like '%"_gbk + text + "%'";

    long rssBefore = 0;
    double bestModule = 1e300, bestBare = 1e300;
    std::vector<std::string> statements;
    int rows = 0;
    openAndRun(open, db, [&](QWidget* w) {
        auto* box = ui::control<QLineEdit>(w, "编辑框_查询");
        ui::control<QCheckBox>(w, "选择框_是否模糊")->setChecked(true);
        box->setText(gbk::toQString(text));
        auto* button = ui::control<ui::ImageButton>(w, "超级按钮_查询");
        button->click();  // warm
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        rssBefore = usage.ru_maxrss;
        statements = capture(db, [&] { button->click(); });
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            button->click();
            bestModule = std::min(bestModule, msSince(start));
            start = Clock::now();
            runAndRead(bare, statement);
            bestBare = std::min(bestBare, msSince(start));
        }
        rows = ui::reportlist::rowCount(ui::control<QTreeWidget>(w, "超级列表框_列表"));
    });
    double bestReplay = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        for (const std::string& s : statements) runAndRead(bare, s);
        bestReplay = std::min(bestReplay, msSince(start));
    }
    std::printf("  %d rows on the first page, %zu statements per search\n", rows, statements.size());
    printRatio("  fuzzy search against the statement once", bestModule, bestBare);
    printRatio("  fuzzy search against its statements replayed", bestModule, bestReplay);
    std::printf("  peak resident memory before the timed searches: %.1f MB\n", rssBefore / 1024.0);

    mysql_close(bare);
    mysql_close(db);
    runAndRead(admin, "DROP DATABASE `" + database + "`");
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* socket = std::getenv("OA_TEST_SOCKET");
    if (!socket || !*socket) fail("OA_TEST_SOCKET is not set (source tools/db-server.sh; db_start DIR)");
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("OA_LIBRARY_PATH")) setenv("OA_LIBRARY_PATH", OA_BENCH_LIB_DIR, 1);
    QApplication app(argc, argv);

    // Any message box would stop the run: each is answered and counted.
    int boxes = 0;
    ui::setMessageBoxRecorder([&](const ui::MessageBoxCall& call) {
        ++boxes;
        std::printf("  message: %s\n", gbk::toUtf8(call.text).c_str());
        return int(ui::kOk);
    });

    const std::string modulePath = std::string(OA_BENCH_LIB_DIR) + "/lib008_02.so";
    void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) fail(dlerror());
    auto open = reinterpret_cast<OpenFunction>(dlsym(module, "外部接口_日程后台管理"));
    if (!open) fail("the module has no export 外部接口_日程后台管理");

    MYSQL* admin = connectTo(socket, nullptr);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("resident memory after loading: %.1f MB\n", usage.ru_maxrss / 1024.0);

    benchStartUp("start-up with the demo data", open, admin, socket, {30, 300, 30000}, rounds);
    benchStartUp("start-up with 5,000 staff in 300 categories", open, admin, socket, {300, 5000, 30000}, rounds);
    benchSearch(open, admin, socket, entries, rounds);

    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory of the process: %.1f MB\n", usage.ru_maxrss / 1024.0);
    if (boxes) std::printf("%d message boxes were answered\n", boxes);
    mysql_close(admin);
    return 0;
}

extern "C" int mysql_real_query(MYSQL* db, const char* statement, unsigned long length) {
    using Real = int (*)(MYSQL*, const char*, unsigned long);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mysql_real_query"));
    record(db, statement, length);
    const bool outer = !insideQuery;
    insideQuery = true;
    const int result = real(db, statement, length);
    if (outer) insideQuery = false;
    return result;
}

extern "C" int mysql_query(MYSQL* db, const char* statement) {
    using Real = int (*)(MYSQL*, const char*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mysql_query"));
    record(db, statement, std::strlen(statement));
    const bool outer = !insideQuery;
    insideQuery = true;
    const int result = real(db, statement);
    if (outer) insideQuery = false;
    return result;
}
