#pragma once
// GBK texts. Inside the module and the host libraries every text is a
// std::string of GBK bytes; Qt sees UTF-16 only inside platform/ui. The
// conversions live here, with the helpers for GBK character boundaries: a lead
// byte 0x81-0xFE followed by a trail byte 0x40-0xFE (except 0x7F) is one
// character, every other byte stands alone.
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace gbk {

// UTF-8 to GBK and back. A character that has no GBK form becomes "?" —
// GBK as MariaDB's gbk holds it: ASCII and pairs of a lead and a trail byte,
// so also "€", which the converter's code page would give as the lone byte
// 0x80 (reading keeps that byte's "€": stored data reads as before); a
// broken byte sequence becomes U+FFFD on the way to UTF-8. GBK to UTF-8 goes
// through the table of toQString below (what the converter gives, character
// for character); appendUtf8 adds the UTF-8 form to a text already there,
// for writers that put a whole file together in one buffer.
std::string fromUtf8(std::string_view utf8);
std::string toUtf8(std::string_view gbk);
void appendUtf8(std::string* out, std::string_view gbk);

// GBK bytes to Qt text and back. toQString gives what toUtf8 gives, read as
// UTF-8, through a table filled once from the same converter: ASCII runs
// are copied as they are, every other character is one lookup.
QString toQString(std::string_view gbk);
std::string fromQString(const QString& text);

constexpr bool isLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool isTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Length in bytes (1 or 2) of the character that starts at pos. A lead byte at
// the end of the text, or one not followed by a trail byte, stands alone.
std::size_t characterLength(std::string_view text, std::size_t pos);

// The longest start of a GBK text of at most maxBytes bytes that ends on a
// character boundary.
std::string_view prefixWithin(std::string_view text, std::size_t maxBytes);

// The same cut for a Qt text: the longest start whose GBK form takes at most
// maxBytes bytes, never splitting a character (or a surrogate pair).
QString prefixWithin(const QString& text, std::size_t maxBytes);

// Number of GBK bytes a Qt text takes.
std::size_t byteLength(const QString& text);

namespace literals {
// "全年"_gbk: the GBK bytes of a UTF-8 source literal.
std::string operator""_gbk(const char* utf8, std::size_t length);
}  // namespace literals

}  // namespace gbk
