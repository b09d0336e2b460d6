// Reading which tables a SELECT statement reads, from its text alone.
#include "hostapp/services/svc_pick/statement_tables.h"

#include "platform/text/gbk.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>

namespace pick {
namespace {

struct Token {
    enum Kind { Word, Quoted, Literal, Symbol } kind;
    std::string text;  // as written; a quoted name without its quotes
    std::string word;  // a word in upper case, for comparing with keywords
};

bool isWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Splits a GBK statement into tokens, as the server reads it on a gbk
// connection (a double-byte character is never taken apart, so a trail byte
// 0x5C is no backslash). False for what this reading does not follow:
// executable comments, unterminated texts, variables, placeholders, a second
// statement.
bool tokenize(const std::string& s, std::vector<Token>* tokens) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '#' || (c == '-' && i + 2 <= n && s[i + 1] == '-' &&
                                (i + 2 == n || std::isspace(static_cast<unsigned char>(s[i + 2]))))) {
            while (i < n && s[i] != '\n') i += gbk::characterLength(s, i);
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            if (i + 2 < n && (s[i + 2] == '!' || s[i + 2] == 'M')) return false;
            const std::size_t end = s.find("*/", i + 2);
            if (end == std::string::npos) return false;
            i = end + 2;
        } else if (c == '\'' || c == '"' || c == '`') {
            const char quote = static_cast<char>(c);
            std::string text;
            ++i;
            bool closed = false;
            while (i < n) {
                const std::size_t length = gbk::characterLength(s, i);
                if (length == 2) {
                    text.append(s, i, 2);
                    i += 2;
                } else if (s[i] == '\\' && quote != '`' && i + 1 < n) {
                    // The backslash escapes the whole next character.
                    const std::size_t escaped = 1 + gbk::characterLength(s, i + 1);
                    text.append(s, i, escaped);
                    i += escaped;
                } else if (s[i] == quote) {
                    if (i + 1 < n && s[i + 1] == quote) {
                        text += quote;
                        i += 2;
                    } else {
                        ++i;
                        closed = true;
                        break;
                    }
                } else {
                    text += s[i++];
                }
            }
            if (!closed) return false;
            tokens->push_back({quote == '`' ? Token::Quoted : Token::Literal, std::move(text), {}});
        } else if (isWordByte(c)) {
            const std::size_t start = i;
            while (i < n && isWordByte(static_cast<unsigned char>(s[i]))) i += gbk::characterLength(s, i);
            const std::string_view written = std::string_view(s).substr(start, i - start);
            tokens->push_back({Token::Word, std::string(written), upper(written)});
        } else if (c == '@' || c == '?' || c == ';') {
            return false;
        } else {
            tokens->push_back({Token::Symbol, std::string(1, static_cast<char>(c)), {}});
            ++i;
        }
    }
    return true;
}

bool isOneOf(const std::string& word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Words that may stand before "(": keywords that open a group or a
// subquery, and functions whose value depends on their arguments alone.
bool mayOpenParenthesis(const std::string& word) {
    return isOneOf(word, {"SELECT", "FROM", "JOIN", "WHERE", "ON", "AND", "OR", "NOT", "XOR", "IN", "EXISTS", "AS",
                          "BY", "HAVING", "UNION", "ALL", "DISTINCT", "ANY", "SOME", "LIKE", "BETWEEN", "IS", "CASE",
                          "WHEN", "THEN", "ELSE", "USING", "INDEX", "KEY", "COUNT", "SUM", "MIN", "MAX", "AVG",
                          "CONCAT", "CONCAT_WS", "LOWER", "UPPER", "LCASE", "UCASE", "TRIM", "LTRIM", "RTRIM",
                          "SUBSTRING", "SUBSTR", "MID", "LEFT", "RIGHT", "LENGTH", "CHAR_LENGTH", "IFNULL",
                          "COALESCE", "IF", "NULLIF", "CAST", "CONVERT", "ABS", "ROUND", "FLOOR", "CEIL", "CEILING",
                          "REPLACE", "LOCATE", "INSTR", "LPAD", "RPAD", "GREATEST", "LEAST", "MOD", "FIELD",
                          "FIND_IN_SET"});
}

// Words whose value changes without any row changing.
bool changesByItself(const std::string& word) {
    return isOneOf(word, {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "LOCALTIME", "LOCALTIMESTAMP",
                          "UTC_DATE", "UTC_TIME", "UTC_TIMESTAMP", "CURRENT_USER", "CURRENT_ROLE", "USER", "NEXT",
                          "PREVIOUS", "WITH", "INTO", "PROCEDURE"});
}

// Words that end the table list of a FROM clause at their level.
bool endsTableList(const std::string& word) {
    return isOneOf(word, {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW",
                          "FOR", "LOCK"});
}

}  // namespace

