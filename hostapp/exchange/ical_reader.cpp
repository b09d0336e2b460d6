/*
 * Turns iCalendar text into entries, one VEVENT at a time. The constructor of CalendarEvents scans
 * the text line by line, which refuses a broken structure and notes where the events and time
 * zones lie; the zones are parsed once into a small calendar. Each next() parses an event, places
 * it in that calendar while readEvent converts it, and frees it again. Events that give no entry
 * are counted and passed over, while one libical cannot parse ends the reading with an error.
 * readCalendar and readCalendarFile collect the whole list.
 */
#include "hostapp/exchange/ical_reader.h"

#include "platform/text/gbk.h"

#include <libical/ical.h>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <memory>

using namespace gbk::literals;

namespace exchange {
namespace {

struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// `prefix` must be in capitals, since only the line's letters are raised before they are compared.
bool startsWithName(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A text of the file (UTF-8) in GBK, cut to maxBytes at a whole character;
// counts the characters GBK cannot hold and the cut.
std::string storedText(const char* utf8, std::size_t maxBytes, ReadingCounts* reading) {
    if (!utf8) return std::string();
    const std::string_view in(utf8);
    std::string out = gbk::fromUtf8(in);
    const auto questionMarks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
    // Question marks the file already had are subtracted: "a?b" with one lost character beside it
    // has two after the conversion and counts as 1. Counting bytes is enough, because 0x3F is
    // never half of a two-byte GBK character. Losses in a part cut off below are included.
    reading->replacedCharacters += static_cast<int>(questionMarks(out) - questionMarks(in));
    if (out.size() > maxBytes) {
        out = std::string(gbk::prefixWithin(out, maxBytes));
        ++reading->cutTexts;
    }
    return out;
}

// A time of the file in the system's zone.
QDateTime localDateTime(const icaltimetype& t, const QTimeZone& systemZone) {
    icaltimetype copy = t;
    // A time with a zone goes to UTC first, so that libical applies the file's own zone rules and
    // Qt has to know only UTC and the system's zone.
    if (copy.zone && copy.zone != icaltimezone_get_utc_timezone())
        copy = icaltime_convert_to_zone(copy, icaltimezone_get_utc_timezone());
    const QDate date(copy.year, copy.month, copy.day);
    const QTime time(copy.hour, copy.minute, copy.second);
    if (copy.zone == icaltimezone_get_utc_timezone())
        return QDateTime(date, time, QTimeZone::utc()).toTimeZone(systemZone);
    return QDateTime(date, time);  // floating: the local time as it is
}

// The entry an event becomes, or false when it becomes none (counted).
bool readEvent(icalcomponent* event, const QTimeZone& systemZone, ImportedEvent* imported, ReadingCounts* reading) {
    // Tested before the start time, so a recurring event without DTSTART is counted once, as
    // recurring.
    if (icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) ||
        icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) ||
        icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
        ++reading->recurring;
        return false;
    }
    if (!icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY)) {
        ++reading->withoutStart;
        return false;
    }
    const icaltimetype start = icalcomponent_get_dtstart(event);
    // A DTSTART can be present and still hold no usable time. The year limits keep the stored year
    // within the four digits readStoredDate accepts.
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start) || start.year < 1 || start.year > 9999) {
        ++reading->withoutStart;
        return false;
    }
    *imported = ImportedEvent();
    // uid and attention are set below only when the event has a UID or a priority; without the
    // reset above, an object used again would keep the last event's values.
    Entry& e = imported->entry;
    // These values stand for an all-day event, 00:00 to 23:59.
    int startMinutes = 0, endMinutes = 23 * 60 + 59;
    QDate day;
    if (start.is_date) {
        // An all-day event: the whole of its first day.
        day = QDate(start.year, start.month, start.day);
    } else {
        const QDateTime from = localDateTime(start, systemZone);
        day = from.date();
        startMinutes = from.time().hour() * 60 + from.time().minute();
        // Without a usable end the event lasts an hour, but not past the day's last minute: a
        // start at 23:30 ends at 23:59.
        endMinutes = std::min(startMinutes + 60, 23 * 60 + 59);
        if (icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY) ||
            icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
            // When there is a DURATION and no DTEND, libical works out the end from the start.
            const icaltimetype end = icalcomponent_get_dtend(event);
            if (!icaltime_is_null_time(end) && icaltime_is_valid_time(end) && !end.is_date) {
                const QDateTime to = localDateTime(end, systemZone);
                // An end that is not after the start is ignored, and the hour set above stays.
                if (to.isValid() && to > from)
                    // An event that ends on a later day ends at the day's last minute here.
                    endMinutes = to.date() > day ? 23 * 60 + 59 : to.time().hour() * 60 + to.time().minute();
            }
        }
    }
    // Tested again because the change to the system's zone can move a time near the limits out of
    // the years 1 to 9999.
    if (!day.isValid() || day.year() < 1 || day.year() > 9999) {
        ++reading->withoutStart;
        return false;
    }
    e.year = day.year();
    e.month = day.month();
    e.day = day.day();
    e.storedDate = storedDateOf(e.year, e.month, e.day);
    e.start = storedTimeOf(startMinutes);
    // When clocks are set back, a later moment can show an earlier clock time; the larger value
    // keeps the end from standing before the start.
    e.end = storedTimeOf(std::max(endMinutes, startMinutes));

    e.title = storedText(icalcomponent_get_summary(event), kTitleBytes, reading);
    e.content = storedText(icalcomponent_get_description(event), kContentBytes, reading);
    // Work unless a category contains the word for personal matters. The file's text is still
    // UTF-8 here, so the word is compared without _gbk.
    e.kind = "0";
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_CATEGORIES_PROPERTY)) {
        const char* value = icalproperty_get_categories(p);
        if (value && std::string_view(value).find("个人事务") != std::string_view::npos) e.kind = "1";
    }
    e.remind = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT) != nullptr;
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_PRIORITY_PROPERTY)) {
        const int priority = icalproperty_get_priority(p);
        e.attention = priority >= 1 && priority <= 4;  // the high priorities
    }
    if (const char* uid = icalcomponent_get_uid(event)) imported->uid = uid;
    return true;
}

