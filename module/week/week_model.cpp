/*
 * Turns dates into ISO weeks and their texts and back, reads the diary entries of a week from the
 * store, and prepares them for display. A department code becomes staff numbers through
 * readDepartment and staffNumbers; readWeek turns numbers and a Monday into sorted entries, which
 * laneLayout and the text functions then use. Times are minutes from midnight, with -1 for a text
 * that cannot be read, in which case the stored text is shown instead. Functions returning bool
 * give false when a statement fails, so an empty result with true means that nothing was found.
 */
#include "week/week_model.h"

#include "forms/stored_forms.h"
#include "platform/text/gbk.h"
#include "store/run.h"
#include "store/statements.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace week {

using namespace gbk::literals;

// Gives the Monday of an ISO week, or nothing when the year lacks that week.
std::optional<QDate> mondayOfWeek(int isoYear, int week) {
    if (isoYear < 1 || isoYear > 9998 || week < 1 || week > 53) return std::nullopt;
    // 4 January is always in week 1.
    const QDate fourth(isoYear, 1, 4);
    // For 2026, 4 January is a Sunday, so week 1 begins on 29 December 2025 and week 53 on 28
    // December 2026.
    const QDate monday = mondayOf(fourth).addDays(7 * (week - 1));
    int yearOfMonday = 0;
    monday.weekNumber(&yearOfMonday);
    // Catches week 53 in a year of 52 weeks: for 2027 the count reaches 3 January 2028, which
    // belongs to week 1 of 2028, so nothing is returned.
    if (yearOfMonday != isoYear) return std::nullopt;
    return monday;
}

// Qt counts Monday as 1 and Sunday as 7, so a Monday moves by 0 and a Sunday back by 6 days. An
// invalid date stays invalid.
QDate mondayOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

QString weekText(const QDate& monday) {
    int year = 0;
    // The year is that of the ISO week, not of the date: 29 December 2025 gives 2026年第1周.
    const int number = monday.weekNumber(&year);
    return QStringLiteral("%1年第%2周").arg(year).arg(number);
}

std::optional<QDate> parseWeek(const QString& text) {
    // Both patterns capture the year first and the week second, so one conversion at the end
    // serves either. At most four and two digits are taken, so toInt cannot overflow; a week such
    // as 60 matches here and is turned down by mondayOfWeek.
    static const QRegularExpression chinese(QStringLiteral("^\\s*([0-9]{1,4})\\s*年\\s*第?\\s*([0-9]{1,2})\\s*周\\s*$"));
    static const QRegularExpression iso(QStringLiteral("^\\s*([0-9]{4})-?[Ww]([0-9]{1,2})\\s*$"));
    QRegularExpressionMatch match = chinese.match(text);
    if (!match.hasMatch()) match = iso.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return mondayOfWeek(match.captured(1).toInt(), match.captured(2).toInt());
}

QString dayRangeText(const QDate& monday) {
    const QDate sunday = monday.addDays(6);
    int weekYear = 0;
    monday.weekNumber(&weekYear);
    auto day = [weekYear, &monday, &sunday](const QDate& d) {
        // The week from 5 January 2026 reads （1月5日—1月11日）; the one from 29 December 2025 crosses
        // the year and reads （2025年12月29日—2026年1月4日）.
        const bool withYear = monday.year() != sunday.year() || d.year() != weekYear;
        return (withYear ? QStringLiteral("%1年").arg(d.year()) : QString()) +
               QStringLiteral("%1月%2日").arg(d.month()).arg(d.day());
    };
    return QStringLiteral("（") + day(monday) + QStringLiteral("—") + day(sunday) + QStringLiteral("）");
}

QString dayHeading(const QDate& day) {
    // Indexed by dayOfWeek() - 1, so the date must be valid: an invalid one has day 0 and would
    // index before the array.
    static const char* const names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    return QString::fromUtf8(names[day.dayOfWeek() - 1]) + QStringLiteral(" %1月%2日").arg(day.month()).arg(day.day());
}

