#pragma once
// What the reminders work with: one entry of zg_rc that asks to be reminded,
// its stored date and start time read into values, and when it falls due.
// Texts are GBK, as stored.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>
#include <string>
#include <vector>

namespace reminders {

struct Entry {
    long long id = 0;
    std::string employeeNumber;  // 职工编号
    std::string date;            // 日志日期, as stored (2026年12月26日)
    std::string start, end;      // 开始时间, 结束时间, as stored (08:30)
    std::string title, content;  // 日志标题, 日志内容
    bool remind = false;         // 是否提醒 = 真
    // From host_entry_details (an entry that came from a calendar file): its
    // place, and its own lead before the start in minutes (none: the service's).
    std::string location;
    std::optional<int> remindLead;

    // The stored texts read as values (forms::readDate, forms::readTime);
    // invalid or empty when not in their stored form.
    QDate day() const;
    std::optional<QTime> startTime() const;
    std::optional<QTime> endTime() const;
};

// When an entry falls due: its start less the lead; empty without a valid
// date and start time.
std::optional<QDateTime> dueAt(const Entry& entry, int leadMinutes);

// The day's list in start-time order (then by id); entries whose start time
// cannot be read come last, by id.
void sortByStart(std::vector<Entry>* entries);

// One line of `oa-host --reminders` (UTF-8, no line end): HH:MM, TAB, id,
// TAB, title; with a start time that cannot be read the stored text stands in
// the first field and a fourth field says why it is not reminded. Tabs and
// line breaks inside a text become blanks, so every entry is one line.
std::string listingLine(const Entry& entry);

// The note of an entry whose start time cannot be read (UTF-8).
std::string badStartNote(const Entry& entry);

}  // namespace reminders
