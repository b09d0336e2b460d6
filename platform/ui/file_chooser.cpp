#include "platform/ui/file_chooser.h"

#include "platform/text/gbk.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace ui {
namespace {
FileChooserRecorder& recorder() {
    static FileChooserRecorder r;
    return r;
}

// `proposed` with a folder that exists.
QString existingStart(const QString& proposed) {
    if (proposed.isEmpty()) return QDir::homePath() + QLatin1Char('/');
    const QFileInfo given(proposed);
    if (given.isDir()) return proposed.endsWith(QLatin1Char('/')) ? proposed : proposed + QLatin1Char('/');
    const bool folderOnly = proposed.endsWith(QLatin1Char('/'));
    QString folder = folderOnly ? proposed : given.path();
    const QString name = folderOnly ? QString() : given.fileName();
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).path();
        if (above == folder || folder.isEmpty() || folder == QLatin1String(".")) {
            folder = QDir::homePath();
            break;
        }
        folder = above;
    }
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + name;
}

}  // namespace

void setFileChooserRecorder(FileChooserRecorder r) { recorder() = std::move(r); }

std::string chooseFile(FileChoice kind, const std::string& caption, const std::string& proposedText,
                       const std::string& filters) {
    const std::string proposed = gbk::fromQString(existingStart(gbk::toQString(proposedText)));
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
        if (m.hasMatch()) path += m.captured(1);
    }
    return gbk::fromQString(path);
}

}  // namespace ui
