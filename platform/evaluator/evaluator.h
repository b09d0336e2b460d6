#pragma once
// The expression evaluator: expression text in, value text out.
//
// The result is empty when the expression is not valid; syntax alone decides
// that. A valid expression whose value is not finite (a division by zero)
// still gives a non-empty result, "inf", "-inf" or "nan", which the report
// reads as "not a number". A finite value is written in C locale with up to
// 15 significant digits ("9", "0.5", "-3.25"; a magnitude of 1e15 or more, or
// below 1e-4, in exponent form such as "1e+20"), whatever the process locale.
//
// The language is plain arithmetic, the one the formula dialogs promise:
//   - numbers: decimal digits with an optional "." and fraction ("12", "0.5",
//     ".5", "5."); no sign of their own, no exponent, no thousands separator;
//   - binary "+", "-", "*", "/" with the usual precedence, left to right;
//   - one sign before an operand ("-3", "2*-3", "5--3"; not "--3");
//   - parentheses nested to any depth;
//   - blanks (spaces, tabs, line breaks) anywhere between tokens.
// Everything else makes the expression invalid: names (there are no variables,
// constants or functions), "^", comparisons, "?:", "," and any byte outside
// ASCII. So a report cell whose text is not a number ("2006年1月5日", "1,234",
// "12:30") makes the expression it is put into invalid instead of giving some
// unrelated value. Two operands with only blanks between them (" 5 5") are
// invalid, as are "5+" and "( 5".
#include <string>
#include <string_view>

namespace evaluator {

// Never throws.
std::string evaluate(std::string_view expression);

}  // namespace evaluator
