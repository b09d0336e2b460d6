// bench_series: making a series of N entries (500 unless given) through the
// host export 外部接口_新增系列日程 of svc_exchange (loaded by file name, as
// the module loads it), against the floor: one bare multi-row insert of the
// same rows into zg_rc and one of their change-log rows (code 00008, each
// row's own insert statement as detail), in one transaction, on a
// connection opened as oa-host opens it. The export adds the series row,
// the occurrence rows and the expansion itself. Best of 7 rounds, module
// and floor alternating; the rows are deleted between rounds, untimed.
#include "bench/support/bench_support.h"
#include "forms/stored_forms.h"
#include "hostapp/database/database.h"
#include "hostapi/host_api.h"
#include "platform/text/gbk.h"

#include <mysql.h>

#include <QCoreApplication>
#include <QDate>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr const char* kDatabase = "bench_series";

using bench::fail;
using bench::milliseconds;

void run(MYSQL* db, const std::string& sql) {
    if (mysql_real_query(db, sql.data(), sql.size()) != 0) fail(mysql_error(db));
}

MYSQL* connectTo(const char* database) { return bench::connectAsHost(bench::testSocket(), database); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 1000) : 500;
    setenv("TZ", "Asia/Shanghai", 0);
    const char* folder = std::getenv("OA_LIBRARY_PATH") ? std::getenv("OA_LIBRARY_PATH") : OA_BENCH_LIB_DIR;
    void* library = dlopen((std::string(folder) + "/libsvc_exchange.so").c_str(), RTLD_NOW);
    if (!library) fail(dlerror());
    auto newSeries = reinterpret_cast<hostapi::Pointer<hostapi::外部接口_新增系列日程>>(
        dlsym(library, hostapi::外部接口_新增系列日程::kName));
    if (!newSeries) fail("no export 外部接口_新增系列日程");

    {
        MYSQL* admin = connectTo("");
        run(admin, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
        hostdb::disconnect(admin);
    }
    MYSQL* db = connectTo(kDatabase);
    std::string error;
    if (!hostdb::createSchema(db, &error) || !hostdb::seedHostData(db, &error)) fail(gbk::toUtf8(error));
    const hostdb::ListAdditions refused = hostdb::addListAdditions(db);
    for (const std::string* why : {&refused.changeCounters, &refused.dateOrder, &refused.entryLinks})
        if (!why->empty()) std::printf("warning: %s\n", gbk::toUtf8(*why).c_str());

    const std::string title = gbk::fromUtf8("部门例会"), content = gbk::fromUtf8("会议室 301，请准时参加。"),
                      no = gbk::fromUtf8("假");
    const QDate first(2027, 1, 4);
    const std::string rule = "FREQ=DAILY;COUNT=" + std::to_string(entries);

    // The floor's two statements, built once: the same rows as the series'.
    const std::string head = gbk::fromUtf8("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,"
                                           "`日志标题`,`日志内容`,`是否提醒`,`是否关注`) values ");
    std::string rows = head, logs =
        "INSERT INTO host_change_log (logged_at, employee_number, module_code, operation_code, detail) VALUES ";
    for (int i = 0; i < entries; ++i) {
        const std::string row = "('B1','" + forms::storedDate(first.addDays(i)) + "','09:00','10:00','0','" + title +
                                "','" + content + "','" + no + "','" + no + "')";
        rows += (i ? "," : "") + row;
        const std::string detail = "zg_rc|" + head + row;
        logs += std::string(i ? "," : "") + "(NOW(3),'bench','008','00008','" + hostdb::escape(db, detail) + "')";
    }

    auto clear = [&] {
        run(db, "DELETE FROM zg_rc");
        run(db, "DELETE FROM host_change_log");
        run(db, "DELETE FROM host_entry_series_entries");
        run(db, "DELETE FROM host_entry_series");
    };
    auto count = [&] {
        run(db, "SELECT COUNT(*) FROM zg_rc");
        MYSQL_RES* result = mysql_store_result(db);
        MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
        const int n = row && row[0] ? std::atoi(row[0]) : -1;
        if (result) mysql_free_result(result);
        return n;
    };

    const std::string load = bench::loadAverageText();
    double module = 1e100, floor = 1e100;
    for (int round = 0; round < 7; ++round) {
        clear();
        module = std::min(module, milliseconds([&] {
                              if (newSeries(reinterpret_cast<std::intptr_t>(db), "bench", "B1", "", rule.c_str(),
                                            "Asia/Shanghai", "2027-01-04", "", "09:00", "10:00", "0", title.c_str(),
                                            content.c_str(), no.c_str(), no.c_str()) <= 0)
                                  fail("外部接口_新增系列日程 failed");
                          }));
        if (count() != entries) fail("the series has not every entry");
        clear();
        floor = std::min(floor, milliseconds([&] {
                             run(db, "START TRANSACTION");
                             run(db, rows);
                             run(db, logs);
                             run(db, "COMMIT");
                         }));
        if (count() != entries) fail("the floor has not every entry");
    }
    clear();
    std::printf("bench_series: %d entries, best of 7 rounds, 1-minute load %s at the start, %s at the end\n", entries,
                load.c_str(), bench::loadAverageText().c_str());
    std::printf("a series through 外部接口_新增系列日程: module %.1f ms, bare insert with change-log rows %.1f ms, "
                "ratio %.2f (goal 1.5x)\n",
                module, floor, module / floor);
    run(db, std::string("DROP DATABASE ") + kDatabase);
    hostdb::disconnect(db);
    return 0;
}
