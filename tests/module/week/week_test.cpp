// The WeekWindow opened from the schedule window (toolbar, Ctrl+W, menu) on
// the real module, host libraries and server: blocks at their times and
// days, overlapping entries side by side, kinds and 关注, unreadable times
// above the grid, the week's navigation across a year's end, the view dialog
// from a block, and following changes (F5, the change counter).
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "tests/module/week/fixture.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using testsupport::findControl;
using weektest::labelText;
using weektest::typeWeek;

namespace {

// Number handed to ToolBar::click both by the default way of opening the window and by the check
// without a selected staff member.
constexpr int kWeekViewButton = 11;

// A copy of what one block widget shows, taken from its dynamic properties, so a test can compare
// values without holding on to the widget. The geometry is relative to the widget's parent, so
// positions compare only between blocks with the same parent.
struct Block {
    long long id;
    int day;
    std::string text;
    QRect geometry;
    bool personal, attention;
};

// Searches all descendants by object name. A property the widget lacks reads as 0, false or an
// empty text, so a renamed property shows up as a wrong value, not as a crash.
std::vector<Block> blocks(QWidget* weekWindow) {
    std::vector<Block> found;
    for (QWidget* b : weekWindow->findChildren<QWidget*>("日程块"))
        found.push_back({b->property("entryId").toLongLong(), b->property("dayIndex").toInt(),
                         b->property("blockText").toString().toStdString(), b->geometry(),
                         b->property("personal").toBool(), b->property("attention").toBool()});
    // Order by id makes the result independent of the order of the child widgets. The expected
    // lists below follow the order of the addEntry calls, so they rely on ids rising with each
    // insert.
    std::sort(found.begin(), found.end(), [](const Block& a, const Block& b) { return a.id < b.id; });
    return found;
}

// Texts in id order, not by time of day; the lists compared with it must be written in the order
// the entries were added.
std::vector<std::string> blockTexts(QWidget* w) {
    std::vector<std::string> texts;
    for (const Block& b : blocks(w)) texts.push_back(b.text);
    return texts;
}

// Gives the live widget, so that focus, keys and clicks can be sent to it; null when no block
// carries the id.
QWidget* blockOf(QWidget* w, long long id) {
    for (QWidget* b : w->findChildren<QWidget*>("日程块"))
        if (b->property("entryId").toLongLong() == id) return b;
    return nullptr;
}

// QAbstractButton::click does nothing on a disabled button, so such a button shows up as an
// unchanged week in the checks that follow.
void click(QWidget* w, const char* name) { findControl<QAbstractButton>(w, name)->click(); }

// Shortcuts fire only in the active window, so the window is activated and the events are run
// before the keys are sent. The second run lets what the keys set off take effect.
void press(QWidget* w, QKeySequence keys) {
    w->activateWindow();
    QApplication::setActiveWindow(w);
    testsupport::processEvents();
    QTest::keySequence(w, keys);
    testsupport::processEvents();
}

class WeekView : public weektest::WeekWindowTest {
protected:
    void SetUp() override {
        db.exec("insert into personmanage_sort (`类别编号`,`类别名称`,`上级编号`) values ('01','总公司','')");
        // The id is kept because the last test opens the listing for this staff member. The second
        // one exists so that a stranger's entry can be shown to stay out of the week.
        staff = db.addStaff("e1", "王建国");
        db.addStaff("e2", "李四");
    }
    // Opens the schedule window on 王建国, then the WeekWindow by `open`, and runs `action` in it.
    void inWeekWindow(const std::function<void(QWidget*)>& open, const std::function<void(QWidget*)>& action) {
        // The qualified name is needed: the overloads in this class hide the base's, so a plain
        // call with three arguments would not find it.
        WeekWindowTest::inWeekWindow("WeekWindow", open, action);
    }
    void inWeekWindow(const std::function<void(QWidget*)>& action) {
        inWeekWindow([](QWidget* w) { findControl<ui::ToolBar>(w, "工具条")->click(kWeekViewButton); }, action);
    }
};

// Nine entries go in and five blocks come out: two lie in the neighbouring weeks, one belongs to
// e2, and one has a start time that cannot be read.
TEST_F(WeekView, BlocksStandAtTheirDaysAndTimesOverlappingOnesSideBySide) {
    const long long meeting = addEntry("e1", "2027年1月11日", "09:00", "10:00", "0", "部门例会");
    const long long dentist = addEntry("e1", "2027年1月11日", "09:30", "11:00", "1", "看牙", "真");
    // Starts just as 部门例会 ends, which does not count as overlapping it, but still falls inside 看牙
    // (09:30–11:00). That is why it can go back to the first lane and not take a third.
    const long long later = addEntry("e1", "2027年1月11日", "10:00", "10:30", "0", "回电话");
    // The month is written 01 here and 1 elsewhere; both spellings must land in the same week.
    const long long padded = addEntry("e1", "2027年01月12日", "14:00", "15:00", "0", "客户拜访");
    const long long sunday = addEntry("e1", "2027年1月17日", "23:00", "22:00", "1", "夜车");  // ends before it starts
    const long long unreadable = addEntry("e1", "2027年1月13日", "9点", "10:00", "0", "时间坏了");
    addEntry("e1", "2027年1月10日", "09:00", "10:00", "0", "上周日");   // 2027-W01
    addEntry("e1", "2027年1月18日", "09:00", "10:00", "0", "下周一");   // 2027-W03
    addEntry("e2", "2027年1月11日", "09:00", "10:00", "0", "别人的");
    inWeekWindow([&](QWidget* w) {
        EXPECT_EQ(labelText(w, "标签_周标题"), "王建国 2027年第2周（1月11日—1月17日）");
        EXPECT_EQ(findControl<QLineEdit>(w, "编辑框_周")->text().toStdString(), "2027年第2周");
        const std::vector<Block> shown = blocks(w);
        // ASSERT, because the loop and the geometry checks below index up to shown[4].
        ASSERT_EQ(shown.size(), 5u) << ::testing::PrintToString(blockTexts(w));
        struct Expected {
            long long id;
            int day;
            const char* text;
            bool personal, attention;
        } expected[] = {
            {meeting, 0, "09:00–10:00\n部门例会", false, false}, {dentist, 0, "★09:30–11:00\n看牙", true, true},
            {later, 0, "10:00–10:30\n回电话", false, false},     {padded, 1, "14:00–15:00\n客户拜访", false, false},
            {sunday, 6, "23:00–22:00\n夜车", true, false},
        };
        for (std::size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(expected[i].text);
            EXPECT_EQ(shown[i].id, expected[i].id);
            EXPECT_EQ(shown[i].day, expected[i].day);
            EXPECT_EQ(shown[i].text, expected[i].text);
            EXPECT_EQ(shown[i].personal, expected[i].personal);
            EXPECT_EQ(shown[i].attention, expected[i].attention);
        }
        // Time runs down: an hour is as high as from 09:00 to 10:00.
        const QRect m = shown[0].geometry, d = shown[1].geometry, l = shown[2].geometry, p = shown[3].geometry;
        // The scale is measured from two blocks, not fixed in pixels. With an hour of 48, 看牙 would
        // start 24 below 部门例会 and be 72 high, each within 2 pixels.
        const int hour = l.top() - m.top();
        // Without a lower bound a collapsed grid would pass, since all differences would lie
        // within the tolerance of 2.
        EXPECT_GT(hour, 20);
        EXPECT_NEAR(d.top() - m.top(), hour / 2, 2);
        EXPECT_NEAR(m.height(), hour, 2);
        EXPECT_NEAR(d.height(), hour * 3 / 2, 2);
        // 部门例会 and 看牙 overlap: side by side; 回电话 takes the first lane again.
        EXPECT_LE(m.right(), d.left());
        EXPECT_EQ(l.left(), m.left());
        EXPECT_EQ(m.width(), d.width());
        // Tuesday's column lies right of Monday's, Sunday's last.
        EXPECT_GT(p.left(), d.right());
        EXPECT_GT(shown[4].geometry.left(), p.right());
        // The block that ends before it starts gets half an hour, within the day.
        EXPECT_NEAR(shown[4].geometry.height(), hour / 2, 2);
        // The entry whose time cannot be read stands above the grid.
        EXPECT_EQ(labelText(w, "标签_未能读取"), "时间无法识别：周三 1月13日 9点–10:00 时间坏了");
        EXPECT_EQ(blockOf(w, unreadable), nullptr);
        // With OA_WEEK_PICTURES set to a folder the window is saved there as
        // week.png (the picture in docs/week.md).
        if (const QString folder = qEnvironmentVariable("OA_WEEK_PICTURES"); !folder.isEmpty()) {
            testsupport::processEvents(200);
            EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/week.png")));
        }
    });
}

// ISO weeks belong to the year of their Thursday. The week from 28 December 2026 to 3 January 2027
// has its Thursday on 31 December, so it is 2026-W53, and 2027 starts with W01 on 4 January.
TEST_F(WeekView, WeeksAreFoundByButtonsAndTypedAlsoAcrossTheYearsEnd) {
    addEntry("e1", "2026年12月28日", "08:00", "09:00", "0", "年末周一");  // 2026-W53
    addEntry("e1", "2027年1月3日", "08:00", "09:00", "0", "W53周日");     // 2026-W53, a Sunday of the new year
    addEntry("e1", "2027年1月4日", "08:00", "09:00", "0", "W01周一");
    addEntry("e1", "2027年1月13日", "08:00", "09:00", "0", "本周三");
    addEntry("e1", "2027年1月18日", "08:00", "09:00", "0", "W03周一");
    // One move and the state expected after it: the text of the week box, the title and the blocks
    // in id order.
    struct Step {
        const char* name;
        std::function<void(QWidget*)> step;
        const char* week;
        const char* title;
        std::vector<std::string> texts;
    };
    // The steps build on each other, so their order matters: W02, W01, 2026-W53, back to W02, W03,
    // then the two typed weeks. The last one leaves 2027-W01 on show, which the wrong inputs below
    // expect to find unchanged.
    const std::vector<Step> steps = {
        {"opened", [](QWidget*) {}, "2027年第2周", "王建国 2027年第2周（1月11日—1月17日）", {"08:00–09:00\n本周三"}},
        {"上一周", [](QWidget* w) { click(w, "超级按钮_上一周"); }, "2027年第1周", "王建国 2027年第1周（1月4日—1月10日）",
         {"08:00–09:00\nW01周一"}},
        {"上一周 into the old year", [](QWidget* w) { click(w, "超级按钮_上一周"); }, "2026年第53周",
         "王建国 2026年第53周（2026年12月28日—2027年1月3日）", {"08:00–09:00\n年末周一", "08:00–09:00\nW53周日"}},
        {"本周", [](QWidget* w) { click(w, "超级按钮_本周"); }, "2027年第2周", "王建国 2027年第2周（1月11日—1月17日）",
         {"08:00–09:00\n本周三"}},
        {"下一周", [](QWidget* w) { click(w, "超级按钮_下一周"); }, "2027年第3周", "王建国 2027年第3周（1月18日—1月24日）",
         {"08:00–09:00\nW03周一"}},
        {"typed 2026年第53周", [](QWidget* w) { typeWeek(w, "2026年第53周"); }, "2026年第53周",
         "王建国 2026年第53周（2026年12月28日—2027年1月3日）", {"08:00–09:00\n年末周一", "08:00–09:00\nW53周日"}},
        {"typed 2027-W01", [](QWidget* w) { typeWeek(w, "2027-W01"); }, "2027年第1周", "王建国 2027年第1周（1月4日—1月10日）",
         {"08:00–09:00\nW01周一"}},
    };
    inWeekWindow([&](QWidget* w) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            s.step(w);
            EXPECT_EQ(findControl<QLineEdit>(w, "编辑框_周")->text().toStdString(), s.week);
            EXPECT_EQ(labelText(w, "标签_周标题"), s.title);
            EXPECT_EQ(blockTexts(w), s.texts);
        }
        // A week the year lacks, or no week at all: said, and the week shown stays.
        for (const char* wrong : {"2027年第53周", "下周", "2027年第0周"}) {
            SCOPED_TRACE(wrong);
            typeWeek(w, wrong);
            // Each pass expects exactly one message, so taking the texts must also empty the
            // recorder for the next input.
            EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"请按“2027年第2周”的样式输入周。"});
            EXPECT_EQ(labelText(w, "标签_周标题"), "王建国 2027年第1周（1月4日—1月10日）");
        }
    });
}

