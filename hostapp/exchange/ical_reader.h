#pragma once
// Reads an iCalendar file (RFC 5545) into schedule entries in the stored
// forms of zg_rc, with libical's parser. The file's own structure is checked
// first, line by line: a file that is not iCalendar, or is cut off (a
// component not closed), is refused as a whole.
#include "hostapp/exchange/entry.h"
#include "hostapp/series/series.h"

#include <QDateTime>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

// A content line is read up to a length: a SUMMARY or DESCRIPTION up to its
// first kTextLineBytes (more than any title or content the columns hold can
// take, so the cut changes nothing stored), any other property read up to its
// first kOtherLineBytes; lines of other properties are not parsed at all.
// Lines longer than that are not held whole, so that reading costs time and
// memory in proportion to the file, whatever its lines.
inline constexpr std::size_t kTextLineBytes = 1024u * 1024u;
inline constexpr std::size_t kOtherLineBytes = 16u * 1024u;
// The name and parameters of a property: a line whose value begins later is
// not read.
inline constexpr std::size_t kParameterBytes = 4096u;

// An alarm's lead is kept when it lies within this many minutes of the start
// (a year), either way; farther ones are taken as no lead of the entry's own.
inline constexpr int kMostLeadMinutes = 366 * 24 * 60;

// A recurring event (RRULE, RDATE, its RECURRENCE-ID instances) or one
// over several days, as the series it becomes (docs/series.md): its rows as
// the rule gives them, in the series' zone, each with its entry in the
// system's zone; an occurrence left out (EXDATE, a cancelled instance) keeps
// its row with no entry, one changed by an instance is an exception.
struct ImportedSeries {
    series::Kind kind = series::Kind::Rule;
    std::string rrule;              // ASCII; empty for a span, or a series of RDATEs alone
    QDateTime firstStart, lastEnd;  // wall times in timeZone
    std::string timeZone;           // an IANA name, "UTC", or the file's TZID where no zone of the system has it
    series::Cut cut = series::Cut::None;
    QDateTime horizon;
    struct Row {
        QDateTime original;  // host_entry_series_entries.original_start
        bool changed = false;
        bool removed = false;  // no entry
        Entry entry;
    };
    std::vector<Row> rows;  // in the order of their originals
    int entries() const;    // rows with an entry
};

struct ImportedEvent {
    std::string uid;  // UTF-8, as in the file; empty when it has none
    Entry entry;      // id 0; for a series, its first entry
    std::shared_ptr<const ImportedSeries> series;  // null: one entry
};

// What reading a calendar skipped or changed, for the summary.
struct ReadingCounts {
    int badRules = 0;           // recurring events whose rule cannot be expanded: refused
    std::string badRuleReason;  // the first one's reason (GBK)
    int withoutStart = 0;     // events without a usable DTSTART
    int replacedCharacters = 0;  // characters GBK cannot hold, written as "?"
    int cutTexts = 0;         // titles and contents cut to their sizes
    int unknownZone = 0;      // entries whose TZID was found nowhere: read as local time
    // The properties of the events read that were not imported, by name
    // (ATTENDEE, URL, ...), and how often each occurred.
    std::map<std::string, int> droppedProperties;
};

struct CalendarReading : ReadingCounts {
    bool ok = false;
    std::string error;  // GBK, when !ok
    std::vector<ImportedEvent> events;
};

// The file's structure: one or more calendars (RFC 5545's icalstream), each
// beginning with BEGIN:VCALENDAR and every BEGIN with its END, in order, with
// nothing but blank lines after the last. Empty text when sound, else why not
// (GBK).
std::string checkCalendarStructure(std::string_view text);

class LineInput;

// The events of a calendar's text or file, one at a time, so that only one
// event is ever held. The structure is checked first, in a reading of the
// whole that keeps only each calendar's VTIMEZONEs; then a second reading
// gives each VEVENT of each calendar to libical's parser on its own,
// unfolded content line by content line, and its times are converted with
// the VTIMEZONEs of its own calendar (each expanded once, as far as the
// events need), else with the system's zone database. A file is read a
// piece at a time, so that any size of file is read in the same memory; one
// that changes between the readings stops the reading with an error. A text
// must outlive the reader.
class CalendarEvents {
public:
    explicit CalendarEvents(std::string_view text);
    struct FromFile {};
    CalendarEvents(const std::string& path, FromFile);
    ~CalendarEvents();
    CalendarEvents(const CalendarEvents&) = delete;
    CalendarEvents& operator=(const CalendarEvents&) = delete;

    // Why the calendar cannot be read (GBK); empty while it can.
    const std::string& error() const { return error_; }
    // The next event that becomes an entry; false at the end or on an error.
    // Events that do not become entries are counted instead.
    bool next(ImportedEvent* event);
    const ReadingCounts& counts() const { return counts_; }

    // The input, zones and buffers of the reading (ical_reader.cpp's own).
    struct Reader;

private:
    void begin(std::unique_ptr<LineInput> input);

    std::string error_;
    ReadingCounts counts_;
    Reader* reader_ = nullptr;  // the input, the zones, and the event being read
};

// Reads the text of a calendar; times are converted to the system's zone.
CalendarReading readCalendar(std::string_view text);

// The same from a file, of any size.
CalendarReading readCalendarFile(const std::string& path);

}  // namespace exchange
