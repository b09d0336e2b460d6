#pragma once
// Export and import as the window and the command line run them: what to
// read, which format, the summary the user sees. The one place where the
// three formats are chosen, written and read.
#include <mysql.h>

#include <string>
#include <vector>

namespace exchange {

struct Outcome {
    bool ok = false;
    // GBK: the one-line summary, or why it failed (nothing written or added
    // then, except when an import's commit lost its answer and the restored
    // connection could not tell: the message then says it is unknown)
    std::string message;
    int count = 0;        // entries written or added
};

// Exports a staff member's entries (all; year; year and month) to `path` in
// the format of its extension. An unknown staff member writes no file.
Outcome exportStaffEntries(MYSQL* connection, const std::string& path, const std::string& staffNumber, int year,
                           int month);

// Exports the entries with these ids, in this order (what a list shows).
Outcome exportEntries(MYSQL* connection, const std::string& path, const std::vector<long long>& ids,
                      const std::string& calendarName);

// Imports an iCalendar file into a staff member's schedule. The summary is
// "导入 N 条日程，跳过 M 条：…".
Outcome importCalendar(MYSQL* connection, const std::string& path, const std::string& operatorNumber,
                       const std::string& staffNumber);

}  // namespace exchange
