// The control layer on real widgets (offscreen platform).
#include "platform/text/gbk.h"
#include "platform/ui/file_chooser.h"
#include "platform/ui/ui.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace gbk::literals;

namespace {

// Lets tests write row texts as UTF-8 literals and hands the list functions the GBK bytes they
// work with. The pointers are read before the call returns, so a pointer into a temporary, such as
// std::to_string(i).c_str(), may be passed.
std::vector<std::string> cells(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* text : utf8) out.push_back(gbk::fromUtf8(text));
    return out;
}

// A new QPixmap has undefined content until it is filled, so every pixel compared later depends on
// this fill. The picture is one flat colour, which lets a test read any pixel of it.
QPixmap filled(int w, int h, QColor colour) {
    QPixmap picture(w, h);
    picture.fill(colour);
    return picture;
}

// Rows of the widget's picture that hold dark opaque (text) pixels: first and last.
std::pair<int, int> inkRows(QWidget* widget) {
    // grab() renders the widget even while it is not shown. Where the widget paints nothing the
    // picture stays transparent, and a transparent pixel has grey value 0, so the alpha test below
    // is what keeps bare background from counting as text.
    const QImage image = widget->grab().toImage();
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128) {
                // The first hit fixes the top row, later hits only push the bottom row down. One
                // dark pixel settles a row, hence the break. For ink in rows 5, 6 and 9 the result
                // is {5, 9}.
                if (first < 0) first = y;
                last = y;
                break;
            }
    // Stays {-1, -1} when nothing dark was painted, so a caller has to check the first value
    // before it uses the distance between the two.
    return {first, last};
}

// ---------------------------------------------------------------- windows
TEST(UiWindow, NamesGeometryParentsKindsAndClientSize) {
    // Each entry gives kind, name, parent name, x, y, width, height and text. A parent must
    // already be known by name when a child refers to it, and both a null and an empty parent mean
    // the window itself: 组合框_月份 has "" here and is expected directly in the window below. The
    // texts of the combo box and the tab control hold one item per line.
    const ui::ControlSpec table[] = {
        {ui::Kind::GroupBox, "分组框1", nullptr, 1, 105, 793, 46, "搜索"},
        {ui::Kind::TransparentLabel, "透明标签1", "分组框1", 8, 16, 60, 20, "查询条件："},
        {ui::Kind::ImageButton, "超级按钮_查询", "分组框1", 576, 16, 80, 20, "查询"},
        {ui::Kind::ComboBox, "组合框_月份", "", 99, 512, 64, 20, "全年\n一月\n二月"},
        {ui::Kind::SplitBar, "分隔条_人员", nullptr, 8, 304, 180, 16, nullptr},
        {ui::Kind::SplitBar, "分隔条_纵向", nullptr, 232, 160, 5, 419, nullptr},
        {ui::Kind::YearBox, "编辑框_年份", nullptr, 8, 512, 68, 20, nullptr},
        {ui::Kind::TabControl, "选择夹1", nullptr, 5, 7, 380, 305, "基本设置\n统计/颜色"},
        {ui::Kind::CheckBox, "保存配置", "选择夹1.1", 10, 10, 80, 20, "保存配置"},
        {ui::Kind::StatusBar, "状态条1", nullptr, 0, 548, 794, 20, nullptr},
    };
    std::unique_ptr<QDialog> window(ui::buildWindow("BrowserWindow", 50, 60, 800, 600, "日程管理", table));

    EXPECT_EQ(window->objectName(), "BrowserWindow");
    EXPECT_EQ(ui::text(window.get()), "日程管理"_gbk);
    // The width and height passed in are those of the whole window with its frame. The dialog's
    // own size is the client area, so the two frame constants come off 800 and 600.
    EXPECT_EQ(window->size(), QSize(800 - ui::kFrameWidth, 600 - ui::kFrameHeight));
    EXPECT_EQ(window->pos(), QPoint(50, 60));
    EXPECT_TRUE(ui::isLive(ui::handleOf(window.get()), ui::Kind::Window));

    struct Expected {
        const char* name;
        const char* parent;  // nullptr = the window
        ui::Kind kind;
        QRect geometry;
    };
    const Expected expected[] = {
        {"分组框1", nullptr, ui::Kind::GroupBox, {1, 105, 793, 46}},
        {"透明标签1", "分组框1", ui::Kind::TransparentLabel, {8, 16, 60, 20}},
        {"超级按钮_查询", "分组框1", ui::Kind::ImageButton, {576, 16, 80, 20}},
        {"组合框_月份", nullptr, ui::Kind::ComboBox, {99, 512, 64, 20}},
        {"分隔条_纵向", nullptr, ui::Kind::SplitBar, {232, 160, 5, 419}},
        {"保存配置", "选择夹1.1", ui::Kind::CheckBox, {10, 10, 80, 20}},
        {"状态条1", nullptr, ui::Kind::StatusBar, {0, 548, 794, 20}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        QWidget* control = ui::control(window.get(), e.name);
        // Has to be an ASSERT: the next lines read through the pointer, and a control that was not
        // found would crash the test program instead of failing this case.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), e.geometry);
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromUtf8(e.parent ? e.parent : "BrowserWindow"));
        EXPECT_TRUE(ui::isLive(ui::handleOf(control), e.kind));
    }

    EXPECT_EQ(ui::text(ui::control(window.get(), "分组框1")), "搜索"_gbk);
    EXPECT_EQ(ui::text(ui::control(window.get(), "超级按钮_查询")), "查询"_gbk);
    auto* months = ui::control<QComboBox>(window.get(), "组合框_月份");
    // "全年\n一月\n二月" splits into three items, counted from 0, so index 2 is 二月. The count is
    // asserted first because the next check relies on that index.
    ASSERT_EQ(ui::combo::count(months), 3);
    EXPECT_EQ(ui::combo::itemText(months, 2), "二月"_gbk);
    // The table has no field for the orientation, so it has to come from the shape: 180 by 16 is
    // horizontal, 5 by 419 is vertical.
    EXPECT_EQ(ui::control<ui::SplitBar>(window.get(), "分隔条_人员")->orientation(), Qt::Horizontal);
    EXPECT_EQ(ui::control<ui::SplitBar>(window.get(), "分隔条_纵向")->orientation(), Qt::Vertical);
    EXPECT_EQ(ui::control<QTabWidget>(window.get(), "选择夹1")->tabText(1), "统计/颜色");

    // The year box: text read-only, arrows step within the caller's range.
    auto* year = ui::control<QSpinBox>(window.get(), "编辑框_年份");
    // The range comes before the text because a spin box only takes values within its range. 2099
    // is the upper end, so one step up leaves it there and one step down gives 2098.
    year->setRange(1899, 2099);
    ui::setText(year, "2099");
    // Read-only concerns typing alone. setText and the arrows still change the value, as the steps
    // below show.
    EXPECT_TRUE(year->findChild<QLineEdit*>()->isReadOnly());
    year->stepBy(1);
    EXPECT_EQ(ui::text(year), "2099");
    year->stepBy(-1);
    EXPECT_EQ(ui::text(year), "2098");
}

