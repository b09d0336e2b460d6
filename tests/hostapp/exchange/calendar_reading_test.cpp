// Reading iCalendar files into entries in the stored forms: time zones,
// all-day and open-ended events, texts that GBK cannot hold or that are too
// long, the structure checks that refuse broken files as a whole, a corpus of
// files, and a long random run of damaged files.
#include "forms/stored_forms.h"
#include "hostapp/exchange/ical_reader.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <random>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testsupport::g;

namespace {

// Inside the tests of this fixture the plain name CalendarReading means the fixture itself, so the
// reader's result type has to be written exchange::CalendarReading throughout.
class CalendarReading : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, and leaves TZ set when the suite ends.
    // Expected times in these tests therefore count on a fixed +08:00 without summer time;
    // CalendarShapes below sets a zone of its own around each of its tests and puts the former one
    // back.
    static void SetUpTestSuite() {
        // The system's zone decides the local times the entries get.
        setenv("TZ", "Asia/Shanghai", 1);
        // Makes the C library take up the changed TZ at once. localtime() would do so by itself,
        // but localtime_r() need not, so without this call conversions could still use the zone
        // the process started with.
        tzset();
    }
};

// The argument may hold any components, time zones as well as events, but has to consist of whole
// lines ending in CRLF: the closing END is put straight behind it and would otherwise become part
// of the last property.
std::string calendar(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

// The body must end in CRLF as well. Since the UID is fixed, two events built here and put in one
// calendar share it, which is what ties a RECURRENCE-ID event to its series; tests that need
// unrelated events write out their own VEVENT.
std::string event(const std::string& body) { return "BEGIN:VEVENT\r\nUID:u1\r\n" + body + "END:VEVENT\r\n"; }

// Summer time from the last Sunday of March to the last Sunday of October. The offsets decide the
// expected values: 10:00 on 1 July 2026 is +02:00, so 08:00Z and 16:00 in Shanghai, while 10:00 on
// 15 January is +01:00, so 09:00Z and 17:00.
const char* kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// The same rules under a name of the file's own.
std::string office() {
    // The 13 is the length of "Europe/Berlin", which stands once in the text. If kBerlin gets
    // another TZID, both the name and the length here have to follow; a name that is not found
    // makes replace() throw.
    std::string zone = kBerlin;
    zone.replace(zone.find("Europe/Berlin"), 13, "Office");
    return zone;
}

// An entry has one date and two times within that day, so ends are fitted into it. An end on a
// later day becomes 23:59. An end before the start is replaced by start plus one hour: 10:00 gives
// 11:00, but 23:30 would give 00:30 of the next day and stops at 23:59. A missing end is a
// different case and gives the start itself.
TEST_F(CalendarReading, EventsBecomeEntriesInTheStoredFormsOfTheLocalZone) {
    struct Case {
        const char* name;
        std::string text;
        const char* date;  // UTF-8
        const char* start;
        const char* end;
    } cases[] = {
        {"UTC time", calendar(event("DTSTART:20260101T000000Z\r\nDTEND:20260101T013000Z\r\nSUMMARY:a\r\n")),
         "2026年1月1日", "08:00", "09:30"},
        {"UTC time on the local day after", calendar(event("DTSTART:20251231T170000Z\r\nDTEND:20251231T180000Z\r\n")),
         "2026年1月1日", "01:00", "02:00"},
        {"zone of the file (summer time)",
         calendar(std::string(kBerlin) + event("DTSTART;TZID=Europe/Berlin:20260701T100000\r\n"
                                               "DTEND;TZID=Europe/Berlin:20260701T110000\r\n")),
         "2026年7月1日", "16:00", "17:00"},
        {"zone of the file given after the event (a name libical does not know)",
         calendar(event("DTSTART;TZID=Office:20260115T100000\r\nDTEND;TZID=Office:20260115T113000\r\n") + office()),
         "2026年1月15日", "17:00", "18:30"},
        {"floating time", calendar(event("DTSTART:20260105T083000\r\nDTEND:20260105T091500\r\n")), "2026年1月5日",
         "08:30", "09:15"},
        {"all day", calendar(event("DTSTART;VALUE=DATE:20261231\r\nDTEND;VALUE=DATE:20270101\r\n")), "2026年12月31日",
         "00:00", "23:59"},
        // RFC 5545 3.6.1: without DTEND or DURATION an event ends at its start.
        {"no end: ends at its start", calendar(event("DTSTART:20260105T083000\r\n")), "2026年1月5日", "08:30", "08:30"},
        {"end before start late in the day: one hour, up to 23:59",
         calendar(event("DTSTART:20260105T233000\r\nDTEND:20260105T220000\r\n")), "2026年1月5日", "23:30", "23:59"},
        {"duration", calendar(event("DTSTART:20260105T083000\r\nDURATION:PT45M\r\n")), "2026年1月5日", "08:30",
         "09:15"},
        {"ends on a later day", calendar(event("DTSTART:20260105T220000\r\nDTEND:20260106T010000\r\n")), "2026年1月5日",
         "22:00", "23:59"},
        {"end before start", calendar(event("DTSTART:20260105T100000\r\nDTEND:20260105T090000\r\n")), "2026年1月5日",
         "10:00", "11:00"},
        {"names folded in two",
         calendar(event("DTST\r\n ART:20260105T083000\r\nDTEND;VA\r\n LUE=DATE-TIME:2026010\r\n\t5T091500\r\n")),
         "2026年1月5日", "08:30", "09:15"},
        {"lower-case names, LF line ends",
         "begin:vcalendar\nversion:2.0\nbegin:vevent\nuid:x\ndtstart:20260228T070000\n"
         "end:vevent\nend:vcalendar\n",
         "2026年2月28日", "07:00", "07:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const exchange::CalendarReading r = exchange::readCalendar(c.text);
        // An ASSERT leaves the whole test, not just this case, which is needed here and on the
        // next check: reading events[0] of an empty result would be undefined.
        ASSERT_TRUE(r.ok) << testsupport::u(r.error);
        ASSERT_EQ(r.events.size(), 1u);
        const exchange::Entry& e = r.events[0].entry;
        // The date is stored with Chinese characters in GBK, so it goes through u() before it is
        // compared with the UTF-8 of the table. The times are plain ASCII and can be compared as
        // they are.
        EXPECT_EQ(testsupport::u(e.storedDate), c.date);
        EXPECT_EQ(e.start, c.start);
        EXPECT_EQ(e.end, c.end);
    }
}

TEST_F(CalendarReading, TextsFlagsAndKindsAreKeptInWhatGbkAndTheColumnsHold) {
    std::string fortyCharacters;
    // This character is BF 5C in GBK, so its second byte equals a backslash. Handling escapes or
    // cuts byte by byte on the converted text would damage it, which is why it stands next to an
    // escaped comma below. Forty of them are 120 bytes in UTF-8 and 80 in GBK, well past the
    // title's 30.
    for (int i = 0; i < 40; ++i) fortyCharacters += "縗";
    const std::string text = calendar(
        event("DTSTART:20260105T083000\r\nSUMMARY:会议😀，縗\\, \\\"引号\\\"\r\nDESCRIPTION:第一行\\n第二行\\;完\r\n"
              "CATEGORIES:个人事务\r\nPRIORITY:1\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\n"
              "DESCRIPTION:x\r\nEND:VALARM\r\n") +
        "BEGIN:VEVENT\r\nUID:u2\r\nDTSTART:20260105T083000\r\nSUMMARY:" + fortyCharacters +
        "\r\nPRIORITY:5\r\nCATEGORIES:工作事务,其他\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:u3\r\nDTSTART:20260105T083000\r\nSUMMARY:a" + fortyCharacters + "\r\nEND:VEVENT\r\n");
    // Three events cover three ways a title can end: the first fits, the second fills the column
    // exactly, and the third is shifted by one byte so that the limit falls inside a character.
    const exchange::CalendarReading r = exchange::readCalendar(text);
    ASSERT_TRUE(r.ok) << testsupport::u(r.error);
    for (const auto& e : r.events) std::cerr << "DBG " << e.entry.start << " " << (e.series ? 1 : 0) << "\n";
    ASSERT_EQ(r.events.size(), 3u);
    const exchange::Entry& first = r.events[0].entry;
    EXPECT_EQ(r.events[0].uid, "u1");
    // The emoji has no GBK form and becomes one question mark, though it takes four bytes in
    // UTF-8. The escapes are resolved too, including \" before the quotation marks.
    EXPECT_EQ(testsupport::u(first.title), "会议?，縗, \"引号\"");
    EXPECT_EQ(testsupport::u(first.content), "第一行\n第二行;完");
    // Kind comes from CATEGORIES: 个人事务 gives "1" here, and 工作事务 gives "0" in the second event
    // although another category follows it. The attention flag goes with the priority, set for 1
    // and not for 5.
    EXPECT_EQ(first.kind, "1");
    EXPECT_TRUE(first.remind);
    EXPECT_TRUE(first.attention);
    const exchange::Entry& second = r.events[1].entry;
    EXPECT_EQ(second.title.size(), 30u);  // 15 whole characters
    // The limit counts GBK bytes but this string is UTF-8: 15 characters are 30 bytes in the one
    // and 45 in the other.
    EXPECT_EQ(testsupport::u(second.title), std::string(fortyCharacters, 0, 15 * 3));
    EXPECT_EQ(second.kind, "0");
    EXPECT_FALSE(second.remind);
    EXPECT_FALSE(second.attention);
    // "a" and 14 characters make 29 bytes: the 15th would split.
    EXPECT_EQ(r.events[2].entry.title.size(), 29u);
    EXPECT_EQ(r.replacedCharacters, 1);
    // The titles of the second and third events. The first event's texts fit, so replacing a
    // character does not count as cutting.
    EXPECT_EQ(r.cutTexts, 2);
}

// A recurring event comes as one series after the file's other events, an
// instance of it (the same UID, every event here has) in place of its
// occurrence; events without a start are counted.
TEST_F(CalendarReading, SeriesComeLastAndEventsWithoutAStartAreCountedNotRead) {
    // Five VEVENTs give two results: the first two make one series, the next two have no usable
    // start, and the last is an ordinary event because it has no RECURRENCE-ID, even though it
    // shares the UID. DTSTART:garbage counts the same as a missing DTSTART and does not make the
    // file fail.
    const exchange::CalendarReading r = exchange::readCalendar(
        calendar(event("DTSTART:20260105T083000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n") +
                 event("DTSTART:20260112T093000\r\nRECURRENCE-ID:20260112T083000\r\n") + event("SUMMARY:no start\r\n") +
                 event("DTSTART:garbage\r\n") + event("DTSTART:20260105T103000\r\n")));
    ASSERT_TRUE(r.ok) << testsupport::u(r.error);
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].entry.start, "10:30");
    EXPECT_FALSE(r.events[0].series);
    // Has to hold before the series is dereferenced on the next line, so it is an ASSERT where the
    // check before it is an EXPECT.
    ASSERT_TRUE(r.events[1].series);
    const exchange::ImportedSeries& s = *r.events[1].series;
    EXPECT_EQ(s.rrule, "FREQ=WEEKLY;COUNT=3");
    ASSERT_EQ(s.rows.size(), 3u);
    // Each row is flattened to the original time, the entry's start and a mark, so that one
    // comparison covers number, order and content. The middle row shows why both times are kept:
    // the instance was moved to 09:30, but its original time stays 08:30, the occurrence it
    // replaces.
    std::vector<std::string> rows;
    for (const auto& row : s.rows)
        rows.push_back(row.original.toString("MM-dd HH:mm").toStdString() + " " + row.entry.start +
                       (row.changed ? " changed" : ""));
    EXPECT_EQ(rows, (std::vector<std::string>{"01-05 08:30 08:30", "01-12 08:30 09:30 changed", "01-19 08:30 08:30"}));
    EXPECT_EQ(r.badRules, 0);
    EXPECT_EQ(r.withoutStart, 2);
}

