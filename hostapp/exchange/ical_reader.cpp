#include "hostapp/exchange/ical_reader.h"

#include "forms/stored_forms.h"
#include "hostapp/exchange/ical_component.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"

#include <libical/ical.h>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

using namespace gbk::literals;

namespace exchange {
namespace {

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
std::string storedText(std::string_view in, std::size_t maxBytes, ReadingCounts* reading) {
    std::string out = gbk::fromUtf8(in);
    const auto questionMarks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
    reading->replacedCharacters += static_cast<int>(questionMarks(out) - questionMarks(in));
    if (out.size() > maxBytes) {
        out = std::string(gbk::prefixWithin(out, maxBytes));
        ++reading->cutTexts;
    }
    return out;
}

}  // namespace

// The physical lines of a calendar, from a text or a file, one after the
// other; a line longer than asked for is read on to its end without being
// held, so that any file is read in memory of a line's size.
class LineInput {
public:
    virtual ~LineInput() = default;
    // The next line without its LF (a CR before it kept), at most `cap`
    // bytes of it; false at the end, or on a read error (`error` says why).
    bool next(std::string* line, std::size_t cap) {
        line->clear();
        bool any = false;
        for (;;) {
            if (at_ == filled_ && !fill()) return any && error.empty();
            any = true;
            const char* begin = buffer_ + at_;
            const char* end = buffer_ + filled_;
            const char* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
            const char* stop = lf ? lf : end;
            if (std::memchr(begin, '\0', static_cast<std::size_t>(stop - begin))) sawNul = true;
            if (line->size() < cap)
                line->append(begin, std::min(static_cast<std::size_t>(stop - begin), cap - line->size()));
            at_ = static_cast<std::size_t>(stop - buffer_) + (lf ? 1 : 0);
            if (lf) return true;
        }
    }
    // Back to the first line, for a second reading.
    virtual bool rewind() = 0;

