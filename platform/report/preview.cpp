// The report as a PDF file and in the print preview window.
#include "platform/report/data_source_impl.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace report {

namespace {

// The PDF writer's device: every write goes whole to the file's descriptor,
// or fails with the system's reason (a full disk, a size limit). QFileDevice
// takes a short write for done and its buffered flush loses the reason.
class CheckedWrites final : public QIODevice {
public:
    explicit CheckedWrites(int descriptor) : descriptor_(descriptor) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    const QString& failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (!failure_.isEmpty()) return -1;
        for (qint64 done = 0; done < length;) {
            const ssize_t n = ::write(descriptor_, data + done, std::size_t(length - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failure_ = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
                return -1;
            }
            done += n;
        }
        return length;
    }

private:
    int descriptor_;
    QString failure_;
};

}  // namespace

bool writePdf(const DataSource& source, const Pagination& pages, const std::string& path, std::string* error) {
    const QString file = QFile::decodeName(path.c_str());
    auto fail = [&](const QString& reason) {
        if (error) *error = gbk::fromQString(QStringLiteral("无法保存 PDF 文件“%1”：%2").arg(file, reason));
        return false;
    };
    // Written aside and renamed at the end: a failure leaves no half file and
    // an older file of that name untouched.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(out.errorString());
    CheckedWrites device(out.handle());
    {
        QPdfWriter writer(&device);
        writer.setPageLayout(pageLayoutFor(source));
        writer.setCreator(QStringLiteral("日程提醒"));
        paint(source, pages, writer);
    }
    if (!device.failure().isEmpty() || out.error() != QFileDevice::NoError) {
        const QString reason = !device.failure().isEmpty() ? device.failure() : out.errorString();
        out.cancelWriting();
        return fail(reason);
    }
    if (!out.commit()) return fail(out.errorString());
    return true;
}

namespace {

void addSaveAction(QPrintPreviewDialog* preview, const DataSource& source) {
    auto* save = new QAction(preview->style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("保存为PDF"),
                             preview);
    save->setObjectName(QStringLiteral("保存为PDF"));
    save->setToolTip(QStringLiteral("把报表保存为 PDF 文件"));
    QObject::connect(save, &QAction::triggered, preview, [preview, &source] {
        auto* files = new QFileDialog(preview, QStringLiteral("保存为PDF"), QString(),
                                      QStringLiteral("PDF 文件 (*.pdf)"));
        files->setObjectName(QStringLiteral("保存PDF文件"));
        files->setAcceptMode(QFileDialog::AcceptSave);
        files->setFileMode(QFileDialog::AnyFile);
        files->setDefaultSuffix(QStringLiteral("pdf"));
        files->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(files, &QFileDialog::fileSelected, preview, [&source](const QString& file) {
            std::string error;
            if (!writePdf(source, paginate(source), QFile::encodeName(file).toStdString(), &error))
                ui::messageBox(error, gbk::fromUtf8("错误"), ui::Icon::Error);
        });
        files->open();  // modal to the preview only
    });
    if (auto* toolbar = preview->findChild<QToolBar*>()) {
        toolbar->addSeparator();
        toolbar->addAction(save);
    } else {
        preview->addAction(save);
    }
}

// The printer on the report's paper and orientation, full page: the
// component places the table by its own margins.
void usePageOf(const DataSource& source, QPrinter& printer) {
    printer.setFullPage(true);
    const QPageLayout layout = pageLayoutFor(source);
    if (!printer.setPageLayout(layout)) {
        printer.setPageSize(layout.pageSize());
        printer.setPageOrientation(layout.orientation());
    }
}

// The preview's portrait, landscape and page set-up actions.
void removePageActions(QPrintPreviewDialog* preview) {
    const QString names[] = {QCoreApplication::translate("QPrintPreviewDialog", "Portrait"),
                             QCoreApplication::translate("QPrintPreviewDialog", "Landscape"),
                             QCoreApplication::translate("QPrintPreviewDialog", "Page setup")};
    for (QAction* action : preview->findChildren<QAction*>())
        if (std::find(std::begin(names), std::end(names), action->text()) != std::end(names)) {
            action->setVisible(false);
            action->setEnabled(false);
        }
}

}  // namespace

void closePreviews(const DataSource::Impl& source) {
    for (const QPointer<QPrintPreviewDialog>& preview : source.previews) {
        if (!preview) continue;
        QObject::disconnect(preview, &QPrintPreviewDialog::paintRequested, nullptr, nullptr);
        for (QAction* action : preview->findChildren<QAction*>(QStringLiteral("保存为PDF"))) delete action;
        preview->close();  // deletes itself
    }
    source.previews.clear();
}

QPrintPreviewDialog* openPreview(const DataSource& source) {
    // A window that is not a child of the active modal window (the schedule
    // window) takes no input while that one is open; as a top-level child of
    // it, still modeless, both stay usable.
    QWidget* modal = QApplication::activeModalWidget();
    auto* preview = new QPrintPreviewDialog(modal, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    preview->setObjectName(QStringLiteral("ReportPreview"));
    preview->setWindowTitle(QStringLiteral("打印预览"));
    preview->setWindowModality(Qt::NonModal);
    preview->setAttribute(Qt::WA_DeleteOnClose);

    usePageOf(source, *preview->printer());
    // The report is laid out for its own paper and orientation (pages, footer
    // rows, the fit to the width are the print code's), so those come only
    // from the report: the preview offers no orientation or page set-up of
    // its own, and whatever the print dialog changed, the printer is set back
    // to the report's page before it paints.
    removePageActions(preview);
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview, [&source](QPrinter* device) {
        usePageOf(source, *device);
        paint(source, paginate(source), *device);
    });
    addSaveAction(preview, source);
    source.d->previews.erase(std::remove(source.d->previews.begin(), source.d->previews.end(), nullptr),
                             source.d->previews.end());
    source.d->previews.emplace_back(preview);
    // Over the window it was opened from, and inside the screen's available
    // area: a screen lower than 700 pixels gets a smaller preview.
    preview->resize(900, 700);
    ui::placeInsideScreen(preview, modal ? modal : QApplication::activeWindow());
    preview->show();
    return preview;
}

}  // namespace report
