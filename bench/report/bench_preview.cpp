// What the user waits for: from the click on "打印预览" in the print settings
// dialog to the first page painted in the preview window, for a list of 20
// rows and 8 columns, against a floor measured in the same run: a minimal
// QPainter loop that draws the same cell texts and cell rectangles onto a PDF
// writer, page by page. The real settings dialog runs its checks and saves its
// settings (into a scratch settings folder), then the real preview run builds,
// lays out and previews the table. The floor draws the cells of the report
// that run built, page by page, as bench_report's floor does. Prints the
// figures; fails nothing.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_preview [rows=20] [rounds=7]
#include "module/context/context.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "platform/report/report.h"
#include "print/preview_internal.h"
#include "print/progress_window.h"
#include "print/print.h"
#include "print/settings_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsView>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kColumns = 8;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char* const kTitles[kColumns] = {"日期", "开始时间", "结束时间", "标题", "内容", "事项类别", "是否提醒", "员工"};

std::string cellText(int row, int column) {
    static const char* const samples[kColumns] = {"2026年3月", "08:30", "10:00", "部门例会", "讨论季度计划与人员安排",
                                                  "0", "真", "张伟"};
    std::string text = samples[column];
    if (column == 0) text += std::to_string(row % 28 + 1) + "日";
    return gbk::fromUtf8(text);
}

QTreeWidget* makeList(int rows) {
    auto* list = new QTreeWidget;
    list->setObjectName("超级列表框_列表");
    ui::registerControl(list, ui::Kind::ReportList);
    std::vector<ui::reportlist::Column> columns;
    for (int c = 0; c < kColumns; ++c) columns.push_back({gbk::fromUtf8(kTitles[c]), 80, Qt::AlignLeft});
    ui::reportlist::setColumns(list, columns);
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < kColumns; ++c) cells.push_back(cellText(r, c));
        ui::reportlist::addRow(list, cells, r + 1);
    }
    list->resize(800, 400);
    return list;
}

// The floor: the same texts and cell rectangles on the same pages as the
// report the run built, one font, no formats, no merges, drawn onto a PDF
// writer; prepared outside its timing.
struct Floor {
    std::vector<std::vector<QString>> texts;  // per table row
    std::vector<double> heights, x;
    std::vector<std::vector<int>> pages;  // table rows per page

    Floor(const report::DataSource& s, const report::Pagination& p) {
        for (int r = 1; r <= s.rowCount(); ++r) {
            std::vector<QString> row;
            for (int c = 1; c <= s.columnCount(); ++c) row.push_back(gbk::toQString(s.text(r, c)));
            texts.push_back(std::move(row));
            heights.push_back(s.rowHeight(r));
        }
        x.push_back(0);
        for (int c = 1; c <= s.columnCount(); ++c) x.push_back(x.back() + s.columnWidth(c));
        for (const report::Page& page : p.pages) {
            std::vector<int> rows = page.headingRows;
            rows.insert(rows.end(), page.bodyRows.begin(), page.bodyRows.end());
            pages.push_back(std::move(rows));
        }
    }

    double draw(const QString& path) const {
        const auto start = Clock::now();
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        QFont font(QStringLiteral("AR PL UMing CN"));
        font.setPixelSize(33);
        painter.setFont(font);
        painter.setPen(QPen(Qt::black, 2));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) writer.newPage();
            painter.resetTransform();
            painter.scale(writer.logicalDpiX() / 254.0, writer.logicalDpiY() / 254.0);
            painter.translate(150, 180);
            double y = 0;
            for (int r : pages[i]) {
                const double h = heights[std::size_t(r - 1)];
                for (std::size_t c = 0; c + 1 < x.size(); ++c) {
                    const QRectF cell(x[c], y, x[c + 1] - x[c], h);
                    painter.drawRect(cell);
                    painter.drawText(cell, Qt::AlignCenter, texts[std::size_t(r - 1)][c]);
                }
                y += h;
            }
        }
        painter.end();
        return msSince(start);
    }
};

QPrintPreviewDialog* openPreview() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QPrintPreviewDialog*>(w); p && p->isVisible()) return p;
    return nullptr;
}

// Sees the first paint of the preview's page view.
struct PaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

struct Round {
    double preview, floor;
};

// From the click on "打印预览" to the first preview page painted, and the
// floor for the report that click built.
Round previewRound(const QString& folder) {
    print::openPrintSettingsDialog();
    QDialog* settings = print::settingsDialog();
    if (!settings) {
        std::fprintf(stderr, "bench_preview: no settings dialog\n");
        std::exit(1);
    }
    settings->findChild<QCheckBox*>(QStringLiteral("打印列全选"))->click();
    auto* button = settings->findChild<QAbstractButton*>(QStringLiteral("打印预览"));

    PaintWatch watch;
    const auto start = Clock::now();
    button->click();  // checks, saves, builds, lays out, opens the preview
    QPrintPreviewDialog* preview = openPreview();
    auto* view = preview ? preview->findChild<QGraphicsView*>() : nullptr;
    if (!view) {
        std::fprintf(stderr, "bench_preview: no preview window\n");
        std::exit(1);
    }
    view->viewport()->installEventFilter(&watch);
    QElapsedTimer limit;
    limit.start();
    while (!watch.painted && limit.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();  // the filter sees the event before the page is drawn
    const double ms = msSince(start);
    view->viewport()->removeEventFilter(&watch);

    const report::DataSource& source = print::partsOf(print::currentProgressWindow())->source();
    const Floor floor(source, report::paginate(source));
    const double floorMs = floor.draw(folder + QStringLiteral("/floor.pdf"));

    preview->close();
    limit.restart();
    while (print::currentProgressWindow() && limit.elapsed() < 5000) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return {ms, floorMs};
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settingsHome;  // the settings dialog saves here, not in the user's settings
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;

    QTreeWidget* list = makeList(rows);
    list->show();
    module::context().PrintSourceList = list;
    print::createControllers();

    QTemporaryDir pdfs;
    previewRound(pdfs.path());  // warm-up: fonts, printer set-up, first windows
    double bestPreview = 1e300, bestFloor = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const Round round = previewRound(pdfs.path());
        bestPreview = std::min(bestPreview, round.preview);
        bestFloor = std::min(bestFloor, round.floor);
    }
    std::printf("click on 打印预览 to the first preview page painted, %d rows x %d columns, best of %d: "
                "%.1f ms, floor (the same cells to PDF) %.1f ms, ratio %.2f\n",
                rows, kColumns, rounds, bestPreview, bestFloor, bestPreview / bestFloor);

    print::releaseControllers();
    delete list;
    return 0;
}
