#pragma once
// The week views opened from the schedule window: one staff member's week
// (WeekWindow) and a department's week (DepartmentWeekWindow), each read
// through the host in one statement a week and printed through the report
// component. Texts are GBK.
#include <QDate>
#include <string>

namespace week {

// Opens the WeekWindow modally on the week holding `day`; returns when it has
// closed. The staff member's name is the title's.
void openPersonWeek(const std::string& staffNumber, const std::string& staffName, const QDate& day);

}  // namespace week
