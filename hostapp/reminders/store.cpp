/*
 * Builds the SQL text of the reminders and turns the answers into Entry, Row and Claim values.
 * Statements go through send, which runs the link's restore and keeps down_ and restoreTried_;
 * reads add select, which copies the result into optional strings. The two claims hand a failed
 * write to settle, which reads the row back to learn who holds it. down_ lasts until a statement
 * or a restore succeeds, while restoreTried_ is cleared by newTurn, so the caller has to begin
 * each round with that or a lost connection is not tried again.
 */
#include "hostapp/reminders/store.h"

#include "forms/date_order.h"
#include "forms/stored_forms.h"
#include "hostapp/database/database.h"
#include "hostapp/database/link.h"
#include "platform/text/gbk.h"

#include <algorithm>
#include <cstdlib>
#include <mysqld_error.h>

namespace reminders {
namespace {

using namespace gbk::literals;

using hostdb::isConnectionLost;

// The words kept in the state column. Statements below and the reading in rows() also spell them
// out as literals, so a changed word has to change there too.
const char* stateName(State state) {
    switch (state) {
        case State::Shown: return "shown";
        case State::Snoozed: return "snoozed";
        case State::Closed: return "closed";
    }
    return "shown";
}

// NULL and text that does not fit the pattern both give an invalid QDateTime, which stands for "no
// time" in what the store returns.
QDateTime parseDateTime(const std::optional<std::string>& text) {
    if (!text) return {};
    return QDateTime::fromString(QString::fromLatin1(text->c_str()), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::string text(const std::optional<std::string>& field) { return field.value_or(std::string()); }

}  // namespace

std::string sqlDate(const QDate& day) { return "'" + day.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + "'"; }
std::string sqlDateTime(const QDateTime& time) {
    return "'" + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + "'";
}

Store::Store(MYSQL* connection, std::string employeeNumber, std::string token)
    : connection_(connection), employee_(std::move(employeeNumber)), token_(std::move(token)) {}

// The second byte of a GBK character can equal a backslash, so escaping has to know the character
// set; hence the connection is passed along.
std::string Store::quoted(const std::string& gbkText) { return "'" + hostdb::escape(connection_, gbkText) + "'"; }

std::string Store::nodeInUse() const {
    const hostdb::ConnectionLink* link = hostdb::linkOf(connection_);
    return link ? link->nodeInUse : std::string();
}

bool Store::send(const std::string& statement, bool read) {
    // Both flags are needed: down_ alone would block the one try a turn is allowed, and
    // restoreTried_ alone would block the statements after a restore that worked.
    if (down_ && restoreTried_) {
        error_ = "与数据库的连接中断，稍后重试"_gbk;
        return false;
    }
    if (mysql_real_query(connection_, statement.data(), statement.size()) == 0) {
        // A statement can succeed while down_ is still set, without a restore in this call; the
        // return is then told here, once, as down_ is cleared first.
        if (down_) {
            down_ = false;
            if (onConnectionChange) onConnectionChange(true, std::string(), nodeInUse());
        }
        return true;
    }
    const unsigned code = mysql_errno(connection_);
    error_ = std::to_string(code) + " " + mysql_error(connection_);
    // The same rule as the host libraries': a lost connection or a cluster
    // node out of its Primary component goes to the next node of the list.
    hostdb::ConnectionLink* link = hostdb::linkOf(connection_);
    // An error of the statement itself ends here with both flags untouched; the claims then take
    // its code from mysql_errno.
    if (!hostdb::isNodeLost(link, code)) return false;
    // The host's restore, without its message box: the reminders retry at
    // their next turn and say the loss once.
    std::string why;
    if (!link) why = "这个连接不是宿主建立的"_gbk;
    restoreTried_ = true;
    if (!link || !link->restore(&why)) {
        if (!down_) {
            down_ = true;
            if (onConnectionChange) onConnectionChange(false, error_ + "；"_gbk + why, std::string());
        }
        error_ += "；"_gbk + why;
        return false;
    }
    // down_ is cleared only after this call because it picks the reason: empty when the loss was
    // already announced, the error text when it was repaired at once.
    if (onConnectionChange) onConnectionChange(true, down_ ? std::string() : error_, nodeInUse());
    down_ = false;
    // Sent again only when that cannot do it twice: a read, or a statement
    // that never ran.
    if (!read && !hostdb::neverRan(code)) return false;
    if (mysql_real_query(connection_, statement.data(), statement.size()) == 0) return true;
    error_ = std::to_string(mysql_errno(connection_)) + " " + mysql_error(connection_);
    return false;
}

// The whole result is buffered, copied and freed before returning, so the next statement can be
// sent at once. An empty result is a success with no rows.
bool Store::select(const std::string& statement, std::vector<std::vector<std::optional<std::string>>>* rows) {
    rows->clear();
    if (!send(statement, true)) return false;
    MYSQL_RES* result = mysql_store_result(connection_);
    if (!result) {
        error_ = std::to_string(mysql_errno(connection_)) + " " + mysql_error(connection_);
        return false;
    }
    const unsigned n = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths belong to the row just fetched, so they are asked for anew in the loop; with
        // them a field keeps bytes after a NUL.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        std::vector<std::optional<std::string>> fields;
        for (unsigned i = 0; i < n; ++i)
            fields.push_back(row[i] ? std::optional<std::string>(std::string(row[i], lengths[i])) : std::nullopt);
        rows->push_back(std::move(fields));
    }
    mysql_free_result(result);
    return true;
}

bool Store::serverNow(QDateTime* now) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!select("SELECT NOW()", &rows) || rows.empty()) return false;
    *now = parseDateTime(rows[0][0]);
    return now->isValid();
}

