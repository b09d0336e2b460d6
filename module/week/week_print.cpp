/*
 * Lays a week's entries out as a report table, by hours for one staff member or by staff for a
 * department, and passes it to the preview or to a PDF. Both builders work in a fixed order: the
 * page setup, the column widths taken from it, the title and heading rows, then the body rows,
 * whose page limit depends on the heights of those two rows. The body is first gathered as plain
 * texts and then measured, so that each row gets its height from the text it holds. The print
 * functions read the entries first and open nothing when that fails.
 */
#include "week/week_print.h"

#include "platform/report/report.h"
#include "platform/text/number.h"
#include "print/settings/settings_store.h"
#include "platform/text/gbk.h"
#include "week/week_window.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace week {

using namespace gbk::literals;

namespace {

// Widths in the report's tenths of a millimetre, so the label column is 22 mm wide. kPadding is
// counted on both sides of a cell, across and down: 220 leaves 172 for the text.
constexpr int kLabelColumn = 220;
constexpr int kTotalColumn = 260;
constexpr int kPadding = 24;

report::PageSetup landscapeSetup(const PrintLook& look) {
    report::PageSetup setup;
    setup.paper = look.paper;
    setup.orientation = 1;
    setup.leftMargin = look.margin;
    setup.rightMargin = look.margin;
    setup.topMargin = look.margin;
    setup.bottomMargin = look.margin;
    setup.pageNumberPosition = 5;  // bottom, centred
    return setup;
}

// Lines of a cell as the report paints them: each text line wrapped at the
// column's width, counted with the printed face.
class LineCounter {
public:
    explicit LineCounter(int fontSize) : metrics_(font(fontSize)) {}
    double lineHeight() const { return metrics_.lineSpacing(); }
    int lines(const QString& text, int width) const {
        if (text.isEmpty()) return 1;
        int total = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) total += lineCount(line, width);
        return total;
    }
    // A piece of a cell's text and the painted lines it takes.
    struct Piece {
        QString text;
        int lines = 1;
    };
    // The text split after whole lines into pieces of at most `maxLines` painted lines.
    std::vector<Piece> pieces(const QString& text, int width, int maxLines) const {
        // Lines are gathered until the next one would pass maxLines. With maxLines 10 and text
        // lines of 4, 4 and 4 painted lines, the pieces take 8 and 4.
        std::vector<Piece> out;
        QStringList current;
        int used = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const int n = lineCount(line, width);
            // Without `used > 0` a first line longer than maxLines would push an empty piece ahead
            // of itself.
            if (used > 0 && used + n > maxLines) {
                out.push_back({current.join(QLatin1Char('\n')), used});
                current.clear();
                used = 0;
            }
            current << line;
            used += n;
        }
        // The last piece is pushed even for an empty text, so the result holds at least one piece
        // and callers may take its size as the number of rows.
        out.push_back({current.join(QLatin1Char('\n')), std::max(1, used)});
        return out;
    }

private:
    // One text line wrapped at the column's width: a line that fits is one
    // line (measured by its advance alone), a longer one is laid out.
    int lineCount(const QString& line, int width) const {
        // The floor of 1 keeps the layout rectangle from getting no width or a negative one in a
        // very narrow column.
        const double room = std::max(1.0, double(width - 2 * kPadding));
        if (line.isEmpty() || metrics_.horizontalAdvance(line) <= room) return 1;
        const QRectF r = metrics_.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, line);
        // The 0.01 absorbs rounding in the measured height: 3.005 line spacings count as 3 lines,
        // not 4.
        return std::max(1, int(std::ceil(r.height() / metrics_.lineSpacing() - 0.01)));
    }
    static QFont font(int fontSize) {
        QFont f(report::printedFamily("宋体"));
        // A pixel size rather than a point size, so that the metrics come out in the same units as
        // the column widths they are compared with.
        f.setPixelSize(fontSize);
        return f;
    }
    QFontMetricsF metrics_;
};

int rowHeightFor(const LineCounter& counter, int lines) {
    // A tenth is added to the line height as slack. Two lines of 34 give 74.8, rounded up to 75,
    // plus 48 of padding: 123. A row is never lower than 59.
    return std::max(59, int(std::ceil(lines * counter.lineHeight() * 1.1)) + 2 * kPadding);
}

