#pragma once
// The rows export and import read and write, on the host's connection. Every
// text from outside goes into a statement through the server's own escaping
// for the connection's character set (hostdb::escape), or as a bound value of
// a prepared statement (the rows of an import).
#include "hostapp/exchange/entry.h"
#include "hostapp/exchange/ical_reader.h"
#include "hostapp/exchange/writers.h"

#include <mysql.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace exchange {

// The change-log operation code of an entry added by an import.
inline constexpr const char* kImportLogCode = "00010";  // an entry added by 导入 (00008 is 新增日程)

// The database's id in host_settings ('database_id'), made when missing.
// (Its table of imported events, host_imported_events, is the host schema's.)
bool ensureDatabaseId(MYSQL* connection, std::string* error);

// The database's id for the UIDs of exported entries (a UUID made once).
bool databaseId(MYSQL* connection, std::string* id, std::string* error);

// The id of this database's own entry that a UID names ("zg_rc-<id>@<ownId>",
// as export writes it; ownId from databaseId), or 0 for any other UID.
long long ownEntryId(const std::string& uid, const std::string& ownId);

// The id of this database's own series that a UID names
// ("zg_rc-series-<id>@<ownId>", as export writes a series), or 0.
long long ownSeriesId(const std::string& uid, const std::string& ownId);

// Whether a staff member with this 员工编号 exists; false and `error` when the
// table cannot be read.
bool staffExists(MYSQL* connection, const std::string& staffNumber, bool* exists, std::string* error);
// The same, with the staff member's name when there is one.
bool findStaff(MYSQL* connection, const std::string& staffNumber, bool* exists, std::string* name, std::string* error);

// Entries read for export, as views of the texts read. The rows are taken
// as the server sends them and their texts copied here once, into blocks that
// stay where they are as long as this does.
class EntryReading {
public:
    std::vector<EntryView> entries;  // in the order asked for

    // A copy of the bytes, kept here.
    std::string_view keep(const char* data, std::size_t size);
    // The same for a short text that many rows share (a date, a time, the
    // kind): kept once for all of them, as long as there are not too many
    // different ones.
    std::string_view keepShared(const char* data, std::size_t size);

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
    std::unordered_set<std::string_view> shared_;  // views of texts kept here
};

// A staff member's entries (all, one year, or one month of a year: month 0
// means the whole year, year 0 everything), in date, then start time, then id
// order. Entries whose stored date cannot be read come last, in id order.
bool entriesOfStaff(MYSQL* connection, const std::string& staffNumber, int year, int month, EntryReading* reading,
                    std::string* error);

// The entries with these ids, in the order given (ids no longer there are
// left out).
bool entriesByIds(MYSQL* connection, const std::vector<long long>& ids, EntryReading* reading, std::string* error);

// The series the entries belong to, each with all its occurrences and its
// words: of the staff member's series when `staffNumber` is given (one
// reading for all), else of the series the entries' ids are linked to.
bool seriesOfEntries(MYSQL* connection, const std::vector<EntryView>& entries, const std::string* staffNumber,
                     SeriesOfEntries* out, std::string* error);

struct ImportResult {
    bool ok = false;
    std::string error;      // GBK, when !ok: then nothing was added, unless outcomeUnknown
    bool unreadable = false;  // !ok because the events could not be read (error says why)
    int added = 0;            // entries, those of series included
    // Of them, the series added (recurring and over several days) and their
    // entries; how many recurring ones stop at their horizon or at the most
    // entries a series holds.
    int series = 0, seriesEntries = 0, spans = 0, spanEntries = 0;
    int cutAtHorizon = 0, cutAtLimit = 0;
    int alreadyImported = 0;  // UIDs this staff member's schedule already got
    // The answer to the COMMIT was lost with the connection: the restored
    // connection found the import saved (ok), or could not tell (!ok).
    bool commitAnswerLost = false;
    bool outcomeUnknown = false;
};

// Gives the events to import one at a time: true with the next one; false at
// their end, or with a reason in `error` when they cannot be read.
using EventSource = std::function<bool(ImportedEvent* event, std::string* error)>;

// Adds the events to the staff member's schedule in one transaction: one
// zg_rc row and one change-log row (code kImportLogCode, detail "zg_rc|" and
// the row's insert statement) per event, and its UID remembered. An event
// that is a series adds its entries so, and the series with its rows
// (host_entry_series, host_entry_series_entries). Events whose
// UID the schedule already got (from an earlier import, from earlier in the
// same file, or as this database's own entry of that staff member) are
// skipped. The events are taken one at a time as they come; the rows
// go to the server in batches; any failure, of the server or of the source,
// rolls all back. When the answer to the COMMIT is lost, the connection (the
// host's) is restored and asked whether the import committed.
ImportResult importEvents(MYSQL* connection, const std::string& operatorNumber, const std::string& staffNumber,
                          const EventSource& source);
ImportResult importEvents(MYSQL* connection, const std::string& operatorNumber, const std::string& staffNumber,
                          const std::vector<ImportedEvent>& events);

}  // namespace exchange
