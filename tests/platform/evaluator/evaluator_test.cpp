// The expression evaluator: which texts are valid and what they give.
#include "platform/evaluator/evaluator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

namespace {

struct Case {
    std::string expression;
    std::string expected;  // "" = not valid
};

TEST(Evaluator, ArithmeticAndItsValues) {
    const Case cases[] = {
        {"(1+2)*3", "9"},
        {"2+3*4", "14"},
        {"7-2-1", "4"},  // left to right
        {"8/2/2", "2"},
        {"-3.25", "-3.25"},
        {"2*-3", "-6"},
        {"5--3", "8"},  // a cell holding "-3" put after "5-"
        {"+4", "4"},
        {".5+5.", "5.5"},
        {"0.1+0.2", "0.3"},  // 15 significant digits
        {"1/3", "0.333333333333333"},
        {"0*-1", "0"},  // never "-0"
        {"((((1))))", "1"},
        {" 5 *\t2 ", "10"},
        {"5\n+\r\n1", "6"},
        {"100000000000000", "100000000000000"},
        {"123456789012345678", "1.23456789012346e+17"},
        {"1/0", "inf"},  // not finite, still valid
        {"-1/0", "-inf"},
        {"0/0", "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluator::evaluate(c.expression), c.expected) << c.expression;
}

TEST(Evaluator, FormulaChecksAfterTheDialogsReduction) {
    // Each reference "[...]" of a formula has been replaced by " 5".
    const Case cases[] = {
        {" 5* 5", "25"},          // [数量]*[单价]
        {" 5+", ""},              // [数量]+
        {" 5 5", ""},             // [数量][数量]
        {" 5*2", "10"},           // [不存在的列]*2
        {"( 5", ""},              // ([a]
        {" 5*12(52+13)", ""},     // a number before "(" is no product
        {"]a[", ""},              // a "]" before "[": no reduction possible
    };
    for (const Case& c : cases) EXPECT_EQ(evaluator::evaluate(c.expression), c.expected) << c.expression;
}

TEST(Evaluator, TextOutsidePlainArithmeticIsNotValid) {
    const std::string invalid[] = {
        "", "   ", "()", "5+", "*5", "1.2.3",
        "a", "x+1", "_pi", "sin(0)", "min(1,2)",  // no names
        "2^3", "1<2", "1==1", "1&&1", "1?2:3", "a=1",
        "--3", "+-3", "1e3", "0x10", "inf", "nan",
        "1,234*2", "1,2",  // muparser would take the last of a comma list
        "12:30", "2006年1月5日", std::string("5\0+1", 4),
    };
    for (const std::string& text : invalid) EXPECT_EQ(evaluator::evaluate(text), "") << text;
}

TEST(Evaluator, NeverThrowsOnHugeInput) {
    std::string deep = std::string(50000, '(') + "1" + std::string(50000, ')');
    std::string result;
    EXPECT_NO_THROW(result = evaluator::evaluate(deep));
    EXPECT_TRUE(result == "1" || result.empty()) << result;
    EXPECT_NO_THROW(evaluator::evaluate(std::string(200000, '1')));
}

// A decimal comma in the process locale changes neither what is read nor
// what is written.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(Evaluator, IgnoresTheProcessLocale) {
    std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::string cLocale = std::setlocale(LC_NUMERIC, nullptr);
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    for (const char* name : commaLocales)
        if (std::setlocale(LC_NUMERIC, name)) break;

    EXPECT_EQ(evaluator::evaluate("0.5+1"), "1.5");
    EXPECT_EQ(evaluator::evaluate("1/4"), "0.25");
    EXPECT_EQ(evaluator::evaluate("0,5"), "");
    EXPECT_EQ(evaluator::evaluate("1000*1000"), "1000000");

    std::setlocale(LC_NUMERIC, cLocale.c_str());
    std::locale::global(before);
}

}  // namespace
