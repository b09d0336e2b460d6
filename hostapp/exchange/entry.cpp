/*
 * Converts the stored texts of a schedule entry to numbers and back. The parsers move one shared
 * position through the text, a piece at a time, and accept the text only when that position ends
 * exactly at its end. For valid values the writers produce what the parsers read: 2026, 1 and 5
 * become 2026年1月5日 and come back as the same numbers.
 */
#include "hostapp/exchange/entry.h"

#include "platform/text/gbk.h"

#include <cstdio>

using namespace gbk::literals;

namespace exchange {
namespace {

// The GBK words of the stored forms, converted once.
const std::string& yearWord() {
    static const std::string word = "年"_gbk;
    return word;
}
const std::string& monthWord() {
    static const std::string word = "月"_gbk;
    return word;
}
const std::string& dayWord() {
    static const std::string word = "日"_gbk;
    return word;
}

// Reads a decimal number of 1 to `maxDigits` digits at text[*pos].
bool readNumber(std::string_view text, std::size_t* pos, int maxDigits, int* value) {
    int digits = 0, v = 0;
    // The digit limit also keeps v far from overflow. A digit too many stays unread and makes the
    // separator or end check after it fail.
    while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9' && digits < maxDigits) {
        v = v * 10 + (text[*pos] - '0');
        ++*pos;
        ++digits;
    }
    if (digits == 0) return false;
    *value = v;
    return true;
}

bool readText(std::string_view text, std::size_t* pos, std::string_view expected) {
    if (text.compare(*pos, expected.size(), expected) != 0) return false;
    *pos += expected.size();
    return true;
}

// `month` must be 1 to 12, because it indexes the table; readStoredDate tests that first. February
// has 29 days in 2024 and 28 in 1900.
int daysIn(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

// One-digit parts pass, so "8:30" gives 510, while "08:30:00" gives -1 for the text left over.
int minutesOf(std::string_view storedTime) {
    std::size_t pos = 0;
    int hour = 0, minute = 0;
    if (!readNumber(storedTime, &pos, 2, &hour) || !readText(storedTime, &pos, ":") ||
        !readNumber(storedTime, &pos, 2, &minute) || pos != storedTime.size() || hour > 23 || minute > 59)
        return -1;
    return hour * 60 + minute;
}

bool readStoredDate(std::string_view storedDate, int* year, int* month, int* day) {
    std::size_t pos = 0;
    int y = 0, m = 0, d = 0;
    if (!readNumber(storedDate, &pos, 4, &y) || !readText(storedDate, &pos, yearWord()) ||
        !readNumber(storedDate, &pos, 2, &m) || !readText(storedDate, &pos, monthWord()) ||
        !readNumber(storedDate, &pos, 2, &d) || !readText(storedDate, &pos, dayWord()) || pos != storedDate.size())
        return false;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > daysIn(y, m)) return false;
    *year = y;
    *month = m;
    *day = d;
    return true;
}

std::string storedDateOf(int year, int month, int day) {
    return std::to_string(year) + yearWord() + std::to_string(month) + monthWord() + std::to_string(day) + dayWord();
}

std::string storedTimeOf(int minutes) {
    char buffer[8];
    // 510 becomes 08:30. The remainder by 100 keeps the hour at two digits, so the text fits the
    // buffer.
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", (minutes / 60) % 100, minutes % 60);
    return buffer;
}

std::string_view kindName(std::string_view kind) {
    static const std::string work = "工作事务"_gbk, personal = "个人事务"_gbk;
    if (kind == "0") return work;
    if (kind == "1") return personal;
    return kind;
}

}  // namespace exchange