// The design geometry assumes 12 pixels per character; fixed captions stay on
// one line (their labels are barely wider than the text).
TEST(UiWindow, DesignFontReachesEveryControlAndCaptionsDoNotWrap) {
    // The labels are 32 pixels wide while three characters of 12 pixels take about 36, so a label
    // with word wrap switched on would break its caption into a second line.
    const ui::ControlSpec table[] = {
        {ui::Kind::Panel, "外形框1", nullptr, 0, 0, 333, 40, nullptr},
        {ui::Kind::TransparentLabel, "透明标签2", "外形框1", 216, 11, 32, 24, "员工："},
        {ui::Kind::TransparentLabel, "透明标签3", nullptr, 8, 46, 32, 16, "标题："},
        {ui::Kind::Label, "标签3", nullptr, 140, 60, 32, 20, "跳到："},
        {ui::Kind::ReportList, "超级列表框_列表", nullptr, 0, 100, 200, 80, nullptr},
        {ui::Kind::CheckBox, "选择框_是否模糊", nullptr, 0, 190, 70, 20, "模糊查询"},
        {ui::Kind::ToolBar, "工具条", nullptr, 0, 220, 300, 30, nullptr},
    };
    std::unique_ptr<QDialog> window(ui::buildWindow("ViewDialog", 0, 0, 338, 300, "", table));
    EXPECT_EQ(window->font().pixelSize(), 12);
    // Three characters at 12 pixels make 36, and the limit leaves one pixel more. A font that
    // ignores the pixel size or has wider characters fails here before any layout is looked at.
    EXPECT_LE(QFontMetrics(window->font()).horizontalAdvance("员工："), 37);
    // The controls are asked one by one because Qt can hold a separate application font for a
    // widget class, which may win over the font a child would take from its window. 透明标签2 sits
    // inside a panel, so the font has to pass through two levels.
    for (const char* name : {"透明标签2", "标签3", "超级列表框_列表", "选择框_是否模糊", "工具条"})
        EXPECT_EQ(ui::control(window.get(), name)->font().pixelSize(), 12) << name;

    for (const char* name : {"透明标签2", "透明标签3", "标签3"}) {
        SCOPED_TRACE(name);
        auto* label = ui::control<QLabel>(window.get(), name);
        EXPECT_FALSE(label->wordWrap());
        // The distance between the first and last inked row stays within one font height for a
        // single line. Checking the picture as well as the wordWrap flag also catches a caption
        // broken by other means, as far as the label is high enough to show it.
        const auto [top, bottom] = inkRows(label);
        ASSERT_GE(top, 0);  // the caption shows
        EXPECT_LE(bottom - top, label->fontMetrics().height());
    }
}

// A handle is looked up among the live controls, so a stale, zero or wrongly typed one gives null
// or false instead of a pointer that would be used. The test creates a control by hand and another
// through a window table, then destroys both.
TEST(UiRegistry, ControlsLeaveWhenDestroyedAndKindsAreChecked) {
    auto* button = new ui::ImageButton;  // made outside any window table
    const ui::Handle handle = ui::handleOf(button);
    EXPECT_EQ(ui::liveControl(handle), button);
    EXPECT_EQ(ui::liveControl(handle, ui::Kind::ImageButton), button);
    EXPECT_EQ(ui::liveControl(handle, ui::Kind::ComboBox), nullptr);
    EXPECT_EQ(ui::liveControl(0), nullptr);

    const ui::ControlSpec table[] = {{ui::Kind::ComboBox, "组合框_跳到", nullptr, 0, 0, 50, 20, nullptr}};
    // Held as a plain pointer because the deletion itself is part of the test. The combo box
    // belongs to the window and is never deleted separately.
    QDialog* window = ui::buildWindow("W", 0, 0, 200, 100, "", table);
    const ui::Handle comboHandle = ui::handleOf(ui::control(window, "组合框_跳到"));
    EXPECT_TRUE(ui::isLive(comboHandle, ui::Kind::ComboBox));

    delete button;
    delete window;  // its controls go with it
    EXPECT_EQ(ui::liveControl(handle), nullptr);
    EXPECT_FALSE(ui::isLive(comboHandle, ui::Kind::ComboBox));
    // The handle is turned back into a pointer to a combo box that has been destroyed. kindOf may
    // therefore only compare the address and must not read through it. The null second argument
    // says that the kind itself is not wanted.
    EXPECT_FALSE(ui::kindOf(reinterpret_cast<QWidget*>(comboHandle), nullptr));
}

// ---------------------------------------------------------------- report list
class UiReportList : public ::testing::Test {
protected:
    // Some tests call this again inside a loop to start each case from the same four rows. Every
    // call destroys the previous window and its list, so pointers to the old list or its items
    // must not be kept across it.
    void SetUp() override {
        const ui::ControlSpec table[] = {{ui::Kind::ReportList, "超级列表框_列表", nullptr, 0, 0, 400, 300, nullptr}};
        window.reset(ui::buildWindow("W", 0, 0, 420, 340, "", table));
        list = ui::control<QTreeWidget>(window.get(), "超级列表框_列表");
        ui::reportlist::setColumns(list, {{"标题"_gbk, 100}, {"日期"_gbk, 90}, {"内容"_gbk, 200}});
        const char* rows[][3] = {{"会议", "2006年1月5日", "甲"}, {"出差", "2006年1月6日", "乙"},
                                 {"培训", "2006年2月1日", "丙"}, {"例会", "2006年3月9日", "丁"}};
        // The row values run from 100 to 103, apart from the row numbers 0 to 3, so a function
        // that returns the index in place of the stored value is noticed.
        for (int i = 0; i < 4; ++i) ui::reportlist::addRow(list, cells({rows[i][0], rows[i][1], rows[i][2]}), 100 + i);
    }
    // Owns the list along with every other child. The pointer below it only borrows and is valid
    // until the next reset.
    std::unique_ptr<QDialog> window;
    QTreeWidget* list = nullptr;
};

