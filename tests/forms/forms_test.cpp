// The stored forms of a schedule entry: one table of stored texts and the
// reading each must get, run against the reader every part of the system
// uses (forms::readDate, forms::readTime) and against the date key the
// server computes (the generated column of zg_rc and the expression svc_pick
// orders by where that column is missing).
#include "forms/date_order.h"
#include "forms/stored_forms.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QDate>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using testsupport::g;
using testsupport::u;

struct DateCase {
    const char* text;                 // as stored (UTF-8 here)
    std::optional<forms::Date> date;  // the reading; none = no date
};

// Blanks (spaces) around a date are no part of it; leading zeros are read;
// everything else that is not year 年 month 月 day 日 of a real day is no date.
const DateCase kDates[] = {
    {"2006年1月5日", forms::Date{2006, 1, 5}},
    {"2006年12月28日", forms::Date{2006, 12, 28}},
    {"2006年01月05日", forms::Date{2006, 1, 5}},
    {"2006年1月5日 ", forms::Date{2006, 1, 5}},
    {" 2006年1月5日", forms::Date{2006, 1, 5}},
    {"  2004年2月29日  ", forms::Date{2004, 2, 29}},
    {"2000年2月29日", forms::Date{2000, 2, 29}},
    {"999年1月1日", forms::Date{999, 1, 1}},
    {"1年1月1日", forms::Date{1, 1, 1}},
    {"9999年12月31日", forms::Date{9999, 12, 31}},
    {"2006年2月29日", std::nullopt},
    {"1900年2月29日", std::nullopt},
    {"2006年2月30日", std::nullopt},
    {"2006年4月31日", std::nullopt},
    {"2006年13月1日", std::nullopt},
    {"2006年0月1日", std::nullopt},
    {"2006年1月0日", std::nullopt},
    {"0年1月1日", std::nullopt},
    {"2006年001月5日", std::nullopt},
    {"20060年1月5日", std::nullopt},
    {"99999999999年1月1日", std::nullopt},
    {"2006 年1月5日", std::nullopt},
    {"\t2006年1月5日", std::nullopt},
    {"２００６年１月５日", std::nullopt},
    {"2006-01-05", std::nullopt},
    {"2006年1月", std::nullopt},
    {"2006年1月5日x", std::nullopt},
    {"x2006年1月5日", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
};

struct TimeCase {
    const char* text;
    std::optional<int> minutes;  // after midnight; none = no time
};

// Blanks around a time are no part of it; the hour may have one digit, the
// minute has two.
const TimeCase kTimes[] = {
    {"09:30", 570},
    {"00:00", 0},
    {"23:59", 1439},
    {"9:30", 570},
    {" 09:30 ", 570},
    {"09:30 ", 570},
    {" 9:30", 570},
    {"24:00", std::nullopt},
    {"09:60", std::nullopt},
    {"9:5", std::nullopt},
    {"09:5", std::nullopt},
    {"093:00", std::nullopt},
    {"0930", std::nullopt},
    {"09.30", std::nullopt},
    {"09:30:00", std::nullopt},
    {"09 : 30", std::nullopt},
    {"-1:30", std::nullopt},
    {"１０:３０", std::nullopt},
    {"\t09:30", std::nullopt},
    {"", std::nullopt},
};

std::string keyOf(const forms::Date& d) {
    char key[16];
    std::snprintf(key, sizeof key, "%04d%02d%02d", d.year, d.month, d.day);
    return key;
}

}  // namespace

TEST(StoredForms, DatesReadAsTheDayTheyName) {
    for (const DateCase& c : kDates) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const std::optional<forms::Date> read = forms::readDate(g(c.text));
        EXPECT_EQ(read.has_value(), c.date.has_value());
        if (read && c.date) {
            EXPECT_EQ(keyOf(*read), keyOf(*c.date));
        }
        const QDate day = forms::readQDate(g(c.text));
        EXPECT_EQ(day, c.date ? QDate(c.date->year, c.date->month, c.date->day) : QDate());
    }
    // Every date written reads back as itself, in the form without leading zeros.
    for (const QDate& d : {QDate(2006, 1, 5), QDate(1900, 2, 28), QDate(2099, 12, 31), QDate(2000, 10, 1)}) {
        EXPECT_EQ(forms::readQDate(forms::storedDate(d)), d);
    }
    EXPECT_EQ(u(forms::storedDate(QDate(2006, 1, 5))), "2006年1月5日");
    EXPECT_EQ(u(forms::storedDate(forms::Date{2006, 12, 28})), "2006年12月28日");
}

