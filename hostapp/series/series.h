#pragma once
// Series of schedule entries (docs/series.md): a recurring entry made from an
// RFC 5545 RRULE, and an entry over several days. Every entry of a series is
// an ordinary zg_rc row (the lists, search, print, export and reminders read
// rows as always); host_entry_series and host_entry_series_entries tie them.
//
// Two steps, each usable on its own (the window's 新增日程 and, later, the
// import of RRULE/EXDATE/RECURRENCE-ID use both):
//   expandRule / planRule / planSpan: which rows a series has (no database);
//   writeSeries: a planned series with its rows in one transaction.
// Texts of entries are GBK; rule texts are ASCII.
#include <mysql.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <string>
#include <vector>

namespace series {

// The most entries one series gets.
inline constexpr int kMaxEntries = 1000;
// The change-log code of each entry a series adds: the code of a new entry.
inline constexpr const char* kNewEntryLogCode = "00008";
inline constexpr const char* kUpdateLogCode = "00003";
inline constexpr const char* kDeleteLogCode = "00005";

// Why a series has fewer rows than its rule gives.
enum class Cut {
    None = 0,     // every occurrence has its row
    Horizon = 1,  // an open-ended rule, written up to its horizon
    Limit = 2,    // kMaxEntries rows written, the rule gives more
};

struct Occurrence {
    QDateTime original;  // the start the rule gives, wall time in the series' zone
    QDate date;          // the row's date and start: the same, unless that wall time does not
    QTime start;         // exist in the zone (a daylight-time gap): then the time after the gap
};

struct Expansion {
    bool ok = false;
    std::string error;  // GBK, when !ok
    std::vector<Occurrence> occurrences;
    Cut cut = Cut::None;
    QDateTime horizon;  // for Cut::Horizon: the last start written may be at most this
};

// The end of the second calendar year after the later of the first start's
// date and `madeOn`, 23:59:59: how far an open-ended rule is written.
QDateTime openEndedHorizon(const QDate& firstDate, const QDate& madeOn);

// The occurrences of `rrule` (the value of an RRULE property, "FREQ=WEEKLY;
// BYDAY=MO,WE;COUNT=10") from `firstStart` (wall time) in the IANA zone
// `timeZone` ("" or unknown: the zone is the machine's), as libical's
// icalrecur_iterator gives them: up to the rule's UNTIL or COUNT, an
// open-ended rule up to openEndedHorizon(), and at most `limit`.
Expansion expandRule(const std::string& rrule, const QDateTime& firstStart, const std::string& timeZone,
                     const QDate& madeOn, int limit = kMaxEntries);

// What every entry of a series holds, in the stored forms (GBK).
struct EntryFields {
    std::string kind = "0";
    std::string title, content;
    std::string remind, attention;  // "真" or "假"
};

struct PlannedRow {
    QDate date;
    QTime start, end;
    QDateTime original;  // host_entry_series_entries.original_start
};

enum class Kind { Rule, Span };

struct Plan {
    Kind kind = Kind::Rule;
    std::string staffNumber;
    std::string rrule;  // Kind::Rule
    QDateTime firstStart, lastEnd;
    std::string timeZone;
    QDateTime madeAt;
    Cut cut = Cut::None;
    QDateTime horizon;
    EntryFields fields;
    std::vector<PlannedRow> rows;
    // An entry of no series that the series takes the place of: deleted
    // (one change-log row, code kDeleteLogCode) in the same transaction.
    long long replacedEntryId = 0;
};

// A recurring entry: each occurrence from `start` to `end` of its day
// (end > start).
bool planRule(const std::string& rrule, const QDate& firstDate, const QTime& start, const QTime& end,
              const std::string& timeZone, const QDateTime& madeAt, Plan* plan, std::string* error);
// An entry over several days (end's date after start's): the first day from
// its start to 23:59, every day between 00:00 to 23:59, the last day from
// 00:00 to its end.
bool planSpan(const QDateTime& start, const QDateTime& end, const std::string& timeZone, const QDateTime& madeAt,
              Plan* plan, std::string* error);

struct WriteResult {
    bool ok = false;
    std::string error;  // GBK, when !ok: then nothing was written
    long long seriesId = 0;
    std::vector<long long> entryIds;  // in the order of the plan's rows
};

// Writes the series, its rows in zg_rc and one change-log row per entry
// (code kNewEntryLogCode, detail "zg_rc|" and the entry's own insert
// statement) in one transaction; on any failure everything is rolled back.
WriteResult writeSeries(MYSQL* connection, const std::string& operatorNumber, const Plan& plan);

// What a series is, for the entry with this id.
struct SeriesInfo {
    bool found = false;  // the entry belongs to a series
    long long seriesId = 0;
    Kind kind = Kind::Rule;
    std::string rrule, timeZone;
    QDateTime firstStart, lastEnd, original;  // original: this entry's occurrence
    Cut cut = Cut::None;
    QDateTime horizon;
    int entries = 0;  // rows the series has now
};
bool findSeries(MYSQL* connection, long long entryId, SeriesInfo* info, std::string* error);

// The series in words (GBK): "每周一、三，共 10 次", "每天，不结束（已排到
// 2029年12月31日）", "2027年1月4日 09:00 至 1月6日 17:00，共 3 天".
std::string describe(const SeriesInfo& info);

enum class Scope { One = 1, Following = 2, Whole = 3 };

// The changed fields of an edit: the times and fields of every entry in the
// scope, the date of this entry (the others move by as many days).
struct Change {
    QDate date;
    QTime start, end;
    EntryFields fields;
};

struct ChangeResult {
    bool ok = false;
    std::string error;
    int rows = 0;
    std::vector<long long> entryIds;  // a span written again: its new ids
};

// Changes the entries of the scope in one transaction, one change-log row
// per entry (kUpdateLogCode). One: the entry alone, kept in its series as an
// exception. Following / Whole: this entry and the others of the series from
// this occurrence on / all, but the exceptions. A span is changed as a whole
// and written again from `change.date`+start to `lastDate`+end.
ChangeResult changeSeries(MYSQL* connection, const std::string& operatorNumber, long long entryId, Scope scope,
                          const Change& change, const QDate& lastDate);

// Deletes the entries of the scope in one transaction, one change-log row
// per statement (kDeleteLogCode). One: the occurrence stays known as deleted.
// Following: the rule ends before this occurrence (its UNTIL). Whole, and any
// scope of a span: the series and all its entries.
ChangeResult deleteSeries(MYSQL* connection, const std::string& operatorNumber, long long entryId, Scope scope);

}  // namespace series
