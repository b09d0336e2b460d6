#include "report_layout.h"

#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QDialog>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <string>

using namespace gbk::literals;

namespace print {
namespace {

constexpr int kHeaderFontSize = 30;
constexpr int kFooterFontSize = 30;
constexpr int kRemarkFontSize = 30;
constexpr int kPrintMargin = 180;  // top, bottom and the left margin of a table that is not centred
constexpr int kFooterRowHeight = 59;  // the height the component gives a new row

struct Measures {
    int paperHeight = 0;
    int printableWidth = 0;
};
// Paper height and printable width of a page set-up, asked of a scratch
// source so that the report's own set-up stays as it is.
Measures measure(const report::PageSetup& setup) {
    report::DataSource probe;
    probe.setPageSetup(setup);
    return {probe.paperHeight(), probe.printableWidth()};
}

// The set-up as ApplyPageSetup first writes it: chosen paper and orientation
// on the current margins, natural size.
report::PageSetup chosenPaper(const ReportRequest& request, const report::DataSource& source) {
    report::PageSetup setup = source.pageSetup();
    setup.paper = request.paper;
    setup.orientation = request.orientation;
    setup.scale = 100;
    return setup;
}

int dataRowCount(const ReportRequest& request, int rows) {
    return rows - 3 - (request.summaryMode != SummaryMode::None ? 1 : 0);
}

void formatFooterRow(report::DataSource& source, int row, const std::string& line, int columns) {
    source.merge({row, 1, 1, columns});
    source.setText(row, 1, line);
    source.setAlignment({row, 1, 1, columns}, report::HAlign::Centre, report::VAlign::Top);
    source.setFontSize({row, 1, 1, columns}, kFooterFontSize);
    source.removeLines({row, 1, 1, columns}, report::kLeftEdge | report::kRightEdge | report::kBottomEdge);
}

}  // namespace

std::string FitHeaderText(const std::vector<std::string>& parts, int tableWidth, const std::string& message) {
    const int capacity = int(std::lround(tableWidth / 17.0));
    std::string joined;
    for (const std::string& part : parts) joined += part;
    const int length = int(joined.size());
    if (length >= capacity) {
        ui::messageBox(message, "提示"_gbk, ui::Icon::Information);
        // A cut that would split a double-byte character keeps one byte less.
        return std::string(gbk::prefixWithin(joined, std::size_t(std::max(capacity, 0))));
    }
    if (parts.size() <= 1) return joined;
    const int gap = (capacity - length) / int(parts.size() - 1);
    std::string line = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) line += std::string(std::size_t(gap), ' ') + parts[i];
    return line;
}

bool widerThanPaper(const ReportRequest& request, const report::DataSource& source, int tableWidth) {
    return tableWidth > measure(chosenPaper(request, source)).printableWidth;
}

report::PageSetup PrintPageSetup(const ReportRequest& request, const report::DataSource& source, int tableWidth,
                                 bool scaled) {
    report::PageSetup setup = chosenPaper(request, source);
    const int printable = measure(setup).printableWidth;
    if (scaled) {
        // The fitted table fills the printable width: it stands centred when
        // the left margin equals the right one.
        setup.leftMargin = request.centred ? setup.rightMargin : kPrintMargin;
        setup.scale = -1;
    } else {
        // (P + left + right - T) / 2 centres the table between the paper edges.
        setup.leftMargin =
            request.centred ? (printable + setup.leftMargin + setup.rightMargin - tableWidth) / 2 : kPrintMargin;
        setup.scale = 100;
    }
    setup.topMargin = kPrintMargin;
    setup.bottomMargin = kPrintMargin;
    const bool footer = !request.footerParts.empty();
    setup.rowsPerPage = request.rowsPerPage > 0 ? request.rowsPerPage + (footer ? 1 : 0) : 0;
    setup.pageNumberPosition = request.pageNumberPosition;
    return setup;
}

int usableHeight(const ReportRequest& request, const report::DataSource& source, int tableWidth) {
    const bool scaled = widerThanPaper(request, source, tableWidth);
    const report::PageSetup setup = PrintPageSetup(request, source, tableWidth, scaled);
    const Measures page = measure(setup);
    double height = page.paperHeight - setup.topMargin - setup.bottomMargin;
    // A table fitted to the width is drawn smaller, so more of it fits a page.
    if (scaled && page.printableWidth > 0 && tableWidth > 0) height = height * tableWidth / page.printableWidth;
    const int titleRow = 3 * request.titleFont.size;
    const int headerRow = source.rowHeight(2);
    const int headingRow = int(request.fontSize * 1.7);
    return int(height - titleRow - headerRow - headingRow);
}

