// The browser's "打印" through the real module, the real host libraries and a
// real server: the settings dialog opens over the schedule list, beside the
// modal schedule window, and takes the user's input while that window stays
// modal.
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <cstdlib>
#include <string>
#include <vector>

using testsupport::findControl;
using testsupport::u;

namespace {

QDialog* openSettingsWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "PrintSettingsDialog" && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
}

class PrintCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        db.exec("insert into personmanage_sort (`类别编号`,`类别名称`,`上级编号`) values ('01','总公司','')");
        staff = db.addStaff("e1", "张三");
        db.exec("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`) "
                "values ('e1','2006年3月8日','09:00','10:00','0','晨会','内容')");
    }
    void TearDown() override {
        EXPECT_EQ(testsupport::pendingWindowActions(), 0) << "a window did not open";
    }

    // Opens the BrowserWindow, lists the staff member's entries of 2006 and
    // runs the action.
    void inBrowser(const std::function<void(QWidget*)>& action) {
        testsupport::openBrowserListing(db, staff, 2006, 0, action);
    }

    testsupport::ConfigFolder config;
    testsupport::TestDatabase db;
    testsupport::TraceFile traces;
    testsupport::MessageRecorder messages;
    long long staff = 0;
};

TEST_F(PrintCommand, OpensTheSettingsBesideTheModalScheduleWindow) {
    QPointer<QDialog> settings;
    inBrowser([&](QWidget* w) {
        QTreeWidget* list = findControl<QTreeWidget>(w, "超级列表框_列表");
        ASSERT_EQ(ui::reportlist::rowCount(list), 1);
        traces.take();
        findControl<ui::ToolBar>(w, "工具条")->click(4);  // "打印": returns at once
        EXPECT_EQ(traces.takeSiteCodes(), (std::vector<std::string>{"008_2003_014", "008_1001_018", "008_1001_018"}));
        settings = openSettingsWindow();
        ASSERT_TRUE(settings);
        EXPECT_FALSE(settings->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), w) << "the schedule window stays modal";
        EXPECT_EQ(settings->parentWidget(), w) << "a child window of the modal window, so it is not blocked";

        // The print columns are the schedule list's column titles.
        std::vector<std::string> titles, columns;
        for (int c = 0; c < ui::reportlist::columnCount(list); ++c) titles.push_back(u(ui::reportlist::columnTitle(list, c)));
        auto* printColumns = findControl<QListWidget>(settings, "显示列表框");
        for (int i = 0; i < printColumns->count(); ++i) columns.push_back(printColumns->item(i)->text().toStdString());
        EXPECT_FALSE(titles.empty());
        EXPECT_EQ(columns, titles);

        // A click through the window system reaches the settings window while
        // the schedule window is modal.
        auto* centred = findControl<QCheckBox>(settings, "居中打印");
        ASSERT_TRUE(settings->windowHandle());
        const QPoint at = centred->mapTo(settings, QPoint(8, centred->height() / 2));
        QTest::mouseClick(settings->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(centred->isChecked()) << "the settings window takes input";
        // The schedule window takes input too.
        EXPECT_TRUE(w->isEnabled());

        // A second "打印" opens a fresh window in place of the first.
        findControl<ui::ToolBar>(w, "工具条")->click(4);
        testsupport::processEvents();
        EXPECT_TRUE(settings.isNull());
        QDialog* second = openSettingsWindow();
        ASSERT_TRUE(second);
        EXPECT_FALSE(findControl<QCheckBox>(second, "居中打印")->isChecked());
        settings = second;
    });
    testsupport::processEvents();
    EXPECT_TRUE(settings.isNull()) << "the settings window goes with the schedule window";
    EXPECT_TRUE(messages.boxes().empty());
}

}  // namespace