    std::string error;    // GBK
    bool sawNul = false;  // a NUL byte was read

protected:
    // Makes buffer_[0, filled_) the next bytes; false at the end.
    virtual bool fill() = 0;
    const char* buffer_ = nullptr;
    std::size_t at_ = 0, filled_ = 0;
};

namespace {

class TextInput final : public LineInput {
public:
    explicit TextInput(std::string_view text) : text_(text) { rewind(); }
    bool rewind() override {
        buffer_ = text_.data();
        at_ = 0;
        filled_ = text_.size();
        return true;
    }

private:
    bool fill() override { return false; }
    std::string_view text_;
};

class FileInput final : public LineInput {
public:
    explicit FileInput(const QString& path) : file_(path), chunk_(kChunk) {}
    bool open() {
        if (file_.open(QIODevice::ReadOnly)) return true;
        error =
            "无法读取文件 "_gbk + gbk::fromQString(file_.fileName()) + "："_gbk + gbk::fromQString(file_.errorString());
        return false;
    }
    bool rewind() override {
        at_ = filled_ = 0;
        if (file_.seek(0)) return true;
        error = "无法读取文件："_gbk + gbk::fromQString(file_.errorString());
        return false;
    }

private:
    static constexpr std::size_t kChunk = 1u << 20;
    bool fill() override {
        const qint64 n = file_.read(chunk_.data(), static_cast<qint64>(chunk_.size()));
        if (n < 0) error = "无法读取文件："_gbk + gbk::fromQString(file_.errorString());
        buffer_ = chunk_.data();
        at_ = 0;
        filled_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        return n > 0;
    }
    QFile file_;
    std::vector<char> chunk_;
};

// What the structure check keeps of each calendar: its own VTIMEZONEs (its
// direct children), each from its BEGIN line to its END line, every line cut
// to kOtherLineBytes, all of them together to kZoneBytes.
using CalendarZones = std::map<std::size_t, std::vector<std::string>>;
constexpr std::size_t kZoneBytes = 16u * 1024u * 1024u;

// Follows the components of a calendar stream line by line: one or more
// calendars (RFC 5545's icalstream), each beginning with BEGIN:VCALENDAR,
// every BEGIN with its END in order, nothing but blank lines after the last.
class Structure {
public:
    enum class Line { Blank, Other, BeginsChild, EndsChild };
    // The line's place, or an error (GBK) in `error`.
    Line take(std::string_view line, std::string* error) {
        if (first_) {
            first_ = false;
            if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) return Line::Blank;
        if (line.front() == ' ' || line.front() == '\t') {  // a folded line goes on
            if (!sawCalendar_)
                *error = "文件不是 iCalendar 日历。"_gbk;
            else if (open_.empty())
                *error = "日历结束（END:VCALENDAR）之后还有内容。"_gbk;
            return Line::Other;
        }
        const bool begins = startsWithName(line, "BEGIN:");
        const bool ends = startsWithName(line, "END:");
        if (open_.empty()) {
            // Between calendars only the next calendar may begin.
            const bool calendar = begins && upper(line.substr(6)) == "VCALENDAR";
            if (!calendar) {
                *error = sawCalendar_ ? "日历结束（END:VCALENDAR）之后还有内容。"_gbk : "文件不是 iCalendar 日历。"_gbk;
                return Line::Other;
            }
            sawCalendar_ = true;
            ++calendars_;
        }
        if (begins) {
            if (open_.size() >= 16) {
                *error = "日历的组件嵌套太深。"_gbk;
                return Line::Other;
            }
            open_.push_back(upper(line.substr(6)));
            return open_.size() == 2 ? Line::BeginsChild : Line::Other;
        }
        if (ends) {
            if (open_.empty() || upper(line.substr(4)) != open_.back()) {
                *error = "日历的组件没有正确结束（END:"_gbk + std::string(line.substr(4)) + "）。"_gbk;
                return Line::Other;
            }
            child_ = open_.back();
            open_.pop_back();
            return open_.size() == 1 ? Line::EndsChild : Line::Other;
        }
        return Line::Other;
    }
    // At the end of the stream: an error (GBK), or empty.
    std::string end() const {
        if (!sawCalendar_) return "文件不是 iCalendar 日历（文件是空的）。"_gbk;
        if (!open_.empty()) return "日历文件不完整：BEGIN:"_gbk + open_.back() + " 没有结束。"_gbk;
        return std::string();
    }
    // The child of a calendar that begins or is open (VEVENT, VTIMEZONE, ...).
    const std::string& child() const { return open_.size() >= 2 ? open_[1] : child_; }
    std::size_t calendar() const { return calendars_ - 1; }  // of the line taken

private:
    std::vector<std::string> open_;
    std::string child_;  // the child that ended last
    bool sawCalendar_ = false, first_ = true;
    std::size_t calendars_ = 0;
};

// The structure check over the whole input; with `zones`, also what each
// calendar's VTIMEZONEs say.
std::string scanCalendar(LineInput& input, CalendarZones* zones) {
    Structure structure;
    std::string line, error, zone;
    bool inZone = false;
    std::size_t zoneBytes = 0;
    while (input.next(&line, kOtherLineBytes)) {
        if (input.sawNul) return "文件不是 iCalendar 日历（含有二进制内容）。"_gbk;
        const Structure::Line place = structure.take(line, &error);
        if (!error.empty()) return error;
        if (place == Structure::Line::BeginsChild) inZone = zones && structure.child() == "VTIMEZONE";
        if (inZone) {
            zone += line;
            zone += '\n';
        }
        if (place == Structure::Line::EndsChild && inZone) {
            inZone = false;
            if (zoneBytes + zone.size() <= kZoneBytes) {
                zoneBytes += zone.size();
                (*zones)[structure.calendar()].push_back(std::move(zone));
            }
            zone.clear();
        }
    }
    if (!input.error.empty()) return input.error;
    if (input.sawNul) return "文件不是 iCalendar 日历（含有二进制内容）。"_gbk;
    return structure.end();
}

// ---- Content lines ----

// Whether a logical line's name (up to ";" or ":") is `name`, in any case.
bool hasName(std::string_view line, std::string_view name) {
    return startsWithName(line, name) && line.size() > name.size() &&
           (line[name.size()] == ';' || line[name.size()] == ':');
}

// Where the value of a content line begins: after the first ":" outside
// double quotes (a parameter value may hold one); npos when it has none
// within kParameterBytes.
std::size_t valueStart(std::string_view line) {
    bool quoted = false;
    const std::size_t limit = std::min(line.size(), kParameterBytes);
    for (std::size_t i = 0; i < limit; ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i + 1;
    }
    return std::string_view::npos;
}

// A line cut at `size` bytes, then back to the end of a whole UTF-8 character
// and never between a backslash and the character it escapes.
void cutLine(std::string* line, std::size_t size) {
    if (line->size() <= size) return;
    line->resize(size);
    std::size_t end = line->size();
    std::size_t lead = end;
    while (lead > 0 && (static_cast<unsigned char>((*line)[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
        const auto b = static_cast<unsigned char>((*line)[lead - 1]);
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (end - (lead - 1) < length) end = lead - 1;  // the last character is incomplete
    }
    line->resize(end);
    std::size_t backslashes = 0;
    while (backslashes < line->size() && (*line)[line->size() - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2) line->pop_back();
}

// What a component's reading noticed in lines libical is not given.
struct LineNotes {
    bool recurring = false;  // RRULE, RDATE or RECURRENCE-ID of the component itself
    bool personal = false;   // a CATEGORIES value of the component itself names 个人事务
    // The component's own SUMMARY, DESCRIPTION and LOCATION, their values as
    // written (still escaped, blanks and all: libical's parser cuts leading
    // and trailing blanks off a text); the first of each.
    std::string summary, description, location;
    bool hasSummary = false, hasDescription = false, hasLocation = false;
    std::string rrule;  // the first RRULE's value as written
    bool hasRrule = false;
    // The names of the component's own properties that are neither read nor
    // bookkeeping of the file, in the order met.
    std::vector<std::string> dropped;
};

// The properties of an event the import reads, looks at, or that keep the
// file's own books (when and how often the file's copy was changed); any
// other of an event's own properties is not imported and counted by name.
bool readOrBookkeeping(std::string_view name) {
    for (const char* known :
         {"UID", "DTSTART", "DTEND", "DURATION", "SUMMARY", "DESCRIPTION", "LOCATION", "PRIORITY", "CATEGORIES",
          "RRULE", "RDATE", "EXDATE", "RECURRENCE-ID", "DTSTAMP", "CREATED", "LAST-MODIFIED", "SEQUENCE"})
        if (name == known) return true;
    return false;
}

// A TEXT value as written in the file, its escapes undone (RFC 5545 3.3.11):
// "\n" and "\N" a line feed, a backslash before any other character that
// character.
std::string unescapedText(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char c = value[++i];
            out += c == 'n' || c == 'N' ? '\n' : c;
        } else {
            out += value[i];
        }
    }
    return out;
}

// One component of the text (its BEGIN line to its END line) parsed by
// libical, given one unfolded content line at a time: BEGIN and END lines
// (as the structure check sees them: by their first physical line) and the
// properties `wanted` takes, each cut to its length; the rest is only looked
// at for `notes` (the component's own recurrence and categories) or skipped.
// Null when libical makes no component of that kind of it.
Component parsed(std::string_view text, icalcomponent_kind kind,
                 bool (*wanted)(std::string_view name, std::size_t* limit), LineNotes* notes, std::string* line) {
    std::unique_ptr<icalparser, void (*)(icalparser*)> parser(icalparser_new(), icalparser_free);
    if (!parser) return Component();
    Component made;
    std::string head;
    int depth = 0;
    std::size_t pos = 0;
    while (pos < text.size() && !made) {
        // One logical line: a physical line and the folded ones after it.
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view first = text.substr(pos, end - pos);
        pos = end + 1;
        if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
        const bool begins = startsWithName(first, "BEGIN:"), ends = startsWithName(first, "END:");
        // The name, also when a fold splits it: the line's start unfolded
        // up to its first ";" or ":" (looked at, not yet taken).
        std::string_view named = first;
        if (first.find_first_of(";:") == std::string_view::npos) {
            head.assign(first.substr(0, 256));
            for (std::size_t peek = pos; peek < text.size() && (text[peek] == ' ' || text[peek] == '\t') &&
                                         head.find_first_of(";:") == std::string::npos && head.size() < 256;) {
                std::size_t stop = text.find('\n', peek);
                if (stop == std::string_view::npos) stop = text.size();
                std::string_view more = text.substr(peek + 1, std::min<std::size_t>(stop - peek - 1, 256));
                if (!more.empty() && more.back() == '\r') more.remove_suffix(1);
                head.append(more);
                peek = stop + 1;
            }
            named = head;
        }
        std::size_t limit = 0;
        bool give = begins || ends;
        bool note = false;
        std::string* ownText = nullptr;  // a text of the component's own, kept as written
        bool* hasText = nullptr;
        if (!give) {
            if (hasName(named, "BEGIN") || hasName(named, "END")) {
                limit = 0;  // not a BEGIN or END line for the structure: not for libical either
            } else if (depth == 1 && notes && hasName(named, "RRULE")) {
                // The event is a series; its first rule kept as written.
                notes->recurring = true;
                ownText = &notes->rrule;
                hasText = &notes->hasRrule;
                note = !*hasText;
                limit = kOtherLineBytes;
            } else if (depth == 1 && notes && (hasName(named, "RDATE") || hasName(named, "RECURRENCE-ID"))) {
                // Read: the event is one of a series.
                notes->recurring = true;
                give = true;
                limit = kOtherLineBytes;
            } else if (depth == 1 && notes && hasName(named, "CATEGORIES")) {
                note = true;
                limit = kTextLineBytes;
            } else if (depth == 1 && notes &&
                       (hasName(named, "SUMMARY") || hasName(named, "DESCRIPTION") || hasName(named, "LOCATION"))) {
                const bool summary = hasName(named, "SUMMARY"), description = hasName(named, "DESCRIPTION");
                ownText = summary ? &notes->summary : description ? &notes->description : &notes->location;
                hasText = summary ? &notes->hasSummary : description ? &notes->hasDescription : &notes->hasLocation;
                note = !*hasText;
                limit = kTextLineBytes;
            } else {
                give = wanted(named, &limit);
                if (!give && depth == 1 && notes) {
                    const std::size_t nameEnds =
                        std::min(named.find_first_of(";:"), std::min<std::size_t>(named.size(), 64));
                    std::string name = upper(named.substr(0, nameEnds));
                    const bool named =
                        !name.empty() &&
                        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") == std::string::npos;
                    if (named && !readOrBookkeeping(name)) notes->dropped.push_back(std::move(name));
                }
            }
        } else {
            limit = kOtherLineBytes;
        }
        const bool keep = give || note;
        line->clear();
        if (keep) line->append(first.substr(0, std::min(first.size(), limit)));
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
            end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view more = text.substr(pos + 1, end - pos - 1);
            pos = end + 1;
            if (!more.empty() && more.back() == '\r') more.remove_suffix(1);
            if (keep && line->size() < limit) line->append(more.substr(0, std::min(more.size(), limit - line->size())));
        }
        if (!keep) continue;
        if (line->size() >= limit) cutLine(line, limit);
        if (ownText) {
            // Blanks and all: the value after the name and parameters.
            const std::size_t value = valueStart(*line);
            if (value != std::string_view::npos) {
                ownText->assign(*line, value);
                *hasText = true;
            }
            continue;
        }
        // Trailing white space goes, as libical's own line reader drops it.
        while (!line->empty() && std::string_view(" \t\r\n\v\f").find(line->back()) != std::string_view::npos)
            line->pop_back();
        if (note) {
            const std::size_t value = valueStart(*line);
            if (value != std::string_view::npos &&
                std::string_view(*line).substr(value).find(forms::kindNameUtf8(forms::Kind::Personal)) !=
                    std::string_view::npos)
                notes->personal = true;
            continue;
        }
        if (give && !begins && !ends && valueStart(*line) == std::string_view::npos) continue;
        if (begins) ++depth;
        if (ends) --depth;
        made.reset(icalparser_add_line(parser.get(), line->data()));
    }
    if (made && icalcomponent_isa(made.get()) != kind) made.reset();
    return made;
}

// The properties of an event that are read, and how much of each.
bool eventProperty(std::string_view line, std::size_t* limit) {
    if (hasName(line, "SUMMARY") || hasName(line, "DESCRIPTION")) {
        *limit = kTextLineBytes;
        return true;
    }
    *limit = kOtherLineBytes;
    for (const char* name : {"DTSTART", "DTEND", "DURATION", "UID", "PRIORITY", "TRIGGER", "EXDATE", "STATUS"})
        if (hasName(line, name)) return true;
    return false;
}

// The properties of a time zone and its observances that are read.
bool zoneProperty(std::string_view line, std::size_t* limit) {
    *limit = kOtherLineBytes;
    for (const char* name : {"TZID", "DTSTART", "TZOFFSETFROM", "TZOFFSETTO", "RRULE", "RDATE"})
        if (hasName(line, name)) return true;
    return false;
}

// ---- Times ----

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The Julian day of 1970-01-01.
constexpr long long kJulianDayOf1970 = 2440588;

// A time's fields as seconds, as if they were UTC.
long long fieldSeconds(const icaltimetype& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 + t.hour * 3600 +
           t.minute * 60 + t.second;
}

// A zone that gives its UTC offset at any moment.
class Zone {
public:
    virtual ~Zone() = default;
    virtual int offsetAt(long long utc) = 0;

    // The moment a local time of the zone names (RFC 5545 3.3.5): in a gap
    // the offset before it applies; a time that occurs twice is the first.
    long long utcOf(long long local) {
        const int before = offsetAt(local - 86400), after = offsetAt(local + 86400);
        if (offsetAt(local - before) == before) return local - before;
        if (offsetAt(local - after) == after) return local - after;
        return local - before;  // in the gap
    }
};

// A zone of the system's database. Its offsets are asked of Qt once per
// stretch of a year and kept (with the transitions in it): Qt works out a
// far-future time's offset from the zone's rule again for every time.
class SystemZone : public Zone {
public:
    explicit SystemZone(QTimeZone zone) : zone_(std::move(zone)) {}
    int offsetAt(long long utc) override {
        const long long index = utc >= 0 ? utc / kStretch : -((-utc + kStretch - 1) / kStretch);
        auto s = stretches_.find(index);
        if (s == stretches_.end()) {
            Stretch stretch;
            const QDateTime from = QDateTime::fromSecsSinceEpoch(index * kStretch, QTimeZone::utc());
            const QDateTime to = QDateTime::fromSecsSinceEpoch((index + 1) * kStretch, QTimeZone::utc());
            stretch.startOffset = zone_.offsetFromUtc(from);
            for (const QTimeZone::OffsetData& t : zone_.transitions(from, to))
                stretch.transitions.emplace_back(t.atUtc.toSecsSinceEpoch(), t.offsetFromUtc);
            std::sort(stretch.transitions.begin(), stretch.transitions.end());
            s = stretches_.emplace(index, std::move(stretch)).first;
        }
        const std::vector<std::pair<long long, int>>& t = s->second.transitions;
        const auto after = std::upper_bound(t.begin(), t.end(), std::pair<long long, int>(utc, INT_MAX));
        return after == t.begin() ? s->second.startOffset : std::prev(after)->second;
    }

private:
    static constexpr long long kStretch = 31556952;  // the Gregorian calendar's mean year, in seconds
    struct Stretch {
        int startOffset = 0;
        std::vector<std::pair<long long, int>> transitions;  // moment, offset from then on
    };
    QTimeZone zone_;
    std::map<long long, Stretch> stretches_;
};

struct RecurDeleter {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};

// A VTIMEZONE of the file: its observances' onsets, expanded once as far as
// the times read need them and kept.
class FileZone : public Zone {
public:
    // False when the component has no observance to go by.
    bool read(icalcomponent* zone) {
        for (icalcomponent* o = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); o;
             o = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(o);
            if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) continue;
            icalproperty* start = icalcomponent_get_first_property(o, ICAL_DTSTART_PROPERTY);
            icalproperty* from = icalcomponent_get_first_property(o, ICAL_TZOFFSETFROM_PROPERTY);
            icalproperty* to = icalcomponent_get_first_property(o, ICAL_TZOFFSETTO_PROPERTY);
            if (!start || !from || !to || !icalproperty_get_value(start)) continue;
            Observance observance;
            observance.from = icalproperty_get_tzoffsetfrom(from);
            observance.to = icalproperty_get_tzoffsetto(to);
            observance.start = icalvalue_get_datetime(icalproperty_get_value(start));
            observance.start.zone = nullptr;
            if (icaltime_is_null_time(observance.start) || !icaltime_is_valid_time(observance.start)) continue;
            observance.start.is_date = 0;
            add(observance.start, observance.from, observance.to);
            for (icalproperty* r = icalcomponent_get_first_property(o, ICAL_RDATE_PROPERTY); r;
                 r = icalcomponent_get_next_property(o, ICAL_RDATE_PROPERTY)) {
                icaltimetype at = icalproperty_get_rdate(r).time;
                if (icaltime_is_null_time(at) || !icaltime_is_valid_time(at)) continue;
                add(at, observance.from, observance.to);
            }
            if (icalproperty* rule = icalcomponent_get_first_property(o, ICAL_RRULE_PROPERTY)) {
                const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
                observance.rule.reset(icalrecur_iterator_new(recurrence, observance.start));
                if (recurrence.count == 0 && icaltime_is_null_time(recurrence.until)) endless_ = true;
            }
            observances_.push_back(std::move(observance));
        }
        std::sort(onsets_.begin(), onsets_.end());
        return !onsets_.empty();
    }

