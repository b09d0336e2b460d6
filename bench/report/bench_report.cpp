// The report-table component: build a report of 8 columns, paginate it and
// paint every page to a PDF file, for 20, 1,000 and 10,000 rows, against a
// floor measured in the same run: a minimal QPainter loop that draws the same
// cell texts and cell rectangles onto the same kind of PDF writer, page by
// page. Also the preview: from openPreview() to the first page painted.
// Prints figures as ratios; fails nothing.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_report [rounds=5] [keep-pdf-folder]
#include "bench/support/bench_support.h"
#include "bench/report/floor.h"
#include "platform/report/report.h"
#include "platform/text/gbk.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGraphicsView>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using gbk::literals::operator""_gbk;

using bench::milliseconds;

// The kernel's peak never falls, so each reading covers everything the process has done up to
// then.
double peakMegabytes() { return bench::peakResidentKb() / 1024.0; }

constexpr int kColumns = 8;
// Entry c - 1 belongs to report column c: the arrays count from 0, the report's columns from 1.
const int kWidths[kColumns] = {100, 300, 125, 125, 175, 600, 100, 100};

// The texts of one data row, GBK, as the schedule list gives them.
std::vector<std::string> rowTexts(int i) {
    // Row 14 gives 2026年3月15日 (14 % 12 = 2, 14 % 28 = 14, one added to each), 个人, 真 for the
    // reminder and 假 for the last column. The day stays within 1 to 28, so every month has it.
    return {std::to_string(i),
            "2026年"_gbk + std::to_string(1 + i % 12) + "月"_gbk + std::to_string(1 + i % 28) + "日"_gbk,
            "08:30",
            "10:00",
            i % 2 ? "工作"_gbk : "个人"_gbk,
            "部门例会：讨论第"_gbk + std::to_string(i) + "号议题"_gbk,
            i % 3 ? "真"_gbk : "假"_gbk,
            i % 5 ? "假"_gbk : "真"_gbk};
}

const char* kHeadings[kColumns] = {"序号", "日程日期", "开始", "结束", "事务类型", "日程标题", "提醒", "关注"};

// What report generation and layout do to the component, in their order.
void buildReport(report::DataSource& s, int rows) {
    if (!s.loadTemplate(report::DataSource::defaultTemplatePath())) {
        std::fprintf(stderr, "bench_report: the template cannot be loaded\n");
        std::exit(1);
    }
    // One column and the seven inserted make the eight. Column 9, beyond them, stays until
    // deleteColumns below takes it out.
    s.insertColumns(2, kColumns - 1);
    s.appendRows(rows);
    for (int c = 1; c <= kColumns; ++c) {
        s.setColumnWidth(c, kWidths[c - 1]);
        s.setText(3, c, gbk::fromUtf8(kHeadings[c - 1]));
    }
    // Row 3 holds the column headings, so data row i goes to report row i + 3: 20 rows fill rows 4
    // to 23.
    for (int i = 1; i <= rows; ++i) {
        const std::vector<std::string> texts = rowTexts(i);
        for (int c = 1; c <= kColumns; ++c) s.setText(i + 3, c, texts[c - 1]);
    }
    s.deleteColumns(kColumns + 1, 1);
    // A Block is first row, first column, row count, column count. The rows + 1 takes in the
    // heading row and all data rows: 3 to 23 for 20 rows.
    s.setLines(report::Block{3, 1, rows + 1, kColumns}, report::kAllLines);
    s.setFontSize(report::Block{3, 1, rows + 1, kColumns}, 33);
    s.setBold(report::Block{3, 1, 1, kColumns}, true);
    s.setBackgroundColour(report::Block{3, 1, 1, kColumns}, 0xCEDFDE);
    s.setRowHeights(3, 1, 56);
    s.setRowHeights(4, rows, 49);
    s.setHeadingRows(3);
    // The title spans all eight columns; after the merge it is addressed through its top left
    // cell, which is why the font size below names a block of one cell.
    s.merge(report::Block{1, 1, 1, kColumns});
    s.setText(1, 1, "日程安排表"_gbk);
    s.setFontSize(report::Block{1, 1, 1, 1}, 60);
    s.setRowHeights(1, 1, 180);
    // The set-up is read, changed and written back whole, so the fields not named here keep the
    // values they had.
    report::PageSetup setup = s.pageSetup();
    setup.paper = 2;
    setup.leftMargin = 150;
    setup.topMargin = 180;
    setup.bottomMargin = 180;
    setup.pageNumberPosition = 5;
    s.setPageSetup(setup);
}

using benchreport::Floor;

