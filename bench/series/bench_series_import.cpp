// bench_series_import: importing recurring events. N events (10,000 unless
// given) of 10 weekly occurrences each, through exchange::importCalendar as
// oa-host --import runs it (the rule expanded per series, each occurrence
// converted to the system's zone, the series, their rows and links, one
// change-log row per entry, one transaction), against the floor: the same
// 10 × N entries as plain events of one file each, imported the same way.
// Best of 3 rounds, module and floor alternating; the tables are emptied
// between rounds, untimed.
#include "bench/support/bench_support.h"
#include "hostapp/database/database.h"
#include "hostapp/exchange/exchange.h"
#include "platform/text/gbk.h"

#include <mysql.h>

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kDatabase = "bench_series_import";
constexpr int kOccurrences = 10;

using bench::fail;
using bench::milliseconds;

// A failed statement ends the bench through fail, so callers check nothing. The text is sent as it
// stands, already in the connection's character set. Rows a statement yields are left for the
// caller to store, as count does, before the connection takes another statement.
void run(MYSQL* db, const std::string& sql) {
    if (mysql_real_query(db, sql.data(), sql.size()) != 0) fail(mysql_error(db));
}

// Gives -1 when no row can be read. The counts expected below are at least 1, so a failed read
// cannot pass for a full import.
long long count(MYSQL* db, const char* table) {
    run(db, std::string("SELECT COUNT(*) FROM ") + table);
    MYSQL_RES* result = mysql_store_result(db);
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    const long long n = row && row[0] ? std::atoll(row[0]) : -1;
    if (result) mysql_free_result(result);
    return n;
}

// 2027-01-04 with "090000" becomes 20270104T090000. Without a trailing Z this is local time, in
// the zone the TZID before it names.
std::string stamp(const QDate& d, const char* time) { return d.toString("yyyyMMdd").toStdString() + "T" + time; }

