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

QWidget* visibleWindow(const char* objectName, const char* title = nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (!objectName || w->objectName() == objectName) &&
            (!title || w->windowTitle() == QString::fromUtf8(title)))
            return w;
    return nullptr;
}
bool anyWidgetNamed(const char* objectName) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == objectName) return true;
    return false;
}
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
        setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
        db.exec("insert into personmanage_sort (`类别编号`,`类别名称`,`上级编号`) values ('01','总公司','')");
        db.exec("insert into personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) values ('e1','张三','0065','01')");
        staff = std::stoll(db.scalar("select last_insert_id()"));
        for (int day = 1; day <= 12; ++day)
            db.exec("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`) "
                    "values ('e1','2006年1月" + std::to_string(day) + "日','09:00','10:00','0','晨会" +
                    std::to_string(day) + "','内容')");
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(testsupport::pendingWindowActions(), 0) << "a window did not open";
    }

    // Opens the BrowserWindow, lists the staff member's entries of January
    // 2006 and runs the action.
    void inBrowser(const std::function<void(QWidget*)>& action) {
        testsupport::openBrowserListing(db, staff, 2006, 1, action);
    }

    QTemporaryDir config;
    testsupport::TestDatabase db;
    testsupport::MessageRecorder messages;
    long long staff = 0;
};

TEST_F(ModulePreview, PreviewBesideTheScheduleWindowSavedAsPdfAndEndedByClosing) {
    QTemporaryDir out;
    const QString pdf = out.filePath("日程.pdf");
    inBrowser([&](QWidget* w) {
        ASSERT_EQ(ui::reportlist::rowCount(findControl<QTreeWidget>(w, "超级列表框_列表")), 12);
        auto* toolBar = findControl<ui::ToolBar>(w, "工具条");
        for (int i = 0; i < toolBar->buttonCount(); ++i)
            if (toolBar->caption(i) == g("打印")) toolBar->click(i);
        QWidget* settings = visibleWindow("PrintSettingsDialog");
        ASSERT_TRUE(settings);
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
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // 12 entries, 5 a page with a footer row each: three pages.
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_TRUE(pages);
        preview->grab();
        EXPECT_EQ(pages->pageCount(), 3);

        // The preview takes input through the window system beside the modal window.
        QToolButton* next = nullptr;
        for (QToolButton* b : preview->findChildren<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->objectName() == "nextAction") next = b;
        if (!next) {
            for (QToolButton* b : preview->findChildren<QToolButton*>())
                if (b->defaultAction() && b->defaultAction()->text().contains("Next", Qt::CaseInsensitive)) next = b;
        }
        ASSERT_TRUE(next);
        ASSERT_TRUE(preview->windowHandle());
        pages->setCurrentPage(1);
        QTest::mouseClick(preview->windowHandle(), Qt::LeftButton, {}, next->mapTo(preview, next->rect().center()));
        EXPECT_EQ(pages->currentPage(), 2) << "the preview is not blocked by the modal schedule window";

        // Saved as PDF from the preview's own action.
        QAction* save = preview->findChild<QAction*>("保存为PDF");
        ASSERT_TRUE(save);
        QTimer::singleShot(0, [&] {
            if (auto* files = preview->findChild<QFileDialog*>("保存PDF文件")) emit files->fileSelected(pdf);
        });
        save->trigger();
        testsupport::processEvents(100);

        preview->close();
        QElapsedTimer clock;
        clock.start();
        while (anyWidgetNamed("PreviewProgressWindow") && clock.elapsed() < 3000) testsupport::processEvents(20);
        EXPECT_FALSE(anyWidgetNamed("PreviewProgressWindow")) << "the progress window goes once the preview has gone";
    });
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_NE(run("pdfinfo", {pdf}).find("Pages:           3"), std::string::npos);
    const std::string text = run("pdftotext", {"-layout", pdf, "-"});
    for (const char* expected : {"张三的日程", "晨会1", "晨会12", "制表", "审核"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in\n" << text;
    EXPECT_TRUE(messages.boxes().empty());
}

}  // namespace
