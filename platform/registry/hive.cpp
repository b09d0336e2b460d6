/*
 * Reads and writes a user's registry branch as registry-editor text, held in memory as a Hive of
 * keys with their entries. parse cuts the text into lines, opens keys through keyFor, decodes each
 * value with parseData and stores it with setEntry; one malformed line makes the whole parse fail.
 * serialize writes the same form back in vector order. Names keep their spelling but are looked up
 * case-folded through hash indexes, which findKey and findEntry refresh before use, so callers
 * should go through these functions.
 */
#include "hive.h"

#include <QString>
#include <QStringDecoder>

#include <cstdio>
#include <utility>

namespace registry::hive {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";

// The carriage return counts as blank, so lines ending in CR LF lose it when trimmed.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, which is enough for the fixed prefixes "dword:" and "hex".
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted text starting at s[pos] == '"': only \" and \\ are escapes; any
// other backslash stands for itself. pos ends after the closing quote.
bool parseQuoted(std::string_view s, std::size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    while (pos < s.size()) {
        char c = s[pos];
        // The text "C:\\a\"b" between its quotes becomes C:\a"b, while a single backslash before
        // another character is kept.
        if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '"' || s[pos + 1] == '\\')) {
            out += s[pos + 1];
            pos += 2;
        } else if (c == '"') {
            ++pos;
            return true;
        } else {
            out += c;
            ++pos;
        }
    }
    // No closing quote was found. out holds the part read so far and must not be used.
    return false;
}

// The inverse of parseQuoted: escaping exactly the quote and the backslash lets the text read back
// unchanged.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// "41,00,0a,00": bytes of a hex value; an empty list is no bytes.
std::optional<std::string> parseBytes(std::string_view list) {
    std::string bytes;
    std::string compact;
    // Blanks go first, because joined continuation lines may leave them between the items.
    for (char c : list)
        if (!isBlank(c)) compact += c;
    if (compact.empty()) return bytes;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = compact.find(',', start);
        // For the last item comma is npos; the count is then larger than what is left, and substr
        // cuts it at the end.
        std::string_view item = std::string_view(compact).substr(start, comma - start);
        // Refuses "41,,42" and a trailing comma, while a single digit such as "a" is accepted as
        // 0x0a.
        if (item.empty() || item.size() > 2) return std::nullopt;
        int value = 0;
        for (char c : item) {
            int d = hexDigit(c);
            if (d < 0) return std::nullopt;
            value = value * 16 + d;
        }
        bytes += char(value);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return bytes;
}

std::optional<std::string> utf8FromUtf16le(std::string_view bytes) {
    // UTF-16 units take two bytes each, low byte first: 41 00 gives U+0041. An odd count cannot be
    // split into units.
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        units += char16_t((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
    while (!units.empty() && units.back() == 0) units.pop_back();  // the terminating zero
    return QString::fromUtf16(units.data(), qsizetype(units.size())).toStdString();
}

bool parseData(std::string_view data, Entry& entry) {
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        std::string text;
        // Only blanks may follow the closing quote.
        if (!parseQuoted(data, pos, text) || !trimmed(data.substr(pos)).empty()) return false;
        entry.type = Entry::Type::Text;
        entry.text = std::move(text);
        return true;
    }
    if (startsWithNoCase(data, "dword:")) {
        std::string_view digits = data.substr(6);
        // Eight hex digits fill 32 bits, so the shift-and-add below cannot overflow.
        if (digits.empty() || digits.size() > 8) return false;
        std::uint32_t value = 0;
        for (char c : digits) {
            int d = hexDigit(c);
            if (d < 0) return false;
            value = value * 16 + std::uint32_t(d);
        }
        entry.type = Entry::Type::Integer;
        // The bits are read as signed: dword:ffffffff becomes -1, and serialize turns it back into
        // ffffffff.
        entry.integer = std::int32_t(value);
        return true;
    }
    if (startsWithNoCase(data, "hex")) {
        std::size_t colon = data.find(':');
        if (colon == std::string_view::npos) return false;
        std::string_view kind = data.substr(3, colon - 3);  // "" or "(n)"
        int type = 3;                                       // hex: is REG_BINARY
        if (!kind.empty()) {
            if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')') return false;
            type = 0;
            // The type number is hexadecimal, so "(b)" means 11. The limit inside the loop stops a
            // long number before it could overflow int.
            for (char c : kind.substr(1, kind.size() - 2)) {
                int d = hexDigit(c);
                if (d < 0) return false;
                type = type * 16 + d;
                if (type > 0xFFFF) return false;
            }
        }
        std::optional<std::string> bytes = parseBytes(data.substr(colon + 1));
        if (!bytes) return false;
        if (type == 1) {  // REG_SZ in hex form: UTF-16LE with a terminating zero
            std::optional<std::string> text = utf8FromUtf16le(*bytes);
            if (!text) return false;
            entry.type = Entry::Type::Text;
            entry.text = std::move(*text);
            return true;
        }
        // Bytes are taken from the last to the first: 05,00,00,00 gives 5. A hex(4) value of
        // another length is kept as Other.
        if (type == 4 && bytes->size() == 4) {  // REG_DWORD, little-endian
            std::uint32_t value = 0;
            for (int i = 3; i >= 0; --i) value = value << 8 | (unsigned char)(*bytes)[i];
            entry.type = Entry::Type::Integer;
            entry.integer = std::int32_t(value);
            return true;
        }
        // The bytes were decoded only to check them. The entry keeps the source text with its
        // "hex" prefix and without blanks, so serialize can write it back on one line.
        entry.type = Entry::Type::Other;
        entry.text.clear();
        for (char c : data)
            if (!isBlank(c)) entry.text += c;
        return true;
    }
    return false;  // includes "-", a deletion, which a hive never holds
}

