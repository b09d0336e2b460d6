// CollectRequest over the real PrintSettingsDialog: each setting a user makes
// in the dialog arrives in its field of the ReportRequest.
#include "context/context.h"
#include "platform/ui/ui.h"
#include "print/print.h"
#include "print/report/report_request.h"
#include "tests/module/print/settings/source_window.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testsupport::findControl;
using testsupport::g;
using testsupport::u;

namespace {

// Holds what the single test needs around its dialogs: the source window, the list inside it and
// the print controllers. The dialog itself is not a member; the test opens it for each case and
// fetches it through print::settingsDialog().
class Request : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion leaves SetUp at once. GoogleTest then skips the test body but still
        // runs TearDown, which therefore has to cope with a window and a dialog that were never
        // made.
        ASSERT_TRUE(config.isValid());
        list = printtest::showPrintSource(window);
        print::createControllers();
    }
    void TearDown() override {
        // The dialog goes first, while the controllers and the source window still exist. Deleting
        // a null pointer does nothing, so no check is needed when no dialog is open.
        delete print::settingsDialog();
        print::releaseControllers();
        window.reset();
    }

    // Declared first and so destroyed last: the folder outlasts the other members.
    testsupport::ConfigFolder config;
    std::unique_ptr<QDialog> window;
    QTreeWidget* list = nullptr;
};

// QAbstractButton covers push buttons, check boxes and radio buttons alike. click() acts as a
// user's press does and has no effect on a disabled button.
void click(QDialog* d, const char* name) { findControl<QAbstractButton>(d, name)->click(); }
void type(QDialog* d, const char* name, const char* utf8) { findControl<QLineEdit>(d, name)->setText(QString::fromUtf8(utf8)); }
void choose(QDialog* d, const char* name, int index) { findControl<QComboBox>(d, name)->setCurrentIndex(index); }
// Rows count from 0. QListWidget::item() returns null outside the list, so the row must exist
// before it is ticked.
void tick(QDialog* d, const char* listName, int row) {
    findControl<QListWidget>(d, listName)->item(row)->setCheckState(Qt::Checked);
}

