// Paging through 100,000 schedule entries with the browser's PagedList over
// the real host libraries (list refresh, row count, the jump box), against a
// bare client that runs the same count and page statements on its own
// connection in the same run; then the whole listing as 打印全部记录 and 导出
// read it (pager::fetchAllRows, every row kept; pager::readAllRows, the ids
// only) against one bare ordered read of the same rows, with the peak memory
// each adds. The database is set up as oa-host sets up every database it
// opens (schema, seed rows, change counters, the date order column and its
// indexes), and the bare client reads the same rows in the same date order.
// Prints each figure as a ratio; fails nothing.
//
//   source tools/db-server.sh; db_start /tmp/db-bench
//   QT_QPA_PLATFORM=offscreen build/bin/bench_paging [entries] [repeats]
#include "hostapp/database/database.h"
#include "forms/date_order.h"
#include "bench/support/bench_support.h"
#include "host/svc_pick.h"
#include "pager/all_rows.h"
#include "pager/paged_list.h"
#include "pager/paging_strip.h"
#include "platform/text/gbk.h"
#include "platform/ui/lists.h"
#include "platform/ui/ui.h"

#include <mysql.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace gbk::literals;

namespace {

using bench::Clock;
using bench::connectTo;
using bench::fail;
using bench::resetPeak;
using bench::statusKb;

const ui::ControlSpec kScheduleList[] = {{ui::Kind::ReportList, "超级列表框_列表", "", 8, 8, 555, 373, nullptr}};
const auto kStrip = ui::joinedControls(kScheduleList, pager::kPagingStrip);

void run(MYSQL* db, const std::string& statement) {
    if (mysql_real_query(db, statement.data(), statement.size()) != 0) fail(mysql_error(db));
    if (MYSQL_RES* r = mysql_store_result(db)) mysql_free_result(r);
}

// Lists show entries in date order, by the sortable date column oa-host adds
// (hostdb::addDateOrder) and its indexes: the bare client's pages are ordered
// the same way.
const std::string kDateOrder =
    gbk::fromUtf8(std::string("\nORDER BY `") + forms::kDateOrderColumnUtf8 + "`, `开始时间`, `id`");

// The bare client: the least work that gives the same screen, on a
// connection of its own with no widgets: a listing is one count and its
// first page, a paging click the page alone; every field is read.
struct BareClient {
    MYSQL* db;
    std::string statement;
    int pageSize;
    volatile std::size_t sink = 0;  // keeps the reading of the fields

    std::string pageStatement(int p) const {
        p = std::max(p, 1);
        return statement + kDateOrder + "\n LIMIT " + std::to_string(pageSize) + " OFFSET " +
               std::to_string(static_cast<long long>(p - 1) * pageSize);
    }

