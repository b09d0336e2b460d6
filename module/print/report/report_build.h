#pragma once
// Report generation: the printed list becomes the content of the report
// table (headings, data rows, sequence numbers, formula columns, summary row).
#include "print/report/report_request.h"

#include <string>

namespace report {
class DataSource;
class Observer;
}  // namespace report

namespace print {

// Fills `source` from the template at templatePath. `table` (the view bound to
// the source, may be null) is detached while the cells are written. False,
// after the message "找不到打印表格模板！", when the template cannot be loaded.
bool BuildReportTable(const ReportRequest& request, const SourceList& list, report::DataSource& source,
                      report::Observer* table, const std::string& templatePath);

// The formula with every "[heading]" of columns 1 to referencedColumns
// replaced by the text of that column's cell in `row`.
std::string SubstituteRow(const report::DataSource& source, std::string formula, int referencedColumns, int row);

// The list rows that are printed: the ticked ones when the list shows check
// boxes, otherwise all, in list order (0-based).
std::vector<int> PrintedRows(const SourceList& list);

}  // namespace print
