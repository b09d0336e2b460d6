#include "hostapp/reminders/service.h"

#include "platform/text/gbk.h"

#include <QGuiApplication>
#include <QUuid>

#include <algorithm>

namespace reminders {
namespace {

using namespace gbk::literals;

// How often the change counter is looked at while nothing is due.
constexpr qint64 kPollSeconds = 60;

// The table keeps whole seconds; so does every time the service compares.
QDateTime nowOf(Clock* clock) {
    // Dropping the fraction makes 08:15:00.700 into 08:15:00, so comparisons with stored times are
    // made between whole seconds.
    const QDateTime now = clock->now();
    return now.addMSecs(-now.time().msec());
}

}  // namespace

Service::Service(MYSQL* connection, std::string employeeNumber, Clock* clock, int leadMinutes, QObject* parent)
    : QObject(parent),
      store_(connection, std::move(employeeNumber), QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()),
      clock_(clock),
      lead_(leadMinutes),
      window_(std::make_unique<ReminderWindow>()) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &Service::wake);
    connect(clock_, &Clock::jumped, this, &Service::wake);
    connect(window_.get(), &ReminderWindow::snoozeAsked, this, &Service::snooze);
    connect(window_.get(), &ReminderWindow::closeAsked, this, &Service::close);
    connect(window_.get(), &ReminderWindow::viewAsked, this, [this](long long id) {
        if (onView) onView(id);
    });
    store_.onConnectionChange = [this](bool works, const std::string& why, const std::string& node) {
        // With several servers (a cluster) the user learns which one now serves.
        const QString serving = node.empty() ? QString() : QStringLiteral("现在使用%1。").arg(gbk::toQString(node));
        if (!works)
            emit notice(QStringLiteral("提醒服务与数据库的连接中断（%1），稍后自动重试。").arg(gbk::toQString(why)));
        else if (why.empty())
            emit notice(QStringLiteral("提醒服务与数据库的连接已恢复。") + serving);
        else
            emit notice(QStringLiteral("提醒服务与数据库的连接曾中断（%1），现已恢复。").arg(gbk::toQString(why)) + serving);
    };
}

Service::~Service() = default;

bool Service::start(std::string* error) {
    if (!loadOperator(error)) {
        if (!store_.connectionDown()) return false;
        wake();  // said once by the store; the timer tries again
        return true;
    }
    const QDateTime now = nowOf(clock_);
    if (!reload(now) && !store_.connectionDown()) {
        *error = "无法读取今天的提醒："_gbk + store_.lastError();
        return false;
    }
    wake();
    return true;
}

bool Service::loadOperator(std::string* error) {
    std::optional<std::string> name;
    if (!store_.operatorName(&name)) {
        *error = "无法读取操作员："_gbk + store_.lastError();
        return false;
    }
    if (!name) {
        *error = "没有这个操作员："_gbk + store_.employeeNumber();
        return false;
    }
    window_->setOperatorName(gbk::toQString(*name));
    operatorKnown_ = true;
    return true;
}

bool Service::reload(const QDateTime& now) {
    std::optional<long long> changes;
    QDateTime earliest;
    const QDate today = now.date();
    // Tomorrow is read too, because a lead can reach back over midnight: an entry at 00:05 with a
    // lead of 10 is due at 23:55 today.
    const std::vector<QDate> days{today, today.addDays(1)};
    std::vector<Entry> entries;
    std::vector<Row> rows;
    // The counter first: a change in between costs one reading more, never one missed.
    if (!store_.poll(&changes, &earliest) || !store_.entries(days, &entries) || !store_.rows(days, &rows)) return false;
    // Old rows are cleared only when the day changes while running, not on the first load or on a
    // reload within the day.
    if (loaded_ && day_ != today) store_.forgetBefore(today.addDays(-7));
    sortByStart(&entries);
    entries_ = std::move(entries);
    rows_.clear();
    // row.key is still intact when it picks the slot, since the move happens in the assignment
    // itself.
    for (Row& row : rows) rows_[row.key] = std::move(row);
    changes_ = changes;
    lastPoll_ = now;
    day_ = today;
    loaded_ = true;
    stale_ = false;
    emit dayChanged();
    return true;
}

QDateTime Service::knownEarliestSnooze() const {
    QDateTime earliest;
    for (const auto& [key, row] : rows_)
        if (row.state == State::Snoozed && (!earliest.isValid() || row.snoozedUntil < earliest)) earliest = row.snoozedUntil;
    return earliest;
}

