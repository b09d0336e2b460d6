#pragma once
// Reads an iCalendar file (RFC 5545) into schedule entries in the stored
// forms of zg_rc, with libical's parser. The file's own structure is checked
// first, line by line: a file that is not iCalendar, or is cut off (a
// component not closed), is refused as a whole.
#include "hostapp/exchange/entry.h"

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

struct CalendarReading {
    bool ok = false;
    std::string error;  // GBK, when !ok
    std::vector<ImportedEvent> events;
    int recurring = 0;        // events with RRULE, RDATE or RECURRENCE-ID: refused
    int withoutStart = 0;     // events without a usable DTSTART
    int replacedCharacters = 0;  // characters GBK cannot hold, written as "?"
    int cutTexts = 0;         // titles and contents cut to their sizes
};

// The file's structure: it begins with BEGIN:VCALENDAR and every BEGIN has
// its END, in order, with nothing but blank lines after the last. Empty text
// when sound, else why not (GBK).
std::string checkCalendarStructure(std::string_view text);

// Reads the text of a calendar; times are converted to the system's zone.
CalendarReading readCalendar(std::string_view text);

// The same from a file.
CalendarReading readCalendarFile(const std::string& path);

}  // namespace exchange
