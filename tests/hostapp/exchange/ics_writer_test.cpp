// The events of an iCalendar export are written line by line by the writer
// itself: each must say what libical's own printing of the same component
// says, for texts that need escaping, long texts that need folding, and
// every optional part of an event. The lines themselves must be sound where
// libical's folding is not (it can split the CR LF that ends a line).
#include "forms/stored_forms.h"
#include "hostapp/exchange/ical_reader.h"
#include "hostapp/exchange/ics_writer.h"
#include "hostapp/exchange/writers.h"
#include "hostapp/reminders/lead.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <libical/ical.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using testsupport::g;

namespace {

constexpr const char* kZone = "Asia/Shanghai";
constexpr const char* kDatabaseId = "5d1c0f3e-0b7a-11f0-9c1e-52540012ab34";

// The component the writer once built with libical for an entry, printed by
// libical.
std::string printedByLibical(const exchange::EntryView& e, const icaltimetype& stamp) {
    icaltimezone* zone = icaltimezone_get_builtin_timezone(kZone);
    icalcomponent* event = icalcomponent_new_vevent();
    icalcomponent_add_property(event, icalproperty_new_uid(exchange::uidOf(e.id, kDatabaseId).c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(stamp));
    // A start that cannot be read gives an all-day event; there is no end
    // unless it lies after the start.
    const int startMinutes = forms::readTime(e.start).value_or(-1);
    const int endMinutes = forms::readTime(e.end).value_or(-1);
    if (startMinutes < 0) {
        icaltimetype day = icaltime_null_date();
        day.year = e.year;
        day.month = e.month;
        day.day = e.day;
        icalcomponent_add_property(event, icalproperty_new_dtstart(day));
    }
    for (const auto& [minutes, start] : {std::pair{startMinutes, true}, std::pair{endMinutes, false}}) {
        if (startMinutes < 0 || (!start && endMinutes <= startMinutes)) continue;
        icaltimetype t = icaltime_null_time();
        t.year = e.year;
        t.month = e.month;
        t.day = e.day;
        t.hour = minutes / 60;
        t.minute = minutes % 60;
        t.zone = zone;
        icalproperty* p = start ? icalproperty_new_dtstart(t) : icalproperty_new_dtend(t);
        icalproperty_add_parameter(p, icalparameter_new_tzid(kZone));
        icalcomponent_add_property(event, p);
    }
    icalcomponent_add_property(event, icalproperty_new_summary(gbk::toUtf8(e.title).c_str()));
    if (!e.content.empty())
        icalcomponent_add_property(event, icalproperty_new_description(gbk::toUtf8(e.content).c_str()));
    if (!e.location.empty())
        icalcomponent_add_property(event, icalproperty_new_location(gbk::toUtf8(e.location).c_str()));
    if (e.kind == "0" || e.kind == "1")
        icalcomponent_add_property(event, icalproperty_new_categories(gbk::toUtf8(forms::kindNameOf(e.kind)).c_str()));
    if (e.attention) icalcomponent_add_property(event, icalproperty_new_priority(1));
    if (e.remind) {
        icalcomponent* alarm = icalcomponent_new_valarm();
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description(gbk::toUtf8(e.title).c_str()));
        icaltriggertype trigger{};
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(-e.remindLead.value_or(reminders::kDefaultLeadMinutes) * 60);
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_component(event, alarm);
    }
    char* text = icalcomponent_as_ical_string_r(event);
    std::string printed(text);
    icalmemory_free_buffer(text);
    icalcomponent_free(event);
    return printed;
}

std::string unfolded(std::string text) {
    // Removes the three characters of each fold, CR LF and a space. Where libical puts a fold
    // between the CR and LF that end a line, this joins the two again, so both texts can be
    // compared wherever they were folded.
    for (std::size_t at; (at = text.find("\r\n ")) != std::string::npos;) text.erase(at, 3);
    return text;
}

// Every line of `text` ends in CR LF, has at most 75 octets, and a
// continuation never begins inside a UTF-8 sequence.
void expectSoundLines(const std::string& text) {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_NE(end, std::string::npos) << "a line without CR LF at " << from;
        const std::string line = text.substr(from, end - from);
        // The count includes the leading space of a continuation but not the CR LF.
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a bare CR or LF in " << line;
        if (line.size() > 1 && line[0] == ' ') {
            // UTF-8 continuation bytes have the top bits 10. For the bytes E4 BC 9A, a line
            // starting at BC gives 0x80 and fails, while one starting at E4 gives 0xC0 and passes.
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80) << "a fold inside a character: " << line;
        }
        from = end + 2;
    }
}

