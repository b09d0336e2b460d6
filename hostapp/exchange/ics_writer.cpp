#include "hostapp/exchange/ics_writer.h"

#include "forms/stored_forms.h"
#include "hostapp/exchange/ical_component.h"
#include "hostapp/reminders/lead.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"

#include <libical/ical.h>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <tuple>
#include <utility>

namespace exchange {
namespace {

// The calendar's head and its VTIMEZONE are printed by libical; the events
// are written here, line by line, in the form libical gives them (see
// docs/export.md): building and printing a libical component for each entry
// cost far more than the rest of the export.
// Appends a component as libical prints it.
void appendComponent(std::string* out, icalcomponent* component) {
    char* text = icalcomponent_as_ical_string_r(component);
    if (!text) return;
    out->append(text);
    icalmemory_free_buffer(text);
}

// The zone's VTIMEZONE with the zone's plain name as its TZID; nullptr when
// libical does not know the zone.
Component timezoneComponent(const std::string& zoneName) {
    icaltimezone* zone = icaltimezone_get_builtin_timezone(zoneName.c_str());
    if (!zone) return nullptr;
    icalcomponent* definition = icaltimezone_get_component(zone);
    if (!definition) return nullptr;
    Component copy(icalcomponent_new_clone(definition));
    if (icalproperty* tzid = icalcomponent_get_first_property(copy.get(), ICAL_TZID_PROPERTY))
        icalproperty_set_tzid(tzid, zoneName.c_str());
    return copy;
}

// A TEXT value after what `out` holds, escaped as libical escapes it:
// backslash, semicolon and comma get a backslash, a line feed is written
// "\n"; a carriage return, backspace and form feed are left out (a line break
// is its line feed alone).
void appendIcsText(std::string* out, std::string_view utf8) {
    static constexpr auto special = [] {
        std::array<bool, 256> is{};
        for (const unsigned char c : {'\\', ';', ',', '\n', '\r', '\b', '\f'}) is[c] = true;
        return is;
    }();
    std::size_t plain = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (!special[static_cast<unsigned char>(c)]) continue;
        out->append(utf8.substr(plain, i - plain));
        plain = i + 1;
        if (c == '\n')
            *out += "\\n";
        else if (c == '\\' || c == ';' || c == ',')
            *out += '\\', *out += c;
    }
    out->append(utf8.substr(plain));
}

// Ends the content line that begins at out[start], folded (RFC 5545, 3.1):
// no line longer than 75 octets, a continuation's leading space included,
// never a fold inside a UTF-8 sequence, every line ended by CR LF.
void endLine(std::string* out, std::size_t start, std::string* scratch) {
    if (out->size() - start <= 75) {
        *out += "\r\n";
        return;
    }
    scratch->assign(*out, start);
    out->resize(start);
    std::string_view line = *scratch;
    std::size_t limit = 75;
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out->append(line.substr(0, cut));
        *out += "\r\n ";
        line.remove_prefix(cut);
        limit = 74;
    }
    out->append(line);
    *out += "\r\n";
}

