#pragma once
// The stored forms of a schedule entry (zg_rc), written and read in this one
// place by the module and the host alike: the date text (2006年1月5日), the
// start and end time texts (09:30), the flags 真/假, the kinds "0"/"1" and
// their names, and the byte limits of title and content. Texts are GBK.
//
// Reading is one rule everywhere (docs/store.md, "Stored forms"): blanks (the
// space character) around a text are no part of it; a date is 1 to 4 digits
// of year, 年, 1 or 2 digits of month, 月, 1 or 2 digits of day, 日, naming
// a day of the calendar; a time is 1 or 2 digits of hour, ":", 2 digits of
// minute, 00:00 to 23:59. Writing gives the canonical form: no leading zeros
// in a date, two-digit hour and minute.
#include <QDate>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace forms {

// ---------------------------------------------------------------- date

struct Date {
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
};

// 2006年1月5日 for (2006, 1, 5).
std::string storedDate(const Date& date);
// The date a stored date text names; none when it is not in the form above
// or names no day (2006年2月30日).
std::optional<Date> readDate(std::string_view stored);

// The same with QDate: an invalid QDate when there is none.
std::string storedDate(const QDate& date);
// A form the reader also reads as `date`: month and/or day with a leading
// zero below 10 (2006年01月05日), as texts stored by other programs may be.
std::string storedDate(const QDate& date, bool paddedMonth, bool paddedDay);
QDate readQDate(std::string_view stored);

// ---------------------------------------------------------------- time

// 09:30 for 570 (minutes after midnight, 0..1439).
std::string storedTime(int minutes);
// 09:30 for (9, 30).
std::string storedTime(int hour, int minute);
// Minutes after midnight of a stored time text; none when it is not one
// ("24:00", "9:5", "09.30").
std::optional<int> readTime(std::string_view stored);

// ---------------------------------------------------------------- flags

// "真" or "假"; GBK, and UTF-8 for the files that are written in it.
const std::string& storedFlag(bool on);
const char* storedFlagUtf8(bool on);
// True exactly for "真" (blanks around allowed); "假" and anything else is false.
bool readFlag(std::string_view stored);

// ---------------------------------------------------------------- kinds

// The kinds of matter, by their stored number: "0" and "1".
enum class Kind { Work = 0, Personal = 1 };

// "0" or "1".
std::string storedKind(Kind kind);
// The kind a stored text names ("0" or "1", blanks around allowed); none else.
std::optional<Kind> readKind(std::string_view stored);
// "工作事务" for Work, "个人事务" for Personal; GBK, and UTF-8 for the files
// that are written in it.
const std::string& kindName(Kind kind);
const char* kindNameUtf8(Kind kind);
// The name of a stored kind; any text that names no kind as it is.
std::string_view kindNameOf(std::string_view stored);
// The names of both kinds in their stored order, one a line (UTF-8), as a
// combo box's items.
const char* kindItemsUtf8();

// ---------------------------------------------------------------- sizes

// The title takes at most 30 GBK bytes (what the edit box lets one type), the
// content the 65,535 bytes of its TEXT column; both are cut at whole characters.
inline constexpr std::size_t kTitleBytes = 30;
inline constexpr std::size_t kContentBytes = 65535;

}  // namespace forms