    int offsetAt(long long utc) override {
        // libical's recurrences end in the year 2582; a rule without an end
        // repeats every 400 years from there as the calendar does (its days and
        // weekdays), so a later moment takes the offset of one 400 years before.
        if (endless_)
            while (utc > kHorizon) utc -= kCalendarCycle;
        cover(utc + 2 * 86400);
        const auto after = std::upper_bound(onsets_.begin(), onsets_.end(), Onset{utc, INT_MAX, INT_MAX});
        if (after == onsets_.begin()) return onsets_.front().from;
        return std::prev(after)->to;
    }

private:
    struct Onset {
        long long utc;
        int from, to;
        bool operator<(const Onset& o) const { return utc < o.utc || (utc == o.utc && from < o.from); }
    };
    struct Observance {
        int from = 0, to = 0;
        icaltimetype start{};
        std::unique_ptr<icalrecur_iterator, RecurDeleter> rule;
        bool done = false;
    };
    // An expansion of the observances' rules is kept within bounds; a rule
    // more frequent than that gives its last offset from there on.
    static constexpr std::size_t kMaxOnsets = 200000;
    static constexpr long long kCalendarCycle = 146097LL * 86400;  // 400 years
    static constexpr long long kHorizon = 13569465600LL;           // 2400-01-01 UTC

