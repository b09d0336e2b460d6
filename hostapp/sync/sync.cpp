/*
 * Keeps one employee's rows of zg_rc and a CalDAV calendar in step. A mapping row remembers an
 * entry's href, its ETag and a hash of the fields as both sides last had them; a side whose hash
 * differs from it has changed. A pass reads the database, then the server's changes, and queues
 * the database writes these call for; then it sends the local changes by HTTP, and last runs the
 * queue in one transaction. The order matters: handling the server's changes settles which entries
 * may still be uploaded.
 */
#include "hostapp/sync/sync.h"

#include "forms/stored_forms.h"
#include "hostapp/database/database.h"
#include "hostapp/database/query.h"
#include "hostapp/exchange/entry.h"
#include "hostapp/exchange/ical_reader.h"
#include "hostapp/exchange/schedule_store.h"
#include "hostapp/exchange/writers.h"
#include "hostapp/sync/dav.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstring>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

using namespace gbk::literals;

namespace caldav {
namespace {

using hostdb::Result;

// Lower-case hex, so 40 characters whatever the length of the text: short enough for a key column
// or a lock name.
std::string sha1(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha1).toHex().toStdString();
}

// Statements on a connection it does not own. The text of the last failure stays in error() until
// the next failure overwrites it; a success does not clear it.
class Db {
public:
    explicit Db(MYSQL* connection) : c_(connection) {}
    // For statements without a result set. One that returns rows has to go through select(), or
    // its unread result would block the next statement on the connection.
    bool run(const std::string& sql) {
        if (mysql_real_query(c_, sql.data(), sql.size()) == 0) return true;
        error_ = "数据库服务器拒绝了同步的语句："_gbk + std::to_string(mysql_errno(c_)) + " " + mysql_error(c_);
        return false;
    }
    // The whole result is stored on the client, so the caller may run other statements on the
    // connection while it still walks the rows.
    bool select(const std::string& sql, Result* result) {
        if (!run(sql)) return false;
        result->reset(mysql_store_result(c_));
        if (*result) return true;
        error_ = "数据库服务器没有给出结果："_gbk + mysql_error(c_);
        return false;
    }
    // The quotes are part of what is returned; callers join it into a statement without adding
    // their own.
    std::string q(const std::string& text) const { return "'" + hostdb::escape(c_, text) + "'"; }
    MYSQL* connection() const { return c_; }
    const std::string& error() const { return error_; }

private:
    MYSQL* c_;
    std::string error_;
};

// An entry's fields in a normal form: equal for a row and the event it was
// written as, whatever stored form of a date or time the row holds.
std::string fieldsHash(const exchange::Entry& e) {
    std::string text;
    // A readable date is written from its numbers without padding (5 March 2024 gives 2024-3-5),
    // so two stored forms of one day hash alike. An unreadable one is compared by its stored text.
    if (const std::optional<forms::Date> date = forms::readDate(e.storedDate))
        text = std::to_string(date->year) + "-" + std::to_string(date->month) + "-" + std::to_string(date->day);
    else
        text = e.storedDate;
    // A time that cannot be read counts as -1, so two different unreadable texts are no
    // difference.
    const auto minutes = [](const std::string& stored) { return forms::readTime(stored).value_or(-1); };
    // The separator keeps neighbouring fields apart: without it "ab" + "c" and "a" + "bc" would
    // give the same hash.
    text += '\x1f' + std::to_string(minutes(e.start)) + '\x1f' + std::to_string(minutes(e.end));
    // The title is cut to the column's limit before hashing; otherwise a longer title from the
    // server would differ from its own stored row in every pass.
    text += '\x1f' + e.kind + '\x1f' + std::string(gbk::prefixWithin(e.title, forms::kTitleBytes));
    text += '\x1f' + e.content + '\x1f' + (e.remind ? "1" : "0") + (e.attention ? "1" : "0");
    return sha1(text);
}

// The columns of an entry that the pass reads, in the order entryOf takes them.
const std::string& entryColumns() {
    // Ends with a space: callers append their where clause directly. A change of the order here
    // must be made in entryOf too, which reads by position.
    static const std::string columns =
        "select `id`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,`是否关注` "
        "from zg_rc "_gbk;
    return columns;
}

// Must be called while `row` is the row last fetched from `result`, since the lengths belong to
// that row. NULL columns become empty text, and an unreadable date leaves year, month and day at 0
// beside its stored text.
exchange::Entry entryOf(MYSQL_RES* result, MYSQL_ROW row) {
    const unsigned long* lengths = mysql_fetch_lengths(result);
    const auto text = [&](int i) { return row[i] ? std::string(row[i], lengths[i]) : std::string(); };
    exchange::Entry e;
    e.id = std::atoll(row[0]);
    e.storedDate = text(1);
    const std::optional<forms::Date> date = forms::readDate(e.storedDate);
    e.year = date ? date->year : 0;
    e.month = date ? date->month : 0;
    e.day = date ? date->day : 0;
    e.start = text(2);
    e.end = text(3);
    e.kind = text(4);
    e.title = text(5);
    e.content = text(6);
    e.remind = forms::readFlag(text(7));
    e.attention = forms::readFlag(text(8));
    return e;
}

// What the last sync left of an entry. rowHash is the common base of the comparison: a row or an
// event with another hash was changed since. In the mappings a pass builds itself syncedAt stays
// 0, as the database sets the time when the row is written.
struct Mapped {
    std::string href, etag, rowHash;
    qint64 syncedAt = 0;  // seconds since the epoch
};

// A change on the server. readRemote keeps only items that are either removed, where just the href
// counts, or readable, where `event` is filled.
struct Remote {
    QString href;
    QByteArray etag;
    bool removed = false;
    bool readable = false;
    exchange::ImportedEvent event;
    qint64 lastModified = 0;  // seconds since the epoch; 0 unknown
};

// LAST-MODIFIED (else DTSTAMP) of the event in a resource's data.
qint64 lastModifiedOf(const QByteArray& data) {
    // The line break before the name ties the match to the start of a line, so a longer property
    // name that ends in the same letters is not taken.
    for (const char* name : {"\nLAST-MODIFIED:", "\nDTSTAMP:"}) {
        const int at = data.indexOf(name);
        if (at < 0) continue;
        const int from = at + static_cast<int>(std::strlen(name));
        // 16 characters are exactly one UTC stamp: 20240305T081500Z is 8 + 1 + 6 + 1. A value in
        // another form fails to parse and the next name is tried.
        const QByteArray value = data.mid(from, 16).trimmed();
        QDateTime t = QDateTime::fromString(QString::fromLatin1(value), "yyyyMMdd'T'HHmmss'Z'");
        if (!t.isValid()) continue;
        // The Z is only a literal in the format, so the digits were read as local time. This
        // declares the same digits to be UTC; without it the result would be 8 hours early on a
        // machine at UTC+8.
        t.setTimeSpec(Qt::UTC);
        return t.toSecsSinceEpoch();
    }
    // 0 is older than any local change, so in a conflict an event without a usable stamp loses to
    // the entry here.
    return 0;
}

// About the size of a statement of mapping rows: far below the server's
// packet limit, a few hundred rows to a round trip.
constexpr std::size_t kMappingBatchBytes = 64u * 1024u;

std::string yesNo(bool value) { return forms::storedFlag(value); }

// One pass, its state and its writes.
class Pass {
public:
    Pass(MYSQL* connection, const PassRequest& request)
        : db_(connection), request_(request), client_(request.user, request.password, request.timeoutSeconds) {}

