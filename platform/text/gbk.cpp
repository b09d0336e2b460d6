#include "gbk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>

namespace gbk {
namespace {

// One open converter per direction and thread; iconv_open is far too slow to
// run for every literal.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts input; a sequence that cannot be converted is replaced by
    // `replacement` and skipped by `skip` bytes of input.
    std::string run(std::string_view input, std::string_view replacement, bool utf8Input) {
        std::string out;
        out.reserve(input.size() * 2 + 4);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* o = buffer;
            std::size_t oLeft = sizeof buffer;
            std::size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buffer, static_cast<std::size_t>(o - buffer));
            if (r != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace one input character and go on.
            out.append(replacement);
            std::size_t skip = 1;
            if (utf8Input) {
                auto b = static_cast<unsigned char>(*in);
                skip = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            } else if (inLeft >= 2 && isLeadByte(static_cast<unsigned char>(in[0])) &&
                       isTrailByte(static_cast<unsigned char>(in[1]))) {
                skip = 2;
            }
            if (skip > inLeft) skip = inLeft;
            in += skip;
            inLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &o, &oLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        return out;
    }

private:
    iconv_t cd_;
};

// What the server's gbk holds of a converter's output: ASCII and pairs of a
// lead and a trail byte. The converter follows Windows code page 936 and also
// gives the lone byte 0x80 for "€" (the one character it adds that MariaDB's
// gbk does not hold: the server refuses the text), which becomes "?" here like
// every other character GBK cannot hold. GBK output is a sequence of whole
// characters, so a walk from its start stays in step with them.
void keepStoredGbk(std::string* out) {
    const std::size_t size = out->size();
    char* const bytes = out->data();
    std::size_t pos = 0;
    while (pos < size) {
        const auto b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            ++pos;
        } else if (pos + 1 < size && isLeadByte(b) && isTrailByte(static_cast<unsigned char>(bytes[pos + 1]))) {
            pos += 2;
        } else {
            bytes[pos++] = '?';
        }
    }
}

// The tag characters U+E0000-U+E007F (F3 A0 80 80 to F3 A0 81 BF), which the
// converter drops without a trace, as "?": no character is lost uncounted.
std::string withoutDroppedCharacters(std::string_view utf8) {
    std::string kept;
    kept.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\xF3' && i + 3 < utf8.size() && utf8[i + 1] == '\xA0' &&
            (utf8[i + 2] == '\x80' || utf8[i + 2] == '\x81')) {
            kept += '?';
            i += 3;
        } else {
            kept += utf8[i];
        }
    }
    return kept;
}

Converter& toGbkConverter() {
    thread_local Converter c("GBK", "UTF-8");
    return c;
}
Converter& fromGbkConverter() {
    thread_local Converter c("UTF-8", "GBK");
    return c;
}

