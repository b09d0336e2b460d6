#pragma once
// Numbers in report cells: the number value of a text and the formatting of
// formula and summary values.
#include <string>
#include <string_view>

namespace print {

// The number value of a text (text::numberValue), reading thousands
// separators in the whole part as a formatted cell writes them: "12,000.5" is
// 12000.5. A "," that is not followed by exactly three digits ends the number.
double groupedNumberValue(std::string_view text);

// value rounded to `decimals` places (-3 to 3; a negative count rounds to a
// multiple of 10, 100 or 1000), halves away from zero, written with exactly
// max(decimals, 0) decimals, the whole part grouped in threes with "," when
// `thousands` is set. A value that is not finite is written as 0.
std::string formatNumber(double value, int decimals, bool thousands);

}  // namespace print