    void add(const icaltimetype& local, int from, int to) {
        onsets_.push_back(Onset{fieldSeconds(local) - from, from, to});
    }

    // Every onset up to `utc` (and one beyond) is known.
    void cover(long long utc) {
        if (utc <= covered_) return;
        // In steps of at least fifty years, so that times read in any order
        // expand each zone only a few times.
        const long long until = std::max(utc, covered_ + 50LL * 366 * 86400);
        bool added = false;
        for (Observance& o : observances_) {
            while (o.rule && !o.done) {
                if (onsets_.size() >= kMaxOnsets) {
                    o.done = true;
                    break;
                }
                const icaltimetype next = icalrecur_iterator_next(o.rule.get());
                if (icaltime_is_null_time(next)) {
                    o.done = true;
                    break;
                }
                const long long at = fieldSeconds(next) - o.from;
                if (icaltime_compare(next, o.start) != 0) {
                    onsets_.push_back(Onset{at, o.from, o.to});
                    added = true;
                }
                if (at > until) break;
            }
        }
        covered_ = until;
        if (added) std::sort(onsets_.begin(), onsets_.end());
    }

    std::vector<Observance> observances_;
    std::vector<Onset> onsets_;
    long long covered_ = LLONG_MIN;
    bool endless_ = false;  // an observance's rule has no end
};

// A TZID as an IANA name of the system's database: the name itself, a
// Windows zone name (CLDR's mapping, as Qt holds it), or the name after a
// prefix other programs put before it ("/mozilla.org/20070129_1/",
// "/softwarestudio.org/Olson_20011030_5/", "/freeassociation.sourceforge.net/Tzfile/").
// Only names that can be zone names are looked up.
QTimeZone systemZoneNamed(const std::string& tzid) {
    const auto zoneName = [](std::string_view name) {
        if (name.empty() || name.size() > 64) return false;
        bool componentStart = true;
        for (char c : name) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (componentStart && !letter) return false;
            if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '-' && c != '+' && c != '/') return false;
            componentStart = c == '/';
        }
        return !componentStart;
    };
    // Qt also takes any word as a POSIX rule of a zone at UTC ("Office"):
    // only a name of the database, or of a zone file in it, is a zone here.
    const auto lookedUp = [&](std::string_view name) {
        if (!zoneName(name)) return QTimeZone();
        const QByteArray id(name.data(), static_cast<qsizetype>(name.size()));
        if (!QTimeZone::isTimeZoneIdAvailable(id)) {
            const QString folder = qEnvironmentVariableIsEmpty("TZDIR") ? QStringLiteral("/usr/share/zoneinfo")
                                                                        : qEnvironmentVariable("TZDIR");
            QFile file(folder + '/' + QString::fromLatin1(id));
            if (!file.open(QIODevice::ReadOnly) || file.read(4) != "TZif") return QTimeZone();
        }
        return QTimeZone(id);
    };
    if (QTimeZone z = lookedUp(tzid); z.isValid()) return z;
    const QByteArray windows = QTimeZone::windowsIdToDefaultIanaId(QByteArray::fromStdString(tzid));
    if (!windows.isEmpty())
        if (QTimeZone z = lookedUp(std::string_view(windows.constData(), static_cast<std::size_t>(windows.size())));
            z.isValid())
            return z;
    for (std::size_t slash = tzid.find('/'); slash != std::string::npos; slash = tzid.find('/', slash + 1))
        if (QTimeZone z = lookedUp(std::string_view(tzid).substr(slash + 1)); z.isValid()) return z;
    return QTimeZone();
}

// A time of an event, as the entry gets it: its local date and time of day.
struct LocalTime {
    QDate date;
    int seconds = 0;  // of the day
    long long key() const { return date.toJulianDay() * 86400 + seconds; }
};

}  // namespace

std::string checkCalendarStructure(std::string_view text) {
    TextInput input(text);
    return scanCalendar(input, nullptr);
}

// A time of a recurring event as written: its fields and its TZID.
struct WrittenTime {
    icaltimetype time{};
    std::string zone;
};

// A VEVENT of a series (with RRULE or RDATE, or an instance with
// RECURRENCE-ID), held until the end of the file: an instance may come
// anywhere after or before the event it changes.
struct HeldEvent {
    std::string uid;
    Entry entry;  // as the event gives it on its own start's day
    WrittenTime start;
    long long seconds = 0;  // its length
    bool unknownZone = false;
    std::string rrule;  // the first RRULE's value
    std::vector<WrittenTime> rdates, exdates;
    bool instance = false;  // RECURRENCE-ID: it changes one occurrence
    WrittenTime recurrenceId;
    bool cancelled = false;  // STATUS:CANCELLED
};