TEST_F(UiReportList, InsertColumnKeepsRowValuesAndTexts) {
    struct Case {
        int position;
        std::vector<const char*> titles;
        std::vector<int> widths;
        std::vector<const char*> row2;
    };
    // Covers an insertion before the first column, between two columns and after the last one,
    // where the position equals the old column count of 3. In row 2 the new cell is empty and the
    // cells from that position on move one to the right.
    const Case cases[] = {
        {0, {"姓名", "标题", "日期", "内容"}, {70, 100, 90, 200}, {"", "培训", "2006年2月1日", "丙"}},
        {1, {"标题", "姓名", "日期", "内容"}, {100, 70, 90, 200}, {"培训", "", "2006年2月1日", "丙"}},
        {3, {"标题", "日期", "内容", "姓名"}, {100, 90, 200, 70}, {"培训", "2006年2月1日", "丙", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Without a fresh list the second case would insert into four columns instead of three.
        SetUp();
        ui::reportlist::insertColumn(list, c.position, "姓名"_gbk, 70);
        ASSERT_EQ(ui::reportlist::columnCount(list), 4);
        for (int col = 0; col < 4; ++col) {
            EXPECT_EQ(ui::reportlist::columnTitle(list, col), gbk::fromUtf8(c.titles[col]));
            EXPECT_EQ(list->columnWidth(col), c.widths[col]);
            EXPECT_EQ(ui::reportlist::cellText(list, 2, col), gbk::fromUtf8(c.row2[col]));
        }
        // The row value belongs to the row and not to a column. Position 0 is the telling case: a
        // value tied to the first column would move away with it or be lost.
        for (int row = 0; row < 4; ++row) EXPECT_EQ(ui::reportlist::rowValue(list, row), 100 + row);
        // The inserted column must be a full one that can be written to, not merely a shifted
        // header.
        ui::reportlist::setCellText(list, 2, c.position, "张三"_gbk);
        EXPECT_EQ(ui::reportlist::cellText(list, 2, c.position), "张三"_gbk);
    }
}

// Rows added in one insertion read exactly as rows added one by one: texts,
// cell alignments, values, order.
TEST_F(UiReportList, RowsAddedTogetherReadAsRowsAddedOneByOne) {
    ui::reportlist::setColumns(list, {{"标题"_gbk, 100, Qt::AlignLeft}, {"数量"_gbk, 60, Qt::AlignRight},
                                      {"状态"_gbk, 60, Qt::AlignHCenter}});
    const ui::ControlSpec table[] = {{ui::Kind::ReportList, "超级列表框_列表", nullptr, 0, 0, 400, 300, nullptr}};
    std::unique_ptr<QDialog> other(ui::buildWindow("W", 0, 0, 420, 340, "", table));
    auto* oneByOne = ui::control<QTreeWidget>(other.get(), "超级列表框_列表");
    ui::reportlist::setColumns(oneByOne, {{"标题"_gbk, 100, Qt::AlignLeft}, {"数量"_gbk, 60, Qt::AlignRight},
                                          {"状态"_gbk, 60, Qt::AlignHCenter}});
    ui::reportlist::clearRows(list);
    // Besides a plain row these hold a negative value, an empty cell in the middle, a row with one
    // cell for three columns and a row without cells. Both ways of adding must treat the absent
    // cells alike.
    const std::vector<ui::reportlist::Row> rows = {
        {cells({"会议", "12", "真"}), 7}, {cells({"abc", "", "假"}), -3}, {cells({"短"}), 0}, {{}, 9}};
    ui::reportlist::addRows(list, rows);
    for (const auto& row : rows) ui::reportlist::addRow(oneByOne, row.cells, row.value);
    // An empty batch is allowed and adds nothing, which the count of 4 below confirms.
    ui::reportlist::addRows(list, {});
    ASSERT_EQ(ui::reportlist::rowCount(list), 4);
    ASSERT_EQ(ui::reportlist::rowCount(oneByOne), 4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(ui::reportlist::rowValue(list, row), ui::reportlist::rowValue(oneByOne, row)) << row;
        for (int col = 0; col < 3; ++col) {
            EXPECT_EQ(ui::reportlist::cellText(list, row, col), ui::reportlist::cellText(oneByOne, row, col));
            // The raw role data is compared, not textAlignment(), because an alignment that was
            // never set and one set to 0 differ only in the raw data.
            EXPECT_EQ(list->topLevelItem(row)->data(col, Qt::TextAlignmentRole),
                      oneByOne->topLevelItem(row)->data(col, Qt::TextAlignmentRole))
                << row << "," << col;
        }
    }
    // The loop above only shows that both lists agree, so they could still be wrong together. This
    // pins one actual value: the column's horizontal alignment joined with vertical centring.
    EXPECT_EQ(list->topLevelItem(0)->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
}

// Replacing the rows reads exactly as emptying the list and adding them: for
// fewer, as many and more rows than before, with no row current or selected
// afterwards, nothing of an old row (a colour, a flag) left on the new one,
// and the first row shown. Only the rows' area is repainted: the list's frame
// and the window behind it are not.
TEST_F(UiReportList, ReplacedRowsReadAsNewRowsAndRepaintOnlyTheRowsArea) {
    // Forty rows of a 12-pixel font need at least 480 pixels, more than the list's height of 300,
    // so the list has to scroll. The values start at 500 to differ from those that SetUp gives.
    const std::vector<ui::reportlist::Row> many = [] {
        std::vector<ui::reportlist::Row> rows;
        for (int i = 0; i < 40; ++i) rows.push_back({cells({"会议", std::to_string(i).c_str(), "甲"}), 500 + i});
        return rows;
    }();
    struct Case {
        const char* what;
        std::vector<ui::reportlist::Row> rows;
    };
    // Counted against the four rows from SetUp these are 2, 4, 40 and 0 rows. Some rows again have
    // fewer cells than there are columns, so that old text in an item used again would show.
    const Case cases[] = {
        {"fewer", {{cells({"短", "1"}), 7}, {cells({"abc", "", "假"}), -3}}},
        {"as many", {{cells({"甲", "2"}), 1}, {cells({"乙"}), 2}, {{}, 3}, {cells({"丁", "4", "四"}), 4}}},
        {"more", many},
        {"none", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const ui::ControlSpec table[] = {{ui::Kind::ReportList, "超级列表框_列表", nullptr, 0, 0, 400, 300, nullptr}};
        // The reference is a separate window whose list was never filled before, which makes it
        // the measure of what a new row looks like.
        const std::unique_ptr<QDialog> reference(ui::buildWindow("R", 0, 0, 420, 340, "", table));
        auto* expected = ui::control<QTreeWidget>(reference.get(), "超级列表框_列表");
        ui::reportlist::setColumns(expected, {{"标题"_gbk, 100}, {"日期"_gbk, 90}, {"内容"_gbk, 200}});
        ui::reportlist::addRows(expected, c.rows);

        // Marks row 1 with a colour, reduced flags and the current position. Row 1 exists again
        // after the replacement in every case but the empty one, so an item that is kept and not
        // fully reset shows up in the comparison.
        list->topLevelItem(1)->setForeground(0, Qt::red);
        list->topLevelItem(1)->setFlags(Qt::ItemIsEnabled);
        ui::reportlist::setCurrentRow(list, 1);
        ui::reportlist::replaceRows(list, c.rows);

        // Asserted because topLevelItem returns null for a row beyond the end, and the loop below
        // reads through what it returns.
        ASSERT_EQ(ui::reportlist::rowCount(list), int(c.rows.size()));
        EXPECT_EQ(ui::reportlist::currentRow(list), -1);
        EXPECT_TRUE(ui::reportlist::selectedRows(list).empty());
        for (int row = 0; row < int(c.rows.size()); ++row) {
            const QTreeWidgetItem* got = list->topLevelItem(row);
            const QTreeWidgetItem* want = expected->topLevelItem(row);
            EXPECT_EQ(ui::reportlist::rowValue(list, row), ui::reportlist::rowValue(expected, row)) << row;
            EXPECT_EQ(got->flags(), want->flags()) << row;
            for (int col = 0; col < 3; ++col)
                for (int role : {int(Qt::DisplayRole), int(Qt::TextAlignmentRole), int(Qt::ForegroundRole)})
                    EXPECT_EQ(got->data(col, role), want->data(col, role)) << row << "," << col << " role " << role;
        }
    }

    // Painted on an exposed window: a page of as many rows repaints the
    // viewport, not the list or the window.
    SetUp();
    ui::reportlist::replaceRows(list, many);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Opening the window causes paint events of its own for the frame, the viewport and the scroll
    // bar. They have to be worked off before the recorder exists, otherwise the zero counts below
    // would fail for reasons unrelated to the replacement.
    QCoreApplication::processEvents();
    testsupport::PaintRecorder paints;
    std::vector<ui::reportlist::Row> next = many;
    // Only the texts of the first column change. With the same 40 rows the scroll range stays as
    // it is, which gives the scroll bar no reason to repaint.
    for (auto& row : next) row.cells[0] = "培训"_gbk;
    ui::reportlist::replaceRows(list, next);
    // Painting happens later, from the event loop, so this waits until the viewport was painted.
    // It also gives the zero counts their meaning: they are read only after a repaint has really
    // taken place.
    QTRY_VERIFY(paints.painted.count(list->viewport()) > 0);
    paints.stop();
    EXPECT_EQ(paints.painted.count(list), 0u) << "the list's frame";
    EXPECT_EQ(paints.painted.count(window.get()), 0u) << "the window";
    EXPECT_EQ(paints.painted.count(list->verticalScrollBar()), 0u) << "the scroll bar";
    EXPECT_EQ(ui::reportlist::cellText(list, 0, 0), "培训"_gbk);
}

// Setting the columns a list already shows changes nothing; any difference
// (a title, an alignment, a width, a column the user widened) sets them anew.
TEST_F(UiReportList, SettingTheSameColumnsAgainKeepsThemAndAnyDifferenceSetsThemAnew) {
    using Columns = std::vector<ui::reportlist::Column>;
    const Columns standard = {{"标题"_gbk, 100}, {"日期"_gbk, 90}, {"内容"_gbk, 200}};
    // The address of the header item serves as the witness: as long as it is the same, the header
    // has not been replaced.
    QTreeWidgetItem* header = list->headerItem();
    ui::reportlist::setColumns(list, standard);
    EXPECT_EQ(list->headerItem(), header) << "the same columns again";
    struct Case {
        const char* what;
        Columns columns;
        std::function<void()> before;
    };
    // The list is not reset between these cases, so each builds on the columns the one before it
    // left and changes one thing more. The fifth repeats the columns of the fourth, and the
    // difference comes from its callback, which widens column 0 to 140. Setting them must bring it
    // back to 100. Reordering the cases changes what they test.
    const Case cases[] = {
        {"a title", {{"主题"_gbk, 100}, {"日期"_gbk, 90}, {"内容"_gbk, 200}}, [] {}},
        {"an alignment", {{"主题"_gbk, 100, Qt::AlignRight}, {"日期"_gbk, 90}, {"内容"_gbk, 200}}, [] {}},
        {"a width", {{"主题"_gbk, 100, Qt::AlignRight}, {"日期"_gbk, 95}, {"内容"_gbk, 200}}, [] {}},
        {"the last width", {{"主题"_gbk, 100, Qt::AlignRight}, {"日期"_gbk, 95}, {"内容"_gbk, 150}}, [] {}},
        {"a column the user widened", {{"主题"_gbk, 100, Qt::AlignRight}, {"日期"_gbk, 95}, {"内容"_gbk, 150}},
         [&] { list->setColumnWidth(0, 140); }},
        {"one column fewer", {{"主题"_gbk, 100, Qt::AlignRight}, {"日期"_gbk, 95}}, [] {}},
    };
    for (const Case& c : cases) {
        c.before();
        ui::reportlist::setColumns(list, c.columns);
        ASSERT_EQ(ui::reportlist::columnCount(list), int(c.columns.size())) << c.what;
        for (int col = 0; col < int(c.columns.size()); ++col) {
            EXPECT_EQ(ui::reportlist::columnTitle(list, col), c.columns[col].title) << c.what;
            // The last column's width is left out because a tree view's header may stretch its
            // last section over the free space, so the width shown need not be the width set.
            if (col + 1 < int(c.columns.size())) {
                EXPECT_EQ(list->columnWidth(col), c.columns[col].width) << c.what;
            }
            // The mask drops the vertical flags, since a Column states only the horizontal
            // alignment. The cells in the rows are compared with vertical centring included.
            EXPECT_EQ(list->headerItem()->textAlignment(col) & Qt::AlignHorizontal_Mask,
                      int(c.columns[col].alignment))
                << c.what;
            // Rows already there take the columns' alignments.
            EXPECT_EQ(list->topLevelItem(0)->textAlignment(col), int(c.columns[col].alignment | Qt::AlignVCenter))
                << c.what;
        }
        // Read anew in each round because the call above may have replaced the header item, which
        // would leave the earlier pointer dangling.
        header = list->headerItem();
        ui::reportlist::setColumns(list, c.columns);
        EXPECT_EQ(list->headerItem(), header) << c.what << ", set again";
    }
}

TEST_F(UiReportList, SelectionCurrentRowAndRowsThatDoNotExist) {
    EXPECT_EQ(ui::reportlist::currentRow(list), -1);
    EXPECT_TRUE(ui::reportlist::selectedRows(list).empty());

    // Picked in a different order from the list's.
    for (int row : {3, 0, 2}) list->topLevelItem(row)->setSelected(true);
    // The rows come back in ascending order, whatever the order in which they were selected, so a
    // caller may rely on it, for example when it removes rows from the last to the first.
    EXPECT_EQ(ui::reportlist::selectedRows(list), (std::vector<int>{0, 2, 3}));

    ui::reportlist::setCurrentRow(list, 1);
    EXPECT_EQ(ui::reportlist::currentRow(list), 1);
    // Making a row current also selects it and drops the three rows selected before.
    EXPECT_EQ(ui::reportlist::selectedRows(list), (std::vector<int>{1}));

    ui::reportlist::setCellText(list, 4, 0, "多余"_gbk);  // beyond the rows: nothing
    EXPECT_EQ(ui::reportlist::rowCount(list), 4);
    // Four rows have the indexes 0 to 3. Reading beyond them gives 0 or an empty text without
    // failing. As 0 is also a possible stored value, the result alone does not tell a caller that
    // the row is absent.
    EXPECT_EQ(ui::reportlist::rowValue(list, 4), 0);
    EXPECT_EQ(ui::reportlist::cellText(list, 9, 0), "");

    ui::reportlist::clearRows(list);
    EXPECT_EQ(ui::reportlist::rowCount(list), 0);
    EXPECT_EQ(ui::reportlist::currentRow(list), -1);
    // Emptying the list removes its rows only. The columns stay, so it can be refilled without
    // setting them again.
    EXPECT_EQ(ui::reportlist::columnCount(list), 3);
}

TEST_F(UiReportList, FocusLeavesNoCurrentRowUntilTheUserPicksOne) {
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::ActiveWindowFocusReason,
                                   Qt::OtherFocusReason}) {
        // Qt's item views choose a current item by themselves when they gain the focus and have
        // none. The event is sent directly, once for each reason, so the outcome does not depend
        // on whether the window system hands out the focus.
        QFocusEvent focusIn(QEvent::FocusIn, reason);
        QCoreApplication::sendEvent(list, &focusIn);
        EXPECT_EQ(ui::reportlist::currentRow(list), -1) << reason;
    }
    // The real way: the window opens and the list, refilled, takes the focus.
    window->show();
    // A widget receives the focus only in the active window, so without this the setFocus below
    // might have no effect and the check would pass without testing anything.
    QApplication::setActiveWindow(window.get());
    ui::reportlist::clearRows(list);
    for (int i = 0; i < 3; ++i) ui::reportlist::addRow(list, cells({"会议"}), 200 + i);
    list->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(ui::reportlist::currentRow(list), -1);
    EXPECT_TRUE(ui::reportlist::selectedRows(list).empty());

    // The keyboard and the mouse still choose.
    QTest::keyClick(list, Qt::Key_Down);
    // With no current row the down key lands on row 0 and does not skip to row 1.
    EXPECT_EQ(ui::reportlist::currentRow(list), 0);
    // The click goes to the viewport, because that is the widget which receives mouse input in an
    // item view, and visualItemRect gives its rectangle in the viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(2)).center());
    EXPECT_EQ(ui::reportlist::currentRow(list), 2);
    EXPECT_EQ(ui::reportlist::selectedRows(list), (std::vector<int>{2}));
}

// ---------------------------------------------------------------- tree view
TEST(UiTreeView, PreOrderIndexesFollowLazyAdditions) {
    // An index here is the position in pre-order: a parent, then its whole subtree, then its next
    // sibling. It is not an identity, since adding or removing an item shifts those after it. The
    // stored value stays with its item.
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    ui::registerControl(&tree, ui::Kind::TreeView);
    // The second argument is the parent's index, with -1 for the top level, and the result is the
    // index of the new item.
    EXPECT_EQ(ui::treeview::addItem(&tree, -1, "全部"_gbk, 0, true), 0);
    EXPECT_EQ(ui::treeview::addItem(&tree, 0, "办公室"_gbk, 1, false), 1);
    EXPECT_EQ(ui::treeview::addItem(&tree, 0, "财务部"_gbk, 2, true), 2);
    EXPECT_EQ(ui::treeview::addItem(&tree, -1, "其他"_gbk, 3, false), 3);
    // The item has no children yet, but the true passed when it was added makes it show the expand
    // mark. That is what allows its children to be added later.
    EXPECT_EQ(tree.topLevelItem(0)->child(1)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // Children added later to 财务部 (index 2) push 其他 down.
    EXPECT_EQ(ui::treeview::addItem(&tree, 2, "会计科"_gbk, 21, false), 3);
    EXPECT_EQ(ui::treeview::addItem(&tree, 2, "出纳科"_gbk, 22, false), 4);
    // Being the first child of 办公室 at index 1, the new item takes index 2 and pushes 财务部 from 2 to
    // 3 and its two children to 4 and 5. An index obtained earlier is out of date from here on.
    EXPECT_EQ(ui::treeview::addItem(&tree, 1, "文书科"_gbk, 11, false), 2);

    const std::vector<std::pair<const char*, std::intptr_t>> preOrder = {
        {"全部", 0}, {"办公室", 1}, {"文书科", 11}, {"财务部", 2}, {"会计科", 21}, {"出纳科", 22}, {"其他", 3}};
    ASSERT_EQ(ui::treeview::itemCount(&tree), int(preOrder.size()));
    for (int i = 0; i < int(preOrder.size()); ++i) {
        EXPECT_EQ(ui::treeview::itemText(&tree, i), gbk::fromUtf8(preOrder[i].first)) << i;
        EXPECT_EQ(ui::treeview::itemValue(&tree, i), preOrder[i].second) << i;
        // Checks the way back from item to index for each position, which the two functions can
        // only pass if both count in the same order.
        EXPECT_EQ(ui::treeview::indexOf(&tree, ui::treeview::item(&tree, i)), i);
    }
    // Seven items have the indexes 0 to 6, so 7 is the first one beyond the end. As a parent it is
    // refused with -1, and the tree stays unchanged.
    EXPECT_EQ(ui::treeview::item(&tree, 7), nullptr);
    EXPECT_EQ(ui::treeview::addItem(&tree, 7, "无"_gbk, 9, false), -1);

    EXPECT_EQ(ui::treeview::selectedIndex(&tree), -1);
    QSignalSpy current(&tree, &QTreeWidget::currentItemChanged);
    ui::treeview::select(&tree, 4);
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(ui::treeview::selectedIndex(&tree), 4);

    // Index 3 is 财务部. Its two children go, one of them the item selected above, and it stays
    // itself: 7 items become 5, and 其他 moves from 6 to 4.
    ui::treeview::removeChildren(&tree, 3);
    EXPECT_EQ(ui::treeview::itemCount(&tree), 5);
    EXPECT_EQ(ui::treeview::itemText(&tree, 4), "其他"_gbk);
}

TEST(UiTreeView, ItemIconsComeFromTheTreesImageGroup) {
    QTreeWidget tree;
    ui::setImageGroup(&tree, ui::encodeImageGroup({{1, filled(16, 16, Qt::red)}}));
    // The last argument is the number of a picture in the group, not a position in it. The group
    // has only number 1, so the item that asks for 5 gets no icon and no error.
    int withIcon = ui::treeview::addItem(&tree, -1, "甲"_gbk, 1, false, 1);
    int without = ui::treeview::addItem(&tree, -1, "乙"_gbk, 2, false, 5);
    EXPECT_FALSE(ui::treeview::item(&tree, withIcon)->icon(0).isNull());
    EXPECT_TRUE(ui::treeview::item(&tree, without)->icon(0).isNull());
    // A new group applies to the items already in the tree. Each must therefore remember its
    // picture number: 5 now has a picture, while 1 has lost its own.
    ui::setImageGroup(&tree, ui::encodeImageGroup({{5, filled(16, 16, Qt::blue)}}));
    EXPECT_TRUE(ui::treeview::item(&tree, withIcon)->icon(0).isNull());
    EXPECT_FALSE(ui::treeview::item(&tree, without)->icon(0).isNull());
}

// ---------------------------------------------------------------- pictures
TEST(UiPictures, ImageGroupAndPictureRoundTripAndBrokenTexts) {
    // The numbers have a gap, so the text has to carry them along with the pictures. The map is
    // sorted, which is why number 0 stands first in the text.
    const std::map<int, QPixmap> group = {{0, filled(16, 16, Qt::red)}, {12, filled(8, 4, Qt::blue)}};
    const std::string text = ui::encodeImageGroup(group);
    EXPECT_EQ(text.rfind("OAIG1;0:", 0), 0u);
    EXPECT_NE(text.find(";12:"), std::string::npos);
    // Without a zero byte the text can pass through code that treats it as a C string and cuts it
    // at the first one.
    EXPECT_EQ(text.find('\0'), std::string::npos);

    const std::map<int, QPixmap> back = ui::decodeImageGroup(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at(12).size(), QSize(8, 4));
    EXPECT_EQ(back.at(12).toImage().pixelColor(3, 2), QColor(Qt::blue));
    EXPECT_EQ(back.at(0).toImage().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_TRUE(ui::decodeImageGroup("OAIG1").empty());

    const std::string picture = ui::encodePicture(filled(5, 7, Qt::green));
    EXPECT_EQ(picture.rfind("OAPIC1:", 0), 0u);
    EXPECT_EQ(ui::decodePicture(picture).size(), QSize(5, 7));

    // Cuts out the data of the first picture. In "OAIG1;0:" the first semicolon is at 5 and the
    // colon at 7, so the data starts at 8. The search for its end starts at 6 to pass over that
    // first semicolon and finds the one before "12:".
    const std::string png = text.substr(text.find(':') + 1, text.find(';', 6) - text.find(':') - 1);
    // In order: empty, another heading, a number that is none, unreadable data, a missing colon,
    // and a good entry followed by an empty one. The last shows that a single bad entry empties
    // the whole group and no part of it is returned.
    for (const std::string& broken : {std::string(), std::string("OAIG2;0:") + png, std::string("OAIG1;x:") + png,
                                      std::string("OAIG1;1:!!!"), std::string("OAIG1;1") + png,
                                      std::string("OAIG1;1:") + png + ";"}) {
        EXPECT_TRUE(ui::decodeImageGroup(broken).empty()) << broken;
    }
    // The last text is valid picture data without its heading, so the heading is required and not
    // merely skipped when present.
    for (const std::string& broken : {std::string(), std::string("OAPIC1:"), std::string("OAPIC1:%%%"), png}) {
        EXPECT_TRUE(ui::decodePicture(broken).isNull()) << broken;
    }
}

// ---------------------------------------------------------------- toolbar, status bar, buttons
TEST(UiToolBar, ButtonsSeparatorsStatesAndImages) {
    ui::ToolBar bar;
    EXPECT_TRUE(ui::isLive(ui::handleOf(&bar), ui::Kind::ToolBar));
    EXPECT_EQ(bar.addButton("查看"_gbk, "查看日程"_gbk, 0), 0);
    // A separator takes an index of its own, so the button added after it is 2 and not 1.
    EXPECT_EQ(bar.addSeparator(), 1);
    EXPECT_EQ(bar.addButton("删除"_gbk, "删除日程"_gbk, 2), 2);
    EXPECT_EQ(bar.caption(2), "删除"_gbk);
    EXPECT_EQ(bar.tooltip(2), "删除日程"_gbk);
    EXPECT_EQ(bar.caption(1), "");

    QSignalSpy clicked(&bar, &ui::ToolBar::buttonClicked);
    // State 8 takes the button out of sight and disables it, and click() then stays silent. State
    // 0 undoes both.
    bar.setButtonState(2, 8);
    EXPECT_FALSE(bar.isButtonVisible(2));
    EXPECT_FALSE(bar.action(2)->isEnabled());
    EXPECT_EQ(bar.buttonState(2), 8);
    bar.click(2);  // hidden: nothing
    EXPECT_EQ(clicked.count(), 0);
    bar.setButtonState(2, 0);
    EXPECT_TRUE(bar.isButtonVisible(2));
    bar.click(2);
    bar.click(1);  // a separator still reports its index
    // Only the two clicks made after the button was visible again may count. It is an ASSERT
    // because the next lines index into the spy.
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked[0][0].toInt(), 2);
    EXPECT_EQ(clicked[1][0].toInt(), 1);

    EXPECT_TRUE(bar.action(2)->icon().isNull());
    // The map holds the key 2 alone, so the button made with 2 gets an icon and the one made with
    // 0 stays without. The buttons existed before the pictures, so pictures may be set afterwards.
    bar.setImages({{2, filled(16, 16, Qt::red)}});
    EXPECT_FALSE(bar.action(2)->icon().isNull());
    EXPECT_TRUE(bar.action(0)->icon().isNull());
    bar.setListStyle(true);
    EXPECT_EQ(bar.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

TEST(UiControls, PanelsSplitBarButtonsPickerAndBusyPointer) {
    ui::StatusBar status;
    status.setPanels({{"操作员：张三"_gbk, 200}, {""_gbk, 150}});
    EXPECT_EQ(status.panelCount(), 2);
    status.setPanelText(1, "2006年1月5日"_gbk);
    EXPECT_EQ(status.panelText(1), "2006年1月5日"_gbk);
    EXPECT_EQ(status.panelText(0), "操作员：张三"_gbk);
    status.setPanelWidth(0, 120);
    EXPECT_EQ(status.panelWidth(0), 120);
    // Panels show operator names and dates as they are stored, never as markup.
    status.setPanelText(0, "操作员：<b>张三</b> &lt;"_gbk);
    // A QLabel by default decides for itself whether a text is rich text, and would then hide the
    // tags and turn "&lt;" into "<". The check takes the first QLabel child to be the one of panel
    // 0.
    EXPECT_EQ(testsupport::shownText(status.findChildren<QLabel*>().first()), "操作员：<b>张三</b> &lt;");

    QWidget parent;
    parent.resize(400, 300);
    ui::SplitBar bar(Qt::Horizontal, &parent);
    bar.setGeometry(8, 100, 180, 5);
    parent.show();
    QSignalSpy moved(&bar, &ui::SplitBar::moved);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(50, 2));
    // Mouse positions are relative to the bar. It was grabbed at y 2 and is dragged to 42, which
    // is 40 further, and from its top at 100 that makes the 140 reported below. The arithmetic
    // holds because the bar itself stays put during the drag.
    QTest::mouseMove(&bar, QPoint(50, 42));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(50, 42));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][0].toInt(), 140);  // dragged down by 40 pixels
    EXPECT_EQ(bar.y(), 100);              // the reaction places it, not the bar

    ui::ImageButton button(&parent);
    button.setGeometry(10, 10, 80, 20);
    // The parent is already on screen, and a child created after that stays hidden until it is
    // shown itself.
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 2);

    // The colour picker reports what the user picks in the colour dialog.
    ui::ColourPicker picker(&parent);
    picker.setColorRef(0x0000FF);
    QSignalSpy changed(&picker, &ui::ColourPicker::colourChanged);
    // The timer has to be set before the click, because click() does not return while the modal
    // dialog is open. The dialog's own event loop is what runs the timer.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            dialog->setCurrentColor(QColor(0x11, 0x22, 0x33));
            dialog->accept();
        }
    });
    picker.click();
    ASSERT_EQ(changed.count(), 1);
    // Red is in the lowest byte and blue in the highest, so red 0x11, green 0x22 and blue 0x33
    // give 0x332211, the reverse of the usual written order.
    EXPECT_EQ(changed[0][0].toInt(), 0x332211);
    EXPECT_EQ(picker.colorRef(), 0x332211);

    {
        // The pointer changes for as long as this object lives. The braces end its life, and the
        // check after them shows that its destructor takes the override back.
        ui::BusyPointer busy;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The skin's background colour shows on every kind of control it is given to,
// not only on the window around them.
TEST(UiControls, BackgroundColourShowsOnEveryKind) {
    const ui::ControlSpec table[] = {
        {ui::Kind::ToolBar, "工具条", nullptr, 0, 0, 400, 40, nullptr},
        {ui::Kind::GroupBox, "分组框1", nullptr, 0, 50, 400, 46, "搜索"},
        {ui::Kind::CheckBox, "选择框_是否模糊", "分组框1", 10, 18, 120, 20, "模糊"},
        {ui::Kind::RadioButton, "单选框1", nullptr, 0, 100, 120, 20, "是"},
        {ui::Kind::Panel, "外形框_外形", nullptr, 0, 130, 400, 24, nullptr},
        {ui::Kind::Label, "标签_页", nullptr, 0, 160, 120, 20, "页"},
        {ui::Kind::StatusBar, "状态条1", nullptr, 0, 190, 400, 20, nullptr},
        {ui::Kind::SplitBar, "分隔条_纵向", nullptr, 200, 220, 5, 100, nullptr},
        {ui::Kind::ImageButton, "超级按钮_首页", nullptr, 0, 220, 60, 20, "首页"},
    };
    std::unique_ptr<QDialog> window(ui::buildWindow("BrowserWindow", 0, 0, 420, 360, "", table));
    ui::control<ui::ToolBar>(window.get(), "工具条")->addButton("查看"_gbk, "查看日程"_gbk, 0);
    // The two colours differ so that a control which merely takes over the window's background
    // cannot pass.
    const int windowColour = 0x00FF00, controlColour = 0x3060C0;  // COLORREF: blue 0x30, green 0x60, red 0xC0
    ui::setBackgroundColour(window.get(), windowColour);
    for (const ui::ControlSpec& entry : table) ui::setBackgroundColour(ui::control(window.get(), entry.name), controlColour);
    window->show();
    for (const ui::ControlSpec& entry : table) {
        SCOPED_TRACE(entry.name);
        QWidget* control = ui::control(window.get(), entry.name);
        // Near the right end, inside any frame, middle height: away from captions and images.
        const QImage image = control->grab().toImage();
        // For a width of 400 this is 400 - 1 - 7 = 392. The split bar is only 5 wide, where 7
        // would lead outside the picture: the smaller value 5 / 2 = 2 gives x = 2, its middle.
        const int x = image.width() - 1 - std::min(7, image.width() / 2);
        // The style may shade a frame's inside a little (the group box does).
        const QColor shown = image.pixelColor(x, image.height() / 2), wanted = ui::fromColorRef(controlColour);
        // Adds up the differences of the three channels and allows 8 in all, which leaves room for
        // slight shading but not for another colour.
        EXPECT_LE(std::abs(shown.red() - wanted.red()) + std::abs(shown.green() - wanted.green()) +
                      std::abs(shown.blue() - wanted.blue()),
                  8)
            << shown.name().toStdString();
    }
}

TEST(UiControls, DisabledImageButtonShowsItsPictureGreyed) {
    QWidget parent;
    ui::ImageButton enabled(&parent), disabled(&parent);
    for (ui::ImageButton* button : {&enabled, &disabled}) {
        // One picture serves all three states, so it does not matter which of them the button is
        // in when it is grabbed.
        const QPixmap red = filled(60, 20, Qt::red);
        button->setPictures(red, red, red);
        button->setText("删除");
        button->resize(60, 20);
    }
    disabled.setEnabled(false);
    parent.show();
    const QImage on = enabled.grab().toImage(), off = disabled.grab().toImage();
    // The pixel is close to the corner, away from the caption, so it shows the picture and not the
    // text.
    const QColor corner = off.pixelColor(2, 2);
    EXPECT_EQ(on.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_NE(corner, QColor(Qt::red));
    // Pure red has 255 in red and 0 in green. Differing from red is not enough, as a paler red
    // would too, so the two channels must also come close together.
    EXPECT_LE(std::abs(corner.red() - corner.green()), 16) << "grey, not tinted: " << corner.name().toStdString();
}

// ---------------------------------------------------------------- message boxes
TEST(UiMessageBox, RecorderAnswersAndRealBoxReturnsTheButton) {
    std::vector<ui::MessageBoxCall> calls;
    // While a recorder is set no box opens, and what it returns is the answer messageBox gives its
    // caller. It holds a reference to the local vector, so it has to be removed before this test
    // ends.
    ui::setMessageBoxRecorder([&calls](const ui::MessageBoxCall& call) {
        calls.push_back(call);
        return ui::kNo;
    });
    EXPECT_EQ(ui::messageBox("确定删除吗？"_gbk, "询问"_gbk, ui::Icon::Question, ui::Buttons::YesNo), ui::kNo);
    ui::setMessageBoxRecorder({});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "确定删除吗？"_gbk);
    EXPECT_EQ(calls[0].caption, "询问"_gbk);
    EXPECT_EQ(calls[0].icon, ui::Icon::Question);
    EXPECT_EQ(calls[0].buttons, ui::Buttons::YesNo);

    // Without a recorder a real modal box opens; a "user" presses Yes.
    QString shownText, shownTitle;
    // Set beforehand because messageBox blocks until a button is pressed. The texts are read
    // before the click, as the box may be gone afterwards.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shownText = box->text();
        shownTitle = box->windowTitle();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(ui::messageBox("确定删除吗？"_gbk, "询问"_gbk, ui::Icon::Question, ui::Buttons::YesNo), ui::kYes);
    EXPECT_EQ(shownText, "确定删除吗？");
    EXPECT_EQ(shownTitle, "询问");
}

TEST(UiMessageBox, RealBoxButtonsSpeakChinese) {
    struct Case {
        ui::Buttons buttons;
        // The order is that of the query loop below and not the order on screen, which a style may
        // arrange differently.
        QStringList captions;  // in the order Yes, No, Ok, Cancel
        QMessageBox::StandardButton press;
        int answer;
    };
    const Case cases[] = {
        {ui::Buttons::Ok, {"确定"}, QMessageBox::Ok, ui::kOk},
        {ui::Buttons::OkCancel, {"确定", "取消"}, QMessageBox::Cancel, ui::kCancel},
        {ui::Buttons::YesNo, {"是", "否"}, QMessageBox::No, ui::kNo},
        {ui::Buttons::YesNoCancel, {"是", "否", "取消"}, QMessageBox::Yes, ui::kYes},
    };
    ui::setMessageBoxRecorder({});  // real boxes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captions.join(' ').toStdString());
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // button() returns null for a button the box does not have, so the list collects just
            // those present. An extra or missing button therefore shows as a difference from the
            // expected captions.
            for (QMessageBox::StandardButton b :
                 {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
                if (QAbstractButton* button = box->button(b)) shown << button->text();
            box->button(c.press)->click();
        });
        EXPECT_EQ(ui::messageBox("提示"_gbk, "询问"_gbk, ui::Icon::Question, c.buttons), c.answer);
        EXPECT_EQ(shown, c.captions);
    }
    testsupport::failOnUnexpectedMessageBoxes();
}