// Title row 1 (frameless, across the table), heading row 2; the table's
// columns set beforehand.
void startTable(report::DataSource& s, const PrintLook& look, const QString& title,
                const std::vector<QString>& headings, const std::vector<int>& widths) {
    s.appendRows(2);
    s.insertColumns(1, int(headings.size()));
    // The report counts rows and columns from 1, the vectors from 0.
    for (int c = 1; c <= int(widths.size()); ++c) s.setColumnWidth(c, widths[std::size_t(c - 1)]);
    const int columns = int(headings.size());
    s.setText(1, 1, gbk::fromQString(title));
    // Ranges are given as first row, first column, number of rows, number of columns.
    s.merge({1, 1, 1, columns});
    s.setFontSize({1, 1, 1, columns}, look.titleSize);
    s.setBold({1, 1, 1, columns}, true);
    // The minimum of 110 is just what the default title size of 50 gives; a larger title raises
    // the row, 60 to 132. The heading row below works the same way: size 30 gives 81, just over
    // its minimum of 80.
    s.setRowHeights(1, 1, std::max(110, look.titleSize * 22 / 10));
    for (int c = 1; c <= columns; ++c) s.setText(2, c, gbk::fromQString(headings[std::size_t(c - 1)]));
    s.setFontSize({2, 1, 1, columns}, look.fontSize);
    s.setBold({2, 1, 1, columns}, true);
    s.setRowHeights(2, 1, std::max(80, look.fontSize * 27 / 10));
    s.setLines({2, 1, 1, columns}, report::kAllLines);
    s.setHeadingRows(2);
    s.setPageSetup(landscapeSetup(look));
}

// Body rows after the heading: the cells' texts, each row as high as its
// longest cell, a row too high for a page split over as many rows as it
// needs, the label column repeated on each.
void addBodyRows(report::DataSource& s, const PrintLook& look, const std::vector<std::vector<QString>>& rows,
                 const std::vector<int>& widths, const std::vector<bool>& bold) {
    const LineCounter counter(look.fontSize);
    const int columns = int(widths.size());
    // What one page leaves for a body row, with 40 to spare. Rows 1 and 2 are taken off because
    // they are repeated on each page, so startTable must have set their heights before. With a
    // paper height of 2100 and the default look this is 2100 - 200 - 110 - 81 - 40 = 1669.
    const int usable = s.paperHeight() - s.pageSetup().topMargin - s.pageSetup().bottomMargin - s.rowHeight(1) -
                       s.rowHeight(2) - 40;
    // The same factor 1.1 and padding as in rowHeightFor; if one is changed alone, a full piece
    // may no longer fit its page. With 1669 usable and a line height of 34: 1621 / 37.4 gives 43
    // lines.
    const int maxLines = std::max(1, int((usable - 2 * kPadding) / (counter.lineHeight() * 1.1)));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Each cell in pieces that fit a page; the row as many times as its longest cell needs.
        std::vector<std::vector<LineCounter::Piece>> cellPieces;
        std::size_t parts = 1;
        for (int c = 0; c < columns; ++c) {
            // The label is not split: it goes whole on each part of the row, so it is one piece
            // whatever its length.
            cellPieces.push_back(c == 0 ? std::vector<LineCounter::Piece>{{rows[r][0], 1}}
                                        : counter.pieces(rows[r][std::size_t(c)], widths[std::size_t(c)], maxLines));
            parts = std::max(parts, cellPieces.back().size());
        }
        for (std::size_t part = 0; part < parts; ++part) {
            s.appendRows(1);
            const int at = s.rowCount();
            int lines = 1;
            for (int c = 0; c < columns; ++c) {
                QString text;
                if (c == 0) {
                    text = part == 0 ? rows[r][0] : rows[r][0] + QStringLiteral("（续）");
                    // Measured again for each part, since the added mark can wrap the label onto
                    // one more line.
                    lines = std::max(lines, counter.lines(text, widths[0]));
                } else if (part < cellPieces[std::size_t(c)].size()) {
                    text = cellPieces[std::size_t(c)][part].text;
                    lines = std::max(lines, cellPieces[std::size_t(c)][part].lines);
                }
                s.setText(at, c + 1, gbk::fromQString(text));
            }
            s.setFontSize({at, 1, 1, columns}, look.fontSize);
            s.setAlignment({at, 2, 1, columns - 1}, report::HAlign::Left, report::VAlign::Top);
            s.setAlignment({at, 1, 1, 1}, report::HAlign::Centre, report::VAlign::Top);
            if (bold[r]) s.setBold({at, 1, 1, columns}, true);
            s.setLines({at, 1, 1, columns}, report::kAllLines);
            s.setRowHeights(at, 1, rowHeightFor(counter, lines));
        }
    }
}

