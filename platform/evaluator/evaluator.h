#pragma once
// The expression evaluator: expression text in, value text out.
//
// The result is empty when the expression is not valid; syntax alone decides
// that. A valid expression whose value is not finite (a division by zero)
// still gives a non-empty result, "inf", "-inf" or "nan", which the report
// reads as "not a number". A finite value is written in C locale with up to
// 15 significant digits ("9", "0.5", "-3.25").
#include <string>
#include <string_view>

namespace evaluator {

std::string evaluate(std::string_view expression);

}  // namespace evaluator