    PassResult run();

private:
    // Returns false whatever the status, so that a step can record its failure and leave in one
    // `return fail(...)`.
    bool fail(const std::string& gbkText, PassResult::Status status = PassResult::Status::Failed) {
        result_.status = status;
        result_.message = gbkText;
        return false;
    }
    bool failHttp(const Response& response) { return fail(gbk::fromUtf8(DavClient::describe(response))); }

    // The steps in the order run() takes them. Each relies on what the ones before it left in the
    // fields below, so they cannot be swapped.
    bool readState();
    bool readRemote();
    bool applyRemote();
    bool pushLocal();
    void tokenAfterCreating();
    bool commit();

    void insertEntry(const exchange::Entry& e, std::optional<Remote> mappedTo, const char* code);
    void updateEntry(long long id, const exchange::Entry& e, const std::string& expectedHash);
    void deleteEntry(long long id, const std::string& expectedHash);
    qint64 localChangeTime(long long id, qint64 since);
    exchange::Entry conflictCopy(exchange::Entry e) const;
    bool putEntries(const std::vector<long long>& ids, bool asNew, std::vector<QString>* toAdopt);
    bool putBatch(const std::vector<long long>& ids, bool asNew, std::vector<QString>* toAdopt);

    Db db_;
    PassRequest request_;
    DavClient client_;
    PassResult result_;
    // collectionHash_ together with the staff number is the key of the stored token and mappings.
    // It is set in run() before readState uses it.
    std::string databaseId_, collectionHash_;
    QUrl collection_;
    // token_ is the one stored by an earlier pass, newToken_ the one this pass's listing gave. An
    // empty token means that the whole collection has to be listed.
    QByteArray token_, newToken_;
    // True when the listing names the whole collection, so that a mapped href missing from it
    // counts as deleted.
    bool fullListing_ = false;
    bool keepToken_ = false;  // a change was left for the next pass: the listing must come again
    // What this pass wrote there: each PUT's href and the ETag it answered,
    // the hrefs it deleted, and whether it created any.
    std::map<std::string, std::string> put_;
    std::set<std::string> removedThere_;
    bool created_ = false;

    // The employee's rows as read at the start, by id, undated ones included. They are not read
    // again before commit, which therefore checks the hashes once more.
    std::map<long long, exchange::Entry> local_;
    std::map<long long, std::string> localHash_;
    // The mapping by entry id and, in byHref_, by resource. applyRemote changes mapped_ to steer
    // pushLocal: an id taken out of it is uploaded as a new resource, and a replaced ETag lets a
    // PUT overwrite.
    std::map<long long, Mapped> mapped_;
    std::unordered_map<std::string, long long> byHref_;
    std::vector<Remote> remote_;
    // Entries for which the server's change has settled the matter; pushLocal passes them over.
    // applyRemote takes an id out again when the entry here must still be uploaded.
    std::set<long long> handled_;