TEST(UiTexts, GbkTextsOnEveryKindOfControl) {
    const ui::ControlSpec table[] = {
        {ui::Kind::EditBox, "编辑框_查询", nullptr, 0, 0, 100, 20, nullptr},
        {ui::Kind::MultiLineEdit, "编辑框_内容", nullptr, 0, 20, 100, 60, nullptr},
        {ui::Kind::GroupBox, "分组框1", nullptr, 0, 80, 100, 40, "旧"},
        {ui::Kind::ComboBox, "组合框_日", nullptr, 0, 120, 100, 20, "全月\n1日\n2日"},
        {ui::Kind::Label, "标签_页", nullptr, 0, 140, 100, 20, nullptr},
    };
    std::unique_ptr<QDialog> window(ui::buildWindow("W", 0, 0, 200, 200, "", table));
    for (const char* name : {"编辑框_查询", "编辑框_内容", "分组框1", "标签_页"}) {
        QWidget* control = ui::control(window.get(), name);
        ui::setText(control, "第1页/共2页"_gbk);
        EXPECT_EQ(ui::text(control), "第1页/共2页"_gbk) << name;
    }
    auto* days = ui::control<QComboBox>(window.get(), "组合框_日");
    // For a combo box, setting the text means choosing the item with that text. The items are 全月,
    // 1日 and 2日, so 2日 is index 2.
    ui::setText(days, "2日"_gbk);
    EXPECT_EQ(ui::combo::currentIndex(days), 2);
    ui::setText(days, "9日"_gbk);  // no such item: the choice stays
    EXPECT_EQ(ui::combo::currentIndex(days), 2);
    ui::setText(window.get(), "新标题"_gbk);
    EXPECT_EQ(window->windowTitle(), "新标题");
}