// The counter moved, or another host snoozed something: read the day again.
void Service::poll(const QDateTime& now) {
    std::optional<long long> changes;
    QDateTime earliest;
    if (!store_.poll(&changes, &earliest)) return;
    lastPoll_ = now;
    // Without a counter there is nothing to compare, so the day is read again each time. If that
    // reload fails, changes_ keeps its old value, and the next poll sees the difference again.
    if (!changes || changes != changes_ || earliest != knownEarliestSnooze()) reload(now);
}

void Service::wake() {
    store_.newTurn();
    const QDateTime now = nowOf(clock_);
    if (!operatorKnown_) {
        // Started while the server was away.
        std::string why;
        if (!loadOperator(&why)) {
            if (!store_.connectionDown() && why != operatorProblem_) emit notice(gbk::toQString(why));
            operatorProblem_ = store_.connectionDown() ? std::string() : why;
            schedule(now);
            return;
        }
    }
    if (!loaded_ || now.date() != day_ || stale_) {
        if (!reload(now)) {
            schedule(now);
            return;
        }
    } else if (!lastPoll_.isValid() || now < lastPoll_ || lastPoll_.secsTo(now) >= kPollSeconds) {
        poll(now);
    }
    // What has come due, from the list as read.
    std::vector<Entry> fresh;
    for (const Entry& entry : entries_) {
        const Key key{entry.id, entry.day()};
        if (rows_.count(key) || window_->holds(key)) continue;
        const std::optional<QDateTime> due = dueAt(entry, leadFor(entry));
        if (due && *due <= now) fresh.push_back(entry);
    }
    std::vector<Row> snoozed;
    for (const auto& [key, row] : rows_)
        if (row.state == State::Snoozed && row.snoozedUntil.isValid() && row.snoozedUntil <= now) snoozed.push_back(row);
    for (const Entry& entry : fresh) remindFresh(entry, now);
    for (const Row& row : snoozed) remindSnoozed(row, now);
    // An entry read again differed from the list: the list is read again
    // at once, and what it then says is due is shown now.
    if (stale_ && reload(now)) {
        for (const Entry& entry : std::vector<Entry>(entries_)) {
            const Key key{entry.id, entry.day()};
            const std::optional<QDateTime> due = dueAt(entry, leadFor(entry));
            if (!rows_.count(key) && !window_->holds(key) && due && *due <= now) remindFresh(entry, now);
        }
        stale_ = false;
    }
    schedule(now);
}

int Service::leadFor(const Entry& entry) const {
    if (!entry.remindLead) return lead_;
    return std::clamp(*entry.remindLead, -kMaxLeadMinutes, kMaxLeadMinutes);
}

void Service::remindFresh(const Entry& listed, const QDateTime& now) {
    Entry entry;
    bool found = false;
    if (!store_.entry(listed.id, &entry, &found)) return;  // tried again at the next turn
    const std::optional<QDateTime> due = found ? dueAt(entry, leadFor(entry)) : std::nullopt;
    if (!found || entry.employeeNumber != store_.employeeNumber() || !entry.remind || entry.day() != listed.day() ||
        !due || *due > now) {
        stale_ = true;  // changed since it was read: reminded as it is now, or not at all
        return;
    }
    const Key key{entry.id, entry.day()};
    switch (store_.claim(key, now)) {
        case Claim::Won:
            rows_[key] = Row{key, State::Shown, {}, store_.token()};
            show(key, entry, now);
            break;
        case Claim::Lost: rows_[key] = Row{key, State::Shown, {}, std::string()}; break;
        case Claim::Failed: break;  // tried again at the next turn
    }
}

void Service::remindSnoozed(const Row& row, const QDateTime& now) {
    Entry entry;
    bool found = false;
    if (!store_.entry(row.key.entryId, &entry, &found)) return;
    if (!found || entry.employeeNumber != store_.employeeNumber() || !entry.remind) {
        // Deleted, given away or unflagged while it slept: not reminded again.
        if (store_.close(row.key, now)) rows_[row.key].state = State::Closed;
        return;
    }
    switch (store_.claimSnoozed(row.key, now)) {
        case Claim::Won:
            rows_[row.key] = Row{row.key, State::Shown, {}, store_.token()};
            show(row.key, entry, now, /*snoozed=*/true);
            break;
        case Claim::Lost: rows_[row.key].state = State::Shown; break;
        case Claim::Failed: break;
    }
}