// False is a failed query, true with nullopt is an unknown operator, and true with an empty string
// is an operator whose name is NULL or empty.
bool Store::operatorName(std::optional<std::string>* name) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!select("SELECT `姓名` FROM personnel_file WHERE `员工编号`="_gbk + quoted(employee_) + " LIMIT 1", &rows))
        return false;
    *name = rows.empty() ? std::nullopt : std::optional<std::string>(text(rows[0][0]));
    return true;
}

namespace {

// entryOf reads these by position, so this order and its indexes 0 to 9 must change together. The
// subqueries keep an entry that has no details row, with NULL for both values, where an inner join
// would drop it.
const std::string& entryColumns() {
    static const std::string columns =
        "`id`,`职工编号`,`日志日期`,`开始时间`,`结束时间`,`日志标题`,`日志内容`,`是否提醒`,"
        "(SELECT d.location FROM host_entry_details d WHERE d.entry_id = `zg_rc`.`id`),"
        "(SELECT d.remind_lead_minutes FROM host_entry_details d WHERE d.entry_id = `zg_rc`.`id`)"_gbk;
    return columns;
}

Entry entryOf(const std::vector<std::optional<std::string>>& r) {
    Entry e;
    e.id = std::stoll(text(r[0]));
    e.employeeNumber = text(r[1]);
    e.date = text(r[2]);
    e.start = text(r[3]);
    e.end = text(r[4]);
    e.title = text(r[5]);
    e.content = text(r[6]);
    e.remind = forms::readFlag(text(r[7]));
    e.location = text(r[8]);
    // NULL leaves remindLead unset, which is not the same as a lead of 0 minutes.
    if (r[9]) e.remindLead = static_cast<int>(std::strtol(r[9]->c_str(), nullptr, 10));
    return e;
}

}  // namespace

bool Store::entries(const std::vector<QDate>& days, std::vector<Entry>* out) {
    out->clear();
    // The server picks the days by the date's key, which reads a date text as
    // forms::readDate does (blanks around it, leading zeros); the reading here
    // has the last word, so a text the key takes for a day but that names none
    // ("2027年1月5日x") is left out.
    static const std::string key = gbk::fromUtf8(forms::dateOrderKeyUtf8("`日志日期`"));
    // Two days give '20261226','20261227', the dashless form that is compared with the key. `days`
    // must not be empty, as MySQL rejects IN () as a syntax error.
    std::string list;
    for (const QDate& day : days)
        list += (list.empty() ? "'" : ",'") + day.toString(QStringLiteral("yyyyMMdd")).toStdString() + "'";
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!select("SELECT " + entryColumns() + " FROM `zg_rc` WHERE `职工编号`="_gbk + quoted(employee_) + " AND " + key +
                    " IN (" + list + ") AND TRIM(`是否提醒`)="_gbk + quoted(forms::storedFlag(true)),
                &rows))
        return false;
    for (const auto& r : rows) {
        Entry e = entryOf(r);
        if (std::find(days.begin(), days.end(), e.day()) != days.end()) out->push_back(std::move(e));
    }
    return true;
}

bool Store::entry(long long id, Entry* out, bool* found) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!select("SELECT " + entryColumns() + " FROM `zg_rc` WHERE `id`=" + std::to_string(id), &rows))
        return false;
    *found = !rows.empty();
    if (*found) *out = entryOf(rows[0]);
    return true;
}

// Snoozed rows come back whatever their day, so a reminder put off at 23:55 for ten minutes is
// still found after midnight, when its day may have left `days`. A state word other than snoozed
// or closed is read as Shown.
bool Store::rows(const std::vector<QDate>& days, std::vector<Row>* out) {
    out->clear();
    std::string list;
    for (const QDate& day : days) list += (list.empty() ? "" : ",") + sqlDate(day);
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!select("SELECT entry_id, entry_day, state, snoozed_until, claimed_by FROM host_reminders"
                " WHERE employee_number=" + quoted(employee_) + " AND (entry_day IN (" + list +
                    ") OR state='snoozed')",
                &rows))
        return false;
    for (const auto& r : rows) {
        Row row;
        row.key = {std::stoll(text(r[0])), QDate::fromString(QString::fromLatin1(text(r[1]).c_str()), Qt::ISODate)};
        const std::string state = text(r[2]);
        row.state = state == "snoozed" ? State::Snoozed : state == "closed" ? State::Closed : State::Shown;
        row.snoozedUntil = parseDateTime(r[3]);
        row.claimedBy = text(r[4]);
        out->push_back(std::move(row));
    }
    return true;
}