bool hasControlCharacter(std::string_view s) {
    for (char c : s)
        if ((unsigned char)c < 0x20 || c == 0x7F) return true;
    return false;
}

// A text that a quoted line cannot hold (a line break, a tab, a zero) is
// written as the REG_SZ hex form, UTF-16LE with its terminating zero.
std::string hexText(std::string_view utf8) {
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    std::string out = "hex(1):";
    char byte[4];
    auto put = [&](unsigned value) {
        // The prefix ends in ':', so the first byte gets no comma and each later one does.
        if (out.back() != ':') out += ',';
        std::snprintf(byte, sizeof byte, "%02x", value & 0xFF);
        out += byte;
    };
    // Each unit gives its low byte, then its high byte: "a" with a line break after it becomes
    // hex(1):61,00,0a,00,00,00.
    for (QChar unit : text) {
        put(unit.unicode());
        put(unit.unicode() >> 8);
    }
    put(0);
    put(0);
    return out;
}

template <typename Item, typename NameOf>
void reindex(std::unordered_map<std::string, std::size_t>& index, const std::vector<Item>& items, NameOf nameOf) {
    // Equal sizes are taken to mean the index is current. Code that renames or swaps items without
    // changing their number must clear the index, or lookups will use the old names. Items whose
    // names fold alike share one index slot, so the sizes then differ and the index is rebuilt on
    // each lookup.
    if (index.size() == items.size()) return;
    index.clear();
    for (std::size_t i = 0; i < items.size(); ++i) index.emplace(foldedName(nameOf(items[i])), i);  // the first wins
}

}  // namespace

std::string normalizedPath(std::string_view path) {
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            if (!out.empty()) out += '\\';
            out += path.substr(start, end - start);
        }
        start = end + 1;
    }
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), qsizetype(a.size()))
               .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive) == 0;
}

// Unicode case folding, used for the index keys; an index must be filled and searched with the
// same folding.
std::string foldedName(std::string_view name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size())).toCaseFolded().toStdString();
}

Key* findKey(Hive& hive, std::string_view path) {
    reindex(hive.keyIndex, hive.keys, [](const Key& key) { return normalizedPath(key.path); });
    auto it = hive.keyIndex.find(foldedName(normalizedPath(path)));
    // The pointer leads into hive.keys and is invalid once a key is added.
    return it == hive.keyIndex.end() ? nullptr : &hive.keys[it->second];
}

Entry* findEntry(Key& key, std::string_view name) {
    reindex(key.entryIndex, key.entries, [](const Entry& entry) { return std::string_view(entry.name); });
    auto it = key.entryIndex.find(foldedName(name));
    return it == key.entryIndex.end() ? nullptr : &key.entries[it->second];
}

Key& keyFor(Hive& hive, std::string_view path) {
    if (Key* key = findKey(hive, path)) return *key;
    std::string normalized = normalizedPath(path);
    // findKey has just brought the index up to date, so adding one slot here and one key below
    // keeps both the same size. The slot is added first because the current size is the new key's
    // position and normalized is moved away afterwards.
    hive.keyIndex.emplace(foldedName(normalized), hive.keys.size());
    hive.keys.push_back(Key{std::move(normalized), {}, {}});
    return hive.keys.back();
}

