#pragma once
// The export formats, chosen in this one place for the window and the
// command line alike: CSV (csv_writer.h), Excel (xlsx_writer.h) and
// iCalendar (ics_writer.h). Every file is written beside the target and
// renamed over it only when it is complete (output.h), so a reader never sees
// half a file and an existing file is replaced only by a whole one.
#include "hostapp/exchange/entry.h"
#include "hostapp/series/series.h"

#include <QDateTime>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace exchange {

enum class Format { Unknown, Csv, Xlsx, Ics };

// The format a file name asks for by its extension (case-insensitive).
Format formatOfPath(const std::string& path);

// Why a file name names no format (GBK): "不认识的文件类型（应为 .csv、.xlsx 或 .ics）：<path>".
std::string unknownFormatMessage(const std::string& path);

// The columns of every export, in order (UTF-8): the schedule list's standard
// columns with 日程内容 after the title.
struct Column {
    const char* title;
    int listWidth;  // the list's width in pixels
};
const std::vector<Column>& columns();

// The series the entries of an export belong to (docs/series.md), each with
// all its occurrences, and where each entry is in them.
struct ExportedSeries {
    series::SeriesInfo info;  // found, seriesId, kind, rrule, zone, first start, last end, cut, horizon, entries
    std::string words;        // GBK: the series in words (series::describe), the 重复 column
    struct Row {
        QDateTime original;
        long long entryId = 0;  // 0: the occurrence was removed
        bool changed = false;
    };
    std::vector<Row> rows;  // in the order of their originals
};
struct SeriesOfEntries {
    std::vector<ExportedSeries> series;
    // entry id -> (series, row) indexes
    std::unordered_map<long long, std::pair<std::size_t, std::size_t>> ofEntry;
    const ExportedSeries* seriesOf(long long entryId) const {
        const auto found = ofEntry.find(entryId);
        return found == ofEntry.end() ? nullptr : &series[found->second.first];
    }
};

struct WriteRequest {
    std::string path;        // the file to write (local 8-bit name)
    Format format = Format::Unknown;
    std::string databaseId;  // for the iCalendar UIDs
    std::string calendarName;  // X-WR-CALNAME of an iCalendar file, GBK
    // The series of the entries, when read: the 重复 column of CSV and Excel,
    // and in iCalendar a series whose every entry is written as one event
    // with its rule. Null: every entry on its own.
    const SeriesOfEntries* series = nullptr;
};

struct WriteResult {
    bool ok = false;
    std::string error;   // GBK, when !ok
    int written = 0;     // entries written
    int undated = 0;     // entries left out of an iCalendar file: their date cannot be read
    int allDay = 0;      // written as all-day events: their start time cannot be read
    int withoutEnd = 0;  // written without an end: it cannot be read or lies before the start
};

// Writes the entries, in the order given. CSV and iCalendar files are put
// together in one buffer, a text converted from GBK to UTF-8 straight into
// it, and written out in large pieces as it fills.
WriteResult writeEntries(const WriteRequest& request, const std::vector<EntryView>& entries);

}  // namespace exchange