TEST_F(CalendarReading, BrokenFilesAreRefusedAsAWhole) {
    // Most cases are this sound file with one thing wrong. Taking 6 bytes off the end, for
    // example, leaves "END:VCALE" as the last line. The binary case needs its length given,
    // because a string built from the bare literal would stop at the first NUL.
    const std::string good = calendar(event("DTSTART:20260105T083000\r\n"));
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"blank lines", "\r\n\r\n"},
        {"not iCalendar", "编号,日程日期\r\n1,2026年1月5日\r\n"},
        {"cut off in an event", good.substr(0, good.find("END:VEVENT"))},
        {"calendar not closed", good.substr(0, good.find("END:VCALENDAR"))},
        {"cut inside a line", good.substr(0, good.size() - 6)},
        {"END without BEGIN", "BEGIN:VCALENDAR\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
        {"ends crossed", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VCALENDAR\r\nEND:VEVENT\r\n"},
        {"something after the end", good + "BEGIN:VEVENT\r\n"},
        {"a property after the end", good + "SUMMARY:x\r\n"},
        {"a folded line after the end", good + " x\r\n"},
        {"a second calendar cut off", good + "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\n"},
        {"binary", std::string("BEGIN:VCALENDAR\r\n\0\0\0END:VCALENDAR\r\n", 34)},
        {"begins with a folded line", " BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"},
        {"nested without end", "BEGIN:VCALENDAR\r\n" + std::string(40, 'x') + "\r\n" +
                                   [] {
                                       // A hundred components opened and not one closed, so both
                                       // the depth and the missing ends are put before the
                                       // structure check.
                                       std::string s;
                                       for (int i = 0; i < 100; ++i) s += "BEGIN:X\r\n";
                                       return s;
                                   }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const exchange::CalendarReading r = exchange::readCalendar(c.text);
        // A refusal has three parts: not ok, a reason to show, and no events. The last matters for
        // cases such as a second calendar cut off, where a complete event has already gone by
        // before the damage is met.
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(r.events.empty());
    }
    // The counterpart to the cases above: the undamaged text is accepted, so the refusals come
    // from the damage and not from something in the common base.
    EXPECT_TRUE(exchange::readCalendar(good).ok);
}

// Files in the shapes other programs write them: several calendars in one
// file, zone names without their VTIMEZONE (IANA, Windows, Lightning's and
// libical's prefixes), local times in a daylight-saving gap and overlap, "€".
// Each row gives the entries expected, in file order, under TZ=Europe/Berlin.
class CalendarShapes : public ::testing::Test {
protected:
    // Runs before each test, unlike the suite-wide setting of CalendarReading, and TearDown undoes
    // it. Tests of both fixtures can then run in one process in whatever order.
    void SetUp() override {
        const char* was = std::getenv("TZ");
        hadZone_ = was != nullptr;
        // The value is copied before setenv() is called, since the pointer from getenv() may no
        // longer be valid after the environment changes.
        savedZone_ = was ? was : "";
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        // Unset and empty are kept apart through hadZone_: an empty TZ means UTC to the C library,
        // an unset one the system's default zone, so restoring "" for a variable that was not
        // there would change the zone.
        if (hadZone_) setenv("TZ", savedZone_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string savedZone_;
};

// Summer time from the second Sunday of March to the first Sunday of November, changing at 02:00
// local time. In 2027 these are 14 March and 7 November, the days used for the gap and the
// overlap. Europe changes on 28 March and 31 October, so on both days Berlin is at +01:00.
const char* kNewYork = "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\n"
                       "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nDTSTART:20070311T020000\r\n"
                       "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\n"
                       "BEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nDTSTART:20071104T020000\r\n"
                       "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// A zone's rules under another TZID.
std::string named(const char* zone, const std::string& name) {
    std::string text = zone;
    // Points just behind the first "TZID:", whose 5 characters are skipped; what follows up to the
    // line end is replaced. The zone text must contain such a line, as find() is not checked, but
    // unlike in office() the old name may have any length.
    const std::size_t at = text.find("TZID:") + 5;
    text.replace(at, text.find("\r\n", at) - at, name);
    return text;
}

TEST_F(CalendarShapes, EveryEventComesInAtItsTimeOrIsCounted) {
    // The defaults let a row stop early, but they do not all mean "not checked": a row without
    // content leaves the content alone, while a row without a location demands an empty one, and
    // one without an alarm demands that no reminder is set.
    struct Expected {
        const char* date;  // UTF-8
        const char* start;
        const char* end;
        const char* title;              // UTF-8
        const char* content = nullptr;  // UTF-8; not looked at when null
        const char* location = "";      // UTF-8
        std::optional<int> lead{};      // the alarm's own lead in minutes
        bool remind = false;            // an alarm without a lead of its own
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Expected> entries;
        // unknownZone counts events, not times. Of the three events in "names found nowhere", one
        // has an unknown name at its start, one at both ends and one at its end, and the count is
        // 3.
        int unknownZone, replaced;
        // Left empty, this demands that nothing was dropped, since the maps are compared whole.
        std::map<std::string, int> dropped{};  // properties not imported, by name
    };
    // Start and end are given with whatever follows the property name, so they must begin with ":"
    // or with a parameter such as ";TZID=Office:". The title is also the UID; titles within a
    // calendar must differ or the events would share one.
    const auto timed = [](const std::string& start, const std::string& end, const std::string& title) {
        return "BEGIN:VEVENT\r\nUID:" + title + "\r\nDTSTART" + start + "\r\nDTEND" + end + "\r\nSUMMARY:" + title +
               "\r\nEND:VEVENT\r\n";
    };
    // Zones hold for their own calendar: "b" uses New York's rules, 09:00 being 14:00Z and 15:00
    // in Berlin, while "d" finds no Office in the third calendar and keeps 09:00 as local time. A
    // time in a gap takes the offset from before the change: 02:30 in Berlin on 28 March 2027 is
    // 01:30Z, shown as 03:30. In the overlap, 01:30 EDT to 02:30 EST lasts two hours. Alarm leads
    // are measured from the start: 15 minutes before the end of a one-hour event is 45 minutes
    // after its start, so -45.
    const Case cases[] = {
        {"two calendars, each with its own zone of the same name",
         calendar(office() + timed(";TZID=Office:20270203T090000", ";TZID=Office:20270203T100000", "a")) + "\r\n" +
             calendar(named(kNewYork, "Office") +
                      timed(";TZID=Office:20270203T090000", ";TZID=Office:20270203T100000", "b") +
                      timed(":20270204T080000Z", ":20270204T083000Z", "c")) +
             calendar(timed(";TZID=Office:20270203T090000", ";TZID=Office:20270203T100000", "d")),
         {{"2027年2月3日", "09:00", "10:00", "a"},
          {"2027年2月3日", "15:00", "16:00", "b"},
          {"2027年2月4日", "09:00", "09:30", "c"},
          {"2027年2月3日", "09:00", "10:00", "d"}},
         1,
         0},
        {"IANA name without VTIMEZONE",
         calendar(timed(";TZID=Asia/Shanghai:20270203T090000", ";TZID=Asia/Shanghai:20270203T100000", "s")),
         {{"2027年2月3日", "02:00", "03:00", "s"}},
         0,
         0},
        {"Windows name, quoted, without VTIMEZONE",
         calendar(
             timed(";TZID=\"China Standard Time\":20270203T090000", ";TZID=\"China Standard Time\":20270203T093000",
                   "w") +
             timed(";TZID=Eastern Standard Time:20270701T090000", ";TZID=Eastern Standard Time:20270701T100000", "e")),
         {{"2027年2月3日", "02:00", "02:30", "w"}, {"2027年7月1日", "15:00", "16:00", "e"}},
         0,
         0},
        {"Lightning's and libical's prefixes",
         calendar(timed(";TZID=/mozilla.org/20070129_1/America/New_York:20270203T090000",
                        ";TZID=/mozilla.org/20070129_1/America/New_York:20270203T100000", "m") +
                  timed(";TZID=/softwarestudio.org/Olson_20011030_5/America/Argentina/Buenos_Aires:20270203T090000",
                        ";TZID=/softwarestudio.org/Olson_20011030_5/America/Argentina/Buenos_Aires:20270203T100000",
                        "o") +
                  timed(";TZID=/freeassociation.sourceforge.net/Tzfile/Asia/Tokyo:20270203T090000",
                        ";TZID=/freeassociation.sourceforge.net/Tzfile/Asia/Tokyo:20270203T100000", "f")),
         {{"2027年2月3日", "15:00", "16:00", "m"},
          {"2027年2月3日", "13:00", "14:00", "o"},
          {"2027年2月3日", "01:00", "02:00", "f"}},
         0,
         0},
        {"names found nowhere: local time, counted",
         calendar(timed(";TZID=Nowhere/Unknown:20270203T090000", ":20270203T100000", "n") +
                  timed(";TZID=../../etc/passwd:20270203T090000", ";TZID=../../etc/passwd:20270203T100000", "p") +
                  timed(":20270203T090000", ";TZID=Mars Standard Time:20270203T100000", "q")),
         {{"2027年2月3日", "09:00", "10:00", "n"},
          {"2027年2月3日", "09:00", "10:00", "p"},
          {"2027年2月3日", "09:00", "10:00", "q"}},
         3,
         0},
        {"gap and overlap in the file's zone",
         calendar(std::string(kNewYork) +
                  timed(";TZID=America/New_York:20270314T023000", ";TZID=America/New_York:20270314T033000", "gap") +
                  timed(";TZID=America/New_York:20271107T013000", ";TZID=America/New_York:20271107T023000", "twice") +
                  timed(";TZID=America/New_York:20290311T023000", ";TZID=America/New_York:20290311T040000", "later")),
         // 02:30 in the gap is 07:30Z, as its end 03:30 (so it gets an hour);
         // 01:30 the first time is 05:30Z (EDT).
         {{"2027年3月14日", "08:30", "09:30", "gap"},
          {"2027年11月7日", "06:30", "08:30", "twice"},
          {"2029年3月11日", "08:30", "09:00", "later"}},
         0,
         0},
        {"gap and overlap in the system's zone database",
         calendar(timed(";TZID=America/New_York:20270314T023000", ";TZID=America/New_York:20270314T033000", "gap") +
                  timed(";TZID=America/New_York:20271107T013000", ";TZID=America/New_York:20271107T023000", "twice") +
                  timed(";TZID=Europe/Berlin:20270328T023000", ";TZID=Europe/Berlin:20270328T033000", "here")),
         {{"2027年3月14日", "08:30", "09:30", "gap"},
          {"2027年11月7日", "06:30", "08:30", "twice"},
          {"2027年3月28日", "03:30", "04:30", "here"}},
         0,
         0},
        {"far in the future in the file's zone",
         calendar(std::string(kBerlin) +
                  timed(";TZID=Europe/Berlin:29000701T100000", ";TZID=Europe/Berlin:29000701T110000", "summer") +
                  timed(";TZID=Europe/Berlin:29291215T100000", ";TZID=Europe/Berlin:29291215T110000", "winter")),
         {{"2900年7月1日", "10:00", "11:00", "summer"}, {"2929年12月15日", "10:00", "11:00", "winter"}},
         0,
         0},
        {"euro sign in title and content",
         calendar("BEGIN:VEVENT\r\nUID:eur\r\nDTSTART:20270203T090000\r\nSUMMARY:价格 €5 会议\r\n"
                  "DESCRIPTION:共 €12，含税\r\nEND:VEVENT\r\n"),
         {{"2027年2月3日", "09:00", "09:00", "价格 ?5 会议"}},
         0,
         2},
        // What other programs put beside the times: a place, an alarm of their
        // own lead, blanks around the texts, and properties the import does
        // not take, counted by name (bookkeeping such as DTSTAMP is not).
        {"Outlook: a place, an alarm 30 minutes before, attendees",
         calendar("BEGIN:VEVENT\r\nUID:o1\r\nDTSTAMP:20270101T000000Z\r\nCLASS:PUBLIC\r\n"
                  "DTSTART;TZID=Europe/Berlin:20270203T090000\r\nDTEND;TZID=Europe/Berlin:20270203T100000\r\n"
                  "SUMMARY: 空格 结尾 \r\nDESCRIPTION:  两头\\n有空格  \r\nLOCATION:三楼会议室\r\n"
                  "ORGANIZER;CN=王:mailto:w@example.com\r\nATTENDEE;CN=李:mailto:l@example.com\r\n"
                  "ATTENDEE;CN=\"赵, 六\":mailto:z@example.com\r\nURL:https://example.com/m\r\n"
                  "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\nDESCRIPTION:Reminder\r\nEND:VALARM\r\n"
                  "END:VEVENT\r\n"),
         {{"2027年2月3日", "09:00", "10:00", " 空格 结尾 ", "  两头\n有空格  ", "三楼会议室", 30}},
         0,
         0,
         {{"ATTENDEE", 2}, {"CLASS", 1}, {"ORGANIZER", 1}, {"URL", 1}}},
        {"Google: an alarm a day before, an escaped place, an attachment",
         calendar("BEGIN:VEVENT\r\nUID:g1\r\nDTSTART:20270203T130000Z\r\nDTEND:20270203T140000Z\r\n"
                  "SUMMARY:评审\r\nLOCATION:Room 3\\, Building A\\; 北楼\r\nATTACH:https://example.com/a.pdf\r\n"
                  "SEQUENCE:2\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P1D\r\nEND:VALARM\r\nEND:VEVENT\r\n"),
         {{"2027年2月3日", "14:00", "15:00", "评审", "", "Room 3, Building A; 北楼", 24 * 60}},
         0,
         0,
         {{"ATTACH", 1}}},
        {"alarms related to the end and at a moment of their own",
         calendar("BEGIN:VEVENT\r\nUID:r1\r\nDTSTART:20270203T090000\r\nDTEND:20270203T100000\r\nSUMMARY:end\r\n"
                  "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;RELATED=END:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
                  "BEGIN:VEVENT\r\nUID:r2\r\nDTSTART:20270203T080000Z\r\nSUMMARY:at\r\n"
                  "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20270203T075000Z\r\nEND:VALARM\r\n"
                  "END:VEVENT\r\n"
                  "BEGIN:VEVENT\r\nUID:r3\r\nDTSTART:20270203T110000\r\nSUMMARY:no trigger\r\n"
                  "BEGIN:VALARM\r\nACTION:AUDIO\r\nEND:VALARM\r\nEND:VEVENT\r\n"),
         {{"2027年2月3日", "09:00", "10:00", "end", "", "", -45},
          {"2027年2月3日", "09:00", "09:00", "at", "", "", 10},
          {"2027年2月3日", "11:00", "11:00", "no trigger", "", "", std::nullopt, true}},
         0,
         0},
        {"the year 3000 and after, as the window takes them",
         calendar(
             "BEGIN:VEVENT\r\nUID:y1\r\nDTSTART:30000101T090000\r\nDTEND:30000101T100000\r\nSUMMARY:3000\r\n"
             "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:y2\r\nDTSTART;VALUE=DATE:30010615\r\nSUMMARY:3001\r\nEND:VEVENT\r\n"
             "BEGIN:VEVENT\r\nUID:y3\r\nDTSTART:99991231T220000Z\r\nDTEND:99991231T223000Z\r\nSUMMARY:9999\r\n"
             "END:VEVENT\r\n"),
         {{"3000年1月1日", "09:00", "10:00", "3000"},
          {"3001年6月15日", "00:00", "23:59", "3001"},
          {"9999年12月31日", "23:00", "23:30", "9999"}},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const exchange::CalendarReading r = exchange::readCalendar(c.text);
        ASSERT_TRUE(r.ok) << testsupport::u(r.error);
        // Must stop the test on a difference, because the loop below indexes both lists with the
        // same number.
        ASSERT_EQ(r.events.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            SCOPED_TRACE(i);
            const exchange::Entry& e = r.events[i].entry;
            EXPECT_EQ(testsupport::u(e.storedDate), c.entries[i].date);
            EXPECT_EQ(e.start, c.entries[i].start);
            EXPECT_EQ(e.end, c.entries[i].end);
            EXPECT_EQ(testsupport::u(e.title), c.entries[i].title);
            if (c.entries[i].content) {
                EXPECT_EQ(testsupport::u(e.content), c.entries[i].content);
            }
            EXPECT_EQ(testsupport::u(e.location), c.entries[i].location);
            EXPECT_EQ(e.remindLead, c.entries[i].lead);
            // An alarm sets the flag whether or not it has a lead. The one without a TRIGGER gives
            // remind with an empty remindLead, so the two fields cannot be derived from each other
            // in both directions.
            EXPECT_EQ(e.remind, c.entries[i].lead.has_value() || c.entries[i].remind);
        }
        EXPECT_EQ(r.unknownZone, c.unknownZone);
        EXPECT_EQ(r.droppedProperties, c.dropped);
        // The euro case expects 2, one sign in the title and one in the content, so replacements
        // are added up over the texts of an event.
        EXPECT_EQ(r.replacedCharacters, c.replaced);
    }
}

// Every file of the corpus: "good-*" files are read, "bad-*" files refused;
// none crashes. Files that once broke the reader are kept here.
TEST_F(CalendarReading, CorpusFilesAreReadOrRefused) {
    // The directory macro has to be a string literal supplied by the build, since it is joined
    // with "/corpus" at compile time.
    const QDir corpus(QStringLiteral(OA_EXCHANGE_TEST_DIR "/corpus"));
    const QStringList names = corpus.entryList({"*.ics"}, QDir::Files, QDir::Name);
    // Without this check a missing or moved directory would let the test pass with no file read.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const exchange::CalendarReading r =
            exchange::readCalendarFile(QFile::encodeName(corpus.filePath(name)).toStdString());
        // The prefix alone decides what is expected: a file whose name does not begin with "good-"
        // must be refused, whatever else it is called. A new sample therefore has to be named by
        // the outcome it should have.
        EXPECT_EQ(r.ok, name.startsWith("good-")) << testsupport::u(r.error);
        if (name.startsWith("good-")) {
            EXPECT_FALSE(r.events.empty());
        }
    }
}

// A long random run over damaged copies of a sound file: cut, bytes changed,
// lines repeated or dropped. Nothing crashes or hangs, a refused file gives a
// reason, a read file gives no more events than it has.
TEST_F(CalendarReading, DamagedFilesNeverBreakTheReader) {
    std::string events;
    // Twelve events with differing starts against one fixed end: event 11 starts on 3 January at
    // 01:30, event 8 on 9 January at 08:30, after the end on 5 January. The undamaged text thus
    // already has ends on later days and ends before the start, besides folded lines, alarms and
    // escapes.
    for (int i = 0; i < 12; ++i)
        events += "BEGIN:VEVENT\r\nUID:e" + std::to_string(i) + "\r\nDTSTART;TZID=Europe/Berlin:2026010" +
                  std::to_string(1 + i % 9) + "T0" + std::to_string(i % 10) +
                  "3000\r\nDTEND:20260105T100000Z\r\nSUMMARY:会议，縗\\, 第" + std::to_string(i) +
                  "\r\nDESCRIPTION:第一行\\n第二行\r\n CONTINUED\r\nCATEGORIES:个人事务\r\nPRIORITY:" +
                  std::to_string(i % 9) + "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n"
                  "END:VEVENT\r\n";
    const std::string sound = calendar(std::string(kBerlin) + events);
    // With a fixed seed a build makes the same damage on each run, so the round number in a
    // failure message is enough to come back to it. Adding or removing a draw changes the damage
    // of the rounds that follow.
    std::mt19937 random(20261226);
    const char pieces[] = ":;=,\\\r\n \"BEGINENDVEVENTVCALENDARDTSTARTZT0123456789\xE7\xB8\x97\xFF";
    for (int round = 0; round < 20000; ++round) {
        std::string text = sound;
        const int changes = 1 + static_cast<int>(random() % 8);
        // A cut at position 0 empties the text. The loop then has to end, because the next line
        // takes a remainder by the text's size.
        for (int k = 0; k < changes && !text.empty(); ++k) {
            const std::size_t at = random() % text.size();
            switch (random() % 5) {
            case 0: text.resize(at); break;
            // The "- 1" keeps the terminating NUL of the array out of the draw.
            case 1: text[at] = pieces[random() % (sizeof pieces - 1)]; break;
            case 2: text.insert(at, 1, pieces[random() % (sizeof pieces - 1)]); break;
            // substr() makes a copy first, so a piece of the text can be inserted into the text
            // itself. It is up to 199 bytes long, enough to bring in further BEGIN and END lines,
            // and is shortened at the end of the text.
            case 3: text.insert(at, text.substr(random() % text.size(), random() % 200)); break;
            default: text.erase(at, random() % 120); break;
            }
        }
        const exchange::CalendarReading r = exchange::readCalendar(text);
        if (r.ok) {
            // The sound file has 12 events; the 40 on top leave room for those that inserted
            // copies add. Recurring events with unusable rules and events without a start are
            // counted in, since they are reported apart from the list.
            EXPECT_LE(r.events.size() + r.badRules + r.withoutStart, 12u + 40u) << round;
            for (const exchange::ImportedEvent& e : r.events) {
                EXPECT_LE(e.entry.title.size(), forms::kTitleBytes);
                // The prefix within the title's own length must be the title itself. This is the
                // check that no title ends in half a character, which the length limit alone would
                // not show.
                EXPECT_EQ(gbk::prefixWithin(e.entry.title, e.entry.title.size()).size(), e.entry.title.size());
            }
        } else {
            EXPECT_FALSE(r.error.empty()) << round;
        }
        // EXPECT lets the loop go on, so this ends the run at the first bad round instead of
        // repeating similar failures for the rest of the 20000.
        if (::testing::Test::HasFailure()) break;
    }
}

// A file is read a piece at a time, twice (the structure, then the events):
// one larger than any limit there was (256 MB) comes in whole, and one that
// changes between the two readings stops with an error instead of giving
// events of another file.
TEST_F(CalendarReading, FilesOfAnySizeAreReadAPieceAtATime) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("大.ics");
    {
        // The inner block closes the file, and so writes out what is buffered, before the reader
        // opens it by name.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260105T083000\r\nSUMMARY:前\r\n"
            "X-FILL:");
        const QByteArray piece(1 << 20, 'x');
        // 300 pieces of 1 MiB make one single line of about 300 MB, so reading line by line would
        // not be enough to keep memory small.
        for (int i = 0; i < 300; ++i) file.write(piece);
        file.write("\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTART:20260106T083000\r\nSUMMARY:后\r\nEND:VEVENT\r\n"
                   "END:VCALENDAR\r\n");
    }
    const exchange::CalendarReading r = exchange::readCalendarFile(QFile::encodeName(path).toStdString());
    ASSERT_TRUE(r.ok) << testsupport::u(r.error);
    ASSERT_EQ(r.events.size(), 2u);
    // The event behind the huge line has to come out whole, which shows that the reader finds its
    // place again after skipping the filler; the filler counts as one dropped property however
    // long it is.
    EXPECT_EQ(testsupport::u(r.events[1].entry.title), "后");
    EXPECT_EQ(r.droppedProperties, (std::map<std::string, int>{{"X-FILL", 1}}));

    // Once an event holds 8 MB, only the start of each further line is held
    // (its first 256 bytes, folded or not): the reading stays within bounds.
    std::string filler;
    // 600 lines of 16009 bytes are about 9.6 MB, so the event is already past 8 MB when the
    // description begins. With fewer or shorter lines the description would be held normally and
    // the check on its length would fail.
    for (int i = 0; i < 600; ++i) filler += "X-FILL:" + std::string(16000, 'f') + "\r\n";
    std::string folded = "DESCRIPTION:";
    for (int i = 0; i < 1000; ++i) folded += std::string(70, 'd') + "\r\n ";
    const exchange::CalendarReading bounded =
        exchange::readCalendar(calendar(event("DTSTART:20260105T083000\r\n" + filler + folded + "end\r\n")));
    ASSERT_TRUE(bounded.ok) << testsupport::u(bounded.error);
    ASSERT_EQ(bounded.events.size(), 1u);
    // "DESCRIPTION:" takes 12 of the 256 bytes, leaving 244. Line breaks and the blanks of the
    // folding are not counted: the text comes from three pieces of 70 and 34 bytes of the fourth.
    EXPECT_EQ(bounded.events[0].entry.content, std::string(256 - 12, 'd'));
    // Lines held in part still count, as their names stand at the start.
    EXPECT_EQ(bounded.droppedProperties, (std::map<std::string, int>{{"X-FILL", 600}}));

    const QString small = folder.filePath("变.ics");
    // Opening for writing empties the file, so a second call replaces the content under the same
    // path, and the file is closed when the lambda returns. A failing ASSERT in here leaves just
    // the lambda, not the test.
    const auto write = [&](const std::string& text) {
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    };
    write(calendar(event("DTSTART:20260105T083000\r\nSUMMARY:一\r\n") + event("DTSTART:20260105T093000\r\n")));
    // Constructing the object does the first reading, of the structure; next() does the second.
    // The tag marks the string as a path. The empty error on the next line shows that the first
    // reading accepted the file, so what comes later is due to the change.
    exchange::CalendarEvents events(QFile::encodeName(small).toStdString(), exchange::CalendarEvents::FromFile{});
    ASSERT_EQ(events.error(), "");
    write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:x\r\nDTSTART:20260105T083000\r\n");  // cut off
    // From here on the name hides the helper event(), so texts built with it have to be made above
    // this line.
    exchange::ImportedEvent event;
    // next() returns false at the end of the file as well as on an error, so the loop alone does
    // not tell which it was; error() has to be asked afterwards.
    while (events.next(&event)) {
    }
    EXPECT_EQ(testsupport::u(events.error()), "日历文件在导入时被改变了。");
}

TEST_F(CalendarReading, LargeFilesAreReadOrRefusedWithoutHanging) {
    // 50 MB of lines in a calendar never closed: refused by its structure.
    std::string big = "BEGIN:VCALENDAR\r\n";
    // 99 bytes with its line end, so the text grows to more than half a million lines without an
    // END.
    const std::string line = "X-FILL:" + std::string(90, 'y') + "\r\n";
    while (big.size() < 50u * 1024 * 1024) big += line;
    EXPECT_FALSE(exchange::readCalendar(big).ok);
    // One event with a content of 8 MB: read, its content cut to the column.
    const exchange::CalendarReading r = exchange::readCalendar(
        calendar(event("DTSTART:20260105T083000\r\nDESCRIPTION:" + std::string(8u * 1024 * 1024, 'z') + "\r\n")));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.events.size(), 1u);
    // The text is ASCII, so the cut lands exactly on the column's size; with two-byte characters
    // it could be one byte less.
    EXPECT_EQ(r.events[0].entry.content.size(), forms::kContentBytes);

    // Lines longer than what is read of them: texts cut as the columns cut
    // them (and counted), other properties not held whole, none refused.
    std::string folded;
    // One property folded over 40000 lines: the first begins with its name, the rest with the
    // blank that marks a continuation. Unfolded, each piece adds 67 bytes in GBK, 6 for the three
    // characters, 1 for the line break and 60 for the filler.
    for (int i = 0; i < 40000; ++i)
        folded += std::string(i == 0 ? "DESCRIPTION:" : " ") + "第一行\\n" + std::string(60, 'd') + "\r\n";
    std::string commas = "X-FILL:";
    // About 3 MB in one line with a value at each comma, for a property that is not imported.
    for (int i = 0; i < 1500000; ++i) commas += "a,";
    std::string parameters = "DTSTART";
    // Puts some 800000 bytes of parameters between the name DTSTART and its value.
    for (int i = 0; i < 200000; ++i) parameters += ";X=1";
    const exchange::CalendarReading longLines = exchange::readCalendar(
        calendar(event("DTSTART:20260105T083000\r\nSUMMARY:" +
                       [] {
                           std::string t;
                           for (int i = 0; i < 1000000; ++i) t += "价";
                           return t;
                       }() +
                       "\r\n" + folded + commas + "\r\nCATEGORIES:" + std::string(500000, 'c') + ",个人事务\r\n") +
                 event(parameters + ":20260105T083000\r\nSUMMARY:x\r\n")));
    ASSERT_TRUE(longLines.ok) << testsupport::u(longLines.error);
    // The second event is missing from the list but does not make the file fail; it turns up in
    // withoutStart below.
    ASSERT_EQ(longLines.events.size(), 1u);
    const exchange::Entry& e = longLines.events[0].entry;
    EXPECT_EQ(testsupport::u(e.title), [] {
        std::string t;
        for (int i = 0; i < 15; ++i) t += "价";
        return t;
    }());
    EXPECT_EQ(e.content.size(), forms::kContentBytes);
    // Seven bytes are three characters of two bytes and the line break made from the escaped \n.
    EXPECT_EQ(testsupport::u(e.content.substr(0, 7)), "第一行\n");
    // 个人事务 stands behind a first category of 500000 bytes, so the categories have to be followed
    // well past what is kept of a long text for the kind to come out as "1".
    EXPECT_EQ(e.kind, "1");
    // The title and the content; the long X-FILL and CATEGORIES lines are not texts of the entry
    // and do not count as cut.
    EXPECT_EQ(longLines.cutTexts, 2);
    EXPECT_EQ(longLines.withoutStart, 1);  // a DTSTART whose value begins too far into its line
}

}  // namespace