    // The writes of the transaction, in order. A first sync holds one per
    // entry, so each is small (an entry's fields only where they are
    // written) and they are never moved (a deque).
    struct Write {
        // Insert, Update and Delete act on zg_rc and are logged; MapSet and MapDrop touch the
        // mapping rows only.
        enum class Kind { Insert, Update, Delete, MapSet, MapDrop } kind = Kind::MapSet;
        long long id = 0;
        std::shared_ptr<const exchange::Entry> entry;  // Insert, Update
        // Update, Delete: the hash the row must still have when commit has locked it.
        std::string expectedHash;
        // Insert: the operation code for the change log. Only the pointer is kept, so it must
        // point to a constant.
        const char* code = nullptr;
        struct Resource {
            QString href;
            QByteArray etag;
        };
        std::optional<Resource> mapTo;  // Insert: the resource the new entry is
        Mapped mapping;                 // MapSet
    };
    // commit runs these strictly in this order, and some depend on it: a MapSet behind an Update
    // is left out when that Update was.
    std::deque<Write> writes_;
};

bool Pass::readState() {
    if (!exchange::databaseId(db_.connection(), &databaseId_, &result_.message)) return fail(result_.message);
    const std::string staff = db_.q(request_.staffNumber);
    Result r;
    if (!db_.select("SELECT sync_token FROM host_sync_collections WHERE staff_number = " + staff +
                        " AND collection_hash = " + db_.q(collectionHash_),
                    &r))
        return fail(db_.error());
    // No row, or a NULL token, leaves token_ empty: a first sync, which lists the whole
    // collection.
    if (MYSQL_ROW row = mysql_fetch_row(r.get()); row && row[0]) token_ = row[0];
    if (!db_.select("SELECT entry_id, href, etag, row_hash, UNIX_TIMESTAMP(synced_at) FROM host_sync_entries "
                    "WHERE staff_number = " +
                        staff + " AND collection_hash = " + db_.q(collectionHash_),
                    &r))
        return fail(db_.error());
    while (MYSQL_ROW row = mysql_fetch_row(r.get())) {
        // UNIX_TIMESTAMP of a time with milliseconds comes as text with a fraction; the cast cuts
        // it to whole seconds (1709625600.750 becomes 1709625600).
        Mapped m{row[1] ? row[1] : "", row[2] ? row[2] : "", row[3] ? row[3] : "",
                 row[4] ? static_cast<qint64>(std::atof(row[4])) : 0};
        const long long id = std::atoll(row[0]);
        byHref_[m.href] = id;
        mapped_[id] = std::move(m);
    }
    if (!db_.select(entryColumns() + "where `职工编号` = "_gbk + staff, &r)) return fail(db_.error());
    while (MYSQL_ROW row = mysql_fetch_row(r.get())) {
        exchange::Entry e = entryOf(r.get(), row);
        // The hash is taken before the next line moves the entry away.
        localHash_[e.id] = fieldsHash(e);
        local_[e.id] = std::move(e);
    }
    return true;
}

// Fills remote_ with what changed on the server since the mapping was written. It lists hrefs and
// ETags first and fetches calendar data only for resources whose ETag is new, so a quiet calendar
// costs a listing and no fetch.
bool Pass::readRemote() {
    std::vector<Resource> listed;
    bool incremental = false;
    if (!token_.isEmpty()) {
        SyncListing listing = client_.syncCollection(collection_, token_);
        if (listing.ok) {
            incremental = true;
            newToken_ = listing.token;
            listed = std::move(listing.resources);
        } else if (!listing.tokenRefused && !listing.unsupported) {
            // A refused token or a server without this kind of listing falls through to the whole
            // listing below. Another failure ends the pass, as a second request would not tell
            // what changed.
            return failHttp(listing.failure);
        }
    }
    if (!incremental) {
        fullListing_ = true;
        // An empty token asks for the whole collection and a token to start from.
        SyncListing listing = client_.syncCollection(collection_, {});
        if (listing.ok) {
            newToken_ = listing.token;
            listed = std::move(listing.resources);
        } else if (listing.unsupported) {
            Response failure;
            // This listing gives no token. newToken_ stays empty, so the next pass lists the whole
            // collection again and finds changes by ETag alone.
            if (!client_.listEtags(collection_, &listed, &failure)) return failHttp(failure);
        } else {
            return failHttp(listing.failure);
        }
    }
    std::vector<QString> fetch;
    std::set<std::string> seen;
    for (Resource& r : listed) {
        const std::string href = r.href.toStdString();
        seen.insert(href);
        const auto at = byHref_.find(href);
        if (r.removed) {
            // A deletion matters only for a resource that has an entry here.
            if (at != byHref_.end()) remote_.push_back({r.href, {}, true, false, {}, 0});
            continue;
        }
        // The same ETag means the content the mapping was made from, which also passes over what
        // an earlier pass uploaded itself. With no ETag listed nothing can be told, and the
        // resource is fetched.
        if (at != byHref_.end() && !r.etag.isEmpty() && mapped_[at->second].etag == r.etag.toStdString()) continue;
        fetch.push_back(r.href);
    }
    // Only a whole listing allows this: an incremental one leaves out what did not change, and
    // here each unchanged entry would be taken for deleted.
    if (fullListing_)
        for (const auto& [href, id] : byHref_)
            if (!seen.count(href)) remote_.push_back({QString::fromStdString(href), {}, true, false, {}, 0});
    if (fetch.empty()) return true;
    std::vector<Resource> fetched;
    Response failure;
    if (!client_.multiget(collection_, fetch, &fetched, &failure)) return failHttp(failure);
    for (Resource& r : fetched) {
        // A resource can vanish between the listing and this fetch; the answer then marks it
        // removed and it is handled like a listed deletion.
        Remote item{r.href, r.etag, r.removed, false, {}, 0};
        if (!r.removed) {
            exchange::CalendarReading reading =
                exchange::readCalendar(std::string_view(r.data.constData(), r.data.size()));
            // A recurring event comes as a series: left alone, as before. (An
            // event over several days is its first day's entry, as before.)
            if (reading.ok && reading.events.size() == 1 &&
                !(reading.events.front().series && reading.events.front().series->kind == series::Kind::Rule)) {
                item.readable = true;
                item.event = std::move(reading.events.front());
                item.lastModified = lastModifiedOf(r.data);
            }
        }
        // This holds for a mapped resource that has become a series too: its entry and mapping
        // stay as they are, with the old ETag.
        if (!item.readable && !item.removed) continue;  // not an entry (a series, a task): left alone
        if (item.removed && !byHref_.count(item.href.toStdString())) continue;
        remote_.push_back(std::move(item));
    }
    return true;
}

// The losing side of a conflict as an entry of its own, marked in its title. The title is cut
// again after the prefix is added, since both together may be longer than the limit. The callers
// insert it without a mapping, so the next round uploads it as a new event.
exchange::Entry Pass::conflictCopy(exchange::Entry e) const {
    e.id = 0;
    e.title = std::string(gbk::prefixWithin(gbk::fromUtf8(kConflictPrefixUtf8) + e.title, 200));
    return e;
}

qint64 Pass::localChangeTime(long long id, qint64 since) {
    // The newest change-log row of a statement on this entry since it was synced.
    Result r;
    // Matches logged statements by their end, which is how commit writes its updates and deletes.
    // The quotes are doubled because the pattern stands inside a quoted string: for id 12 the
    // server compares with %where `id`='12', which does not match id 112.
    const std::string tail = "%where `id`=''" + std::to_string(id) + "''";
    // MAX over no rows gives one row holding NULL, which falls through to the present time below,
    // as a failed statement does.
    if (db_.select("SELECT UNIX_TIMESTAMP(MAX(logged_at)) FROM host_change_log WHERE logged_at > FROM_UNIXTIME(" +
                       std::to_string(since) + ") AND detail LIKE '" + tail + "'",
                   &r))
        if (MYSQL_ROW row = mysql_fetch_row(r.get()); row && row[0]) return static_cast<qint64>(std::atof(row[0]));
    // Written by a script without a change-log row: seen now.
    return oa::clock::nowMSecsSinceEpoch() / 1000;
}

// With `mappedTo` the new row is tied to that resource and not uploaded again; without it the next
// round finds an unmapped entry and uploads it.
void Pass::insertEntry(const exchange::Entry& e, std::optional<Remote> mappedTo, const char* code) {
    Write w;
    w.kind = Write::Kind::Insert;
    w.entry = std::make_shared<const exchange::Entry>(e);
    w.code = code;
    if (mappedTo) w.mapTo = Write::Resource{mappedTo->href, mappedTo->etag};
    writes_.push_back(std::move(w));
}

// The entry is copied, so the queue does not depend on remote_. `expectedHash` is the hash of the
// row as this pass read it, not of the new fields.
void Pass::updateEntry(long long id, const exchange::Entry& e, const std::string& expectedHash) {
    Write w;
    w.kind = Write::Kind::Update;
    w.id = id;
    w.entry = std::make_shared<const exchange::Entry>(e);
    w.expectedHash = expectedHash;
    writes_.push_back(std::move(w));
}

void Pass::deleteEntry(long long id, const std::string& expectedHash) {
    Write w;
    w.kind = Write::Kind::Delete;
    w.id = id;
    w.expectedHash = expectedHash;
    writes_.push_back(std::move(w));
}

// Decides for each change of the server what happens here, by three hashes: the mapping's (the
// base), the row's and the event's. It only queues writes and adjusts the maps; nothing is sent or
// stored yet.
bool Pass::applyRemote() {
    for (Remote& r : remote_) {
        const std::string href = r.href.toStdString();
        const auto at = byHref_.find(href);
        long long id = at != byHref_.end() ? at->second : 0;
        if (!id && r.readable) {
            // Our own entry, put before a pass was cut off: taken as it is.
            const long long own = exchange::ownEntryId(r.event.uid, databaseId_);
            // Such an event carries this database's id in its UID and has a row without a mapping.
            // Without this test the row would be inserted a second time.
            if (own && local_.count(own) && !mapped_.count(own)) {
                // The base is the hash of the server's event, not of the row: if the row was
                // edited since, the two differ and pushLocal sends it with this ETag.
                Mapped m{href, r.etag.toStdString(), fieldsHash(r.event.entry), 0};
                mapped_[own] = m;
                byHref_[href] = own;
                Write w;
                w.kind = Write::Kind::MapSet;
                w.id = own;
                w.mapping = m;
                writes_.push_back(std::move(w));
                continue;  // pushed below when the entry differs
            }
        }
        if (!id) {
            if (!r.readable) continue;
            insertEntry(r.event.entry, r, kSyncAddedCode);
            ++result_.downloaded;
            continue;
        }
        // Taken as settled from here on; the two branches in which the entry here must still go up
        // erase the id again.
        handled_.insert(id);
        // A copy, since the branches below erase or alter the element of mapped_.
        const Mapped m = mapped_[id];
        const bool localThere = local_.count(id) > 0;
        const bool localChanged = localThere && localHash_[id] != m.rowHash;
        Write drop;
        drop.kind = Write::Kind::MapDrop;
        drop.id = id;
        if (r.removed) {
            // Queued before the delete. If commit then finds the row changed meanwhile and keeps
            // it, the row is left without a mapping and the next pass puts it up as a new event.
            writes_.push_back(drop);
            if (localChanged) {
                handled_.erase(id);  // changed here, deleted there: put again as a new one
                mapped_.erase(id);
                ++result_.conflicts;
            } else if (localThere) {
                deleteEntry(id, localHash_[id]);
                ++result_.deleted;
            }
            continue;
        }
        // From here on the item is readable: a removed one has been dealt with above.
        const std::string remoteHash = fieldsHash(r.event.entry);
        if (!localThere) {
            // Deleted here, changed there: the change comes back as an entry.
            writes_.push_back(drop);
            // The old id is not used again: the event gets a new row, and the resource is mapped
            // to that one.
            insertEntry(r.event.entry, r, kSyncAddedCode);
            ++result_.conflicts;
            continue;
        }
        Write set;
        set.kind = Write::Kind::MapSet;
        set.id = id;
        set.mapping = {href, r.etag.toStdString(), remoteHash, 0};
        // No conflict when only the server changed or both sides came to the same fields. With
        // base A: row A and event B updates the row; row B and event B, or row A and event A under
        // a new ETag, only renews the mapping.
        if (!localChanged || localHash_[id] == remoteHash) {
            if (localHash_[id] != remoteHash) {
                updateEntry(id, r.event.entry, localHash_[id]);
                ++result_.downloaded;
            }
            // Behind the update on purpose: when commit skips the update because the row changed
            // meanwhile, it then skips this too, and the old base still shows the difference next
            // time.
            writes_.push_back(set);
            continue;
        }
        ++result_.conflicts;
        const qint64 localTime = localChangeTime(id, m.syncedAt);
        // The later change wins. At the same second, or when the server's time is unknown, the
        // entry here does: 1000 against 1000 goes to the branch below.
        if (r.lastModified > localTime) {
            // The copy saves the fields as they were here before the update replaces them in the
            // row.
            insertEntry(conflictCopy(local_[id]), std::nullopt, kSyncAddedCode);
            updateEntry(id, r.event.entry, localHash_[id]);
            writes_.push_back(set);
        } else {
            insertEntry(conflictCopy(r.event.entry), std::nullopt, kSyncAddedCode);
            // The entry here wins: put over the server's, with its ETag now.
            mapped_[id].etag = r.etag.toStdString();
            // The base in mapped_ is still the old one, so pushLocal sees the row as changed and
            // uploads it. With the old ETag that PUT would be answered 412.
            handled_.erase(id);
        }
    }
    return true;
}

// In batches, so that the calendar text held at a time does not grow with
// the schedule.
constexpr std::size_t kPutBatch = 500;

// 1200 ids go as 500, 500 and 200. The first failure stops the rest; what earlier batches uploaded
// is already queued and gets its mapping in commit.
bool Pass::putEntries(const std::vector<long long>& ids, bool asNew, std::vector<QString>* toAdopt) {
    for (std::size_t from = 0; from < ids.size(); from += kPutBatch) {
        const std::vector<long long> batch(
            ids.begin() + static_cast<std::ptrdiff_t>(from),
            ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + kPutBatch)));
        if (!putBatch(batch, asNew, toAdopt)) return false;
    }
    return true;
}

