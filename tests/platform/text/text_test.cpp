#include "platform/text/gbk.h"
#include "platform/text/number.h"

#include <gtest/gtest.h>

#include <QString>
#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <string>

using namespace gbk::literals;

namespace {

// GBK to UTF-8 by iconv itself, with the converter's rule for what it
// refuses: U+FFFD, for a lead byte and a trail byte together or one byte.
std::string byIconv(const std::string& text) {
    const iconv_t cd = iconv_open("UTF-8", "GBK");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out;
    char* in = const_cast<char*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        char buffer[64];
        char* o = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &left, &o, &room);
        out.append(buffer, std::size_t(o - buffer));
        if (r != std::size_t(-1) || errno == E2BIG) continue;
        out += "\xEF\xBF\xBD";
        const std::size_t skip =
            left >= 2 && gbk::isLeadByte(static_cast<unsigned char>(in[0])) && gbk::isTrailByte(static_cast<unsigned char>(in[1])) ? 2 : 1;
        in += skip;
        left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace

TEST(NumberValue, NumberATextBeginsWith) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12abc", 12},  {"-3", -3},       {"1,234", 1},    {"", 0},        {"abc", 0},    {"  42", 42},
        {"+7", 7},      {"2.5", 2.5},     {".5", 0.5},     {"5.", 5},      {"-", 0},      {".", 0},
        {"-.x", 0},     {"2.5e2x", 250},  {"3e", 3},       {"3e+", 3},     {"1e-2", 0.01}, {"1e999", 0},
        {"nan", 0},     {"inf", 0},       {"0x10", 0},     {"007", 7},     {"1.2.3", 1.2}, {"１２", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(text::numberValue(c.text), c.value) << c.text;
}

TEST(NumberValue, SameInEveryLocale) {
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string previous = saved ? saved : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_DOUBLE_EQ(text::numberValue("2.5"), 2.5);
        EXPECT_DOUBLE_EQ(text::numberValue("2,5"), 2);
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(GbkCut, NeverSplitsACharacter) {
    // "会议" is four GBK bytes; "a会" three.
    const struct {
        const char* utf8;
        std::size_t maxBytes;
        const char* kept;
    } cases[] = {
        {"会议", 4, "会议"}, {"会议", 3, "会"}, {"会议", 1, ""}, {"a会议", 2, "a"},
        {"a会议", 3, "a会"}, {"", 5, ""},       {"abc", 0, ""},  {"例会abc", 6, "例会ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gbk::prefixWithin(gbk::fromUtf8(c.utf8), c.maxBytes), gbk::fromUtf8(c.kept))
            << c.utf8 << " " << c.maxBytes;
        EXPECT_EQ(gbk::prefixWithin(QString::fromUtf8(c.utf8), c.maxBytes), QString::fromUtf8(c.kept))
            << c.utf8 << " " << c.maxBytes;
    }
    // A lone lead byte at the end stands alone and counts one byte.
    EXPECT_EQ(gbk::prefixWithin(std::string("ab\xB0"), 3), std::string("ab\xB0"));
    // A character outside GBK (an emoji, a surrogate pair) becomes "?" and stays whole.
    const QString emoji = QString::fromUtf8("a\xF0\x9F\x98\x80");
    EXPECT_EQ(gbk::prefixWithin(emoji, 1), QString("a"));
    EXPECT_EQ(gbk::prefixWithin(emoji, 2), emoji);
}

// ASCII takes a shorter way to a QString than the converter; both must give
// the same text, and only ASCII may take it.
TEST(GbkToQString, EveryTextAsTheConverterGivesIt) {
    const std::string texts[] = {"", "abc 123", std::string("a\0b", 3), "\x7f\x01\t\n", "2006年1月5日"_gbk,
                                 "a会b"_gbk, std::string("\x80"), std::string("x\xFF"), std::string("ab\xB0")};
    for (const std::string& text : texts) {
        const std::string utf8 = byIconv(text);
        EXPECT_EQ(gbk::toUtf8(text), utf8);
        EXPECT_EQ(gbk::toQString(text), QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))) << utf8;
        EXPECT_EQ(gbk::fromQString(gbk::toQString(text)), gbk::fromUtf8(utf8)) << utf8;
    }
}

// The table gives what the converter gives, for every byte and every pair of
// bytes, alone, after a character, before a lone lead byte and before one
// that stands alone: that covers every way a character can start and end.
// Both ways out of it, to Qt text and to UTF-8 (also after a text already
// there), and both against iconv itself.
TEST(GbkToQString, EveryByteAndEveryPairAsTheConverterGivesThem) {
    int differ = 0;
    auto check = [&](const std::string& text) {
        const std::string expected = byIconv(text);
        std::string appended = "x";
        gbk::appendUtf8(&appended, text);
        const QString got = gbk::toQString(text);
        if (got == QString::fromUtf8(expected.data(), qsizetype(expected.size())) && gbk::toUtf8(text) == expected &&
            appended == "x" + expected)
            return;
        if (++differ <= 10) {
            std::string bytes;
            for (unsigned char c : text) bytes += " " + std::to_string(c);
            ADD_FAILURE() << "bytes" << bytes << ": " << got.toStdString() << " / " << gbk::toUtf8(text)
                          << " instead of " << expected;
        }
    };
    for (int a = 0; a < 256; ++a) {
        const std::string one(1, char(a));
        check(one);
        check("x" + one);
        check("\x81" + one);
        for (int b = 0; b < 256; ++b) {
            const std::string two = one + char(b);
            check(two);
            check("x" + two);
            check(two + "\x81");
            check(two + "y");
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST(GbkLiteral, IsTheGbkFormOfTheSource) {
    EXPECT_EQ("全年"_gbk, std::string("\xC8\xAB\xC4\xEA"));
    EXPECT_EQ(gbk::toUtf8("全年"_gbk), std::string("全年"));
}

// UTF-8 to GBK gives only what MariaDB's gbk holds: a character without a
// GBK form there becomes "?" — "€" too, which the converter's code page
// gives as the lone byte 0x80 and the server refuses — and none is dropped.
// Stored bytes read as before: 0x80 still reads as "€".
TEST(GbkFromUtf8, OnlyWhatTheServersGbkHolds) {
    const struct {
        const char* name;
        std::string utf8;
        std::string gbk;
    } cases[] = {
        {"ASCII", "abc", "abc"},
        {"Chinese", "价格会议", "\xBC\xDB\xB8\xF1\xBB\xE1\xD2\xE9"},
        {"euro sign", "价格 €5 会议", "\xBC\xDB\xB8\xF1 ?5 \xBB\xE1\xD2\xE9"},
        {"euro sign alone and at the end", "€", "?"},
        {"euro beside a pair whose trail is 0x80", "\xE4\xB8\x82€", "\x81\x40?"},
        {"emoji", "a\xF0\x9F\x98\x80", "a?"},
        {"tag character, which the converter drops",
         "a\xF3\xA0\x80\x81"
         "b",
         "a?b"},
        {"last tag character", "\xF3\xA0\x81\xBF", "?"},
        {"pair with trail 0x80 (U+4E90)", "\xE4\xBA\x90", "\x81\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(gbk::fromUtf8(c.utf8), c.gbk) << c.name;
    EXPECT_EQ(gbk::toUtf8("\x80"), "€");
    EXPECT_EQ(gbk::fromQString(QString::fromUtf8("报价€")), gbk::fromUtf8("报价") + "?");
    EXPECT_EQ(gbk::byteLength(QString::fromUtf8("€")), 1u);
}
