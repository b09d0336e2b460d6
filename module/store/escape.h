#pragma once
// Escaping of texts that go into statements.
#include <string>
#include <utility>

namespace store {

class EscapedText;

// Doubles every single quote and every backslash of a user-typed text, walking
// it by GBK characters so that a double-byte character whose trail byte is a
// quote or backslash byte stays whole. "%" and "_" pass unchanged. Traces
// "001_pagerlib_2001_003" first.
EscapedText EscapeSqlText(const std::string& text);

// A user-typed text as EscapeSqlText returned it. Nothing else makes one, so a
// statement that takes it cannot be given a text that was not escaped.
class EscapedText {
public:
    const std::string& text() const { return text_; }

private:
    explicit EscapedText(std::string text) : text_(std::move(text)) {}
    friend EscapedText EscapeSqlText(const std::string& text);

    std::string text_;
};

// The same rule without the trace, for values taken from the database or from
// list rows.
std::string escapeValue(const std::string& text);

}  // namespace store