    long long count() {
        const std::string q = "SELECT COUNT(*) FROM (" + statement + "\n) AS t";
        if (mysql_real_query(db, q.data(), q.size()) != 0) fail(mysql_error(db));
        MYSQL_RES* r = mysql_store_result(db);
        MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
        const long long n = row && row[0] ? std::atoll(row[0]) : 0;
        if (r) mysql_free_result(r);
        return n;
    }
    // The rows of one page, every field read.
    void page(int p) {
        const std::string q = pageStatement(p);
        if (mysql_real_query(db, q.data(), q.size()) != 0) fail(mysql_error(db));
        MYSQL_RES* r = mysql_store_result(db);
        std::size_t bytes = 0;
        const unsigned fields = r ? mysql_num_fields(r) : 0;
        while (MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr)
            for (unsigned i = 0; i < fields; ++i) bytes += row[i] ? std::char_traits<char>::length(row[i]) : 0;
        if (r) mysql_free_result(r);
        sink = bytes;
    }
    // The titles of a page's rows, in order.
    std::vector<std::string> titles(int p) {
        const std::string q = "SELECT `日志标题` FROM ("_gbk + pageStatement(p) + "\n) AS t";
        if (mysql_real_query(db, q.data(), q.size()) != 0) fail(mysql_error(db));
        MYSQL_RES* r = mysql_store_result(db);
        std::vector<std::string> out;
        while (MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr) out.emplace_back(row[0] ? row[0] : "");
        if (r) mysql_free_result(r);
        return out;
    }
    // How the server reads a page: access, key, rows and extra of each table
    // ("Using filesort" would mean a sort of every entry).
    void printPlan(const char* name, int p) {
        const std::string q = "EXPLAIN " + pageStatement(p);
        if (mysql_real_query(db, q.data(), q.size()) != 0) fail(mysql_error(db));
        MYSQL_RES* r = mysql_store_result(db);
        const unsigned fields = r ? mysql_num_fields(r) : 0;
        MYSQL_FIELD* names = r ? mysql_fetch_fields(r) : nullptr;
        while (MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr) {
            std::printf("  EXPLAIN %s:", name);
            for (unsigned i = 0; i < fields; ++i) {
                const std::string field = names[i].name;
                if (field == "type" || field == "key" || field == "rows" || field == "Extra")
                    std::printf(" %s=%s", field.c_str(), row[i] ? gbk::toUtf8(row[i]).c_str() : "NULL");
            }
            std::printf("\n");
        }
        if (r) mysql_free_result(r);
    }
};

// Whether the list shows the rows whose titles are given, in that order
// (the title is one of its cells).
bool listShows(const QTreeWidget* list, const std::vector<std::string>& titles) {
    if (ui::reportlist::rowCount(list) != static_cast<int>(titles.size())) return false;
    for (int row = 0; row < static_cast<int>(titles.size()); ++row) {
        bool found = false;
        for (int column = 0; column < ui::reportlist::columnCount(list) && !found; ++column)
            found = ui::reportlist::cellText(list, row, column) == titles[row];
        if (!found) return false;
    }
    return true;
}

double timeOnce(int repeats, const std::function<void()>& f) {
    const auto start = Clock::now();
    for (int i = 0; i < repeats; ++i) f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds for `repeats` runs of the module's operation and of the bare
// client's, rounds alternating so that any drift of the server hits both
// alike; the best round of each counts.
void measure(const char* name, int repeats, const std::function<void()>& module, const std::function<void()>& bare) {
    double bestModule = 1e300, bestBare = 1e300;
    for (int round = 0; round < 5; ++round) {
        bestModule = std::min(bestModule, timeOnce(repeats, module));
        bestBare = std::min(bestBare, timeOnce(repeats, bare));
    }
    std::printf("%s: module %.1f ms, bare %.1f ms, ratio %.2f\n", name, bestModule, bestBare,
                bestBare > 0 ? bestModule / bestBare : 0.0);
    std::fflush(stdout);
}

// One ordered read of every row, as the server sends them (mysql_use_result),
// every field read: the least work that gives the whole listing.
void orderedRead(MYSQL* db, const std::string& statement, volatile std::size_t* sink) {
    if (mysql_real_query(db, statement.data(), statement.size()) != 0) fail(mysql_error(db));
    MYSQL_RES* r = mysql_use_result(db);
    if (!r) fail(mysql_error(db));
    const unsigned fields = mysql_num_fields(r);
    std::size_t bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        const unsigned long* lengths = mysql_fetch_lengths(r);
        for (unsigned i = 0; i < fields; ++i) bytes += row[i] ? lengths[i] + static_cast<unsigned char>(row[i][0]) : 0;
    }
    mysql_free_result(r);
    *sink = bytes;
}

// What `f` adds to the resident memory at its peak, in MB: the peak is reset
// first (clear_refs 5), so each figure is that of its own run.
double peakAddedMb(const std::function<void()>& f) {
    resetPeak();
    const long before = statusKb("VmRSS");
    f();
    return (statusKb("VmHWM") - before) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 20;
    const char* socket = std::getenv("OA_TEST_SOCKET");
    if (!socket || !*socket) fail("OA_TEST_SOCKET is not set (source tools/db-server.sh; db_start DIR)");
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("OA_LIBRARY_PATH")) setenv("OA_LIBRARY_PATH", OA_BENCH_LIB_DIR, 1);
    QApplication app(argc, argv);

