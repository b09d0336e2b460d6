/*
 * Cuts header and footer texts into parts at each bar, stepping by whole GBK characters.
 */
#include "print/settings/values.h"

#include "platform/text/gbk.h"

namespace print {

std::vector<std::string> splitAtBars(std::string_view text) {
    std::vector<std::string> parts(1);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = gbk::characterLength(text, pos);
        if (length == 1 && text[pos] == '|') {
            // Each bar opens a new part, even an empty one: "a||b" gives "a", "" and "b", and "a|"
            // gives "a" and "".
            parts.emplace_back();
        } else {
            parts.back().append(text.substr(pos, length));
        }
        pos += length;
    }
    return parts;
}

std::vector<std::string> headerParts(std::string_view text) {
    if (text.empty()) return {};
    return splitAtBars(text);
}

}  // namespace print