TEST(IcsWriter, EventsSayWhatLibicalPrintsAndFoldSoundly) {
    setenv("TZ", kZone, 1);
    tzset();
    std::string longGbkOnly;  // 縗 is in GBK, not in GB2312
    for (int n = 0; n < 40; ++n) longGbkOnly += g("縗");
    struct Text {
        const char* name;
        std::string title, content;  // GBK
    } texts[] = {
        {"plain", g("部门例会"), g("会议室 301")},
        {"long GBK-only text", g("縗縗縗縗縗縗縗縗縗縗縗縗縗縗縗"), longGbkOnly},
        {"commas and semicolons", g("拜访客户，讨论合同,a;b"), g(";;,,;开头和结尾,;")},
        {"backslashes, also as a GBK trail byte", g("a\\b\\\\c"), g("乗琝蚛\\n 不是换行")},
        {"line breaks", g("一\n二"), g("第一行\r\n第二行\n\n第四行\r")},
        {"quotes, tabs, colons", g("\"引号\"\t:冒号"), g("key: value; \"x\"\tend")},
        {"empty", "", ""},
        {"long ASCII with spaces", g("Weekly planning meeting with the whole team and the guests"),
         std::string(300, 'x') + " " + std::string(80, 'y')},
        // Lengths where libical splits the CR LF at the end of the line.
        {"libical's folding fault", std::string(147, 'a'), std::string(148, 'a')},
        {"libical's other folding fault", std::string(148, 'a'), std::string(147, 'a')},
    };
    std::vector<exchange::EntryView> entries;
    int i = 0;
    for (const Text& t : texts) {
        exchange::EntryView e;
        e.id = 100 + i;
        e.year = 2006;
        e.month = 1 + i % 12;
        e.day = 3 + i;
        e.start = i % 3 == 0 ? "14:30" : i % 3 == 1 ? "00:00" : "bad";
        e.end = i % 4 == 0 ? "15:05" : "08:00";
        e.kind = i % 3 == 0 ? "0" : i % 3 == 1 ? "1" : "9";
        e.title = t.title;
        e.content = t.content;
        e.remind = i % 2 == 0;
        e.attention = i % 2 == 1;
        // A place and an alarm's own lead, as an imported entry keeps them.
        if (i % 3 == 1) e.location = t.title;
        if (i % 4 == 2) e.remindLead = i % 8 == 2 ? 30 : 24 * 60;
        if (i == 8) e.remindLead = 90;
        entries.push_back(e);
        ++i;
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    exchange::WriteRequest request;
    request.path = QFile::encodeName(folder.filePath("events.ics")).toStdString();
    request.format = exchange::Format::Ics;
    request.databaseId = kDatabaseId;
    const exchange::WriteResult result = exchange::writeEntries(request, entries);
    ASSERT_TRUE(result.ok) << testsupport::u(result.error);
    EXPECT_EQ(result.written, static_cast<int>(entries.size()));
    EXPECT_EQ(result.allDay, 3) << "the starts that cannot be read";
    EXPECT_EQ(result.withoutEnd, 3) << "the ends before their starts";

    QFile file(QString::fromStdString(request.path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string written = file.readAll().toStdString();
    expectSoundLines(written);
    const std::size_t stampAt = written.find("\r\nDTSTAMP:");
    ASSERT_NE(stampAt, std::string::npos);
    const icaltimetype stamp = icaltime_from_string(written.substr(stampAt + 10, 16).c_str());
    ASSERT_FALSE(icaltime_is_null_time(stamp));

    std::size_t from = 0;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        SCOPED_TRACE(texts[n].name);
        const std::size_t begin = written.find("BEGIN:VEVENT\r\n", from);
        const std::size_t end = written.find("END:VEVENT\r\n", begin);
        ASSERT_NE(end, std::string::npos);
        from = end + 12;
        const std::string ours = written.substr(begin, from - begin);
        EXPECT_EQ(unfolded(ours), unfolded(printedByLibical(entries[n], stamp)));
    }
    // And libical's parser reads the whole file back.
    const exchange::CalendarReading again = exchange::readCalendarFile(request.path);
    EXPECT_TRUE(again.ok) << testsupport::u(again.error);
    EXPECT_EQ(again.events.size(), entries.size());
}

}  // namespace
