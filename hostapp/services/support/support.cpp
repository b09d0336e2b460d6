#include "hostapp/services/support/support.h"

namespace svc {

const char* returnText(std::string& slot, std::string value) {
    slot = std::move(value);
    return slot.c_str();
}

std::string quote(MYSQL* connection, const std::string& value) {
    std::string out(value.size() * 2 + 1, '\0');
    unsigned long n = connection
                          ? mysql_real_escape_string(connection, out.data(), value.data(), value.size())
                          : mysql_escape_string(out.data(), value.data(), value.size());
    out.resize(n);
    return "'" + out + "'";
}

bool execute(MYSQL* connection, const std::string& statement) {
    if (!connection) return false;
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0) return false;
    // Drain any result so the connection stays usable.
    if (MYSQL_RES* r = mysql_store_result(connection)) mysql_free_result(r);
    return true;
}

bool query(MYSQL* connection, const std::string& statement, std::vector<std::vector<std::string>>* rows,
           std::vector<std::string>* columns) {
    if (!connection) return false;
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0) return false;
    MYSQL_RES* result = mysql_store_result(connection);
    if (!result) return mysql_field_count(connection) == 0;
    const unsigned n = mysql_num_fields(result);
    if (columns) {
        columns->clear();
        MYSQL_FIELD* fields = mysql_fetch_fields(result);
        for (unsigned i = 0; i < n; ++i) columns->emplace_back(fields[i].name, fields[i].name_length);
    }
    if (rows) rows->clear();
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        unsigned long* lengths = mysql_fetch_lengths(result);
        if (!rows) continue;
        std::vector<std::string> r;
        r.reserve(n);
        for (unsigned i = 0; i < n; ++i) r.emplace_back(row[i] ? std::string(row[i], lengths[i]) : std::string());
        rows->push_back(std::move(r));
    }
    mysql_free_result(result);
    return true;
}

std::string scalar(MYSQL* connection, const std::string& statement, const std::string& fallback) {
    std::vector<std::vector<std::string>> rows;
    if (!query(connection, statement, &rows) || rows.empty() || rows[0].empty()) return fallback;
    return rows[0][0];
}

}  // namespace svc
