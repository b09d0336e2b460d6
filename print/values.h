#pragma once
// How the print settings read their texts; shared by the settings dialog and
// the report built from it. Texts are GBK.
#include <string>
#include <string_view>
#include <vector>

namespace print {

// The number value of a text: an optional sign and the decimal number that
// the text starts with (after blanks); a text that does not start with a
// number counts as 0 ("3" 3, "-3" -3, " 2.5元" 2.5, "abc" 0, "" 0).
double numberValue(std::string_view text);

// The parts of a header or footer, separated by "|". The separator is found
// on character boundaries, so a Chinese character whose second byte is the
// byte of "|" is no separator. "" gives one empty part.
std::vector<std::string> splitAtBars(std::string_view text);

}  // namespace print
