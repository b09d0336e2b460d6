/*
 * Asks for a file path, from the recorder when one is set and otherwise through Qt's file dialog.
 * Texts come in and go out as GBK and are QString only around the dialog. The recorder sits in one
 * static object that chooseFile consults on each call.
 */
#include "platform/ui/file_chooser.h"

#include "platform/text/gbk.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace ui {
namespace {
FileChooserRecorder& recorder() {
    static FileChooserRecorder r;
    return r;
}
}  // namespace

void setFileChooserRecorder(FileChooserRecorder r) { recorder() = std::move(r); }

std::string chooseFile(FileChoice kind, const std::string& caption, const std::string& proposed,
                       const std::string& filters) {
    // The recorder's answer is returned unchanged, so no extension is added to it.
    if (recorder()) return recorder()({kind, caption, proposed, filters});
    QWidget* parent = QApplication::activeWindow();
    QString selectedFilter;
    QString path = kind == FileChoice::Save
                       ? QFileDialog::getSaveFileName(parent, gbk::toQString(caption), gbk::toQString(proposed),
                                                      gbk::toQString(filters), &selectedFilter)
                       : QFileDialog::getOpenFileName(parent, gbk::toQString(caption), gbk::toQString(proposed),
                                                      gbk::toQString(filters), &selectedFilter);
    if (path.isEmpty()) return std::string();
    if (kind == FileChoice::Save && QFileInfo(path).suffix().isEmpty()) {
        // "Excel 工作簿 (*.xlsx)" gives ".xlsx".
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\*(\\.[A-Za-z0-9]+)")).match(selectedFilter);
        // Only the first pattern of the filter counts; one without a plain extension, such as
        // "(*)", leaves the path as chosen.
        if (m.hasMatch()) path += m.captured(1);
    }
    return gbk::fromQString(path);
}

}  // namespace ui