TEST(StoredForms, TimesReadAsTheMinuteTheyName) {
    for (const TimeCase& c : kTimes) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(forms::readTime(g(c.text)), c.minutes);
    }
    for (int minutes : {0, 5, 570, 1439}) EXPECT_EQ(forms::readTime(forms::storedTime(minutes)), minutes);
    EXPECT_EQ(forms::storedTime(570), "09:30");
    EXPECT_EQ(forms::storedTime(8, 0), "08:00");
}

// The server's key reads every text of the table as the reader does: a date's
// key is its yyyymmdd, blanks around it trimmed. The generated column and
// the bare expression agree, and no text makes an insert fail or warn.
TEST(StoredForms, TheServersDateKeyReadsTheTextsAsTheReaderDoes) {
    testsupport::TestDatabase db;
    db.exec("SET SESSION sql_mode = 'STRICT_ALL_TABLES'");
    for (const DateCase& c : kDates) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        db.exec(std::string("INSERT INTO zg_rc (`职工编号`, `日志日期`) VALUES ('forms', '") + c.text + "')");
        EXPECT_EQ(db.scalar("SHOW COUNT(*) WARNINGS"), "0");
        const auto row = db.query(std::string("SELECT `") + forms::kDateOrderColumnUtf8 + "`, " +
                                  forms::dateOrderKeyUtf8("`日志日期`") + " FROM zg_rc WHERE id = LAST_INSERT_ID()");
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(row[0][0], row[0][1]);
        if (c.date) {
            EXPECT_EQ(row[0][0], keyOf(*c.date));
        }
    }
    // The key orders the dates of the table as the days they name.
    const auto keys =
        db.query(std::string("SELECT `日志日期` FROM zg_rc ORDER BY `") + forms::kDateOrderColumnUtf8 + "`, id");
    QDate previous;
    for (const auto& r : keys) {
        const QDate day = forms::readQDate(g(r[0]));
        if (!day.isValid()) continue;
        if (previous.isValid()) {
            EXPECT_LE(previous, day) << r[0];
        }
        previous = day;
    }
}

TEST(StoredForms, FlagsKindsAndTheirNames) {
    struct FlagCase {
        const char* text;
        bool on;
    } flags[] = {{"真", true}, {"假", false}, {" 真 ", true}, {"", false}, {"真真", false}, {"1", false}};
    for (const FlagCase& c : flags) EXPECT_EQ(forms::readFlag(g(c.text)), c.on) << c.text;
    EXPECT_EQ(u(forms::storedFlag(true)), "真");
    EXPECT_EQ(u(forms::storedFlag(false)), "假");
    EXPECT_STREQ(forms::storedFlagUtf8(true), "真");

    struct KindCase {
        const char* text;
        std::optional<forms::Kind> kind;
        const char* name;  // kindNameOf
    } kinds[] = {
        {"0", forms::Kind::Work, "工作事务"},
        {"1", forms::Kind::Personal, "个人事务"},
        {" 1 ", forms::Kind::Personal, "个人事务"},
        {"2", std::nullopt, "2"},
        {"01", std::nullopt, "01"},
        {"", std::nullopt, ""},
    };
    for (const KindCase& c : kinds) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(forms::readKind(g(c.text)), c.kind);
        EXPECT_EQ(u(std::string(forms::kindNameOf(g(c.text)))), c.name);
    }
    EXPECT_EQ(forms::storedKind(forms::Kind::Work), "0");
    EXPECT_EQ(forms::storedKind(forms::Kind::Personal), "1");
    EXPECT_STREQ(forms::kindItemsUtf8(), "工作事务\n个人事务");
    EXPECT_EQ(forms::kTitleBytes, 30u);
}
