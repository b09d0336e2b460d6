/*
 * Turns the printed list into a filled table: the template first, then columns and rows, headings,
 * data, formula columns and last the summary row. Row 3 holds the headings, so printed row i
 * stands at row i + 3. Columns run from the optional sequence number through the printed columns
 * to the formula columns. The order of the steps matters, because formulas and statistics find
 * their columns by the headings and read back cell texts written earlier.
 */
#include "report_build.h"

#include "platform/evaluator/evaluator.h"
#include "platform/report/report.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "platform/text/number.h"
#include "print/report/numbers.h"

#include <string>
#include <vector>

using namespace gbk::literals;

namespace print {
namespace {

report::HAlign toHAlign(SourceColumn::Align align) {
    switch (align) {
        case SourceColumn::Centre: return report::HAlign::Centre;
        case SourceColumn::Right: return report::HAlign::Right;
        case SourceColumn::Left: break;
    }
    return report::HAlign::Left;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    // An empty search text matches at every position, and with an empty replacement the loop would
    // never end.
    if (what.empty()) return;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}

// Writes cells with the table view detached, so that it follows the whole
// batch once instead of every cell.
class Detached {
public:
    Detached(report::DataSource& source, report::Observer* table) : source_(source), table_(table) {
        if (table_) source_.detach(table_);
    }
    ~Detached() {
        if (table_) source_.attach(table_);
    }
    // A copy would attach the same table a second time when it is destroyed.
    Detached(const Detached&) = delete;
    Detached& operator=(const Detached&) = delete;

private:
    report::DataSource& source_;
    report::Observer* table_;
};

}  // namespace

std::vector<int> PrintedRows(const SourceList& list) {
    std::vector<int> rows;
    // A row beyond the end of ticked counts as not ticked.
    for (int i = 0; i < int(list.rows.size()); ++i)
        if (!list.checkBoxes || (i < int(list.ticked.size()) && list.ticked[i])) rows.push_back(i);
    return rows;
}

// Works on its own copy of the formula: "[A]*[B]" becomes "3*4" in a row where those columns hold
// 3 and 4. When two columns share a heading, the first one supplies the value.
std::string SubstituteRow(const report::DataSource& source, std::string formula, int referencedColumns, int row) {
    for (int c = 1; c <= referencedColumns; ++c)
        replaceAll(formula, "[" + source.text(3, c) + "]", source.text(row, c));
    return formula;
}

bool BuildReportTable(const ReportRequest& request, const SourceList& list, report::DataSource& source,
                      report::Observer* table, const std::string& templatePath) {
    // 1. Printed rows.
    const std::vector<int> printed = PrintedRows(list);
    const int W = int(printed.size());
    const int H = int(request.printColumns.size());
    const int s = request.serialColumn ? 1 : 0;
    const bool summary = request.summaryMode != SummaryMode::None;

    // 2. The template.
    if (!source.loadTemplate(templatePath)) {
        // Nothing has been inserted or appended yet at this point.
        ui::messageBox("找不到打印表格模板！"_gbk, "错误"_gbk, ui::Icon::Error);
        return false;
    }

    // 3. Columns for the printed columns and the sequence column, before the spare column.
    if (H - 1 + s > 0) source.insertColumns(2, H - 1 + s);

    // 4. Rows.
    source.appendRows(summary ? W + 1 : W);

    // 5. Widths and alignments.
    if (request.serialColumn) source.setColumnWidth(1, 100);
    for (int k = 1; k <= H; ++k) {
        const int listColumn = request.printColumns[k - 1];
        // A column number outside the list keeps its place in the table but gets no width,
        // alignment, heading or data.
        if (listColumn < 0 || listColumn >= int(list.columns.size())) continue;
        const SourceColumn& column = list.columns[listColumn];
        // The conversion cuts the fraction off: 81 pixels give 202, not 202.5.
        source.setColumnWidth(k + s, int(column.widthPixels * 2.5));
        if (W > 0) source.setAlignment({4, k + s, W, 1}, toHAlign(column.align), report::VAlign::Centre);
    }

    // 6. Headings.
    if (request.serialColumn) source.setText(3, 1, "序号"_gbk);
    for (int k = 1; k <= H; ++k) {
        const int listColumn = request.printColumns[k - 1];
        if (listColumn >= 0 && listColumn < int(list.columns.size()))
            source.setText(3, k + s, list.columns[listColumn].title);
    }

    // 7. Data.
    {
        Detached detached(source, table);
        for (int i = 1; i <= W; ++i) {
            const std::vector<std::string>& cells = list.rows[printed[i - 1]];
            for (int k = 1; k <= H; ++k) {
                const int listColumn = request.printColumns[k - 1];
                // A row with fewer cells than the list has columns leaves the remaining cells as
                // they are.
                if (listColumn >= 0 && listColumn < int(cells.size())) source.setText(i + 3, k + s, cells[listColumn]);
            }
            // Counts printed rows, not list rows: when list rows 0 and 2 are ticked, they are
            // numbered 1 and 2.
            if (request.serialColumn) source.setText(i + 3, 1, std::to_string(i));
        }
    }

    // 8. Formula columns, then the spare column goes.
    const int D = H + s;
    // The vector is flat, heading then formula for each column, so 4 entries make 2 columns; an
    // unpaired last entry is ignored.
    const int F = int(request.formulaColumns.size() / 2);
    if (F > 0) {
        source.insertColumns(D + 1, F);
        for (int j = 1; j <= F; ++j) source.setText(3, D + j, request.formulaColumns[2 * (j - 1)]);
        // The insertion at D + 1 pushed the spare column to the far right, so it is now the last
        // one.
        source.deleteColumns(source.columnCount(), 1);
        {
            Detached detached(source, table);
            for (int j = 1; j <= F; ++j) {
                // D limits the references to the sequence and printed columns; a formula cannot
                // use the result of another formula column.
                const std::string& formula = request.formulaColumns[2 * (j - 1) + 1];
                for (int i = 1; i <= W; ++i) {
                    // An invalid expression (empty result) and a value that is
                    // not finite ("inf", "nan") both read as 0.
                    const double value = text::numberValue(evaluator::evaluate(SubstituteRow(source, formula, D, i + 3)));
                    source.setText(i + 3, D + j, formatNumber(value, request.formulaDecimals, request.formulaThousands));
                }
            }
        }
        if (W > 0) source.setAlignment({4, D + 1, W, F}, report::HAlign::Centre, report::VAlign::Centre);
    } else {
        source.deleteColumns(source.columnCount(), 1);
    }
    // Read after the spare column has gone, so that the summary row does not reach into it.
    const int C = source.columnCount();

    // 9. The sequence column is centred.
    if (request.serialColumn && W > 0) source.setAlignment({4, 1, W, 1}, report::HAlign::Centre, report::VAlign::Centre);

    // 10. Total row.
    if (request.summaryMode == SummaryMode::Total) {
        // Data ends at row W + 3, so the summary row is W + 4: with 10 printed rows, row 14.
        source.setText(W + 4, 1, " 合计共 "_gbk + std::to_string(W) + " 条记录"_gbk);
        source.merge({W + 4, 1, 1, C});
    }

    // 11. Statistics row.
    if (request.summaryMode == SummaryMode::Statistics) {
        source.setText(W + 4, 1, "统计"_gbk);
        // Dashes go in first, and the sums below overwrite them in the chosen columns.
        for (int c = 2; c <= C; ++c) source.setText(W + 4, c, "-----");
        std::vector<int> targets;
        for (const std::string& name : request.statisticsColumns)
            for (int c = 1; c <= C; ++c)
                if (source.text(3, c) == name) targets.push_back(c);
        // A column listed twice is just computed again with the same result, since the sum covers
        // the data rows and not the summary row. It adds the texts as printed: two formula values
        // of 1.4 shown without decimals add up to 2, not 2.8.
        for (int c : targets) {
            double sum = 0.0;
            // A cell written with thousands separators counts as its whole number.
            for (int r = 4; r <= W + 3; ++r) sum += groupedNumberValue(source.text(r, c));
            source.setText(W + 4, c, formatNumber(sum, request.summaryDecimals, request.summaryThousands));
        }
    }
    return true;
}

}  // namespace print