// The events of the entries as this database's export writes them, one
// calendar text per entry.
bool Pass::putBatch(const std::vector<long long>& ids, bool asNew, std::vector<QString>* toAdopt) {
    if (ids.empty()) return true;
    std::vector<exchange::EntryView> views;
    for (long long id : ids) {
        const exchange::Entry& e = local_[id];
        views.push_back({e.id, e.storedDate, e.year, e.month, e.day, e.start, e.end, e.kind, e.title, e.content,
                         e.remind, e.attention});
    }
    // Removed with its file at the end of the batch, on the failing paths too.
    QTemporaryDir folder;
    if (!folder.isValid()) return fail("无法建立临时文件夹。"_gbk);
    exchange::WriteRequest w;
    w.path = QFile::encodeName(folder.filePath("sync.ics")).toStdString();
    w.format = exchange::Format::Ics;
    w.databaseId = databaseId_;
    const exchange::WriteResult written = exchange::writeEntries(w, views);
    if (!written.ok) return fail(written.error);
    QFile file(folder.filePath("sync.ics"));
    if (!file.open(QIODevice::ReadOnly)) return fail("无法读取临时文件。"_gbk);
    const QByteArray text = file.readAll();
    const int first = text.indexOf("BEGIN:VEVENT\r\n");
    if (first < 0) return true;  // only undated entries
    // What stands before the first event, the calendar's opening lines, is repeated in front of
    // each event so that each body is a complete calendar.
    const QByteArray head = text.left(first);
    int at = first;
    while (at >= 0) {
        const int end = text.indexOf("END:VEVENT\r\n", at);
        if (end < 0) break;
        // 12 is the length of the end marker with its line break.
        const QByteArray event = text.mid(at, end + 12 - at);
        // Moved on before the tests below, so that a `continue` goes to the next event; -1 after
        // the last one ends the loop.
        at = text.indexOf("BEGIN:VEVENT\r\n", end);
        const int uidAt = event.indexOf("UID:zg_rc-");
        if (uidAt < 0) continue;
        // The id is read from the UID, as undated entries have no event and positions would not
        // match `ids`. 10 is the length of the prefix, and the number ends at the first other
        // character: UID:zg_rc-42-... gives 42.
        const long long id = std::atoll(event.constData() + uidAt + 10);
        const QByteArray body = head + event + "END:VCALENDAR\r\n";
        std::string href;
        std::vector<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "text/calendar; charset=utf-8"}};
        if (asNew) {
            // The name follows from the entry and the database alone, so an upload repeated after
            // a pass was cut off meets the same resource and does not make a second one.
            const QString name = QStringLiteral("zg_rc-%1-%2.ics").arg(id).arg(QString::fromStdString(databaseId_));
            href = (collection_.path() + (collection_.path().endsWith('/') ? "" : "/") + name).toStdString();
            // Create only: an existing resource of that name is answered with 412 and not
            // overwritten.
            headers.push_back({"If-None-Match", "*"});
        } else {
            href = mapped_[id].href;
            // Overwrite only the version the mapping knows. Without a known ETag the PUT goes out
            // with no condition.
            if (!mapped_[id].etag.empty()) headers.push_back({"If-Match", QByteArray::fromStdString(mapped_[id].etag)});
        }
        const Response answer =
            client_.request("PUT", resolvedHref(collection_, QString::fromStdString(href)), body, headers);
        // Somebody else's version is there. This is no failure of the pass: the entry waits, and
        // the kept token makes the next pass list that version, so that applyRemote can settle it.
        if (answer.status == 412) {
            if (asNew) toAdopt->push_back(QString::fromStdString(href));
            keepToken_ = true;
            continue;
        }
        if (answer.status < 200 || answer.status >= 300) return failHttp(answer);
        Write set;
        set.kind = Write::Kind::MapSet;
        set.id = id;
        // The base is the hash of the row that was sent. An answer without an ETag leaves it
        // empty, and the resource is fetched again when it is next listed.
        set.mapping = {href, answer.etag.toStdString(), localHash_[id], 0};
        writes_.push_back(set);
        put_[href] = answer.etag.toStdString();
        created_ = created_ || asNew;
        ++result_.uploaded;
    }
    return true;
}