// Gives an end for drawing when the stored one is unreadable or not after the start: half an hour
// later, but not past midnight. A start at 600 with end -1 gives 630; a start at 1425 gives 1440.
int WeekEntry::shownEnd() const {
    if (end > start) return end;
    return std::min(start + 30, 24 * 60);
}

// Gives the day's spellings with and without padded month and day, for a search by text. Spellings
// that come out equal are kept once, so the list has one to four items.
std::vector<std::string> storedDayForms(const QDate& day) {
    auto form = [&day](bool paddedMonth, bool paddedDay) {
        return forms::storedDate(day, paddedMonth, paddedDay);
    };
    std::vector<std::string> forms;
    for (bool m : {false, true})
        for (bool d : {false, true})
            if (const std::string f = form(m, d); std::find(forms.begin(), forms.end(), f) == forms.end())
                forms.push_back(f);
    return forms;
}

// Returns false only when the statement fails, and entries is then empty. Without staff numbers it
// succeeds with no entries and runs no statement.
bool readWeek(const std::vector<std::string>& staffNumbers, const QDate& monday, std::vector<WeekEntry>& entries) {
    entries.clear();
    if (staffNumbers.empty()) return true;
    std::vector<std::string> days;
    for (int i = 0; i < 7; ++i)
        for (std::string& form : storedDayForms(monday.addDays(i))) days.push_back(std::move(form));
    store::Rows rows = store::runDirect(store::WeekEntries(staffNumbers, days));
    if (!rows.valid()) return false;
    static const std::string staff = "职工编号"_gbk, date = "日志日期"_gbk, start = "开始时间"_gbk,
                             end = "结束时间"_gbk, kind = "事务类型"_gbk, title = "日志标题"_gbk,
                             attention = "是否关注"_gbk;
    const QDate sunday = monday.addDays(6);
    // A week holds few distinct day and time texts: each is read once.
    std::map<std::string, QDate> daysRead;
    std::map<std::string, int> timesRead;
    // A failed reading is remembered as -1 too, so a bad text is not parsed again for the next
    // row.
    auto minutesOf = [&timesRead](const std::string& text) {
        auto known = timesRead.find(text);
        if (known == timesRead.end()) known = timesRead.emplace(text, forms::readTime(text).value_or(-1)).first;
        return known->second;
    };
    entries.reserve(std::size_t(rows.rowCount()));
    for (; rows.atRow(); rows.next()) {
        bool okId = false;
        WeekEntry e;
        e.id = rows.integer("id", &okId);
        // A row without a usable positive id is skipped, as the id is what identifies an entry
        // when it is opened.
        if (!okId || e.id <= 0) continue;
        const std::string dayText = rows.text(date.c_str());
        auto known = daysRead.find(dayText);
        if (known == daysRead.end()) known = daysRead.emplace(dayText, forms::readQDate(dayText)).first;
        const QDate day = known->second;
        // The rows were asked for by text; here the date itself decides. Each entry returned
        // therefore has a valid day from Monday to Sunday, which the day columns rely on.
        if (!day.isValid() || day < monday || day > sunday) continue;
        e.day = day;
        e.staffNumber = rows.text(staff.c_str());
        e.startText = rows.text(start.c_str());
        e.endText = rows.text(end.c_str());
        e.start = minutesOf(e.startText);
        e.end = minutesOf(e.endText);
        e.personal = forms::readKind(rows.text(kind.c_str())) == forms::Kind::Personal;
        e.attention = forms::readFlag(rows.text(attention.c_str()));
        e.title = rows.text(title.c_str());
        entries.push_back(std::move(e));
    }
    // By day, start (unreadable times last) and id; the keys sorted, then the
    // entries moved once into their places.
    struct Key {
        qint64 day;
        int start;
        std::intptr_t id;
        std::size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WeekEntry& e = entries[i];
        // 24 * 60 = 1440 lies after every minute of the day, which puts an unreadable time at the
        // end of its day.
        keys.push_back({e.day.toJulianDay(), e.timeRead() ? e.start : 24 * 60, e.id, i});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.day != b.day) return a.day < b.day;
        if (a.start != b.start) return a.start < b.start;
        // The id breaks ties, so entries starting together keep the same order at each reading,
        // whatever order the rows came in.
        return a.id < b.id;
    });
    std::vector<WeekEntry> sorted;
    sorted.reserve(entries.size());
    // Each index occurs once in keys, so no entry is moved from twice; the emptied vector is
    // replaced right after.
    for (const Key& k : keys) sorted.push_back(std::move(entries[k.at]));
    entries = std::move(sorted);
    return true;
}

