#pragma once
// The reminder service: while oa-host runs it reminds the operator of each of
// their own entries dated today with 是否提醒 = 真, at the entry's start time
// less a lead. It reads the day's entries once, again only when the server's
// zg_rc change counter has moved (looked at once a minute, in one small
// statement) or at midnight, and sleeps on a timer until the next thing is
// due. Just before a reminder is shown the entry is read again, so a changed,
// unflagged or deleted entry is reminded as it is then, or not at all; the
// reminder is then taken in host_reminders, so that it is shown once per
// entry and day, across restarts and by one of two hosts at once. Entries
// whose reminder time passed before the service ran are shown at its start,
// once, marked 已过时 when they have begun.
#include "hostapp/reminders/clock.h"
#include "hostapp/reminders/lead.h"
#include "hostapp/reminders/reminder.h"
#include "hostapp/reminders/reminder_window.h"
#include "hostapp/reminders/store.h"

#include <mysql.h>

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace reminders {

// Whether a reminder shown at `now` is 已过时: first shown after the entry
// began, or, back from a snooze, after it ended.
bool overdueAt(const Entry& entry, const QDateTime& now, bool snoozed);

class Service : public QObject {
    Q_OBJECT
public:
    // `connection` is the service's own (hostdb::connectAlike) and stays the
    // caller's; `clock` gives "now" (a ServerClock outside tests).
    Service(MYSQL* connection, std::string employeeNumber, Clock* clock, int leadMinutes, QObject* parent = nullptr);
    ~Service() override;

    // Creates host_reminders when missing, reads the operator's name and the
    // day, and shows what is due. False and `error` (GBK) when the operator is
    // unknown or the server refuses the service. A server that cannot be
    // reached is no reason to give up: the service says so once (notice) and
    // tries again, sooner at first, until it answers.
    bool start(std::string* error);

    // Looks at what is due now: the timer's work, also after a clock jump.
    void wake();

    // What the reminder window's buttons do.
    void snooze(const Key& key, int minutes);
    void close(const Key& key);

    ReminderWindow* window() { return window_.get(); }
    // The day's reminders in start-time order (those whose start time is not
    // HH:MM last), and the next one still to come.
    std::vector<Entry> today() const;
    std::optional<Entry> next() const;
    // The day the service reads (the server's today).
    QDate day() const { return day_; }
    // What became of a reminder as far as this service knows (its row of
    // host_reminders); empty when it was not shown yet.
    std::optional<Row> row(const Key& key) const;
    int leadMinutes() const { return lead_; }
    Clock* clock() const { return clock_; }

    // 查看 in the reminder window (opens the schedule window).
    std::function<void(long long entryId)> onView;

signals:
    void reminded(const reminders::Key& key, const reminders::Entry& entry, bool overdue);
    void answered(const reminders::Key& key);  // closed or snoozed here
    void dayChanged();                         // today() or next() may differ
    void notice(const QString& text);          // a lost connection, once; its return

private:
    bool loadOperator(std::string* error);
    bool reload(const QDateTime& now);
    void poll(const QDateTime& now);
    void remindFresh(const Entry& listed, const QDateTime& now);
    // The entry's own lead (from the calendar file it came from), within a
    // day either way (the entries read are today's and tomorrow's), else the
    // service's.
    int leadFor(const Entry& entry) const;
    void remindSnoozed(const Row& row, const QDateTime& now);
    void show(const Key& key, const Entry& entry, const QDateTime& now, bool snoozed = false);
    void schedule(const QDateTime& now);
    QDateTime knownEarliestSnooze() const;

    Store store_;
    Clock* clock_;
    int lead_;
    std::unique_ptr<ReminderWindow> window_;
    QTimer timer_;

    bool loaded_ = false;
    bool operatorKnown_ = false;
    std::string operatorProblem_;  // said once while it stays the same
    qint64 retryMilliseconds_ = 0;  // the next try while the server is away
    bool stale_ = false;  // an entry read again differed from the list
    QDate day_;
    std::vector<Entry> entries_;  // today's and tomorrow's (for leads over midnight)
    std::map<Key, Row> rows_;
    std::optional<long long> changes_;
    QDateTime lastPoll_;
};

}  // namespace reminders
