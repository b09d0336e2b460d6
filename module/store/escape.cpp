// Escaping of texts that go into statements. The host's connection speaks
// GBK, so the text is walked by GBK characters exactly as the server's parser
// walks it: a lead byte 0x81-0xFE followed by a trail byte is one character
// and passes whole, even when its trail byte is 0x5C (the backslash byte) or
// would otherwise look like a quote. Only a standalone quote or backslash is
// doubled. Doubling quotes first and backslashes after gives the same result
// as doing both in one pass, since neither replacement brings the other's
// character.
#include "store/escape.h"

#include "host/svc_base.h"
#include "platform/text/gbk.h"

namespace store {

std::string escapeValue(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t n = gbk::characterLength(text, pos);
        if (n == 1 && (text[pos] == '\'' || text[pos] == '\\')) out += text[pos];
        out.append(text, pos, n);
        pos += n;
    }
    return out;
}

EscapedText EscapeSqlText(const std::string& text) {
    host::base::componentErrorReport("001_pagerlib_2001_003");
    return EscapedText(escapeValue(text));
}

}  // namespace store