// The structure check, line by line; with `zones` and `events`, also the
// texts of the calendar's own VTIMEZONEs and VEVENTs (its direct children),
// each from its BEGIN line to the end of its END line.
std::string scanCalendar(std::string_view text, std::vector<std::string_view>* zones,
                         std::vector<std::string_view>* events) {
    // parsed() hands libical a C string, which a zero byte would cut short.
    if (text.find('\0') != std::string_view::npos) return "文件不是 iCalendar 日历（含有二进制内容）。"_gbk;
    // The names of the components begun and not yet ended, outermost first. A size of 2 means a
    // direct child of the calendar.
    std::vector<std::string> open;
    bool sawCalendar = false, closedAll = false;
    std::size_t pos = 0, childBegins = 0;
    // A UTF-8 byte order mark is stepped over, or the first line would not be seen to start with
    // BEGIN.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < text.size()) {
        const std::size_t lineBegins = pos;
        std::size_t end = text.find('\n', pos);
        // The last line may lack its line feed. `pos` then goes one past the text, which is why a
        // child's end is limited to text.size() below.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.front() == ' ' || line.front() == '\t') {  // a folded line goes on
            if (!sawCalendar) return "文件不是 iCalendar 日历。"_gbk;
            continue;
        }
        if (closedAll) return "日历结束（END:VCALENDAR）之后还有内容。"_gbk;
        const bool begins = startsWithName(line, "BEGIN:");
        const bool ends = startsWithName(line, "END:");
        if (!sawCalendar) {
            if (!begins || upper(line.substr(6)) != "VCALENDAR") return "文件不是 iCalendar 日历。"_gbk;
            sawCalendar = true;
        }
        if (begins) {
            // The seventeenth component open at once is refused, before anything of the text
            // reaches libical.
            if (open.size() >= 16) return "日历的组件嵌套太深。"_gbk;
            open.push_back(upper(line.substr(6)));
            // Noted at depth 2 only, so a VALARM inside a VEVENT does not move the event's
            // beginning.
            if (open.size() == 2) childBegins = lineBegins;
        } else if (ends) {
            // Names are compared in capitals, so BEGIN:vevent is closed by END:VEVENT; an END out
            // of order is refused.
            if (open.empty() || upper(line.substr(4)) != open.back())
                return "日历的组件没有正确结束（END:"_gbk + std::string(line.substr(4)) + "）。"_gbk;
            if (open.size() == 2) {
                const std::string_view child = text.substr(childBegins, std::min(pos, text.size()) - childBegins);
                if (open.back() == "VEVENT" && events) events->push_back(child);
                else if (open.back() == "VTIMEZONE" && zones) zones->push_back(child);
            }
            open.pop_back();
            if (open.empty()) closedAll = true;
        }
    }
    if (!sawCalendar) return "文件不是 iCalendar 日历（文件是空的）。"_gbk;
    if (!open.empty()) return "日历文件不完整：BEGIN:"_gbk + open.back() + " 没有结束。"_gbk;
    return std::string();
}

