#pragma once
// Binding to the host's export and import library svc_exchange.dll. Each call
// shows the host's one message of the outcome itself.
#include <cstdint>
#include <string>

namespace host::exchange {

// Writes the entries with these ids (decimal, comma-separated, in the list's
// order) to the file; the number written, -1 on failure (or when the library
// is missing).
int exportEntries(std::intptr_t handle, const std::string& employee, const std::string& fileName,
                  const std::string& entryIds, const std::string& calendarName);

// Adds the events of an iCalendar file to the staff member's schedule; the
// number added, -1 on failure.
int importCalendar(std::intptr_t handle, const std::string& employee, const std::string& staffNumber,
                   const std::string& fileName);

// Series of entries (docs/series.md). The values in the stored forms, the
// dates "yyyy-MM-dd"; none shows a message box.
struct SeriesValues {
    std::string firstDate, lastDate, startTime, endTime, kind, title, content, remind, attention;
};
// A new series: `rule` (RRULE text) from the first date, or (rule "") one
// entry a day from the first date's start to the last date's end. The first
// entry's id, -1 on failure.
int newSeries(std::intptr_t handle, const std::string& employee, const std::string& staffNumber,
              std::intptr_t replacedEntry, const std::string& rule, const std::string& timeZone, const SeriesValues& values);

struct SeriesOf {
    bool found = false;
    bool span = false;                 // an entry over several days
    std::string words;                 // the series in words (GBK)
    std::string firstStart, lastEnd;   // "yyyy-MM-dd HH:MM"
};
// The series an entry belongs to; not found when none (or the library is missing).
SeriesOf seriesOf(std::intptr_t handle, std::intptr_t entryId);

// scope: 1 this entry, 2 this and the following, 3 the whole series. The
// number changed or deleted, -1 on failure.
int changeSeries(std::intptr_t handle, const std::string& employee, std::intptr_t entryId, int scope,
                 const SeriesValues& values);
int deleteSeries(std::intptr_t handle, const std::string& employee, std::intptr_t entryId, int scope);

}  // namespace host::exchange
