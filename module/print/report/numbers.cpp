#include "numbers.h"

#include "platform/text/number.h"

#include <cmath>
#include <cstdio>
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

double GroupedNumberValue(std::string_view text) {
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

std::string FormatNumber(double value, int decimals, bool thousands) {
    if (!std::isfinite(value)) value = 0.0;
    const double unit = std::pow(10.0, decimals);
    double scaled = value * unit;
    // A nudge outwards of a few units in the last place, so that 2.675 (held
    // as 2.67499999...) rounds to 2.68 as its decimal form says.
    scaled += std::copysign(std::fabs(scaled) * 4e-15, scaled);
    double rounded = std::round(scaled);
    if (rounded == 0.0) rounded = 0.0;  // no "-0"
    const bool negative = rounded < 0;
    const double magnitude = std::fabs(rounded);

    char buffer[512];
    if (decimals > 0) {
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, magnitude / unit);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.0f", magnitude / unit);
    }
    std::string text = buffer;
    if (thousands) {
        const std::size_t point = text.find('.');
        const std::string whole = text.substr(0, point);
        const std::string rest = point == std::string::npos ? std::string() : text.substr(point);
        text = groupThousands(whole) + rest;
    }
    return negative ? "-" + text : text;
}

}  // namespace print
