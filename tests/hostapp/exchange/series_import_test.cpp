// Recurring events and events over several days through oa-host --import and
// --export: the rows a file gives (against python3-dateutil's own expansion of
// the same rules, converted to the system's zone), instances that move, retitle
// or cancel one occurrence, the expansion's limits, a second import, and the
// round trip of series into another staff member's schedule. (The expansion
// itself and the window's series are tested in tests/hostapp/series.)
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::HostRun;

class SeriesImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        db.exec("INSERT INTO personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) VALUES "
                "('S1','张三','0065',''),('S2','李四','0066','')");
    }

    QString file(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    bool writeFile(const char* name, const std::string& bytes) const {
        QFile f(file(name));
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return true;
    }

    HostRun host(QStringList arguments) {
        arguments = QStringList{"--socket",   QString::fromLocal8Bit(std::getenv("OA_TEST_SOCKET")),
                                "--database", QString::fromStdString(db.name()),
                                "--operator", "demo"} +
                    arguments;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("TZ", "Asia/Shanghai");
        environment.insert("OA_NOW", "2027-01-04T10:00:00");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(testsupport::hostProgram(), arguments);
        return testsupport::finishHost(process);
    }

    HostRun import(const char* name, const char* staff = "S2") {
        return host({"--import", file(name), "--staff", staff});
    }

    // Each series' entries by title: "date start-end" in the order of their
    // occurrences; removed occurrences as "-".
    std::map<std::string, std::vector<std::string>> seriesRows(const char* staff) {
        std::map<std::string, std::vector<std::string>> out;
        const auto rows = db.query(
            "SELECT s.series_id, IFNULL(z.`日志标题`, ''), IFNULL(CONCAT(z.`日志日期`, ' ', z.`开始时间`, '-', "
            "z.`结束时间`), '-'), (SELECT MAX(z2.`日志标题`) FROM host_entry_series_entries e2 JOIN zg_rc z2 ON "
            "z2.id = e2.entry_id WHERE e2.series_id = s.series_id AND e2.changed = 0) "
            "FROM host_entry_series s JOIN host_entry_series_entries e ON e.series_id = s.series_id "
            "LEFT JOIN zg_rc z ON z.id = e.entry_id WHERE s.staff_number = '" +
            std::string(staff) + "' ORDER BY s.series_id, e.original_start");
        for (const auto& r : rows) out[r[3]].push_back(r[2]);
        return out;
    }

    testsupport::TestDatabase db;
    QTemporaryDir folder;
};

std::string calendar(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//series//EN\r\n" + events + "END:VCALENDAR\r\n";
}

std::string event(const std::string& lines) { return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n"; }

// The rules as python3-dateutil's rrulestr expands them (an implementation of
// RFC 5545 of its own) from a start in a zone, the starts converted to
// Asia/Shanghai, as "2027年1月4日 09:00" (the stored forms), one rule a line,
// separated by commas. Everything goes in as arguments, never program text.
std::vector<std::string> dateutilStarts(const std::vector<std::vector<std::string>>& cases) {
    static const char* const program =
        "import sys, datetime\n"
        "from dateutil.rrule import rrulestr, rruleset\n"
        "from dateutil import tz\n"
        "here = tz.gettz('Asia/Shanghai')\n"
        "def moment(text, zone):\n"
        "    t = datetime.datetime.strptime(text.rstrip('Z'), '%Y%m%dT%H%M%S')\n"
        "    return t.replace(tzinfo=tz.UTC if text.endswith('Z') else zone)\n"
        "args = sys.argv[1:]\n"
        "for zone, start, lines in zip(args[0::3], args[1::3], args[2::3]):\n"
        "    own = tz.UTC if zone == 'UTC' else tz.gettz(zone)\n"
        "    first = moment(start, own)\n"
        "    rules = rruleset()\n"
        "    for line in lines.split('\\n'):\n"
        "        name, value = line.split(':', 1)\n"
        "        parts = name.split(';')\n"
        "        at = tz.gettz(parts[1][5:]) if len(parts) > 1 else own\n"
        "        if parts[0] == 'RRULE': rules.rrule(rrulestr(line, dtstart=first))\n"
        "        for v in value.split(',') if parts[0] != 'RRULE' else []:\n"
        "            (rules.rdate if parts[0] == 'RDATE' else rules.exdate)(moment(v, at))\n"
        "    dates = [d.astimezone(here) for d in rules]\n"
        "    print(','.join('%d年%d月%d日 %02d:%02d' % (d.year, d.month, d.day, d.hour, d.minute) for d in dates))\n";
    QStringList arguments{"-c", QString::fromUtf8(program)};
    for (const auto& c : cases)
        for (std::size_t i = 0; i < 3; ++i) arguments << QString::fromStdString(c[i]);
    QProcess python;
    python.start("python3", arguments);
    std::vector<std::string> out;
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 with dateutil did not run (tools/install-deps installs python3-dateutil): "
                      << python.readAllStandardError().toStdString();
        return out;
    }
    for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split('\n'))
        out.push_back(line.toStdString());
    return out;
}