TEST_F(WeekView, ABlockOpensTheViewDialogAndTheWeekFollowsChanges) {
    const long long meeting = addEntry("e1", "2027年1月11日", "09:00", "10:00", "0", "部门例会");
    inWeekWindow([&](QWidget* w) {
        // Double-click, and Enter on the selected block.
        for (const char* how : {"double-click", "Enter"}) {
            SCOPED_TRACE(how);
            QWidget* block = blockOf(w, meeting);
            // Inside the lambda a failed ASSERT leaves only the lambda, not the test.
            ASSERT_TRUE(block);
            std::string title;
            // Set up before the key or double-click, because a dialog that blocks there could not
            // be closed by the lines after it. If it never appears, title stays empty and the
            // check below fails.
            testsupport::whenWindowShown("ViewDialog", [&](QWidget* d) {
                title = findControl<QLabel>(d, "透明标签_提醒标题")->text().toStdString();
                d->close();
            });
            // Compared as std::string, since == on two char pointers would compare addresses.
            if (std::string(how) == "Enter") {
                block->setFocus();
                QTest::keyClick(block, Qt::Key_Return);
            } else {
                QTest::mouseDClick(block, Qt::LeftButton);
            }
            testsupport::pendingWindowActions();
            EXPECT_EQ(title, "部门例会");
        }
        // F5 reads the week again at once.
        addEntry("e1", "2027年1月12日", "13:00", "14:00", "0", "新来的");
        // The blocks are compared right after the key, without waiting, unlike the change below
        // that the window has to notice by itself.
        press(w, QKeySequence(Qt::Key_F5));
        EXPECT_EQ(blockTexts(w), (std::vector<std::string>{"09:00–10:00\n部门例会", "13:00–14:00\n新来的"}));
        // A change elsewhere moves the change counter: the window follows by itself.
        db.exec("update zg_rc set `日志标题`='部门例会（改）' where id = " + std::to_string(meeting));
        // front() is 部门例会 because it has the lowest id. The wait ends as soon as the new title
        // shows.
        EXPECT_TRUE(testsupport::waitUntil([&] { return blockTexts(w).front() == "09:00–10:00\n部门例会（改）"; }));
    });
}

