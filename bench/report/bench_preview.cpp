// What the user waits for: from the click on "打印预览" in the print settings
// dialog to the first page painted in the preview window, for a list of 20
// rows and 8 columns, against a floor measured in the same run: a minimal
// QPainter loop that draws the same cell texts and cell rectangles onto a PDF
// writer, page by page. The real settings dialog runs its checks and saves its
// settings (into a scratch settings folder), then the real preview run builds,
// lays out and previews the table. The floor draws the cells of the report
// that run built, page by page, with bench_report's floor (floor.h). Prints the
// figures; fails nothing.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_preview [rows=20] [rounds=7]
#include "bench/support/bench_support.h"
#include "bench/report/floor.h"
#include "context/context.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "platform/report/report.h"
#include "print/report/preview_internal.h"
#include "print/report/progress_window.h"
#include "print/print.h"
#include "print/settings/settings_dialog.h"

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

using bench::Clock;
using bench::msSince;
constexpr int kColumns = 8;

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

using benchreport::Floor;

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
    const auto floorStart = Clock::now();
    floor.draw(folder + QStringLiteral("/floor.pdf"));
    const double floorMs = msSince(floorStart);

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
