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

struct StaffRow {
    std::string number;
    std::string name;
};

// "王建国 2027年第2周（1月11日—1月17日）日程" (UTF-16).
QString personTitle(const std::string& staffName, const QDate& monday);
// "总公司 2027年第2周 部门周程".
QString departmentTitle(const std::string& departmentName, const QDate& monday);

void buildPersonReport(report::DataSource& source, const std::string& staffName, const QDate& monday,
                       const std::vector<WeekEntry>& entries);
void buildDepartmentReport(report::DataSource& source, const std::string& departmentName, const QDate& monday,
                           const std::vector<StaffRow>& staff, const std::vector<WeekEntry>& entries);

// Opens the report component's preview on the report (which it keeps until
// the preview closes).
void previewReport(std::unique_ptr<report::DataSource> source);

}  // namespace week