// What reading the events needs beside them: the zones of the calendar being
// read (its VTIMEZONEs, parsed when its first event is read), the system's
// zones looked up so far, and the buffer for content lines.
struct CalendarEvents::Reader {
    std::unique_ptr<LineInput> input;
    CalendarZones calendarZones;      // each calendar's VTIMEZONEs
    std::size_t calendar = SIZE_MAX;  // whose zones `fileZones` holds
    // The second reading, event by event: the structure again, and the
    // event being put together.
    Structure structure;
    std::string physical, event;
    bool inEvent = false;
    std::size_t logicalLeft = 0;  // what the logical line being put together may still take
    std::map<std::string, std::unique_ptr<FileZone>> fileZones;
    std::map<std::string, std::unique_ptr<SystemZone>> systemZones;  // null: not found
    SystemZone systemZone{QTimeZone::systemTimeZone()};  // looked up once, not per time
    std::string line;
    // The events of series, held to the end of the file (each with the
    // calendar it came from, for its zones), then the series made of them.
    std::vector<std::pair<std::size_t, HeldEvent>> held;
    std::deque<ImportedEvent> made;
    bool seriesMade = false;

    void enter(std::size_t index) {
        if (index == calendar) return;
        calendar = index;
        fileZones.clear();
        const auto zones = calendarZones.find(index);
        if (zones == calendarZones.end()) return;
        for (std::string_view text : zones->second) {
            // A zone libical cannot read, or without a TZID or observance, is left out.
            Component c = parsed(text, ICAL_VTIMEZONE_COMPONENT, zoneProperty, nullptr, &line);
            if (!c) continue;
            icalproperty* id = icalcomponent_get_first_property(c.get(), ICAL_TZID_PROPERTY);
            const char* tzid = id ? icalproperty_get_tzid(id) : nullptr;
            if (!tzid || fileZones.count(tzid)) continue;
            auto zone = std::make_unique<FileZone>();
            if (zone->read(c.get())) fileZones.emplace(tzid, std::move(zone));
        }
    }

    // The zone a TZID names, or null when it is found nowhere.
    Zone* zoneNamed(const std::string& tzid) {
        if (auto f = fileZones.find(tzid); f != fileZones.end()) return f->second.get();
        auto s = systemZones.find(tzid);
        if (s == systemZones.end()) {
            const QTimeZone z = systemZoneNamed(tzid);
            s = systemZones.emplace(tzid, z.isValid() ? std::make_unique<SystemZone>(z) : nullptr).first;
        }
        return s->second.get();
    }

    // A DATE-TIME of the event (fields as written, UTC or not) in the
    // system's zone; `unknown` is set when its TZID is found nowhere.
    LocalTime local(const icaltimetype& t, const std::string& tzid, bool* unknown) {
        long long utc = 0;
        if (icaltime_is_utc(t)) {
            utc = fieldSeconds(t);
        } else if (!tzid.empty()) {
            if (Zone* zone = zoneNamed(tzid)) {
                utc = zone->utcOf(fieldSeconds(t));
            } else {
                *unknown = true;
                return LocalTime{QDate(t.year, t.month, t.day), t.hour * 3600 + t.minute * 60 + t.second};
            }
        } else {
            return LocalTime{QDate(t.year, t.month, t.day), t.hour * 3600 + t.minute * 60 + t.second};
        }
        const long long local = utc + systemZone.offsetAt(utc);
        const long long days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
        return LocalTime{QDate::fromJulianDay(days + kJulianDayOf1970), static_cast<int>(local - days * 86400)};
    }
};