// A file dialog starts in a folder that exists: a missing one gives way to
// the nearest folder above it (the home folder at last), the file name kept.
TEST(UiFileChooser, StartsInAFolderThatExists) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString(), home = QDir::homePath().toStdString();
    struct Case {
        std::string proposed, given;
    };
    // What follows the last slash counts as a file name unless it is an existing folder: the root
    // without a slash gains one, while "/Documents", which does not exist, stays as a name. With a
    // slash at the end it is a missing folder and falls away. For 无/此/处 three levels are dropped
    // until the root is reached, and the file name is then put behind it.
    const Case cases[] = {
        {root + "/名单.xlsx", root + "/名单.xlsx"},
        {root, root + "/"},
        {root + "/", root + "/"},
        {root + "/Documents", root + "/Documents"},  // a file of that name, in a folder that exists
        {root + "/Documents/", root + "/"},
        {root + "/无/此/处/名单.xlsx", root + "/名单.xlsx"},
        {"/nonexistent-oa/名单.xlsx", "/名单.xlsx"},
        {"", home + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        std::string given;
        // The recorder takes the place of the dialog and notes the path it would have started
        // with. Its empty answer is what chooseFile then returns. The path arrives as GBK and is
        // converted back for the comparison.
        ui::setFileChooserRecorder([&](const ui::FileChooserCall& call) {
            given = call.proposed;
            return std::string();
        });
        EXPECT_EQ(ui::chooseFile(ui::FileChoice::Open, "打开"_gbk, gbk::fromUtf8(c.proposed), ""), "");
        EXPECT_EQ(gbk::toUtf8(given), c.given);
    }
    // The last recorder refers to a variable of a loop round that is over, so it must not stay in
    // place for later calls.
    ui::setFileChooserRecorder({});
}

