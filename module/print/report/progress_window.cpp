/*
 * Builds the small frameless window shown while a report is prepared and hangs one child object on
 * it, which holds the data source, the timer and a guarded pointer to the preview. Callers keep
 * just the window and reach the rest through partsOf. A change in the data source comes back to
 * that object as its observer, and an open preview is then redrawn.
 */
#include "progress_window.h"

#include "platform/ui/ui.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QTimer>

namespace print {
namespace {

constexpr int kWidth = 260, kHeight = 24;

const ui::ControlSpec kControls[] = {
    {ui::Kind::Label, "标签1", nullptr, 0, 0, kWidth, kHeight, "正在生成预览，请稍等... ..."},
};

}  // namespace

ProgressParts::ProgressParts(QDialog* window) : QObject(window), timer_(new QTimer(window)) {
    setObjectName(QStringLiteral("表格1"));
    timer_->setObjectName(QStringLiteral("时钟1"));
    source_.attach(this);
}

// This body runs before source_ is destroyed, so the source is still alive when its observer
// leaves it.
ProgressParts::~ProgressParts() { source_.detach(this); }

void ProgressParts::dataSourceChanged() {
    if (!preview) return;
    if (auto* pages = preview->findChild<QPrintPreviewWidget*>()) pages->updatePreview();
}

QDialog* createProgressWindow() {
    // A frameless strip: its client area is the label, 260 x 24.
    QDialog* window = ui::buildWindow("PreviewProgressWindow", 0, 0, kWidth + ui::kFrameWidth,
                                      kHeight + ui::kFrameHeight, "", kControls);
    window->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    window->setFixedSize(kWidth, kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    if (auto* label = ui::control<QLabel>(window, "标签1")) label->setAlignment(Qt::AlignCenter);
    // The window is the parent and deletes the object, so the pointer is not kept.
    new ProgressParts(window);
    return window;
}

ProgressParts* partsOf(const QDialog* progressWindow) {
    return progressWindow ? progressWindow->findChild<ProgressParts*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace print