namespace {

// Whether a time's fields name a real date (years 1 to 9999) and time of
// day. libical's own check refuses every year after 3000.
bool realTime(const icaltimetype& t) {
    if (icaltime_is_null_time(t) || t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > icaltime_days_in_month(t.month, t.year))
        return false;
    return t.is_date ||
           (t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second <= 60);
}

// A property's TZID, without quotes.
std::string zoneParameter(icalproperty* p) {
    std::string tzid;
    if (icalparameter* param = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
        if (const char* id = icalparameter_get_tzid(param)) tzid.assign(id);
    if (tzid.size() >= 2 && tzid.front() == '"' && tzid.back() == '"') tzid = tzid.substr(1, tzid.size() - 2);
    return tzid;
}

// A property's time as written, and its TZID (without quotes); false when it
// has no date or date-time value.
bool timeOf(icalproperty* p, icaltimetype* t, std::string* tzid) {
    icalvalue* v = p ? icalproperty_get_value(p) : nullptr;
    if (!v) return false;
    const icalvalue_kind kind = icalvalue_isa(v);
    if (kind == ICAL_DATE_VALUE)
        *t = icalvalue_get_date(v);
    else if (kind == ICAL_DATETIME_VALUE)
        *t = icalvalue_get_datetime(v);
    else
        return false;
    tzid->clear();
    if (icalparameter* param = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
        if (const char* id = icalparameter_get_tzid(param)) tzid->assign(id);
    if (tzid->size() >= 2 && tzid->front() == '"' && tzid->back() == '"') *tzid = tzid->substr(1, tzid->size() - 2);
    return true;
}

// Seconds as a wall time (fields as if UTC) and back.
QDateTime wallOf(long long seconds) {
    const long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    return QDateTime(QDate::fromJulianDay(days + kJulianDayOf1970),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>((seconds - days * 86400) * 1000)));
}
QDateTime wallOf(const icaltimetype& t) {
    return QDateTime(QDate(t.year, t.month, t.day), t.is_date ? QTime(0, 0) : QTime(t.hour, t.minute, t.second));
}

// Where an event's own STATUS says it was cancelled.
bool cancelledEvent(icalcomponent* event) {
    icalproperty* p = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY);
    return p && icalproperty_get_status(p) == ICAL_STATUS_CANCELLED;
}

// An entry's date and times in their stored forms; an end before the start
// is the start.
void setDayAndTimes(Entry* e, const QDate& day, int startMinutes, int endMinutes) {
    e->year = day.year();
    e->month = day.month();
    e->day = day.day();
    e->storedDate = forms::storedDate(forms::Date{e->year, e->month, e->day});
    e->start = forms::storedTime(startMinutes);
    e->end = forms::storedTime(std::max(endMinutes, startMinutes));
}

// The entry an event becomes, or false when it becomes none (counted). An
// event over several days becomes a span series; one of a series is held
// for the end of the file (reader->held).
bool readEvent(icalcomponent* event, const LineNotes& notes, CalendarEvents::Reader* reader, ImportedEvent* imported,
               ReadingCounts* reading) {
    icaltimetype start{};
    std::string startZone;
    if (!timeOf(icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY), &start, &startZone) ||
        !realTime(start)) {
        ++reading->withoutStart;
        return false;
    }
    *imported = ImportedEvent();
    Entry& e = imported->entry;
    int startMinutes = 0, endMinutes = 23 * 60 + 59;
    bool unknownZone = false;
    QDate day, lastDay;                  // lastDay: of an event that ends on a later day
    int lastMinutes = 0;                 // its end there
    long long startKey = 0, endKey = 0;  // the local start and end, in seconds, for the alarm's lead
    long long length = 0;                // the event's own length, for the occurrences of a series
    if (start.is_date) {
        // An all-day event: the whole of its first day (and of the days up to its end).
        day = QDate(start.year, start.month, start.day);
        startKey = LocalTime{day, 0}.key();
        endKey = startKey + 86400;
        icaltimetype end{};
        std::string endZone;
        bool hasEnd = timeOf(icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY), &end, &endZone);
        if (!hasEnd)
            if (icalproperty* d = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
                const icaldurationtype duration = icalproperty_get_duration(d);
                if (!icaldurationtype_is_bad_duration(duration) && !icaldurationtype_is_null_duration(duration)) {
                    end = icaltime_add(start, duration);
                    hasEnd = true;
                }
            }
        if (hasEnd && realTime(end) && day.isValid()) {
            // The end is the day after the last (RFC 5545 3.6.1).
            const QDate after(end.year, end.month, end.day);
            if (after.isValid() && day.daysTo(after) > 1) {
                lastDay = after.addDays(-1);
                lastMinutes = 23 * 60 + 59;
            }
        }
        length = 86400;
    } else {
        const LocalTime from = reader->local(start, startZone, &unknownZone);
        day = from.date;
        startMinutes = from.seconds / 60;
        endMinutes = std::min(startMinutes + 60, 23 * 60 + 59);
        icaltimetype end{};
        std::string endZone;
        bool hasEnd = timeOf(icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY), &end, &endZone);
        if (!hasEnd) {
            if (icalproperty* d = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
                // DTSTART + DURATION, counted on the start's own clock as libical does.
                const icaldurationtype duration = icalproperty_get_duration(d);
                if (!icaldurationtype_is_bad_duration(duration) && !icaldurationtype_is_null_duration(duration)) {
                    end = icaltime_add(start, duration);
                    endZone = startZone;
                    hasEnd = true;
                }
            }
        }
        length = (endMinutes - startMinutes) * 60LL;
        if (!hasEnd) {
            // Neither DTEND nor DURATION: the event ends at its start (RFC 5545 3.6.1).
            endMinutes = startMinutes;
            length = 0;
        } else if (realTime(end) && !end.is_date) {
            const LocalTime to = reader->local(end, endZone, &unknownZone);
            if (to.date.isValid() && to.key() > from.key()) {
                length = to.key() - from.key();
                // An event that ends on a later day ends at the day's last minute of its first.
                endMinutes = to.date > day ? 23 * 60 + 59 : to.seconds / 60;
                if (to.date > day && day.isValid()) {
                    lastDay = to.date;
                    lastMinutes = to.seconds / 60;
                    if (lastMinutes == 0) {
                        // Up to midnight: the day before is the last.
                        lastDay = lastDay.addDays(-1);
                        lastMinutes = 23 * 60 + 59;
                    }
                    if (lastDay == day) lastDay = QDate();
                }
            }
        }
        startKey = from.key();
        endKey = hasEnd ? startKey + (endMinutes - startMinutes) * 60 : startKey;
    }
    if (!day.isValid() || day.year() < 1 || day.year() > 9999) {
        ++reading->withoutStart;
        return false;
    }
    setDayAndTimes(&e, day, startMinutes, endMinutes);

    e.title = storedText(unescapedText(notes.summary), forms::kTitleBytes, reading);
    e.content = storedText(unescapedText(notes.description), forms::kContentBytes, reading);
    e.location = storedText(unescapedText(notes.location), forms::kContentBytes, reading);
    e.kind = forms::storedKind(notes.personal ? forms::Kind::Personal : forms::Kind::Work);
    icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
    e.remind = alarm != nullptr;
    if (icalproperty* trigger = alarm ? icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY) : nullptr) {
        // The first alarm's lead before the start, in whole minutes.
        const icaltriggertype t = icalproperty_get_trigger(trigger);
        std::optional<long long> before;
        if (!icaltime_is_null_time(t.time)) {
            if (realTime(t.time) && !t.time.is_date) {
                bool unknown = false;
                before = startKey - reader->local(t.time, std::string(), &unknown).key();
            }
        } else if (!icaldurationtype_is_bad_duration(t.duration)) {
            const icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
            const bool fromEnd = related && icalparameter_get_related(related) == ICAL_RELATED_END;
            before = -(static_cast<long long>(icaldurationtype_as_int(t.duration)) + (fromEnd ? endKey - startKey : 0));
        }
        if (before && *before > -kMostLeadMinutes * 60LL && *before < kMostLeadMinutes * 60LL)
            e.remindLead = static_cast<int>(*before / 60);
    }
    for (const std::string& name : notes.dropped) ++reading->droppedProperties[name];
    if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_PRIORITY_PROPERTY)) {
        const int priority = icalproperty_get_priority(p);
        e.attention = priority >= 1 && priority <= 4;  // the high priorities
    }
    if (const char* uid = icalcomponent_get_uid(event)) imported->uid = uid;

    if (notes.recurring) {
        HeldEvent held;
        held.uid = imported->uid;
        held.entry = std::move(e);
        held.start = {start, startZone};
        held.seconds = length;
        held.unknownZone = unknownZone;
        held.cancelled = cancelledEvent(event);
        if (notes.hasRrule) {
            held.rrule = notes.rrule;
            while (!held.rrule.empty() && std::string_view(" \t\r\n").find(held.rrule.back()) != std::string_view::npos)
                held.rrule.pop_back();
            if (held.rrule.empty()) held.rrule = "?";  // a rule that cannot be read: refused with the series
        }
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype v = icalproperty_get_rdate(p);
            WrittenTime t;
            t.zone = zoneParameter(p);
            t.time = icaltime_is_null_time(v.time) ? v.period.start : v.time;
            if (realTime(t.time)) held.rdates.push_back(std::move(t));
        }
        for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            WrittenTime t;
            if (timeOf(p, &t.time, &t.zone) && realTime(t.time)) held.exdates.push_back(std::move(t));
        }
        if (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
            held.instance =
                timeOf(p, &held.recurrenceId.time, &held.recurrenceId.zone) && realTime(held.recurrenceId.time);
            if (!held.instance) {
                // An instance whose occurrence cannot be told: refused.
                ++reading->withoutStart;
                return false;
            }
        }
        reader->held.emplace_back(reader->calendar, std::move(held));
        return false;
    }
    // STATUS is read only for the instances of a series.
    if (icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY)) ++reading->droppedProperties["STATUS"];
    if (unknownZone) ++reading->unknownZone;
    if (lastDay.isValid()) {
        // Over several days: one entry a day, tied as a span.
        series::Plan plan;
        std::string error;
        const std::string zone = QTimeZone::systemTimeZoneId().toStdString();
        if (!series::planSpan(QDateTime(day, QTime(startMinutes / 60, startMinutes % 60)),
                              QDateTime(lastDay, QTime(lastMinutes / 60, lastMinutes % 60)), zone, oa::clock::now(),
                              &plan, &error)) {
            ++reading->badRules;
            if (reading->badRuleReason.empty()) reading->badRuleReason = error;
            return false;
        }
        auto made = std::make_shared<ImportedSeries>();
        made->kind = series::Kind::Span;
        made->firstStart = plan.firstStart;
        made->lastEnd = plan.lastEnd;
        made->timeZone = zone;
        for (const series::PlannedRow& row : plan.rows) {
            ImportedSeries::Row r;
            r.original = row.original;
            r.entry = e;
            r.entry.year = row.date.year();
            r.entry.month = row.date.month();
            r.entry.day = row.date.day();
            r.entry.storedDate = forms::storedDate(row.date);
            r.entry.start = forms::storedTime(row.start.hour(), row.start.minute());
            r.entry.end = forms::storedTime(row.end.hour(), row.end.minute());
            made->rows.push_back(std::move(r));
        }
        imported->series = std::move(made);
    }
    return true;
}

