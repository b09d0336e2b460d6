// The preview through the real module, the real host libraries and a real
// server: the schedule window lists entries, "打印" opens the settings,
// "打印预览" opens the preview window beside the modal schedule window, the
// report is saved as PDF from the preview and read back, and closing the
// preview ends the progress window.
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <string>

using testsupport::findControl;
using testsupport::g;

namespace {

// A null name or title matches any window. The preview is looked up by its title alone, the
// settings by object name alone. Returns the first visible match, or null when there is none.
QWidget* visibleWindow(const char* objectName, const char* title = nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (!objectName || w->objectName() == objectName) &&
            (!title || w->windowTitle() == QString::fromUtf8(title)))
            return w;
    return nullptr;
}
// Unlike visibleWindow this also finds hidden widgets, which tells a progress window that is
// merely hidden from one that has been destroyed.
bool anyWidgetNamed(const char* objectName) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == objectName) return true;
    return false;
}
// Returns the program's standard output, waiting at most 30 seconds. The exit code is not looked
// at: a program that cannot start gives an empty string, and the caller's search for expected text
// then fails.
std::string run(const char* program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).toStdString();
}

class ModulePreview : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        db.exec("insert into personmanage_sort (`类别编号`,`类别名称`,`上级编号`) values ('01','总公司','')");
        staff = db.addStaff("e1", "张三");
        // Twelve entries on January 1st to 12th, titled 晨会1 to 晨会12, which the tests below count
        // on for their page numbers.
        for (int day = 1; day <= 12; ++day)
            db.exec("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`) "
                    "values ('e1','2006年1月" + std::to_string(day) + "日','09:00','10:00','0','晨会" +
                    std::to_string(day) + "','内容')");
    }
    // An action still pending means its window never opened and the checks inside it never ran.
    // Without this expectation such a test could pass unnoticed.
    void TearDown() override {
        EXPECT_EQ(testsupport::pendingWindowActions(), 0) << "a window did not open";
    }

    // Opens the BrowserWindow, lists the staff member's entries of January
    // 2006 and runs the action.
    void inBrowser(const std::function<void(QWidget*)>& action) {
        testsupport::openBrowserListing(db, staff, 2006, 1, action);
    }

    // Declared first, so the configuration folder exists before the other members are built and is
    // removed after them.
    testsupport::ConfigFolder config;
    testsupport::TestDatabase db;
    testsupport::MessageRecorder messages;
    long long staff = 0;
};

