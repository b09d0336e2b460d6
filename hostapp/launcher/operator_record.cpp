/*
 * Looks up an employee number with a single SELECT without a FROM of its own, so one row comes
 * back even for an unknown number or empty tables. The record is overwritten only once that row is
 * fetched; on failure the caller's copy keeps its old contents. error may be null, record may not.
 */
#include "hostapp/launcher/operator_record.h"

#include "hostapp/database/database.h"
#include "platform/text/gbk.h"

using namespace gbk::literals;

namespace launcher {

bool lookUpOperator(MYSQL* connection, const std::string& employeeNumber, OperatorRecord* record, std::string* error) {
    const std::string number = "'" + hostdb::escape(connection, employeeNumber) + "'";
    // One row: any staff at all, the operator's name (NULL when not on the
    // staff table), any rights of the operator.
    const std::string sql = "SELECT EXISTS(SELECT 1 FROM personnel_file), (SELECT `" + "姓名"_gbk +
                            "` FROM personnel_file WHERE `" + "员工编号"_gbk + "` = " + number +
                            " LIMIT 1), EXISTS(SELECT 1 FROM host_operator_rights WHERE employee_number = " + number +
                            ")";
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
        if (error) *error = "无法读取操作员的资料："_gbk + mysql_error(connection);
        return false;
    }
    MYSQL_RES* result = mysql_store_result(connection);
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    if (!row) {
        if (error) *error = "无法读取操作员的资料："_gbk + mysql_error(connection);
        if (result) mysql_free_result(result);
        return false;
    }
    *record = OperatorRecord{};
    // EXISTS arrives as the text 0 or 1. With staff present but this number in neither table, the
    // row 1, NULL, 0 leaves all three flags false.
    record->staffTableEmpty = row[0] && std::string(row[0]) == "0";
    record->onStaff = row[1] != nullptr;
    if (row[1]) record->name = row[1];
    record->hasRights = row[2] && std::string(row[2]) == "1";
    mysql_free_result(result);
    return true;
}

}  // namespace launcher
