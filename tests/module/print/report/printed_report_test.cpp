// What is printed, through the real settings dialog, the real preview run and
// the real preview window on the offscreen platform, read back from the PDF
// the preview saves (pdftotext for the texts, -bbox for their positions,
// pdftoppm for the lines): no rows lost to the printer's page set-up, numbers
// whole, every page holding data rows, frames closed at page ends, centred
// page numbers on the paper's centre, numbers rounded from their decimals.
#include "print/report/preview_internal.h"
#include "tests/module/print/settings/fixture.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace printtest;

namespace {

constexpr double kPointsPerUnit = 72.0 / 254.0;  // a tenth of a millimetre in PDF points
constexpr double kA4Width = 2100 * kPointsPerUnit;

std::string run(const char* program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

struct Word {
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

// The words of a PDF with their boxes, in points from the page's top left.
std::vector<Word> wordsOf(const QString& pdf) {
    const QString html = QString::fromStdString(run("pdftotext", {"-bbox", pdf, "-"}));
    std::vector<Word> words;
    int page = 0;
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), m.captured(5).toStdString()});
    }
    return words;
}

int pageCount(const QString& pdf) {
    const QString info = QString::fromStdString(run("pdfinfo", {pdf}));
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The words of one page, in reading order, and those of its bottom margin.
std::vector<std::string> pageWords(const std::vector<Word>& words, int page) {
    std::vector<std::string> texts;
    for (const Word& w : words)
        if (w.page == page) texts.push_back(w.text);
    return texts;
}
std::string bottomLine(const std::vector<Word>& words, int page, double paperHeight) {
    std::string line;
    for (const Word& w : words)
        if (w.page == page && w.yMin >= paperHeight - 180 * 72.0 / 254.0) line += (line.empty() ? "" : " ") + w.text;
    return line;
}
bool has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class PrintedReport : public PrintSettings {
protected:
    void SetUp() override {
        PrintSettings::SetUp();
        print::setPreviewRun({});  // the real preview run
        ASSERT_TRUE(out.isValid());
    }
    void TearDown() override {
        closePreviews();
        // The watch ends the progress window; one left by a run that ended
        // early is deleted here.
        testsupport::waitUntil([] { return !print::currentProgressWindow(); }, 500);
        delete print::currentProgressWindow();
        testsupport::processEvents();
        PrintSettings::TearDown();
    }

    // Rows of 标题, 数量, 单价 (日期 stays empty); widths in pixels.
    void fill(const std::vector<std::vector<std::string>>& rows, std::vector<int> widths = {}) {
        sourceList->clear();
        int value = 0;
        for (const auto& row : rows) {
            std::vector<std::string> cells = {""};
            for (const std::string& text : row) cells.push_back(g(text));
            cells.resize(4);
            ui::reportlist::addRow(sourceList, cells, ++value);
        }
        sourceList->header()->setMinimumSectionSize(1);
        for (std::size_t c = 0; c < widths.size(); ++c) sourceList->setColumnWidth(int(c), widths[c]);
    }
    static std::vector<std::vector<std::string>> numbered(int n) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= n; ++i) rows.push_back({"事项" + std::to_string(i), std::to_string(i), "5"});
        return rows;
    }
    // Opens the settings dialog with the given print columns checked.
    void openWith(const std::vector<std::string>& columns) {
        open();
        for (const std::string& column : columns) check(printColumns(), column);
    }
    // Closes every preview and waits until they have gone (each deletes itself).
    static void closePreviews() {
        const auto previews = [] {
            std::vector<QWidget*> found;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QPrintPreviewDialog*>(w)) found.push_back(w);
            return found;
        };
        for (QWidget* w : previews()) w->close();
        testsupport::waitUntil([&] { return previews().empty(); });
    }
    static QPrintPreviewDialog* openPreview() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QPrintPreviewDialog*>(w); p && p->isVisible()) return p;
        return nullptr;
    }
    // 打印预览, then the preview's 保存为PDF; the file's path, empty without a preview.
    QString previewAndSave(const QString& name) {
        preview();
        QPrintPreviewDialog* window = openPreview();
        if (!window) return {};
        const QString pdf = out.filePath(name);
        QFile::remove(pdf);  // a case before may have saved one of this name
        QTimer::singleShot(0, [&] {
            if (auto* files = window->findChild<QFileDialog*>("保存PDF文件")) emit files->fileSelected(pdf);
        });
        window->findChild<QAction*>("保存为PDF")->trigger();
        testsupport::waitUntil([&] { return QFile::exists(pdf); });  // written in one go once chosen
        return pdf;
    }

    QTemporaryDir out;
};