// A written time of a series' event as a wall time in the series' zone (that
// of its start): the same fields when written in that zone, else the moment
// it names in that zone. A date alone on a timed series gets its start's
// time of day.
QDateTime wallInSeries(CalendarEvents::Reader* r, const WrittenTime& t, const WrittenTime& start) {
    const bool startUtc = icaltime_is_utc(start.time), utc = icaltime_is_utc(t.time);
    if (t.time.is_date)
        return QDateTime(QDate(t.time.year, t.time.month, t.time.day),
                         start.time.is_date ? QTime(0, 0) : wallOf(start.time).time());
    if (start.time.is_date || (utc == startUtc && (utc || t.zone == start.zone))) return wallOf(t.time);
    long long moment = 0;
    if (utc) {
        moment = fieldSeconds(t.time);
    } else if (Zone* zone = t.zone.empty() ? &r->systemZone : r->zoneNamed(t.zone)) {
        moment = zone->utcOf(fieldSeconds(t.time));
    } else {
        return wallOf(t.time);
    }
    if (startUtc) return wallOf(moment);
    Zone* zone = start.zone.empty() ? &r->systemZone : r->zoneNamed(start.zone);
    return zone ? wallOf(moment + zone->offsetAt(moment)) : wallOf(t.time);
}

// The entry of one occurrence of a series: the event's fields, its start
// (the wall time in the series' zone) converted to the system's zone, as
// long as the event (within its day).
Entry occurrenceEntry(CalendarEvents::Reader* r, const HeldEvent& event, const QDateTime& wall) {
    Entry e = event.entry;
    QDate day = wall.date();
    int startMinutes = 0, endMinutes = 23 * 60 + 59;
    if (!event.start.time.is_date) {
        icaltimetype t = icaltime_null_time();
        t.year = wall.date().year();
        t.month = wall.date().month();
        t.day = wall.date().day();
        t.hour = wall.time().hour();
        t.minute = wall.time().minute();
        t.second = wall.time().second();
        if (icaltime_is_utc(event.start.time)) t.zone = icaltimezone_get_utc_timezone();
        bool unknown = false;
        const LocalTime from = r->local(t, event.start.zone, &unknown);
        day = from.date;
        startMinutes = from.seconds / 60;
        endMinutes = static_cast<int>(std::min<long long>((from.seconds + event.seconds) / 60, 23 * 60 + 59));
    }
    setDayAndTimes(&e, day, startMinutes, endMinutes);
    return e;
}

void refused(ReadingCounts* counts, const std::string& why) {
    ++counts->badRules;
    if (counts->badRuleReason.empty()) counts->badRuleReason = why;
}

// The series of the events held: each event with a rule (or RDATEs) and the
// instances of its UID. Its rows are the rule's occurrences (libical's
// expansion, series::expandRule, with its limits) and the RDATEs, less the
// EXDATEs; an instance replaces its occurrence, or removes it when
// cancelled. An instance whose event is not in the file is one entry.
void makeSeries(CalendarEvents::Reader* r, ReadingCounts* counts) {
    std::vector<std::pair<std::size_t, HeldEvent>>& held = r->held;
    std::unordered_map<std::string, std::size_t> firstOfUid;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (!held[i].second.instance && !held[i].second.uid.empty()) firstOfUid.emplace(held[i].second.uid, i);
    std::unordered_map<std::size_t, std::vector<std::size_t>> instancesOf;
    std::vector<std::size_t> alone;
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (!held[i].second.instance) continue;
        const auto found = firstOfUid.find(held[i].second.uid);
        if (found == firstOfUid.end() || held[i].second.uid.empty())
            alone.push_back(i);
        else
            instancesOf[found->second].push_back(i);
    }
    const QDate madeOn = oa::clock::now().date();
    for (std::size_t m = 0; m < held.size(); ++m) {
        HeldEvent& event = held[m].second;
        if (event.instance) continue;
        r->enter(held[m].first);
        if (event.cancelled) continue;  // the whole series was cancelled
        const bool utc = icaltime_is_utc(event.start.time);
        std::string ruleZone, storedZone;  // the zone's name for the expansion, and as the series keeps it
        if (utc) {
            ruleZone = storedZone = "UTC";
        } else if (event.start.zone.empty()) {
            storedZone = QTimeZone::systemTimeZoneId().toStdString();
        } else if (const QTimeZone z = systemZoneNamed(event.start.zone); z.isValid()) {
            ruleZone = storedZone = z.id().toStdString();
        } else {
            storedZone = event.start.zone.substr(0, 64);
        }
        const QDateTime first = wallOf(event.start.time);
        std::map<QDateTime, ImportedSeries::Row> rows;
        series::Cut cut = series::Cut::None;
        QDateTime horizon;
        if (!event.rrule.empty()) {
            const series::Expansion x = series::expandRule(event.rrule, first, ruleZone, madeOn);
            if (!x.ok) {
                refused(counts, x.error);
                continue;
            }
            for (const series::Occurrence& o : x.occurrences) rows[o.original].original = o.original;
            cut = x.cut;
            horizon = x.horizon;
        } else {
            rows[first].original = first;
        }
        for (const WrittenTime& t : event.rdates) {
            const QDateTime w = wallInSeries(r, t, event.start);
            rows[w].original = w;
        }
        for (std::size_t i : instancesOf[m]) {
            const HeldEvent& instance = held[i].second;
            const QDateTime w = wallInSeries(r, instance.recurrenceId, event.start);
            ImportedSeries::Row& row = rows[w];
            row.original = w;
            row.removed = instance.cancelled;
            row.changed = !instance.cancelled;
            row.entry = instance.entry;
            if (instance.unknownZone && !instance.cancelled) ++counts->unknownZone;
        }
        while (rows.size() > static_cast<std::size_t>(series::kMaxEntries)) {
            rows.erase(std::prev(rows.end()));
            cut = series::Cut::Limit;
        }
        for (const WrittenTime& t : event.exdates) {
            const QDateTime w = wallInSeries(r, t, event.start);
            for (auto& [original, row] : rows)
                if (!row.changed && (t.time.is_date ? original.date() == w.date() : original == w)) row.removed = true;
        }
        if (rows.empty()) {
            refused(counts, "重复规则没有给出任何日期。"_gbk);
            continue;
        }
        auto made = std::make_shared<ImportedSeries>();
        made->kind = series::Kind::Rule;
        made->rrule = event.rrule;
        made->firstStart = first;
        made->timeZone = storedZone;
        made->cut = cut;
        made->horizon = horizon;
        made->rows.reserve(rows.size());
        for (auto& [original, row] : rows) {
            if (!row.removed && !row.changed) row.entry = occurrenceEntry(r, event, original);
            made->rows.push_back(std::move(row));
        }
        made->lastEnd = made->rows.back().original.addSecs(event.start.time.is_date ? 86400 - 60 : event.seconds);
        if (made->entries() == 0) continue;  // every occurrence left out: nothing to add
        if (event.unknownZone) ++counts->unknownZone;
        ImportedEvent imported;
        imported.uid = event.uid;
        for (const ImportedSeries::Row& row : made->rows)
            if (!row.removed) {
                imported.entry = row.entry;
                break;
            }
        imported.series = std::move(made);
        r->made.push_back(std::move(imported));
    }
    for (std::size_t i : alone) {
        HeldEvent& instance = held[i].second;
        if (instance.cancelled) continue;
        // Its UID with its occurrence, so that a second import knows it.
        ImportedEvent imported;
        if (!instance.uid.empty())
            imported.uid = instance.uid + ";RECURRENCE-ID=" +
                           wallOf(instance.recurrenceId.time).toString("yyyyMMdd'T'HHmmss").toStdString();
        imported.entry = std::move(instance.entry);
        if (instance.unknownZone) ++counts->unknownZone;
        r->made.push_back(std::move(imported));
    }
    held.clear();
}

}  // namespace