    // A database of its own, on a connection opened and set up as oa-host
    // opens and sets up its own: the host schema and seed rows, the entries
    // (as in a database in use), then what oa-host adds to every database.
    const std::string name = "bench_paging_" + std::to_string(getpid());
    MYSQL* admin = connectTo(socket, nullptr);
    run(admin, "CREATE DATABASE `" + name + "` CHARACTER SET gbk");
    hostdb::ServerAddress address;
    address.socket = socket;
    address.database = name;
    std::string error;
    MYSQL* db = hostdb::connect(address, &error);
    if (!db) fail(gbk::toUtf8(error));
    if (!hostdb::createSchema(db, &error) || !hostdb::seedHostData(db, &error)) fail(gbk::toUtf8(error));
    std::printf("filling %d entries...\n", entries);
    run(db, "INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
            "`是否提醒`,`是否关注`) SELECT CONCAT('E', seq % 300), CONCAT(2000 + seq % 7, '年', "
                          "1 + seq % 12, '月', 1 + seq % 28, '日'), '08:00', '09:30', seq % 2, CONCAT('日程', seq), "
            "CONCAT('内容', seq, '：准备会议材料并通知相关人员'), '假', '真' FROM seq_1_to_"_gbk +
                 std::to_string(entries));
    const hostdb::ListAdditions refused = hostdb::addListAdditions(db);
    if (!refused.changeCounters.empty())
        std::printf("no change counters (%s): every list is counted\n", gbk::toUtf8(refused.changeCounters).c_str());
    if (!refused.dateOrder.empty())
        std::printf("no date order column (%s): every page is a sort of all entries\n",
                    gbk::toUtf8(refused.dateOrder).c_str());
    MYSQL* bareConnection = connectTo(socket, name.c_str());
    // Another user, who changes one entry before each listing is timed, so
    // that no remembered count is what a listing figure measures.
    MYSQL* otherUser = connectTo(socket, name.c_str());
    long long touched = 0;
    auto changeOneRow = [&] {
        run(otherUser, "UPDATE zg_rc SET `是否关注` = IF(`是否关注` = '真', '假', '真') WHERE id = "_gbk +
                           std::to_string(1 + touched++ % entries));
    };

    const std::intptr_t handle = reinterpret_cast<std::intptr_t>(db);
    const std::string employee = "demo";
    const std::string scheme = host::pick::defaultSchemeNumber(handle, "008_001", employee);
    if (scheme.empty()) fail("the host gave no default scheme for list 008_001");
    const std::string statement = "select * from `zg_rc`";

    std::unique_ptr<QDialog> window(ui::buildWindow("BenchPagingWindow", 50, 50, 600, 460, "分页", kStrip));
    window->show();
    pager::PagedList list;
    pager::bindToPagingStrip(list, window.get(), "超级列表框_列表");
    if (!list.isBound()) fail("the paging strip could not be bound");
    list.Refresh(handle, scheme, statement, 1, employee);
    const int pages = list.pageCount();
    if (pages < 2) fail("the host reported fewer than two pages");
    BareClient bare{bareConnection, statement, static_cast<int>((list.recordTotal() + pages - 1) / pages)};
    std::printf("%d entries, %d pages of %d rows, %d repeats (best of 5 rounds)\n", list.recordTotal(), pages,
                bare.pageSize, repeats);