void write(const QString& path, const std::string& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        fail("cannot write " + path.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is no number reads as 0 and is raised to 1; the upper bound of 100000 events makes
    // 1,000,000 entries.
    const int events = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 100000) : 10000;
    // Replaces a TZ the caller has set, so that the system's zone is the one the events are
    // written in.
    setenv("TZ", "Asia/Shanghai", 1);
    QTemporaryDir folder;
    if (!folder.isValid()) fail("no temporary folder");
    {
        MYSQL* admin = bench::connectAsHost(bench::testSocket(), nullptr);
        run(admin, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
        hostdb::disconnect(admin);
    }
    // Nothing here creates the database just dropped, so this relies on hostdb::connect to do it.
    MYSQL* db = bench::connectAsHost(bench::testSocket(), kDatabase);
    // Registered once db is open, since the action uses that connection; it captures db by
    // reference, which stays valid while main runs.
    bench::onFailure([&] { run(db, std::string("DROP DATABASE IF EXISTS ") + kDatabase); });
    std::string error;
    if (!hostdb::createSchema(db, &error) || !hostdb::seedHostData(db, &error)) fail(gbk::toUtf8(error));
    const hostdb::ListAdditions refused = hostdb::addListAdditions(db);
    for (const std::string* why : {&refused.changeCounters, &refused.dateOrder, &refused.entryLinks})
        if (!why->empty()) std::printf("warning: %s\n", gbk::toUtf8(*why).c_str());
    run(db, gbk::fromUtf8("INSERT INTO personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) VALUES "
                          "('B1','甲','0065','')"));

    // The same entries twice: as weekly series of 10, and as plain events.
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//series//EN\r\n";
    std::string recurring = head, plain = head;
    const QDate first(2027, 1, 4);
    for (int i = 0; i < events; ++i) {
        // Start days repeat after 700 events: event 699 starts on 2028-12-03, event 700 on
        // 2027-01-04 again, with the same times as event 0. The UID and the number in the summary
        // still tell them apart.
        const QDate day = first.addDays(i % 700);
        const char* start = i % 2 ? "090000" : "140000";
        const char* end = i % 2 ? "100000" : "153000";
        const std::string texts =
            "SUMMARY:部门例会 " + std::to_string(i) + "\r\nDESCRIPTION:会议室 301，请准时参加。\r\n";
        recurring += "BEGIN:VEVENT\r\nUID:series-" + std::to_string(i) +
                     "\r\nDTSTART;TZID=Asia/Shanghai:" + stamp(day, start) +
                     "\r\nDTEND;TZID=Asia/Shanghai:" + stamp(day, end) +
                     "\r\nRRULE:FREQ=WEEKLY;COUNT=" + std::to_string(kOccurrences) + "\r\n" + texts + "END:VEVENT\r\n";
        // The plain twins of one series lie 7 days apart, as the weekly rule puts them: for event
        // 0, k = 9 falls on 2027-03-08. Each has its own UID, because events sharing one would
        // count as the same event.
        for (int k = 0; k < kOccurrences; ++k)
            plain += "BEGIN:VEVENT\r\nUID:plain-" + std::to_string(i) + "-" + std::to_string(k) +
                     "\r\nDTSTART;TZID=Asia/Shanghai:" + stamp(day.addDays(7 * k), start) +
                     "\r\nDTEND;TZID=Asia/Shanghai:" + stamp(day.addDays(7 * k), end) + "\r\n" + texts +
                     "END:VEVENT\r\n";
    }
    recurring += "END:VCALENDAR\r\n";
    plain += "END:VCALENDAR\r\n";
    const QString recurringPath = folder.filePath("recurring.ics"), plainPath = folder.filePath("plain.ics");
    write(recurringPath, recurring);
    write(plainPath, plain);
    const long long entries = static_cast<long long>(events) * kOccurrences;

    // Both sides import the same UIDs in every round, so rows left from an earlier import would
    // change the work being timed.
    auto clear = [&] {
        for (const char* table : {"zg_rc", "host_change_log", "host_imported_events", "host_entry_series_entries",
                                  "host_entry_series", "host_entry_details"})
            run(db, std::string("TRUNCATE TABLE ") + table);
    };
    auto import = [&](const QString& path) {
        const exchange::Outcome outcome = exchange::importCalendar(db, path.toLocal8Bit().toStdString(), "bench", "B1");
        if (!outcome.ok) fail(gbk::toUtf8(outcome.message));
    };

    const std::string load = bench::loadAverageText();
    // Larger than any real time, so the first round always replaces it.
    double module = 1e100, floor = 1e100;
    for (int round = 0; round < 3; ++round) {
        clear();
        module = std::min(module, milliseconds([&] { import(recurringPath); }));
        // Checked after the clock has stopped, because an import that dropped entries would look
        // fast. With 10000 events this expects 100000 rows in zg_rc and 10000 series.
        if (count(db, "zg_rc") != entries || count(db, "host_entry_series") != events)
            fail("the series import has not every entry and series");
        clear();
        floor = std::min(floor, milliseconds([&] { import(plainPath); }));
        if (count(db, "zg_rc") != entries) fail("the plain import has not every entry");
    }
    clear();
    std::printf("bench_series_import: %d recurring events of %d occurrences (%lld entries), best of 3 rounds, "
                "1-minute load %s at the start, %s at the end\n",
                events, kOccurrences, entries, load.c_str(), bench::loadAverageText().c_str());
    // A ratio above 1 means the series are slower: 300 ms against 200 ms prints 1.50.
    std::printf("import of series   module %8.1f ms, the same entries as plain events %8.1f ms, ratio %.2f (goal 2x)\n",
                module, floor, module / floor);
    // The action given to onFailure runs only inside fail, so a bench that succeeds drops its
    // database here.
    run(db, std::string("DROP DATABASE ") + kDatabase);
    hostdb::disconnect(db);
    return 0;
}
