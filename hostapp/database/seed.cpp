// The host's initial data: settings, the menu, message texts, the standard list scheme.
#include "hostapp/database/database.h"
#include "hostapp/database/query.h"

#include "hostapp/database/standard_scheme.h"

#include "platform/text/gbk.h"

#include <string>

using namespace gbk::literals;

namespace hostdb {
namespace {

// One row of host_messages. seedHostData pastes the fields into SQL between single quotes as they
// stand, so none may hold a single quote or a backslash.
struct Message {
    const char* code;
    const char* icon;
    const char* buttons;
    const char* caption;
    const char* text;
};

const Message kMessages[] = {
    {"001_002_00001", "error", "ok", "错误", "没有连接到数据库，无法显示列表。"},
    {"001_002_00008", "information", "ok", "提示", "没有可以显示的查询语句。"},
    {"001_002_00016", "warning", "ok", "提示", "没有选择列表方案，无法显示列表。"},
    {"001_008_00001", "warning", "ok", "提示", "所选的行没有对应的日程，或日程的内容无法读取。"},
    {"001_008_00002", "information", "ok", "提示", "请先在列表中选择要修改的日程。"},
    {"001_008_00003", "information", "ok", "提示", "请先在列表中选择要删除的日程。"},
    {"001_008_00004", "warning", "ok", "提示", "该日程已不存在，可能已被他人删除。"},
    {"001_008_00007", "information", "ok", "提示", "请先在列表中选择要查看的日程。"},
    {"001_1000_00022", "information", "ok", "提示", "保存成功。"},
    {"001_1000_00023", "error", "ok", "错误", "保存失败。"},
    {"001_1000_00024", "information", "ok", "提示", "删除成功。"},
    {"001_1000_00025", "error", "ok", "错误", "删除失败。"},
    {"001_1000_00026", "question", "yesno", "询问", "确定要删除选中的日程吗？"},
    {"001_1000_00056", "warning", "ok", "提示", "您没有使用此模块的权限。"},
    {"001_1000_00057", "warning", "ok", "提示", "您没有使用此功能的权限。"},
    {"001_1000_00060", "warning", "ok", "提示", "以下内容填写不正确："},
};

// Ties three statements of seedHostData together: the scheme row, its column rows and the list's
// default row all carry this number.
constexpr int kStandardSchemeNumber = 1;

}  // namespace

// Builds all the statements first, then runs them in order over `c` and stops at the first
// failure. INSERT IGNORE skips a row that would repeat a unique key, so a row already stored keeps
// its values and a text edited here does not replace it.
bool seedHostData(MYSQL* c, std::string* error) {
    if (!c) {
        setError(error, "没有数据库连接。"_gbk);
        return false;
    }
    std::string messages = "INSERT IGNORE INTO host_messages (message_code, icon, buttons, caption, text) VALUES ";
    for (const Message& m : kMessages) {
        // `m` refers into the array, so its address tells the first row, which gets no comma
        // before it. With a copy as loop variable the test would not work.
        if (&m != kMessages) messages += ",";
        messages += "('" + std::string(m.code) + "','" + m.icon + "','" + m.buttons + "','" + m.caption + "','" +
                    m.text + "')";
    }
    std::string columns =
        "INSERT IGNORE INTO host_list_scheme_columns (scheme_number, position, field_name, title, width, alignment) "
        "VALUES ";
    int position = 1;
    for (const hostdb::StandardSchemeColumn& column : hostdb::kStandardSchemeColumns) {
        if (position > 1) columns += ",";
        // Numbers the columns from 1 in array order: the first row comes out as
        // (1,1,'id','编号',50,'right').
        columns += "(" + std::to_string(kStandardSchemeNumber) + "," + std::to_string(position++) + ",'" +
                   column.field + "','" + column.title + "'," + std::to_string(column.width) + ",'" +
                   column.alignment + "')";
    }
    const std::string scheme = std::to_string(kStandardSchemeNumber);
    // The default row at the end spells out its list key '008_001'; it has to stay equal to
    // kStandardSchemeListKey, which the scheme row uses.
    const std::string statements[] = {
        "INSERT IGNORE INTO host_settings (name, value) VALUES ('main_title', '协同办公自动化系统')",
        "INSERT IGNORE INTO host_menus (menu_number, sub_title, module_number) VALUES ('001', '日程提醒', '008_02')",
        messages,
        "INSERT IGNORE INTO host_list_schemes (scheme_number, list_key, scheme_name, owner_employee, page_size) "
        "VALUES (" + scheme + ", '" + hostdb::kStandardSchemeListKey + "', '" + hostdb::kStandardSchemeName + "', '', " +
            std::to_string(hostdb::kStandardSchemePageSize) + ")",
        columns,
        // '' = every operator who has not chosen a scheme of his own.
        "INSERT IGNORE INTO host_default_schemes (list_key, employee_number, scheme_number) VALUES ('008_001', '', " +
            scheme + ")",
    };
    // Statements that ran before a failure are not undone here.
    for (const std::string& statement : statements)
        if (!runUtf8(c, statement, error, "写入系统初始数据失败")) return false;
    return true;
}

}  // namespace hostdb