void setEntry(Key& key, Entry entry) {
    if (Entry* existing = findEntry(key, entry.name)) {
        // An existing entry keeps its place and the spelling of its name; only type and value are
        // replaced. If a name occurs twice under a key, the later value therefore wins.
        entry.name = existing->name;
        *existing = std::move(entry);
    } else {
        key.entryIndex.emplace(foldedName(entry.name), key.entries.size());
        key.entries.push_back(std::move(entry));
    }
}

std::optional<Hive> parse(std::string_view bytes) {
    std::string text;
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        // What the registry editor itself exports: UTF-16LE with a byte-order mark.
        std::optional<std::string> utf8 = utf8FromUtf16le(bytes.substr(2));
        if (!utf8) return std::nullopt;
        text = std::move(*utf8);
    } else {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The conversion to QString is what runs the decoder, so it must come before hasError. The
        // result serves only as a check; the original bytes are used.
        QString check = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        if (decoder.hasError()) return std::nullopt;
        text.assign(bytes);
    }

    // The views point into text, which must stay unchanged while lines is in use.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }

    Hive hive;
    // An index and not a pointer, because keyFor can grow the vector and move its keys.
    std::size_t current = 0;  // index + 1 of the key being read, 0 before the first key
    bool headerSeen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = trimmed(lines[i]);
        if (line.empty()) continue;
        if (!headerSeen) {
            // The first line that is not blank must be the header; even a comment before it is
            // refused.
            if (line != kHeader) return std::nullopt;
            headerSeen = true;
            continue;
        }
        if (line.front() == ';') continue;
        if (line.front() == '[') {
            // A lone "[" fails here, so inner can rely on at least two characters.
            if (line.back() != ']') return std::nullopt;
            std::string_view inner = line.substr(1, line.size() - 2);
            std::size_t slash = inner.find('\\');
            // Without a backslash slash is npos, and the whole inner text is compared with the
            // root. The root key itself gets the empty path.
            if (!sameName(inner.substr(0, slash), kRoot)) return std::nullopt;
            Key& key = keyFor(hive, slash == std::string_view::npos ? "" : inner.substr(slash + 1));
            current = std::size_t(&key - hive.keys.data()) + 1;
            continue;
        }
        if (current == 0) return std::nullopt;

        Entry entry;
        std::size_t pos = 0;
        // "@" stands for the key's default value, kept under the empty name; serialize turns that
        // name back into "@".
        if (line.front() == '@') {
            pos = 1;
        } else if (!parseQuoted(line, pos, entry.name)) {
            return std::nullopt;
        }
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        if (pos >= line.size() || line[pos] != '=') return std::nullopt;
        ++pos;
        std::string data(trimmed(line.substr(pos)));
        if (startsWithNoCase(data, "hex")) {
            // Long hex values go on over several lines, each ending in "\".
            while (!data.empty() && data.back() == '\\' && i + 1 < lines.size()) {
                // The backslash is removed and the next line joined without its indentation. A
                // backslash on the very last line stays, and parseBytes then refuses it.
                data.pop_back();
                data += trimmed(lines[++i]);
            }
        }
        if (!parseData(data, entry)) return std::nullopt;
        setEntry(hive.keys[current - 1], std::move(entry));
    }
    return hive;
}

// Writes UTF-8 with plain line feeds and no byte-order mark, a form that parse accepts.
std::string serialize(const Hive& hive) {
    std::string out(kHeader);
    out += "\n\n";
    for (const Key& key : hive.keys) {
        out += '[';
        out += kRoot;
        if (!key.path.empty()) {
            out += '\\';
            out += key.path;
        }
        out += "]\n";
        for (const Entry& entry : key.entries) {
            out += entry.name.empty() ? std::string("@") : quoted(entry.name);
            out += '=';
            switch (entry.type) {
                case Entry::Type::Integer: {
                    char digits[16];
                    // Eight digits with leading zeros: 5 is written as dword:00000005.
                    std::snprintf(digits, sizeof digits, "dword:%08x", unsigned(std::uint32_t(entry.integer)));
                    out += digits;
                    break;
                }
                case Entry::Type::Text:
                    // parse works line by line, so a line break inside a quoted text would cut the
                    // entry in two; the hex form avoids that.
                    out += hasControlCharacter(entry.text) ? hexText(entry.text) : quoted(entry.text);
                    break;
                case Entry::Type::Other: out += entry.text; break;
            }
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

}  // namespace registry::hive
