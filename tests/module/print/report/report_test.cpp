// Report generation and layout over the real report-table component and its
// installed template: the table built from a printed list, number formatting,
// header and footer lines, footer rows and pages, lines and colours, and the
// page set-up with the fit question.
#include "platform/report/report.h"
#include "platform/ui/ui.h"
#include "print/report/numbers.h"
#include "print/report/report_build.h"
#include "print/report/report_layout.h"
#include "print/report/report_request.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testsupport::g;
using testsupport::u;

namespace {

// ---------------------------------------------------------------- fixtures
// A list of n rows with the columns 名称, 数量, 单价 (100, 60 and 80 pixels
// wide, left, right and centre aligned); row i (1-based) is 物品i, i, 5.
print::SourceList goodsList(int n) {
    print::SourceList list;
    // Stands for what readSourceList returns for a report list. No check boxes are set here, so
    // without further set-up each of the n rows is printed.
    list.reportView = true;
    list.columns = {{g("名称"), 100, print::SourceColumn::Left},
                    {g("数量"), 60, print::SourceColumn::Right},
                    {g("单价"), 80, print::SourceColumn::Centre}};
    // The quantity equals the row number, so results can be worked out by hand: for n = 3,
    // [数量]*[单价] gives 5, 10 and 15. With n = 0 the list keeps its columns and has no rows.
    for (int i = 1; i <= n; ++i) list.rows.push_back({g("物品") + std::to_string(i), std::to_string(i), "5"});
    return list;
}

// The starting request of nearly all tests. Each test changes only what it is about, so a changed
// default here shifts many expected values.
print::ReportRequest printAll() {
    print::ReportRequest r;
    // Indexes into the source list count from 0, while rows and columns of the built table count
    // from 1: source column 0 is table column 1.
    r.printColumns = {0, 1, 2};
    // Row heights follow the font sizes, and the rows a page holds follow the heights. The page
    // counts expected below, such as 50 data rows on A4, hold for this size only.
    r.fontSize = 30;
    r.titleFont.size = 49;
    return r;
}

std::unique_ptr<report::DataSource> build(const print::ReportRequest& request, const print::SourceList& list) {
    auto source = std::make_unique<report::DataSource>();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // failed build is recorded, and the caller still gets a table object to look at.
    EXPECT_TRUE(print::BuildReportTable(request, list, *source, nullptr, report::DataSource::defaultTemplatePath()));
    return source;
}

// Row and column count from 1. The text goes through u so that it can be compared with the UTF-8
// literals of this file; text going in passes through g.
std::string cell(const report::DataSource& s, int row, int column) { return u(s.text(row, column)); }
std::vector<std::string> columnTexts(const report::DataSource& s, int column, int fromRow, int toRow) {
    std::vector<std::string> texts;
    // Both ends are included. A toRow below fromRow gives an empty vector, so a table without data
    // rows compares as an empty list.
    for (int r = fromRow; r <= toRow; ++r) texts.push_back(cell(s, r, column));
    return texts;
}

// ---------------------------------------------------------------- report generation
struct BuildCase {
    const char* name;
    int rows;
    // Runs on a fresh printAll request and a fresh goodsList before the table is built, so it may
    // change either one without touching other cases.
    std::function<void(print::ReportRequest&, print::SourceList&)> setUp;
    // Rows include the three above the data: title, header line and column headings. An empty list
    // with a total row therefore has 3 + 0 + 1 = 4. Footer and remark rows are not counted, since
    // LayoutReport adds them later.
    int expectedRows, expectedColumns;
    // Only the cells listed here are compared; the rest of the table is left unchecked.
    std::map<std::pair<int, int>, std::string> cells;  // (row, column) -> UTF-8 text
};

TEST(ReportBuild, TableOfCases) {
    const std::vector<BuildCase> cases = {
        {"empty list, total row", 0,
         [](auto& r, auto&) { r.summaryMode = print::SummaryMode::Total; },
         4, 3,
         {{{3, 1}, "名称"}, {{3, 3}, "单价"}, {{4, 1}, " 合计共 0 条记录"}}},
        {"empty list, statistics sum to 0", 0,
         [](auto& r, auto&) {
             // With no rows to add, the sum still appears as a number with two decimals. Column 1
             // carries the label, and a column not asked for shows dashes.
             r.summaryMode = print::SummaryMode::Statistics;
             r.statisticsColumns = {g("数量")};
         },
         4, 3,
         {{{4, 1}, "统计"}, {{4, 2}, "0.00"}, {{4, 3}, "-----"}}},
        {"ticked rows 2 and 5 only, in list order", 6,
         [](auto&, auto& list) {
             // One flag per source row. The two ticked rows give 3 + 2 = 5 table rows, and the
             // second of them keeps its own quantity 5, so cells are copied from the source row
             // and not renumbered.
             list.checkBoxes = true;
             list.ticked = {false, true, false, false, true, false};
         },
         5, 3,
         {{{4, 1}, "物品2"}, {{5, 1}, "物品5"}, {{5, 2}, "5"}}},
        {"sequence column", 3,
         [](auto& r, auto&) { r.serialColumn = true; },
         6, 4,
         {{{3, 1}, "序号"}, {{4, 1}, "1"}, {{6, 1}, "3"}, {{3, 2}, "名称"}, {{6, 4}, "5"}}},
        {"formula product per row, after the printed columns", 3,
         [](auto& r, auto&) { r.formulaColumns = {g("金额"), g("[数量]*[单价]")}; },
         6, 4,
         {{{3, 4}, "金额"}, {{4, 4}, "5.00"}, {{6, 4}, "15.00"}}},
        {"a formula or an unprinted column referenced gives 0", 2,
         [](auto& r, auto&) {
             // The second formula adds 1 and still gives 0.00, not 1.00: a reference that cannot
             // be resolved makes the whole result 0 instead of counting as a 0 within the sum.
             r.printColumns = {0, 1};  // 单价 not printed
             // A flat list of pairs, name then expression. Each pair adds one column, so two
             // printed columns and two pairs give four.
             r.formulaColumns = {g("金额"), g("[数量]*[单价]"), g("再算"), g("[金额]+1")};
         },
         5, 4,
         {{{4, 3}, "0.00"}, {{5, 3}, "0.00"}, {{4, 4}, "0.00"}}},
        {"[序号] in a formula", 3,
         [](auto& r, auto&) {
             // The sequence column becomes table column 1 and moves the others right by one, which
             // puts the formula in column 5. Rows 4 and 6 have the numbers 1 and 3, hence 2 and 6.
             r.serialColumn = true;
             r.formulaDecimals = 0;
             r.formulaColumns = {g("双号"), g("[序号]*2")};
         },
         6, 5,
         {{{4, 5}, "2"}, {{6, 5}, "6"}}},
        {"division by zero gives 0", 1,
         [](auto& r, auto&) { r.formulaColumns = {g("商"), g("[数量]/0")}; },
         4, 4,
         {{{4, 4}, "0.00"}}},
        {"thousands in formula cells and a sum that reads them whole", 2,
         [](auto& r, auto&) {
             // The statistics row adds up the formatted cells "6,000.00" and "12,000.00". Reading
             // each only up to its comma would give 6 + 12 = 18 instead of 18,000.00.
             r.formulaThousands = true;
             r.summaryThousands = true;
             r.formulaColumns = {g("金额"), g("[数量]*6000")};
             r.summaryMode = print::SummaryMode::Statistics;
             r.statisticsColumns = {g("金额")};
         },
         6, 4,
         {{{4, 4}, "6,000.00"}, {{5, 4}, "12,000.00"}, {{6, 4}, "18,000.00"}}},
        {"statistics: -----, a name matching column 1 replaces 统计", 2,
         [](auto& r, auto& list) {
             // The names are replaced by numbers so that column 1 can be summed: 7 + 8.5 = 15.5
             // with one decimal. The sum then takes the place where the label would stand.
             list.rows[0][0] = "7";
             list.rows[1][0] = "8.5";
             r.summaryMode = print::SummaryMode::Statistics;
             r.summaryDecimals = 1;
             r.statisticsColumns = {g("名称")};
         },
         6, 3,
         {{{6, 1}, "15.5"}, {{6, 2}, "-----"}, {{6, 3}, "-----"}}},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        print::ReportRequest request = printAll();
        print::SourceList list = goodsList(c.rows);
        // Must come before build, which reads both the request and the list.
        c.setUp(request, list);
        auto source = build(request, list);
        EXPECT_EQ(source->rowCount(), c.expectedRows);
        EXPECT_EQ(source->columnCount(), c.expectedColumns);
        for (const auto& [at, text] : c.cells) EXPECT_EQ(cell(*source, at.first, at.second), text) << at.first << "," << at.second;
    }
}

TEST(ReportBuild, WidthsAlignmentsAndTotalRow) {
    // The sequence column, three printed columns and one formula make five table columns, so every
    // printed column stands one place further right than in the list.
    print::ReportRequest request = printAll();
    request.serialColumn = true;
    request.summaryMode = print::SummaryMode::Total;
    request.formulaColumns = {g("金额"), g("[数量]*[单价]")};
    auto source = build(request, goodsList(12));
    // The sequence column has no source column to take a width from; its width is fixed at 100.
    EXPECT_EQ(source->columnWidth(1), 100);
    EXPECT_EQ(source->columnWidth(2), 250);  // 100 px x 2.5
    EXPECT_EQ(source->columnWidth(3), 150);
    EXPECT_EQ(source->columnWidth(4), 200);
    EXPECT_EQ(source->format(4, 2).hAlign, report::HAlign::Left);
    EXPECT_EQ(source->format(4, 3).hAlign, report::HAlign::Right);
    EXPECT_EQ(source->format(4, 1).hAlign, report::HAlign::Centre);  // sequence
    EXPECT_EQ(source->format(4, 5).hAlign, report::HAlign::Centre);  // formula
    // Twelve data rows fill table rows 4 to 15, so the total stands in row 16.
    EXPECT_EQ(cell(*source, 16, 1), " 合计共 12 条记录");
    // The title and other rows may have merged blocks as well, so the loop looks for one exact
    // match: the total row joined over all five columns.
    bool merged = false;
    for (const report::Block& b : source->mergedBlocks())
        merged |= b.row == 16 && b.column == 1 && b.rows == 1 && b.columns == 5;
    EXPECT_TRUE(merged);
}

// The list as the browser holds it: a report list whose rows carry check boxes.
TEST(ReportBuild, ReadsTickedRowsOfAReportList) {
    QTreeWidget list;
    ui::registerControl(&list, ui::Kind::ReportList);
    ui::reportlist::setColumns(&list, {{g("名称"), 100, Qt::AlignLeft}, {g("数量"), 60, Qt::AlignRight}});
    for (int i = 1; i <= 6; ++i) ui::reportlist::addRow(&list, {g("物品") + std::to_string(i), std::to_string(i)}, i);
    // A tree item shows a check box only once its check state has been set, so the unticked rows
    // are set explicitly too. Indexes 1 and 4 count from 0 and are the second and fifth row.
    for (int i = 0; i < 6; ++i) list.topLevelItem(i)->setCheckState(0, i == 1 || i == 4 ? Qt::Checked : Qt::Unchecked);

    const print::SourceList read = print::readSourceList(&list);
    EXPECT_TRUE(read.reportView);
    EXPECT_TRUE(read.checkBoxes);
    EXPECT_EQ(read.columns[1].align, print::SourceColumn::Right);
    EXPECT_EQ(read.columns[0].widthPixels, 100);
    print::ReportRequest request = printAll();
    // This list has two columns, so the third index of printAll would point past its end.
    request.printColumns = {0, 1};
    auto source = build(request, read);
    // Reads from the first data row to the last row of the table. No summary is requested, so any
    // row beyond the two ticked ones would make the comparison fail.
    EXPECT_EQ(columnTexts(*source, 1, 4, source->rowCount()), (std::vector<std::string>{"物品2", "物品5"}));

    QTreeWidget tree;  // a tree view is no report list
    ui::registerControl(&tree, ui::Kind::TreeView);
    EXPECT_FALSE(print::readSourceList(&tree).reportView);
    // A null list is a permitted argument and reads as "no report list".
    EXPECT_FALSE(print::readSourceList(nullptr).reportView);
}

TEST(ReportBuild, MissingTemplateIsReported) {
    // Must exist before the build call, because it records the message boxes shown while it is
    // alive.
    testsupport::MessageRecorder boxes;
    report::DataSource source;
    EXPECT_FALSE(print::BuildReportTable(printAll(), goodsList(2), source, nullptr, "/nonexistent/report-template.json"));
    // ASSERT stops the test here when there is no box, since the next lines read element 0.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "找不到打印表格模板！");
    EXPECT_EQ(boxes.boxes()[0].caption, "错误");
    EXPECT_EQ(boxes.boxes()[0].icon, ui::Icon::Error);
}

// ---------------------------------------------------------------- numbers
TEST(ReportNumbers, Formatting) {
    struct Case {
        double value;
        // Negative values round to places before the decimal point: -2 rounds to hundreds (456.7
        // gives 500), and -3 to thousands (1499 gives 1,000, while 449 gives 0).
        int decimals;
        bool thousands;
        const char* text;
    };
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A result that rounds to zero
    // loses its minus sign, and infinity prints as zero. Rounding happens once: 0.045 with one
    // decimal is 0.0, not 0.1 by way of 0.05. Grouping follows rounding, so 999.5 becomes 1,000.
    const Case cases[] = {
        {456.7, -2, false, "500"},      {2.34, 1, false, "2.3"},        {2.675, 2, false, "2.68"},
        {2.5, 0, false, "3"},           {-2.5, 0, false, "-3"},         {12345, 0, true, "12,345"},
        {1234567.891, 2, true, "1,234,567.89"}, {-1234.5, 1, true, "-1,234.5"}, {999, 0, true, "999"},
        {-0.001, 2, false, "0.00"},     {4, 3, false, "4.000"},         {1499, -3, true, "1,000"},
        {1.0 / 0.0, 2, false, "0.00"},
        // Rounded from the decimal form: large values keep their digits.
        {1e15, 0, false, "1000000000000000"},   {1e15, 0, true, "1,000,000,000,000,000"},
        {123456789012.345, 3, false, "123456789012.345"}, {123456789012.345, 2, true, "123,456,789,012.35"},
        {-123456789012.345, 2, false, "-123456789012.35"}, {9007199254740993.0, 0, false, "9007199254740992"},
        {1.005, 2, false, "1.01"},      {0.125, 2, false, "0.13"},      {-0.125, 2, false, "-0.13"},
        {0.045, 1, false, "0.0"},       {0.05, 1, false, "0.1"},        {999.5, 0, true, "1,000"},
        {0.1 + 0.2, 2, false, "0.30"},  {-0.4, 0, false, "0"},          {500, -3, false, "1000"},
        {449, -3, false, "0"},          {0, -2, false, "0"},            {1e-300, 3, false, "0.000"},
        {1e20, -3, true, "100,000,000,000,000,000,000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(print::formatNumber(c.value, c.decimals, c.thousands), c.text) << c.value << " d=" << c.decimals;
}

TEST(ReportNumbers, GroupedNumberValue) {
    // A comma counts as a separator only in front of exactly three digits: "1,2345" stops at 1 and
    // "12,00" at 12. After a decimal point it ends the number, so "3.5,000" is 3.5. Leading blanks
    // are skipped, and text that does not start with a number, "inf" included, gives 0.
    const std::pair<const char*, double> cases[] = {
        {"12,000", 12000},  {"12,000.50", 12000.5}, {"-1,234,567", -1234567}, {" 7", 7},
        {"1,2", 1},         {"1,2345", 1},          {"12,00", 12},            {"abc", 0},
        {"3.5,000", 3.5},   {",123", 0},            {"inf", 0},               {"", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(print::groupedNumberValue(text), value) << text;
}

// ---------------------------------------------------------------- header and footer lines
TEST(ReportLayout, FitHeaderText) {
    struct Case {
        const char* name;
        std::vector<std::string> parts;  // UTF-8
        std::string line;                // UTF-8
        // Whether the "too long" message is expected. It appears already when the text fills the
        // line exactly, although nothing is cut then.
        bool message;
    };
    // One byte short of the capacity of 50, so a following two-byte character would straddle the
    // cut.
    const std::string ascii49(49, 'a');
    // Lengths count in bytes, with two for a Chinese character. Two parts: 2 + 46 + 2 = 50; three
    // parts: 4 + 21 + 2 + 21 + 2 = 50. In the last case 40 + 5 x 2 = 50, so five of the six
    // characters stay.
    const Case cases[] = {
        {"two parts spread", {"左", "右"}, "左" + std::string(46, ' ') + "右", false},
        {"three parts", {"甲乙", "丙", "丁"}, "甲乙" + std::string(21, ' ') + "丙" + std::string(21, ' ') + "丁", false},
        {"one part as written", {"页眉"}, "页眉", false},
        {"exactly K bytes is reported, nothing cut", {std::string(48, 'x'), "中"}, std::string(48, 'x') + "中", true},
        {"a character at the cut is kept whole out", {ascii49, "中文"}, ascii49, true},
        {"cut at K on a boundary", {std::string(40, 'b'), "一二三四五六"}, std::string(40, 'b') + "一二三四五", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MessageRecorder boxes;
        std::vector<std::string> parts;
        // The conversion matters for the result: in UTF-8 these characters take three bytes each,
        // and the padding and cuts would fall elsewhere.
        for (const std::string& p : c.parts) parts.push_back(g(p));
        // Columns 100, 250 and 500 wide: T = 850, capacity 50 bytes.
        EXPECT_EQ(u(print::FitHeaderText(parts, 850, g("太长"))), c.line);
        ASSERT_EQ(boxes.boxes().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(boxes.boxes()[0].text, "太长");
            EXPECT_EQ(boxes.boxes()[0].caption, "提示");
            EXPECT_EQ(boxes.boxes()[0].icon, ui::Icon::Information);
        }
    }
}

TEST(ReportLayout, HeaderAndFooterTooLongNameTheirLine) {
    testsupport::MessageRecorder boxes;
    print::ReportRequest request = printAll();  // T = 250 + 150 + 200 = 600: 35 bytes
    // The two parts need 40 bytes where 35 fit, so no padding is left between them and the line is
    // cut to 35.
    request.headerParts = {g(std::string(20, 'h')), g(std::string(20, 'h'))};
    request.footerParts = {g(std::string(40, 'f'))};
    auto source = build(request, goodsList(3));
    print::LayoutReport(request, *source, {});
    // The header is fitted before the footer, so the messages come in this order.
    EXPECT_EQ(boxes.takeTexts(), (std::vector<std::string>{"页眉长度超过了列宽，页眉将会打印不完全！",
                                                           "页脚长度超过了列宽，页脚将会打印不完全！"}));
    // The header line has its fixed place in row 2. The footer is the last row here because the
    // three data rows fit on one page and there is no remark below.
    EXPECT_EQ(cell(*source, 2, 1), std::string(35, 'h'));
    EXPECT_EQ(cell(*source, source->rowCount(), 1), std::string(35, 'f'));
}

// ---------------------------------------------------------------- footer rows and pages
// The rows from 4 on as letters: D data, S summary, F footer, R remark rows.
std::string rowKinds(const report::DataSource& s, const std::string& footer) {
    // The order of the checks matters: the footer is matched as a whole, then data rows by prefix
    // and the total by content. Anything else counts as R, blank spacer rows included.
    std::string kinds;
    for (int r = 4; r <= s.rowCount(); ++r) {
        const std::string text = cell(s, r, 1);
        if (text == footer) kinds += 'F';
        else if (text.rfind("物品", 0) == 0) kinds += 'D';
        else if (text.find("合计共") != std::string::npos) kinds += 'S';
        else kinds += 'R';
    }
    return kinds;
}
// Parentheses are needed here: with braces the compiler would prefer the constructor that takes a
// list of characters.
std::string repeat(char c, int n) { return std::string(std::size_t(n), c); }

TEST(ReportLayout, FooterRowsPerPage) {
    struct Case {
        const char* name;
        int rows, rowsPerPage;
        bool summary, footer;
        std::string kinds;
        // The footer row counts as a row of the page, so 10 data rows a page become 11 in the page
        // set-up. Without a footer the number stays 10.
        int setupRowsPerPage;
        // All rows below the repeated headings on each page: data, summary and footer rows
        // together.
        std::vector<int> bodyRowsPerPage;
    };
    const std::string D10 = repeat('D', 10);
    // 25 rows give 10 + F, 10 + F and 5 + F, thus 11, 11 and 6. With 20 rows and a summary, both
    // pages are already full, so the total moves to a third page and gets a footer of its own: 2
    // rows.
    const Case cases[] = {
        {"25 rows, 10 a page", 25, 10, false, true, D10 + "F" + D10 + "F" + repeat('D', 5) + "F", 11, {11, 11, 6}},
        {"20 rows, 10 a page, no summary", 20, 10, false, true, D10 + "F" + D10 + "F", 11, {11, 11}},
        {"20 rows, 10 a page, summary", 20, 10, true, true, D10 + "F" + D10 + "FSF", 11, {11, 11, 2}},
        {"no footer: no footer rows", 25, 10, false, false, repeat('D', 25), 10, {10, 10, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        print::ReportRequest request = printAll();
        request.rowsPerPage = c.rowsPerPage;
        if (c.footer) request.footerParts = {g("脚注")};
        if (c.summary) request.summaryMode = print::SummaryMode::Total;
        auto source = build(request, goodsList(c.rows));
        ASSERT_EQ(print::LayoutReport(request, *source, {}), print::LayoutOutcome::Proceed);
        EXPECT_EQ(rowKinds(*source, "脚注"), c.kinds);
        EXPECT_EQ(source->pageSetup().rowsPerPage, c.setupRowsPerPage);
        // Title, header line and column headings form the block that is repeated at the top of
        // every page, as the check of each page below confirms.
        EXPECT_EQ(source->headingRows(), 3);

        const report::Pagination pages = report::paginate(*source);
        std::vector<int> body;
        for (const report::Page& p : pages.pages) {
            body.push_back(int(p.bodyRows.size()));
            EXPECT_EQ(p.headingRows, (std::vector<int>{1, 2, 3}));
        }
        EXPECT_EQ(body, c.bodyRowsPerPage);
    }
}

// Pages with room for few rows, and more rows per page than a page holds:
// every page holds data rows, footer rows stand at page ends only, and a
// count beyond the page is cut to what it holds with one message.
TEST(ReportLayout, RowsPerPageWithinWhatAPageHolds) {
    struct Case {
        const char* name;
        int paper, orientation, fontSize, rowsPerPage;
        bool footer;
        int rows;
        std::vector<std::string> messages;
        // 0 leaves the page breaks to the paginator. Otherwise it is the data rows per page, cut
        // to what fits if necessary, plus one for a footer.
        int setupRowsPerPage;
        std::vector<int> dataRowsPerPage;
    };
    // A count too large for the paper does no harm while all rows fit on one page: 40 rows with 60
    // asked for give no message and keep 60 + 1 = 61. With 120 rows the count is cut to 50 and
    // reported. Asking for exactly 50 is the limit that still passes in silence.
    const Case cases[] = {
        {"A5 landscape, size 99, automatic", 3, 1, 99, 0, true, 20, {}, 0, {4, 4, 4, 4, 4}},
        {"A5 landscape, size 99, 10 a page", 3, 1, 99, 10, true, 9, {"每页行数超过了纸张能容纳的行数，已按每页 4 行打印。"}, 5,
         {4, 4, 1}},
        {"A4, 60 a page with footer", 2, 0, 30, 60, true, 120, {"每页行数超过了纸张能容纳的行数，已按每页 50 行打印。"}, 51,
         {50, 50, 20}},
        {"A4, 60 a page without footer", 2, 0, 30, 60, false, 120,
         {"每页行数超过了纸张能容纳的行数，已按每页 52 行打印。"}, 52, {52, 52, 16}},
        {"A4, 60 a page, all on one page", 2, 0, 30, 60, true, 40, {}, 61, {40}},
        {"A4, 50 a page fits", 2, 0, 30, 50, true, 120, {}, 51, {50, 50, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MessageRecorder boxes;
        print::ReportRequest request = printAll();
        request.paper = c.paper;
        request.orientation = c.orientation;
        request.fontSize = c.fontSize;
        request.rowsPerPage = c.rowsPerPage;
        if (c.footer) request.footerParts = {g("脚注")};
        auto source = build(request, goodsList(c.rows));
        ASSERT_EQ(print::LayoutReport(request, *source, {}), print::LayoutOutcome::Proceed);
        std::vector<std::string> texts;
        for (const auto& box : boxes.boxes()) texts.push_back(box.text);
        EXPECT_EQ(texts, c.messages);
        EXPECT_EQ(source->pageSetup().rowsPerPage, c.setupRowsPerPage);

        const report::Pagination pages = report::paginate(*source);
        std::vector<int> dataRows;
        for (std::size_t i = 0; i < pages.pages.size(); ++i) {
            const std::vector<int>& rows = pages.pages[i].bodyRows;
            int data = 0;
            // Adds 1 for each data row: the comparison is evaluated before the addition, and rfind
            // with position 0 matches only at the start of the text.
            for (int r : rows) data += cell(*source, r, 1).rfind("物品", 0) == 0;
            dataRows.push_back(data);
            if (c.footer) {
                // The last body row of each page must be the footer, the last page included, since
                // no remark is printed here.
                EXPECT_EQ(cell(*source, rows.back(), 1), "脚注") << "page " << i + 1;
            }
        }
        EXPECT_EQ(dataRows, c.dataRowsPerPage);
    }
}

// Automatic pagination: every page but the last ends with its footer row, on
// every paper and orientation, so the footer never stands mid-page.
TEST(ReportLayout, AutomaticFooterRowsEndTheirPages) {
    struct Case {
        int paper, orientation;
        int titleSize, fontSize;
        bool wide;  // wider than the paper: scaled to fit
    };
    // Paper -1 means that none was chosen. The larger fonts of one case change the row heights, so
    // the footer positions are checked against a second page capacity too.
    const Case cases[] = {{2, 0, 49, 30, false}, {3, 0, 49, 30, false}, {2, 1, 49, 30, false}, {1, 0, 80, 45, false},
                          {8, 0, 49, 30, false}, {-1, 0, 49, 30, false}, {3, 0, 49, 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("paper " + std::to_string(c.paper) + " orientation " + std::to_string(c.orientation) +
                     (c.wide ? " wide" : ""));
        testsupport::MessageRecorder boxes;  // OK to the fit question
        print::ReportRequest request = printAll();
        request.paper = c.paper;
        request.orientation = c.orientation;
        request.titleFont.size = c.titleSize;
        request.fontSize = c.fontSize;
        request.footerParts = {g("脚注")};
        request.remark = g("备注");
        // Enough rows to need at least two pages on each of these papers, which is asserted below.
        print::SourceList list = goodsList(150);
        // 900 pixels become 2250 units; with 150 and 200 for the other columns the table is 2600
        // wide, far beyond the paper.
        if (c.wide) list.columns[0].widthPixels = 900;
        auto source = build(request, list);
        ASSERT_EQ(print::LayoutReport(request, *source, {}), print::LayoutOutcome::Proceed);
        // -1 asks for scaling to the page width and is set once the fit question is answered with
        // OK; 100 is the normal size.
        EXPECT_EQ(source->pageSetup().scale, c.wide ? -1 : 100);

        const report::Pagination pages = report::paginate(*source);
        ASSERT_GE(pages.pages.size(), 2u);
        std::vector<int> dataRows;
        for (std::size_t i = 0; i < pages.pages.size(); ++i) {
            const std::vector<int>& rows = pages.pages[i].bodyRows;
            // Guards the call of rows.back() below, which needs at least one row.
            ASSERT_FALSE(rows.empty());
            int data = 0;
            for (int r : rows) data += cell(*source, r, 1).rfind("物品", 0) == 0;
            dataRows.push_back(data);
            // The last page is left out because the remark rows follow its footer.
            if (i + 1 < pages.pages.size()) {
                EXPECT_EQ(cell(*source, rows.back(), 1), "脚注") << "page " << i + 1;
            }
        }
        // l - 1 data rows on every page but the last.
        for (std::size_t i = 1; i + 1 < dataRows.size(); ++i) EXPECT_EQ(dataRows[i], dataRows[0]);
        // The remark rows stay on the page of the last footer row when there is room.
        const std::vector<int>& last = pages.pages.back().bodyRows;
        // The last row of the table is also the last row printed, so no remark row is lost.
        EXPECT_EQ(last.back(), source->rowCount());
        // The remark takes three rows: a spacer and two for the text. The last footer row is
        // therefore three above the end, and it must share the page with them.
        EXPECT_NE(std::find(last.begin(), last.end(), source->rowCount() - 3), last.end());
    }
}

// ---------------------------------------------------------------- lines and colours
struct Lines {
    bool left, top, right, bottom;
    // Lets EXPECT_EQ compare all four sides at once.
    bool operator==(const Lines&) const = default;
};
// GoogleTest uses this to print a mismatch, as four digits in the order left, top, right, bottom:
// {1101} has no right line.
std::ostream& operator<<(std::ostream& o, const Lines& l) {
    return o << "{" << l.left << l.top << l.right << l.bottom << "}";
}
Lines linesOf(const report::DataSource& s, int row, int column) {
    const report::CellFormat& f = s.format(row, column);
    return {f.lineLeft, f.lineTop, f.lineRight, f.lineBottom};
}

TEST(ReportLayout, LineStyles) {
    struct Case {
        int style;
        Lines heading1, data1, dataMiddle;  // cells (3,1), (4,1), (5,2) of a 3-column, 3-row table
    };
    // Style 1 draws the full grid, 2 only the outer frame and the line under the headings, 3
    // horizontal lines and 4 vertical lines inside the frame. The three cells are a corner, a cell
    // at the left edge and one that touches no edge, so frame and inner lines can be told apart.
    const Case cases[] = {
        // The template's line under the headings is the top line of data row 1.
        {0, {true, true, true, true}, {false, true, false, false}, {false, false, false, false}},
        {1, {true, true, true, true}, {true, true, true, true}, {true, true, true, true}},
        {2, {true, true, false, true}, {true, true, false, false}, {false, false, false, false}},
        {3, {true, true, false, true}, {true, true, false, true}, {false, true, false, true}},
        {4, {true, true, true, false}, {true, false, true, false}, {true, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line style " + std::to_string(c.style));
        print::ReportRequest request = printAll();
        request.lineStyle = c.style;
        auto source = build(request, goodsList(3));
        print::LayoutReport(request, *source, {});
        EXPECT_EQ(linesOf(*source, 3, 1), c.heading1);
        EXPECT_EQ(linesOf(*source, 4, 1), c.data1);
        EXPECT_EQ(linesOf(*source, 5, 2), c.dataMiddle);
        // Cell (6,3) is the bottom right corner: 3 rows above the data plus 3 data rows. Style 0
        // has no frame, so it is skipped.
        if (c.style >= 1) {
            EXPECT_TRUE(linesOf(*source, 6, 3).right && linesOf(*source, 6, 3).bottom);  // outer frame
        }
    }
}

TEST(ReportLayout, ColourSchemes) {
    // Three different values, so that colours swapped between heading, odd and even cells show up.
    const int H = print::ColourRef(1, 2, 3), O = print::ColourRef(10, 20, 30), E = print::ColourRef(40, 50, 60);
    struct Case {
        int scheme;
        int heading, row1col1, row2col1, row1col2, summary;
    };
    const int none = report::kNoColour;
    // Scheme 2 alternates by row and scheme 3 by column, starting with the odd colour in both.
    // That is why row 2 of column 1 and column 2 of row 1 are both compared: each scheme changes
    // only one of them.
    const Case cases[] = {
        {0, none, none, none, none, none},
        {1, print::kBuiltInHeadingColour, print::kBuiltInDataColour, print::kBuiltInDataColour,
         print::kBuiltInDataColour, print::kBuiltInHeadingColour},
        {2, H, O, E, O, H},
        {3, H, O, O, E, H},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme));
        print::ReportRequest request = printAll();
        request.colourScheme = c.scheme;
        if (c.scheme == 1) {
            request.schemeColours[0] = print::kBuiltInHeadingColour;
            request.schemeColours[1] = request.schemeColours[2] = print::kBuiltInDataColour;
        } else {
            request.schemeColours[0] = H, request.schemeColours[1] = O, request.schemeColours[2] = E;
        }
        request.summaryMode = print::SummaryMode::Total;
        auto source = build(request, goodsList(5));
        print::LayoutReport(request, *source, {});
        EXPECT_EQ(source->format(3, 2).backgroundColour, c.heading);
        EXPECT_EQ(source->format(4, 1).backgroundColour, c.row1col1);
        EXPECT_EQ(source->format(5, 1).backgroundColour, c.row2col1);
        EXPECT_EQ(source->format(4, 2).backgroundColour, c.row1col2);
        EXPECT_EQ(source->format(8, 1).backgroundColour, c.row1col1);  // data row 5 is odd
        // Row 9 is the total: 3 rows above the data, 5 data rows, then the summary, which is
        // coloured like the headings.
        EXPECT_EQ(source->format(9, 1).backgroundColour, c.summary);
    }
}

TEST(ReportLayout, FontsHeightsTitleAndRemark) {
    print::ReportRequest request = printAll();
    request.title = g("日程表");
    request.titleFont = {"AR PL UMing CN", print::ColourRef(200, 0, 0), true, 66};
    request.fontSize = 40;
    request.summaryMode = print::SummaryMode::Total;
    request.remark = g("说明");
    auto source = build(request, goodsList(2));
    print::LayoutReport(request, *source, {});
    // Three times the title's font size of 66.
    EXPECT_EQ(source->rowHeight(1), 198);
    EXPECT_EQ(source->format(1, 1).fontName, "AR PL UMing CN");
    EXPECT_TRUE(source->format(1, 1).bold);
    EXPECT_EQ(source->format(1, 1).textColour, print::ColourRef(200, 0, 0));
    // For one font size of 40 the headings are 68 high and the data rows 60, so the two must not
    // be given a common height.
    EXPECT_EQ(source->rowHeight(3), 68);
    EXPECT_TRUE(source->format(3, 1).bold);
    EXPECT_EQ(source->rowHeight(4), 60);
    EXPECT_EQ(source->format(4, 2).fontSize, 40);
    EXPECT_EQ(source->rowHeight(6), 68);  // summary as high as the headings
    EXPECT_FALSE(source->format(6, 1).bold);
    EXPECT_EQ(source->format(4, 1).fontName, "宋体");
    // Remark: a spacer row, the remark over C - 1 columns and two rows, 150 high below.
    const int N = source->rowCount();
    // Three rows above the data, two data rows, one total and three for the remark.
    EXPECT_EQ(N, 9);
    EXPECT_EQ(cell(*source, N - 1, 1), "说明");
    EXPECT_EQ(source->rowHeight(N), 150);
    bool merged = false;
    for (const report::Block& b : source->mergedBlocks())
        merged |= b.row == N - 1 && b.column == 1 && b.rows == 2 && b.columns == 2;
    EXPECT_TRUE(merged);

    // A single printed column: the remark is not merged.
    request.printColumns = {0};
    auto single = build(request, goodsList(2));
    print::LayoutReport(request, *single, {});
    EXPECT_EQ(cell(*single, single->rowCount() - 1, 1), "说明");
    // Blocks further up, such as the title, may still be merged; none may start at the remark row
    // or below it.
    for (const report::Block& b : single->mergedBlocks()) EXPECT_LT(b.row, single->rowCount() - 1);
}

// ---------------------------------------------------------------- page set-up
TEST(ReportLayout, PageSetupOfATableThatFits) {
    struct Case {
        const char* name;
        int paper, orientation;
        bool centred;
        int rowsPerPage, pageNumbers;
        int left;
    };
    // Lengths are in tenths of a millimetre: A4 is 2100 wide, of which 1900 are printable.
    // Centring splits what the table leaves of the full width: (2100 - 1200) / 2 = 450, or in
    // landscape (2970 - 1200) / 2 = 885. Without centring the left margin is 180.
    const Case cases[] = {
        {"A4 portrait centred: (1900 + 200 - 1200) / 2", 2, 0, true, 0, 5, 450},
        {"not centred", 2, 0, false, 12, 3, 180},
        {"A4 landscape centred", 2, 1, true, 0, -1, (2770 + 200 - 1200) / 2},
        {"no paper chosen: the default paper, A4 without a printer", -1, 0, true, 0, 0, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        print::ReportRequest request = printAll();
        request.paper = c.paper;
        request.orientation = c.orientation;
        request.centred = c.centred;
        request.rowsPerPage = c.rowsPerPage;
        request.pageNumberPosition = c.pageNumbers;
        print::SourceList list = goodsList(2);
        list.columns[0].widthPixels = 260;  // T = 650 + 350 + 200 = 1200
        list.columns[1].widthPixels = 140;
        list.columns[2].widthPixels = 80;
        auto source = build(request, list);
        ASSERT_EQ(print::LayoutReport(request, *source, {}), print::LayoutOutcome::Proceed);
        const report::PageSetup setup = source->pageSetup();
        EXPECT_EQ(setup.leftMargin, c.left);
        EXPECT_EQ(setup.topMargin, 180);
        EXPECT_EQ(setup.bottomMargin, 180);
        EXPECT_EQ(setup.rightMargin, 100);
        EXPECT_EQ(setup.scale, 100);
        // The request's value is passed on as it is: -1 stays -1 in the set-up, although the
        // centring was worked out with the default paper.
        EXPECT_EQ(setup.paper, c.paper);
        EXPECT_EQ(setup.orientation, c.orientation);
        // No footer is requested, so the number is not raised by one here.
        EXPECT_EQ(setup.rowsPerPage, c.rowsPerPage);
        EXPECT_EQ(setup.pageNumberPosition, c.pageNumbers);
    }
}

TEST(ReportLayout, FitQuestion) {
    for (const int answer : {ui::kOk, ui::kCancel}) {
        SCOPED_TRACE(answer == ui::kOk ? "OK" : "Cancel");
        testsupport::MessageRecorder boxes;
        // The answer has to be queued before LayoutReport, which asks the question and waits for
        // the reply.
        boxes.answerNext(answer);
        QDialog settings;
        auto* tabs = new QTabWidget(&settings);
        // LayoutReport gets only the dialog, not the tab widget, yet Cancel must bring back the
        // first tab. The object name identifies the tab widget inside the dialog.
        tabs->setObjectName("选择夹1");
        for (int i = 0; i < 3; ++i) tabs->addTab(new QWidget, QString::number(i));
        // Starts on another tab, so that the return to index 0 is a visible change.
        tabs->setCurrentIndex(2);
        QWidget progress;
        // Shown first, because a window that was never visible would pass the check for being
        // hidden anyway.
        progress.show();

        print::ReportRequest request = printAll();
        request.paper = 3;  // A5: 1480 - 200 printable
        request.rowsPerPage = 10;
        request.pageNumberPosition = 6;
        request.footerParts = {g("脚注")};
        print::SourceList list = goodsList(12);
        // 400 pixels become 1000 units; with 150 and 200 the table is 1350 wide against 1280
        // printable, which triggers the question.
        list.columns[0].widthPixels = 400;
        auto source = build(request, list);
        const auto outcome = print::LayoutReport(request, *source, {&progress, &settings});

        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "列宽超过了设定纸张的宽度，确定将进行缩放打印，取消重新设置合适的纸张！");
        EXPECT_EQ(boxes.boxes()[0].caption, "询问");
        EXPECT_EQ(boxes.boxes()[0].icon, ui::Icon::Question);
        EXPECT_EQ(boxes.boxes()[0].buttons, ui::Buttons::OkCancel);
        // The progress window is hidden whichever answer is given.
        EXPECT_FALSE(progress.isVisible());
        const report::PageSetup setup = source->pageSetup();
        if (answer == ui::kOk) {
            EXPECT_EQ(outcome, print::LayoutOutcome::Proceed);
            EXPECT_EQ(setup.scale, -1);
            // The user's settings stay: page numbers, rows per page, margins.
            EXPECT_EQ(setup.pageNumberPosition, 6);
            // Ten data rows and the footer row; scaling does not change the number.
            EXPECT_EQ(setup.rowsPerPage, 11);
            EXPECT_EQ(setup.topMargin, 180);
            EXPECT_EQ(setup.bottomMargin, 180);
            EXPECT_EQ(setup.paper, 3);
            // The test never shows the dialog itself, so it is visible only if LayoutReport opened
            // it, which happens on Cancel.
            EXPECT_FALSE(settings.isVisible());
            const report::Pagination pages = report::paginate(*source);
            // The set-up holds only the request to fit; the real factor is worked out by paginate.
            EXPECT_LT(pages.scale, 1.0);
            // Twelve rows at ten a page make two pages. Scaling shrinks the width without pulling
            // more rows onto a page.
            EXPECT_EQ(pages.pages.size(), 2u);
        } else {
            EXPECT_EQ(outcome, print::LayoutOutcome::BackToSettings);
            EXPECT_TRUE(settings.isVisible());
            EXPECT_EQ(tabs->currentIndex(), 0);
        }
    }
}

// A printed report read back from its PDF: the page numbers keep their own
// 3 mm size also when the last cell of the page was drawn in that very font
// (the remark, font size 30).
TEST(ReportLayout, PdfPageNumbersHaveTheirOwnSize) {
    print::ReportRequest request = printAll();
    request.pageNumberPosition = 5;  // 下中
    request.remark = g("备注说明");
    auto source = build(request, goodsList(3));
    ASSERT_EQ(print::LayoutReport(request, *source, {}), print::LayoutOutcome::Proceed);
    // The directory is deleted together with this object, so it has to live until pdftotext has
    // read the file.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(report::writePdf(*source, report::paginate(*source), pdf.toStdString()));

    QProcess reader;
    // With -bbox the tool writes each word with the coordinates of its box, and "-" sends the
    // result to standard output. The test needs pdftotext on the search path.
    reader.start("pdftotext", {"-bbox", pdf, "-"});
    // Also returns false when the program could not be started, so a missing tool ends the test
    // here.
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QString boxes = QString::fromUtf8(reader.readAllStandardOutput());
    // Gives the height of the first box whose whole text is the word, or -1 if there is none; the
    // checks for values above 0 turn that into a failure. The word goes into the pattern
    // unescaped, so it must not contain special characters.
    auto heightOf = [&](const QString& word) {
        const QRegularExpression box("yMin=\"([0-9.]+)\"[^>]*yMax=\"([0-9.]+)\">" + word + "<");
        const QRegularExpressionMatch m = box.match(boxes);
        return m.hasMatch() ? m.captured(2).toDouble() - m.captured(1).toDouble() : -1.0;
    };
    // The first character of the page number stands in the PDF as a word of its own and is used to
    // find it.
    const double remark = heightOf("备注说明"), pageNumber = heightOf("第");
    ASSERT_GT(remark, 0) << boxes.toStdString();
    ASSERT_GT(pageNumber, 0) << boxes.toStdString();
    // Font size 30 and 3 mm are about the same height, so the two boxes may differ by a factor of
    // 1.5 at most in either direction. The margin allows for rounding and different glyph boxes
    // but not for a wrong size.
    EXPECT_LT(pageNumber, 1.5 * remark);
    EXPECT_GT(pageNumber, remark / 1.5);
}

}  // namespace
