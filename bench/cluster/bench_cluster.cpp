// The BrowserWindow through the real module and host libraries on node 1 of
// a three-node Galera cluster, against the same on a single server with the
// same data, in one run:
//   - listing: a staff member's entries of a year (the count and page 1);
//   - fuzzy search over all entries;
//   - paging: the next page of that search;
//   - multi-row delete of ten selected entries (confirmation answered at
//     once; the transaction, its change-log row, the commit and the reload);
//   - the same delete without the host's commit marker (the one insert each
//     commit of the host libraries adds), for what the marker costs;
//   - and, by a bare client on each, the commit of such a delete alone: what
//     the cluster's certification and replication add.
// Both connections are opened as oa-host opens them (hostdb::connect), so the
// cluster's carries wsrep_sync_wait. Each action starts after a pass of the
// event loop, as a user's click does: the host's reads wait for the cluster
// once per action. Rounds alternate between the two so that
// drift hits both alike; each figure is the best of the rounds. Prints
// ratios; fails nothing.
//
//   tools/cluster start /tmp/bench-cluster         (or the cluster of tools/test)
//   source tools/db-server.sh; db_start /tmp/db-bench
//   OA_TEST_CLUSTER_DIR=/tmp/bench-cluster build/bin/bench_cluster [entries=30000] [rounds=7]
#include "hostapi/host_api.h"
#include "bench/support/bench_support.h"
#include "hostapp/database/database.h"
#include "hostapp/database/link.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <dlfcn.h>
#include <mysql.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace gbk::literals;
using bench::Clock;
using bench::fail;
using bench::msSince;
using OpenFunction = hostapi::Pointer<hostapi::外部接口_日程后台管理>;

void run(MYSQL* db, const std::string& statement) {
    if (mysql_real_query(db, statement.data(), statement.size()) != 0)
        fail(gbk::toUtf8(std::string(mysql_error(db)) + " in: " + statement));
    if (MYSQL_RES* r = mysql_store_result(db)) mysql_free_result(r);
}

std::string scalar(MYSQL* db, const std::string& statement) {
    if (mysql_real_query(db, statement.data(), statement.size()) != 0) fail(mysql_error(db));
    std::string value;
    if (MYSQL_RES* r = mysql_store_result(db)) {
        if (MYSQL_ROW row = mysql_fetch_row(r); row && row[0]) value = row[0];
        mysql_free_result(r);
    }
    return value;
}

std::string osUser() {
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_name ? entry->pw_name : "root";
}

// One side of the comparison: a database with the demo data, opened as
// oa-host opens it, and a bare connection to it.
struct Target {
    const char* name;
    std::string socket, user;
    MYSQL* db = nullptr;
    MYSQL* bare = nullptr;
    long long staffId = 0;   // the demo operator, owner of one entry in twenty
    long long deleterId = 0;  // a staff member whose only entries are those to delete
    double listing = 1e300, search = 1e300, paging = 1e300, remove = 1e300, commit = 1e300;
    double removeUnmarked = 1e300;  // the delete with the host's commit markers off
    int rounds = 0;
    double bareSearch = 1e300, bareSearchNoWait = 1e300;  // the search statement alone, with and without the causal wait
    double causalWait = 1e300;  // what the causal wait adds to one small read
    long long listingReads = 0, searchReads = 0, pagingReads = 0;  // statements that read, per action
    long long listingWaits = 0, searchWaits = 0, pagingWaits = 0;  // of them, those that waited for the cluster
};

MYSQL* open(const Target& t, const std::string& database) {
    hostdb::ServerAddress address;
    address.socket = t.socket;
    address.user = t.user;
    address.database = database;
    std::string error;
    MYSQL* db = hostdb::connect(address, &error);
    if (!db) fail(gbk::toUtf8(error));
    return db;
}

void prepare(Target& t, const std::string& database, int entries) {
    t.db = open(t, database);
    std::string error;
    if (!hostdb::createSchema(t.db, &error) || !hostdb::seedHostData(t.db, &error) ||
        !hostdb::fillDemoData(t.db, {30, 300, entries}, &error) || !hostdb::addChangeCounters(t.db, &error) ||
        !hostdb::setRights(t.db, "demo", "001", "02,03,04,05", &error))
        fail(gbk::toUtf8(error));
    t.bare = open(t, database);
    t.staffId = std::atoll(scalar(t.bare, "SELECT id FROM personnel_file WHERE `员工编号` = 'demo'"_gbk).c_str());
    run(t.bare, "INSERT INTO personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) VALUES ('bench','测试员','0065','01')"_gbk);
    t.deleterId = std::atoll(scalar(t.bare, "SELECT LAST_INSERT_ID()").c_str());
}