// Sends what changed here and was not settled by applyRemote: deletions first, then changed
// entries, then new ones. A failure returns at once, but the writes queued for what already
// succeeded stay for commit.
bool Pass::pushLocal() {
    std::vector<long long> changed, created;
    for (const auto& [id, m] : mapped_) {
        if (handled_.count(id)) continue;
        // A mapping without a row: the entry was deleted here since the last sync.
        if (!local_.count(id)) {
            std::vector<std::pair<QByteArray, QByteArray>> headers;
            if (!m.etag.empty()) headers.push_back({"If-Match", QByteArray::fromStdString(m.etag)});
            const Response answer =
                client_.request("DELETE", resolvedHref(collection_, QString::fromStdString(m.href)), {}, headers);
            // Changed there since: the resource stays, and the next pass brings the change back as
            // an entry.
            if (answer.status == 412) {
                keepToken_ = true;
                continue;
            }
            // 404 is as good as a success, since the resource is gone either way.
            if ((answer.status < 200 || answer.status >= 300) && answer.status != 404) return failHttp(answer);
            removedThere_.insert(m.href);
            Write drop;
            drop.kind = Write::Kind::MapDrop;
            drop.id = id;
            writes_.push_back(drop);
            ++result_.deleted;
        } else if (localHash_[id] != m.rowHash) {
            changed.push_back(id);
        }
    }
    // Undated entries are left out, as they have no event to write.
    for (const auto& [id, e] : local_)
        if (!mapped_.count(id) && e.hasDate()) created.push_back(id);
    std::vector<QString> toAdopt;
    if (!putEntries(changed, false, &toAdopt) || !putEntries(created, true, &toAdopt)) return false;
    return true;
}

