#pragma once
// How the print settings read a header or footer; shared by the settings
// dialog and the report built from it. Texts are GBK.
#include <string>
#include <string_view>
#include <vector>

namespace print {

// The parts of a header or footer, separated by "|". The separator is found
// on character boundaries, so a Chinese character whose second byte is the
// byte of "|" is no separator. "" gives one empty part.
std::vector<std::string> splitAtBars(std::string_view text);

// The parts a header or footer prints: its parts, and none when it is empty.
std::vector<std::string> headerParts(std::string_view text);

}  // namespace print