    auto* combo = ui::control<QComboBox>(window.get(), "组合框_跳到");
    const int middle = pages / 2;
    // Both sides read the same pages: the module's first page shows the bare
    // client's, in the same order.
    if (!listShows(ui::control<QTreeWidget>(window.get(), "超级列表框_列表"), bare.titles(1)))
        std::printf("warning: the module's first page is not the bare client's\n");
    bare.printPlan("next page", 2);
    bare.printPlan("middle page", middle);

    // Let the server settle after the fill before anything is timed.
    for (int i = 0; i < 10; ++i) bare.page(1 + i * (pages / 10));
    for (int i = 0; i < 10; ++i) list.NextPage();

    // The other user's change is part of both sides' time and small against a count.
    measure("refresh with count after another user's change", repeats,
            [&] { changeOneRow(); list.Refresh(handle, scheme, statement, 1, employee); },
            [&] { changeOneRow(); bare.count(); bare.page(1); });
    measure("first page (data unchanged)", repeats, [&] { list.FirstPage(); }, [&] { bare.page(1); });
    list.FirstPage();
    int barePage = 1;
    measure("next page", repeats, [&] { list.NextPage(); }, [&] { bare.page(++barePage); });
    measure("last page", repeats, [&] { list.LastPage(); }, [&] { bare.page(pages); });
    measure("jump to the middle page", repeats,
            [&] { ui::combo::setCurrentIndex(combo, middle - 1); list.JumpToSelectedPage(); },
            [&] { bare.page(middle); });
    measure("row count (data unchanged) against a count", repeats, [&] { list.CountRecords(); }, [&] { bare.count(); });

    // The whole listing in the list's order, as print all (every row kept)
    // and export all (the ids) read it, against one bare ordered read of the
    // same rows: best of three rounds, alternating.
    {
        const std::intptr_t shown = list.reportList();
        list.Refresh(handle, scheme, statement, 1, employee);
        const std::string ordered = statement + kDateOrder;
        volatile std::size_t sink = 0;
        double kept = 1e300, ids = 1e300, floor = 1e300;
        double keptMb = 0, idsMb = 0, floorMb = 0;
        std::size_t rows = 0;
        for (int round = 0; round < 3; ++round) {
            keptMb = peakAddedMb([&] {
                kept = std::min(kept, timeOnce(1, [&] {
                                    pager::ListedRows all;
                                    if (!pager::fetchAllRows(list, shown, {}, &all))
                                        fail("the whole listing could not be read");
                                    rows = all.rows.size();
                                }));
            });
            idsMb = peakAddedMb([&] {
                ids = std::min(ids, timeOnce(1, [&] {
                                   pager::ListedRows headings;
                                   std::string text;
                                   if (!pager::readAllRows(list, shown, &headings, [&](const pager::RowsPage& page) {
                                           for (int r = 0; r < page.rows; ++r)
                                               text += std::to_string(page.values[r]) + ',';
                                           return true;
                                       }))
                                       fail("the whole listing could not be read");
                               }));
            });
            floorMb = peakAddedMb(
                [&] { floor = std::min(floor, timeOnce(1, [&] { orderedRead(bareConnection, ordered, &sink); })); });
        }
        if (rows != static_cast<std::size_t>(list.recordTotal())) fail("the whole listing had another number of rows");
        std::printf(
            "the whole listing (%zu rows), every row kept (print all): module %.1f ms, bare ordered read %.1f ms, "
            "ratio %.2f\n",
            rows, kept, floor, kept / floor);
        std::printf("the whole listing (%zu rows), the ids (export all): module %.1f ms, bare ordered read %.1f ms, "
                    "ratio %.2f\n",
                    rows, ids, floor, ids / floor);
        std::printf("  peak memory added: every row kept %.1f MB, the ids %.1f MB, bare ordered read %.1f MB\n", keptMb,
                    idsMb, floorMb);
        std::fflush(stdout);
    }

    window.reset();
    mysql_close(otherUser);
    mysql_close(bareConnection);
    hostdb::disconnect(db);
    run(admin, "DROP DATABASE `" + name + "`");
    mysql_close(admin);
    return 0;
}
