// The escaping rule against the server, exhaustively: every GBK double-byte
// pair and every single byte, alone and next to quotes and backslashes, goes
// into a literal; the server must read each literal back as exactly the text
// (valid GBK) or at least end it where it ends (a stray lead byte), so that no
// input can close the literal early or swallow what follows it.
#include "store/escape.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <mysql.h>

#include <cstdio>
#include <string>
#include <vector>

using testsupport::hexDump;

namespace {

// Whole GBK characters only: ASCII, or a lead byte 0x81-0xFE with a trail
// byte 0x40-0xFE other than 0x7F.
bool isWholeGbk(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) continue;
        if (c == 0x80 || c == 0xFF || i + 1 >= text.size()) return false;
        const unsigned char t = static_cast<unsigned char>(text[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
    }
    return true;
}

TEST(EscapeOnServer, EveryGbkPairAndByteNextToQuotesAndBackslashes) {
    std::vector<std::string> cores;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) cores.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    for (int byte = 0; byte <= 0xFF; ++byte) cores.push_back(std::string(1, static_cast<char>(byte)));
    // Each core alone and beside the characters that end or escape a literal.
    const std::vector<std::pair<std::string, std::string>> contexts = {
        {"", ""}, {"'", ""}, {"", "'"}, {"\\", ""}, {"", "\\"}, {"'", "'"}, {"\\", "\\"},
    };

    testsupport::TestDatabase db;
    MYSQL* mysql = db.mysql();
    std::vector<std::string> inputs;
    for (const std::string& core : cores)
        for (const auto& [before, after] : contexts) inputs.push_back(before + core + after);

    int failures = 0;
    constexpr std::size_t kBatch = 500;  // one statement reads back this many literals
    for (std::size_t from = 0; from < inputs.size(); from += kBatch) {
        const std::size_t to = std::min(inputs.size(), from + kBatch);
        std::string sql = "SELECT ";
        for (std::size_t i = from; i < to; ++i) sql += "HEX('" + store::escapeValue(inputs[i]) + "'), ";
        sql += "'end'";
        if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
            ADD_FAILURE() << "inputs " << from << ".." << to << ": " << mysql_error(mysql);
            ++failures;
            continue;
        }
        MYSQL_RES* result = mysql_store_result(mysql);
        MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
        if (!row || mysql_num_fields(result) != to - from + 1 || std::string(row[to - from]) != "end") {
            ADD_FAILURE() << "inputs " << from << ".." << to << " did not end where they end";
            ++failures;
        } else {
            for (std::size_t i = from; i < to; ++i) {
                if (!isWholeGbk(inputs[i])) continue;  // the server may replace a stray byte; the literal held
                if (!row[i - from] || hexDump(inputs[i], true) != row[i - from]) {
                    if (++failures <= 10) ADD_FAILURE() << "input " << hexDump(inputs[i], true) << " read back as " << row[i - from];
                }
            }
        }
        if (result) mysql_free_result(result);
    }
    EXPECT_EQ(inputs.size(), 169372u);
    EXPECT_EQ(failures, 0);
    std::fprintf(stderr, "escaping checked on the server: %zu inputs, %d failures\n", inputs.size(), failures);
}

}  // namespace
