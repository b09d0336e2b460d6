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
std::string storedText(const char* utf8, std::size_t maxBytes, CalendarReading* reading) {
    if (!utf8) return std::string();
    const std::string_view in(utf8);
    std::string out = gbk::fromUtf8(in);
    const auto questionMarks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
    reading->replacedCharacters += static_cast<int>(questionMarks(out) - questionMarks(in));
    if (out.size() > maxBytes) {
        out = std::string(gbk::prefixWithin(out, maxBytes));
        ++reading->cutTexts;
    }
    return out;
}

// A time of the file in the system's zone.
QDateTime localDateTime(const icaltimetype& t) {
    icaltimetype copy = t;
    if (copy.zone && copy.zone != icaltimezone_get_utc_timezone())
        copy = icaltime_convert_to_zone(copy, icaltimezone_get_utc_timezone());
    const QDate date(copy.year, copy.month, copy.day);
    const QTime time(copy.hour, copy.minute, copy.second);
    if (copy.zone == icaltimezone_get_utc_timezone())
        return QDateTime(date, time, QTimeZone::utc()).toTimeZone(QTimeZone::systemTimeZone());
    return QDateTime(date, time);  // floating: the local time as it is
}

void readEvent(icalcomponent* event, CalendarReading* reading) {
    if (icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) ||
        icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) ||
        icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
        ++reading->recurring;
        return;
    }
    if (!icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY)) {
        ++reading->withoutStart;
        return;
    }
    const icaltimetype start = icalcomponent_get_dtstart(event);
    if (icaltime_is_null_time(start) || !icaltime_is_valid_time(start) || start.year < 1 || start.year > 9999) {
        ++reading->withoutStart;
        return;
    }
    ImportedEvent imported;
    Entry& e = imported.entry;
    int startMinutes = 0, endMinutes = 23 * 60 + 59;
    QDate day;
    if (start.is_date) {
        // An all-day event: the whole of its first day.
        day = QDate(start.year, start.month, start.day);
    } else {
        const QDateTime from = localDateTime(start);
        day = from.date();
        startMinutes = from.time().hour() * 60 + from.time().minute();
        endMinutes = std::min(startMinutes + 60, 23 * 60 + 59);
        if (icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY) ||
            icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
            const icaltimetype end = icalcomponent_get_dtend(event);
            if (!icaltime_is_null_time(end) && icaltime_is_valid_time(end) && !end.is_date) {
                const QDateTime to = localDateTime(end);
                if (to.isValid() && to > from)
                    // An event that ends on a later day ends at the day's last minute here.
                    endMinutes = to.date() > day ? 23 * 60 + 59 : to.time().hour() * 60 + to.time().minute();
            }
        }
    }
    if (!day.isValid() || day.year() < 1 || day.year() > 9999) {
        ++reading->withoutStart;
        return;
    }
    e.year = day.year();
    e.month = day.month();
    e.day = day.day();
    e.storedDate = storedDateOf(e.year, e.month, e.day);
    e.start = storedTimeOf(startMinutes);
    e.end = storedTimeOf(std::max(endMinutes, startMinutes));

    e.title = storedText(icalcomponent_get_summary(event), kTitleBytes, reading);
    e.content = storedText(icalcomponent_get_description(event), kContentBytes, reading);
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
    if (const char* uid = icalcomponent_get_uid(event)) imported.uid = uid;
    reading->events.push_back(std::move(imported));
}

void readCalendarComponent(icalcomponent* calendar, CalendarReading* reading) {
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        readEvent(c, reading);
}

}  // namespace

std::string checkCalendarStructure(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return "文件不是 iCalendar 日历（含有二进制内容）。"_gbk;
    std::vector<std::string> open;
    bool sawCalendar = false, closedAll = false;
    std::size_t pos = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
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
            if (open.size() >= 16) return "日历的组件嵌套太深。"_gbk;
            open.push_back(upper(line.substr(6)));
        } else if (ends) {
            if (open.empty() || upper(line.substr(4)) != open.back())
                return "日历的组件没有正确结束（END:"_gbk + std::string(line.substr(4)) + "）。"_gbk;
            open.pop_back();
            if (open.empty()) closedAll = true;
        }
    }
    if (!sawCalendar) return "文件不是 iCalendar 日历（文件是空的）。"_gbk;
    if (!open.empty()) return "日历文件不完整：BEGIN:"_gbk + open.back() + " 没有结束。"_gbk;
    return std::string();
}

CalendarReading readCalendar(std::string_view text) {
    icalerror_set_errors_are_fatal(0);
    CalendarReading reading;
    if (text.size() > kMaxCalendarBytes) {
        reading.error = "日历文件太大。"_gbk;
        return reading;
    }
    reading.error = checkCalendarStructure(text);
    if (!reading.error.empty()) return reading;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark the parser does not know
    const std::string copy(text);  // zero-terminated for the parser
    Component root(icalparser_parse_string(copy.c_str()));
    if (!root) {
        reading.error = "文件不是可读的 iCalendar 日历。"_gbk;
        return reading;
    }
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        readCalendarComponent(root.get(), &reading);
    } else {
        for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            readCalendarComponent(c, &reading);
    }
    reading.ok = true;
    return reading;
}

CalendarReading readCalendarFile(const std::string& path) {
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        CalendarReading reading;
        reading.error = "无法读取文件 "_gbk + gbk::fromQString(file.fileName()) + "："_gbk + gbk::fromQString(file.errorString());
        return reading;
    }
    if (file.size() > static_cast<qint64>(kMaxCalendarBytes)) {
        CalendarReading reading;
        reading.error = "日历文件太大。"_gbk;
        return reading;
    }
    const QByteArray bytes = file.readAll();
    return readCalendar(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace exchange