std::vector<int> dayWidths(const report::DataSource& s, int labelWidth, int totalWidth) {
    const int printable = s.paperWidth() - s.pageSetup().leftMargin - s.pageSetup().rightMargin;
    // Rounded down, so up to 6 units of the printable width stay unused. With 2770 printable, a
    // person's day column gets (2770 - 220) / 7 = 364 and a department's (2770 - 480) / 7 = 327. A
    // totalWidth of 0 means no total column: eight widths instead of nine.
    const int day = (printable - labelWidth - totalWidth) / 7;
    std::vector<int> widths{labelWidth};
    for (int d = 0; d < 7; ++d) widths.push_back(day);
    if (totalWidth > 0) widths.push_back(totalWidth);
    return widths;
}

// One decimal: 90 minutes give 1.5, 100 give 1.7.
QString hoursText(int minutes) {
    return QString::number(minutes / 60.0, 'f', 1) + QStringLiteral("小时");
}

}  // namespace

QString personTitle(const std::string& staffName, const QDate& monday) {
    return gbk::toQString(staffName) + QLatin1Char(' ') + weekText(monday) + dayRangeText(monday) +
           QStringLiteral("日程");
}

QString departmentTitle(const std::string& departmentName, const QDate& monday) {
    return gbk::toQString(departmentName) + QLatin1Char(' ') + weekText(monday) + QStringLiteral(" 部门周程");
}

// Each setting is taken over on its own; one that is missing or out of range leaves the default in
// its field.
PrintLook storedLook() {
    PrintLook look;
    if (!print::storedSettingsMarked()) return look;
    const print::StoredPrintSettings stored = print::loadStoredSettings();
    if (stored.paper >= 1 && stored.paper < int(report::paperList().size())) look.paper = stored.paper;
    if (!stored.fontSize.empty()) {
        const double size = text::numberValue(stored.fontSize);
        if (size >= 15 && size <= 80) {
            look.fontSize = int(size);
            // The title follows the body size, so 36 gives 60. It is changed only together with
            // the body size.
            look.titleSize = int(size * 5 / 3);
        }
    }
    return look;
}

