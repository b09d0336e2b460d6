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
}
