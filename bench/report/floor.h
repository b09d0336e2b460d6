#pragma once
// The floor the report benches measure against: the same texts (already Qt
// strings) and cell rectangles on the same pages as a report, one font, no
// formats, no merges, drawn onto a PDF writer. Built from the report outside
// the timing; only draw is timed.
#include "platform/report/report.h"
#include "platform/text/gbk.h"

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <cstddef>
#include <vector>

namespace benchreport {

struct Floor {
    std::vector<std::vector<QString>> texts;  // per table row
    std::vector<double> heights;
    std::vector<double> x;
    std::vector<std::vector<int>> pages;  // table rows per page

    explicit Floor(const report::DataSource& s, const report::Pagination& p) {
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

    void draw(const QString& path) const {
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
                const double h = heights[r - 1];
                for (std::size_t c = 0; c + 1 < x.size(); ++c) {
                    const QRectF cell(x[c], y, x[c + 1] - x[c], h);
                    painter.drawRect(cell);
                    painter.drawText(cell, Qt::AlignCenter, texts[r - 1][c]);
                }
                y += h;
            }
        }
    }
};

}  // namespace benchreport