CalendarEvents::CalendarEvents(std::string_view text) { begin(std::make_unique<TextInput>(text)); }

CalendarEvents::CalendarEvents(const std::string& path, FromFile) {
    auto input = std::make_unique<FileInput>(QString::fromLocal8Bit(path.c_str()));
    if (!input->open()) {
        error_ = input->error;
        return;
    }
    begin(std::move(input));
}

void CalendarEvents::begin(std::unique_ptr<LineInput> input) {
    icalerror_set_errors_are_fatal(0);
    reader_ = new Reader;
    reader_->input = std::move(input);
    error_ = scanCalendar(*reader_->input, &reader_->calendarZones);
    if (error_.empty() && !reader_->input->rewind()) error_ = reader_->input->error;
}

CalendarEvents::~CalendarEvents() { delete reader_; }

namespace {

// How much of a logical line of an event the second reading holds: the
// texts read (and a line whose name a fold splits) up to kTextLineBytes,
// any other line up to kOtherLineBytes, which is what the reading takes of
// them; once an event holds kEventBytes, only the start of each further line.
constexpr std::size_t kEventBytes = 8u * 1024u * 1024u;
constexpr std::size_t kLineStartBytes = 256;

std::size_t heldOfLine(std::string_view line, std::size_t eventBytes) {
    if (eventBytes >= kEventBytes) return kLineStartBytes;
    const std::size_t nameEnds = line.find_first_of(";:");
    if (nameEnds == std::string_view::npos) return kTextLineBytes;
    for (const char* name : {"SUMMARY", "DESCRIPTION", "LOCATION", "CATEGORIES"})
        if (hasName(line, name)) return kTextLineBytes;
    return kOtherLineBytes;
}

}  // namespace

bool CalendarEvents::next(ImportedEvent* event) {
    if (!error_.empty() || !reader_) return false;
    Reader& r = *reader_;
    if (r.seriesMade) {
        if (r.made.empty()) return false;
        *event = std::move(r.made.front());
        r.made.pop_front();
        return true;
    }
    std::string error;
    while (r.input->next(&r.physical, kTextLineBytes + 1)) {
        if (r.input->sawNul) {
            error_ = "日历文件在导入时被改变了。"_gbk;
            return false;
        }
        const Structure::Line place = r.structure.take(r.physical, &error);
        if (!error.empty()) {
            error_ = "日历文件在导入时被改变了。"_gbk;
            return false;
        }
        if (place == Structure::Line::BeginsChild && r.structure.child() == "VEVENT") {
            r.inEvent = true;
            r.event.clear();
        }
        if (!r.inEvent) continue;
        std::string_view line = r.physical;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            // Goes on with the logical line, as far as it is held.
            const std::size_t more = std::min(line.size() - 1, r.logicalLeft);
            r.event.append(line.substr(0, 1 + more));
            r.logicalLeft -= more;
        } else {
            const std::size_t limit = heldOfLine(line, r.event.size());
            const std::size_t held = std::min(line.size(), limit);
            r.event.append(line.substr(0, held));
            r.logicalLeft = limit - held;
        }
        r.event += "\r\n";
        if (place != Structure::Line::EndsChild) continue;
        r.inEvent = false;
        r.enter(r.structure.calendar());
        LineNotes notes;
        Component c = parsed(r.event, ICAL_VEVENT_COMPONENT, eventProperty, &notes, &r.line);
        if (!c) {
            error_ = "文件不是可读的 iCalendar 日历。"_gbk;
            return false;
        }
        if (readEvent(c.get(), notes, reader_, event, &counts_)) return true;
    }
    if (!r.input->error.empty())
        error_ = r.input->error;
    else if (!r.structure.end().empty())
        error_ = "日历文件在导入时被改变了。"_gbk;
    if (!error_.empty()) return false;
    // The file's end: the series of the events held.
    makeSeries(&r, &counts_);
    r.seriesMade = true;
    return next(event);
}

int ImportedSeries::entries() const {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return !r.removed; }));
}

namespace {

// Every event of a calendar, or none and the error.
CalendarReading readAll(CalendarEvents& events) {
    CalendarReading reading;
    ImportedEvent event;
    while (events.next(&event)) reading.events.push_back(std::move(event));
    reading.error = events.error();
    if (!reading.error.empty()) {
        reading.events.clear();
        return reading;
    }
    static_cast<ReadingCounts&>(reading) = events.counts();
    reading.ok = true;
    return reading;
}

}  // namespace

CalendarReading readCalendar(std::string_view text) {
    CalendarEvents events(text);
    return readAll(events);
}

CalendarReading readCalendarFile(const std::string& path) {
    CalendarEvents events(path, CalendarEvents::FromFile{});
    return readAll(events);
}

}  // namespace exchange