TEST_F(WeekView, CtrlWAndTheMenuOpenItAndWithoutAStaffMemberItSaysWhy) {
    addEntry("e1", "2027年1月11日", "09:00", "10:00", "0", "部门例会");
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> ways = {
        {"Ctrl+W", [](QWidget* w) { press(w, QKeySequence(Qt::CTRL | Qt::Key_W)); }},
        {"menu", [](QWidget* w) {
             // The action is triggered directly from the menu's list, without popping the menu up.
             for (QAction* a : w->findChild<QMenu*>("日程右键菜单")->actions())
                 if (a->objectName() == QStringLiteral("周视图")) a->trigger();
         }},
    };
    for (const auto& [name, open] : ways) {
        SCOPED_TRACE(name);
        // Filled inside the window and compared after it; if the action never runs, the list stays
        // empty and the check fails.
        std::vector<std::string> texts;
        inWeekWindow(open, [&](QWidget* w) { texts = blockTexts(w); });
        EXPECT_EQ(texts, std::vector<std::string>{"09:00–10:00\n部门例会"});
    }
    testsupport::openBrowserListing(db, staff, 2027, 0, [&](QWidget* w) {
        // Row -1 leaves no current row, the state in which the button must ask for a staff member.
        ui::reportlist::setCurrentRow(findControl<QTreeWidget>(w, "超级列表框_职工列表"), -1);
        // Drops messages gathered so far, so the check below sees just what the button causes.
        messages.takeTexts();
        findControl<ui::ToolBar>(w, "工具条")->click(kWeekViewButton);
        EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"请先在职工列表中选择要查看周视图的职工。"});
    });
}

}  // namespace