// Each subquery gives NULL when nothing matches, so a success has one row. A missing counter
// becomes nullopt rather than 0, and MIN over no snoozed rows becomes an invalid time.
bool Store::poll(std::optional<long long>* zgRcChanges, QDateTime* earliestSnooze) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!select("SELECT (SELECT change_count FROM host_table_changes WHERE table_name='zg_rc'),"
                " (SELECT MIN(snoozed_until) FROM host_reminders WHERE employee_number=" +
                    quoted(employee_) + " AND state='snoozed')",
                &rows) ||
        rows.empty())
        return false;
    *zgRcChanges = rows[0][0] ? std::optional<long long>(std::stoll(*rows[0][0])) : std::nullopt;
    *earliestSnooze = parseDateTime(rows[0][1]);
    return true;
}

namespace {

// Operator, day and entry together name the row. The text starts with a blank so that it can
// follow a SET list directly, and callers may append further AND conditions.
std::string keyCondition(const std::string& quotedEmployee, const Key& key) {
    return " WHERE employee_number=" + quotedEmployee + " AND entry_day=" + sqlDate(key.day) +
           " AND entry_id=" + std::to_string(key.entryId);
}

}  // namespace

// A write whose answer was lost, or that a cluster refused because another
// node wrote the same row at the same moment: the row says who has it.
Claim Store::settle(const Key& key, unsigned code) {
    // Any other code is a plain failure of the write and says nothing about who holds the row.
    if (code != ER_DUP_ENTRY && code != ER_LOCK_DEADLOCK && !isConnectionLost(code)) return Claim::Failed;
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (!select("SELECT state, claimed_by FROM host_reminders" + keyCondition(quoted(employee_), key), &rows))
        return Claim::Failed;
    if (rows.empty()) return Claim::Failed;  // nobody has it yet: the next turn tries again
    // The token alone is not enough: snooze() leaves claimed_by as it was, so a row with this
    // host's token that still says 'snoozed' was not taken by the update.
    return text(rows[0][0]) == "shown" && text(rows[0][1]) == token_ ? Claim::Won : Claim::Lost;
}

// VALUES names no columns, so the seven values must follow the table's order: operator, day,
// entry, state, snooze end, holder, time of change. The second of two hosts gets ER_DUP_ENTRY, and
// settle then finds the other's token and answers Lost.
Claim Store::claim(const Key& key, const QDateTime& now) {
    const std::string statement = "INSERT INTO host_reminders VALUES (" + quoted(employee_) + "," +
                                  sqlDate(key.day) + "," + std::to_string(key.entryId) + ",'shown',NULL,'" + token_ +
                                  "'," + sqlDateTime(now) + ")";
    if (send(statement, false)) return Claim::Won;
    return settle(key, mysql_errno(connection_));
}

// The WHERE clause decides the race: the first host turns 'snoozed' into 'shown', so the second
// matches nothing, has 0 affected rows and gets Lost. So does a call at 08:29:59 for a snooze that
// ends at 08:30:00.
Claim Store::claimSnoozed(const Key& key, const QDateTime& now) {
    const std::string statement = "UPDATE host_reminders SET state='shown', snoozed_until=NULL, claimed_by='" + token_ +
                                  "', changed_at=" + sqlDateTime(now) +
                                  keyCondition(quoted(employee_), key) +
                                  " AND state='snoozed' AND snoozed_until<=" + sqlDateTime(now);
    if (!send(statement, false)) return settle(key, mysql_errno(connection_));
    return mysql_affected_rows(connection_) == 1 ? Claim::Won : Claim::Lost;
}

// Works on the row whichever host holds it. True means that the statement ran, not that a row
// matched.
bool Store::snooze(const Key& key, const QDateTime& until, const QDateTime& now) {
    return send(std::string("UPDATE host_reminders SET state='") + stateName(State::Snoozed) +
                    "', snoozed_until=" + sqlDateTime(until) + ", changed_at=" + sqlDateTime(now) +
                    keyCondition(quoted(employee_), key),
                false);
}

// Takes a shown or a snoozed row alike. The snooze end is dropped with the state, so that only
// snoozed rows carry one.
bool Store::close(const Key& key, const QDateTime& now) {
    return send(std::string("UPDATE host_reminders SET state='") + stateName(State::Closed) +
                    "', snoozed_until=NULL, changed_at=" + sqlDateTime(now) +
                    keyCondition(quoted(employee_), key),
                false);
}

// Rows of `day` itself stay, since without them claim() could insert again and the reminder would
// be shown twice. Older snoozed rows stay because rows() and poll() still look for them.
bool Store::forgetBefore(const QDate& day) {
    return send("DELETE FROM host_reminders WHERE employee_number=" + quoted(employee_) +
                    " AND entry_day<" + sqlDate(day) + " AND state<>'snoozed'",
                false);
}

}  // namespace reminders
