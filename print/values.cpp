/*
 * Reads a leading number from a text and cuts a text at its bars; neither function reports an
 * error, and a text without a number gives 0.
 */
#include "print/values.h"

#include "platform/text/gbk.h"

#include <charconv>
#include <cctype>

namespace print {

double numberValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += c;
    }
    // A lone sign or point has no digits and ends here as 0; "1.2.3" goes on as "1.2".
    if (!digits) return 0;
    // from_chars accepts a minus but no leading plus.
    if (number[0] == '+') number.erase(0, 1);
    double value = 0;  // from_chars: the C locale's decimal point, whatever the process's locale is
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
}

std::vector<std::string> splitAtBars(std::string_view text) {
    // Starting with one part keeps back() valid and yields "a" and "" for "a|".
    std::vector<std::string> parts(1);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = gbk::characterLength(text, pos);
        if (length == 1 && text[pos] == '|') {
            parts.emplace_back();
        } else {
            parts.back().append(text.substr(pos, length));
        }
        pos += length;
    }
    return parts;
}

}  // namespace print