// Passes on the numbers alone; an entry is matched to its person by its staffNumber.
bool readWeek(const std::vector<StaffRow>& staff, const QDate& monday, std::vector<WeekEntry>& entries) {
    std::vector<std::string> numbers;
    numbers.reserve(staff.size());
    for (const StaffRow& r : staff) numbers.push_back(r.number);
    return readWeek(numbers, monday, entries);
}

// Puts entries that overlap into lanes side by side. With 09:00–10:00, 09:30–11:00 and 10:00–10:30
// the first takes lane 0, the second lane 1, and the third lane 0 again, free since 10:00; all
// three get lanes = 2. An entry at 11:00 starts a new group. The result is in the order of the
// input, not of the start times, and the starts must have been read.
std::vector<Lane> laneLayout(const std::vector<const WeekEntry*>& dayEntries) {
    const std::size_t n = dayEntries.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return dayEntries[a]->start < dayEntries[b]->start; });
    std::vector<Lane> lanes(n);
    std::vector<std::size_t> group;  // the indexes of the current group of overlapping entries
    std::vector<int> laneEnds;       // per lane, the end of its last entry
    int groupEnd = -1;
    // The number of lanes is known only when the group is complete, so it is written to all its
    // members here.
    auto closeGroup = [&] {
        for (std::size_t i : group) lanes[i].lanes = int(laneEnds.size());
        group.clear();
        laneEnds.clear();
    };
    for (std::size_t i : order) {
        const WeekEntry& e = *dayEntries[i];
        // groupEnd is the latest end so far. An entry starting exactly then does not overlap, so
        // the group ends and the new one can use the full width again.
        if (!group.empty() && e.start >= groupEnd) closeGroup();
        int lane = -1;
        // The first lane whose last entry has ended is reused; a new lane is opened only when all
        // are still occupied.
        for (std::size_t k = 0; k < laneEnds.size(); ++k)
            if (laneEnds[k] <= e.start) {
                lane = int(k);
                break;
            }
        if (lane < 0) {
            lane = int(laneEnds.size());
            laneEnds.push_back(0);
        }
        // shownEnd() rather than end, so an entry without a usable end still occupies its drawn
        // half hour.
        laneEnds[std::size_t(lane)] = e.shownEnd();
        lanes[i].lane = lane;
        group.push_back(i);
        groupEnd = std::max(groupEnd, e.shownEnd());
    }
    // The last group has no later entry to close it; without this call its lane counts would not
    // be set.
    closeGroup();
    return lanes;
}

QString timeRangeText(const WeekEntry& entry) {
    auto shown = [](int minutes, const std::string& stored) {
        // A time that could not be read appears as it was stored, so the user can see what needs
        // correcting; each side is decided separately.
        if (minutes < 0) return gbk::toQString(stored);
        return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    };
    return shown(entry.start, entry.startText) + QStringLiteral("–") + shown(entry.end, entry.endText);
}