// "20060103T143000", with "Z" for a UTC time.
void appendDateTime(std::string* out, int year, int month, int day, int hour, int minute, int second, bool utc) {
    char text[16];
    const auto digits = [&](int at, int count, int value) {
        for (int i = count - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
    };
    digits(0, 4, year);
    digits(4, 2, month);
    digits(6, 2, day);
    text[8] = 'T';
    digits(9, 2, hour);
    digits(11, 2, minute);
    digits(13, 2, second);
    text[15] = 'Z';
    out->append(text, utc ? 16 : 15);
}

// "20060103".
void appendDate(std::string* out, int year, int month, int day) {
    std::string dateTime;
    appendDateTime(&dateTime, year, month, day, 0, 0, 0, false);
    out->append(dateTime, 0, 8);
}

// What an event of a series writes instead of an entry's own: its UID
// (escaped, without the database's suffix), its DTSTART and DTEND lines,
// and lines after them (RRULE, RDATE, EXDATE, RECURRENCE-ID).
struct EventHead {
    std::string uid;    // empty: the entry's own
    std::string times;  // empty: the entry's own
    std::string more;
};

// Writes the events of the entries as iCalendar lines.
class EventWriter {
public:
    EventWriter(std::string zoneName, bool zoneKnown, std::string databaseId)
        : zoneName_(std::move(zoneName)), zoneKnown_(zoneKnown) {
        uidSuffix_ = "@";
        appendIcsText(&uidSuffix_, databaseId);
        const std::time_t now = static_cast<std::time_t>(oa::clock::nowMSecsSinceEpoch() / 1000);
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        stamp_ = "DTSTAMP:";
        appendDateTime(&stamp_, utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                       std::min(utc.tm_sec, 59), true);
        stamp_ += "\r\n";
        startHead_ = "DTSTART;TZID=" + zoneName_ + ":";
        endHead_ = "DTEND;TZID=" + zoneName_ + ":";
        alarmEnd_ = "TRIGGER:-PT" + std::to_string(reminders::kDefaultLeadMinutes) + "M\r\nEND:VALARM\r\n";
    }

    // How an entry's times were written.
    enum class Times {
        Written,  // start and end as stored (an end equal to the start: no DTEND)
        AllDay,   // the start cannot be read: an all-day event of its date
        NoEnd,    // the end cannot be read or is before the start: no DTEND
    };

    // The entry's VEVENT after what `out` holds; false (and nothing written)
    // for an entry whose date cannot be read.
    bool append(std::string* out, const EntryView& e, Times* times, const EventHead* series = nullptr) {
        if (!e.hasDate()) return false;
        const int startMinutes = forms::readTime(e.start).value_or(-1);
        const int endMinutes = forms::readTime(e.end).value_or(-1);
        *times = startMinutes < 0 ? Times::AllDay : endMinutes < startMinutes ? Times::NoEnd : Times::Written;
        // No DTEND for an entry that ends at its start (RFC 5545 3.6.1), nor
        // for one whose end cannot be read or lies before its start: an end
        // at or before the start is not allowed (3.8.2.2).
        const bool writeEnd = *times == Times::Written && endMinutes > startMinutes;

        *out += "BEGIN:VEVENT\r\n";
        std::size_t start = out->size();
        if (series && !series->uid.empty()) {
            *out += "UID:" + series->uid;
        } else {
            *out += "UID:zg_rc-";  // uidOf(), escaped
            char id[24];
            out->append(id, static_cast<std::size_t>(std::to_chars(id, id + sizeof id, e.id).ptr - id));
        }
        *out += uidSuffix_;
        endLine(out, start, &line_);
        *out += stamp_;
        if (series && !series->times.empty()) {
            *times = Times::Written;
            *out += series->times;
        } else if (*times == Times::AllDay) {
            // RFC 5545 3.6.1: a DATE start without an end lasts its day.
            *out += "DTSTART;VALUE=DATE:";
            appendDate(out, e.year, e.month, e.day);
            *out += "\r\n";
        }
        for (const auto& [name, head, minutes] :
             {std::tuple{"DTSTART", &startHead_, startMinutes}, std::tuple{"DTEND", &endHead_, endMinutes}}) {
            const bool isEnd = head == &endHead_;
            if (*times == Times::AllDay || (isEnd && !writeEnd) || (series && !series->times.empty())) continue;
            start = out->size();
            if (zoneKnown_) {
                *out += *head;
                appendDateTime(out, e.year, e.month, e.day, minutes / 60, minutes % 60, 0, false);
            } else {
                *out += name;
                // A zone libical does not know: the same instant in UTC.
                const QDateTime at(QDate(e.year, e.month, e.day), QTime(minutes / 60, minutes % 60),
                                   QTimeZone::systemTimeZone());
                const QDateTime u = at.toUTC();
                *out += ':';
                appendDateTime(out, u.date().year(), u.date().month(), u.date().day(), u.time().hour(),
                               u.time().minute(), 0, true);
            }
            endLine(out, start, &line_);
        }
        if (series) *out += series->more;
        title_.clear();
        gbk::appendUtf8(&title_, e.title);
        appendTextProperty(out, "SUMMARY:", title_);
        if (!e.content.empty()) {
            text_.clear();
            gbk::appendUtf8(&text_, e.content);
            appendTextProperty(out, "DESCRIPTION:", text_);
        }
        if (!e.location.empty()) {
            text_.clear();
            gbk::appendUtf8(&text_, e.location);
            appendTextProperty(out, "LOCATION:", text_);
        }
        if (const std::optional<forms::Kind> kind = forms::readKind(e.kind)) {
            *out += "CATEGORIES:";
            *out += forms::kindNameUtf8(*kind);
            *out += "\r\n";
        }
        // 关注 is the highest priority; an entry without it has none.
        if (e.attention) *out += "PRIORITY:1\r\n";
        if (e.remind) {
            *out += "BEGIN:VALARM\r\nACTION:DISPLAY\r\n";
            appendTextProperty(out, "DESCRIPTION:", title_);
            if (e.remindLead) {
                // The entry's own lead, in libical's form of a duration (-PT30M, -P1D).
                char* lead = icaldurationtype_as_ical_string_r(icaldurationtype_from_int(-*e.remindLead * 60));
                *out += "TRIGGER:";
                *out += lead;
                *out += "\r\nEND:VALARM\r\n";
                icalmemory_free_buffer(lead);
            } else {
                *out += alarmEnd_;
            }
        }
        *out += "END:VEVENT\r\n";
        return true;
    }

private:
    void appendTextProperty(std::string* out, const char* head, std::string_view utf8) {
        const std::size_t start = out->size();
        *out += head;
        appendIcsText(out, utf8);
        endLine(out, start, &line_);
    }

    std::string zoneName_;
    bool zoneKnown_;
    std::string uidSuffix_;                       // "@<database id>", escaped
    std::string stamp_;                           // the DTSTAMP line
    std::string startHead_, endHead_, alarmEnd_;  // the same for every event
    // Reused for every event: a line to fold, the title and the content in UTF-8.
    std::string line_, title_, text_;
};

// A wall time of a series' zone as a property's value: ";TZID=zone:..." or,
// in UTC, ":...Z".
std::string zonedValue(const std::string& zone, const QDateTime& wall) {
    std::string out = zone == "UTC" ? ":" : ";TZID=" + zone + ":";
    appendDateTime(&out, wall.date().year(), wall.date().month(), wall.date().day(), wall.time().hour(),
                   wall.time().minute(), wall.time().second(), zone == "UTC");
    return out;
}

// A content line, folded, ended.
std::string contentLine(const std::string& text) {
    std::string out = text, scratch;
    endLine(&out, 0, &scratch);
    return out;
}

// The series of an export (request.series), and which of them are written
// as series: those whose every entry is written and can be read (its date,
// its start, an end not before it), a rule in a zone libical has (or UTC)
// and a span in the system's zone. The others' entries are events of their own.
class SeriesEvents {
public:
    SeriesEvents(const SeriesOfEntries* series, const std::vector<EntryView>& entries, const std::string& systemZone,
                 bool systemZoneKnown)
        : series_(series) {
        if (!series_) return;
        const std::size_t n = series_->series.size();
        std::vector<int> seen(n, 0);
        std::vector<char> readable(n, 1);
        for (const EntryView& e : entries) {
            const auto found = series_->ofEntry.find(e.id);
            if (found == series_->ofEntry.end()) continue;
            const std::size_t i = found->second.first;
            ++seen[i];
            views_.emplace(e.id, &e);
            const int start = forms::readTime(e.start).value_or(-1), end = forms::readTime(e.end).value_or(-1);
            if (!e.hasDate() || start < 0 || end < start) readable[i] = 0;
        }
        whole_.assign(n, 0);
        done_.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const ExportedSeries& s = series_->series[i];
            if (!readable[i] || seen[i] == 0 || seen[i] != s.info.entries) continue;
            if (s.info.kind == series::Kind::Span) {
                whole_[i] = systemZoneKnown;
                continue;
            }
            const std::string& zone = s.info.timeZone;
            if (zone == "UTC" || zone == systemZone) {
                whole_[i] = zone == "UTC" || systemZoneKnown;
                continue;
            }
            auto z = zones_.find(zone);
            if (z == zones_.end()) z = zones_.emplace(zone, timezoneComponent(zone)).first;
            whole_[i] = z->second != nullptr;
        }
    }

    // The VTIMEZONEs of the zones the series written need, beside the system's.
    void appendZones(std::string* out) const {
        for (const auto& [name, zone] : zones_) {
            if (!zone) continue;
            bool used = false;
            for (std::size_t i = 0; i < whole_.size() && !used; ++i)
                used = whole_[i] && series_->series[i].info.timeZone == name;
            if (used) appendComponent(out, zone.get());
        }
    }

    enum class Place { Alone, First, Written };
    // Where an entry is: an event of its own, the first of a series written
    // as one (its events are written now), or of one written already.
    Place place(const EntryView& e, std::size_t* index) const {
        if (!series_) return Place::Alone;
        const auto found = series_->ofEntry.find(e.id);
        if (found == series_->ofEntry.end() || !whole_[found->second.first]) return Place::Alone;
        *index = found->second.first;
        return done_[*index] ? Place::Written : Place::First;
    }

    // The events of series `index`: a rule as one VEVENT with its RRULE,
    // RDATEs and EXDATEs and one with RECURRENCE-ID for each changed
    // entry; a span as one VEVENT from its first day's start to its last
    // day's end. All of them have the series' UID.
    template <typename Append>
    void write(std::size_t index, const std::string& systemZone, Append append) {
        done_[index] = 1;
        const ExportedSeries& s = series_->series[index];
        EventHead head;
        head.uid = "zg_rc-series-" + std::to_string(s.info.seriesId);
        std::vector<const ExportedSeries::Row*> rows;
        for (const ExportedSeries::Row& r : s.rows)
            if (r.entryId) rows.push_back(&r);
        if (s.info.kind == series::Kind::Span) {
            const EntryView& first = *views_.at(rows.front()->entryId);
            const EntryView& last = *views_.at(rows.back()->entryId);
            const int from = forms::readTime(first.start).value_or(0), to = forms::readTime(last.end).value_or(0);
            head.times = "DTSTART;TZID=" + systemZone + ":";
            appendDateTime(&head.times, first.year, first.month, first.day, from / 60, from % 60, 0, false);
            head.times += "\r\nDTEND;TZID=" + systemZone + ":";
            appendDateTime(&head.times, last.year, last.month, last.day, to / 60, to % 60, 0, false);
            head.times += "\r\n";
            append(first, head);
            return;
        }
        const std::string& zone = s.info.timeZone;
        const ExportedSeries::Row* shown = rows.front();
        for (const ExportedSeries::Row* r : rows)
            if (!r->changed) {
                shown = r;
                break;
            }
        const EntryView& e = *views_.at(shown->entryId);
        const int length = std::max(0, forms::readTime(e.end).value_or(0) - forms::readTime(e.start).value_or(0));
        head.times = contentLine("DTSTART" + zonedValue(zone, s.info.firstStart));
        if (length > 0) head.times += contentLine("DTEND" + zonedValue(zone, s.info.firstStart.addSecs(length * 60)));
        // The rule's own occurrences: rows beyond them are RDATEs, those of
        // them without an entry EXDATEs.
        std::set<QDateTime> ruled;
        if (s.info.rrule.empty()) {
            ruled.insert(s.info.firstStart);
        } else {
            head.more = contentLine("RRULE:" + s.info.rrule);
            const QDate madeOn =
                s.info.horizon.isValid() ? QDate(s.info.horizon.date().year() - 2, 1, 1) : s.info.firstStart.date();
            const series::Expansion x = series::expandRule(s.info.rrule, s.info.firstStart, zone, madeOn);
            for (const series::Occurrence& o : x.occurrences) ruled.insert(o.original);
        }
        std::set<QDateTime> have;
        for (const ExportedSeries::Row& r : s.rows) {
            have.insert(r.original);
            if (!ruled.count(r.original)) {
                if (r.entryId) head.more += contentLine("RDATE" + zonedValue(zone, r.original));
            } else if (!r.entryId) {
                head.more += contentLine("EXDATE" + zonedValue(zone, r.original));
            }
        }
        for (const QDateTime& t : ruled)
            if (!have.count(t)) head.more += contentLine("EXDATE" + zonedValue(zone, t));
        append(e, head);
        for (const ExportedSeries::Row* r : rows) {
            if (!r->changed) continue;
            EventHead instance;
            instance.uid = head.uid;
            instance.more = contentLine("RECURRENCE-ID" + zonedValue(zone, r->original));
            append(*views_.at(r->entryId), instance);
        }
    }

    int entries(std::size_t index) const { return series_->series[index].info.entries; }

private:
    const SeriesOfEntries* series_;
    std::unordered_map<long long, const EntryView*> views_;
    std::map<std::string, Component> zones_;
    std::vector<char> whole_, done_;
};

}  // namespace

