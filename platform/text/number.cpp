/*
 * Reads a number from the front of a text. numberValue scans for the end of the number itself and
 * hands only that stretch to std::from_chars, so trailing text and words such as "inf" never reach
 * the conversion. integerValue clamps that result before its cast.
 */
#include "platform/text/number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace text {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsFrom(std::string_view s, std::size_t pos) {
    while (pos < s.size() && isDigit(s[pos])) ++pos;
    return pos;
}

}  // namespace

double numberValue(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\r' || s[pos] == '\n')) ++pos;
    bool negative = false;
    // std::from_chars rejects a leading plus, so the sign is taken off here and applied again at
    // the return.
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';

    const std::size_t start = pos;
    std::size_t end = digitsFrom(s, pos);
    bool digits = end > start;
    // A point needs a digit on at least one side: "5." and ".5" are taken, while a lone "." gives
    // 0.
    if (end < s.size() && s[end] == '.') {
        const std::size_t fraction = digitsFrom(s, end + 1);
        if (fraction > end + 1 || digits) {
            digits = digits || fraction > end + 1;
            end = fraction;
        }
    }
    if (!digits) return 0;
    // An exponent counts only when digits follow it.
    if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < s.size() && (s[exponent] == '+' || s[exponent] == '-')) ++exponent;
        const std::size_t exponentEnd = digitsFrom(s, exponent);
        if (exponentEnd > exponent) end = exponentEnd;
    }

    double value = 0;
    const auto [last, error] = std::from_chars(s.data() + start, s.data() + end, value, std::chars_format::general);
    if (error != std::errc() || !std::isfinite(value)) return 0;
    return negative ? -value : value;
}

long long integerValue(std::string_view s) {
    const double value = numberValue(s);
    // 2^63 is exact as a double; anything at or beyond it is clamped.
    constexpr double kLimit = 9223372036854775808.0;
    // Clamping comes before the cast because converting a double outside the range of long long is
    // undefined.
    if (value >= kLimit) return std::numeric_limits<long long>::max();
    if (value <= -kLimit) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

}  // namespace text
