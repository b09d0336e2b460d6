#pragma once
// The number value of a text, the same in every locale.
#include <string_view>

namespace text {

// The number a text begins with, 0 when it begins with none. Leading blanks
// are skipped; a sign, digits, one decimal point and an exponent are read as
// far as they form a number: "12abc" is 12, "-3" is -3, "1,234" is 1, "2.5e2x"
// is 250, "abc" and "" are 0. A value too large for a double is 0 too.
double numberValue(std::string_view text);

// The same value cut to a whole number (toward zero) and held within the range
// of long long: for ids, counts and widths read from stored text.
long long integerValue(std::string_view text);

}  // namespace text