bool writeIcs(Output& out, const WriteRequest& request, const std::vector<EntryView>& entries, WriteResult* result) {
    const std::string zoneName = systemZoneName();
    Component zone = timezoneComponent(zoneName);
    std::string& text = out.bytes;
    text += "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//oa-host//008_02//ZH\r\nCALSCALE:GREGORIAN\r\n";
    if (!request.calendarName.empty()) {
        Component holder(icalcomponent_new(ICAL_X_COMPONENT));
        icalproperty* name = icalproperty_new_x(gbk::toUtf8(request.calendarName).c_str());
        icalproperty_set_x_name(name, "X-WR-CALNAME");
        icalcomponent_add_property(holder.get(), name);
        char* printed = icalproperty_as_ical_string_r(name);
        text += printed;
        icalmemory_free_buffer(printed);
    }
    if (zone) {
        text += "X-WR-TIMEZONE:" + zoneName + "\r\n";
        appendComponent(&text, zone.get());
    }
    SeriesEvents series(request.series, entries, zoneName, zone != nullptr);
    series.appendZones(&text);
    EventWriter events(zoneName, zone != nullptr, request.databaseId);
    for (const EntryView& e : entries) {
        EventWriter::Times times = EventWriter::Times::Written;
        std::size_t index = 0;
        switch (series.place(e, &index)) {
            case SeriesEvents::Place::Written:
                continue;  // with the first of its series
            case SeriesEvents::Place::First:
                series.write(index, zoneName, [&](const EntryView& shown, const EventHead& head) {
                    EventWriter::Times ignored;
                    events.append(&text, shown, &ignored, &head);
                });
                result->written += series.entries(index);
                if (!out.spill()) return false;
                continue;
            case SeriesEvents::Place::Alone:
                break;
        }
        if (events.append(&text, e, &times)) {
            ++result->written;
            if (times == EventWriter::Times::AllDay) ++result->allDay;
            if (times == EventWriter::Times::NoEnd) ++result->withoutEnd;
        } else {
            ++result->undated;
        }
        if (!out.spill()) return false;
    }
    text += "END:VCALENDAR\r\n";
    return out.flush();
}

std::string uidOf(long long id, const std::string& databaseId) {
    return "zg_rc-" + std::to_string(id) + "@" + databaseId;
}

std::string systemZoneName() {
    std::string name;
    if (const char* tz = std::getenv("TZ"); tz && *tz) name = tz[0] == ':' ? tz + 1 : tz;
    if (name.empty() || name.find('/') == std::string::npos) {
        const QByteArray id = QTimeZone::systemTimeZoneId();
        if (!id.isEmpty()) name = id.toStdString();
    }
    if (name.empty() || name == "UTC" || name == "Universal" || name == "Zulu") name = "Etc/UTC";
    return name;
}

}  // namespace exchange
