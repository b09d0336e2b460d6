#pragma once
// The catalogue of every statement the module sends, by name. Each is built
// by plain concatenation of fixed fragments and values, byte for byte as the
// system has always sent them. Texts are GBK. User-typed texts are passed in
// already escaped by EscapeSqlText; values taken from the database or from
// list rows (staff numbers, category codes) are escaped here, which leaves
// ordinary values unchanged; ids are written in decimal.
#include "store/escape.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

std::string OperatorName(const std::string& employeeNumber);
std::string InitialListing();
std::string FilterBase();
std::string SearchAll();
std::string SearchFuzzy(const EscapedText& searchText);
std::string SearchExact(const EscapedText& searchText);
std::string ListByYear(const std::string& year, const std::string& staffNumber);
std::string ListByMonth(const std::string& year, int month, const std::string& staffNumber);
std::string ListByDay(const std::string& year, int month, int day, const std::string& staffNumber);
std::string StaffNameByNumber(const std::string& staffNumber);
// The staff number of each entry `ids` names: the rows a list shows, and no
// more. Empty list: the empty statement (which fails when run).
std::string StaffNumbersOfEntries(const std::vector<std::intptr_t>& ids);
std::string AllStaff();
std::string DepartmentName(const std::string& categoryCode);
std::string DepartmentCodeById(std::intptr_t categoryId);
std::string SubDepartments(const std::string& categoryCode);
// Empty list: the condition opens with an empty code.
std::string StaffOfDepartments(const std::vector<std::string>& categoryCodes);
std::string StaffNumberById(std::intptr_t staffRecordId);
// The staff record (its `id`, as the staff list holds it) of a staff number.
std::string StaffRecordByNumber(const std::string& staffNumber);
// Empty list: the empty statement (which fails when run).
std::string DeleteSelected(const std::vector<std::intptr_t>& ids);
std::string ViewLoad(std::intptr_t id);
std::string ViewDelete(std::intptr_t id);
std::string EditLoad(std::intptr_t id);
// Whether an entry still exists: the edit dialog asks after its update, since
// an update that matched no row must not be reported as saved.
std::string EntryExists(std::intptr_t id);

// The values of an entry in their stored forms (2006年1月5日, "09:05", "0"/"1",
// "真"/"假"); title and content not yet escaped.
struct EntryValues {
    std::string date;
    std::string startTime;
    std::string endTime;
    std::string kind;
    std::string title;
    std::string content;
    std::string remind;
    std::string attention;
};
std::string EditUpdate(const EntryValues& values, std::intptr_t id);
// A new entry of a staff member (新增日程): title and content through
// EscapeSqlText, the other values through escapeValue.
std::string NewEntryInsert(const EntryValues& values, const std::string& staffNumber);
// The id the connection's last insert gave, as column `id`.
std::string LastInsertedId();

// The week views: the entries of the staff members on the given days, each
// day in every stored form it may have (2027年1月5日, 2027年01月05日, ...), in
// one statement. Staff numbers and day texts are escaped here. Either list
// empty: the empty statement (which fails when run).
std::string WeekEntries(const std::vector<std::string>& staffNumbers, const std::vector<std::string>& dayTexts);
// The change counter of zg_rc (`change_count`); no row where the server keeps none.
std::string EntriesChangeCount();
// The staff number of each staff record `ids` names (the department's week
// reads the staff as the staff list lists them, then their numbers at once).
// Empty list: the empty statement (which fails when run).
std::string StaffNumbersByIds(const std::vector<std::intptr_t>& ids);

}  // namespace store