// A server may leave out of a later listing a resource created after the
// token it lists from and deleted since (xandikos does: it compares two
// states of the collection). So after creating resources the pass lists
// again from its token: when that shows only what it put itself, the new
// token stands; otherwise (a change there meanwhile, a failure) the next
// pass lists the whole collection and compares ETags.
void Pass::tokenAfterCreating() {
    // Nothing to check when no resource was created, when the server gives no tokens, or when the
    // new token will not be stored anyway.
    if (!created_ || newToken_.isEmpty() || keepToken_) return;
    const SyncListing listing = client_.syncCollection(collection_, newToken_);
    bool onlyOwn = listing.ok;
    for (const Resource& r : listing.resources) {
        const std::string href = r.href.toStdString();
        // A PUT answered without an ETag cannot be compared, so its href alone counts as own.
        const auto put = put_.find(href);
        const bool own = r.removed ? removedThere_.count(href) > 0
                                   : put != put_.end() && (put->second.empty() || put->second == r.etag.toStdString());
        if (!own) onlyOwn = false;
    }
    newToken_ = onlyOwn ? listing.token : QByteArray();
}

// Applies the queue in one transaction together with the log rows, the mappings and the token, so
// that the database never holds a new token without the changes it stands for.
bool Pass::commit() {
    const std::string staff = db_.q(request_.staffNumber);
    const std::string collection = db_.q(collectionHash_);
    const std::string who = db_.q(request_.operatorNumber);
    if (!db_.run("START TRANSACTION")) return fail(db_.error());
    const auto rollback = [&] {
        // Copied first: a ROLLBACK that fails would overwrite the error that is to be reported.
        const std::string why = db_.error();
        db_.run("ROLLBACK");
        return fail(why);
    };
    // In the same transaction as the statement it records, so neither stays without the other.
    // localChangeTime searches these rows later.
    const auto log = [&](const char* code, const std::string& statement) {
        return db_.run("INSERT INTO host_change_log (logged_at, employee_number, module_code, operation_code, detail) "
                       "VALUES (NOW(3), " +
                       who + ", '008', '" + code + "', " + db_.q("zg_rc|" + statement) + ")");
    };
    // The mapping rows go to the server many to a statement, in their order:
    // a later row of the same entry or href replaces an earlier one, as it
    // would in a statement of its own.
    std::string mappingRows;
    const auto flushMappings = [&] {
        if (mappingRows.empty()) return true;
        const bool ok =
            db_.run("REPLACE INTO host_sync_entries (staff_number, collection_hash, entry_id, href_hash, href, etag, "
                    "row_hash, synced_at) VALUES " +
                    mappingRows);
        mappingRows.clear();
        return ok;
    };
    const auto setMapping = [&](long long id, const Mapped& m) {
        // synced_at is the database's own clock, as is logged_at, so localChangeTime can compare
        // the two.
        mappingRows += (mappingRows.empty() ? "(" : ",(") + staff + ", " + collection + ", " + std::to_string(id) +
                       ", " + db_.q(sha1(m.href)) + ", " + db_.q(m.href) + ", " + db_.q(m.etag) + ", " +
                       db_.q(m.rowHash) + ", NOW(3))";
        // True when there was nothing to send yet; a failure of the batch shows at the row that
        // filled it.
        return mappingRows.size() < kMappingBatchBytes || flushMappings();
    };
    // The rows the pass changes or deletes, read again and locked (FOR
    // UPDATE) by one statement per thousand: a row still as the pass read it
    // is written; one that a window or another host changed meanwhile waits
    // for the next pass.
    std::vector<long long> touched;
    for (const Write& w : writes_)
        if (w.kind == Write::Kind::Update || w.kind == Write::Kind::Delete) touched.push_back(w.id);
    std::unordered_map<long long, std::string> hashNow;
    // 2500 ids make three statements of 1000, 1000 and 500. The locks last until COMMIT or
    // ROLLBACK, so a row cannot change between this check and its write.
    for (std::size_t from = 0; from < touched.size(); from += 1000) {
        std::string sql = entryColumns() + "where `id` in (";
        for (std::size_t i = from; i < std::min(touched.size(), from + 1000); ++i)
            sql += (i > from ? "," : "") + std::to_string(touched[i]);
        Result r;
        if (!db_.select(sql + ") FOR UPDATE", &r)) return rollback();
        while (MYSQL_ROW row = mysql_fetch_row(r.get())) {
            const exchange::Entry e = entryOf(r.get(), row);
            hashNow[e.id] = fieldsHash(e);
        }
    }
    std::set<long long> skipped;
    // A row missing from hashNow was deleted meanwhile and counts as changed. Keeping the token
    // makes the server list its change again in the next pass.
    const auto stillAsRead = [&](const Write& w) {
        const auto at = hashNow.find(w.id);
        if (at != hashNow.end() && at->second == w.expectedHash) return true;
        skipped.insert(w.id);
        keepToken_ = true;
        return false;
    };
    for (Write& w : writes_) {
        switch (w.kind) {
            case Write::Kind::Insert: {
                const exchange::Entry& e = *w.entry;
                const std::string sql =
                    "insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,`是否关注`) values ("_gbk +
                    staff + "," + db_.q(e.storedDate) + "," + db_.q(e.start) + "," + db_.q(e.end) + "," +
                    db_.q(e.kind) + "," + db_.q(e.title) + "," + db_.q(e.content) + "," + db_.q(yesNo(e.remind)) + "," +
                    db_.q(yesNo(e.attention)) + ")";
                if (!db_.run(sql)) return rollback();
                // Read before log(), whose own INSERT would replace the value.
                const long long id = static_cast<long long>(mysql_insert_id(db_.connection()));
                if (!log(w.code, sql)) return rollback();
                if (w.mapTo &&
                    !setMapping(id, {w.mapTo->href.toStdString(), w.mapTo->etag.toStdString(), fieldsHash(e), 0}))
                    return rollback();
                break;
            }
            case Write::Kind::Update: {
                if (!stillAsRead(w)) break;
                const exchange::Entry& e = *w.entry;
                // Must end with the id in this form: localChangeTime finds the logged statement by
                // it.
                const std::string sql = "update zg_rc set `日志日期`="_gbk + db_.q(e.storedDate) + ",`开始时间`="_gbk +
                                        db_.q(e.start) + ",`结束时间`="_gbk + db_.q(e.end) + ",`事务类型`="_gbk +
                                        db_.q(e.kind) + ",`日志标题`="_gbk + db_.q(e.title) + ",`日志内容`="_gbk +
                                        db_.q(e.content) + ",`是否提醒`="_gbk + db_.q(yesNo(e.remind)) +
                                        ",`是否关注`="_gbk + db_.q(yesNo(e.attention)) + " where `id`='" +
                                        std::to_string(w.id) + "'";
                if (!db_.run(sql) || !log(kSyncChangedCode, sql)) return rollback();
                break;
            }
            case Write::Kind::Delete: {
                if (!stillAsRead(w)) break;
                const std::string sql = "delete from `zg_rc` where `id`='" + std::to_string(w.id) + "'";
                if (!db_.run(sql) || !log(kSyncDeletedCode, sql)) return rollback();
                break;
            }
            case Write::Kind::MapSet:
                if (skipped.count(w.id)) break;  // the row as it was: its old mapping stays
                if (!setMapping(w.id, w.mapping)) return rollback();
                break;
            case Write::Kind::MapDrop:
                if (skipped.count(w.id)) break;
                // Mapping rows still waiting were queued before this drop. Sent after it, an older
                // row of the same entry would come back.
                if (!flushMappings() ||
                    !db_.run("DELETE FROM host_sync_entries WHERE staff_number = " + staff +
                             " AND collection_hash = " + collection + " AND entry_id = " + std::to_string(w.id)))
                    return rollback();
                break;
        }
    }
    // The new token is stored only if nothing was left over. Otherwise the next pass would list
    // from after a change that was never applied.
    const bool advance = !keepToken_ && result_.status == PassResult::Status::Done;
    // A token kept from before resources were created would not do either:
    // then the next pass lists the whole collection.
    const QByteArray stored = advance ? newToken_ : created_ ? QByteArray() : token_;
    // The last, partly filled batch.
    if (!flushMappings()) return rollback();
    if (!db_.run(
            "INSERT INTO host_sync_collections (staff_number, collection_hash, collection_url, sync_token, synced_at) "
            "VALUES (" +
            staff + ", " + collection + ", " + db_.q(collection_.toString().toStdString()) + ", " +
            db_.q(stored.toStdString()) +
            ", NOW(3)) ON DUPLICATE KEY UPDATE collection_url = VALUES(collection_url), sync_token = "
            "VALUES(sync_token), synced_at = VALUES(synced_at)"))
        return rollback();
    // If this fails, the uploads already made stay on the server without mappings. The next pass
    // knows new ones by their UID and takes them over in applyRemote.
    if (!db_.run("COMMIT")) return rollback();
    return true;
}

