#pragma once
// The PreviewProgressWindow: the small window "正在生成预览，请稍等... ..."
// that carries the report table (its data source and the table view bound to
// it), the expression evaluator and the timer 时钟1 that watches the preview.
// Everything it carries dies with it.
#include "platform/report/report.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QDialog;
class QPrintPreviewDialog;

namespace print {

// The parts of one PreviewProgressWindow, a child object of the window.
// As the table view 表格1 it is the observer of the data source 数据源1 (the
// source is its own in-memory store); formulas go to platform/evaluator,
// which keeps no state between calls.
class ProgressParts : public QObject, public report::Observer {
    Q_OBJECT
public:
    explicit ProgressParts(QDialog* window);
    ~ProgressParts() override;

    report::DataSource& source() { return source_; }  // 数据源1
    QTimer* timer() const { return timer_; }           // 时钟1, idle until a preview opens
    // The preview opened for this table; null once it has been closed.
    QPointer<QPrintPreviewDialog> preview;

    // The table view follows a batch of changes: an open preview is redrawn.
    void dataSourceChanged() override;

private:
    report::DataSource source_;
    QPointer<QTimer> timer_;  // a child of the window, as this object is
};

// Builds a new, hidden PreviewProgressWindow (260 x 24, label 标签1).
QDialog* createProgressWindow();
// The parts of a progress window; null for any other widget.
ProgressParts* partsOf(const QDialog* progressWindow);

}  // namespace print
