#include "hostapp/services/svc_pick/row_counts.h"

#include "hostapp/services/support/change_counters.h"
#include "hostapp/services/support/support.h"
#include "hostapp/services/svc_pick/scheme_store.h"
#include "platform/text/gbk.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <list>
#include <mutex>
#include <string_view>

namespace pick {
namespace {

// ---------------------------------------------------------------- reading the statement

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

// ---------------------------------------------------------------- the remembered counts

struct Remembered {
    MYSQL* db;
    unsigned long thread;  // a new connection behind the same handle has a new thread id
    std::string statement;
    std::string counters;  // the database and every table's counter when the count was taken
    long long count;
};

constexpr std::size_t kRememberedLimit = 64;

std::mutex& guard() {
    static std::mutex m;
    return m;
}
std::list<Remembered>& remembered() {
    static std::list<Remembered> entries;  // most recently used first
    return entries;
}

struct RememberedScheme {
    MYSQL* db;
    unsigned long thread;
    long long number;
    std::string counters;  // of the scheme tables when it was read
    Scheme scheme;
};

constexpr std::size_t kRememberedSchemeLimit = 16;

std::list<RememberedScheme>& rememberedSchemes() {
    static std::list<RememberedScheme> entries;  // most recently used first
    return entries;
}

// The tables a list scheme is read from.
const std::vector<std::string>& schemeTables() {
    static const std::vector<std::string> tables{"host_list_schemes", "host_list_scheme_columns"};
    return tables;
}

std::vector<std::string> sortedUnique(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The entry `matches` picks, when it was taken under `counters`: moved to
// the front and returned. One taken under other counters is dropped.
// Called with guard() held.
template <typename Entry, typename Matches>
const Entry* recall(std::list<Entry>& entries, const std::string& counters, Matches matches) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!matches(*it)) continue;
        if (it->counters != counters) {
            entries.erase(it);
            return nullptr;
        }
        entries.splice(entries.begin(), entries, it);
        return &entries.front();
    }
    return nullptr;
}

template <typename Entry>
void keep(std::list<Entry>& entries, Entry entry, std::size_t limit) {
    entries.push_front(std::move(entry));
    if (entries.size() > limit) entries.pop_back();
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

ChangeCounters ChangeCounters::read(MYSQL* db) {
    ChangeCounters counters;
    if (!db) return counters;
    // All of them: one row per counted table, and a scan of those few rows
    // costs the server less than looking up a list of names.
    const std::string sql =
        std::string("SELECT DATABASE(), table_name, change_count FROM ") + svc::kChangeCounterTable;
    std::vector<std::vector<std::string>> rows;
    if (!svc::query(db, sql, &rows)) return counters;
    unsigned int status = 0;
    if (mariadb_get_infov(db, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0 || (status & SERVER_STATUS_IN_TRANS))
        return counters;
    counters.usable_ = true;
    counters.database_ = rows.empty() ? std::string() : rows[0][0];
    for (auto& row : rows) counters.values_.emplace_back(std::move(row[1]), std::move(row[2]));
    return counters;
}

std::optional<std::string> ChangeCounters::stamp(const std::vector<std::string>& tables) const {
    if (!usable_ || tables.empty()) return std::nullopt;
    std::string text = database_;
    for (const std::string& table : sortedUnique(tables)) {
        // The name as stored and as written compare by their bytes.
        auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& v) { return v.first == table; });
        if (it == values_.end()) return std::nullopt;
        text += '\n' + it->first + '=' + it->second;
    }
    return text;
}

namespace {

long long rememberedRowCount(MYSQL* db, const std::string& statement,
                             const std::optional<std::vector<std::string>>& tables, const ChangeCounters& read) {
    const std::optional<std::string> counters = tables ? read.stamp(*tables) : std::nullopt;
    if (!counters) return countRows(db, statement);

    const unsigned long thread = mysql_thread_id(db);
    {
        std::lock_guard lock(guard());
        if (const Remembered* known = recall(remembered(), *counters, [&](const Remembered& r) {
                return r.db == db && r.thread == thread && r.statement == statement;
            }))
            return known->count;
    }
    // Counted after the counters were read: a change in between gives a
    // count newer than its counters, which only means one count too many.
    const long long count = countRows(db, statement);
    if (count < 0) return count;
    std::lock_guard lock(guard());
    keep(remembered(), Remembered{db, thread, statement, *counters, count}, kRememberedLimit);
    return count;
}

}  // namespace

long long rememberedRowCount(MYSQL* db, const std::string& statement) {
    if (!db || statement.empty()) return -1;
    const std::optional<std::vector<std::string>> tables = tablesRead(statement);
    if (!tables || tables->empty()) return countRows(db, statement);
    return rememberedRowCount(db, statement, tables, ChangeCounters::read(db));
}

long long rememberedRowCount(MYSQL* db, const std::string& statement, const ChangeCounters& counters) {
    if (!db || statement.empty()) return -1;
    return rememberedRowCount(db, statement, tablesRead(statement), counters);
}

bool rememberedScheme(MYSQL* db, long long number, const ChangeCounters& read, Scheme* scheme) {
    if (!db || number <= 0) return false;
    const std::optional<std::string> counters = read.stamp(schemeTables());
    if (!counters) return load(db, number, scheme);

    const unsigned long thread = mysql_thread_id(db);
    {
        std::lock_guard lock(guard());
        if (const RememberedScheme* known = recall(rememberedSchemes(), *counters, [&](const RememberedScheme& r) {
                return r.db == db && r.thread == thread && r.number == number;
            })) {
            *scheme = known->scheme;
            return true;
        }
    }
    // Only a scheme that was found is kept: a failed read is tried again.
    if (!load(db, number, scheme)) return false;
    std::lock_guard lock(guard());
    keep(rememberedSchemes(), RememberedScheme{db, thread, number, *counters, *scheme}, kRememberedSchemeLimit);
    return true;
}

}  // namespace pick