QWidget* browserWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "BrowserWindow" && w->isVisible()) return w;
    return nullptr;
}

void inBrowser(OpenFunction openWindow, MYSQL* db, const std::function<void(QWidget*)>& inside) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QWidget* w = browserWindow();
        if (!w) fail("the BrowserWindow did not open");
        inside(w);
        ran = true;
        w->close();
    });
    openWindow(reinterpret_cast<std::intptr_t>(db), "demo", "001");
    if (!ran) fail("the BrowserWindow closed before its loop ran");
}

// The demo operator's entries of 2006 (the count and the first page).
void listYear(QWidget* w, long long staffId) {
    auto* staff = ui::control<QTreeWidget>(w, "超级列表框_职工列表");
    for (int row = 0; row < ui::reportlist::rowCount(staff); ++row)
        if (ui::reportlist::rowValue(staff, row) == staffId) ui::reportlist::setCurrentRow(staff, row);
    ui::control<QSpinBox>(w, "编辑框_年份")->setValue(2006);
    auto* month = ui::control<QComboBox>(w, "组合框_月份");
    month->setCurrentIndex(0);
    emit month->activated(0);
}

// Ten new entries of the demo operator in 2006, untimed; their ids.
std::vector<long long> addTen(MYSQL* bare) {
    std::vector<long long> ids;
    for (int i = 0; i < 10; ++i) {
        run(bare, "INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`) "
                  "VALUES ('bench','2006年1月1日','08:00','09:00','0','待删除','内容')"_gbk);
        ids.push_back(std::atoll(scalar(bare, "SELECT LAST_INSERT_ID()").c_str()));
    }
    return ids;
}

// The search's statement alone by a bare client: with the connection's
// wsrep_sync_wait as the host sets it, and with 0.
void measureBareSearch(Target& t) {
    const std::string text = "会议"_gbk;
    const std::string search = "select * from `zg_rc` where `日志标题` like '%"_gbk + text + "%' or `日志内容` like '%"_gbk +
                               text + "%' or `日志日期` like '%"_gbk + text + "%'";
    // As the host's list library counts and pages it.
    const std::string count = "SELECT COUNT(*) FROM (" + search + "\n) AS t";
    const std::string page = search + "\n LIMIT 20 OFFSET 0";
    auto start = Clock::now();
    scalar(t.bare, count);
    run(t.bare, page);
    t.bareSearch = std::min(t.bareSearch, msSince(start));
    run(t.bare, "SET SESSION wsrep_sync_wait = 0");
    start = Clock::now();
    scalar(t.bare, count);
    run(t.bare, page);
    t.bareSearchNoWait = std::min(t.bareSearchNoWait, msSince(start));
    run(t.bare, "SET SESSION wsrep_sync_wait = " + scalar(t.db, "SELECT @@SESSION.wsrep_sync_wait"));
}

// A status counter of the server: the value column of SHOW … STATUS LIKE.
long long statusCounter(MYSQL* db, const std::string& show) {
    if (mysql_real_query(db, show.data(), show.size()) != 0) fail(mysql_error(db));
    long long n = 0;
    if (MYSQL_RES* r = mysql_store_result(db)) {
        if (MYSQL_ROW row = mysql_fetch_row(r); row && row[1]) n = std::atoll(row[1]);
        mysql_free_result(r);
    }
    return n;
}

// The reads the connection has sent so far (SHOW itself is not one of them).
long long readsSent(MYSQL* db) { return statusCounter(db, "SHOW SESSION STATUS LIKE 'Com_select'"); }

// Ten small reads by a bare client with the host's wsrep_sync_wait and with
// 0: what the wait adds to each read.
void measureCausalWait(Target& t) {
    const std::string wait = scalar(t.db, "SELECT @@SESSION.wsrep_sync_wait");
    auto tenReads = [&] {
        const auto start = Clock::now();
        for (int i = 0; i < 10; ++i) scalar(t.bare, "SELECT change_count FROM host_table_changes LIMIT 1");
        return msSince(start) / 10;
    };
    const double with = tenReads();
    run(t.bare, "SET SESSION wsrep_sync_wait = 0");
    const double without = tenReads();
    run(t.bare, "SET SESSION wsrep_sync_wait = " + wait);
    t.causalWait = std::min(t.causalWait, std::max(0.0, with - without));
}