// A window opens inside the screen's available area: shrunk when larger,
// moved in when it would stick out, centred over another window when asked.
TEST(UiWindowPlace, WindowsOpenInsideTheScreensAvailableArea) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 100, area.top() + 100, 200, 100);
    struct Case {
        const char* what;
        QRect geometry;
        bool over;
    };
    // The second window starts 50 pixels before the corner and is 300 by 200, so it would reach
    // 249 pixels past the right edge and 149 past the bottom. The third starts 80 pixels outside.
    // In the last case the owner's centre lies about 200 right of and 150 below the area's corner,
    // which puts the window's own corner about 50 and 50 inside.
    const Case cases[] = {
        {"larger than the area", QRect(area.topLeft(), area.size() + QSize(200, 300)), false},
        {"past the bottom right", QRect(area.bottomRight() - QPoint(50, 50), QSize(300, 200)), false},
        {"before the top left", QRect(area.topLeft() - QPoint(80, 80), QSize(300, 200)), false},
        {"over a window", QRect(0, 0, 300, 200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setGeometry(c.geometry);
        ui::placeInsideScreen(&window, c.over ? &owner : nullptr);
        window.show();
        // The frame is known only once the window system has answered, so the geometry is read
        // after these events. frameGeometry includes the frame, which must fit into the area too.
        testsupport::processEvents(10);
        EXPECT_TRUE(area.contains(window.frameGeometry()))
            << window.frameGeometry().x() << "," << window.frameGeometry().y();
        if (c.over) {
            // The distance is the horizontal and the vertical offset added together. The 20 pixels
            // leave room for a frame around the window and for rounding.
            EXPECT_LE((window.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 20);
        }
        if (!c.over && c.geometry.width() > area.width()) {
            EXPECT_LT(window.width(), area.width());
        }
    }
}

// A thread of Qt's global pool whose work is done but which has not left the
// process yet (here held in its exit by a thread-local object, as a loaded
// machine may hold it) is waited for: the wait says so while the thread is
// there, and returns once it has gone.
TEST(UiEndedQtThreads, AreWaitedForUntilTheyHaveLeftTheProcess) {
    // A thread-local object of this type is destroyed while its thread is ending, and the wait in
    // the destructor keeps the thread at that point. The validity check is needed because waiting
    // on a future without a state is undefined.
    struct HeldExit {
        std::shared_future<void> until;
        ~HeldExit() {
            if (until.valid()) until.wait();
        }
    };
    std::promise<void> leave;
    const std::shared_future<void> left = leave.get_future().share();
    QSemaphore started;
    pid_t thread = 0;
    // The task finishes at once as far as the pool is concerned, and only the end of its thread is
    // held up. The future is copied into the thread-local object because that object outlives the
    // task.
    QThreadPool::globalInstance()->start([&] {
        thread_local HeldExit held;
        held.until = left;
        // gettid gives the kernel's number for the thread, which is the name of its directory
        // under /proc/self/task.
        thread = gettid();
        started.release();
    });
    // The number is written by the other thread. Acquiring the semaphore released after that write
    // makes it visible here and also ensures the thread-local object is already armed.
    started.acquire();
    const std::string task = "/proc/self/task/" + std::to_string(thread);
    struct stat info {};

    // The promise is not yet fulfilled, so the thread cannot leave and the wait must give up after
    // 50 milliseconds with false. The directory that still exists confirms that false was the
    // right answer.
    EXPECT_FALSE(ui::waitForEndedQtThreads(std::chrono::milliseconds(50)));
    EXPECT_EQ(::stat(task.c_str(), &info), 0) << "the held thread is still there";
    // Lets the destructor return. The order matters: the second wait would find the thread still
    // held if it came before this.
    leave.set_value();
    EXPECT_TRUE(ui::waitForEndedQtThreads());
    EXPECT_NE(::stat(task.c_str(), &info), 0) << "the thread has left the process";
}

}  // namespace
