// Escaping and running the host's statements; operators' rights and the titles.
#include "hostapp/database/database.h"
#include "hostapp/database/query.h"

#include "platform/text/gbk.h"

#include <string>

using namespace gbk::literals;

namespace hostdb {

using gbk::fromUtf8;

// The client library needs room for two bytes per input byte and a closing zero: the 7 bytes of
// O'Brien get a buffer of 15, and the result is cut to the 8 actually written.
std::string escape(MYSQL* connection, const std::string& text) {
    std::string escaped(text.size() * 2 + 1, '\0');
    const unsigned long length = mysql_real_escape_string(connection, escaped.data(), text.data(), text.size());
    escaped.resize(length);
    return escaped;
}

void setError(std::string* error, const std::string& gbkText) {
    if (error) *error = gbkText;
}

// mysql_error tells of the latest call on the connection, so this has to run before anything else
// is sent on it.
void setServerError(std::string* error, MYSQL* connection, const char* whatUtf8) {
    if (error) *error = fromUtf8(whatUtf8) + "："_gbk + mysql_error(connection);
}

// A result set, if the statement gives one, is fetched and dropped; left unread, it would make the
// next statement on the connection fail as out of sync.
bool runGbk(MYSQL* connection, const std::string& sqlGbk, std::string* error, const char* whatUtf8) {
    if (mysql_real_query(connection, sqlGbk.data(), sqlGbk.size()) != 0) {
        setServerError(error, connection, whatUtf8);
        return false;
    }
    if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
    return true;
}

// The whole statement is converted, so values already in GBK must not be built into it; such
// statements go through runGbk.
bool runUtf8(MYSQL* connection, const std::string& sqlUtf8, std::string* error, const char* whatUtf8) {
    return runGbk(connection, fromUtf8(sqlUtf8), error, whatUtf8);
}

// Gives the first column of the first row. An empty return is ambiguous without ok: no row and
// NULL leave it true, while a failed statement, or one without a result set, leaves it false.
std::string scalarGbk(MYSQL* connection, const std::string& sqlGbk, bool* ok) {
    if (ok) *ok = false;
    if (!connection || mysql_real_query(connection, sqlGbk.data(), sqlGbk.size()) != 0) return {};
    MYSQL_RES* result = mysql_store_result(connection);
    if (!result) return {};
    if (ok) *ok = true;
    std::string value;
    if (MYSQL_ROW row = mysql_fetch_row(result)) {
        unsigned long* lengths = mysql_fetch_lengths(result);
        // The length is passed along so that a value holding a zero byte is not cut short.
        if (mysql_num_fields(result) > 0 && row[0]) value.assign(row[0], lengths[0]);
    }
    mysql_free_result(result);
    return value;
}

std::string q(MYSQL* connection, const std::string& gbkText) { return "'" + escape(connection, gbkText) + "'"; }
std::string quoteUtf8(MYSQL* connection, const std::string& utf8Text) { return q(connection, fromUtf8(utf8Text)); }

bool setRights(MYSQL* c, const std::string& employeeNumber, const std::string& menuNumber,
               const std::string& rightsText, std::string* error) {
    // Tested before the statement is built, because q already needs the connection to escape.
    if (!c) {
        setError(error, "没有数据库连接。"_gbk);
        return false;
    }
    const std::string sql = "INSERT INTO host_operator_rights (employee_number, menu_number, rights_text) VALUES (" +
                            q(c, employeeNumber) + "," + q(c, menuNumber) + "," + q(c, rightsText) +
                            ") ON DUPLICATE KEY UPDATE rights_text = VALUES(rights_text)";
    return runGbk(c, sql, error, "写入操作员权限失败");
}

std::string mainTitle(MYSQL* connection) {
    return scalarGbk(connection, "SELECT value FROM host_settings WHERE name = 'main_title'");
}

std::string subTitle(MYSQL* connection, const std::string& menuNumber) {
    // scalarGbk would also accept a null connection, but its argument calls q first; mainTitle
    // quotes nothing and needs no such test.
    if (!connection) return {};
    return scalarGbk(connection, "SELECT sub_title FROM host_menus WHERE menu_number = " + q(connection, menuNumber));
}

}  // namespace hostdb
