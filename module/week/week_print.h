#pragma once
// The week views printed through the report component: the table of a
// staff member's week (hours with entries by the seven days) and of a
// department's week (staff by days, a total row and a total column), A4
// landscape, the title and the days' headings on every page, page numbers.
// No text is cut inside a cell: a row is as high as its longest cell, and a
// row higher than a page goes on over the next pages with its heading.
#include "week/week_model.h"

#include <QDate>
#include <string>
#include <vector>

namespace report {
class DataSource;
}

namespace week {

// "王建国 2027年第2周（1月11日—1月17日）日程" (UTF-16).
QString personTitle(const std::string& staffName, const QDate& monday);
// "总公司 2027年第2周 部门周程".
QString departmentTitle(const std::string& departmentName, const QDate& monday);

// How the week is printed: A4 landscape, 10 mm margins, the body in 3 mm and
// the title in 5 mm (the report's tenths of a millimetre) unless the stored
// print settings say otherwise.
struct PrintLook {
    int paper = 2;  // index into report::paperList(): A4纸
    int fontSize = 30;
    int titleSize = 50;
    int margin = 100;
};
// The look with the stored print settings where they apply (when they are
// marked to be loaded): a paper of the list other than the printer's default,
// and the font size (字体大小, 15 to 80; the title five thirds of it). The
// orientation stays landscape; the settings hold no margins.
PrintLook storedLook();

void buildPersonReport(report::DataSource& source, const std::string& staffName, const QDate& monday,
                       const std::vector<WeekEntry>& entries, const PrintLook& look = {});
void buildDepartmentReport(report::DataSource& source, const std::string& departmentName, const QDate& monday,
                           const std::vector<StaffRow>& staff, const std::vector<WeekEntry>& entries,
                           const PrintLook& look = {});

// The report as a PDF at `path` (every page); false and why when it could not
// be written (a file that could not be written completely is removed by the
// report component).
bool writeWeekPdf(const report::DataSource& source, const std::string& path, std::string* error);

// Opens the report component's preview on the report (which it keeps until
// the preview closes).
void previewReport(std::unique_ptr<report::DataSource> source);

}  // namespace week