int DataRowsAPageHolds(int usableHeight, int dataRowHeight, bool footer) {
    if (dataRowHeight <= 0) return 0;
    return std::max(0, (usableHeight - (footer ? kFooterRowHeight : 0)) / dataRowHeight);
}

void InsertFooterRows(report::DataSource& source, const std::string& line, int rowsPerPage, int usableHeight) {
    const int R0 = source.rowCount();
    const int C = source.columnCount();
    auto insertFooterAt = [&](int position) {
        if (position > source.rowCount()) return;  // after the last row: nothing
        source.insertRows(position, 1);
        formatFooterRow(source, position, line, C);
        source.setBreakAfter(position, true);
    };
    // Below data rows b, 2b, ...; not below the last row of the table (the
    // summary row, when there is one, is always the last row).
    auto everyRows = [&](int b) {
        int inserted = 0;
        for (int j = b; 3 + j < R0; j += b) {
            insertFooterAt(3 + j + inserted + 1);  // data row j stands at 3 + j + inserted now
            ++inserted;
        }
    };

    const int dataRowHeight = R0 >= 4 ? source.rowHeight(4) : 0;
    if (rowsPerPage == 0) {
        const int l = dataRowHeight > 0 ? usableHeight / dataRowHeight - 4 : 0;
        if (l >= 2) {
            // The positions do not count the footer rows inserted before, so
            // every page holds l - 1 data rows and its footer row.
            for (int k = 1; k * l <= R0; ++k) insertFooterAt(k * l + 3);
        } else {
            // Room for less than that: as many data rows as a page holds with
            // its footer row, and where not even one does, no footer rows
            // between the pages (every page still holds a data row).
            const int holds = DataRowsAPageHolds(usableHeight, dataRowHeight, true);
            if (holds >= 1) everyRows(holds);
        }
    } else if (rowsPerPage > 0) {
        // Never more footer rows than pages: a count a page cannot hold with
        // its footer row inserts none between the pages.
        if (DataRowsAPageHolds(usableHeight, dataRowHeight, true) >= 1) everyRows(rowsPerPage);
    }
    // The last footer row ends the table. It does not force a page end, so
    // that a remark below it stays on the same page when there is room.
    source.appendRows(1);
    formatFooterRow(source, source.rowCount(), line, C);
}

LayoutOutcome ApplyPageSetup(const ReportRequest& request, report::DataSource& source, int tableWidth,
                             const RunWindows& windows) {
    source.setPageSetup(chosenPaper(request, source));
    const int printable = source.printableWidth();
    if (tableWidth > printable) {
        if (windows.progressWindow) windows.progressWindow->hide();
        const int answer = ui::messageBox(
            "列宽超过了设定纸张的宽度，确定将进行缩放打印，取消重新设置合适的纸张！"_gbk, "询问"_gbk,
            ui::Icon::Question, ui::Buttons::OkCancel);
        if (answer != ui::kOk) {
            if (windows.settingsDialog) {
                windows.settingsDialog->show();
                if (auto* tabs = ui::control<QTabWidget>(windows.settingsDialog, "选择夹1")) tabs->setCurrentIndex(0);
            }
            return LayoutOutcome::BackToSettings;
        }
        source.setPageSetup(PrintPageSetup(request, source, tableWidth, true));
        return LayoutOutcome::Proceed;
    }
    source.setPageSetup(PrintPageSetup(request, source, tableWidth, false));
    return LayoutOutcome::Proceed;
}

