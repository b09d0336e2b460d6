#pragma once
// The browser's commands on the entries of its schedule list: view and modify
// the current row's entry in their dialogs, delete the selected rows' entries
// in one statement inside a host transaction.
namespace browser {
class BrowserController;
void ViewEntry(BrowserController&);        // traces "008_1001_017"
void ModifyEntry(BrowserController&);      // traces "008_1001_016"
void DeleteCommand(BrowserController&);    // traces "008_1001_022"
bool DeleteSelectedRows(BrowserController&); // traces "008_1001_031"
// 新增日程: the edit dialog, empty, for the current staff member; after the
// save the list shows the new entry's month with the entry selected.
void newEntry(BrowserController&);
// 周视图: the WeekWindow on the current staff member's week of today.
void openWeekView(BrowserController&);
// 部门周程: the DepartmentWeekWindow on the week of today, for the department
// chosen in the tree with the staff the staff list lists for it.
void openDepartmentWeek(BrowserController&);
}