// Finds the employee and the calendar, then holds a lock in the database around the steps. A
// failure before the lock is taken returns directly; once it is held, the code runs through to the
// release.
PassResult Pass::run() {
    bool exists = false;
    if (!exchange::findStaff(db_.connection(), request_.staffNumber, &exists, &result_.staffName, &result_.message)) {
        result_.status = PassResult::Status::Failed;
        return result_;
    }
    if (!exists) {
        fail("没有员工编号为 "_gbk + request_.staffNumber + " 的职工。"_gbk, PassResult::Status::NoAccount);
        return result_;
    }
    if (!client_.findCalendar(request_.url, &collection_, &result_.message)) {
        // The client's message is UTF-8, while results carry GBK.
        result_.message = gbk::fromUtf8(result_.message);
        result_.status = PassResult::Status::Failed;
        result_.requests = client_.requestCount();
        return result_;
    }
    // Without the trailing slash and the user part, so that two spellings of one calendar share
    // their mappings.
    collectionHash_ =
        sha1(collection_.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveUserInfo).toString().toStdString());
    // Two passes of one account take turns.
    const std::string lock = "oa_sync_" + sha1(request_.staffNumber + "|" + collectionHash_);
    Result r;
    // Waits up to 600 seconds and gives 1 when the lock is held, 0 after the wait and NULL on an
    // error. It belongs to this connection and not to a transaction, so COMMIT does not end it.
    // The name has 48 characters, within the server's limit of 64.
    if (!db_.select("SELECT GET_LOCK(" + db_.q(lock) + ", 600)", &r)) {
        fail(db_.error());
        return result_;
    }
    MYSQL_ROW row = mysql_fetch_row(r.get());
    if (!row || !row[0] || std::string(row[0]) != "1") {
        fail("另一个同步长时间没有结束，本次没有同步。"_gbk);
        return result_;
    }
    r.reset();
    // Stops at the first failure. Until here changes are only queued, so the queue is dropped with
    // the pass.
    bool ok = readState() && readRemote() && applyRemote();
    if (ok) {
        // Set before the push, because commit stores the new token only while the status is Done,
        // and a failed push changes it.
        result_.status = PassResult::Status::Done;
        const bool pushed = pushLocal();
        if (pushed) tokenAfterCreating();
        // What was done before a failure is kept, so that the next pass
        // does not do it again.
        if (!pushed) keepToken_ = true;
        // commit may fail as well and write its own message; the push failed first, and that is
        // what is reported.
        const PassResult::Status status = result_.status;
        const std::string message = result_.message;
        ok = commit() && pushed;
        if (!pushed) {
            result_.status = status;
            result_.message = message;
        }
    }
    db_.run("DO RELEASE_LOCK(" + db_.q(lock) + ")");
    result_.requests = client_.requestCount();
    if (ok) {
        result_.status = PassResult::Status::Done;
        result_.message = summaryLine(result_);
    }
    return result_;
}

}  // namespace