QString entryLine(const WeekEntry& e, bool withEnd) {
    // Builds the five characters directly from the minutes, which must not be negative. For 545:
    // 545 / 600 = 0, 545 / 60 % 10 = 9, 545 % 60 / 10 = 0 and 545 % 10 = 5, giving 09:05. The last
    // digit needs no % 60, as 60 is a multiple of 10.
    auto hhmm = [](int minutes) {
        const QChar digits[] = {QChar('0' + minutes / 600), QChar('0' + minutes / 60 % 10), QLatin1Char(':'),
                                QChar('0' + minutes % 60 / 10), QChar('0' + minutes % 10)};
        return QString(digits, 5);
    };
    QString line;
    if (e.attention) line += QStringLiteral("★");
    if (withEnd)
        line += timeRangeText(e);
    else
        line += e.start >= 0 ? hhmm(e.start) : gbk::toQString(e.startText);
    line += QLatin1Char(' ');
    line += gbk::toQString(e.title);
    if (e.personal) line += QStringLiteral("（个人）");
    return line;
}

// Looks up the numbers of all records in one statement and keeps the order of the records, not of
// the rows. A record whose number is missing or empty is dropped without an error, so staff can be
// shorter than records.
bool staffNumbers(const std::vector<StaffRecord>& records, std::vector<StaffRow>& staff) {
    staff.clear();
    if (records.empty()) return true;
    std::vector<std::intptr_t> ids;
    ids.reserve(records.size());
    for (const StaffRecord& r : records) ids.push_back(r.id);
    store::Rows rows = store::runDirect(store::StaffNumbersByIds(ids));
    if (!rows.valid()) return false;
    static const std::string number = "员工编号"_gbk;
    std::unordered_map<std::intptr_t, std::string> numbers;
    for (; rows.atRow(); rows.next()) {
        bool ok = false;
        const std::intptr_t id = rows.integer("id", &ok);
        if (ok) numbers[id] = rows.text(number.c_str());
    }
    for (const StaffRecord& r : records)
        if (auto found = numbers.find(r.id); found != numbers.end() && !found->second.empty())
            staff.push_back({found->second, r.name});
    return true;
}

// Returns nothing both for an unknown or empty code and for a failed statement; only unreadable,
// when given, tells them apart, and it is reset at the start of each call.
std::optional<Department> readDepartment(const std::string& code, bool* unreadable) {
    static const std::string codeField = "类别编号"_gbk, nameField = "类别名称"_gbk, staffName = "姓名"_gbk;
    if (unreadable) *unreadable = false;
    auto failed = [unreadable]() -> std::optional<Department> {
        if (unreadable) *unreadable = true;
        return std::nullopt;
    };
    if (code.empty()) return std::nullopt;
    Department d;
    d.code = code;
    {
        store::Rows rows = store::runDirect(store::DepartmentName(code));
        if (!rows.valid()) return failed();
        if (!rows.atRow()) return std::nullopt;
        d.name = rows.text(nameField.c_str());
    }
    // The walk the staff list makes: depth first, a code met before ends it there.
    std::vector<std::string> codes{code};
    // A std::function, since the walk calls itself by name. If A has the children B and C, and B
    // has D, codes becomes A, B, D, C. The starting code is in the list from the beginning, so a
    // loop back to it ends too.
    std::function<bool(const std::string&)> walk = [&](const std::string& parent) {
        store::Rows rows = store::runDirect(store::SubDepartments(parent));
        if (!rows.valid()) return false;
        std::vector<std::string> children;
        for (; rows.atRow(); rows.next()) children.push_back(rows.text(codeField.c_str()));
        for (const std::string& child : children) {
            if (child.empty() || std::find(codes.begin(), codes.end(), child) != codes.end()) continue;
            codes.push_back(child);
            // One failed statement ends the whole walk, so a department is never returned with a
            // branch left out.
            if (!walk(child)) return false;
        }
        return true;
    };
    if (!walk(code)) return failed();
    std::vector<StaffRecord> records;
    {
        store::Rows rows = store::runDirect(store::StaffOfDepartments(codes));
        if (!rows.valid()) return failed();
        for (; rows.atRow(); rows.next()) {
            bool ok = false;
            const std::intptr_t id = rows.integer("id", &ok);
            if (ok) records.push_back({id, rows.text(staffName.c_str())});
        }
    }
    if (!staffNumbers(records, d.staff)) return failed();
    return d;
}

}  // namespace week
