#pragma once
// What the week views show, apart from any window: ISO 8601 weeks (Monday
// first, week 1 holds the year's first Thursday), the entries of a week read
// in one statement, and the side-by-side lanes of overlapping entries. Texts
// are GBK.
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace week {

// The Monday of ISO week `week` of `isoYear`; no date when the year has no
// such week (week 53 of a year with 52).
std::optional<QDate> mondayOfWeek(int isoYear, int week);
// The Monday of the week that holds `day`.
QDate mondayOf(const QDate& day);
// "2027年第2周" (UTF-16) of the week starting `monday`.
QString weekText(const QDate& monday);
// A typed week: "2027年第2周", "2027年2周", "2027-W02", "2027W2" (blanks
// around tolerated); no date for anything else or a week the year lacks.
std::optional<QDate> parseWeek(const QString& text);
// The title's date range: "（1月11日—1月17日）", years shown when they differ
// from the week's ("（2026年12月28日—2027年1月3日）").
QString dayRangeText(const QDate& monday);
// "周一 1月11日".
QString dayHeading(const QDate& day);

struct WeekEntry {
    std::intptr_t id = 0;
    std::string staffNumber;
    QDate day;
    std::string startText, endText;  // as stored
    int start = -1, end = -1;        // minutes after midnight; -1 when the text cannot be read
    bool personal = false;           // 事务类型 "1" 个人事务, otherwise 工作事务
    bool attention = false;          // 是否关注 "真"
    std::string title;
    bool timeRead() const { return start >= 0 && end >= 0; }
    // The minutes the block covers: an end before or at the start gives half
    // an hour, never past midnight.
    int shownEnd() const;
};

// Every stored form of a day the date reader reads as it: without and with
// leading zeros (the blanks around a date the server's comparison leaves out
// only after it).
std::vector<std::string> storedDayForms(const QDate& day);

// Reads the week from `monday` of the staff members in one statement; the
// entries by day, then start (unreadable times last), then id. False when
// the statement could not be run (nothing is said).
bool readWeek(const std::vector<std::string>& staffNumbers, const QDate& monday, std::vector<WeekEntry>& entries);

// Side by side: for entries of one day (readable times), the lane of each and
// the number of lanes of the group of overlapping entries it belongs to.
struct Lane {
    int lane = 0;
    int lanes = 1;
};
std::vector<Lane> laneLayout(const std::vector<const WeekEntry*>& dayEntries);

// "09:00–10:00" / the stored texts as they are when they cannot be read.
QString timeRangeText(const WeekEntry& entry);
// One entry on a line: "★" before a 关注, the start ("09:00", with the end
// "09:00–10:00" when `withEnd`), the title, "（个人）" after a 个人事务.
QString entryLine(const WeekEntry& entry, bool withEnd);

// A staff member of a department's week: the staff number and the name (GBK).
struct StaffRow {
    std::string number;
    std::string name;
};
// A staff record as the staff list holds it: its `id` and the name.
struct StaffRecord {
    std::intptr_t id = 0;
    std::string name;
};

// readWeek of the staff members' numbers: a department's week.
bool readWeek(const std::vector<StaffRow>& staff, const QDate& monday, std::vector<WeekEntry>& entries);

// The staff numbers of the records in one statement (StaffNumbersByIds), in
// the records' order; a record without a number (gone since) is left out.
// False when the statement could not be run.
bool staffNumbers(const std::vector<StaffRecord>& records, std::vector<StaffRow>& staff);

// A department by its code (类别编号) with every department below it, its
// staff as the staff list lists them (StaffOfDepartments on the codes in the
// order the walk meets them), then their numbers. None when there is no
// such department or a statement could not be run; `unreadable` (when
// given) tells the second from the first.
struct Department {
    std::string code, name;
    std::vector<StaffRow> staff;
};
std::optional<Department> readDepartment(const std::string& code, bool* unreadable = nullptr);

}  // namespace week