// GBK to UTF-16 and UTF-8 by table. For every first byte 0x80-0xFF and every byte
// after it (or none, at the end of the text) the table holds what the
// converter above gives for that character and how many bytes it takes: it
// is filled once from iconv itself, character by character, so it cannot
// disagree with it. GBK holds no state between characters and none longer
// than two bytes, so a text converts character by character the same way.
// Should iconv ever give a character that is not one UTF-16 unit, the table
// is not used at all.
class GbkTable {
public:
    GbkTable() {
        const iconv_t cd = iconv_open("UTF-8", "GBK");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            usable_ = false;
            return;
        }
        for (int b = 0; b < 0x80 && usable_; ++b) {
            const unsigned char one[1] = {static_cast<unsigned char>(b)};
            const Entry e = convert(cd, one, 1);
            usable_ = e.length == 1 && e.unit == b;  // ASCII is copied as it is
        }
        for (int a = 0x80; a <= 0xFF && usable_; ++a) {
            const unsigned char one[1] = {static_cast<unsigned char>(a)};
            atEnd_[a - 0x80] = convert(cd, one, 1);
            for (int b = 0; b <= 0xFF && usable_; ++b) {
                const unsigned char two[2] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b)};
                followed_[a - 0x80][b] = convert(cd, two, 2);
            }
        }
        iconv_close(cd);
        for (int a = 0; a < 0x80; ++a) {
            utf8AtEnd_[a] = utf8Of(atEnd_[a]);
            lengthsByRule_ = lengthsByRule_ && atEnd_[a].length == 1;
            for (int b = 0; b <= 0xFF; ++b) {
                utf8Followed_[a][b] = utf8Of(followed_[a][b]);
                const unsigned char lead = static_cast<unsigned char>(a + 0x80), trail = static_cast<unsigned char>(b);
                lengthsByRule_ = lengthsByRule_ && followed_[a][b].length == (isLeadByte(lead) && isTrailByte(trail) ? 2 : 1);
            }
        }
    }

    bool usable() const { return usable_; }

    // The whole text, into `out`.
    void convert(std::string_view text, QString* out) const {
        out->resize(qsizetype(text.size()));
        char16_t* o = reinterpret_cast<char16_t*>(out->data());
        char16_t* const start = o;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* const end = p + text.size();
        while (p < end) {
            if (*p < 0x80) {
                do *o++ = *p++;
                while (p < end && *p < 0x80);
                continue;
            }
            const Entry& e = p + 1 < end ? followed_[*p - 0x80][p[1]] : atEnd_[*p - 0x80];
            *o++ = e.unit;
            p += e.length;
        }
        out->resize(qsizetype(o - start));
    }

    // The whole text as UTF-8, after what `out` holds: the same characters,
    // each written as its one to three bytes.
    void appendUtf8(std::string_view text, std::string* out) const {
        const std::size_t kept = out->size();
        out->resize(kept + text.size() * 3 + 1);  // one more: every character's bytes are copied as four
        char* const start = out->data() + kept;
        char* o = start;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* const end = p + text.size();
        while (p < end) {
            if (*p < 0x80) {
                const unsigned char* run = p;
                do ++p;
                while (p < end && *p < 0x80);
                std::memcpy(o, run, std::size_t(p - run));
                o += p - run;
                continue;
            }
            const Utf8& u = p + 1 < end ? utf8Followed_[*p - 0x80][p[1]] : utf8AtEnd_[*p - 0x80];
            const auto counts = static_cast<unsigned char>(u.bytes[3]);
            std::memcpy(o, u.bytes, 4);
            o += counts & 0x0F;
            // Where the lengths are the ones the bytes tell, the next character
            // is found without waiting for the table.
            if (lengthsByRule_) p += p + 1 < end && isLeadByte(*p) && isTrailByte(p[1]) ? 2 : 1;
            else p += counts >> 4;
        }
        out->resize(kept + std::size_t(o - start));
    }

