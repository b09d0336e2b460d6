#include "hostapp/exchange/schedule_store.h"

#include "forms/date_order.h"
#include "forms/stored_forms.h"
#include "hostapp/database/database.h"
#include "hostapp/database/link.h"
#include "hostapp/database/query.h"
#include "hostapp/exchange/server_error.h"
#include "hostapp/exchange/writers.h"
#include "hostapp/database/commit_markers.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

using namespace gbk::literals;

namespace exchange {
namespace {

using hostdb::Result;

std::string serverError(MYSQL* connection) {
    return serverErrorText(mysql_errno(connection), mysql_error(connection));
}

bool run(MYSQL* connection, const std::string& statement, std::string* error) {
    if (mysql_real_query(connection, statement.data(), statement.size()) == 0) return true;
    *error = serverError(connection);
    return false;
}

bool select(MYSQL* connection, const std::string& statement, Result* result, std::string* error) {
    if (!run(connection, statement, error)) return false;
    // The whole result is fetched to the client, so the connection is free for other statements
    // while the rows are walked. readEntries streams its rows instead.
    result->reset(mysql_store_result(connection));
    if (!*result) {
        *error = serverError(connection);
        return false;
    }
    return true;
}

std::string quoted(MYSQL* connection, const std::string& text) { return "'" + hostdb::escape(connection, text) + "'"; }

// The columns export reads, in the order readEntry takes them.
std::string selectedColumns() {
    return "select `id`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,`是否关注`,"
           "d.location,d.remind_lead_minutes from zg_rc left join host_entry_details d on d.entry_id = zg_rc.`id` "_gbk;
}

EntryView readEntry(MYSQL_ROW row, const unsigned long* lengths, EntryReading* reading) {
    const auto kept = [&](int i) { return row[i] ? reading->keep(row[i], lengths[i]) : std::string_view(); };
    const auto shared = [&](int i) { return row[i] ? reading->keepShared(row[i], lengths[i]) : std::string_view(); };
    const auto flag = [&](int i) { return row[i] && forms::readFlag(std::string_view(row[i], lengths[i])); };
    EntryView e;
    for (unsigned long i = 0; row[0] && i < lengths[0]; ++i)
        if (row[0][i] >= '0' && row[0][i] <= '9') e.id = e.id * 10 + (row[0][i] - '0');
    e.storedDate = shared(1);
    if (const std::optional<forms::Date> day = forms::readDate(e.storedDate)) {
        e.year = day->year;
        e.month = day->month;
        e.day = day->day;
    }
    e.start = shared(2);
    e.startMinutes = static_cast<short>(forms::readTime(e.start).value_or(-1));
    e.end = shared(3);
    e.kind = shared(4);
    e.title = kept(5);
    e.content = kept(6);
    e.remind = flag(7);
    e.attention = flag(8);
    if (row[9]) e.location = reading->keep(row[9], lengths[9]);
    if (row[10]) e.remindLead = static_cast<int>(std::strtol(row[10], nullptr, 10));
    return e;
}

// Reads the rows of a select of selectedColumns() as the server sends them,
// their texts kept in `reading`.
bool readEntries(MYSQL* connection, const std::string& statement, EntryReading* reading,
                 std::vector<EntryView>* entries, std::string* error) {
    if (!run(connection, statement, error)) return false;
    // Rows arrive as they are fetched, so no other statement can run on this connection until
    // `result` is freed.
    const Result result(mysql_use_result(connection));
    if (!result) {
        *error = serverError(connection);
        return false;
    }
    while (MYSQL_ROW row = mysql_fetch_row(result.get()))
        entries->push_back(readEntry(row, mysql_fetch_lengths(result.get()), reading));
    // mysql_fetch_row returns null at the end and after a failure alike; only the error number
    // tells them apart.
    if (mysql_errno(connection) != 0) {
        *error = serverError(connection);
        return false;
    }
    return true;
}

// The import's COMMIT. It first writes the transaction's commit marker
// (hostapp/database/commit_markers.h), so that when the answer to the
// COMMIT is lost with the connection, the connection is restored and the
// marker tells whether the import was saved. True when it committed; else
// `outcome` says why, and whether it is unknown.
bool commitImport(MYSQL* connection, ImportResult* outcome) {
    const std::string token = hostdb::newCommitToken();
    bool marked = run(connection, hostdb::commitMarkerInsert(token), &outcome->error);
    if (!marked) {
        const unsigned code = mysql_errno(connection);
        // Lost before the COMMIT, or rolled back by a deadlock: nothing was saved.
        if (hostdb::isConnectionLost(code) || code == ER_LOCK_DEADLOCK || code == ER_UNKNOWN_COM_ERROR) return false;
        outcome->error.clear();  // a database without the marker table commits without
    }
    if (run(connection, "COMMIT", &outcome->error)) return true;
    const unsigned code = mysql_errno(connection);
    if (!hostdb::isConnectionLost(code) && code != ER_UNKNOWN_COM_ERROR) return false;
    // The loss as the server's client library told it (not a refusal).
    const std::string loss = "数据库错误 "_gbk + std::to_string(code) + " " + mysql_error(connection);
    hostdb::ConnectionLink* link = hostdb::linkOf(connection);
    std::string why;
    hostdb::CommitOutcome committed = hostdb::CommitOutcome::Unknown;
    if (!marked) why = "这次提交没有写入提交标记"_gbk;
    else if (!link) why = "这个连接不是宿主建立的"_gbk;
    else if (!link->restore(&why)) why = "无法恢复连接："_gbk + why;
    else committed = hostdb::commitMarkerOutcome(connection, token, &why);
    switch (committed) {
        case hostdb::CommitOutcome::Saved:
            outcome->commitAnswerLost = true;
            return true;
        case hostdb::CommitOutcome::NotSaved:
            outcome->error = "提交时连接中断（"_gbk + loss + "），导入已被服务器撤销。"_gbk;
            return false;
        case hostdb::CommitOutcome::Unknown: break;
    }
    outcome->outcomeUnknown = true;
    outcome->error = "提交时连接中断（"_gbk + loss + "）"_gbk + (why.empty() ? "" : "，"_gbk + why);
    return false;
}

// Gives 40 hexadecimal characters however long the UID is. The same form is stored in
// host_imported_events and compared with it on the next import.
std::string uidHash(const std::string& uid) {
    return QCryptographicHash::hash(QByteArray::fromStdString(uid), QCryptographicHash::Sha1).toHex().toStdString();
}

// Each table's rows travel in batches of about this size: well below the
// server's packet limit, and small enough that the server works on the rows
// while the next events are being read (a batch of 1 MB of entries would
// wait for ten thousand of them).
constexpr std::size_t kBatchBytes = 64u * 1024u;

// The events of an import are looked up on the server (their UIDs) this many
// at a time.
constexpr std::size_t kLookupEvents = 2000;

// "'text'" with the server's escaping, appended.
void appendQuoted(MYSQL* connection, std::string* out, std::string_view text) {
    const std::size_t at = out->size();
    // Escaping needs room for twice the text and a final zero; the other byte is the opening
    // quote. The text a'b takes 8 bytes here and is trimmed to the 6 of 'a\'b' in the end. The
    // connection is needed because escaping depends on its character set.
    out->resize(at + text.size() * 2 + 2);
    (*out)[at] = '\'';
    const unsigned long length = mysql_real_escape_string(connection, out->data() + at + 1, text.data(), text.size());
    out->resize(at + 1 + length);
    *out += '\'';
}

// Whether the server takes a prepared statement's values as arrays (MariaDB
// since 10.2; not MySQL).
bool takesArrays(MYSQL* connection) {
    // The extended value holds the upper 32 bits of MariaDB's capabilities, hence the shift of the
    // flag. If either value cannot be had the answer is no, and BulkInsert uses plain inserts.
    unsigned long server = 0, extended = 0;
    return mariadb_get_infov(connection, MARIADB_CONNECTION_SERVER_CAPABILITIES, &server) == 0 &&
           mariadb_get_infov(connection, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended) == 0 &&
           !(server & CLIENT_MYSQL) && (extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

// The rows of one table, a batch at a time. With MariaDB they are sent with
// its array binding (bulk execution): one prepared statement, its values
// bound column by column for the whole batch and sent as they are, so that
// the server does not parse megabytes of statement text. Other servers get
// one multi-row insert per batch, the values escaped.
class BulkInsert {
public:
    // `head` "INSERT INTO t (a, b) VALUES ", `row` "(?,?)": a ? per value.
    BulkInsert(MYSQL* connection, std::string head, std::string row)
        : connection_(connection), head_(std::move(head)), row_(std::move(row)),
          columns_(static_cast<std::size_t>(std::count(row_.begin(), row_.end(), '?'))),
          arrays_(takesArrays(connection)) {}
    // Rows still waiting are not sent from here: the owner must call flush() before it commits.
    ~BulkInsert() {
        if (prepared_) mysql_stmt_close(prepared_);
    }
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // One row: a value for each ? of the row.
    bool add(std::initializer_list<std::string_view> row, std::string* error) {
        for (std::string_view value : row) {
            // The text is copied, so the caller's views need not outlive the call. Offsets are
            // kept instead of pointers because values_ may move as it grows.
            spans_.emplace_back(values_.size(), value.size());
            values_ += value;
        }
        // Tested after a whole row is in, so a batch holds complete rows and can exceed the limit
        // by part of a row.
        return values_.size() < kBatchBytes || flush(error);
    }

    bool flush(std::string* error) {
        // Nothing waiting counts as success; a plain insert without rows would not be valid SQL.
        if (spans_.empty()) return true;
        const bool ok = arrays_ ? sendArrays(error) : sendStatement(error);
        // Emptied after a failure too. Those rows are then lost to the batch, and the caller has
        // to roll back.
        values_.clear();
        spans_.clear();
        return ok;
    }

private:
    // The view holds until values_ changes; both senders finish before flush() clears it.
    std::string_view value(std::size_t i) const { return std::string_view(values_).substr(spans_[i].first, spans_[i].second); }

    bool sendArrays(std::string* error) {
        if (!prepared_) {
            const std::string statement = head_ + row_;
            prepared_ = mysql_stmt_init(connection_);
            if (!prepared_) {
                *error = serverError(connection_);
                return false;
            }
            // After a failed prepare the handle stays set, so that statementError can read its
            // message and the destructor closes it.
            if (mysql_stmt_prepare(prepared_, statement.data(), statement.size()) != 0) return statementError(error);
        }
        // Divides evenly, since add() is given a value for each column. The array size attribute
        // is read through a pointer to unsigned int, so the type matters.
        unsigned int rows = static_cast<unsigned int>(spans_.size() / columns_);
        // Both arrays run column after column, while spans_ runs row by row. With 3 rows of 9
        // columns, row 1 of column 2 is span 1 * 9 + 2 = 11 and goes to place 2 * 3 + 1 = 7. They
        // must live until the statement has been executed.
        std::vector<const char*> pointers(spans_.size());
        std::vector<unsigned long> lengths(spans_.size());
        std::vector<MYSQL_BIND> binds(columns_);
        for (std::size_t column = 0; column < columns_; ++column) {
            for (std::size_t row = 0; row < rows; ++row) {
                const std::string_view v = value(row * columns_ + column);
                pointers[column * rows + row] = v.data();
                lengths[column * rows + row] = static_cast<unsigned long>(v.size());
            }
            MYSQL_BIND& bind = binds[column];
            bind = MYSQL_BIND();
            // Each value travels as text, and the server converts it to the column's type.
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = &pointers[column * rows];  // column-wise: one pointer per row
            bind.length = &lengths[column * rows];
        }
        // Set for each batch, because the number of rows changes from one to the next.
        if (mysql_stmt_attr_set(prepared_, STMT_ATTR_ARRAY_SIZE, &rows) != 0 ||
            mysql_stmt_bind_param(prepared_, binds.data()) != 0 || mysql_stmt_execute(prepared_) != 0)
            return statementError(error);
        return true;
    }

    bool sendStatement(std::string* error) {
        std::string statement = head_;
        std::size_t next = 0;
        while (next < spans_.size()) {
            if (next > 0) statement += ',';
            // Each ? of the pattern takes the next value, and the rest, such as NOW(3), is copied.
            // A ? inside a value does no harm, because only the pattern is searched; the pattern
            // itself must hold no other ?.
            for (char c : row_) {
                if (c == '?') appendQuoted(connection_, &statement, value(next++));
                else statement += c;
            }
        }
        return run(connection_, statement, error);
    }

    bool statementError(std::string* error) const {
        *error = serverErrorText(mysql_stmt_errno(prepared_), mysql_stmt_error(prepared_));
        return false;
    }

    MYSQL* connection_;
    std::string head_, row_;
    std::size_t columns_;
    bool arrays_;
    MYSQL_STMT* prepared_ = nullptr;
    std::string values_;  // the batch's values, one after the other
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // offset and length of each, row by row
};

// A set of fixed size (8 MB) that may say "perhaps" for a key it never got,
// never "no" for one it got (a Bloom filter): what an import holds of the
// UIDs and entries a schedule already has, however many there are. Its
// memory is taken from the system as it is first written.
class SeenFilter {
public:
    SeenFilter() : bits_(static_cast<std::uint64_t*>(std::calloc(kWords, sizeof(std::uint64_t)))) {}
    ~SeenFilter() { std::free(bits_); }
    SeenFilter(const SeenFilter&) = delete;
    SeenFilter& operator=(const SeenFilter&) = delete;

    void add(std::uint64_t key) {
        if (!bits_) return;
        for (int k = 0; k < kProbes; ++k) {
            const std::uint64_t bit = position(key, k);
            bits_[bit / 64] |= std::uint64_t(1) << (bit % 64);
        }
    }
    bool mayHold(std::uint64_t key) const {
        if (!bits_) return true;  // no memory for it: the server is asked for every key
        for (int k = 0; k < kProbes; ++k) {
            const std::uint64_t bit = position(key, k);
            if (!(bits_[bit / 64] & (std::uint64_t(1) << (bit % 64)))) return false;
        }
        return true;
    }

private:
    static constexpr std::uint64_t kBits = std::uint64_t(1) << 26;
    static constexpr std::size_t kWords = kBits / 64;
    static constexpr int kProbes = 4;
    static std::uint64_t position(std::uint64_t key, int probe) {
        std::uint64_t x = key + static_cast<std::uint64_t>(probe + 1) * 0x9E3779B97F4A7C15ULL;  // splitmix64
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        return (x ^ (x >> 31)) & (kBits - 1);
    }
    std::uint64_t* bits_;
};

// The filter's key of a UID's hash (40 hex digits): its first 16.
std::uint64_t hashKey(const char* hash) {
    std::uint64_t key = 0;
    for (int i = 0; i < 16 && hash[i]; ++i) {
        const char c = hash[i];
        key = key * 16 + static_cast<std::uint64_t>(c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0');
    }
    return key;
}

// The rows of a select as the server sends them, one at a time.
class ReadRows {
public:
    ReadRows(MYSQL* connection, const std::string& statement) : connection_(connection) {
        if (run(connection, statement, &error_)) {
            result_.reset(mysql_use_result(connection));
            if (!result_) error_ = serverError(connection);
        }
    }
    MYSQL_ROW next() { return result_ ? mysql_fetch_row(result_.get()) : nullptr; }
    // After the last row: whether all came.
    bool ok(std::string* error) {
        if (error_.empty() && mysql_errno(connection_) != 0) error_ = serverError(connection_);
        if (!error_.empty()) *error = error_;
        return error_.empty();
    }

private:
    MYSQL* connection_;
    Result result_;
    std::string error_;
};

// Whether the server gives the rows an INSERT made (INSERT ... RETURNING,
// MariaDB since 10.5).
bool returnsInserted(MYSQL* connection) {
    unsigned long server = 0;
    return mariadb_get_infov(connection, MARIADB_CONNECTION_SERVER_CAPABILITIES, &server) == 0 &&
           !(server & CLIENT_MYSQL) && mysql_get_server_version(connection) >= 100500;
}

// The entries that keep something beside their row (host_entry_details: a
// place, an alarm's lead): their rows need their ids, so they go in
// multi-row inserts that return them (one row at a time where the server
// cannot), a batch at a time, each followed by the rows of their details.
class DetailedInsert {
public:
    DetailedInsert(MYSQL* connection, std::string entryHead)
        : connection_(connection), entryHead_(std::move(entryHead)), returning_(returnsInserted(connection)) {}

    // `row` is the entry's values, "(...)", escaped.
    bool add(const std::string& row, const Entry& entry, std::string* error) {
        rows_.push_back(row);
        bytes_ += row.size();
        std::string location = "NULL";
        if (!entry.location.empty()) {
            location.clear();
            appendQuoted(connection_, &location, entry.location);
        }
        details_.push_back("," + location + "," + (entry.remindLead ? std::to_string(*entry.remindLead) : "NULL") +
                           ")");
        return bytes_ < kBatchBytes || flush(error);
    }

    bool flush(std::string* error) {
        if (rows_.empty()) return true;
        std::vector<long long> ids;
        if (returning_) {
            std::string statement = entryHead_;
            for (std::size_t i = 0; i < rows_.size(); ++i) statement += (i ? "," : "") + rows_[i];
            statement += " returning `id`";
            Result result;
            if (!select(connection_, statement, &result, error)) return false;
            while (MYSQL_ROW row = mysql_fetch_row(result.get())) ids.push_back(std::strtoll(row[0], nullptr, 10));
        } else {
            for (const std::string& row : rows_) {
                if (!run(connection_, entryHead_ + row, error)) return false;
                ids.push_back(static_cast<long long>(mysql_insert_id(connection_)));
            }
        }
        if (ids.size() != rows_.size()) {
            *error = "新日程的编号数目不对。"_gbk;
            return false;
        }
        std::string details = "INSERT INTO host_entry_details (entry_id, location, remind_lead_minutes) VALUES ";
        for (std::size_t i = 0; i < ids.size(); ++i) details += (i ? ",(" : "(") + std::to_string(ids[i]) + details_[i];
        rows_.clear();
        details_.clear();
        bytes_ = 0;
        return run(connection_, details, error);
    }

private:
    MYSQL* connection_;
    std::string entryHead_;
    bool returning_;
    std::vector<std::string> rows_, details_;
    std::size_t bytes_ = 0;
};

// The series of an import: their rows in host_entry_series (the ids
// returned), their entries (the ids returned, one row at a time where the
// server cannot), the rows tying them and the entries' details, a batch of
// series at a time: a few statements for many series, not for each.
class SeriesInsert {
public:
    SeriesInsert(MYSQL* connection, std::string entryHead, std::string staff)
        : connection_(connection),
          entryHead_(std::move(entryHead)),
          staff_(std::move(staff)),
          returning_(returnsInserted(connection)),
          madeAt_(oa::clock::now().toString("yyyy-MM-dd HH:mm:ss").toStdString()) {}

    // A series and the escaped values "(...)" of each of its entries, in the
    // order of its rows with an entry.
    bool add(std::shared_ptr<const ImportedSeries> series, std::vector<std::string> rows, std::string* error) {
        for (const std::string& row : rows) bytes_ += row.size();
        pending_.push_back({std::move(series), std::move(rows)});
        return (bytes_ < 4 * kBatchBytes && pending_.size() < 500) || flush(error);
    }

    bool flush(std::string* error) {
        if (pending_.empty()) return true;
        const bool ok = send(error);
        pending_.clear();
        bytes_ = 0;
        return ok;
    }

private:
    struct Pending {
        std::shared_ptr<const ImportedSeries> series;
        std::vector<std::string> rows;
    };

    static std::string sqlTime(const QDateTime& t) {
        return t.isValid() ? "'" + t.toString("yyyy-MM-dd HH:mm:ss").toStdString() + "'" : std::string("NULL");
    }

    // The ids an insert of these rows (each "(...)") made, in their order.
    bool inserted(const std::string& head, const std::vector<const std::string*>& rows, const char* idColumn,
                  std::vector<long long>* ids, std::string* error) {
        ids->clear();
        if (returning_) {
            std::string statement = head;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (i) statement += ',';
                statement += *rows[i];
            }
            statement += std::string(" returning ") + idColumn;
            Result result;
            if (!select(connection_, statement, &result, error)) return false;
            while (MYSQL_ROW row = mysql_fetch_row(result.get())) ids->push_back(std::strtoll(row[0], nullptr, 10));
        } else {
            for (const std::string* row : rows) {
                if (!run(connection_, head + *row, error)) return false;
                ids->push_back(static_cast<long long>(mysql_insert_id(connection_)));
            }
        }
        if (ids->size() != rows.size()) {
            *error = "新日程的编号数目不对。"_gbk;
            return false;
        }
        return true;
    }

    bool send(std::string* error) {
        std::vector<std::string> seriesRows;
        seriesRows.reserve(pending_.size());
        for (const Pending& p : pending_) {
            const ImportedSeries& s = *p.series;
            std::string row = "(" + staff_ + (s.kind == series::Kind::Rule ? ",'rule'," : ",'span',");
            appendQuoted(connection_, &row, s.rrule);
            row += "," + sqlTime(s.firstStart) + "," + sqlTime(s.lastEnd) + ",";
            appendQuoted(connection_, &row, s.timeZone);
            row += ",'" + madeAt_ + "'," + std::to_string(static_cast<int>(s.cut)) + "," + sqlTime(s.horizon) + ")";
            seriesRows.push_back(std::move(row));
        }
        std::vector<const std::string*> rows;
        for (const std::string& row : seriesRows) rows.push_back(&row);
        std::vector<long long> seriesIds, entryIds;
        if (!inserted("INSERT INTO host_entry_series (staff_number, kind, rrule, first_start, last_end, time_zone, "
                      "made_at, cut, horizon) VALUES ",
                      rows, "series_id", &seriesIds, error))
            return false;
        rows.clear();
        for (const Pending& p : pending_)
            for (const std::string& row : p.rows) rows.push_back(&row);
        if (!inserted(entryHead_, rows, "`id`", &entryIds, error)) return false;
        std::string links =
            "INSERT INTO host_entry_series_entries (series_id, original_start, entry_id, changed) VALUES ";
        std::string details = "INSERT INTO host_entry_details (entry_id, location, remind_lead_minutes) VALUES ";
        bool anyDetail = false;
        std::size_t next = 0;
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            const std::string id = std::to_string(seriesIds[i]);
            for (const ImportedSeries::Row& row : pending_[i].series->rows) {
                if (links.back() != ' ') links += ',';
                links += "(" + id + "," + sqlTime(row.original) + ",";
                if (row.removed) {
                    links += "NULL,0)";
                    continue;
                }
                const std::string entryId = std::to_string(entryIds[next++]);
                links += entryId + (row.changed ? ",1)" : ",0)");
                const Entry& e = row.entry;
                if (e.location.empty() && !e.remindLead) continue;
                details += std::string(anyDetail ? "," : "") + "(" + entryId + ",";
                if (e.location.empty())
                    details += "NULL";
                else
                    appendQuoted(connection_, &details, e.location);
                details += "," + (e.remindLead ? std::to_string(*e.remindLead) : std::string("NULL")) + ")";
                anyDetail = true;
            }
        }
        return run(connection_, links, error) && (!anyDetail || run(connection_, details, error));
    }

    MYSQL* connection_;
    std::string entryHead_, staff_;
    bool returning_;
    std::string madeAt_;
    std::vector<Pending> pending_;
    std::size_t bytes_ = 0;
};

}  // namespace

namespace {

// The number in a UID `prefix`<number>@`ownId` this database wrote; 0 otherwise.
long long ownNumber(const std::string& uid, const std::string& prefix, const std::string& ownId) {
    const std::string suffix = "@" + ownId;
    if (uid.size() <= prefix.size() + suffix.size() || uid.compare(0, prefix.size(), prefix) != 0 ||
        uid.compare(uid.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string digits = uid.substr(prefix.size(), uid.size() - prefix.size() - suffix.size());
    if (digits.size() > 17 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoll(digits);
}

}  // namespace

long long ownEntryId(const std::string& uid, const std::string& ownId) { return ownNumber(uid, "zg_rc-", ownId); }

long long ownSeriesId(const std::string& uid, const std::string& ownId) {
    return ownNumber(uid, "zg_rc-series-", ownId);
}

// A value lies whole in one block: when the current block has too little room, its rest stays
// unused and a new one begins, of 1 MB or of the value's size if that is larger. Blocks are
// neither moved nor enlarged, so views given out earlier stay valid as more is kept.
std::string_view EntryReading::keep(const char* data, std::size_t size) {
    if (size > left_) {
        const std::size_t block = std::max<std::size_t>(size, 1u << 20);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
        free_ = blocks_.back().get();
        left_ = block;
    }
    // An empty value needs no room and may come before there is a block, so nothing is copied for
    // it.
    if (size > 0) std::memcpy(free_, data, size);
    const std::string_view kept(free_, size);
    free_ += size;
    left_ -= size;
    return kept;
}

std::string_view EntryReading::keepShared(const char* data, std::size_t size) {
    // Enough for every day of four decades and every minute of the day;
    // texts beyond that are kept one by one, so that a table of texts no two
    // rows share stays small.
    constexpr std::size_t kMostShared = 1u << 14;
    constexpr std::size_t kLongestShared = 32;
    if (size > kLongestShared) return keep(data, size);
    if (const auto found = shared_.find(std::string_view(data, size)); found != shared_.end()) return *found;
    const std::string_view kept = keep(data, size);
    if (shared_.size() < kMostShared) shared_.insert(kept);
    return kept;
}

bool ensureDatabaseId(MYSQL* connection, std::string* error) {
    // With a unique key on `name`, IGNORE leaves an id already there as it is, so two clients that
    // start together end up with the same one.
    return run(connection, "INSERT IGNORE INTO host_settings (name, value) VALUES ('database_id', UUID())", error);
}

bool databaseId(MYSQL* connection, std::string* id, std::string* error) {
    // Read first: the id is made once, and a write statement costs more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1 && !ensureDatabaseId(connection, error)) return false;
        Result result;
        if (!select(connection, "SELECT value FROM host_settings WHERE name = 'database_id'", &result, error))
            return false;
        MYSQL_ROW row = mysql_fetch_row(result.get());
        // NULL or an empty value counts as no id and leads to the second attempt, which inserts
        // one and reads back what the table then holds.
        if (row && row[0] && *row[0]) {
            *id = row[0];
            return true;
        }
    }
    *error = "数据库没有编号（host_settings 的 database_id）。"_gbk;
    return false;
}

// An empty number counts as not existing, even if a row of the table has an empty one.
bool staffExists(MYSQL* connection, const std::string& staffNumber, bool* exists, std::string* error) {
    Result result;
    if (!select(connection, "select `id` from personnel_file where `员工编号`="_gbk + quoted(connection, staffNumber) + " limit 1",
                &result, error))
        return false;
    *exists = !staffNumber.empty() && mysql_num_rows(result.get()) > 0;
    return true;
}

bool findStaff(MYSQL* connection, const std::string& staffNumber, bool* exists, std::string* name, std::string* error) {
    Result result;
    if (!select(connection, "select `姓名` from personnel_file where `员工编号`="_gbk + quoted(connection, staffNumber) + " limit 1",
                &result, error))
        return false;
    MYSQL_ROW row = mysql_fetch_row(result.get());
    *exists = !staffNumber.empty() && row;
    // Copied before the result is freed. Without a row, or with a NULL name, the name is empty.
    name->assign(row && row[0] ? row[0] : "");
    return true;
}

bool entriesOfStaff(MYSQL* connection, const std::string& staffNumber, int year, int month, EntryReading* reading,
                    std::string* error) {
    std::string statement = selectedColumns() + "where `职工编号`="_gbk + quoted(connection, staffNumber);
    if (year > 0) {
        // By the date's key, which reads the date as forms::readDate does
        // (blanks around it, leading zeros); what it cannot date stays undated.
        static const std::string key = gbk::fromUtf8(forms::dateOrderKeyUtf8("`日志日期`"));
        char prefix[16];
        if (month > 0)
            std::snprintf(prefix, sizeof prefix, "%04d%02d%%", year % 10000, month % 100);
        else
            std::snprintf(prefix, sizeof prefix, "%04d%%", year % 10000);
        statement += " and " + key + " like '" + prefix + "'";
    }
    // Read straight into the entries and sorted there, so that each row's view
    // is held once and nothing beside it.
    const std::size_t from = reading->entries.size();
    if (!readEntries(connection, statement, reading, &reading->entries, error)) return false;
    // Undated last, then date, start time (unreadable first) and id, each
    // read once per row (readEntry).
    std::sort(reading->entries.begin() + static_cast<std::ptrdiff_t>(from), reading->entries.end(),
              [](const EntryView& a, const EntryView& b) {
                  if (a.hasDate() != b.hasDate()) return a.hasDate();
                  if (a.year != b.year) return a.year < b.year;
                  if (a.month != b.month) return a.month < b.month;
                  if (a.day != b.day) return a.day < b.day;
                  return a.startMinutes != b.startMinutes ? a.startMinutes < b.startMinutes : a.id < b.id;
              });
    return true;
}

bool entriesByIds(MYSQL* connection, const std::vector<long long>& ids, EntryReading* reading, std::string* error) {
    std::vector<EntryView> read;
    // At most 1,000 ids go into one statement, which bounds its length; 2,500 ids take three.
    for (std::size_t from = 0; from < ids.size(); from += 1000) {
        std::string statement = selectedColumns() + "where `id` in (";
        for (std::size_t i = from; i < std::min(ids.size(), from + 1000); ++i) {
            if (i > from) statement += ',';
            statement += std::to_string(ids[i]);
        }
        statement += ')';
        if (!readEntries(connection, statement, reading, &read, error)) return false;
    }
    std::unordered_map<long long, const EntryView*> found;
    found.reserve(read.size());
    // Filled only after the last statement, because a growing `read` would move the entries these
    // pointers refer to.
    for (const EntryView& e : read) found.emplace(e.id, &e);
    reading->entries.reserve(reading->entries.size() + found.size());
    // Follows the order of the ids asked for, which the query does not promise. A found id is
    // removed once used, so a repeated one gives a single entry, and an id without a row is passed
    // over.
    for (long long id : ids)
        if (auto it = found.find(id); it != found.end()) {
            reading->entries.push_back(*it->second);
            found.erase(it);
        }
    return true;
}

bool seriesOfEntries(MYSQL* connection, const std::vector<EntryView>& entries, const std::string* staffNumber,
                     SeriesOfEntries* out, std::string* error) {
    out->series.clear();
    out->ofEntry.clear();
    std::string which;  // the condition on host_entry_series s
    if (staffNumber) {
        which = "s.staff_number = " + quoted(connection, *staffNumber);
    } else {
        std::string ids;
        for (std::size_t from = 0; from < entries.size(); from += 1000) {
            std::string list;
            for (std::size_t i = from; i < std::min(entries.size(), from + 1000); ++i)
                list += (list.empty() ? "" : ",") + std::to_string(entries[i].id);
            ReadRows rows(connection,
                          "SELECT DISTINCT series_id FROM host_entry_series_entries WHERE entry_id IN (" + list + ")");
            while (MYSQL_ROW row = rows.next()) ids += (ids.empty() ? "" : ",") + std::string(row[0]);
            if (!rows.ok(error)) return false;
        }
        if (ids.empty()) return true;
        which = "s.series_id IN (" + ids + ")";
    }
    const auto dateTime = [](const char* text) {
        return text ? QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm:ss") : QDateTime();
    };
    std::unordered_map<long long, std::size_t> index;
    {
        ReadRows rows(connection,
                      "SELECT s.series_id, s.kind, s.rrule, s.time_zone, s.first_start, s.last_end, s.cut, s.horizon "
                      "FROM host_entry_series s WHERE " +
                          which + " ORDER BY s.series_id");
        while (MYSQL_ROW row = rows.next()) {
            ExportedSeries s;
            s.info.found = true;
            s.info.seriesId = std::strtoll(row[0], nullptr, 10);
            s.info.kind = std::strcmp(row[1], "span") == 0 ? series::Kind::Span : series::Kind::Rule;
            s.info.rrule = row[2] ? row[2] : "";
            s.info.timeZone = row[3] ? row[3] : "";
            s.info.firstStart = dateTime(row[4]);
            s.info.lastEnd = dateTime(row[5]);
            s.info.cut = static_cast<series::Cut>(std::atoi(row[6]));
            s.info.horizon = dateTime(row[7]);
            index.emplace(s.info.seriesId, out->series.size());
            out->series.push_back(std::move(s));
        }
        if (!rows.ok(error)) return false;
    }
    if (out->series.empty()) return true;
    {
        ReadRows rows(connection,
                      "SELECT e.series_id, e.original_start, IFNULL(e.entry_id, 0), e.changed FROM "
                      "host_entry_series_entries e JOIN host_entry_series s ON s.series_id = e.series_id WHERE " +
                          which + " ORDER BY e.series_id, e.original_start");
        while (MYSQL_ROW row = rows.next()) {
            const auto found = index.find(std::strtoll(row[0], nullptr, 10));
            if (found == index.end()) continue;
            ExportedSeries& s = out->series[found->second];
            ExportedSeries::Row r;
            r.original = dateTime(row[1]);
            r.entryId = std::strtoll(row[2], nullptr, 10);
            r.changed = row[3] && std::strcmp(row[3], "0") != 0;
            if (r.entryId) {
                out->ofEntry[r.entryId] = {found->second, s.rows.size()};
                ++s.info.entries;
                // A span as it stands: from its first entry.
                if (s.info.kind == series::Kind::Span && s.info.entries == 1) s.info.firstStart = r.original;
            }
            s.rows.push_back(r);
        }
        if (!rows.ok(error)) return false;
    }
    for (ExportedSeries& s : out->series) s.words = series::describe(s.info);
    return true;
}

ImportResult importEvents(MYSQL* connection, const std::string& operatorNumber, const std::string& staffNumber,
                          const EventSource& source) {
    ImportResult outcome;
    std::string ownId;
    if (!databaseId(connection, &ownId, &outcome.error)) return outcome;
    const std::string staff = quoted(connection, staffNumber);

    if (!run(connection, "START TRANSACTION", &outcome.error)) return outcome;
    const std::string entryHead =
        "insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,`是否关注`) values "_gbk;
    BulkInsert entryRows(connection, entryHead, "(?,?,?,?,?,?,?,?,?)");
    DetailedInsert detailedRows(connection, entryHead);
    BulkInsert logRows(connection,
                       "INSERT INTO host_change_log (logged_at, employee_number, module_code, operation_code, detail) VALUES ",
                       "(NOW(3),?,'008','" + std::string(kImportLogCode) + "',?)");
    BulkInsert uidRows(connection, "INSERT INTO host_imported_events (staff_number, uid_hash, uid) VALUES ", "(?,?,?)");
    SeriesInsert seriesRows(connection, entryHead, staff);
    std::vector<std::string> seriesEntryRows;
    const std::string &yes = forms::storedFlag(true), &no = forms::storedFlag(false);
    std::string detail, uid, row;
    // The events come in batches. Which of a batch's UIDs this schedule
    // already got (from files, the batches before included, or as this
    // database's own entries of the staff member: a file exported from here)
    // the server says, asked only for those a filter of fixed size may hold,
    // so that what is held does not grow with the file or the schedule.
    SeenFilter imported, own;
    bool ownRead = false;
    {
        ReadRows rows(connection, "SELECT uid_hash FROM host_imported_events WHERE staff_number = " + staff);
        while (MYSQL_ROW found = rows.next()) imported.add(hashKey(found[0]));
        if (!rows.ok(&outcome.error)) {
            std::string ignored;
            run(connection, "ROLLBACK", &ignored);
            return outcome;
        }
    }
    std::vector<ImportedEvent> batch;
    std::vector<std::string> hashes;
    MYSQL_ROW found = nullptr;
    std::unordered_set<std::string> known;     // of the batch's UIDs: on the server, or earlier in the batch
    std::unordered_set<long long> ownEntries;  // of the ids the batch's UIDs name: the staff member's own
    std::unordered_set<long long> ownSeries;   // the same for series
    bool ok = true, more = true;
    std::size_t batches = 0;
    while (ok && more) {
        batch.clear();
        ImportedEvent read;
        // The first batches are smaller, so that the rows begin to go out
        // while the reading goes on.
        const std::size_t wanted = std::min(kLookupEvents, std::size_t(250) << std::min<std::size_t>(batches++, 3));
        while (batch.size() < wanted) {
            if (!source(&read, &outcome.error)) {
                outcome.unreadable = !outcome.error.empty();
                ok = !outcome.unreadable;
                more = false;
                break;
            }
            batch.push_back(std::move(read));
        }
        if (!ok || batch.empty()) break;
        hashes.assign(batch.size(), std::string());
        std::string hashList, idList, seriesList;
        for (std::size_t i = 0; i < batch.size() && ok; ++i) {
            if (batch[i].uid.empty()) continue;
            hashes[i] = uidHash(batch[i].uid);
            if (imported.mayHold(hashKey(hashes[i].c_str())))
                hashList += (hashList.empty() ? "'" : ",'") + hashes[i] + "'";
            if (const long long id = ownEntryId(batch[i].uid, ownId)) {
                if (!ownRead) {
                    // The staff member's own entries, once, into their filter.
                    ReadRows rows(connection, "select `id` from zg_rc where `职工编号`="_gbk + staff);
                    while (MYSQL_ROW found = rows.next()) own.add(static_cast<std::uint64_t>(std::stoll(found[0])));
                    ok = rows.ok(&outcome.error);
                    ownRead = true;
                }
                if (own.mayHold(static_cast<std::uint64_t>(id)))
                    idList += (idList.empty() ? "" : ",") + std::to_string(id);
            }
            if (const long long id = ownSeriesId(batch[i].uid, ownId))
                seriesList += (seriesList.empty() ? "" : ",") + std::to_string(id);
        }
        // The UIDs of the batches before are on the server.
        ok = ok && uidRows.flush(&outcome.error);
        known.clear();
        ownEntries.clear();
        ownSeries.clear();
        if (ok && !hashList.empty()) {
            Result result;
            ok = select(connection,
                        "SELECT uid_hash FROM host_imported_events WHERE staff_number = " + staff + " AND uid_hash IN (" +
                            hashList + ")",
                        &result, &outcome.error);
            while (ok && (found = mysql_fetch_row(result.get()))) known.insert(found[0]);
        }
        if (ok && !idList.empty()) {
            Result result;
            ok = select(connection, "select `id` from zg_rc where `职工编号`="_gbk + staff + " and `id` in (" + idList + ")",
                        &result, &outcome.error);
            while (ok && (found = mysql_fetch_row(result.get()))) ownEntries.insert(std::stoll(found[0]));
        }
        if (ok && !seriesList.empty()) {
            Result result;
            ok = select(connection,
                        "SELECT series_id FROM host_entry_series WHERE staff_number = " + staff +
                            " AND series_id IN (" + seriesList + ")",
                        &result, &outcome.error);
            while (ok && (found = mysql_fetch_row(result.get()))) ownSeries.insert(std::stoll(found[0]));
        }
        for (std::size_t i = 0; ok && i < batch.size(); ++i) {
            const ImportedEvent& e = batch[i];
            if (!e.uid.empty()) {
                const std::string& hash = hashes[i];
                if (!known.insert(hash).second) {
                    ++outcome.alreadyImported;
                    continue;
                }
                if (const long long id = ownEntryId(e.uid, ownId); id && ownEntries.count(id)) {
                    ++outcome.alreadyImported;
                    continue;
                }
                if (const long long id = ownSeriesId(e.uid, ownId); id && ownSeries.count(id)) {
                    ++outcome.alreadyImported;
                    continue;
                }
                imported.add(hashKey(hash.c_str()));
                uid = gbk::fromUtf8(e.uid);
                ok = uidRows.add({staffNumber, hash, uid}, &outcome.error);
            }
            if (e.series) {
                // Its entries with their change-log rows, and the series.
                seriesEntryRows.clear();
                for (const ImportedSeries::Row& r : e.series->rows) {
                    if (r.removed) continue;
                    const Entry& entry = r.entry;
                    row = "(" + staff;
                    for (const std::string* value :
                         {&entry.storedDate, &entry.start, &entry.end, &entry.kind, &entry.title, &entry.content,
                          entry.remind ? &yes : &no, entry.attention ? &yes : &no}) {
                        row += ',';
                        appendQuoted(connection, &row, *value);
                    }
                    row += ')';
                    detail = "zg_rc|" + entryHead + row;
                    ok = ok && logRows.add({operatorNumber, detail}, &outcome.error);
                    seriesEntryRows.push_back(row);
                }
                const int entries = static_cast<int>(seriesEntryRows.size());
                ok = ok && seriesRows.add(e.series, std::move(seriesEntryRows), &outcome.error);
                seriesEntryRows = std::vector<std::string>();
                if (!ok) break;
                outcome.added += entries;
                if (e.series->kind == series::Kind::Span) {
                    ++outcome.spans;
                    outcome.spanEntries += entries;
                } else {
                    ++outcome.series;
                    outcome.seriesEntries += entries;
                    if (e.series->cut == series::Cut::Horizon) ++outcome.cutAtHorizon;
                    if (e.series->cut == series::Cut::Limit) ++outcome.cutAtLimit;
                }
                continue;
            }
            const Entry& entry = e.entry;
            const std::string& remind = entry.remind ? yes : no;
            const std::string& attention = entry.attention ? yes : no;
            // The change log holds the statement of the one row, as for an entry added in the window.
            row = "(" + staff;
            for (const std::string* value : {&entry.storedDate, &entry.start, &entry.end, &entry.kind, &entry.title,
                                             &entry.content, &remind, &attention}) {
                row += ',';
                appendQuoted(connection, &row, *value);
            }
            row += ')';
            if (!entry.location.empty() || entry.remindLead)
                ok = ok && detailedRows.add(row, entry, &outcome.error);
            else
                ok = ok && entryRows.add({staffNumber, entry.storedDate, entry.start, entry.end, entry.kind,
                                          entry.title, entry.content, remind, attention},
                                         &outcome.error);
            detail = "zg_rc|" + entryHead + row;
            ok = ok && logRows.add({operatorNumber, detail}, &outcome.error);
            if (!ok) break;
            ++outcome.added;
        }
    }
    ok = ok && entryRows.flush(&outcome.error) && detailedRows.flush(&outcome.error) &&
         seriesRows.flush(&outcome.error) && logRows.flush(&outcome.error) && uidRows.flush(&outcome.error);
    if (ok) {
        ok = commitImport(connection, &outcome);
        if (!ok && outcome.outcomeUnknown) return outcome;  // the counts say what may have been saved
    }
    if (!ok) {
        std::string ignored;
        run(connection, "ROLLBACK", &ignored);
        outcome.added = outcome.series = outcome.seriesEntries = outcome.spans = outcome.spanEntries = 0;
        outcome.cutAtHorizon = outcome.cutAtLimit = 0;
        outcome.alreadyImported = 0;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

ImportResult importEvents(MYSQL* connection, const std::string& operatorNumber, const std::string& staffNumber,
                          const std::vector<ImportedEvent>& events) {
    std::size_t next = 0;
    return importEvents(connection, operatorNumber, staffNumber, [&](ImportedEvent* event, std::string*) {
        // Feeds the list through the same import. The error is left alone, so false is taken as
        // the end and never as an unreadable file.
        if (next == events.size()) return false;
        *event = events[next++];
        return true;
    });
}

}  // namespace exchange
