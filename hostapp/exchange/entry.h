#pragma once
// One schedule entry as export and import see it: the zg_rc row in its stored
// forms (GBK texts), with the date and times also as numbers, as
// forms::readDate and forms::readTime read them.
#include <optional>
#include <string>
#include <string_view>

namespace exchange {

struct Entry {
    long long id = 0;             // zg_rc id; 0 for an entry not stored yet
    std::string storedDate;       // 日志日期 as stored: 2026年1月5日
    int year = 0, month = 0, day = 0;  // the stored date read; all 0 when it cannot be read
    std::string start, end;       // 开始时间 / 结束时间 as stored: 08:30
    std::string kind;             // 事务类型: "0" work matter, "1" personal matter
    std::string title, content;   // 日志标题 / 日志内容, GBK
    bool remind = false;          // 是否提醒 = 真
    bool attention = false;       // 是否关注 = 真
    // Kept beside the row (host_entry_details): the event's place, GBK, and
    // its alarm's lead before the start in minutes (none: the reminders' own).
    std::string location;
    std::optional<int> remindLead;

    bool hasDate() const { return year > 0; }
};

// An entry as export reads it: the same fields, viewing the bytes of the
// rows read (held once, by the reading) instead of copying them.
struct EntryView {
    long long id = 0;
    std::string_view storedDate;
    int year = 0, month = 0, day = 0;  // all 0 when the stored date cannot be read
    std::string_view start, end, kind, title, content;
    bool remind = false;
    bool attention = false;
    // The start in minutes as forms::readTime reads it, -1 when it cannot be
    // read: worked out once per row where the rows are read (schedule_store),
    // for their order.
    short startMinutes = -1;
    std::string_view location = {};                // empty when the entry has none
    std::optional<int> remindLead = std::nullopt;  // minutes before the start; none: the default

    bool hasDate() const { return year > 0; }
};

}  // namespace exchange
