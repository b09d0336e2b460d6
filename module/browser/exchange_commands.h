#pragma once
// The browser's export and import: the entries its schedule list shows to a
// CSV, Excel or iCalendar file, and an iCalendar file into the schedule of
// the staff member chosen in the staff list. The host (svc_exchange) writes
// and reads the files and shows the outcome. 同步设置 opens the chosen staff
// member's CalDAV account (docs/sync.md).
namespace browser {
class BrowserController;
void exportListed(BrowserController&);    // traces "008_1001_032"; right "04"
void importCalendar(BrowserController&);  // traces "008_1001_033"; right "02"
// Traces "008_1001_034"; right "02" for one's own schedule, "04" as well for another's.
void syncSettings(BrowserController&);
}