// ---------------------------------------------------------------- paper and orientation

// The preview offers no orientation or page set-up of its own, and a page
// set-up changed in the print dialog does not reach the report: it prints on
// its own paper with every row and every page number.
TEST_F(PrintedReport, PaperAndOrientationComeOnlyFromTheSettings) {
    fill(numbered(80), {100, 200, 100, 100});
    openWith({"标题"});
    c<QComboBox>("纸张")->setCurrentIndex(2);  // A4
    c<QComboBox>("页号位置")->setCurrentIndex(5);  // 下中
    click("纸张方向0");
    preview();
    QPrintPreviewDialog* window = openPreview();
    ASSERT_TRUE(window);
    for (QAction* action : window->findChildren<QAction*>())
        for (const char* text : {"Portrait", "Landscape", "Page setup"})
            if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", text)) {
                EXPECT_FALSE(action->isVisible()) << text;
            }
    auto* pages = window->findChild<QPrintPreviewWidget*>();
    ASSERT_TRUE(pages);
    window->grab();
    const int shown = pages->pageCount();
    ASSERT_GE(shown, 2);

    struct Case {
        const char* name;
        QPageLayout::Orientation orientation;
        QPageSize::PageSizeId paper;
    } cases[] = {{"landscape", QPageLayout::Landscape, QPageSize::A4},
                 {"A5", QPageLayout::Portrait, QPageSize::A5},
                 {"A3 landscape", QPageLayout::Landscape, QPageSize::A3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QPrinter* printer = window->printer();
        printer->setPageOrientation(k.orientation);  // as the print dialog's page options do
        printer->setPageSize(QPageSize(k.paper));
        pages->updatePreview();
        EXPECT_EQ(pages->pageCount(), shown);

        const QString pdf = out.filePath(QString::fromUtf8(k.name) + ".pdf");
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        pages->print();
        const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts \\(A4\\)"))
                              .match(QString::fromStdString(run("pdfinfo", {pdf})));
        ASSERT_TRUE(size.hasMatch()) << "on the report's A4";
        EXPECT_LT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "portrait";
        ASSERT_EQ(pageCount(pdf), shown);
        const std::vector<Word> words = wordsOf(pdf);
        int rows = 0;
        for (int p = 1; p <= shown; ++p) {
            EXPECT_EQ(bottomLine(words, p, 2970 * kPointsPerUnit),
                      "第 " + std::to_string(p) + " 页 共 " + std::to_string(shown) + " 页");
            for (int i = 1; i <= 80; ++i) rows += has(pageWords(words, p), "事项" + std::to_string(i));
        }
        EXPECT_EQ(rows, 80) << "every row on the paper";
    }
}

// ---------------------------------------------------------------- text that does not fit its cell

