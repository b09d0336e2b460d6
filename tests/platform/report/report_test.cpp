// The report-table component on its own data sources: template, operations,
// lines, observers, paper sizes, pagination, a PDF read back by poppler, and
// the preview window on the offscreen platform.
#include "platform/report/report.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QScreen>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using testsupport::g;

namespace {

using report::Block;
using report::DataSource;

// A table of rows x columns, each cell's text "r,c".
void fillNumbered(DataSource& s, int rows, int columns) {
    s.loadTemplate("/nonexistent");  // empty
    s.insertColumns(1, columns);
    s.appendRows(rows);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) s.setText(r, c, std::to_string(r) + "," + std::to_string(c));
}

std::vector<std::string> rowTexts(const DataSource& s, int row) {
    std::vector<std::string> out;
    for (int c = 1; c <= s.columnCount(); ++c) out.push_back(s.text(row, c));
    return out;
}

std::vector<int> widths(const DataSource& s) {
    std::vector<int> out;
    for (int c = 1; c <= s.columnCount(); ++c) out.push_back(s.columnWidth(c));
    return out;
}

bool operator==(const Block& a, const Block& b) {
    return a.row == b.row && a.column == b.column && a.rows == b.rows && a.columns == b.columns;
}

// The four sides of a cell as "LTRB" with '-' for no line.
std::string sides(const DataSource& s, int r, int c) {
    const report::CellFormat& f = s.format(r, c);
    return std::string() + (f.lineLeft ? 'L' : '-') + (f.lineTop ? 'T' : '-') + (f.lineRight ? 'R' : '-') +
           (f.lineBottom ? 'B' : '-');
}

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& content) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// ------------------------------------------------------------------ template

TEST(ReportTemplate, InstalledTemplateGivesTheStartingTable) {
    DataSource s;
    ASSERT_TRUE(s.loadTemplate(DataSource::defaultTemplatePath())) << DataSource::defaultTemplatePath();
    ASSERT_EQ(s.rowCount(), 3);
    ASSERT_EQ(s.columnCount(), 2);
    EXPECT_EQ(widths(s), (std::vector<int>{312, 312}));
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(s.rowHeight(r), 59);
        for (int c = 1; c <= 2; ++c) {
            const report::CellFormat& f = s.format(r, c);
            EXPECT_EQ(s.text(r, c), "");
            EXPECT_EQ(f.fontName, "宋体");
            EXPECT_EQ(f.fontSize, 38);
            EXPECT_EQ(f.hAlign, report::HAlign::Centre);
            EXPECT_EQ(f.vAlign, report::VAlign::Centre);
        }
    }
    // Row 2 has a line under it, which is row 3's top; row 3 is boxed.
    EXPECT_EQ(sides(s, 1, 1), "----");
    EXPECT_EQ(sides(s, 2, 1), "---B");
    EXPECT_EQ(sides(s, 3, 1), "LTRB");
    EXPECT_EQ(sides(s, 3, 2), "LTRB");
    const report::PageSetup p = s.pageSetup();
    EXPECT_EQ(p.leftMargin, 100);
    EXPECT_EQ(p.topMargin, 50);
    EXPECT_EQ(p.rightMargin, 100);
    EXPECT_EQ(p.bottomMargin, 100);
    EXPECT_EQ(s.headingRows(), 0);
    EXPECT_TRUE(s.mergedBlocks().empty());
}