TEST_F(Request, EverySettingArrivesInItsField) {
    struct Case {
        const char* name;
        std::function<void(QDialog*)> setUp;
        std::function<void(const print::ReportRequest&)> check;
    };
    // The first case makes no setting, so its expectations are the values the other cases start
    // from.
    const std::vector<Case> cases = {
        {"design state", [](QDialog*) {},
         [](const print::ReportRequest& r) {
             EXPECT_EQ(r.lineStyle, 1);
             EXPECT_EQ(r.paper, -1);
             EXPECT_EQ(r.orientation, 1);  // neither selected
             EXPECT_EQ(r.pageNumberPosition, -1);
             EXPECT_EQ(r.fontSize, 30);
             EXPECT_EQ(r.rowsPerPage, 0);
             EXPECT_EQ(r.summaryMode, print::SummaryMode::None);
             EXPECT_EQ(r.summaryDecimals, 2);
             EXPECT_EQ(r.formulaDecimals, 2);
             EXPECT_EQ(r.colourScheme, 0);
             EXPECT_TRUE(r.headerParts.empty());
             EXPECT_TRUE(r.printColumns.empty());
             EXPECT_EQ(r.titleFont.name, "宋体");
             // 12 x 3.3 is 39.6, so the expected 39 shows that the fraction is dropped, not
             // rounded.
             EXPECT_EQ(r.titleFont.size, 39);  // 12 points x 3.3
         }},
        {"texts, parts and numbers",
         [](QDialog* d) {
             type(d, "标题", "日程表");
             type(d, "页眉", "左|中|右");
             type(d, "页脚", "制表");
             type(d, "备注", "说明");
             type(d, "行数", "12");
             // Emptied on purpose: with no size given, the expected 29 comes from the font of the
             // source list and not from the 30 of the design state.
             type(d, "字体大小", "");
             type(d, "新增列保留位数", "-2");
             type(d, "统计行保留位数", "3");
             click(d, "列千分符选择框");
             click(d, "统计千分符选择框");
             click(d, "居中打印");
             click(d, "序号");
         },
         [](const print::ReportRequest& r) {
             EXPECT_EQ(u(r.title), "日程表");
             // "左|中|右" is split at the bars into three parts, while the footer "制表" has no bar and
             // stays one part. The size is asserted first because the next line indexes the
             // vector.
             ASSERT_EQ(r.headerParts.size(), 3u);
             EXPECT_EQ(u(r.headerParts[1]), "中");
             ASSERT_EQ(r.footerParts.size(), 1u);
             EXPECT_EQ(u(r.remark), "说明");
             EXPECT_EQ(r.rowsPerPage, 12);
             EXPECT_EQ(r.fontSize, 29);  // the list's 12-pixel font: 9 points x 3.3
             EXPECT_EQ(r.formulaDecimals, -2);
             EXPECT_EQ(r.summaryDecimals, 3);
             EXPECT_TRUE(r.formulaThousands);
             EXPECT_TRUE(r.summaryThousands);
             EXPECT_TRUE(r.centred);
             EXPECT_TRUE(r.serialColumn);
         }},
        {"paper, orientation, page numbers, line style",
         [](QDialog* d) {
             choose(d, "纸张", 2);
             click(d, "纸张方向0");
             choose(d, "页号位置", 5);
             click(d, "线型3");
         },
         [](const print::ReportRequest& r) {
             EXPECT_EQ(r.paper, 2);
             EXPECT_EQ(r.orientation, 0);
             EXPECT_EQ(r.pageNumberPosition, 5);
             EXPECT_EQ(r.lineStyle, 3);
         }},
        {"print columns by list position, statistics by name",
         [](QDialog* d) {
             // The ticks come before the tab change because the statistics list is built from the
             // checked print columns. Rows 1 and 3 are 标题 and 单价, so row 1 of the rebuilt list is
             // 单价, the name expected below.
             tick(d, "显示列表框", 1);
             tick(d, "显示列表框", 3);
             click(d, "打统计");
             findControl<QTabWidget>(d, "选择夹1")->setCurrentIndex(2);  // rebuilds the statistics list
             tick(d, "统计列表框", 1);
         },
         [](const print::ReportRequest& r) {
             EXPECT_EQ(r.printColumns, (std::vector<int>{1, 3}));
             EXPECT_EQ(r.summaryMode, print::SummaryMode::Statistics);
             ASSERT_EQ(r.statisticsColumns.size(), 1u);
             EXPECT_EQ(u(r.statisticsColumns[0]), "单价");
         }},
        {"built-in colours", [](QDialog* d) { click(d, "自配色"); },
         [](const print::ReportRequest& r) {
             EXPECT_EQ(r.colourScheme, 1);
             EXPECT_EQ(r.schemeColours[0], print::ColourRef(222, 223, 206));
             EXPECT_EQ(r.schemeColours[1], print::ColourRef(239, 239, 222));
         }},
        {"colours by column",
         [](QDialog* d) {
             click(d, "自定义列");
             // Three different values, so that a mix-up between the pickers would show in
             // schemeColours.
             findControl<ui::ColourPicker>(d, "标题颜色1")->setColorRef(0x010203);
             findControl<ui::ColourPicker>(d, "奇列色")->setColorRef(0x040506);
             findControl<ui::ColourPicker>(d, "偶列色")->setColorRef(0x070809);
         },
         [](const print::ReportRequest& r) {
             EXPECT_EQ(r.colourScheme, 3);
             EXPECT_EQ(r.schemeColours[0], 0x010203);
             EXPECT_EQ(r.schemeColours[1], 0x040506);
             EXPECT_EQ(r.schemeColours[2], 0x070809);
         }},
        {"total row", [](QDialog* d) { click(d, "打合计"); },
         [](const print::ReportRequest& r) {
             EXPECT_EQ(r.summaryMode, print::SummaryMode::Total);
             EXPECT_TRUE(r.statisticsColumns.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        print::openPrintSettingsDialog();
        QDialog* dialog = print::settingsDialog();
        ASSERT_TRUE(dialog);
        c.setUp(dialog);
        // Assigned after the case's own actions, so each case collects with exactly this one
        // formula column whatever the dialog did to the list before.
        module::context().FormulaColumnList = {{g("金额"), g("[数量]*[单价]")}};
        const print::ReportRequest r =
            print::CollectRequest(dialog, print::readSourceList(list), module::context().FormulaColumnList);
        // An ASSERT that fails inside a check only leaves that lambda; the expectation below and
        // the remaining cases still run.
        c.check(r);
        // The request holds formula columns flattened: each column adds its name and then its
        // formula, so one column gives two strings.
        EXPECT_EQ(r.formulaColumns, (std::vector<std::string>{g("金额"), g("[数量]*[单价]")}));
    }
}

}  // namespace