// The employee's name is GBK already, so only the parts around it are converted.
std::string summaryLine(const PassResult& r) {
    return gbk::fromUtf8("同步 ") + r.staffName +
           gbk::fromUtf8("：上传 " + std::to_string(r.uploaded) + "，下载 " + std::to_string(r.downloaded) + "，删除 " +
                         std::to_string(r.deleted) + "，冲突 " + std::to_string(r.conflicts));
}

PassResult runPass(MYSQL* connection, const PassRequest& request) {
    PassResult total;
    // A conflict leaves a new entry here; a second pass puts it up.
    for (int round = 0; round < 2; ++round) {
        // A new Pass for each round: it reads the rows again, now with the conflict copies the
        // first round stored.
        Pass pass(connection, request);
        PassResult r = pass.run();
        r.uploaded += total.uploaded;
        r.downloaded += total.downloaded;
        r.deleted += total.deleted;
        r.conflicts += total.conflicts;
        r.requests += total.requests;
        // r already includes the earlier round, so the comparison asks for new conflicts: 2 after
        // the first round (2 > 0) runs a second; none in that one (2 > 2) would end it.
        const bool again = r.status == PassResult::Status::Done && r.conflicts > total.conflicts;
        total = r;
        if (!again) break;
    }
    // The message from the pass counted its own round only; this one has the totals of both.
    if (total.status == PassResult::Status::Done) total.message = summaryLine(total);
    return total;
}

}  // namespace caldav
