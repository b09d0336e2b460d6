#include "evaluator.h"

#include <muParser.h>

#include <charconv>
#include <cmath>
#include <exception>

namespace evaluator {
namespace {

// The arithmetic language of the header. muparser itself knows much more
// (functions, constants, "^", comparisons, "?:", comma-separated lists whose
// last value wins); whatever is not plain arithmetic is refused here, before
// muparser sees it.
bool inLanguage(std::string_view expression) {
    for (char c : expression) {
        bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == '*' || c == '/' ||
                       c == '(' || c == ')' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!allowed) return false;
    }
    return true;
}

std::string format(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) value = 0;  // no "-0"
    char text[64];
    // to_chars is locale-independent: always "." as the decimal point.
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    return std::string(text, result.ptr);
}

}  // namespace

std::string evaluate(std::string_view expression) {
    if (!inLanguage(expression)) return {};
    try {
        // muparser reads numbers through its own C-locale stream, so
        // LC_NUMERIC and the global C++ locale do not change what "0.5" means.
        thread_local mu::Parser parser;
        parser.SetExpr(std::string(expression));
        return format(parser.Eval());
    } catch (const mu::ParserError&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace evaluator