TEST(ReportTemplate, MissingOrBrokenFileFailsAndLeavesTheSourceEmpty) {
    QTemporaryDir dir;
    const QByteArray good = [] {
        QFile f(QString::fromStdString(DataSource::defaultTemplatePath()));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    struct Case {
        const char* what;
        QByteArray content;  // empty: the file is missing
    };
    auto without = [&](const char* from, const char* to) { return QByteArray(good).replace(from, to); };
    const Case cases[] = {
        {"missing", {}},
        {"not JSON", "rows: 3"},
        {"truncated", good.left(good.size() / 2)},
        {"an array", "[]"},
        {"rows not a number", without("\"rows\": 3", "\"rows\": \"3\"")},
        {"fewer row heights than rows", without("[59, 59, 59]", "[59, 59]")},
        {"a negative width", without("[312, 312]", "[312, -1]")},
        {"a fractional height", without("[59, 59, 59]", "[59, 59.5, 59]")},
        {"an unknown alignment", without("\"hAlign\": \"centre\"", "\"hAlign\": \"middle\"")},
        {"a mask beyond 63", without("\"mask\": 63", "\"mask\": 64")},
        {"a line block of three numbers", without("[3, 1, 1, 2]", "[3, 1, 1]")},
        {"a paper beyond the list", without("\"paper\": -1", "\"paper\": 9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataSource s;
        ASSERT_TRUE(s.loadTemplate(DataSource::defaultTemplatePath()));
        const QString path = c.content.isEmpty() ? dir.filePath("absent.json") : writeFile(dir, "t.json", c.content);
        EXPECT_FALSE(s.loadTemplate(QFile::encodeName(path).toStdString()));
        EXPECT_EQ(s.rowCount(), 0);
        EXPECT_EQ(s.columnCount(), 0);
        EXPECT_TRUE(s.mergedBlocks().empty());
        EXPECT_EQ(s.pageSetup().topMargin, report::PageSetup{}.topMargin);
    }
    // An unreadable file (a folder of that name) fails too.
    DataSource s;
    EXPECT_FALSE(s.loadTemplate(QFile::encodeName(dir.path()).toStdString()));
}

// ------------------------------------------------------------------ operations

TEST(ReportOperations, InsertAndDeleteColumnsMoveTextsWidthsMergesAndFormats) {
    DataSource s;
    fillNumbered(s, 3, 4);
    s.setColumnWidth(3, 500);
    s.setBold(Block{1, 3, 3, 1}, true);
    s.merge(Block{2, 2, 1, 3});  // columns 2-4 of row 2
    s.merge(Block{3, 4, 1, 1});  // a single cell merges nothing

    s.insertColumns(3, 2);  // inside the merge, before the bold column
    ASSERT_EQ(s.columnCount(), 6);
    EXPECT_EQ(rowTexts(s, 1), (std::vector<std::string>{"1,1", "1,2", "", "", "1,3", "1,4"}));
    EXPECT_EQ(widths(s), (std::vector<int>{312, 312, 312, 312, 500, 312}));
    EXPECT_TRUE(s.format(1, 5).bold);
    EXPECT_FALSE(s.format(1, 3).bold);  // formats of the column to the left
    ASSERT_EQ(s.mergedBlocks().size(), 1u);
    EXPECT_TRUE(s.mergedBlocks()[0] == (Block{2, 2, 1, 5}));

    s.insertColumns(7, 1);  // after the last column: appends
    EXPECT_EQ(s.columnCount(), 7);
    EXPECT_EQ(s.text(1, 6), "1,4");
    EXPECT_EQ(s.columnWidth(7), 312);
    s.insertColumns(9, 1);  // beyond: nothing
    EXPECT_EQ(s.columnCount(), 7);

    s.deleteColumns(2, 3);  // the merge loses its first three columns
    EXPECT_EQ(rowTexts(s, 1), (std::vector<std::string>{"1,1", "1,3", "1,4", ""}));
    EXPECT_EQ(widths(s), (std::vector<int>{312, 500, 312, 312}));
    EXPECT_TRUE(s.format(1, 2).bold);
    ASSERT_EQ(s.mergedBlocks().size(), 1u);
    EXPECT_TRUE(s.mergedBlocks()[0] == (Block{2, 2, 1, 2}));

    s.deleteColumns(3, 10);  // cut to the table; the merge shrinks to one cell and goes
    EXPECT_EQ(s.columnCount(), 2);
    EXPECT_TRUE(s.mergedBlocks().empty());
    s.deleteColumns(5, 1);  // beyond: nothing
    EXPECT_EQ(s.columnCount(), 2);
}

TEST(ReportOperations, InsertedRowsAreDefaultRowsAndMarksMoveWithTheirRows) {
    DataSource s;
    fillNumbered(s, 4, 2);
    s.setRowHeights(1, 4, 80);
    s.setBold(Block{1, 1, 4, 2}, true);
    s.setBreakAfter(2, true);
    s.setBreakAfter(4, true);
    s.merge(Block{2, 1, 2, 2});  // rows 2-3

    s.insertRows(3, 2);  // inside the merge, before row 3
    ASSERT_EQ(s.rowCount(), 6);
    EXPECT_EQ(s.text(5, 1), "3,1");
    EXPECT_EQ(s.text(3, 1), "");
    EXPECT_EQ(s.rowHeight(3), 59);
    EXPECT_EQ(s.rowHeight(5), 80);
    EXPECT_FALSE(s.format(3, 1).bold);
    EXPECT_EQ(s.format(3, 1).fontName, "宋体");
    std::vector<int> marked;
    for (int r = 1; r <= s.rowCount(); ++r)
        if (s.breakAfter(r)) marked.push_back(r);
    EXPECT_EQ(marked, (std::vector<int>{2, 6}));
    ASSERT_EQ(s.mergedBlocks().size(), 1u);
    EXPECT_TRUE(s.mergedBlocks()[0] == (Block{2, 1, 4, 2}));

    s.insertRows(7, 1);  // after the last row inserts nothing
    s.insertRows(0, 1);
    EXPECT_EQ(s.rowCount(), 6);
    s.appendRows(2);
    EXPECT_EQ(s.rowCount(), 8);
    EXPECT_EQ(s.rowHeight(8), 59);
    EXPECT_FALSE(s.breakAfter(7));
    EXPECT_EQ(s.text(8, 2), "");
}

TEST(ReportOperations, OutOfRangeCellsReadEmptyAndBlocksAreCutToTheTable) {
    DataSource s;
    fillNumbered(s, 2, 2);
    for (auto [r, c] : {std::pair{0, 1}, {1, 0}, {3, 1}, {1, 3}}) {
        s.setText(r, c, "x");
        EXPECT_EQ(s.text(r, c), "");
        EXPECT_EQ(s.format(r, c).fontSize, 38);
    }
    EXPECT_EQ(s.columnWidth(3), 0);
    EXPECT_EQ(s.rowHeight(0), 0);
    s.setHeadingRows(5);
    EXPECT_EQ(s.headingRows(), 2);  // never more than the rows there are
    // Counts to the end of the table, however large, are cut to it.
    constexpr int kHuge = std::numeric_limits<int>::max();
    s.setRowHeights(2, kHuge, 70);
    EXPECT_EQ(s.rowHeight(1), 59);
    EXPECT_EQ(s.rowHeight(2), 70);
    s.setLines(Block{2, 2, kHuge, kHuge}, report::kAllLines);
    EXPECT_EQ(sides(s, 2, 2), "LTRB");
    EXPECT_EQ(sides(s, 1, 1), "----");
    s.merge(Block{1, 1, kHuge, kHuge});
    ASSERT_EQ(s.mergedBlocks().size(), 1u);
    EXPECT_TRUE(s.mergedBlocks()[0] == (Block{1, 1, 2, 2}));
}

// ------------------------------------------------------------------ lines

TEST(ReportLines, MasksSetTheSidesOfABlock) {
    // A 3 x 3 block in the middle of a 5 x 5 table; sides of its corner,
    // centre and the outside neighbours.
    struct Case {
        int mask;
        std::string topLeft, centre, above, left;
    };
    const Case cases[] = {
        {report::kLeftEdge, "L---", "----", "----", "--R-"},
        {report::kTopEdge, "-T--", "----", "---B", "----"},
        {report::kRightEdge, "----", "----", "----", "----"},
        {report::kBottomEdge, "----", "----", "----", "----"},
        {report::kInnerHorizontal, "---B", "-T-B", "----", "----"},
        {report::kInnerVertical, "--R-", "L-R-", "----", "----"},
        {report::kAllLines, "LTRB", "LTRB", "---B", "--R-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        DataSource s;
        fillNumbered(s, 5, 5);
        s.setLines(Block{2, 2, 3, 3}, c.mask);
        EXPECT_EQ(sides(s, 2, 2), c.topLeft);
        EXPECT_EQ(sides(s, 3, 3), c.centre);
        EXPECT_EQ(sides(s, 1, 2), c.above);
        EXPECT_EQ(sides(s, 2, 1), c.left);
        s.removeLines(Block{2, 2, 3, 3}, c.mask);
        for (int r = 1; r <= 5; ++r)
            for (int col = 1; col <= 5; ++col) EXPECT_EQ(sides(s, r, col), "----") << r << "," << col;
    }
    DataSource s;
    fillNumbered(s, 5, 5);
    s.setLines(Block{2, 2, 3, 3}, report::kRightEdge | report::kBottomEdge);
    EXPECT_EQ(sides(s, 4, 4), "--RB");
    EXPECT_EQ(sides(s, 4, 5), "L---");
    EXPECT_EQ(sides(s, 5, 4), "-T--");
}

TEST(ReportLines, ALineBetweenTwoCellsIsOneLine) {
    DataSource s;
    fillNumbered(s, 4, 2);
    s.setLines(Block{1, 1, 4, 2}, report::kAllLines);
    // Removing the bottom of a footer-like row clears the next row's top.
    s.removeLines(Block{2, 1, 1, 2}, report::kLeftEdge | report::kRightEdge | report::kBottomEdge);
    EXPECT_EQ(sides(s, 2, 1), "-TR-");  // its inner line stays
    EXPECT_EQ(sides(s, 3, 1), "L-RB");
    EXPECT_EQ(sides(s, 1, 1), "LTRB");
    // Setting the top of a row sets the bottom of the row above.
    s.setLines(Block{3, 1, 1, 1}, report::kTopEdge);
    EXPECT_EQ(sides(s, 2, 1), "-TRB");
    // Rows inserted between lined rows: both rows keep their lines, and the
    // new row lies between them.
    s.insertRows(4, 1);
    EXPECT_EQ(sides(s, 3, 1), "LTRB");
    EXPECT_EQ(sides(s, 5, 1), "LTRB");
    EXPECT_EQ(sides(s, 4, 1), "-T-B");
    // Deleting a column joins the columns that become neighbours.
    DataSource t;
    fillNumbered(t, 1, 3);
    t.setLines(Block{1, 3, 1, 1}, report::kLeftEdge);  // between columns 2 and 3
    t.deleteColumns(2, 1);
    EXPECT_EQ(sides(t, 1, 1), "--R-");
    EXPECT_EQ(sides(t, 1, 2), "L---");
    t.deleteColumns(1, 1);
    EXPECT_EQ(sides(t, 1, 1), "L---");  // the new left edge keeps its line
}

// ------------------------------------------------------------------ observers

struct CountingObserver : report::Observer {
    int told = 0;
    void dataSourceChanged() override { ++told; }
};

TEST(ReportObservers, ToldOncePerOperationAndNotWhileDetached) {
    DataSource s;
    fillNumbered(s, 50, 8);
    CountingObserver view;
    s.attach(&view);
    EXPECT_EQ(view.told, 1);  // attaching reads the source
    s.setLines(Block{1, 1, 50, 8}, report::kAllLines);
    s.setBackgroundColour(Block{1, 1, 50, 8}, 0x00FF00);
    s.insertColumns(2, 3);
    EXPECT_EQ(view.told, 4);  // one per block operation, not per cell
    s.setText(1, 1, "same");
    EXPECT_EQ(view.told, 5);
    s.insertRows(100, 1);  // changes nothing: not told
    EXPECT_EQ(view.told, 5);

    s.detach(&view);
    for (int r = 1; r <= 50; ++r) s.setText(r, 1, "x");
    EXPECT_EQ(view.told, 5);
    s.attach(&view);
    s.attach(&view);  // attached once only
    EXPECT_EQ(view.told, 6);
    s.detach(&view);
}

// ------------------------------------------------------------------ paper

TEST(ReportPaper, NinePapersAndSizesOfTheCurrentSetUp) {
    const auto& papers = report::paperList();
    ASSERT_EQ(papers.size(), 9u);
    EXPECT_STREQ(papers[0].text, "默认纸");
    EXPECT_STREQ(papers[2].text, "A4纸(210x297毫米)");
    EXPECT_STREQ(papers[8].text, "三十二开(97x151毫米)");

    DataSource s;
    ASSERT_TRUE(s.loadTemplate(DataSource::defaultTemplatePath()));
    struct Case {
        int paper, orientation, width, height;
    };
    const Case cases[] = {
        {2, 0, 2100, 2970}, {2, 1, 2970, 2100}, {1, 0, 2970, 4200}, {4, 0, 2500, 3540}, {8, 1, 1510, 970},
    };
    for (const Case& c : cases) {
        report::PageSetup p = s.pageSetup();
        p.paper = c.paper;
        p.orientation = c.orientation;
        s.setPageSetup(p);
        EXPECT_EQ(s.paperWidth(), c.width) << c.paper;
        EXPECT_EQ(s.paperHeight(), c.height) << c.paper;
        EXPECT_EQ(s.printableWidth(), c.width - 200) << c.paper;
    }
    // No paper chosen: the printer's default, A4 without a printer.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a default printer is installed";
    for (int paper : {-1, 0}) {
        report::PageSetup p = s.pageSetup();
        p.paper = paper;
        p.orientation = 0;
        s.setPageSetup(p);
        EXPECT_EQ(s.paperWidth(), 2100);
        EXPECT_EQ(s.paperHeight(), 2970);
    }
}

// ------------------------------------------------------------------ pagination

// A table of `rows` rows of 59 with 3 heading rows, on A4 portrait with the
// given margins; A4 is 2970 high.
struct PagedTable {
    DataSource s;
    PagedTable(int rows, int top = 180, int bottom = 180) {
        fillNumbered(s, rows, 2);
        s.setHeadingRows(3);
        report::PageSetup p;
        p.paper = 2;
        p.topMargin = top;
        p.bottomMargin = bottom;
        s.setPageSetup(p);
    }
    void setup(int rowsPerPage, int scale = 100) {
        report::PageSetup p = s.pageSetup();
        p.rowsPerPage = rowsPerPage;
        p.scale = scale;
        s.setPageSetup(p);
    }
    // Body rows of each page as first-last.
    std::vector<std::string> pages() const {
        std::vector<std::string> out;
        for (const report::Page& page : report::paginate(s).pages) {
            EXPECT_EQ(page.headingRows, (std::vector<int>{1, 2, 3}));
            out.push_back(page.bodyRows.empty() ? "-"
                                                : std::to_string(page.bodyRows.front()) + "-" +
                                                      std::to_string(page.bodyRows.back()));
            for (std::size_t i = 1; i < page.bodyRows.size(); ++i)
                EXPECT_EQ(page.bodyRows[i], page.bodyRows[i - 1] + 1);
        }
        return out;
    }
};

TEST(ReportPagination, RowsPerPageAndBreakMarks) {
    PagedTable t(3 + 25);
    t.setup(10);
    EXPECT_EQ(t.pages(), (std::vector<std::string>{"4-13", "14-23", "24-28"}));
    // A marked row ends its page; counting starts again on the next one.
    t.s.setBreakAfter(8, true);
    EXPECT_EQ(t.pages(), (std::vector<std::string>{"4-8", "9-18", "19-28"}));
    // A mark on the last row makes no empty page; one on a heading row is no break.
    t.s.setBreakAfter(28, true);
    t.s.setBreakAfter(2, true);
    EXPECT_EQ(t.pages(), (std::vector<std::string>{"4-8", "9-18", "19-28"}));

    // Only heading rows, and an empty table: one page.
    PagedTable headings(3);
    EXPECT_EQ(headings.pages(), (std::vector<std::string>{"-"}));
    DataSource empty;
    EXPECT_EQ(report::paginate(empty).pages.size(), 1u);
}

TEST(ReportPagination, ByHeightFillsPagesWithoutOverflow) {
    // Body room on A4 with margins 180/180 and 3 heading rows of 59:
    // 2970 - 360 - 177 = 2433, that is 41 rows of 59 (2419).
    PagedTable t(3 + 100);
    t.setup(0);
    EXPECT_EQ(t.pages(), (std::vector<std::string>{"4-44", "45-85", "86-103"}));
    // A footer mark breaks early; the next page is filled by height again.
    t.s.setBreakAfter(20, true);
    EXPECT_EQ(t.pages(), (std::vector<std::string>{"4-20", "21-61", "62-102", "103-103"}));
    // Rows per page more than fit: the height still breaks the page.
    t.s.setBreakAfter(20, false);
    t.setup(50);
    EXPECT_EQ(t.pages(), (std::vector<std::string>{"4-44", "45-85", "86-103"}));
    // A row higher than a page stands alone.
    t.setup(0);
    t.s.setRowHeights(10, 1, 3000);
    EXPECT_EQ(t.pages(), (std::vector<std::string>{"4-9", "10-10", "11-51", "52-92", "93-103"}));
    // Taller heading rows leave less room: 2970 - 360 - 59 - 59 - 400 = 2092, 35 rows.
    PagedTable tall(3 + 40);
    tall.s.setRowHeights(3, 1, 400);
    EXPECT_EQ(tall.pages(), (std::vector<std::string>{"4-38", "39-43"}));
}

TEST(ReportPagination, FitScaleShrinksWideTablesOnly) {
    struct Case {
        int width, scale;
        double factor;
        std::vector<std::string> pages;
    };
    // Printable width on A4 portrait with margins 100/100: 1900. At half
    // size twice the rows fit: (2970 - 360 - 88.5) / 29.5 = 85 rows.
    const Case cases[] = {
        {3800, -1, 0.5, {"4-88", "89-103"}},
        {1900, -1, 1.0, {"4-44", "45-85", "86-103"}},
        {1000, -1, 1.0, {"4-44", "45-85", "86-103"}},  // never enlarged
        {3800, 100, 1.0, {"4-44", "45-85", "86-103"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PagedTable t(3 + 100);
        t.s.setColumnWidth(1, c.width / 2);
        t.s.setColumnWidth(2, c.width / 2);
        t.setup(0, c.scale);
        EXPECT_DOUBLE_EQ(report::paginate(t.s).scale, c.factor);
        EXPECT_EQ(t.pages(), c.pages);
    }
}

// ------------------------------------------------------------------ PDF

QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& path) {
    const QString info = run("pdfinfo", {path});
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}

// A small report like the schedule print: title, heading row, 12 data rows,
// the total row, page numbers at the bottom centre, 8 rows a page.
void fillReport(DataSource& s) {
    ASSERT_TRUE(s.loadTemplate(DataSource::defaultTemplatePath()));
    s.insertColumns(2, 2);
    s.deleteColumns(4, 1);
    s.setHeadingRows(3);
    s.merge(Block{1, 1, 1, 3});
    s.setText(1, 1, g("日程安排表 2026"));
    s.setFontSize(Block{1, 1, 1, 1}, 60);
    s.setRowHeights(1, 1, 180);
    const char* headings[] = {"序号", "日程日期", "日程标题"};
    for (int c = 1; c <= 3; ++c) s.setText(3, c, g(headings[c - 1]));
    s.appendRows(13);
    for (int i = 1; i <= 12; ++i) {
        s.setText(i + 3, 1, std::to_string(i));
        s.setText(i + 3, 2, g("2026年12月" + std::to_string(i) + "日"));
        s.setText(i + 3, 3, g("会议 0123456789"));
    }
    s.setText(16, 1, g(" 合计共 12 条记录"));
    s.merge(Block{16, 1, 1, 3});
    s.setLines(Block{3, 1, 14, 3}, report::kAllLines);
    s.setBackgroundColour(Block{3, 1, 1, 3}, 0xCEDFDE);
    s.setBold(Block{3, 1, 1, 3}, true);
    report::PageSetup p = s.pageSetup();
    p.paper = 2;
    p.pageNumberPosition = 5;
    p.rowsPerPage = 8;
    s.setPageSetup(p);
}

TEST(ReportPdf, WrittenPdfReadsBackWithPagesDigitsAndChinese) {
    DataSource s;
    fillReport(s);
    const report::Pagination pages = report::paginate(s);
    ASSERT_EQ(pages.pages.size(), 2u);
    QTemporaryDir dir;
    const QString path = dir.filePath("报表.pdf");
    std::string error;
    ASSERT_TRUE(report::writePdf(s, pages, QFile::encodeName(path).toStdString(), &error)) << error;
    EXPECT_EQ(pdfPages(path), 2);
    const QString text = run("pdftotext", {"-layout", path, "-"});
    const QStringList pageTexts = text.split('\f');
    ASSERT_GE(pageTexts.size(), 2);
    for (const char* expected : {"日程安排表 2026", "序号", "日程标题", "2026年12月1日", "会议 0123456789", "第 1 页 共 2 页"})
        EXPECT_TRUE(pageTexts[0].contains(QString::fromUtf8(expected))) << expected << "\n" << pageTexts[0].toStdString();
    for (const char* expected : {"日程安排表 2026", "2026年12月12日", "合计共 12 条记录", "第 2 页 共 2 页"})
        EXPECT_TRUE(pageTexts[1].contains(QString::fromUtf8(expected))) << expected << "\n" << pageTexts[1].toStdString();
    EXPECT_FALSE(pageTexts[1].contains(QString::fromUtf8("2026年12月8日")));

    // The paper and orientation come from the set-up.
    report::PageSetup p = s.pageSetup();
    p.orientation = 1;
    s.setPageSetup(p);
    ASSERT_TRUE(report::writePdf(s, report::paginate(s), QFile::encodeName(path).toStdString()));
    EXPECT_TRUE(run("pdfinfo", {path}).contains("842 x 595")) << run("pdfinfo", {path}).toStdString();
}

// Page `page` of a PDF at 254 dpi: one pixel is 0.1 mm, the component's unit.
QImage renderPage(const QString& pdf, int page) {
    const QString prefix = pdf + "-page";
    run("pdftoppm", {"-r", "254", "-png", "-singlefile", "-f", QString::number(page), "-l", QString::number(page), pdf,
                     prefix});
    return QImage(prefix + ".png");
}

// A line crosses (x, y) when a black pixel lies within 0.3 mm of it across the line.
bool lineAt(const QImage& image, int x, int y, bool horizontal) {
    for (int d = -3; d <= 3; ++d) {
        const QPoint p = horizontal ? QPoint(x, y + d) : QPoint(x + d, y);
        const QColor c = image.valid(p) ? image.pixelColor(p) : Qt::white;
        if (c.red() < 100 && c.green() < 100 && c.blue() < 100) return true;  // black, not a background
    }
    return false;
}

// Lines by side, merged blocks without inner lines, backgrounds, clipped text
// and the line at a page's seam, read from the rendered pages. The table
// stands at (100, 100): two columns of 500, rows of 300; heading row 1.
TEST(ReportPdf, PagesShowLinesMergesBackgroundsAndClippedText) {
    DataSource s;
    fillNumbered(s, 3, 2);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 2; ++c) s.setText(r, c, "");
    s.setColumnWidth(1, 500);
    s.setColumnWidth(2, 500);
    s.setRowHeights(1, 3, 300);
    s.setHeadingRows(1);
    s.setLines(Block{1, 1, 1, 2}, report::kAllLines);
    s.merge(Block{2, 1, 1, 2});
    s.setLines(Block{2, 1, 1, 2}, report::kAllLines);
    s.removeLines(Block{2, 1, 1, 2}, report::kTopEdge);  // also row 1's bottom: one line
    // A text far wider than its cell, aligned right so that it would run
    // over the cell to its left, painted before it.
    s.setText(3, 2, std::string(40, 'W'));
    s.setFontSize(Block{3, 2, 1, 1}, 150);
    s.setHAlignment(Block{3, 2, 1, 1}, report::HAlign::Right);
    s.setBackgroundColour(Block{3, 1, 1, 1}, 0xFF0000);  // blue
    report::PageSetup p;
    p.paper = 2;
    p.leftMargin = 100;
    p.topMargin = 100;
    p.rowsPerPage = 1;
    s.setPageSetup(p);
    const report::Pagination pages = report::paginate(s);
    ASSERT_EQ(pages.pages.size(), 2u);

    QTemporaryDir dir;
    const QString pdf = dir.filePath("lines.pdf");
    ASSERT_TRUE(report::writePdf(s, pages, QFile::encodeName(pdf).toStdString()));
    const QImage first = renderPage(pdf, 1), second = renderPage(pdf, 2);
    ASSERT_NEAR(first.width(), 2100, 1);  // A4 at one pixel a unit
    ASSERT_NEAR(first.height(), 2970, 1);

    EXPECT_TRUE(lineAt(first, 350, 100, true)) << "row 1 top";
    EXPECT_TRUE(lineAt(first, 100, 250, false)) << "row 1 left";
    EXPECT_TRUE(lineAt(first, 600, 250, false)) << "row 1 inner line";
    EXPECT_FALSE(lineAt(first, 350, 400, true)) << "row 1 bottom, removed with row 2's top";
    EXPECT_FALSE(lineAt(first, 600, 550, false)) << "a line inside a merged block";
    EXPECT_TRUE(lineAt(first, 1100, 550, false)) << "merged block right";
    EXPECT_TRUE(lineAt(first, 350, 700, true)) << "merged block bottom";

    // Page 2: the heading row again, then row 3, whose top line (row 2's
    // bottom) is drawn though row 2 is on the other page.
    EXPECT_TRUE(lineAt(second, 350, 100, true));
    EXPECT_TRUE(lineAt(second, 350, 400, true)) << "row 3 top at the seam";
    EXPECT_FALSE(lineAt(second, 350, 700, true)) << "row 3 has no bottom line";
    // The big text of (3, 2) is cut at its cell: (3, 1) is blue throughout.
    for (int x = 110; x <= 590; x += 40)
        for (int y = 410; y <= 690; y += 40) EXPECT_EQ(second.pixelColor(x, y), QColor(0, 0, 255)) << x << "," << y;
    int ink = 0;
    for (int x = 610; x < 1090; x += 5) ink += qGray(second.pixel(x, 550)) < 128;
    EXPECT_GT(ink, 5) << "the text of (3, 2) is drawn";
}

TEST(ReportPdf, AFileThatCannotBeWrittenIsReportedAndLeavesNothing) {
    DataSource s;
    fillReport(s);
    QTemporaryDir dir;
    const QString missingFolder = dir.filePath("no/such/folder/r.pdf");
    std::string error;
    EXPECT_FALSE(report::writePdf(s, report::paginate(s), QFile::encodeName(missingFolder).toStdString(), &error));
    EXPECT_NE(testsupport::u(error).find("无法保存 PDF 文件"), std::string::npos) << testsupport::u(error);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// A disk that fills up while the PDF is written (here a file size limit, with
// SIGXFSZ ignored, so that write() fails with EFBIG as it would with ENOSPC):
// the message gives the system's reason, and no file is left.
TEST(ReportPdf, AWriteThatFailsGivesTheSystemsReason) {
    DataSource s;
    fillReport(s);
    QTemporaryDir dir;
    const QString path = dir.filePath("r.pdf");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = report::writePdf(s, report::paginate(s), QFile::encodeName(path).toStdString(), &error);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    const std::string text = testsupport::u(error);
    EXPECT_NE(text.find("无法保存 PDF 文件"), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(EFBIG)), std::string::npos) << text;
    EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// ------------------------------------------------------------------ preview

TEST(ReportPreview, OpensModelessTitledAndSavesPdf) {
    DataSource s;
    fillReport(s);
    QPointer<QPrintPreviewDialog> preview = report::openPreview(s);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->windowTitle(), QString::fromUtf8("打印预览"));
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->isWindow());
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(preview->parentWidget(), nullptr);
    EXPECT_TRUE(preview->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(preview->printer()->pageLayout().pageSize().id(), QPageSize::A4);

    QAction* save = preview->findChild<QAction*>(QString::fromUtf8("保存为PDF"));
    ASSERT_TRUE(save);
    ASSERT_TRUE(preview->findChild<QToolBar*>()->actions().contains(save));
    QTemporaryDir dir;
    const QString path = dir.filePath("preview.pdf");
    save->trigger();
    auto* files = preview->findChild<QFileDialog*>(QString::fromUtf8("保存PDF文件"));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
    files->selectFile(path);
    QMetaObject::invokeMethod(files, "accept");  // the Save button
    EXPECT_EQ(pdfPages(path), 2);

    preview->close();
    EXPECT_TRUE(testsupport::waitUntil([&] { return preview.isNull(); })) << "the preview deletes itself when closed";
}

// A preview still open when its source goes closes rather than paint from it.
TEST(ReportPreview, ClosesWhenItsSourceIsDestroyed) {
    auto s = std::make_unique<DataSource>();
    fillReport(*s);
    QPointer<QPrintPreviewDialog> preview = report::openPreview(*s);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    s.reset();
    EXPECT_FALSE(preview && preview->isVisible());
    EXPECT_TRUE(testsupport::waitUntil([&] { return preview.isNull(); }));
}

// The toolbar's print button opens the system print dialog; printing to a
// file needs no printer and goes through the same painting.
TEST(ReportPreview, PrintsThroughTheSystemPrintDialogToAFile) {
    DataSource s;
    fillReport(s);
    QPointer<QPrintPreviewDialog> preview = report::openPreview(s);
    ASSERT_TRUE(preview);
    QTemporaryDir dir;
    const QString path = dir.filePath("printed.pdf");
    preview->printer()->setOutputFileName(path);
    QAction* print = nullptr;
    for (QAction* a : preview->findChild<QToolBar*>()->actions())
        if (a->text() == "Print") print = a;
    ASSERT_TRUE(print);
    bool dialogShown = false;
    QTimer::singleShot(100, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        dialogShown = dialog != nullptr;
        if (dialog) QMetaObject::invokeMethod(dialog, "accept");
    });
    print->trigger();  // runs the dialog's loop until the timer accepts it
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(pdfPages(path), 2);
    EXPECT_TRUE(testsupport::waitUntil([&] { return preview.isNull(); })) << "printing closes the preview";
}

// The preview (900 × 700 by design) opens inside the screen's available
// area, over the window it was opened from: smaller on a smaller screen.
TEST(ReportPreview, OpensInsideTheScreensAvailableArea) {
    DataSource s;
    fillReport(s);
    QDialog modal;
    modal.setObjectName("LowOwner");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    modal.setGeometry(area.left() + 10, area.bottom() - 120, 300, 100);  // near the bottom
    QPointer<QPrintPreviewDialog> preview;
    testsupport::whenWindowShown("LowOwner", [&](QWidget* owner) {
        preview = report::openPreview(s);
        ASSERT_TRUE(preview);
        testsupport::processEvents(20);
        EXPECT_TRUE(area.contains(preview->frameGeometry()))
            << "preview at " << preview->frameGeometry().y() << "+" << preview->frameGeometry().height() << " in "
            << area.height();
        EXPECT_LE(preview->width(), 900);
        EXPECT_LE(preview->height(), 700);
        preview->close();
        owner->close();
    });
    modal.exec();
}

// Opened from inside a modal window (the schedule window runs as one), the
// preview is a top-level child of it: not blocked by it, and not modal.
TEST(ReportPreview, OpenedFromAModalWindowIsNotBlockedByIt) {
    DataSource s;
    fillReport(s);
    QDialog modal;
    modal.setObjectName("ModalOwner");
    QPointer<QPrintPreviewDialog> preview;
    testsupport::whenWindowShown("ModalOwner", [&](QWidget* owner) {
        ASSERT_EQ(QApplication::activeModalWidget(), owner);
        preview = report::openPreview(s);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->parentWidget(), owner);
        EXPECT_TRUE(preview->isWindow());
        EXPECT_FALSE(preview->isModal());
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(preview->windowTitle(), QString::fromUtf8("打印预览"));
        // A click on its toolbar reaches it: zoom in.
        auto* view = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(view);
        QAction* zoomIn = nullptr;
        for (QAction* a : preview->findChild<QToolBar*>()->actions())
            if (a->text() == "Zoom in") zoomIn = a;
        ASSERT_TRUE(zoomIn);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
        testsupport::processEvents();
        const qreal before = view->zoomFactor();
        // Through the window system, where a blocked window drops the click.
        QWidget* button = preview->findChild<QToolBar*>()->widgetForAction(zoomIn);
        const QPoint at = button->mapTo(preview.data(), button->rect().center());
        QTest::mouseClick(preview->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(testsupport::waitUntil([&] { return view->zoomFactor() > before; }))
            << "the modal window blocks the preview";
        EXPECT_EQ(QApplication::activeModalWidget(), owner);  // the preview adds no modality
        preview->close();
        owner->close();
    });
    modal.exec();
    EXPECT_TRUE(testsupport::waitUntil([&] { return preview.isNull(); }));
}

}  // namespace
