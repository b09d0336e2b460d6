#include "numbers.h"

#include "platform/text/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace print {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string groupThousands(const std::string& whole) {
    std::string out;
    const std::size_t n = whole.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    return out;
}

}  // namespace

double groupedNumberValue(std::string_view text) {
    // The whole part without its separators, then the rest as it is.
    std::string plain;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    bool digits = false;
    for (; i < n; ++i) {
        if (isDigit(text[i])) {
            plain += text[i];
            digits = true;
        } else if (text[i] == ',' && digits && i + 3 < n && isDigit(text[i + 1]) && isDigit(text[i + 2]) &&
                   isDigit(text[i + 3]) && (i + 4 == n || !isDigit(text[i + 4]))) {
            continue;  // a separator before a group of exactly three digits
        } else {
            break;
        }
    }
    plain.append(text.substr(i));
    return text::numberValue(plain);
}

std::string formatNumber(double value, int decimals, bool thousands) {
    if (!std::isfinite(value)) value = 0.0;
    // Rounded from the value's decimal form (the shortest one that reads back
    // as the same double: 2.675, not 2.67499999...), digit by digit, so that
    // neither a binary representation error nor a large magnitude moves it.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string_view form(buffer, std::size_t(written.ptr - buffer));  // d.ddde+XX
    const std::size_t e = form.find('e');
    std::string digits(1, form[0]);
    if (e > 2) digits.append(form.substr(2, e - 2));
    int exponent = 0;
    std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), form.data() + form.size(), exponent);
    // value = 0.digits x 10^(exponent + 1); keep the digits above 10^-decimals.
    const int pointAt = exponent + 1;  // digits before the decimal point
    const int keep = pointAt + decimals;
    std::string kept;  // the rounded magnitude in units of 10^-decimals
    if (keep < 0) {
        kept = "0";
    } else {
        kept = digits.substr(0, std::min<std::size_t>(digits.size(), std::size_t(keep)));
        kept.append(std::size_t(keep) - kept.size(), '0');
        const bool up = std::size_t(keep) < digits.size() && digits[std::size_t(keep)] >= '5';  // halves away from zero
        if (up) {
            int i = int(kept.size()) - 1;
            for (; i >= 0 && kept[std::size_t(i)] == '9'; --i) kept[std::size_t(i)] = '0';
            if (i >= 0) ++kept[std::size_t(i)];
            else kept.insert(kept.begin(), '1');
        }
        if (kept.empty()) kept = "0";
    }
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    // Back from units of 10^-decimals: a negative count appends zeros.
    if (decimals < 0 && !zero) kept.append(std::size_t(-decimals), '0');
    std::string whole, fraction;
    if (decimals > 0) {
        if (kept.size() <= std::size_t(decimals)) kept.insert(0, std::size_t(decimals) + 1 - kept.size(), '0');
        whole = kept.substr(0, kept.size() - std::size_t(decimals));
        fraction = "." + kept.substr(kept.size() - std::size_t(decimals));
    } else {
        whole = zero ? "0" : kept;
    }
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    const std::string text = (thousands ? groupThousands(whole) : whole) + fraction;
    return value < 0 && !zero ? "-" + text : text;  // no "-0"
}

}  // namespace print