// One component of the file parsed on its own; null when libical makes none
// of that kind of it.
Component parsed(std::string_view text, icalcomponent_kind kind, std::string* buffer) {
    buffer->assign(text);  // zero-terminated for the parser
    Component c(icalparser_parse_string(buffer->c_str()));
    // A component of another kind is freed here, so callers have only null to test for.
    if (c && icalcomponent_isa(c.get()) != kind) c.reset();
    return c;
}

}  // namespace

std::string checkCalendarStructure(std::string_view text) { return scanCalendar(text, nullptr, nullptr); }

// An empty calendar that holds the file's VTIMEZONEs: each event is read
// inside it, so that its TZIDs find the zones as in the whole file.
struct CalendarEvents::Calendar {
    Component root{icalcomponent_new(ICAL_VCALENDAR_COMPONENT)};
    QTimeZone systemZone = QTimeZone::systemTimeZone();  // looked up once, not per time
    std::string buffer;
};

CalendarEvents::CalendarEvents(std::string_view text) {
    // With fatal errors on, libical would abort the program at a faulty text. The setting holds
    // for the whole process.
    icalerror_set_errors_are_fatal(0);
    if (text.size() > kMaxCalendarBytes) {
        error_ = "日历文件太大。"_gbk;
        return;
    }
    std::vector<std::string_view> zones;
    error_ = scanCalendar(text, &zones, &events_);
    if (!error_.empty()) return;
    // Made only for a sound structure. For a refused file calendar_ stays null, and next() returns
    // on error_ before it would use it.
    calendar_ = new Calendar;
    if (!calendar_->root) {
        error_ = "文件不是可读的 iCalendar 日历。"_gbk;
        return;
    }
    // release() passes each zone to the calendar, which frees it together with its root.
    for (std::string_view zone : zones)
        // A zone libical cannot read is left out, as it would be in the whole file.
        if (Component c = parsed(zone, ICAL_VTIMEZONE_COMPONENT, &calendar_->buffer))
            icalcomponent_add_component(calendar_->root.get(), c.release());
}

CalendarEvents::~CalendarEvents() { delete calendar_; }

bool CalendarEvents::next(ImportedEvent* event) {
    if (!error_.empty()) return false;
    while (nextEvent_ < events_.size()) {
        Component c = parsed(events_[nextEvent_++], ICAL_VEVENT_COMPONENT, &calendar_->buffer);
        if (!c) {
            // One unreadable event ends the reading for good instead of being skipped, and an
            // import under way is then rolled back.
            error_ = "文件不是可读的 iCalendar 日历。"_gbk;
            return false;
        }
        // Inside the calendar while it is read; out again before it is freed.
        struct Inside {
            icalcomponent* root;
            icalcomponent* event;
            ~Inside() { icalcomponent_remove_component(root, event); }
        };
        icalcomponent_add_component(calendar_->root.get(), c.get());
        // Declared after `c` and so destroyed before it: the event leaves the calendar first, and
        // the root never holds a pointer to a freed component.
        const Inside inside{calendar_->root.get(), c.get()};
        if (readEvent(c.get(), calendar_->systemZone, event, &counts_)) return true;
    }
    return false;
}

CalendarReading readCalendar(std::string_view text) {
    CalendarReading reading;
    CalendarEvents events(text);
    ImportedEvent event;
    while (events.next(&event)) reading.events.push_back(std::move(event));
    reading.error = events.error();
    if (!reading.error.empty()) {
        // Events read before the error are dropped too: the caller gets the whole calendar or
        // nothing.
        reading.events.clear();
        return reading;
    }
    // Assigns the base part alone, the counts; error and events stay as they are.
    static_cast<ReadingCounts&>(reading) = events.counts();
    reading.ok = true;
    return reading;
}

bool calendarFileBytes(const std::string& path, QByteArray* bytes, std::string* error) {
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "无法读取文件 "_gbk + gbk::fromQString(file.fileName()) + "："_gbk + gbk::fromQString(file.errorString());
        return false;
    }
    if (file.size() > static_cast<qint64>(kMaxCalendarBytes)) {
        *error = "日历文件太大。"_gbk;
        return false;
    }
    *bytes = file.readAll();
    return true;
}

CalendarReading readCalendarFile(const std::string& path) {
    QByteArray bytes;
    CalendarReading reading;
    if (!calendarFileBytes(path, &bytes, &reading.error)) return reading;
    // The view of the local bytes may end with this call, because the entries returned own their
    // texts.
    return readCalendar(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace exchange
