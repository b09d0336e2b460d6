#pragma once
// The reminders' statements: the operator's entries of a day, one entry read
// again, the zg_rc change counter, and the table host_reminders that keeps,
// per operator, day and entry, whether a reminder was shown, snoozed or
// closed. Two hosts of one operator share it: a reminder is taken by the one
// insert (or the one conditional update) that the server lets win, which
// holds on a Galera cluster too, where the loser's write fails certification.
//
// A lost connection is restored quietly through the host's restore (the
// connection's ConnectionLink); the store reports each loss once through
// onConnectionChange, and reads are sent again after a restore. Texts are GBK.
#include "hostapp/reminders/reminder.h"

#include <mysql.h>

#include <QDateTime>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace reminders {

// Which reminder a row of host_reminders is (the operator is the store's).
struct Key {
    long long entryId = 0;
    QDate day;  // the entry's date
    bool operator==(const Key&) const = default;
    bool operator<(const Key& other) const {
        return day != other.day ? day < other.day : entryId < other.entryId;
    }
};

enum class State { Shown, Snoozed, Closed };

struct Row {
    Key key;
    State state = State::Shown;
    QDateTime snoozedUntil;  // with State::Snoozed
    std::string claimedBy;
};

enum class Claim { Won, Lost, Failed };

class Store {
public:
    // `connection` stays the caller's; `token` names this host in the rows it
    // takes (unique per process).
    Store(MYSQL* connection, std::string employeeNumber, std::string token);

    // The server's time (NOW()).
    bool serverNow(QDateTime* now);
    // The operator's name in personnel_file; empty when there is no such
    // operator.
    bool operatorName(std::optional<std::string>* name);
    // The operator's entries dated on one of `days` with 是否提醒 = 真.
    bool entries(const std::vector<QDate>& days, std::vector<Entry>* out);
    // One entry as it is now; *found false when it is gone.
    bool entry(long long id, Entry* out, bool* found);
    // The operator's rows of `days` and every row of theirs still snoozed.
    bool rows(const std::vector<QDate>& days, std::vector<Row>* out);
    // The zg_rc change counter (empty when the server keeps none) and the
    // earliest end of a snooze of the operator's (invalid when none), in one
    // statement.
    bool poll(std::optional<long long>* zgRcChanges, QDateTime* earliestSnooze);

    // Takes a reminder that has no row yet (insert: only one host wins).
    Claim claim(const Key& key, const QDateTime& now);
    // Takes a snoozed reminder whose snooze has ended (only one host wins).
    Claim claimSnoozed(const Key& key, const QDateTime& now);
    bool snooze(const Key& key, const QDateTime& until, const QDateTime& now);
    bool close(const Key& key, const QDateTime& now);
    // Forgets the operator's rows of days before `day` that are not snoozed.
    bool forgetBefore(const QDate& day);

    MYSQL* connection() const { return connection_; }
    const std::string& employeeNumber() const { return employee_; }
    const std::string& token() const { return token_; }
    const std::string& lastError() const { return error_; }  // GBK

    // A new turn of the service: while the connection is down, one restore
    // is tried per turn, and the turn's other statements fail at once (a
    // server that does not answer would hold the window once per statement).
    void newTurn() { restoreTried_ = false; }
    bool connectionDown() const { return down_; }
    std::string nodeInUse() const;

    // Told when the connection was lost and could not be restored (false,
    // with why: once per loss, however often it is retried), when it works
    // again after that (true, why empty), and when a loss was restored at
    // once (true, why: the loss). `node` is the server now in use when the
    // host was given several, else empty.
    std::function<void(bool works, const std::string& why, const std::string& node)> onConnectionChange;

private:
    bool send(const std::string& gbkStatement, bool read);
    bool select(const std::string& gbkStatement, std::vector<std::vector<std::optional<std::string>>>* rows);
    Claim settle(const Key& key, unsigned code);  // after a write whose outcome is unknown
    std::string quoted(const std::string& gbkText);

    MYSQL* connection_;
    std::string employee_;
    std::string token_;
    std::string error_;
    bool down_ = false;
    bool restoreTried_ = false;
};

// The SQL form of a date and a time: '2026-12-26', '2026-12-26 08:25:00'.
std::string sqlDate(const QDate& day);
std::string sqlDateTime(const QDateTime& time);

}  // namespace reminders