LayoutOutcome LayoutReport(const ReportRequest& request, report::DataSource& source, const RunWindows& windows) {
    const int C = source.columnCount();
    // 1. Table width.
    const int T = source.tableWidth();

    // 2. Page header.
    if (!request.headerParts.empty()) {
        source.merge({2, 1, 1, C});
        source.setText(2, 1, FitHeaderText(request.headerParts, T, "页眉长度超过了列宽，页眉将会打印不完全！"_gbk));
        source.setAlignment({2, 1, 1, C}, report::HAlign::Centre, report::VAlign::Centre);
        source.setBold({2, 1, 1, C}, false);
        source.setFontSize({2, 1, 1, C}, kHeaderFontSize);
    }

    // 3. Lines from the heading row to the last row.
    const int R = source.rowCount();
    const int W = dataRowCount(request, R);
    const report::Block body{3, 1, R - 2, C};
    if (request.lineStyle >= 1 && request.lineStyle <= 4) source.setLines(body, report::kAllLines);
    switch (request.lineStyle) {
        case 2:
            source.removeLines({3, 1, 1, C}, report::kInnerVertical);
            if (R >= 4) source.removeLines({4, 1, R - 3, C}, report::kInnerHorizontal | report::kInnerVertical);
            break;
        case 3: source.removeLines(body, report::kInnerVertical); break;
        case 4: source.removeLines(body, report::kInnerHorizontal); break;
        default: break;
    }

    // 4. Background colours.
    const int heading = request.schemeColours[0], odd = request.schemeColours[1], even = request.schemeColours[2];
    switch (request.colourScheme) {
        case 1:
            source.setBackgroundColour({3, 1, 1, C}, kBuiltInHeadingColour);
            if (W > 0) source.setBackgroundColour({4, 1, W, C}, kBuiltInDataColour);
            break;
        case 2:
            source.setBackgroundColour({3, 1, 1, C}, heading);
            for (int i = 1; i <= W; ++i) source.setBackgroundColour({i + 3, 1, 1, C}, i % 2 ? odd : even);
            break;
        case 3:
            source.setBackgroundColour({3, 1, 1, C}, heading);
            if (W > 0)
                for (int c = 1; c <= C; ++c) source.setBackgroundColour({4, c, W, 1}, c % 2 ? odd : even);
            break;
        default: break;
    }
    if (request.colourScheme != 0 && request.summaryMode != SummaryMode::None)
        source.setBackgroundColour({R, 1, 1, C},
                                   request.colourScheme == 1 ? kBuiltInHeadingColour : heading);

    // 5. Fonts, alignment and heights.
    source.setFontSize(body, request.fontSize);
    source.setAlignment({3, 1, 1, C}, report::HAlign::Centre, report::VAlign::Centre);
    source.setBold({3, 1, 1, C}, true);
    const int headingHeight = int(request.fontSize * 1.7);
    source.setRowHeights(3, 1, headingHeight);
    if (W > 0) source.setRowHeights(4, W, int(request.fontSize * 1.5));
    source.setHeadingRows(3);
    if (request.summaryMode != SummaryMode::None) {
        const report::Block summary{W + 4, 1, 1, C};
        source.setBold(summary, false);
        source.setRowHeights(W + 4, 1, headingHeight);
        source.setAlignment(summary, report::HAlign::Centre, report::VAlign::Centre);
    }

    // Rows per page beyond what a page holds would leave the component to
    // break by height, and the footer rows would land on some pages only.
    ReportRequest printed = request;
    const bool footer = !request.footerParts.empty();
    if (request.rowsPerPage > 0 && W > 0) {
        const int holds =
            DataRowsAPageHolds(usableHeight(request, source, T), int(request.fontSize * 1.5), footer);
        if (holds >= 1 && request.rowsPerPage > holds && W > holds) {
            printed.rowsPerPage = holds;
            ui::messageBox(gbk::fromUtf8("每页行数超过了纸张能容纳的行数，已按每页 " + std::to_string(holds) + " 行打印。"),
                           "提示"_gbk, ui::Icon::Information);
        }
    }

    // 6. Footer rows.
    if (footer) {
        const std::string line =
            FitHeaderText(request.footerParts, T, "页脚长度超过了列宽，页脚将会打印不完全！"_gbk);
        InsertFooterRows(source, line, printed.rowsPerPage, usableHeight(request, source, T));
    }

    // 7. Title.
    const report::Block titleBlock{1, 1, 1, C};
    source.merge(titleBlock);
    source.setText(1, 1, request.title);
    source.setFontName(titleBlock, request.titleFont.name);
    source.setTextColour(titleBlock, request.titleFont.colour);
    source.setFontSize(titleBlock, request.titleFont.size);
    source.setAlignment(titleBlock, report::HAlign::Centre, report::VAlign::Centre);
    source.setBold(titleBlock, request.titleFont.bold);
    source.setRowHeights(1, 1, 3 * source.format(1, 1).fontSize);

    // 8. Remark.
    if (!request.remark.empty()) {
        source.appendRows(3);
        const int N = source.rowCount();
        source.setText(N - 1, 1, request.remark);
        source.setFontSize({N - 1, 1, 1, 1}, kRemarkFontSize);
        source.setAlignment({N - 1, 1, 1, 1}, report::HAlign::Centre, report::VAlign::Top);
        if (C > 1) source.merge({N - 1, 1, 2, C - 1});
        source.setRowHeights(N, 1, 150);
    }

    // 9. Page set-up.
    return ApplyPageSetup(printed, source, T, windows);
}

}  // namespace print
