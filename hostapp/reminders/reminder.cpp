/*
 * Turns an entry's stored texts into dates and times, and from these derives when it falls due,
 * its place in the day's list and its printed line. An unreadable value becomes an invalid date or
 * an empty optional, which the functions below check before use.
 */
#include "hostapp/reminders/reminder.h"

#include "forms/stored_forms.h"
#include "platform/text/gbk.h"

#include <algorithm>

namespace reminders {

QDate Entry::day() const { return forms::readQDate(date); }

namespace {
std::optional<QTime> timeOf(const std::string& stored) {
    const std::optional<int> minutes = forms::readTime(stored);
    if (!minutes) return std::nullopt;
    // The minutes count from midnight: 08:30 is 510, giving 510 / 60 = 8 and 510 % 60 = 30.
    return QTime(*minutes / 60, *minutes % 60);
}
}  // namespace

std::optional<QTime> Entry::startTime() const { return timeOf(start); }
std::optional<QTime> Entry::endTime() const { return timeOf(end); }

std::optional<QDateTime> dueAt(const Entry& entry, int leadMinutes) {
    const QDate day = entry.day();
    const std::optional<QTime> start = entry.startTime();
    if (!day.isValid() || !start) return std::nullopt;
    // Whole date-times keep this right across midnight: a start at 00:03 with a lead of 5 is due
    // at 23:58 the day before. A negative lead falls after the start.
    return QDateTime(day, *start).addSecs(-60LL * leadMinutes);
}

void sortByStart(std::vector<Entry>* entries) {
    std::stable_sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) {
        const std::optional<QTime> ta = a.startTime(), tb = b.startTime();
        if (ta.has_value() != tb.has_value()) return ta.has_value();
        if (ta && *ta != *tb) return *ta < *tb;
        return a.id < b.id;
    });
}

namespace {

std::string oneLine(const std::string& gbkText) {
    std::string utf8 = gbk::toUtf8(gbkText);
    // Replacing single bytes cannot damage a character, since UTF-8 uses no byte below 0x80 inside
    // a longer sequence.
    for (char& c : utf8)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return utf8;
}

}  // namespace

std::string badStartNote(const Entry& entry) {
    return "开始时间“" + oneLine(entry.start) + "”不是“时:分”，不会提醒";
}

std::string listingLine(const Entry& entry) {
    const std::optional<QTime> start = entry.startTime();
    const std::string time = start ? start->toString(QStringLiteral("HH:mm")).toStdString() : oneLine(entry.start);
    std::string line = time + "\t" + std::to_string(entry.id) + "\t" + oneLine(entry.title);
    if (!start) line += "\t" + badStartNote(entry);
    return line;
}

}  // namespace reminders