// The reads that have waited for the cluster so far on the node (its
// wsrep_causal_reads; nothing else uses the node while the bench runs). 0 on
// a server that is not a cluster node.
long long waitsSent(MYSQL* db) { return statusCounter(db, "SHOW GLOBAL STATUS LIKE 'wsrep_causal_reads'"); }

// One user action: the event loop runs first (untimed), then the action.
template <typename Action>
void timedAction(Target& t, double* best, long long* reads, long long* waits, Action action) {
    QCoreApplication::processEvents();
    const long long readsBefore = readsSent(t.db), waitsBefore = waitsSent(t.bare);
    const auto start = Clock::now();
    action();
    *best = std::min(*best, msSince(start));
    *reads = readsSent(t.db) - readsBefore;
    *waits = waitsSent(t.bare) - waitsBefore;
}

void measureRound(OpenFunction openWindow, Target& t) {
    inBrowser(openWindow, t.db, [&](QWidget* w) {
        timedAction(t, &t.listing, &t.listingReads, &t.listingWaits, [&] { listYear(w, t.staffId); });

        ui::control<QLineEdit>(w, "编辑框_查询")->setText(gbk::toQString("会议"_gbk));
        ui::control<QCheckBox>(w, "选择框_是否模糊")->setChecked(true);
        timedAction(t, &t.search, &t.searchReads, &t.searchWaits,
                    [&] { ui::control<ui::ImageButton>(w, "超级按钮_查询")->click(); });
        timedAction(t, &t.paging, &t.pagingReads, &t.pagingWaits,
                    [&] { ui::control<ui::ImageButton>(w, "超级按钮_下页")->click(); });
        QCoreApplication::processEvents();

        const auto timeDelete = [&](double* best) {
            const std::vector<long long> ids = addTen(t.bare);
            listYear(w, t.deleterId);
            auto* list = ui::control<QTreeWidget>(w, "超级列表框_列表");
            list->clearSelection();
            int selected = 0;
            for (int row = 0; row < ui::reportlist::rowCount(list); ++row)
                if (std::find(ids.begin(), ids.end(), ui::reportlist::rowValue(list, row)) != ids.end()) {
                    if (selected++ == 0) ui::reportlist::setCurrentRow(list, row);
                    list->topLevelItem(row)->setSelected(true);
                }
            if (selected != 10) fail("the new entries are not on the first page");
            QCoreApplication::processEvents();
            const auto start = Clock::now();
            ui::control<ui::ToolBar>(w, "工具条")->click(2);  // 删除日程
            *best = std::min(*best, msSince(start));
            if (scalar(t.bare, "SELECT COUNT(*) FROM zg_rc WHERE `日志标题` = '待删除'"_gbk) != "0")
                fail(std::string(t.name) + ": the delete left rows");
        };
        // With the host's commit markers and without (as on a database
        // without their table), the two in turns first.
        hostdb::ConnectionLink* link = hostdb::linkOf(t.db);
        if (!link) fail("the host's connection has no link");
        const bool unmarkedFirst = ++t.rounds % 2 == 0;
        for (const bool marked : {!unmarkedFirst, unmarkedFirst}) {
            link->commitMarkersRefused = !marked;
            timeDelete(marked ? &t.remove : &t.removeUnmarked);
        }
        link->commitMarkersRefused = false;
    });
    // The commit of the same delete alone, by a bare client.
    const std::vector<long long> ids = addTen(t.bare);
    std::string statement = "DELETE FROM zg_rc WHERE id IN (";
    for (long long id : ids) statement += std::to_string(id) + (id == ids.back() ? ")" : ",");
    run(t.bare, "START TRANSACTION");
    run(t.bare, statement);
    run(t.bare, "INSERT INTO host_change_log (employee_number, module_code, operation_code, detail) "
                "VALUES ('demo', '008', '00005', 'bench')");
    const auto start = Clock::now();
    run(t.bare, "COMMIT");
    t.commit = std::min(t.commit, msSince(start));
    measureBareSearch(t);
    measureCausalWait(t);
}