std::string startsOf(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& r : rows) {
        if (r == "-") continue;
        out += (out.empty() ? "" : ",") + r.substr(0, r.find('-'));
    }
    return out;
}

// RFC 5545's kinds of rules (and §3.8.5.3's examples), EXDATE and RDATE, in
// the event's zone: every occurrence an entry, on the day and at the time
// dateutil gives in the system's zone — a New York meeting at 09:00 is at
// 22:00 in Shanghai until New York's daylight time starts, then at 21:00.
TEST_F(SeriesImport, RulesComeInAsDateutilExpandsThemInTheEventsZone) {
    // zone, DTSTART, the lines of the rule (RRULE, RDATE, EXDATE)
    const std::vector<std::vector<std::string>> cases = {
        {"Asia/Shanghai", "20270104T090000", "RRULE:FREQ=DAILY;COUNT=5"},
        {"Asia/Shanghai", "20270104T090000", "RRULE:FREQ=DAILY;INTERVAL=10;UNTIL=20270301T010000Z"},
        {"Asia/Shanghai", "20270105T083000", "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=SU;COUNT=8"},
        {"Asia/Shanghai", "20270105T083000", "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=MO;COUNT=8"},
        {"Asia/Shanghai", "20270101T100000", "RRULE:FREQ=MONTHLY;BYDAY=1FR;COUNT=6"},
        {"Asia/Shanghai", "20270129T100000", "RRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=6"},
        {"Asia/Shanghai", "20270131T100000", "RRULE:FREQ=MONTHLY;BYMONTHDAY=31;COUNT=7"},
        {"Asia/Shanghai", "20270129T180000", "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=6"},
        {"Asia/Shanghai", "20270310T090000", "RRULE:FREQ=YEARLY;BYMONTH=3,6;COUNT=6"},
        {"Asia/Shanghai", "20280229T090000", "RRULE:FREQ=YEARLY;COUNT=3"},
        {"Asia/Shanghai", "20270104T090000",
         "RRULE:FREQ=DAILY;COUNT=6\nEXDATE;TZID=Asia/Shanghai:20270105T090000,20270107T090000"},
        {"Asia/Shanghai", "20270104T090000", "RRULE:FREQ=WEEKLY;COUNT=2\nRDATE;TZID=Asia/Shanghai:20270106T090000"},
        {"America/New_York", "20270301T090000", "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=4"},
        {"America/New_York", "20271025T090000", "RRULE:FREQ=WEEKLY;UNTIL=20271115T140000Z"},
        {"UTC", "20270104T010000", "RRULE:FREQ=DAILY;COUNT=3"},
    };
    const std::vector<std::string> expected = dateutilStarts(cases);
    ASSERT_GE(expected.size(), cases.size());
    std::string events;
    int total = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string start =
            cases[i][0] == "UTC" ? "DTSTART:" + cases[i][1] + "Z" : "DTSTART;TZID=" + cases[i][0] + ":" + cases[i][1];
        std::string rule = cases[i][2];
        for (std::size_t at = rule.find('\n'); at != std::string::npos; at = rule.find('\n', at + 2))
            rule.replace(at, 1, "\r\n");
        events += event("UID:rule-" + std::to_string(i) + "\r\n" + start + "\r\nDURATION:PT1H\r\nSUMMARY:r" +
                        std::to_string(i) + "\r\n" + rule + "\r\n");
        total += static_cast<int>(std::count(expected[i].begin(), expected[i].end(), ',')) + 1;
    }
    ASSERT_TRUE(writeFile("rules.ics", calendar(events)));
    const HostRun run = import("rules.ics");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "导入 " + std::to_string(cases.size()) + " 个重复日程共 " + std::to_string(total) +
                           " 条日程，跳过 0 条。\n");
    const auto rows = seriesRows("S2");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i][0] + " " + cases[i][1] + " " + cases[i][2]);
        const auto found = rows.find("r" + std::to_string(i));
        ASSERT_NE(found, rows.end());
        EXPECT_EQ(startsOf(found->second), expected[i]);
    }
    // Each occurrence an hour long; the EXDATEs kept as occurrences without an entry.
    EXPECT_EQ(rows.at("r0").front(), "2027年1月4日 09:00-10:00");
    EXPECT_EQ(rows.at("r10"), (std::vector<std::string>{"2027年1月4日 09:00-10:00", "-", "2027年1月6日 09:00-10:00",
                                                        "-", "2027年1月8日 09:00-10:00", "2027年1月9日 09:00-10:00"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号` = 'S2'"), std::to_string(total));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_change_log WHERE operation_code = '00010'"), std::to_string(total));
    EXPECT_EQ(db.scalar("SELECT CONCAT(time_zone, ' ', first_start, ' ', rrule) FROM host_entry_series s JOIN "
                        "host_entry_series_entries e USING (series_id) JOIN zg_rc z ON z.id = e.entry_id "
                        "WHERE z.`日志标题` = 'r12' LIMIT 1"),
              "America/New_York 2027-03-01 09:00:00 FREQ=WEEKLY;BYDAY=MO;COUNT=4");
}

// Instances (RECURRENCE-ID, before or after their event in the file) move,
// retitle or cancel their one occurrence; events over several days become a
// span, one entry a day; a rule that cannot be read is skipped with its
// reason and the rest comes in; a second import adds nothing.
TEST_F(SeriesImport, InstancesSpansAndBadRulesAndASecondImport) {
    const std::string zone = ";TZID=Asia/Shanghai:";
    ASSERT_TRUE(writeFile(
        "mixed.ics",
        calendar(
            event("UID:w\r\nRECURRENCE-ID" + zone + "20270111T090000\r\nDTSTART" + zone + "20270112T140000\r\nDTEND" +
                  zone + "20270112T150000\r\nSUMMARY:moved\r\n") +
            event("UID:w\r\nDTSTART" + zone + "20270104T090000\r\nDTEND" + zone +
                  "20270104T093000\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nSUMMARY:weekly\r\nBEGIN:VALARM\r\n"
                  "ACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n") +
            event("UID:w\r\nRECURRENCE-ID" + zone + "20270118T090000\r\nDTSTART" + zone +
                  "20270118T090000\r\nSTATUS:CANCELLED\r\nSUMMARY:weekly\r\n") +
            event("UID:allday\r\nDTSTART;VALUE=DATE:20270201\r\nRRULE:FREQ=MONTHLY;COUNT=2\r\nSUMMARY:monthly\r\n") +
            event("UID:trip\r\nDTSTART" + zone + "20270301T080000\r\nDTEND" + zone +
                  "20270303T120000\r\nSUMMARY:trip\r\n") +
            event("UID:holiday\r\nDTSTART;VALUE=DATE:20270310\r\nDTEND;VALUE=DATE:20270312\r\nSUMMARY:holiday\r\n") +
            event("UID:bad\r\nDTSTART" + zone + "20270104T090000\r\nRRULE:FREQ=SOMETIMES\r\nSUMMARY:bad\r\n") +
            event("UID:plain\r\nDTSTART" + zone + "20270105T090000\r\nSUMMARY:plain\r\n") +
            // Dates alone; an instance of an event not in the file; a cancelled one.
            event("UID:dates\r\nDTSTART" + zone + "20270201T090000\r\nRDATE" + zone +
                  "20270203T090000,20270210T090000\r\nSUMMARY:dates\r\n") +
            event("UID:elsewhere\r\nRECURRENCE-ID" + zone + "20270301T090000\r\nDTSTART" + zone +
                  "20270302T090000\r\nSUMMARY:alone\r\n") +
            event("UID:elsewhere\r\nRECURRENCE-ID" + zone + "20270308T090000\r\nDTSTART" + zone +
                  "20270308T090000\r\nSTATUS:CANCELLED\r\n"))));
    HostRun run = import("mixed.ics");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "导入 3 个重复日程共 8 条日程，2 个多日日程共 5 条日程，另 2 条日程，跳过 1 条：重复规则无法展开 1 条"
              "（无法读取重复规则：FREQ=SOMETIMES）。\n");
    const auto rows = seriesRows("S2");
    EXPECT_EQ(rows.at("weekly"), (std::vector<std::string>{"2027年1月4日 09:00-09:30", "2027年1月12日 14:00-15:00", "-",
                                                           "2027年1月25日 09:00-09:30"}));
    EXPECT_EQ(rows.at("monthly"), (std::vector<std::string>{"2027年2月1日 00:00-23:59", "2027年3月1日 00:00-23:59"}));
    EXPECT_EQ(rows.at("trip"), (std::vector<std::string>{"2027年3月1日 08:00-23:59", "2027年3月2日 00:00-23:59",
                                                         "2027年3月3日 00:00-12:00"}));
    EXPECT_EQ(rows.at("holiday"), (std::vector<std::string>{"2027年3月10日 00:00-23:59", "2027年3月11日 00:00-23:59"}));
    // The moved one is an exception; every occurrence keeps the event's alarm.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(original_start, '/', changed) ORDER BY original_start) FROM "
                        "host_entry_series_entries e JOIN zg_rc z ON z.id = e.entry_id WHERE z.`日志标题` IN "
                        "('weekly','moved')"),
              "2027-01-04 09:00:00/0,2027-01-11 09:00:00/1,2027-01-25 09:00:00/0");
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(d.remind_lead_minutes) FROM zg_rc z JOIN host_entry_details d ON "
                        "d.entry_id = z.id WHERE z.`日志标题` = 'weekly'"),
              "15,15");
    // Spans as they are read, series at the file's end.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(kind ORDER BY series_id) FROM host_entry_series"),
              "span,span,rule,rule,rule");
    EXPECT_EQ(rows.at("dates"), (std::vector<std::string>{"2027年2月1日 09:00-09:00", "2027年2月3日 09:00-09:00",
                                                          "2027年2月10日 09:00-09:00"}));
    EXPECT_EQ(db.scalar("SELECT CONCAT(`日志日期`, ' ', `开始时间`) FROM zg_rc WHERE `日志标题` = 'alone'"),
              "2027年3月2日 09:00");
    const std::string entries = db.scalar("SELECT COUNT(*) FROM zg_rc");
    EXPECT_EQ(entries, "15");
    // Dates alone in words, as the 重复 column of an export shows them.
    ASSERT_EQ(host({"--export", file("mixed.csv"), "--staff", "S2"}).status, 0);
    QFile csv(file("mixed.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count("2027年2月3日,09:00,09:00,工作事务,dates,,假,假,按指定日期，共 3 次\r\n"), 1);

    run = import("mixed.ics");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "导入 0 条日程，跳过 8 条：已导入过或已在日程中 7 条，重复规则无法展开 1 条"
                       "（无法读取重复规则：FREQ=SOMETIMES）。\n");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc"), entries);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_entry_series"), "5");
}

// An open-ended rule is written up to its horizon (made on 4 January 2027:
// the end of 2029), a long one up to the most entries of a series; the
// summary says both.
TEST_F(SeriesImport, TheExpansionsLimitsHoldAndAreSaid) {
    const std::string zone = ";TZID=Asia/Shanghai:";
    ASSERT_TRUE(writeFile(
        "long.ics",
        calendar(event("UID:open\r\nDTSTART" + zone + "20270104T090000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:open\r\n") +
                 event("UID:long\r\nDTSTART" + zone +
                       "20270104T090000\r\nRRULE:FREQ=DAILY;COUNT=1500\r\nSUMMARY:long\r\n"))));
    const HostRun run = import("long.ics");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "导入 2 个重复日程共 1157 条日程，跳过 0 条。1 个不结束的重复日程只排到后年年底。"
                       "1 个重复日程只排了前 1000 次。\n");
    const auto rows = seriesRows("S2");
    EXPECT_EQ(rows.at("open").size(), 157u);
    EXPECT_EQ(rows.at("open").back(), "2029年12月31日 09:00-09:00");
    EXPECT_EQ(rows.at("long").size(), 1000u);
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(cut, '/', IFNULL(horizon, '-')) ORDER BY series_id) FROM "
                        "host_entry_series"),
              "1/2029-12-31 23:59:59,2/-");
}

}  // namespace
