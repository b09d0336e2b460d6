#pragma once
// Report layout: page header, lines, colours, fonts and heights, footer rows,
// title, remark, and the page set-up with the fit-to-paper question.
#include "print/report/report_request.h"
#include "platform/report/report.h"

#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace print {

enum class LayoutOutcome { Proceed, BackToSettings };

// The windows the fit question concerns; either may be null.
struct RunWindows {
    QWidget* progressWindow = nullptr;  // hidden before the question
    QDialog* settingsDialog = nullptr;  // shown again on tab 0 after Cancel
};

LayoutOutcome LayoutReport(const ReportRequest& request, report::DataSource& source, const RunWindows& windows);

// The parts as one line for a table `tableWidth` wide: cut to the capacity
// (never inside a GBK character) with `message` when too long, otherwise
// spread over the width.
std::string FitHeaderText(const std::vector<std::string>& parts, int tableWidth, const std::string& message);

// The page set-up the report prints with. `scaled` is the case of a table
// wider than the printable width (scale -1); margins, rows per page and page
// numbers are the request's either way.
report::PageSetup PrintPageSetup(const ReportRequest& request, const report::DataSource& source, int tableWidth,
                                 bool scaled);
// True when the table is wider than the printable width of the chosen paper.
bool widerThanPaper(const ReportRequest& request, const report::DataSource& source, int tableWidth);

// The height left for body rows on a page, in table units, for the page
// set-up the report prints with and the heights rows 1 to 3 will have.
int usableHeight(const ReportRequest& request, const report::DataSource& source, int tableWidth);

// How many data rows of a height fit the usable height, with a footer row
// when `footer` is set (0 when not even one does).
int DataRowsAPageHolds(int usableHeight, int dataRowHeight, bool footer);

// Inserts footer rows at page ends (every rowsPerPage data rows, or by the
// usable height when rowsPerPage is 0) and appends one at the end. Each
// inserted one ends its page. A page that cannot hold a data row with its
// footer row gets none between the pages, so no page is a footer alone.
void InsertFooterRows(report::DataSource& source, const std::string& line, int rowsPerPage, int usableHeight);

LayoutOutcome ApplyPageSetup(const ReportRequest& request, report::DataSource& source, int tableWidth,
                             const RunWindows& windows);

}  // namespace print
