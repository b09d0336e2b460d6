/*
 * Converts dates, times, flags and entry kinds to and from their stored GBK texts. The readers
 * trim blanks first; those for dates and times then move one position through the text with
 * readNumber and readText, and accept it only when nothing is left over. Text that doesn't fit
 * comes back as an empty optional, an invalid QDate or false, never as an error. The writers don't
 * check ranges, so callers must pass valid values.
 */
#include "forms/stored_forms.h"

#include "platform/text/gbk.h"

#include <cstdio>

using namespace gbk::literals;

namespace forms {
namespace {

// The GBK words of the stored forms, converted once. A GBK character's second
// byte is 0x40 or above, so no digit, blank or ":" is ever part of one.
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

// The text without the blanks around it.
std::string_view trimmed(std::string_view text) {
    // Only the space character counts as blank, so a tab stays and makes the readers refuse the
    // text. The result points into the caller's text.
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Reads a decimal number of `minDigits` to `maxDigits` digits at text[*pos];
// a further digit makes it no number.
bool readNumber(std::string_view text, std::size_t* pos, int minDigits, int maxDigits, int* value) {
    int digits = 0, v = 0;
    while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9') {
        // Checked before the digit is added, so with the limits used here (at most 4 digits) the
        // value can't overflow. On failure *pos may already have moved, while *value is unchanged.
        if (++digits > maxDigits) return false;
        v = v * 10 + (text[*pos] - '0');
        ++*pos;
    }
    if (digits < minDigits) return false;
    *value = v;
    return true;
}

bool readText(std::string_view text, std::size_t* pos, std::string_view expected) {
    // *pos may equal the text's size, which simply fails to match; beyond it, compare would throw.
    if (text.compare(*pos, expected.size(), expected) != 0) return false;
    *pos += expected.size();
    return true;
}

// The month must be 1 to 12, as it indexes the table.
int daysIn(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::string storedDate(const Date& date) {
    return std::to_string(date.year) + yearWord() + std::to_string(date.month) + monthWord() +
           std::to_string(date.day) + dayWord();
}

std::optional<Date> readDate(std::string_view stored) {
    const std::string_view text = trimmed(stored);
    std::size_t pos = 0;
    Date d;
    // Each step starts where the last one stopped, and the first failure ends the chain. Leading
    // zeros are accepted: "2026年01月3日" and "2026年1月3日" give the same date.
    if (!readNumber(text, &pos, 1, 4, &d.year) || !readText(text, &pos, yearWord()) ||
        !readNumber(text, &pos, 1, 2, &d.month) || !readText(text, &pos, monthWord()) ||
        !readNumber(text, &pos, 1, 2, &d.day) || !readText(text, &pos, dayWord()) || pos != text.size())
        return std::nullopt;
    // The month is checked before daysIn uses it. 2026年2月29日 is refused, 2024年2月29日 accepted.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysIn(d.year, d.month)) return std::nullopt;
    return d;
}

std::string storedDate(const QDate& date) { return storedDate(Date{date.year(), date.month(), date.day()}); }

std::string storedDate(const QDate& date, bool paddedMonth, bool paddedDay) {
    const auto number = [](int n, bool padded) { return (padded && n < 10 ? "0" : "") + std::to_string(n); };
    return std::to_string(date.year()) + yearWord() + number(date.month(), paddedMonth) + monthWord() +
           number(date.day(), paddedDay) + dayWord();
}

QDate readQDate(std::string_view stored) {
    const std::optional<Date> d = readDate(stored);
    return d ? QDate(d->year, d->month, d->day) : QDate();
}

std::string storedTime(int hour, int minute) {
    char buffer[16];
    // The remainders keep each number to three characters at most, sign included, so the buffer
    // suffices.
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", hour % 100, minute % 100);
    return buffer;
}

// 545 minutes become "09:05".
std::string storedTime(int minutes) { return storedTime(minutes / 60, minutes % 60); }

std::optional<int> readTime(std::string_view stored) {
    const std::string_view text = trimmed(stored);
    std::size_t pos = 0;
    int hour = 0, minute = 0;
    // The hour may have one digit but the minute needs two: "9:05" gives 545, "9:5" nothing.
    if (!readNumber(text, &pos, 1, 2, &hour) || !readText(text, &pos, ":") || !readNumber(text, &pos, 2, 2, &minute) ||
        pos != text.size() || hour > 23 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

const char* storedFlagUtf8(bool on) { return on ? "真" : "假"; }

const std::string& storedFlag(bool on) {
    static const std::string yes = gbk::fromUtf8(storedFlagUtf8(true)), no = gbk::fromUtf8(storedFlagUtf8(false));
    return on ? yes : no;
}

bool readFlag(std::string_view stored) { return trimmed(stored) == storedFlag(true); }

std::string storedKind(Kind kind) { return std::to_string(static_cast<int>(kind)); }

std::optional<Kind> readKind(std::string_view stored) {
    const std::string_view text = trimmed(stored);
    if (text == "0") return Kind::Work;
    if (text == "1") return Kind::Personal;
    return std::nullopt;
}

const char* kindNameUtf8(Kind kind) { return kind == Kind::Personal ? "个人事务" : "工作事务"; }

const std::string& kindName(Kind kind) {
    static const std::string work = gbk::fromUtf8(kindNameUtf8(Kind::Work)),
                             personal = gbk::fromUtf8(kindNameUtf8(Kind::Personal));
    return kind == Kind::Personal ? personal : work;
}

std::string_view kindNameOf(std::string_view stored) {
    const std::optional<Kind> kind = readKind(stored);
    // An unknown kind is returned as stored, untrimmed, and is valid only as long as the caller's
    // text.
    return kind ? std::string_view(kindName(*kind)) : stored;
}

const char* kindItemsUtf8() {
    // Static, so the returned pointer stays valid. The order matches the stored numbers 0 and 1.
    static const std::string items = std::string(kindNameUtf8(Kind::Work)) + "\n" + kindNameUtf8(Kind::Personal);
    return items.c_str();
}

}  // namespace forms
