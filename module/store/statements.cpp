// The statement catalogue. Every text is built by plain concatenation, in the
// order and with the blanks and backquotes that the host's other modules and
// the change log have always seen. Values read from the database or from list
// rows pass through escapeValue, which leaves every ordinary value unchanged
// but keeps a stored quote or backslash from ending the literal early.
#include "store/statements.h"

#include "platform/text/gbk.h"
#include "store/escape.h"

namespace store {

using namespace gbk::literals;

namespace {
// Ids need no escaping, since std::to_string gives digits and at most a leading minus, nothing
// that could end a literal.
std::string decimal(std::intptr_t value) { return std::to_string(value); }
}  // namespace

// Same query as StaffNameByNumber except for the blank after the closing quote. The two stay
// separate because the catalogue promises each text byte for byte.
std::string OperatorName(const std::string& employeeNumber) {
    // Fragments holding Chinese names carry _gbk so that the whole text is in the connection's
    // encoding. Plain ASCII pieces such as the closing quote have the same bytes in GBK and need
    // no conversion.
    return "select `姓名` from personnel_file where `员工编号`='"_gbk + escapeValue(employeeNumber) + "' ";
}

std::string InitialListing() { return "select `id` from zg_rc"; }

std::string FilterBase() { return "select * from `zg_rc`"; }

std::string SearchAll() { return "select * from `zg_rc`"; }

// The text arrives already escaped and goes in as it is. A second pass through escapeValue would
// double the doubled quotes again: O''Neil would become O''''Neil and match a different text.
std::string SearchFuzzy(const EscapedText& searchText) {
    const std::string& t = searchText.text();
    return "select * from `zg_rc` where `日志标题` like '%"_gbk + t + "%' or `日志内容` like '%"_gbk + t +
           "%' or `日志日期` like '%"_gbk + t + "%'";
}

std::string SearchExact(const EscapedText& searchText) {
    const std::string& t = searchText.text();
    return "select * from `zg_rc` where `日志标题`='"_gbk + t + "' or `日志内容`='"_gbk + t + "' or `日志日期`='"_gbk +
           t + "'";
}

// For year 2006 the pattern is '%2006年%', so any month and day of that year matches.
std::string ListByYear(const std::string& year, const std::string& staffNumber) {
    return "select * from `zg_rc` where `日志日期` like '%"_gbk + escapeValue(year) + "年%' and `职工编号`='"_gbk +
           escapeValue(staffNumber) + "'";
}

std::string StaffNumbersOfEntries(const std::vector<std::intptr_t>& ids) {
    if (ids.empty()) return std::string();
    std::string s = "select `id`,`职工编号` from `zg_rc` where `id` in ("_gbk;
    // The comma goes before every id but the first: 4 and 9 give "in (4,9)".
    for (std::size_t i = 0; i < ids.size(); ++i) s += (i ? "," : "") + decimal(ids[i]);
    return s + ")";
}

// The 年 directly before the month keeps January from matching later months: '%2006年1月%' does not
// find 2006年11月.
std::string ListByMonth(const std::string& year, int month, const std::string& staffNumber) {
    return "select * from `zg_rc` where `日志日期` like '%"_gbk + escapeValue(year) + "年"_gbk + std::to_string(month) +
           "月%' and `职工编号`='"_gbk + escapeValue(staffNumber) + "'";
}

std::string ListByDay(const std::string& year, int month, int day, const std::string& staffNumber) {
    return "select * from `zg_rc` where `日志日期`='"_gbk + escapeValue(year) + "年"_gbk + std::to_string(month) +
           "月"_gbk + std::to_string(day) + "日' and `职工编号`='"_gbk + escapeValue(staffNumber) + "'";
}

std::string StaffNameByNumber(const std::string& staffNumber) {
    return "select `姓名` from personnel_file where `员工编号`='"_gbk + escapeValue(staffNumber) + "'";
}

std::string AllStaff() { return "select `id`,`姓名`,`性别`,`所属部门` from personnel_file "_gbk; }

std::string DepartmentName(const std::string& categoryCode) {
    return "select `类别名称` from personmanage_sort where `类别编号`='"_gbk + escapeValue(categoryCode) + "'";
}

std::string DepartmentCodeById(std::intptr_t categoryId) {
    return "select `类别编号` from personmanage_sort where `id`='"_gbk + decimal(categoryId) + "'";
}

// Gives direct children only. Going deeper takes one further statement for each code found.
std::string SubDepartments(const std::string& categoryCode) {
    return "select `类别编号` from personmanage_sort where `上级编号`='"_gbk + escapeValue(categoryCode) + "'";
}

// The first code is written outside the loop so that "or" stands only between conditions: codes 01
// and 0102 give `所属部门`='01' or `所属部门`='0102'.
std::string StaffOfDepartments(const std::vector<std::string>& categoryCodes) {
    std::string s = "select `id`,`姓名`,`性别`,`所属部门` from personnel_file where `所属部门`='"_gbk;
    s += categoryCodes.empty() ? std::string() : escapeValue(categoryCodes.front());
    s += "'";
    for (std::size_t i = 1; i < categoryCodes.size(); ++i)
        s += " or `所属部门`='"_gbk + escapeValue(categoryCodes[i]) + "'";
    return s;
}

std::string StaffNumberById(std::intptr_t staffRecordId) {
    return "select `员工编号` from personnel_file where `id`='"_gbk + decimal(staffRecordId) + "'";
}

std::string StaffRecordByNumber(const std::string& staffNumber) {
    return "select `id` from personnel_file where `员工编号`='"_gbk + escapeValue(staffNumber) + "'";
}

std::string DeleteSelected(const std::vector<std::intptr_t>& ids) {
    // Must come before front(), which is undefined on an empty vector.
    if (ids.empty()) return std::string();
    // The blank follows the first id only; the server accepts `id`='9'or.
    std::string s = "delete from `zg_rc` where `id`='" + decimal(ids.front()) + "' ";
    for (std::size_t i = 1; i < ids.size(); ++i) s += "or `id`='" + decimal(ids[i]) + "'";
    return s;
}

std::string ViewLoad(std::intptr_t id) { return "select * from zg_rc where `id`='" + decimal(id) + "'"; }

// The two blanks after "from" belong to the text as sent.
std::string ViewDelete(std::intptr_t id) { return "delete from  zg_rc where `id`=" + decimal(id); }

std::string EditLoad(std::intptr_t id) { return "select * from zg_rc where `id`=" + decimal(id); }

// By MySQL's default an update that writes the values already stored counts zero affected rows,
// just as one that matched no row does. This query tells the two apart.
std::string EntryExists(std::intptr_t id) { return "select `id` from zg_rc where `id`=" + decimal(id); }

std::string EditUpdate(const EntryValues& v, std::intptr_t id) {
    // Title and content are the user's texts (traced escaping); the other
    // values are the dialog's stored forms.
    std::string title = EscapeSqlText(v.title).text();
    // Kept as a copy, because text() returns a reference into the temporary EscapedText, which is
    // gone once this statement ends.
    std::string content = EscapeSqlText(v.content).text();
    // `职工编号` is not among the columns set, so an edit leaves the entry with its staff member.
    return "update zg_rc set `日志日期`='"_gbk + escapeValue(v.date) + "',`开始时间`='"_gbk + escapeValue(v.startTime) +
           "',`结束时间`='"_gbk + escapeValue(v.endTime) + "',`事务类型`='"_gbk + escapeValue(v.kind) +
           "',`日志标题`='"_gbk + title + "',`日志内容`='"_gbk + content + "',`是否提醒`='"_gbk +
           escapeValue(v.remind) + "',`是否关注`='"_gbk + escapeValue(v.attention) + "' where `id`='" + decimal(id) +
           "'";
}

std::string NewEntryInsert(const EntryValues& v, const std::string& staffNumber) {
    // Escaping title and content in statements of their own fixes the order of their two traces.
    // Inside the concatenation below, the order of the calls would not be guaranteed.
    std::string title = EscapeSqlText(v.title).text();
    std::string content = EscapeSqlText(v.content).text();
    // The values must follow the order of the column list. `id` is left out, and LastInsertedId
    // asks for it afterwards.
    return "insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,"
           "`是否关注`) values ('"_gbk +
           escapeValue(staffNumber) + "','" + escapeValue(v.date) + "','" + escapeValue(v.startTime) + "','" +
           escapeValue(v.endTime) + "','" + escapeValue(v.kind) + "','" + title + "','" + content + "','" +
           escapeValue(v.remind) + "','" + escapeValue(v.attention) + "')";
}

// MySQL keeps this value per connection, so it must run on the connection that did the insert,
// before another insert there replaces it. The alias lets Rows find the column by name.
std::string LastInsertedId() { return "select LAST_INSERT_ID() as `id`"; }

namespace {
// 'a','b','c': each value through escapeValue.
std::string quotedList(const std::vector<std::string>& values) {
    std::string s;
    // The first value opens with a quote alone, later ones with a comma and a quote.
    for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ",'" : "'") + escapeValue(values[i]) + "'";
    return s;
}
}  // namespace

