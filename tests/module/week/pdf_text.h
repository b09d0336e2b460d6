#pragma once
// The printed weeks read back: a program's output (pdftotext), a PDF's pages
// as pdftotext -layout reads them, and a text without its blanks.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace weektest {

// What `program` writes on its standard output (at most a minute).
inline QString run(const char* program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's pages, without the empty one after the last form feed.
inline QStringList pdfPages(const QString& pdf) {
    QStringList pages = run("pdftotext", {"-layout", pdf, "-"}).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Blanks out, so that a text wrapped within its cell still reads whole.
inline QString squeezed(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

}  // namespace weektest