void buildPersonReport(report::DataSource& s, const std::string& staffName, const QDate& monday,
                       const std::vector<WeekEntry>& entries, const PrintLook& look) {
    // Set before dayWidths, which reads the paper width and the margins back from the source.
    // startTable sets the same setup again.
    s.setPageSetup(landscapeSetup(look));
    const std::vector<int> widths = dayWidths(s, kLabelColumn, 0);
    std::vector<QString> headings{QStringLiteral("时间")};
    for (int d = 0; d < 7; ++d) headings.push_back(dayHeading(monday.addDays(d)));
    startTable(s, look, personTitle(staffName, monday), headings, widths);

    // One row per hour in which entries begin; entries whose time cannot be read first.
    std::map<int, std::vector<QStringList>> byHour;  // hour (-1 unreadable) -> per day
    for (const WeekEntry& e : entries) {
        // An entry is filed by its start alone: 09:45 is minute 585 and goes to hour 9, even when
        // it runs on past 10:00. The key -1 sorts ahead of every hour in the map, which puts
        // unreadable times in the first row.
        const int hour = e.timeRead() ? e.start / 60 : -1;
        auto& days = byHour[hour];
        // A new hour gets all seven days at once, so the index from dayOfWeek (Monday 1, Sunday 7)
        // is in range and days without entries become empty cells.
        if (days.empty()) days.resize(7);
        days[std::size_t(e.day.dayOfWeek() - 1)] << entryLine(e, true);
    }
    std::vector<std::vector<QString>> rows;
    for (const auto& [hour, days] : byHour) {
        std::vector<QString> row{hour < 0 ? QStringLiteral("时间无法识别")
                                          : QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'))};
        for (const QStringList& day : days) row.push_back(day.join(QLatin1Char('\n')));
        rows.push_back(std::move(row));
    }
    // Eight cells, the label and seven days: addBodyRows reads as many cells from a row as there
    // are widths.
    if (rows.empty()) rows.push_back({QStringLiteral("本周无日程"), {}, {}, {}, {}, {}, {}, {}});
    addBodyRows(s, look, rows, widths, std::vector<bool>(rows.size(), false));
}

void buildDepartmentReport(report::DataSource& s, const std::string& departmentName, const QDate& monday,
                           const std::vector<StaffRow>& staff, const std::vector<WeekEntry>& entries,
                           const PrintLook& look) {
    s.setPageSetup(landscapeSetup(look));
    const std::vector<int> widths = dayWidths(s, kLabelColumn, kTotalColumn);
    std::vector<QString> headings{QStringLiteral("姓名")};
    for (int d = 0; d < 7; ++d) headings.push_back(dayHeading(monday.addDays(d)));
    headings.push_back(QStringLiteral("本周合计"));
    startTable(s, look, departmentTitle(departmentName, monday), headings, widths);

    // The map points into `entries`, which must stay unchanged while the rows are built.
    std::map<std::string, std::vector<const WeekEntry*>> byStaff;
    for (const WeekEntry& e : entries) byStaff[e.staffNumber].push_back(&e);
    int dayCount[7] = {}, dayMinutes[7] = {};
    int allCount = 0, allMinutes = 0;
    std::vector<std::vector<QString>> rows;
    for (const StaffRow& person : staff) {
        std::vector<QStringList> days(7);
        int count = 0, minutes = 0;
        // The rows follow the staff list, not the entries: a member without entries still gets a
        // row with zero counts, and an entry of somebody not in the list is in no row and no
        // total.
        for (const WeekEntry* e : byStaff[person.number]) {
            const int d = e->day.dayOfWeek() - 1;
            days[std::size_t(d)] << entryLine(*e, false);
            // An unreadable time counts as an entry but adds no minutes. shownEnd gives an entry
            // that ends at or before its start half an hour, so a length is not negative.
            const int length = e->timeRead() ? e->shownEnd() - e->start : 0;
            ++dayCount[d];
            dayMinutes[d] += length;
            ++count;
            minutes += length;
        }
        allCount += count;
        allMinutes += minutes;
        std::vector<QString> row{gbk::toQString(person.name)};
        for (const QStringList& day : days) row.push_back(day.join(QLatin1Char('\n')));
        row.push_back(QStringLiteral("%1项\n%2").arg(count).arg(hoursText(minutes)));
        rows.push_back(std::move(row));
    }
    std::vector<QString> total{QStringLiteral("合计")};
    for (int d = 0; d < 7; ++d) total.push_back(QStringLiteral("%1项 %2").arg(dayCount[d]).arg(hoursText(dayMinutes[d])));
    // Totals are summed in minutes and rounded only here, so they can differ from the sum of the
    // printed figures: three members with 20 minutes each show 0.3, the total 1.0.
    total.push_back(QStringLiteral("%1项\n%2").arg(allCount).arg(hoursText(allMinutes)));
    rows.push_back(std::move(total));
    std::vector<bool> bold(rows.size(), false);
    bold.back() = true;
    addBodyRows(s, look, rows, widths, bold);
}

void previewReport(std::unique_ptr<report::DataSource> source) {
    // Ownership leaves the unique_ptr because the source must outlive this call: from here it is
    // deleted either at once, when no preview opens, or after the dialog has gone.
    report::DataSource* kept = source.release();
    QPrintPreviewDialog* preview = report::openPreview(*kept);
    if (!preview) {
        delete kept;
        return;
    }
    // The source goes once the preview has gone (it closes the preview when
    // it goes first).
    QObject::connect(preview, &QObject::destroyed, [kept] { QTimer::singleShot(0, [kept] { delete kept; }); });
}

void printPersonWeek(const std::string& staffNumber, const std::string& staffName, const QDate& monday) {
    std::vector<WeekEntry> entries;
    // The number goes in as a list of one. When the week cannot be read, nothing opens and nothing
    // is said.
    if (!readWeek({staffNumber}, monday, entries)) return;
    auto source = std::make_unique<report::DataSource>();
    buildPersonReport(*source, staffName, monday, entries, storedLook());
    previewReport(std::move(source));
}

void printDepartmentWeek(const std::string& departmentName, const std::vector<StaffRow>& staff, const QDate& monday) {
    std::vector<WeekEntry> entries;
    if (!readWeek(staff, monday, entries)) return;
    auto source = std::make_unique<report::DataSource>();
    buildDepartmentReport(*source, departmentName, monday, staff, entries, storedLook());
    previewReport(std::move(source));
}

bool writeWeekPdf(const report::DataSource& source, const std::string& path, std::string* error) {
    return report::writePdf(source, report::paginate(source), path, error);
}

}  // namespace week