// 已过时: a reminder shown for the first time after its entry began (it was
// missed); one that comes back from a snooze only once the entry has ended,
// since the user chose to be reminded that late.
bool overdueAt(const Entry& entry, const QDateTime& now, bool snoozed) {
    const std::optional<QTime> start = entry.startTime();
    if (!start) return false;
    const QDateTime begins(entry.day(), *start);
    if (!snoozed) return begins < now;
    // The end read as the start is; one that cannot be read has not passed.
    const std::optional<QTime> end = entry.endTime();
    if (!end) return false;
    QDateTime ends(entry.day(), *end);
    if (ends < begins) ends = ends.addDays(1);  // ends after midnight
    return ends < now;
}

void Service::show(const Key& key, const Entry& entry, const QDateTime& now, bool snoozed) {
    const bool overdue = overdueAt(entry, now, snoozed);
    window_->add(key, entry, overdue);
    window_->show();
    // Raised where the platform can (offscreen cannot, and would say so).
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window_->raise();
    emit reminded(key, entry, overdue);
}

void Service::snooze(const Key& key, int minutes) {
    store_.newTurn();
    const QDateTime now = nowOf(clock_);
    const QDateTime until = now.addSecs(60LL * minutes);
    // Saved before anything changes on screen. On failure the panel and the old row remain, so the
    // user can answer again.
    if (!store_.snooze(key, until, now)) {
        emit notice(QStringLiteral("无法保存“稍后提醒”：%1").arg(gbk::toQString(store_.lastError())));
        return;
    }
    rows_[key] = Row{key, State::Snoozed, until, store_.token()};
    window_->remove(key);
    emit answered(key);
    // Brings the new snooze time into the timer's reckoning.
    schedule(now);
}

void Service::close(const Key& key) {
    store_.newTurn();
    const QDateTime now = nowOf(clock_);
    if (!store_.close(key, now)) {
        emit notice(QStringLiteral("无法保存“关闭”：%1").arg(gbk::toQString(store_.lastError())));
        return;
    }
    // The row is kept, not erased: without it the entry, still due, would count as new at the next
    // turn and come back.
    rows_[key] = Row{key, State::Closed, {}, store_.token()};
    window_->remove(key);
    emit answered(key);
}

// Sleeps until the next thing is due, a minute at most (the change counter),
// and never past midnight.
void Service::schedule(const QDateTime& now) {
    QDateTime next = now.addSecs(kPollSeconds);
    if (lastPoll_.isValid() && lastPoll_ <= now) next = std::min(next, lastPoll_.addSecs(kPollSeconds));
    next = std::min(next, QDateTime(now.date().addDays(1), QTime(0, 0)));
    for (const Entry& entry : entries_) {
        const std::optional<QDateTime> due = dueAt(entry, leadFor(entry));
        if (due && *due > now && !rows_.count(Key{entry.id, entry.day()})) next = std::min(next, *due);
    }
    for (const auto& [key, row] : rows_)
        if (row.state == State::Snoozed && row.snoozedUntil > now) next = std::min(next, row.snoozedUntil);
    // While the server is away it is asked again after 1, 2, 4 ... seconds,
    // then every poll: soon back after a short loss, no load in a long one.
    if (store_.connectionDown()) {
        retryMilliseconds_ = std::clamp<qint64>(retryMilliseconds_ * 2, 1000, kPollSeconds * 1000);
        next = std::min(next, now.addMSecs(retryMilliseconds_));
    } else {
        retryMilliseconds_ = 0;
    }
    timer_.start(static_cast<int>(std::clamp<qint64>(now.msecsTo(next), 0, kPollSeconds * 1000)));
    emit dayChanged();
}

std::vector<Entry> Service::today() const {
    std::vector<Entry> list;
    for (const Entry& entry : entries_)
        if (entry.day() == day_) list.push_back(entry);
    return list;
}

std::optional<Row> Service::row(const Key& key) const {
    const auto it = rows_.find(key);
    if (it == rows_.end()) return std::nullopt;
    return it->second;
}

// The one due first: the list holds today's and tomorrow's entries, each
// day in start-time order, so tomorrow's 00:03 does not come before today's 15:00.
std::optional<Entry> Service::next() const {
    const QDateTime now = nowOf(clock_);
    std::optional<Entry> first;
    QDateTime firstDue;
    for (const Entry& entry : entries_) {
        const std::optional<QDateTime> due = dueAt(entry, leadFor(entry));
        if (!due || *due <= now || rows_.count(Key{entry.id, entry.day()})) continue;
        if (!first || *due < firstDue) {
            first = entry;
            firstDue = *due;
        }
    }
    return first;
}

}  // namespace reminders