std::optional<std::vector<std::string>> tablesRead(const std::string& statement) {
    std::vector<Token> tokens;
    if (!tokenize(statement, &tokens) || tokens.empty() || tokens[0].word != "SELECT")
        return std::nullopt;

    std::vector<std::string> tables;
    std::vector<bool> inTableList{false};  // per parenthesis level
    bool expectTable = false;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        const bool qualified = k + 1 < tokens.size() && tokens[k + 1].kind == Token::Symbol && tokens[k + 1].text == ".";
        if (expectTable) {
            expectTable = false;
            if (t.kind == Token::Symbol && t.text == "(") {
                // Only a subquery, whose own FROM is read at its level; a
                // parenthesised join is not followed here.
                if (k + 1 >= tokens.size() || tokens[k + 1].word != "SELECT")
                    return std::nullopt;
                inTableList.push_back(false);
                continue;
            }
            if ((t.kind != Token::Word && t.kind != Token::Quoted) || qualified) return std::nullopt;
            if (t.word == "SELECT") return std::nullopt;
            // The name as written: table names compare by their bytes here.
            tables.push_back(t.text);
            continue;
        }
        if (t.kind == Token::Word) {
            if (changesByItself(t.word)) return std::nullopt;
            if (t.word == "FROM") {
                inTableList.back() = true;
                expectTable = true;
            } else if (t.word == "JOIN" || t.word == "STRAIGHT_JOIN") {
                if (!inTableList.back()) return std::nullopt;
                expectTable = true;
            } else if (endsTableList(t.word)) {
                inTableList.back() = false;
            }
        } else if (t.kind == Token::Symbol) {
            if (t.text == "(") {
                if (k > 0 && tokens[k - 1].kind == Token::Quoted) return std::nullopt;  // a stored function
                if (k > 0 && tokens[k - 1].kind == Token::Word && !mayOpenParenthesis(tokens[k - 1].word))
                    return std::nullopt;
                inTableList.push_back(false);
            } else if (t.text == ")") {
                if (inTableList.size() < 2) return std::nullopt;
                inTableList.pop_back();
            } else if (t.text == "," && inTableList.back()) {
                expectTable = true;
            }
        }
    }
    if (expectTable || inTableList.size() != 1) return std::nullopt;
    return tables;
}

bool takesAnOrder(const std::string& statement, const std::string& table) {
    const std::optional<std::vector<std::string>> tables = tablesRead(statement);
    if (!tables || tables->size() != 1 || tables->front() != table) return false;
    std::vector<Token> tokens;
    if (!tokenize(statement, &tokens)) return false;
    int depth = 0;
    for (const Token& t : tokens) {
        if (t.kind == Token::Symbol && t.text == "(") ++depth;
        if (t.kind == Token::Symbol && t.text == ")") --depth;
        if (depth == 0 && t.kind == Token::Word &&
            isOneOf(t.word, {"ORDER", "LIMIT", "GROUP", "HAVING", "DISTINCT", "DISTINCTROW", "UNION", "EXCEPT",
                             "INTERSECT", "WINDOW", "FOR", "LOCK", "INTO", "PROCEDURE", "OFFSET", "FETCH"}))
            return false;
    }
    return true;
}

}  // namespace pick