void printRatio(const char* what, double cluster, double single) {
    std::printf("%s: cluster %.2f ms, single server %.2f ms, ratio %.2f\n", what, cluster, single,
                single > 0 ? cluster / single : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 30000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const char* single = std::getenv("OA_TEST_SOCKET");
    const char* clusterDir = std::getenv("OA_TEST_CLUSTER_DIR");
    if (!single || !*single) fail("OA_TEST_SOCKET is not set (source tools/db-server.sh; db_start DIR)");
    if (!clusterDir || !*clusterDir) fail("OA_TEST_CLUSTER_DIR is not set (the folder of tools/cluster start DIR)");
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("OA_LIBRARY_PATH")) setenv("OA_LIBRARY_PATH", OA_BENCH_LIB_DIR, 1);
    QApplication app(argc, argv);
    // Every message box (the delete's confirmation included) is answered Yes at once.
    int boxes = 0;
    ui::setMessageBoxRecorder([&](const ui::MessageBoxCall&) {
        ++boxes;
        return int(ui::kYes);
    });

    const std::string modulePath = std::string(OA_BENCH_LIB_DIR) + "/lib008_02.so";
    void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) fail(dlerror());
    auto openWindow = reinterpret_cast<OpenFunction>(dlsym(module, "外部接口_日程后台管理"));
    if (!openWindow) fail("the module has no export 外部接口_日程后台管理");

    const std::string database = "bench_cluster_" + std::to_string(getpid());
    Target cluster{"cluster", std::string(clusterDir) + "/node1/mysql.sock", osUser()};
    Target server{"single server", single, "root"};
    std::printf("filling %d entries on node 1 of the cluster and on the single server...\n", entries);
    prepare(cluster, database, entries);
    prepare(server, database, entries);
    std::printf("wsrep_sync_wait on the cluster's connection: %s\n",
                scalar(cluster.db, "SELECT @@SESSION.wsrep_sync_wait").c_str());

    measureRound(openWindow, cluster);  // warms caches and bindings
    measureRound(openWindow, server);
    for (Target* t : {&cluster, &server}) {
        t->listing = t->search = t->paging = t->remove = t->commit = t->removeUnmarked = 1e300;
        t->bareSearch = t->bareSearchNoWait = t->causalWait = 1e300;
    }
    for (int round = 0; round < rounds; ++round) {
        measureRound(openWindow, cluster);
        measureRound(openWindow, server);
    }
    printRatio("listing (a year of one staff member: count and page 1)", cluster.listing, server.listing);
    printRatio("fuzzy search over all entries", cluster.search, server.search);
    printRatio("paging (the search's next page)", cluster.paging, server.paging);
    printRatio("multi-row delete of 10 entries (confirm, transaction, log, commit, reload)", cluster.remove,
               server.remove);
    printRatio("  of it, the commit alone (bare client)", cluster.commit, server.commit);
    for (const Target* t : {&cluster, &server})
        std::printf("the delete on the %s with the host's commit marker %.2f ms, without %.2f ms, ratio %.2f\n",
                    t->name, t->remove, t->removeUnmarked,
                    t->removeUnmarked > 0 ? t->remove / t->removeUnmarked : 0.0);
    printRatio("the search's count and page statements alone (bare client, wsrep_sync_wait as the host sets it)",
               cluster.bareSearch, server.bareSearch);
    printRatio("the same without the causal wait (wsrep_sync_wait 0)", cluster.bareSearchNoWait,
               server.bareSearchNoWait);
    std::printf("reads per action (of them waiting for the cluster): listing %lld (%lld), search %lld (%lld), "
                "paging %lld (%lld)\n",
                cluster.listingReads, cluster.listingWaits, cluster.searchReads, cluster.searchWaits, cluster.pagingReads,
                cluster.pagingWaits);
    std::printf("the causal wait adds %.3f ms to one small read\n", cluster.causalWait);
    std::printf("innodb_flush_log_at_trx_commit: cluster %s, single server %s\n",
                scalar(cluster.bare, "SELECT @@GLOBAL.innodb_flush_log_at_trx_commit").c_str(),
                scalar(server.bare, "SELECT @@GLOBAL.innodb_flush_log_at_trx_commit").c_str());
    std::printf("%d message boxes were answered\n", boxes);

    for (Target* t : {&cluster, &server}) {
        run(t->bare, "DROP DATABASE `" + database + "`");
        hostdb::disconnect(t->bare);
        hostdb::disconnect(t->db);
    }
    return 0;
}