std::string WeekEntries(const std::vector<std::string>& staffNumbers, const std::vector<std::string>& dayTexts) {
    // quotedList gives nothing for an empty list, and "in ()" is a syntax error in MySQL.
    if (staffNumbers.empty() || dayTexts.empty()) return std::string();
    // Days are compared as whole texts, so a form missing from dayTexts is not found. `日志内容` and
    // `是否提醒` are not selected, and reading them from these rows through Rows gives ok false.
    return "select `id`,`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`是否关注` from `zg_rc` "
           "where `职工编号` in ("_gbk +
           quotedList(staffNumbers) + ") and `日志日期` in ("_gbk + quotedList(dayTexts) + ")";
}

// Rows come in no promised order, a repeated id gives one row and an unknown id none. Match the
// results by the returned `id`, not by position in the list.
std::string StaffNumbersByIds(const std::vector<std::intptr_t>& ids) {
    if (ids.empty()) return std::string();
    std::string s = "select `id`,`员工编号` from personnel_file where `id` in ("_gbk;
    for (std::size_t i = 0; i < ids.size(); ++i) s += (i ? "," : "") + decimal(ids[i]);
    return s + ")";
}

std::string EntriesChangeCount() {
    return "select `change_count` from `host_table_changes` where `table_name`='zg_rc'";
}

}  // namespace store