void figure(int rows, int rounds, const QString& folder) {
    const QString componentPdf = folder + QStringLiteral("/component-%1.pdf").arg(rows);
    const QString floorPdf = folder + QStringLiteral("/floor-%1.pdf").arg(rows);
    // Each minimum is taken on its own, so the printed parts may come from different rounds and
    // add up to less than the total. Rounds of 10 + 5 + 20 and 12 + 4 + 18 ms print a total of 34
    // beside parts 10, 4 and 18.
    double best = 1e300, bestFloor = 1e300, bestBuild = 1e300, bestPaginate = 1e300, bestPaint = 1e300;
    int pageCount = 0;
    for (int round = 0; round < rounds; ++round) {
        double build = 0, paginate = 0, paint = 0;
        report::Pagination pages;
        {
            // The report lives for one round only; its destruction at the end of this block falls
            // outside every timing.
            report::DataSource s;
            build = milliseconds([&] { buildReport(s, rows); });
            paginate = milliseconds([&] { pages = report::paginate(s); });
            paint = milliseconds([&] {
                std::string error;
                // Every round writes to the same path, so the file left at the end is the last
                // round's.
                if (!report::writePdf(s, pages, QFile::encodeName(componentPdf).toStdString(), &error)) {
                    std::fprintf(stderr, "bench_report: %s\n", gbk::toUtf8(error).c_str());
                    std::exit(1);
                }
            });
            pageCount = static_cast<int>(pages.pages.size());
            // The floor takes the component's own pagination, so its page breaks cost it no time
            // in the figure.
            const Floor floor(s, pages);  // prepared outside its timing
            bestFloor = std::min(bestFloor, milliseconds([&] { floor.draw(floorPdf); }));
        }
        best = std::min(best, build + paginate + paint);
        bestBuild = std::min(bestBuild, build);
        bestPaginate = std::min(bestPaginate, paginate);
        bestPaint = std::min(bestPaint, paint);
    }
    std::printf("%6d rows, %4d pages: component %8.1f ms (build %.1f, paginate %.1f, paint to PDF %.1f), "
                "floor %8.1f ms, ratio %.2f\n",
                rows, pageCount, best, bestBuild, bestPaginate, bestPaint, bestFloor, best / bestFloor);
}

// From openPreview() to the first page of the preview painted on screen.
void previewFigure(int rounds, const QString& folder) {
    double best = 1e300, bestFloor = 1e300;
    for (int round = 0; round < rounds; ++round) {
        report::DataSource s;
        // Building is not part of the preview figure: the timer starts with the report complete.
        // The pagination below serves the floor alone, as openPreview is given only the report.
        buildReport(s, 20);
        report::Pagination pages = report::paginate(s);
        const Floor floor(s, pages);
        bestFloor = std::min(bestFloor, milliseconds([&] { floor.draw(folder + "/floor-preview.pdf"); }));

        bool painted = false;
        struct PaintWatch : QObject {
            bool* seen;
            explicit PaintWatch(bool* s) : seen(s) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) *seen = true;
                // Returning false passes the event on; true would swallow it and the page would
                // never be drawn.
                return false;
            }
        } watch(&painted);
        QElapsedTimer timer;
        timer.start();
        QPrintPreviewDialog* preview = report::openPreview(s);
        auto* view = preview->findChild<QGraphicsView*>();
        // A scroll area's paint events go to its viewport, so the filter sits there and not on the
        // view. If no paint is seen, the wait ends after 10 seconds and that time enters the
        // round.
        if (view) view->viewport()->installEventFilter(&watch);
        while (!painted && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 5);
        // The filter sees the event before the page is drawn: let it finish.
        QApplication::processEvents();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        if (view) view->viewport()->removeEventFilter(&watch);
        preview->close();
        QApplication::processEvents();
        // processEvents leaves deferred deletions pending while no exec() loop runs, so they are
        // sent by name. A preview that deletes itself on closing is then gone before the report it
        // was opened on goes out of scope.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("preview of 20 rows: openPreview to the first page painted %.1f ms, floor (20 rows to PDF) %.1f ms, "
                "ratio %.2f\n",
                best, bestFloor, best / bestFloor);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when QApplication is constructed, so this has to come first. A value
    // already set is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // At least one round runs, even for an argument atoi reads as 0; otherwise the 1e300 starting
    // values would be printed.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir temporary;
    // A folder named by the caller keeps its PDFs; the temporary one is removed with its contents
    // on return from main.
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    std::printf("report of 8 columns on A4, best of %d rounds, component and floor alternating\n", rounds);
    std::printf("resident memory before the runs: %.1f MB\n", peakMegabytes());
    // The sizes must rise: after a larger run, the peak would hide what a smaller one needs.
    for (int rows : {20, 1000, 10000}) {
        figure(rows, rounds, folder);
        std::printf("  peak resident memory after the %d-row runs: %.1f MB\n", rows, peakMegabytes());
    }
    previewFigure(rounds, folder);
    return 0;
}
