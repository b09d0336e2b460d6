#pragma once
// The week views opened from the schedule window: one staff member's week
// (WeekWindow) and a department's week (DepartmentWeekWindow), each read
// through the host in one statement a week and printed through the report
// component. Texts are GBK.
#include "week/week_model.h"

#include <QDate>
#include <string>
#include <vector>

namespace week {

// Opens the WeekWindow modally on the week holding `day`; returns when it has
// closed. The staff member's name is the title's.
void openPersonWeek(const std::string& staffNumber, const std::string& staffName, const QDate& day);

// Opens the DepartmentWeekWindow modally on the week holding `day`: the
// department named `departmentName` with the staff records as the staff list
// lists them (their numbers read in one statement); returns when it has
// closed.
void openDepartmentWeek(const std::string& departmentName, const std::vector<StaffRecord>& staff, const QDate& day);

// What printing a week to a PDF for a script gives.
enum class PrintOutcome {
    Written = 0,    // the PDF is written
    Failed = 1,     // unknown staff member or department, or the file or a statement failed; nothing written
    WrongWeek = 2,  // the week is not "2027-W02" / "2027年第2周" or the year lacks it
    NoRight = 3,    // the operator lacks the print right "04"
};
// Prints the week `weekText` of staff member `staffNumber` or, when that is
// empty, of department `departmentCode` (with the departments below it) to
// the PDF at `path`, with the stored print settings' look; the operator's
// rights text is `rightsText`. `why` (GBK) says what failed.
PrintOutcome printWeekToPdf(const std::string& rightsText, const std::string& weekText, const std::string& staffNumber,
                            const std::string& departmentCode, const std::string& path, std::string* why);

}  // namespace week