// Numbers print whole, in a smaller size or as the overflow mark, never with
// fewer digits; other text is cut at a whole character inside its cell; the
// title uses the paper's width on one line.
TEST_F(PrintedReport, NumbersPrintWholeAndTextStaysInItsCell) {
    struct Case {
        const char* name;
        int quantityWidth;   // pixels
        const char* quantity;
        const char* shown;   // what the PDF shows in the cell
    } cases[] = {
        {"12 digits in a narrow cell", 40, "123456789012", "123456789012"},
        {"a grouped sum in a narrow cell", 40, "3,240,000.00", "3,240,000.00"},
        {"a negative decimal", 40, "-98765.4321", "-98765.4321"},
        {"a negative decimal that cannot fit", 30, "-98765.4321", "#"},
        {"too narrow even when small", 16, "123456789012", "#"},
        {"fits as it is", 80, "42", "42"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fill({{"一二三四五六七八九十", k.quantity, "5"}}, {100, 50, k.quantityWidth, 100});
        openWith({"标题", "数量"});
        setText("标题", "二〇二六年度全体员工日程安排一览表");
        const QString pdf = previewAndSave(QStringLiteral("narrow.pdf"));
        ASSERT_FALSE(pdf.isEmpty());
        const std::vector<Word> words = wordsOf(pdf);

        // The table starts at the left margin of 18 mm; 标题 is 125 wide.
        const double left = 180 * kPointsPerUnit, split = (180 + 125) * kPointsPerUnit;
        ASSERT_EQ(sourceList->columnWidth(2), k.quantityWidth);
        const double right = (180 + 125 + k.quantityWidth * 2.5) * kPointsPerUnit;
        bool number = false, cut = false, title = false;
        for (const Word& w : words) {
            const bool mark = std::string(k.shown) == "#" && !w.text.empty() &&
                              w.text.find_first_not_of('#') == std::string::npos;
            if (w.text == k.shown || mark) {
                number = true;
                EXPECT_GE(w.xMin, split - 0.5);
                EXPECT_LE(w.xMax, right + 0.5) << "inside its cell";
            }
            if (w.text.rfind("一二", 0) == 0) {
                cut = true;
                EXPECT_NE(w.text, "一二三四五六七八九十") << "cut";
                EXPECT_GE(w.xMin, left - 0.5);
                EXPECT_LE(w.xMax, split + 0.5) << "inside its cell";
            }
            if (w.text == "二〇二六年度全体员工日程安排一览表") {
                title = true;
                EXPECT_GE(w.xMin, 0);
                EXPECT_LE(w.xMax, kA4Width);
            }
        }
        EXPECT_TRUE(number) << "the number whole: " << k.shown;
        EXPECT_TRUE(cut);
        EXPECT_TRUE(title) << "the title on one line";
        EXPECT_TRUE(messages.takeTexts().empty());
        closePreviews();
    }
}

// ---------------------------------------------------------------- pages and their rows

TEST_F(PrintedReport, EveryPageHoldsDataRowsAndEndsWithItsFooter) {
    struct Case {
        const char* name;
        int paper;
        bool landscape;
        const char* fontSize;
        const char* rowsPerPage;
        int rows;
        std::vector<std::string> messages;
        int pages;
    } cases[] = {
        {"A5 landscape at size 99, automatic", 3, true, "99", "", 20, {}, 5},
        {"A4 with 60 rows a page", 2, false, "30", "60", 120, {"每页行数超过了纸张能容纳的行数，已按每页 51 行打印。"}, 3},
        {"A4 with 20 rows a page", 2, false, "30", "20", 50, {}, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fill(numbered(k.rows), {100, 300, 100, 100});
        openWith({"标题"});
        c<QComboBox>("纸张")->setCurrentIndex(k.paper);
        click(k.landscape ? "纸张方向1" : "纸张方向0");
        setText("字体大小", k.fontSize);
        setText("行数", k.rowsPerPage);
        setText("页脚", "页脚");
        const QString pdf = previewAndSave(QStringLiteral("pages.pdf"));
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_EQ(messages.takeTexts(), k.messages);
        ASSERT_EQ(pageCount(pdf), k.pages);
        int seen = 0;
        const std::vector<Word> words = wordsOf(pdf);
        for (int p = 1; p <= k.pages; ++p) {
            const std::vector<std::string> texts = pageWords(words, p);
            int data = 0;
            for (int i = 1; i <= k.rows; ++i) data += has(texts, "事项" + std::to_string(i));
            EXPECT_GE(data, 1) << "page " << p << " holds data rows";
            EXPECT_TRUE(has(texts, "页脚")) << "page " << p << " has its footer";
            seen += data;
        }
        EXPECT_EQ(seen, k.rows) << "every row printed once";
        closePreviews();
    }
}

// ---------------------------------------------------------------- lines and page numbers

// With the styles that leave the data rows without lines between them, the
// last row of a page still closes the table's frame.
TEST_F(PrintedReport, EveryPagesTableIsClosed) {
    for (const char* style : {"类别2", "线型4", "线型1"}) {
        SCOPED_TRACE(style);
        fill(numbered(25), {100, 100, 100, 100});
        openWith({"标题", "数量"});
        click(style);
        setText("行数", "10");
        const QString pdf = previewAndSave(QStringLiteral("frame.pdf"));
        ASSERT_FALSE(pdf.isEmpty());
        ASSERT_EQ(pageCount(pdf), 3);
        double rowBottom = 0;
        for (const Word& w : wordsOf(pdf))
            if (w.page == 1 && w.text == "事项10") rowBottom = w.yMax;
        ASSERT_GT(rowBottom, 0);

        // Page 1 at 72 dpi: one pixel a point. Under 事项10, before the next
        // row would start, a dark line across the table (from 18 mm on).
        const QString stem = out.filePath(QStringLiteral("frame"));
        run("pdftoppm", {"-gray", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, stem});
        QImage page(stem + ".pgm");
        ASSERT_FALSE(page.isNull());
        const int x0 = int(std::ceil(180 * kPointsPerUnit)) + 2;
        const int x1 = int((180 + 250 + 250) * kPointsPerUnit) - 2;  // two columns of 100 pixels
        bool closed = false;
        for (int y = int(rowBottom); y < int(rowBottom) + 14 && y < page.height() && !closed; ++y) {
            int dark = 0;
            for (int x = x0; x < x1; ++x) dark += qGray(page.pixel(x, y)) < 160;
            closed = dark >= (x1 - x0) * 9 / 10;
        }
        EXPECT_TRUE(closed) << "a line under the last row of page 1";
        closePreviews();
    }
}

// 上中 and 下中 stand at the middle of the paper, also where the margins differ.
TEST_F(PrintedReport, CentredPageNumbersStandAtThePapersCentre) {
    struct Case {
        int position;
        bool centredTable;
    } cases[] = {{2, false}, {5, false}, {5, true}, {2, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE("position " + std::to_string(k.position) + (k.centredTable ? ", centred table" : ""));
        fill(numbered(5));
        openWith({"标题"});
        c<QComboBox>("纸张")->setCurrentIndex(2);
        click("纸张方向0");
        c<QComboBox>("页号位置")->setCurrentIndex(k.position);
        c<QCheckBox>("居中打印")->setChecked(k.centredTable);
        const QString pdf = previewAndSave(QStringLiteral("numbers.pdf"));
        ASSERT_FALSE(pdf.isEmpty());
        const double margin = 180 * kPointsPerUnit;
        double from = 1e9, to = -1e9;
        for (const Word& w : wordsOf(pdf)) {
            const bool inBand = k.position <= 3 ? w.yMax <= margin : w.yMin >= 2970 * kPointsPerUnit - margin;
            if (!inBand) continue;
            from = std::min(from, w.xMin);
            to = std::max(to, w.xMax);
        }
        ASSERT_LT(from, to) << "a page number";
        EXPECT_NEAR((from + to) / 2, kA4Width / 2, 1.5);
        closePreviews();
    }
}

// ---------------------------------------------------------------- numbers

// Formula cells and sums are rounded from their decimal form: large values
// keep their digits, halves go away from zero.
TEST_F(PrintedReport, NumbersRoundFromTheirDecimalForm) {
    struct Case {
        const char* quantity;
        const char* price;
        const char* decimals;  // both boxes
        const char* formula;   // the formula cell as printed
        const char* sum;       // the statistics sum of 单价 as printed
    } cases[] = {
        {"1000000000000000", "123456789012.345", "3", "1000000000000000.000", "123456789012.345"},
        {"1000000000000000", "123456789012.345", "0", "1000000000000000", "123456789012"},
        {"2.675", "-2.5", "2", "2.68", "-2.50"},
        {"2.5", "-2.5", "0", "3", "-3"},
        {"0.125", "456.7", "-2", "0", "500"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.quantity) + " at " + k.decimals);
        fill({{"事项", k.quantity, k.price}}, {100, 100, 200, 200});
        openWith({"数量", "单价"});
        testsupport::whenWindowShown("FormulaAddDialog", [&](QWidget* d) {
            testsupport::findControl<QLineEdit>(d, "新列名编辑框")->setText("结果");
            testsupport::findControl<QLineEdit>(d, "公式编辑框")->setText("[数量]*1");
            testsupport::findControl<QAbstractButton>(d, "确定")->click();
        });
        click("添加");
        setText("新增列保留位数", k.decimals);
        // Not saved: the next case starts from the design state, without
        // this case's formula column coming back from the stored set.
        c<QCheckBox>("保存配置")->setChecked(false);
        click("打统计");
        c<QTabWidget>("选择夹1")->setCurrentIndex(2);
        check(statistics(), "单价");
        setText("统计行保留位数", k.decimals);
        const QString pdf = previewAndSave(QStringLiteral("round.pdf"));
        ASSERT_FALSE(pdf.isEmpty());
        std::vector<std::string> texts;
        for (const Word& w : wordsOf(pdf)) texts.push_back(w.text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), k.formula), texts.end()) << k.formula;
        EXPECT_NE(std::find(texts.begin(), texts.end(), k.sum), texts.end()) << k.sum;
        EXPECT_TRUE(messages.takeTexts().empty());
        closePreviews();
    }
}

}  // namespace
