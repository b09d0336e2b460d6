// Series of entries on the host side: libical's expansion against the
// examples of RFC 5545 §3.8.5.3 with their listed dates (and a few more of
// the same kind: -1FR, BYMONTHDAY=31 in short months, leap days, a
// daylight-time gap), the open-ended and the 1,000-entry cut, and the rows of
// a series written, changed and deleted in one transaction on the test
// server, a failure in the middle leaving nothing.
#include "hostapp/series/series.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <string>
#include <vector>

using namespace gbk::literals;

namespace {

// The result carries no zone. The text is a wall time, and expandRule gets the zone it belongs to
// as a separate argument. A text in any other format gives an invalid QDateTime without an error
// here.
QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm"); }

// Lists where each occurrence lands, from its date and start, and leaves out the original start.
// An occurrence moved out of a daylight-time gap therefore shows its moved time, such as 03:30 for
// a rule that says 02:30.
std::vector<std::string> starts(const series::Expansion& e) {
    std::vector<std::string> out;
    for (const series::Occurrence& o : e.occurrences)
        out.push_back(QDateTime(o.date, o.start).toString("yyyy-MM-dd HH:mm").toStdString());
    return out;
}

// Dates at one time of day.
std::vector<std::string> on(const char* time, std::initializer_list<const char*> dates) {
    std::vector<std::string> out;
    // Gives the same text form as starts(), so the two vectors compare directly: "1997-09-02" at
    // "09:00" becomes "1997-09-02 09:00".
    for (const char* d : dates) out.push_back(std::string(d) + " " + time);
    return out;
}

// A zone with daylight time, which the cases with UNTIL in UTC depend on. In October it is 4 hours
// behind UTC, so UNTIL=19971007T000000Z is 6 October 20:00 there and Tuesday the 7th at 09:00
// falls outside.
constexpr const char* kNewYork = "America/New_York";

// One row of the table below: a rule, its start and the starts it must give, in order.
struct RuleCase {
    const char* what;
    const char* start;  // wall time in New York
    const char* rrule;
    std::vector<std::string> expected;  // all, or (open-ended) the first ones
    // When true, the expansion may be longer than expected and just its beginning is compared. The
    // rules without COUNT or UNTIL need this, and so does the January rule, whose full list would
    // be 93 entries.
    bool firstOnly = false;
};

TEST(SeriesExpansion, GivesTheDatesListedInRfc5545) {
    // The two WKST rows differ in which week a Sunday belongs to. With MO, the week of Tuesday 5
    // August 1997 runs from the 4th to the 10th, so Sunday the 10th counts. With SU it runs from
    // the 3rd to the 9th, its Sunday lies before the start, and the next one taken is the 17th,
    // two weeks on. The BYSETPOS=-1 row starts on 29 September but expects the 30th first: a start
    // that the rule does not match is not added to the list.
    const RuleCase cases[] = {
        {"daily for 10 occurrences", "1997-09-02 09:00", "FREQ=DAILY;COUNT=10",
         on("09:00", {"1997-09-02", "1997-09-03", "1997-09-04", "1997-09-05", "1997-09-06", "1997-09-07", "1997-09-08",
                      "1997-09-09", "1997-09-10", "1997-09-11"})},
        {"every 10 days, 5 occurrences", "1997-09-02 09:00", "FREQ=DAILY;INTERVAL=10;COUNT=5",
         on("09:00", {"1997-09-02", "1997-09-12", "1997-09-22", "1997-10-02", "1997-10-12"})},
        {"every other day, open-ended", "1997-09-02 09:00", "FREQ=DAILY;INTERVAL=2",
         on("09:00", {"1997-09-02", "1997-09-04", "1997-09-06", "1997-09-08"}), true},
        {"weekly for 10 occurrences, across the end of daylight time", "1997-09-02 09:00", "FREQ=WEEKLY;COUNT=10",
         on("09:00", {"1997-09-02", "1997-09-09", "1997-09-16", "1997-09-23", "1997-09-30", "1997-10-07", "1997-10-14",
                      "1997-10-21", "1997-10-28", "1997-11-04"})},
        {"weekly on Tuesday and Thursday for five weeks (UNTIL in UTC)", "1997-09-02 09:00",
         "FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH",
         on("09:00", {"1997-09-02", "1997-09-04", "1997-09-09", "1997-09-11", "1997-09-16", "1997-09-18", "1997-09-23",
                      "1997-09-25", "1997-09-30", "1997-10-02"})},
        {"every other week on Monday, Wednesday and Friday until 24 December", "1997-09-01 09:00",
         "FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR",
         on("09:00", {"1997-09-01", "1997-09-03", "1997-09-05", "1997-09-15", "1997-09-17", "1997-09-19", "1997-09-29",
                      "1997-10-01", "1997-10-03", "1997-10-13", "1997-10-15", "1997-10-17", "1997-10-27", "1997-10-29",
                      "1997-10-31", "1997-11-10", "1997-11-12", "1997-11-14", "1997-11-24", "1997-11-26", "1997-11-28",
                      "1997-12-08", "1997-12-10", "1997-12-12", "1997-12-22"})},
        {"every other week on Tuesday and Thursday, 8 occurrences", "1997-09-02 09:00",
         "FREQ=WEEKLY;INTERVAL=2;COUNT=8;WKST=SU;BYDAY=TU,TH",
         on("09:00", {"1997-09-02", "1997-09-04", "1997-09-16", "1997-09-18", "1997-09-30", "1997-10-02", "1997-10-14",
                      "1997-10-16"})},
        {"WKST=MO changes which Sundays", "1997-08-05 09:00", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO",
         on("09:00", {"1997-08-05", "1997-08-10", "1997-08-19", "1997-08-24"})},
        {"WKST=SU", "1997-08-05 09:00", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU",
         on("09:00", {"1997-08-05", "1997-08-17", "1997-08-19", "1997-08-31"})},
        {"monthly on the first Friday for 10 occurrences", "1997-09-05 09:00", "FREQ=MONTHLY;COUNT=10;BYDAY=1FR",
         on("09:00", {"1997-09-05", "1997-10-03", "1997-11-07", "1997-12-05", "1998-01-02", "1998-02-06", "1998-03-06",
                      "1998-04-03", "1998-05-01", "1998-06-05"})},
        {"every other month on the first and last Sunday", "1997-09-07 09:00",
         "FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU",
         on("09:00", {"1997-09-07", "1997-09-28", "1997-11-02", "1997-11-30", "1998-01-04", "1998-01-25", "1998-03-01",
                      "1998-03-29", "1998-05-03", "1998-05-31"})},
        {"monthly on the second-to-last Monday", "1997-09-22 09:00", "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO",
         on("09:00", {"1997-09-22", "1997-10-20", "1997-11-17", "1997-12-22", "1998-01-19", "1998-02-16"})},
        {"monthly on the last Friday", "2027-01-29 09:00", "FREQ=MONTHLY;COUNT=4;BYDAY=-1FR",
         on("09:00", {"2027-01-29", "2027-02-26", "2027-03-26", "2027-04-30"})},
        {"monthly on the third-to-last day", "1997-09-28 09:00", "FREQ=MONTHLY;BYMONTHDAY=-3",
         on("09:00", {"1997-09-28", "1997-10-29", "1997-11-28", "1997-12-29", "1998-01-29", "1998-02-26"}), true},
        {"monthly on the 2nd and 15th", "1997-09-02 09:00", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15",
         on("09:00", {"1997-09-02", "1997-09-15", "1997-10-02", "1997-10-15", "1997-11-02", "1997-11-15", "1997-12-02",
                      "1997-12-15", "1998-01-02", "1998-01-15"})},
        {"an invalid date (30 February) is ignored", "2007-01-15 09:00", "FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5",
         on("09:00", {"2007-01-15", "2007-01-30", "2007-02-15", "2007-03-15", "2007-03-30"})},
        {"the 31st only in months that have one", "2027-01-31 09:00", "FREQ=MONTHLY;BYMONTHDAY=31;COUNT=4",
         on("09:00", {"2027-01-31", "2027-03-31", "2027-05-31", "2027-07-31"})},
        {"the third Tuesday, Wednesday or Thursday (BYSETPOS)", "1997-09-04 09:00",
         "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3", on("09:00", {"1997-09-04", "1997-10-07", "1997-11-06"})},
        {"the last work day of the month (BYSETPOS=-1)", "1997-09-29 09:00",
         "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
         on("09:00", {"1997-09-30", "1997-10-31", "1997-11-28", "1997-12-31", "1998-01-30", "1998-02-27", "1998-03-31"}),
         true},
        {"yearly in June and July", "1997-06-10 09:00", "FREQ=YEARLY;COUNT=10;BYMONTH=6,7",
         on("09:00", {"1997-06-10", "1997-07-10", "1998-06-10", "1998-07-10", "1999-06-10", "1999-07-10", "2000-06-10",
                      "2000-07-10", "2001-06-10", "2001-07-10"})},
        {"every day in January for 3 years", "1998-01-01 09:00",
         "FREQ=YEARLY;UNTIL=20000131T140000Z;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA",
         on("09:00", {"1998-01-01", "1998-01-02", "1998-01-03"}), true},
        {"29 February only in leap years", "2024-02-29 10:00", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;COUNT=3",
         on("10:00", {"2024-02-29", "2028-02-29", "2032-02-29"})},
        {"a start in the spring gap of daylight time moves past the gap", "2027-03-13 02:30", "FREQ=DAILY;COUNT=3",
         {"2027-03-13 02:30", "2027-03-14 03:30", "2027-03-15 02:30"}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule counts as made on its own start date, so the horizon of the open-ended rows is
        // reckoned from 1997 or 1998 and not from the day the test runs.
        const series::Expansion e = series::expandRule(c.rrule, at(c.start), kNewYork, at(c.start).date());
        ASSERT_TRUE(e.ok) << gbk::toUtf8(e.error);
        std::vector<std::string> got = starts(e);
        if (c.firstOnly) {
            // Must come before the resize. On a list that is too short, resize would pad with
            // empty strings, and the failure would show as wrong dates instead of missing ones.
            // Being an ASSERT, it also ends the test, so later rows are not tried.
            ASSERT_GE(got.size(), c.expected.size());
            got.resize(c.expected.size());
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(SeriesExpansion, CountsAndEndsAsTheRfcSays) {
    // Daily until 24 December 1997: 113 occurrences, the last on the 23rd.
    series::Expansion e = series::expandRule("FREQ=DAILY;UNTIL=19971224T000000Z", at("1997-09-02 09:00"), kNewYork,
                                             QDate(1997, 9, 1));
    ASSERT_TRUE(e.ok);
    // The days are 29 in September from the 2nd, 31 in October, 30 in November and 23 in December.
    // UNTIL is 23 December 19:00 in New York, after that day's 09:00 start and before the next
    // one. The ASSERT also keeps back() below from running on an empty list.
    ASSERT_EQ(e.occurrences.size(), 113u);
    EXPECT_EQ(starts(e).back(), "1997-12-23 09:00");
    EXPECT_EQ(e.cut, series::Cut::None);
    // Every day in January for three years: 3 × 31.
    e = series::expandRule("FREQ=YEARLY;UNTIL=20000131T140000Z;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA",
                           at("1998-01-01 09:00"), kNewYork, QDate(1998, 1, 1));
    ASSERT_TRUE(e.ok);
    // UNTIL is inclusive: 14:00 UTC on 31 January 2000 is exactly 09:00 in New York, and the
    // occurrence at that very moment is still the last one. An exclusive bound would give 92.
    EXPECT_EQ(e.occurrences.size(), 93u);
    EXPECT_EQ(starts(e).back(), "2000-01-31 09:00");
    // The original start of a moved occurrence is the rule's.
    e = series::expandRule("FREQ=DAILY;COUNT=2", at("2027-03-14 02:30"), kNewYork, QDate(2027, 3, 1));
    ASSERT_TRUE(e.ok);
    ASSERT_EQ(e.occurrences.size(), 2u);
    // On 14 March 2027 New York clocks jump from 02:00 to 03:00, so 02:30 does not exist that day.
    // The entry is placed at 03:30, while original keeps the 02:30 that the rule names. Code that
    // matches an occurrence to its rule has to use original.
    EXPECT_EQ(e.occurrences[0].original, at("2027-03-14 02:30"));
    EXPECT_EQ(e.occurrences[0].start, QTime(3, 30));
}

// Two bounds are checked, and cut tells which one ended the list. The horizon concerns rules with
// no end of their own; the limit of 1,000 also holds for rules with COUNT or UNTIL.
TEST(SeriesExpansion, CutsOpenEndedRulesAtTheHorizonAndEveryRuleAtTheLimit) {
    struct Case {
        const char* what;
        const char* rrule;
        const char* start;
        // The day the rule is made, passed in so that the horizon does not depend on the real
        // date. The monthly row starts in 2020 but is made in 2027, so it runs to the end of 2029:
        // ten years of 12 entries.
        QDate madeOn;
        std::size_t entries;
        // The bound reached first is the one reported. Daily from 1 January 2027 would need 1,096
        // entries to reach the end of 2029, so it stops at the limit, on 26 September 2029. The
        // yearly rule until 2060 gives 34 entries, fewer than the limit and beyond the horizon,
        // and is not cut at all.
        series::Cut cut;
        const char* last;
    } cases[] = {
        {"weekly without end: to the end of the second year after the start", "FREQ=WEEKLY", "2027-01-04 09:00",
         QDate(2027, 1, 1), 157, series::Cut::Horizon, "2029-12-31 09:00"},
        {"made later than its start: the horizon follows the making", "FREQ=MONTHLY", "2020-01-15 09:00",
         QDate(2027, 6, 1), 12 * 10, series::Cut::Horizon, "2029-12-15 09:00"},
        {"daily without end: 1,000 at most", "FREQ=DAILY", "2027-01-01 08:00", QDate(2027, 1, 1), 1000,
         series::Cut::Limit, "2029-09-26 08:00"},
        {"a COUNT beyond the limit", "FREQ=DAILY;COUNT=5000", "2027-01-01 08:00", QDate(2027, 1, 1), 1000,
         series::Cut::Limit, "2029-09-26 08:00"},
        {"an UNTIL far away is kept, within the limit", "FREQ=YEARLY;UNTIL=20601231T000000Z", "2027-01-01 08:00",
         QDate(2027, 1, 1), 34, series::Cut::None, "2060-01-01 08:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const series::Expansion e = series::expandRule(c.rrule, at(c.start), kNewYork, c.madeOn);
        ASSERT_TRUE(e.ok) << gbk::toUtf8(e.error);
        EXPECT_EQ(e.occurrences.size(), c.entries);
        EXPECT_EQ(e.cut, c.cut);
        // A wrong size above does not stop the test, and back() on an empty vector is undefined.
        if (!e.occurrences.empty()) {
            EXPECT_EQ(starts(e).back(), c.last);
        }
    }
}

TEST(SeriesExpansion, RefusesRulesItCannotRead) {
    // An empty rule, an unknown frequency, extra text after a valid COUNT, and a part without
    // FREQ. The third must be refused as a whole, not read as far as the number and accepted as
    // COUNT=3.
    for (const char* rule : {"", "FREQ=SOMETIMES", "FREQ=DAILY;COUNT=3'; drop table zg_rc; --", "BYDAY=MO"}) {
        SCOPED_TRACE(rule);
        const series::Expansion e = series::expandRule(rule, at("2027-01-04 09:00"), kNewYork, QDate(2027, 1, 1));
        EXPECT_FALSE(e.ok);
        EXPECT_FALSE(e.error.empty());
    }
    // A rule that gives nothing after its start ends, however it is asked.
    const series::Expansion never =
        series::expandRule("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30;COUNT=3", at("2027-01-04 09:00"), kNewYork,
                           QDate(2027, 1, 1));
    // February has no 30th, so COUNT=3 can never be filled, and the search has to give up by
    // itself. Reaching this line is half of the check. An empty list and a list holding a single
    // entry are both accepted.
    EXPECT_LE(never.occurrences.size(), 1u);
}

// ------------------------------------------------------------------ rows

class SeriesStore : public ::testing::Test {
protected:
    // Every test starts at the same moment, a Monday at 08:00, before the 09:30 start that
    // weekly() uses. The schedule rows belong to staff member S1, who is entered here. Taking the
    // log at the end discards what the setup may have written, so that tests can count their own
    // log rows exactly.
    void SetUp() override {
        oa::clock::setNow(at("2027-01-04 08:00"));
        db.exec("INSERT INTO personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) VALUES ('S1','张三','0065','')");
        db.takeLog();
    }
    // The clock is set for the whole process and not for the fixture, so without the reset a later
    // test would still see January 2027.
    void TearDown() override { oa::clock::reset(); }

    // Plans any rule, not just weekly ones, starting on 4 January 2027 from 09:30 to 10:30
    // Shanghai time. The plan is only built here; nothing reaches the database before writeSeries.
    series::Plan weekly(const char* rule, const char* title = "周会") {
        series::Plan plan;
        plan.staffNumber = "S1";
        plan.fields.title = gbk::fromUtf8(title);
        // The quotes and the backslash must come back unchanged from the table, which shows that
        // the values are escaped once on their way into the SQL, neither left raw nor escaped
        // twice.
        plan.fields.content = "议程 'a' \\ b"_gbk;
        // The two flags differ on purpose of the check: if the columns were swapped, the rows read
        // back would no longer match.
        plan.fields.remind = "真"_gbk;
        plan.fields.attention = "假"_gbk;
        std::string error;
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a Plan. A failure is reported and the plan is returned all the
        // same.
        EXPECT_TRUE(series::planRule(rule, QDate(2027, 1, 4), QTime(9, 30), QTime(10, 30), "Asia/Shanghai",
                                     oa::clock::now(), &plan, &error))
            << gbk::toUtf8(error);
        return plan;
    }
    // The number comes back as text, so it is compared with strings such as "0". The table name
    // goes into the statement as it is; callers pass literals.
    std::string count(const char* table) { return db.scalar(std::string("SELECT COUNT(*) FROM ") + table); }
    // An edit to this title, date and times, content "x", neither reminded nor marked.
    static series::Change edit(const char* title, const QDate& date, const QTime& start, const QTime& end) {
        series::Change c;
        // The new date of the row the change is called for. With a wider scope the other rows are
        // not set to this date but moved by the same number of days.
        c.date = date;
        c.start = start;
        c.end = end;
        c.fields.title = gbk::fromUtf8(title);
        c.fields.content = "x"_gbk;
        c.fields.remind = c.fields.attention = "假"_gbk;
        return c;
    }

    // googletest builds a new fixture object for each test, so each test has its own TestDatabase.
    // The row counts in the tests rely on the schedule and series tables being empty at the start.
    testsupport::TestDatabase db;
};

TEST_F(SeriesStore, WritesEveryEntryAsAnOrdinaryRowWithItsLogRowAndItsLink) {
    const series::Plan plan = weekly("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4");
    const series::WriteResult written = series::writeSeries(db.mysql(), "demo", plan);
    ASSERT_TRUE(written.ok) << gbk::toUtf8(written.error);
    ASSERT_EQ(written.entryIds.size(), 4u);
    // The rows are ordered by their text, not by time. Days are stored without a leading zero, so
    // "1月11日" sorts before "1月4日". The ids in entryIds do follow the order of the occurrences.
    EXPECT_EQ(db.entriesOf("S1"),
              (std::vector<std::string>{"2027年1月11日|09:30|10:30|0|周会|议程 'a' \\ b|真|假|",
                                        "2027年1月13日|09:30|10:30|0|周会|议程 'a' \\ b|真|假|",
                                        "2027年1月4日|09:30|10:30|0|周会|议程 'a' \\ b|真|假|",
                                        "2027年1月6日|09:30|10:30|0|周会|议程 'a' \\ b|真|假|"}));
    const auto log = db.takeLog();
    ASSERT_EQ(log.size(), 4u);
    for (const auto& row : log) {
        EXPECT_EQ(row.operationCode, "00008");
        EXPECT_EQ(row.employeeNumber, "demo");
        // rfind with position 0 can match at the beginning only, so this is a test for a prefix.
        // The prefix ends after the month because the day differs from row to row.
        EXPECT_EQ(row.detail.rfind("zg_rc|insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,"
                                   "`日志标题`,`日志内容`,`是否提醒`,`是否关注`) values ('S1','2027年1月",
                                   0),
                  0u)
            << row.detail;
    }
    // The rule is stored once for the series, with its start as wall time next to the zone that
    // gives it meaning. The final 0 is the cut: COUNT=4 was written in full.
    EXPECT_EQ(db.scalar("SELECT CONCAT(kind,' ',rrule,' ',first_start,' ',time_zone,' ',cut) FROM host_entry_series"),
              "rule FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4 2027-01-04 09:30:00 Asia/Shanghai 0");
    // The second id is Wednesday 6 January, the second occurrence in time, though it stands last
    // in the sorted rows above. The link keeps the rule's start for the row, separate from the
    // date in the schedule.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(original_start ORDER BY original_start) FROM host_entry_series_entries "
                        "WHERE entry_id = " + std::to_string(written.entryIds[1])),
              "2027-01-06 09:30:00");

    series::SeriesInfo info;
    std::string error;
    // Any row of the series finds it, here the third one.
    ASSERT_TRUE(series::findSeries(db.mysql(), written.entryIds[2], &info, &error));
    ASSERT_TRUE(info.found);
    EXPECT_EQ(info.entries, 4);
    EXPECT_EQ(gbk::toUtf8(series::describe(info)), "每周一、三，共 4 次");
    // An id that belongs to no series is not an error: the call succeeds and found is false.
    // Callers must check both.
    ASSERT_TRUE(series::findSeries(db.mysql(), written.entryIds[2] + 100, &info, &error));
    EXPECT_FALSE(info.found);
}

TEST_F(SeriesStore, DescribesTheRulesTheWindowMakes) {
    // UNTIL=20270131T155959Z is 23:59:59 on 31 January in Shanghai, and the words name that local
    // day. The yearly rule holds no date, so "1月4日" has to come from the first start. The last
    // rule has no wording of its own and is shown as it is written, followed by its count.
    const struct {
        const char* rule;
        const char* words;
    } cases[] = {
        {"FREQ=DAILY;COUNT=3", "每天，共 3 次"},
        {"FREQ=DAILY;INTERVAL=2;UNTIL=20270131T155959Z", "每隔 2 天，到 2027年1月31日"},
        {"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=10", "每个工作日，共 10 次"},
        {"FREQ=WEEKLY;INTERVAL=3;BYDAY=MO;COUNT=2", "每隔 3 周的星期一，共 2 次"},
        {"FREQ=MONTHLY;BYMONTHDAY=4;COUNT=2", "每月4日，共 2 次"},
        {"FREQ=MONTHLY;BYDAY=1MO;COUNT=2", "每月第一个星期一，共 2 次"},
        {"FREQ=MONTHLY;BYDAY=-1MO;COUNT=2", "每月最后一个星期一，共 2 次"},
        {"FREQ=YEARLY;COUNT=2", "每年1月4日，共 2 次"},
        {"FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=-1;COUNT=2", "按规则 FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=-1;COUNT=2，共 2 次"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // The info is filled by hand and no series is written, so the words depend on the rule,
        // the first start and the zone alone. The number of entries is not set; the count in the
        // words comes from COUNT.
        series::SeriesInfo info;
        info.found = true;
        info.rrule = c.rule;
        info.firstStart = at("2027-01-04 09:30");
        info.timeZone = "Asia/Shanghai";
        EXPECT_EQ(gbk::toUtf8(series::describe(info)), c.words);
    }
}

TEST_F(SeriesStore, AnOpenEndedSeriesIsWrittenToItsHorizonAndSaysSo) {
    const series::WriteResult written = series::writeSeries(db.mysql(), "demo", weekly("FREQ=WEEKLY;BYDAY=MO"));
    ASSERT_TRUE(written.ok) << gbk::toUtf8(written.error);
    EXPECT_EQ(written.entryIds.size(), 157u);  // every Monday of 2027, 2028 and 2029
    series::SeriesInfo info;
    std::string error;
    ASSERT_TRUE(series::findSeries(db.mysql(), written.entryIds.back(), &info, &error));
    // With neither COUNT nor UNTIL, the words say that the series does not end and name the day up
    // to which rows exist.
    EXPECT_EQ(gbk::toUtf8(series::describe(info)), "每周一，不结束（已排到 2029年12月31日）");
    // This column holds the date as a number in year, month, day order, so MAX finds the latest
    // day. On the text dates it would not, since "9月" sorts after "12月".
    EXPECT_EQ(db.scalar("SELECT MAX(`日志日期序`) FROM zg_rc"), "20291231");
}

TEST_F(SeriesStore, AFailureInTheMiddleLeavesNothing) {
    // The server refuses the 400th row of the staff member's schedule.
    db.exec("CREATE TRIGGER refuse_400 BEFORE INSERT ON zg_rc FOR EACH ROW BEGIN "
            "IF (SELECT COUNT(*) FROM zg_rc WHERE `职工编号` = NEW.`职工编号`) >= 399 THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
    // With 500 entries the refusal comes after 399 rows have been accepted. Those rows, the
    // series, its links and the log rows must all be gone afterwards.
    const series::WriteResult written = series::writeSeries(db.mysql(), "demo", weekly("FREQ=DAILY;COUNT=500"));
    EXPECT_FALSE(written.ok);
    // The server's own message has to reach the caller inside the error text.
    EXPECT_NE(gbk::toUtf8(written.error).find("refused"), std::string::npos) << gbk::toUtf8(written.error);
    EXPECT_TRUE(written.entryIds.empty());
    EXPECT_EQ(count("zg_rc"), "0");
    EXPECT_EQ(count("host_entry_series"), "0");
    EXPECT_EQ(count("host_entry_series_entries"), "0");
    EXPECT_TRUE(db.takeLog().empty());
    // The connection is usable afterwards, outside any transaction.
    db.exec("DROP TRIGGER refuse_400");
    EXPECT_TRUE(series::writeSeries(db.mysql(), "demo", weekly("FREQ=DAILY;COUNT=500")).ok);
    // Exactly 500 also shows that nothing of the first attempt was still pending. MySQL commits an
    // open transaction when a trigger is dropped, so leftover rows would have been made permanent
    // there and counted here.
    EXPECT_EQ(count("zg_rc"), "500");
}

TEST_F(SeriesStore, ChangesOneTheFollowingOrTheWholeSeriesKeepingExceptions) {
    // The five entries are the Mondays 4, 11, 18 and 25 January and 1 February. The ids stay the
    // same through all the changes below.
    const series::WriteResult written = series::writeSeries(db.mysql(), "demo", weekly("FREQ=WEEKLY;COUNT=5"));
    ASSERT_TRUE(written.ok);
    const auto& ids = written.entryIds;
    auto change = [](const char* title, const QDate& date) { return edit(title, date, QTime(14, 0), QTime(15, 0)); };
    db.takeLog();
    // The second alone: an exception.
    series::ChangeResult r = series::changeSeries(db.mysql(), "demo", ids[1], series::Scope::One,
                                                  change("单独", QDate(2027, 1, 12)), QDate());
    ASSERT_TRUE(r.ok) << gbk::toUtf8(r.error);
    EXPECT_EQ(r.rows, 1);
    // From the third on, moved by a day.
    r = series::changeSeries(db.mysql(), "demo", ids[2], series::Scope::Following, change("以后", QDate(2027, 1, 19)),
                             QDate());
    ASSERT_TRUE(r.ok) << gbk::toUtf8(r.error);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(db.entriesOf("S1"), (std::vector<std::string>{
                                      "2027年1月12日|14:00|15:00|0|单独|x|假|假|",
                                      "2027年1月19日|14:00|15:00|0|以后|x|假|假|",
                                      "2027年1月26日|14:00|15:00|0|以后|x|假|假|",
                                      "2027年1月4日|09:30|10:30|0|周会|议程 'a' \\ b|真|假|",
                                      "2027年2月2日|14:00|15:00|0|以后|x|假|假|",
                                  }));
    // The whole series, from its first: the exception keeps its own.
    r = series::changeSeries(db.mysql(), "demo", ids[0], series::Scope::Whole, change("全部", QDate(2027, 1, 4)),
                             QDate());
    ASSERT_TRUE(r.ok) << gbk::toUtf8(r.error);
    EXPECT_EQ(r.rows, 4);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `日志标题`='全部'"), "4");
    EXPECT_EQ(db.scalar("SELECT `日志标题` FROM zg_rc WHERE id=" + std::to_string(ids[1])), "单独");
    const auto log = db.takeLog();
    // Moved rows each get a different date and so need a statement each. The change of the whole
    // series moves nothing, so the same values suit its four rows and one statement is enough.
    EXPECT_EQ(log.size(), 1u + 3u + 1u);  // one statement alone, three rows moved, one for the whole
    for (const auto& row : log) EXPECT_EQ(row.operationCode, "00003");
}

// The rows' dates are read as everywhere else (forms::readDate): one stored
// with a blank around it moves with the series; one that names no day keeps
// its text rather than being given a made-up date.
TEST_F(SeriesStore, MovingASeriesReadsTheRowsDatesInTheirStoredForms) {
    const series::WriteResult written = series::writeSeries(db.mysql(), "demo", weekly("FREQ=WEEKLY;COUNT=3"));
    ASSERT_TRUE(written.ok);
    const auto& ids = written.entryIds;
    // Both texts are written directly into the table, past the series code, because writeSeries
    // itself stores dates in the plain form.
    db.exec("UPDATE zg_rc SET `日志日期`=' 2027年1月11日 ' WHERE id=" + std::to_string(ids[1]));
    db.exec("UPDATE zg_rc SET `日志日期`='2027年1月18日x' WHERE id=" + std::to_string(ids[2]));
    // The first row moves from 4 to 5 January, so the shift is one day. The 11th becomes the 12th
    // and is written back without blanks. The third row keeps its unreadable date text but still
    // takes the new content and flags, so an unreadable date does not make the change fail.
    const series::ChangeResult r =
        series::changeSeries(db.mysql(), "demo", ids[0], series::Scope::Whole,
                             edit("周会", QDate(2027, 1, 5), QTime(9, 30), QTime(10, 30)), QDate());
    ASSERT_TRUE(r.ok) << gbk::toUtf8(r.error);
    EXPECT_EQ(db.entriesOf("S1"), (std::vector<std::string>{
                                      "2027年1月12日|09:30|10:30|0|周会|x|假|假|",
                                      "2027年1月18日x|09:30|10:30|0|周会|x|假|假|",
                                      "2027年1月5日|09:30|10:30|0|周会|x|假|假|",
                                  }));
}

TEST_F(SeriesStore, DeletesOneTheFollowingOrTheWholeSeries) {
    // The six entries are 4, 11, 18 and 25 January and 1 and 8 February.
    const series::WriteResult written = series::writeSeries(db.mysql(), "demo", weekly("FREQ=WEEKLY;COUNT=6"));
    ASSERT_TRUE(written.ok);
    db.takeLog();
    const auto& ids = written.entryIds;
    series::ChangeResult r = series::deleteSeries(db.mysql(), "demo", ids[1], series::Scope::One);
    ASSERT_TRUE(r.ok) << gbk::toUtf8(r.error);
    EXPECT_EQ(count("zg_rc"), "5");
    // The deleted occurrence stays known (for an EXDATE).
    EXPECT_EQ(db.scalar("SELECT original_start FROM host_entry_series_entries WHERE entry_id IS NULL"),
              "2027-01-11 09:30:00");
    // The fifth entry is 1 February, so it and 8 February go. Left are 4, 18 and 25 January.
    r = series::deleteSeries(db.mysql(), "demo", ids[4], series::Scope::Following);
    ASSERT_TRUE(r.ok) << gbk::toUtf8(r.error);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(count("zg_rc"), "3");
    // Shanghai is 8 hours ahead of UTC: the rule now ends a second before 1 February 09:30 there.
    EXPECT_EQ(db.scalar("SELECT rrule FROM host_entry_series"), "FREQ=WEEKLY;UNTIL=20270201T012959Z");
    r = series::deleteSeries(db.mysql(), "demo", ids[0], series::Scope::Whole);
    ASSERT_TRUE(r.ok) << gbk::toUtf8(r.error);
    EXPECT_EQ(count("zg_rc"), "0");
    EXPECT_EQ(count("host_entry_series"), "0");
    // Deleting the whole series also removes the link that was kept for the occurrence deleted
    // earlier.
    EXPECT_EQ(count("host_entry_series_entries"), "0");
    for (const auto& row : db.takeLog()) EXPECT_EQ(row.operationCode, "00005");
}

TEST_F(SeriesStore, AnEntryOverSeveralDaysIsOneRowADayChangedAndDeletedAsOne) {
    series::Plan plan;
    plan.staffNumber = "S1";
    plan.fields.title = "出差"_gbk;
    plan.fields.content = "上海"_gbk;
    plan.fields.remind = plan.fields.attention = "假"_gbk;
    std::string error;
    // Gives one row for each day touched, here four across the end of a month. The first runs from
    // 14:00 to 23:59, the days between from 00:00 to 23:59, and the last from 00:00 to 11:15.
    ASSERT_TRUE(series::planSpan(at("2027-01-30 14:00"), at("2027-02-02 11:15"), "Asia/Shanghai", oa::clock::now(),
                                 &plan, &error));
    const series::WriteResult written = series::writeSeries(db.mysql(), "demo", plan);
    ASSERT_TRUE(written.ok) << gbk::toUtf8(written.error);
    EXPECT_EQ(db.entriesOf("S1"), (std::vector<std::string>{
                                      "2027年1月30日|14:00|23:59|0|出差|上海|假|假|",
                                      "2027年1月31日|00:00|23:59|0|出差|上海|假|假|",
                                      "2027年2月1日|00:00|23:59|0|出差|上海|假|假|",
                                      "2027年2月2日|00:00|11:15|0|出差|上海|假|假|",
                                  }));
    series::SeriesInfo info;
    ASSERT_TRUE(series::findSeries(db.mysql(), written.entryIds[2], &info, &error));
    // Asked through the third row, the words still give the start and end of the whole span.
    EXPECT_EQ(gbk::toUtf8(series::describe(info)), "2027年1月30日 14:00 至 2027年2月2日 11:15，共 4 天");

    // For a span, date and start are those of the new first day, and end is the time on the new
    // last day, which changeSeries gets as its last argument.
    series::Change c;
    c.date = QDate(2027, 2, 1);
    c.start = QTime(8, 0);
    c.end = QTime(18, 0);
    c.fields = plan.fields;
    c.fields.title = "出差（改）"_gbk;
    // Although the scope is One and the id is that of the second day, the whole entry changes: its
    // four rows become two, for 1 and 2 February.
    const series::ChangeResult r =
        series::changeSeries(db.mysql(), "demo", written.entryIds[1], series::Scope::One, c, QDate(2027, 2, 2));
    ASSERT_TRUE(r.ok) << gbk::toUtf8(r.error);
    EXPECT_EQ(db.entriesOf("S1"), (std::vector<std::string>{
                                      "2027年2月1日|08:00|23:59|0|出差（改）|上海|假|假|",
                                      "2027年2月2日|00:00|18:00|0|出差（改）|上海|假|假|",
                                  }));
    // The number of rows has changed, so the id is taken from the result of the change and not
    // from the first write. Deleting through one day removes both days and the series.
    ASSERT_TRUE(series::deleteSeries(db.mysql(), "demo", r.entryIds.back(), series::Scope::One).ok);
    EXPECT_EQ(count("zg_rc"), "0");
    EXPECT_EQ(count("host_entry_series"), "0");

    // An entry that starts and ends on the same day is not a span, and planSpan refuses it.
    EXPECT_FALSE(series::planSpan(at("2027-01-30 14:00"), at("2027-01-30 18:00"), "", oa::clock::now(), &plan, &error));
}

}  // namespace

namespace {

// The same rules expanded by python3-dateutil's rrule (an implementation of
// RFC 5545 of its own), as "yyyy-MM-dd HH:mm" lines, one rule a line of
// output, the starts separated by commas. Rules and starts go in as
// arguments, never as program text.
std::vector<std::string> dateutilExpansions(const std::vector<std::pair<std::string, std::string>>& rules) {
    // Takes start and rule in turn from its arguments and prints one line for each pair. The start
    // has no zone, so dateutil reckons in plain wall time.
    static const char* const program =
        "import sys, datetime\n"
        "from dateutil.rrule import rrulestr\n"
        "args = sys.argv[1:]\n"
        "for start, rule in zip(args[0::2], args[1::2]):\n"
        "    first = datetime.datetime.strptime(start, '%Y-%m-%d %H:%M')\n"
        "    print(','.join(d.strftime('%Y-%m-%d %H:%M') for d in rrulestr(rule, dtstart=first)))\n";
    // With "-c", Python's sys.argv[0] is "-c" itself, so the pairs begin at index 1, where the
    // program starts to read.
    QStringList arguments{"-c", QString::fromLatin1(program)};
    for (const auto& [start, rule] : rules) arguments << QString::fromStdString(start) << QString::fromStdString(rule);
    QProcess python;
    python.start("python3", arguments);
    std::vector<std::string> out;
    // waitForFinished gives false both when python3 cannot be started and when it takes longer
    // than 60 seconds. The list returned is then empty, and the caller stops at its size check.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 with dateutil did not run (tools/install-deps installs python3-dateutil): "
                      << python.readAllStandardError().toStdString();
        return out;
    }
    // The output ends with a newline, so the split leaves one empty string at the end: 18 rules
    // give 19 elements.
    for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split('\n'))
        out.push_back(line.toStdString());
    return out;
}

}  // namespace

// expandRule against dateutil for rules of every kind the window and an
// import give, all ending by UNTIL (wall time) or COUNT: the same starts.
// The zone has no daylight time, so that wall times are the rule's.
TEST(SeriesExpansion, GivesWhatDateutilGives) {
    // Each rule needs an end, because dateutil writes out its whole list. UNTIL has no Z, since
    // dateutil wants it in the same kind of time as the zoneless start. Some rows are close pairs:
    // from 29 February 2028 the plain yearly rule gives leap years only, while BYMONTHDAY=-1 gives
    // the last day of February every year. In the last row UNTIL is itself an occurrence and
    // counts, so the starts run from 2027 to 2037.
    const std::vector<std::pair<std::string, std::string>> rules = {
        {"2027-01-04 09:00", "FREQ=DAILY;COUNT=12"},
        {"2027-01-04 09:00", "FREQ=DAILY;INTERVAL=5;UNTIL=20270401T090000"},
        {"2027-01-04 08:30", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20270215T235959"},
        {"2027-01-05 09:00", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=MO;COUNT=12"},
        {"2027-01-05 09:00", "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU;WKST=SU;COUNT=12"},
        {"2027-01-04 09:00", "FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,WE,FR;WKST=TH;COUNT=20"},
        {"2027-01-01 10:00", "FREQ=MONTHLY;BYDAY=1FR;COUNT=14"},
        {"2027-01-29 10:00", "FREQ=MONTHLY;BYDAY=-1FR;COUNT=14"},
        {"2027-01-31 10:00", "FREQ=MONTHLY;BYMONTHDAY=31;COUNT=10"},
        {"2027-01-30 10:00", "FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=12"},
        {"2027-01-29 18:00", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=12"},
        {"2027-01-01 18:00", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,3;COUNT=12"},
        {"2027-01-12 09:00", "FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU;UNTIL=20281231T235959"},
        {"2027-03-10 09:00", "FREQ=YEARLY;BYMONTH=3,6;COUNT=8"},
        {"2027-03-01 09:00", "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH;COUNT=6"},
        {"2028-02-29 09:00", "FREQ=YEARLY;COUNT=3"},
        {"2028-02-29 09:00", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1;COUNT=5"},
        {"2027-01-01 00:00", "FREQ=YEARLY;INTERVAL=2;UNTIL=20370101T000000"},
    };
    const std::vector<std::string> expected = dateutilExpansions(rules);
    // At least, not equal, because of the empty element after the final newline. It also keeps
    // expected[i] within range when Python did not run.
    ASSERT_GE(expected.size(), rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(rules[i].second);
        const series::Expansion e =
            series::expandRule(rules[i].second, at(rules[i].first.c_str()), "Asia/Shanghai", QDate(2027, 1, 4));
        ASSERT_TRUE(e.ok) << gbk::toUtf8(e.error);
        // A list cut at the limit or the horizon could not match dateutil's full one, so the rules
        // are chosen to stay below both.
        EXPECT_EQ(e.cut, series::Cut::None);
        std::string got;
        // Joins the starts with commas and without spaces, the form in which the Python program
        // prints them.
        for (const std::string& start : starts(e)) got += (got.empty() ? "" : ",") + start;
        // Two empty texts would compare equal, so a rule that gives nothing on either side must
        // fail here.
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, expected[i]);
    }
}