private:
    struct Entry {
        char16_t unit = 0xFFFD;
        unsigned char length = 1;
    };

    // The first character of `input` as the converter above reads it: a
    // character iconv converts, or U+FFFD for a sequence it refuses, which
    // skips both bytes of a lead byte and a trail byte and one otherwise.
    Entry convert(iconv_t cd, const unsigned char* input, std::size_t size) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(input));
        std::size_t inLeft = size;
        char buffer[16];
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        const std::size_t consumed = size - inLeft;
        Entry e;
        if (consumed == 0) {
            // Refused at the first byte (or incomplete): the replacement.
            if (r == static_cast<std::size_t>(-1)) {
                e.length = size >= 2 && isLeadByte(input[0]) && isTrailByte(input[1]) ? 2 : 1;
                return e;
            }
            usable_ = false;  // nothing read and no error: not understood
            return e;
        }
        // One or two characters came out; the first is the entry.
        const QString got = QString::fromUtf8(buffer, qsizetype(o - buffer));
        if (got.isEmpty() || got.at(0).isSurrogate()) {
            usable_ = false;
            return e;
        }
        e.unit = got.at(0).unicode();
        if (consumed == 2 && got.size() == 1) {
            e.length = 2;
        } else if (consumed == 1 || got.size() == 2) {
            // The first byte is a character of its own.
            e.length = 1;
        } else {
            usable_ = false;
        }
        return e;
    }

    // An entry's UTF-8 form: its bytes, then the number of them (low four
    // bits) and of the GBK bytes read (high four bits).
    struct Utf8 {
        char bytes[4] = {};
    };
    static Utf8 utf8Of(const Entry& e) {
        Utf8 u;
        const char16_t c = e.unit;
        int n;
        if (c < 0x80) {
            u.bytes[0] = char(c);
            n = 1;
        } else if (c < 0x800) {
            u.bytes[0] = char(0xC0 | (c >> 6));
            u.bytes[1] = char(0x80 | (c & 0x3F));
            n = 2;
        } else {
            u.bytes[0] = char(0xE0 | (c >> 12));
            u.bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
            u.bytes[2] = char(0x80 | (c & 0x3F));
            n = 3;
        }
        u.bytes[3] = char(n | (e.length << 4));
        return u;
    }

    bool usable_ = true;
    bool lengthsByRule_ = true;  // every character as long as isLeadByte/isTrailByte say
    Entry atEnd_[0x80];
    Entry followed_[0x80][0x100];
    Utf8 utf8AtEnd_[0x80];
    Utf8 utf8Followed_[0x80][0x100];
};

const GbkTable& gbkTable() {
    static const GbkTable table;
    return table;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string fromUtf8(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    std::string out = utf8.find("\xF3\xA0") == std::string_view::npos
                          ? toGbkConverter().run(utf8, "?", true)
                          : toGbkConverter().run(withoutDroppedCharacters(utf8), "?", true);
    keepStoredGbk(&out);
    return out;
}

std::string toUtf8(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    std::string out;
    appendUtf8(&out, text);
    return out;
}

void appendUtf8(std::string* out, std::string_view text) {
    if (const GbkTable& table = gbkTable(); table.usable()) table.appendUtf8(text, out);
    else out->append(fromGbkConverter().run(text, "\xEF\xBF\xBD", false));
}

QString toQString(std::string_view text) {
    // ASCII reads the same in GBK and Latin-1, and most cells (numbers,
    // times, codes) are nothing else: no converter needed.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (const GbkTable& table = gbkTable(); table.usable()) {
        QString out;
        table.convert(text, &out);
        return out;
    }
    const std::string utf8 = toUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string fromQString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return fromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::size_t characterLength(std::string_view text, std::size_t pos) {
    if (pos + 1 < text.size() && isLeadByte(static_cast<unsigned char>(text[pos])) &&
        isTrailByte(static_cast<unsigned char>(text[pos + 1])))
        return 2;
    return 1;
}

std::string_view prefixWithin(std::string_view text, std::size_t maxBytes) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t n = characterLength(text, pos);
        if (pos + n > maxBytes) break;
        pos += n;
    }
    return text.substr(0, pos);
}

QString prefixWithin(const QString& text, std::size_t maxBytes) {
    std::size_t bytes = 0;
    qsizetype kept = 0;
    while (kept < text.size()) {
        const qsizetype length = text.at(kept).isHighSurrogate() && kept + 1 < text.size() ? 2 : 1;
        const std::size_t characterBytes = byteLength(text.mid(kept, length));
        if (bytes + characterBytes > maxBytes) break;
        bytes += characterBytes;
        kept += length;
    }
    return text.left(kept);
}

std::size_t byteLength(const QString& text) { return fromQString(text).size(); }

namespace literals {
std::string operator""_gbk(const char* utf8, std::size_t length) {
    return fromUtf8(std::string_view(utf8, length));
}
}  // namespace literals

}  // namespace gbk