// The whole exchange runs inside the action, while the schedule window is open and modal; the
// saved PDF is read back after that window has closed.
TEST_F(ModulePreview, PreviewBesideTheScheduleWindowSavedAsPdfAndEndedByClosing) {
    QTemporaryDir out;
    const QString pdf = out.filePath("日程.pdf");
    inBrowser([&](QWidget* w) {
        ASSERT_EQ(ui::reportlist::rowCount(findControl<QTreeWidget>(w, "超级列表框_列表")), 12);
        auto* toolBar = findControl<ui::ToolBar>(w, "工具条");
        // The button is found by its caption, so the test does not depend on its place in the tool
        // bar.
        for (int i = 0; i < toolBar->buttonCount(); ++i)
            if (toolBar->caption(i) == g("打印")) toolBar->click(i);
        QWidget* settings = visibleWindow("PrintSettingsDialog");
        ASSERT_TRUE(settings);
        // click() and not setChecked(), because Qt emits clicked just for the former, as it would
        // for a user.
        findControl<QCheckBox>(settings, "打印列全选")->click();
        findControl<QLineEdit>(settings, "标题")->setText("张三的日程");
        findControl<QLineEdit>(settings, "页脚")->setText("制表|审核");
        findControl<QLineEdit>(settings, "行数")->setText("5");
        findControl<QAbstractButton>(settings, "打印预览")->click();

        auto* preview = qobject_cast<QPrintPreviewDialog*>(visibleWindow(nullptr, "打印预览"));
        ASSERT_TRUE(preview);
        EXPECT_FALSE(visibleWindow("PrintSettingsDialog"));
        EXPECT_EQ(QApplication::activeModalWidget(), w) << "the schedule window stays modal";
        EXPECT_FALSE(preview->isModal());
        EXPECT_FALSE(visibleWindow("PreviewProgressWindow"));
        EXPECT_TRUE(anyWidgetNamed("PreviewProgressWindow")) << "kept hidden while the preview shows its table";
        // A null override cursor shows that no wait cursor set while the report was built has been
        // left behind.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // 12 entries, 5 a page with a footer row each: three pages.
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(pages);
        // Rendering the dialog once makes Qt carry out its pending layout before the page count is
        // read.
        preview->grab();
        EXPECT_EQ(pages->pageCount(), 3);

        // The preview takes input through the window system beside the modal window.
        QToolButton* next = nullptr;
        // Looks for the button by the object name of its action first. If no action has that name,
        // the loop below falls back to the visible text "Next".
        for (QToolButton* b : preview->findChildren<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->objectName() == "nextAction") next = b;
        if (!next) {
            for (QToolButton* b : preview->findChildren<QToolButton*>())
                if (b->defaultAction() && b->defaultAction()->text().contains("Next", Qt::CaseInsensitive)) next = b;
        }
        ASSERT_TRUE(next);
        ASSERT_TRUE(preview->windowHandle());
        // Starting from page 1 makes the result of a single click certain: page 2.
        pages->setCurrentPage(1);
        // The click goes to the native window at the button's mapped position, so Qt's modal
        // blocking applies to it. Calling next->click() would bypass that check and prove nothing
        // about input.
        QTest::mouseClick(preview->windowHandle(), Qt::LeftButton, {}, next->mapTo(preview, next->rect().center()));
        EXPECT_EQ(pages->currentPage(), 2) << "the preview is not blocked by the modal schedule window";

        // Saved as PDF from the preview's own action.
        QAction* save = preview->findChild<QAction*>("保存为PDF");
        ASSERT_TRUE(save);
        // Queued before trigger() so that it runs once events are processed with the file dialog
        // open. Emitting fileSelected stands in for the user's choice. If the dialog is not there,
        // nothing is saved and the wait for the file fails.
        QTimer::singleShot(0, [&] {
            if (auto* files = preview->findChild<QFileDialog*>("保存PDF文件")) emit files->fileSelected(pdf);
        });
        save->trigger();
        EXPECT_TRUE(testsupport::waitUntil([&] { return QFile::exists(pdf); }));

        preview->close();
        // Waiting lets events run, so the window can be destroyed after close() has returned. The
        // result is dropped because the next line checks the same condition with a message.
        testsupport::waitUntil([] { return !anyWidgetNamed("PreviewProgressWindow"); }, 3000);
        EXPECT_FALSE(anyWidgetNamed("PreviewProgressWindow")) << "the progress window goes once the preview has gone";
    });
    ASSERT_TRUE(QFile::exists(pdf));
    // pdfinfo pads its labels to a fixed column, so the spaces belong to the text searched for.
    EXPECT_NE(run("pdfinfo", {pdf}).find("Pages:           3"), std::string::npos);
    // The final "-" sends the text to standard output, where run can collect it; -layout keeps it
    // arranged as on the page.
    const std::string text = run("pdftotext", {"-layout", pdf, "-"});
    // The footer was entered as "制表|审核". Its two parts are looked for separately, so the spacing
    // between them does not matter.
    for (const char* expected : {"张三的日程", "晨会1", "晨会12", "制表", "审核"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in\n" << text;
    EXPECT_TRUE(messages.boxes().empty());
}

// Opens the print settings over the schedule window.
QWidget* openPrintSettings(QWidget* w) {
    // Returns null when the settings did not open, so callers assert on the result before using
    // it.
    auto* toolBar = findControl<ui::ToolBar>(w, "工具条");
    for (int i = 0; i < toolBar->buttonCount(); ++i)
        if (toolBar->caption(i) == g("打印")) toolBar->click(i);
    return visibleWindow("PrintSettingsDialog");
}

// Saves the open preview as PDF and closes it.
void saveOpenPreview(const QString& pdf) {
    // An ASSERT in this helper leaves just the helper, not the calling test. The caller therefore
    // checks for the PDF itself afterwards.
    auto* preview = qobject_cast<QPrintPreviewDialog*>(visibleWindow(nullptr, "打印预览"));
    ASSERT_TRUE(preview);
    QAction* save = preview->findChild<QAction*>("保存为PDF");
    ASSERT_TRUE(save);
    QFile::remove(pdf);  // a case before may have saved one of this name
    QTimer::singleShot(0, [&] {
        if (auto* files = preview->findChild<QFileDialog*>("保存PDF文件")) emit files->fileSelected(pdf);
    });
    save->trigger();
    EXPECT_TRUE(testsupport::waitUntil([&] { return QFile::exists(pdf); }));
    preview->close();
    // Waits for the progress window to go before returning, so that the next run does not meet the
    // one from this preview.
    EXPECT_TRUE(testsupport::waitUntil([] { return !anyWidgetNamed("PreviewProgressWindow"); }));
}

// 打印全部记录: the 23 entries of a listing whose list shows 20, in date order
// (the entries after the fixture's are inserted out of it), over two printed
// pages of 12; unchecked, only the page shown. The choice is remembered.
TEST_F(ModulePreview, PrintAllPrintsEveryEntryOfTheListingInItsOrder) {
    // Days 23 down to 13 follow the fixture's 1 to 12, giving 23 entries. Printed in insertion
    // order, day 23 would come straight after day 12 and the order check below would fail.
    for (int day = 23; day >= 13; --day)
        db.exec("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`) "
                "values ('e1','2006年1月" + std::to_string(day) + "日','09:00','10:00','0','晨会" +
                std::to_string(day) + "','内容')");
    QTemporaryDir out;
    struct Case {
        bool all;
        int lastDay;  // the last day printed
        const char* pages;
    };
    // Both cases give two pages, 12 and 11 entries or 12 and 8, so the page count cannot tell them
    // apart; the last day printed does. Their order matters too, because the second expects the
    // choice stored by the first.
    for (const Case& k : {Case{true, 23, "Pages:           2"}, Case{false, 20, "Pages:           2"}}) {
        SCOPED_TRACE(k.all ? "all" : "the page shown");
        const QString pdf = out.filePath(k.all ? "all.pdf" : "page.pdf");
        inBrowser([&](QWidget* w) {
            ASSERT_EQ(ui::reportlist::rowCount(findControl<QTreeWidget>(w, "超级列表框_列表")), 20);
            QWidget* settings = openPrintSettings(w);
            ASSERT_TRUE(settings);
            auto* all = findControl<QCheckBox>(settings, "打印全部记录");
            EXPECT_TRUE(all->isEnabled());
            // The caption gives the total of the listing, 23, and not the 20 rows on screen.
            EXPECT_EQ(all->text().toStdString(), "打印全部记录（共 23 条）");
            // The first run expects the box unchecked, which is its state with nothing stored yet.
            // The second expects it checked, as the first run left it.
            EXPECT_EQ(all->isChecked(), !k.all) << "the earlier run's choice is remembered";
            all->setChecked(k.all);
            findControl<QCheckBox>(settings, "打印列全选")->click();
            findControl<QLineEdit>(settings, "行数")->setText("12");
            findControl<QAbstractButton>(settings, "打印预览")->click();
            saveOpenPreview(pdf);
        });
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_NE(run("pdfinfo", {pdf}).find(k.pages), std::string::npos);
        const std::string text = run("pdftotext", {"-layout", pdf, "-"});
        std::size_t at = 0;
        for (int day = 1; day <= 23; ++day) {
            // The closing 日 keeps day 1 from matching days 10 to 19: "1月1日" does not occur in
            // "1月12日".
            const std::size_t found = text.find("2006年1月" + std::to_string(day) + "日");
            if (day > k.lastDay) {
                // When just the page shown is printed, days 21 to 23 must be missing from the text
                // altogether.
                EXPECT_EQ(found, std::string::npos) << day;
                continue;
            }
            ASSERT_NE(found, std::string::npos) << day << " not in\n" << text;
            // Each date must stand further on in the text than the one before, which proves the
            // order across the page break as well.
            EXPECT_GT(found, at) << "day " << day << " out of date order";
            at = found;
        }
    }
    EXPECT_TRUE(messages.boxes().empty());
}

// Ten thousand entries, fetched page by page through the host, make a report
// of 400 pages of 25.
TEST_F(ModulePreview, PrintAllOfTenThousandEntries) {
    // 9988 rows and the fixture's 12 make 10000 entries; at 25 to a page that is exactly 400
    // pages, with no partly filled one.
    db.exec("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`) "
            "select 'e1', concat('2006年1月', 1 + seq mod 28, '日'), '09:00', '10:00', '0', concat('事', seq), '' "
            "from seq_1_to_9988");
    inBrowser([&](QWidget* w) {
        QWidget* settings = openPrintSettings(w);
        ASSERT_TRUE(settings);
        auto* all = findControl<QCheckBox>(settings, "打印全部记录");
        EXPECT_EQ(all->text().toStdString(), "打印全部记录（共 10000 条）");
        all->setChecked(true);
        findControl<QCheckBox>(settings, "打印列全选")->click();
        findControl<QLineEdit>(settings, "行数")->setText("25");
        findControl<QAbstractButton>(settings, "打印预览")->click();
        auto* preview = qobject_cast<QPrintPreviewDialog*>(visibleWindow(nullptr, "打印预览"));
        ASSERT_TRUE(preview);
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->pageCount(), 400);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        preview->close();
        // Closing the preview does not destroy the progress window at once, so the test waits for
        // it while the schedule window is still open.
        EXPECT_TRUE(testsupport::waitUntil([] { return !anyWidgetNamed("PreviewProgressWindow"); }));
    });
    EXPECT_TRUE(messages.boxes().empty());
}

}  // namespace
