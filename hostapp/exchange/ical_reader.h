#pragma once
// Reads an iCalendar file (RFC 5545) into schedule entries in the stored
// forms of zg_rc, with libical's parser. The file's own structure is checked
// first, line by line: a file that is not iCalendar, or is cut off (a
// component not closed), is refused as a whole.
#include "hostapp/exchange/entry.h"

#include <QByteArray>

#include <string>
#include <string_view>
#include <vector>

namespace exchange {

// The largest file read; beyond it the file is refused before it is parsed.
inline constexpr std::size_t kMaxCalendarBytes = 256u * 1024u * 1024u;

// A title is cut to the edit box's 30 GBK bytes, a content to the TEXT
// column's 65,535 bytes, both at whole characters.
inline constexpr std::size_t kTitleBytes = 30;
inline constexpr std::size_t kContentBytes = 65535;

struct ImportedEvent {
    std::string uid;  // UTF-8, as in the file; empty when it has none
    Entry entry;      // id 0
};

// What reading a calendar skipped or changed, for the summary.
struct ReadingCounts {
    int recurring = 0;        // events with RRULE, RDATE or RECURRENCE-ID: refused
    int withoutStart = 0;     // events without a usable DTSTART
    int replacedCharacters = 0;  // characters GBK cannot hold, written as "?"
    int cutTexts = 0;         // titles and contents cut to their sizes
};

struct CalendarReading : ReadingCounts {
    bool ok = false;
    std::string error;  // GBK, when !ok
    std::vector<ImportedEvent> events;
};

// The file's structure: it begins with BEGIN:VCALENDAR and every BEGIN has
// its END, in order, with nothing but blank lines after the last. Empty text
// when sound, else why not (GBK).
std::string checkCalendarStructure(std::string_view text);

// The events of a calendar's text, one at a time, so that only one event is
// ever held as libical's components. The structure is checked first; then
// each VEVENT of the calendar is given to libical's parser on its own, beside
// the calendar's VTIMEZONEs (read once), so times convert as in the whole
// file. The text must outlive the reader.
class CalendarEvents {
public:
    explicit CalendarEvents(std::string_view text);
    ~CalendarEvents();
    CalendarEvents(const CalendarEvents&) = delete;
    CalendarEvents& operator=(const CalendarEvents&) = delete;

    // Why the calendar cannot be read (GBK); empty while it can.
    const std::string& error() const { return error_; }
    // The next event that becomes an entry; false at the end or on an error.
    // Events that do not become entries are counted instead.
    bool next(ImportedEvent* event);
    const ReadingCounts& counts() const { return counts_; }

private:
    struct Calendar;
    std::string error_;
    ReadingCounts counts_;
    std::vector<std::string_view> events_;  // the VEVENTs' texts, BEGIN to END
    std::size_t nextEvent_ = 0;
    Calendar* calendar_ = nullptr;  // the VTIMEZONEs, and the event being read
};

// Reads the text of a calendar; times are converted to the system's zone.
CalendarReading readCalendar(std::string_view text);

// The same from a file.
CalendarReading readCalendarFile(const std::string& path);

// A file's bytes for reading, or why not (GBK): a file larger than
// kMaxCalendarBytes is refused unread.
bool calendarFileBytes(const std::string& path, QByteArray* bytes, std::string* error);

}  // namespace exchange
