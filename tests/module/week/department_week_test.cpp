// The DepartmentWeekWindow opened from the schedule window (toolbar, the
// department tree's menu, Ctrl+Shift+W) on the real module, host libraries
// and server: a department with the departments below it, staff in the staff
// list's order, each cell its person's entries of the day; 300 staff scrolled
// to the end; weeks across a year's end; the view dialog from an entry.
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "tests/module/week/fixture.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using testsupport::findControl;
using weektest::labelText;
using weektest::typeWeek;

namespace {

// The index passed to the tool bar's click, so it has to follow the button if the tool bar's order
// changes.
constexpr int kDepartmentWeekButton = 12;

QAbstractScrollArea* grid(QWidget* w) { return findControl<QAbstractScrollArea>(w, "部门周程_网格"); }

// Paints the grid now. Its window may be shown and laid out only after it
// opened (later under load): until the grid has painted its rows, it is
// painted again, within a bounded wait.
void paintNow(QAbstractScrollArea* g) {
    // Set before the repaint, so that the properties the callers read afterwards describe this
    // very paint.
    g->setProperty("recordShown", true);
    testsupport::waitUntil([g] {
        // repaint() paints at once, where update() would only queue it, so the properties tested
        // on the next line are already current. A grid without rows can never report a painted
        // one, so a row count of 0 also ends the wait.
        g->viewport()->repaint();
        return g->property("rowCount").toInt() == 0 || g->property("paintedRows").toInt() > 0;
    });
}

// The cells with entries the grid paints now: "name|day|line\nline".
std::vector<std::string> shownCells(QWidget* w) {
    QAbstractScrollArea* g = grid(w);
    paintNow(g);
    // Days count from 0 for Monday to 6 for Sunday: in the week of 11 January 2027, an entry of
    // the 17th appears under 6. Cells without entries are left out, so an empty week gives an
    // empty list.
    std::vector<std::string> cells;
    for (const QString& cell : g->property("shownCells").toStringList()) cells.push_back(cell.toStdString());
    return cells;
}

// The rectangle is in the viewport's coordinates and holds only for the scroll position at which
// it was painted. After scrolling, the entries must be fetched again before one is clicked.
struct ShownEntry {
    long long id;
    std::string text;
    QRect rect;
};
std::vector<ShownEntry> shownEntries(QWidget* w) {
    QAbstractScrollArea* g = grid(w);
    paintNow(g);
    std::vector<ShownEntry> found;
    for (const QVariant& v : g->property("shownEntries").toList()) {
        const QVariantMap m = v.toMap();
        found.push_back({m["id"].toLongLong(), m["text"].toString().toStdString(), m["rect"].toRect()});
    }
    return found;
}

// The iterator also visits items under collapsed parents and returns the first match in column 0.
// The result is null when no item has the text, so callers check it.
QTreeWidgetItem* treeItem(QTreeWidget* tree, const char* text) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == QString::fromUtf8(text)) return *it;
    return nullptr;
}

class DepartmentWeek : public weektest::WeekWindowTest {
protected:
    void SetUp() override {
        // Two separate trees: 01 with 0101 (and 010101 below that) and 0102, and 02 on its own.
        // With one person in each department, the number of rows tells which departments were
        // included: 0101 gives 2, and all staff give 5.
        db.exec("insert into personmanage_sort (`类别编号`,`类别名称`,`上级编号`) values ('01','总公司',''),"
                "('0101','技术部','01'),('010101','开发组','0101'),('0102','销售部','01'),('02','分公司','')");
        // This id is kept because the last step of the year's end test opens the schedule window
        // with it directly.
        staff = db.addStaff("e1", "王建国", "0065", "01");
        db.addStaff("e2", "李四", "0065", "0101");
        db.addStaff("e3", "赵六", "0066", "010101");
        db.addStaff("e4", "钱七", "0066", "0102");
        db.addStaff("e5", "孙八", "0065", "02");
    }
    // Opens the schedule window, then the DepartmentWeekWindow by `open`, and runs `action` in it.
    void inDepartmentWeek(const std::function<void(QWidget*)>& open, const std::function<void(QWidget*)>& action) {
        inWeekWindow("DepartmentWeekWindow", open, action);
    }
    static void byToolbar(QWidget* w) { findControl<ui::ToolBar>(w, "工具条")->click(kDepartmentWeekButton); }
    // The tree's right-click menu on the department `name` (its parent expanded first).
    static void byTreeMenu(QWidget* w, const char* parent, const char* name) {
        // The ASSERTs in here leave only this helper, not the test that called it. The parent is
        // expanded first because an item under a collapsed parent has no visible rectangle, and
        // the menu position is taken from that rectangle.
        auto* tree = findControl<QTreeWidget>(w, "树型框_部门");
        if (parent) {
            QTreeWidgetItem* p = treeItem(tree, parent);
            ASSERT_TRUE(p);
            tree->expandItem(p);
        }
        QTreeWidgetItem* item = treeItem(tree, name);
        ASSERT_TRUE(item) << name;
        // Scrolling has to come before the rectangle is read, since scrolling moves it.
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        // The signal is emitted directly in place of a real right click, with the position in
        // viewport coordinates as Qt would give it. The menu is looked up afterwards, so one built
        // by the handler is found too.
        emit tree->customContextMenuRequested(at);
        auto* menu = w->findChild<QMenu*>("部门右键菜单");
        ASSERT_TRUE(menu);
        // An open popup menu grabs mouse and keyboard, so it is hidden before its action runs. The
        // action is chosen by object name, independent of its caption and position; trigger() does
        // nothing on a disabled action, so the entry must be enabled as well.
        menu->hide();
        for (QAction* a : menu->actions())
            if (a->objectName() == QStringLiteral("部门周程")) a->trigger();
    }
};

TEST_F(DepartmentWeek, ADepartmentWithTheOnesBelowItEachCellItsPersonsEntries) {
    // The entries cover what must appear and what must not. A date with leading zeros lands in the
    // same cell as one without, and a start time that is no clock time is shown as it was stored.
    // Kind 1 adds （个人） and attention 真 adds the star. People above or beside the department, and
    // the Monday after, stay out.
    const long long meeting = addEntry("e2", "2027年1月11日", "09:00", "10:00", "0", "部门例会");
    addEntry("e2", "2027年01月11日", "14:00", "15:00", "1", "看牙", "真");
    addEntry("e3", "2027年1月17日", "08:30", "09:00", "0", "周日值班");
    addEntry("e3", "2027年1月13日", "9点", "10:00", "0", "时间坏了");
    addEntry("e1", "2027年1月11日", "09:00", "10:00", "0", "总公司的");  // above 技术部
    addEntry("e4", "2027年1月11日", "09:00", "10:00", "0", "销售部的");  // beside it
    addEntry("e2", "2027年1月18日", "09:00", "10:00", "0", "下周的");
    inDepartmentWeek([](QWidget* w) { byTreeMenu(w, "总公司", "技术部"); },
                     [&](QWidget* w) {
                         EXPECT_EQ(labelText(w, "标签_周标题"), "技术部 2027年第2周（1月11日—1月17日） 共2人");
                         EXPECT_EQ(findControl<QLineEdit>(w, "编辑框_周")->text().toStdString(), "2027年第2周");
                         EXPECT_EQ(grid(w)->property("rowCount").toInt(), 2);
                         EXPECT_EQ(shownCells(w),
                                   (std::vector<std::string>{"李四|0|09:00 部门例会\n★14:00 看牙（个人）",
                                                             "赵六|2|9点 时间坏了", "赵六|6|08:30 周日值班"}));
                         // A cell is as high as its entries: 李四's two lines stand one under the other.
                         const std::vector<ShownEntry> entries = shownEntries(w);
                         ASSERT_EQ(entries.size(), 4u);
                         // QRect::bottom() is the last pixel row inside the rectangle, so a line
                         // starting at 0 and 16 high ends at 15 and its neighbour starts at 16.
                         // Equality therefore means no gap and no overlap.
                         EXPECT_EQ(entries[1].rect.top(), entries[0].rect.bottom() + 1);
                         EXPECT_GT(entries[2].rect.top(), entries[1].rect.bottom());
                         // A double-click on an entry opens the view dialog on it.
                         std::string title;
                         // Registered before the double-click, because a modal dialog would keep
                         // that call from returning until something closes it. The title is copied
                         // out while the dialog still exists and compared after it has gone.
                         testsupport::whenWindowShown("ViewDialog", [&](QWidget* d) {
                             title = findControl<QLabel>(d, "透明标签_提醒标题")->text().toStdString();
                             d->close();
                         });
                         ASSERT_EQ(entries[0].id, meeting);
                         QTest::mouseDClick(grid(w)->viewport(), Qt::LeftButton, {}, entries[0].rect.center());
                         testsupport::pendingWindowActions();
                         EXPECT_EQ(title, "部门例会");
                     });
}

TEST_F(DepartmentWeek, ThreeHundredStaffScrollToTheEndAndOnlyTheRowsInViewArePainted) {
    // seq_1_to_300 is a table of MariaDB's sequence engine, giving one row per number. With 钱七,
    // who is already in department 0102, these make 301 rows.
    db.exec(
        "insert into personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) "
        "select concat('p', lpad(seq, 3, '0')), concat('职员', lpad(seq, 3, '0')), '0065', '0102' from seq_1_to_300");
    // 2,000 entries over the week, up to a dozen a person; the last person's on Friday.
    db.exec(
        "insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否关注`) "
        "select concat('p', lpad(1 + seq mod 299, 3, '0')), concat('2027年1月', 11 + seq mod 7, '日'), "
        "concat(lpad(8 + seq mod 10, 2, '0'), ':00'), concat(lpad(9 + seq mod 10, 2, '0'), ':00'), '0', "
        "concat('事务', seq), '', '假' from seq_1_to_1998");
    // The bulk rows use 1 + seq mod 299, which ends at 299, so p300 has just the two entries added
    // here. One person's bulk entries are 299 apart, and 299 mod 7 is 5, so they fall on different
    // days and need one line per cell; p300's Friday needs two.
    const long long last = addEntry("p300", "2027年1月15日", "16:00", "17:00", "0", "最后一人的会");
    addEntry("p300", "2027年1月15日", "17:30", "18:00", "1", "最后一人回家");
    inDepartmentWeek([](QWidget* w) { byTreeMenu(w, "总公司", "销售部"); },
                     [&](QWidget* w) {
                         EXPECT_EQ(grid(w)->property("rowCount").toInt(), 301);  // 钱七 and the 300
                         std::vector<std::string> cells = shownCells(w);
                         // Read after shownCells, which has just painted the grid. The limits are
                         // loose so that they hold for different fonts and window heights, yet a
                         // grid painting all 301 rows would still fail.
                         const int painted = grid(w)->property("paintedRows").toInt();
                         EXPECT_GT(painted, 3);
                         EXPECT_LT(painted, 100) << "rows out of view were painted";
                         QScrollBar* bar = grid(w)->verticalScrollBar();
                         bar->setValue(bar->maximum());
                         cells = shownCells(w);
                         EXPECT_NE(std::find(cells.begin(), cells.end(),
                                             "职员300|4|16:00 最后一人的会\n17:30 最后一人回家（个人）"),
                                   cells.end())
                             << ::testing::PrintToString(cells);
                         // The entry at the end opens too.
                         std::vector<ShownEntry> entries = shownEntries(w);
                         // Fetched anew after the scroll, since rectangles from the top of the
                         // list would point at other rows. The check on the bottom edge below
                         // makes sure the entry is fully in view before its centre is clicked.
                         const auto at = std::find_if(entries.begin(), entries.end(),
                                                      [&](const ShownEntry& e) { return e.id == last; });
                         ASSERT_NE(at, entries.end());
                         const ShownEntry end = *at;
                         EXPECT_EQ(end.text, "16:00 最后一人的会");
                         EXPECT_LE(end.rect.bottom(), grid(w)->viewport()->height());
                         std::string title;
                         testsupport::whenWindowShown("ViewDialog", [&](QWidget* d) {
                             title = findControl<QLabel>(d, "透明标签_提醒标题")->text().toStdString();
                             d->close();
                         });
                         QTest::mouseDClick(grid(w)->viewport(), Qt::LeftButton, {}, end.rect.center());
                         testsupport::pendingWindowActions();
                         EXPECT_EQ(title, "最后一人的会");
                         // Every entry of the week is in a row: 1,998 + 2, page after page.
                         std::set<long long> seen;
                         bar->setValue(0);
                         // Each page is read before the end is tested, so the last one is not
                         // missed. With a maximum of 1000 and a page of 400, the stops are 0, 400,
                         // 800 and 1000. The last step is shorter and shows some rows twice, which
                         // is why the ids go into a set.
                         for (;;) {
                             for (const ShownEntry& e : shownEntries(w)) seen.insert(e.id);
                             if (bar->value() == bar->maximum()) break;
                             bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
                         }
                         EXPECT_EQ(seen.size(), 2000u);
                     });
}

TEST_F(DepartmentWeek, WeeksAcrossTheYearsEndAndTheWaysToOpenIt) {
    // A week belongs to the year that holds its Thursday. That of 28 December is 31 December 2026,
    // so the week is number 53 of 2026 even though its Sunday is 3 January 2027; the next
    // Thursday, 7 January, makes week 1 of 2027.
    addEntry("e1", "2026年12月28日", "08:00", "09:00", "0", "年末周一");  // 2026-W53
    addEntry("e5", "2027年1月3日", "08:00", "09:00", "0", "W53周日");     // 分公司, all staff only
    addEntry("e3", "2027年1月4日", "08:00", "09:00", "0", "W01周一");
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> ways = {
        {"toolbar", byToolbar},
        {"Ctrl+Shift+W",
         [](QWidget* w) {
             // A shortcut reaches only the active window, so the window is made active explicitly
             // instead of relying on the desktop to do it.
             w->activateWindow();
             QApplication::setActiveWindow(w);
             QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
         }},
    };
    // Each way opens a new window, which starts again on week 2, while the entries stay in the
    // database. Both passes therefore expect the same sequence.
    for (const auto& [how, open] : ways) {
        SCOPED_TRACE(how);
        inDepartmentWeek(open, [&](QWidget* w) {
            // Item 0 of the tree stands for all staff, as in the staff list.
            EXPECT_EQ(grid(w)->property("rowCount").toInt(), 5);
            EXPECT_EQ(shownCells(w), std::vector<std::string>{});
            findControl<QAbstractButton>(w, "超级按钮_上一周")->click();
            EXPECT_EQ(labelText(w, "标签_周标题"), "总公司 2027年第1周（1月4日—1月10日） 共5人");
            EXPECT_EQ(shownCells(w), std::vector<std::string>{"赵六|0|08:00 W01周一"});
            findControl<QAbstractButton>(w, "超级按钮_上一周")->click();
            EXPECT_EQ(findControl<QLineEdit>(w, "编辑框_周")->text().toStdString(), "2026年第53周");
            // The first date carries its year only when the week spans two years; the week from 4
            // to 10 January above shows none.
            EXPECT_EQ(labelText(w, "标签_周标题"), "总公司 2026年第53周（2026年12月28日—2027年1月3日） 共5人");
            EXPECT_EQ(shownCells(w), (std::vector<std::string>{"王建国|0|08:00 年末周一", "孙八|6|08:00 W53周日"}));
            // Going forward from week 53 must give week 1 of the next year and not a week 54.
            findControl<QAbstractButton>(w, "超级按钮_下一周")->click();
            EXPECT_EQ(findControl<QLineEdit>(w, "编辑框_周")->text().toStdString(), "2027年第1周");
            // The ISO form is accepted as well as the one the box displays. The window is on week
            // 1 at this point, so the expected cells prove that the typed week was loaded.
            typeWeek(w, "2026-W53");
            EXPECT_EQ(shownCells(w), (std::vector<std::string>{"王建国|0|08:00 年末周一", "孙八|6|08:00 W53周日"}));
            // 2026 has 53 weeks, so this is well formed but names no week, and exactly one message
            // is expected. Taking the texts also empties the list, without which the second pass
            // would find this message again.
            typeWeek(w, "2026年第54周");
            EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"请按“2027年第2周”的样式输入周。"});
            findControl<QAbstractButton>(w, "超级按钮_本周")->click();
            EXPECT_EQ(findControl<QLineEdit>(w, "编辑框_周")->text().toStdString(), "2027年第2周");
        });
    }
    // Without a department chosen, a box says why.
    testsupport::openBrowserListing(db, staff, 2027, 0, [&](QWidget* w) {
        // No week window is expected to open here, so this step works in the schedule window
        // itself. Messages from opening it are dropped first, so that the one compared comes from
        // the button.
        findControl<QTreeWidget>(w, "树型框_部门")->clearSelection();
        messages.takeTexts();
        byToolbar(w);
        EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"请先在职工部门中选择要查看部门周程的部门。"});
    });
}

// A department's ordinary week: each row as high as its fullest day, the
// names in the staff list's order. With OA_WEEK_PICTURES set to a folder the
// window is saved there as department-week.png (the picture in docs/week.md).
TEST_F(DepartmentWeek, EachRowIsAsHighAsItsFullestDay) {
    // The new people join 0101 and 010101 after 赵六 of 010101, so the expected order 李四, 赵六, 周敏, 吴刚
    // differs from a grouping by department.
    db.addStaff("e6", "周敏", "0066", "0101");
    db.addStaff("e7", "吴刚", "0065", "010101");
    struct Row {
        const char *staff, *date, *start, *end, *kind, *title, *attention;
    } rows[] = {
        {"e2", "2027年1月11日", "09:00", "10:00", "0", "部门例会", "假"},
        {"e2", "2027年1月11日", "14:00", "15:30", "0", "季度计划评审", "真"},
        {"e2", "2027年1月11日", "16:00", "16:30", "1", "接孩子", "假"},
        {"e2", "2027年1月13日", "10:00", "11:00", "0", "客户拜访", "假"},
        {"e3", "2027年1月12日", "09:30", "10:00", "0", "代码评审", "假"},
        {"e3", "2027年1月14日", "13:00", "17:00", "0", "上线演练", "真"},
        {"e3", "2027年1月15日", "09:00", "09:30", "0", "周报", "假"},
        {"e6", "2027年1月11日", "09:00", "10:00", "0", "部门例会", "假"},
        {"e6", "2027年1月12日", "15:00", "16:00", "1", "体检", "假"},
        {"e7", "2027年1月16日", "10:00", "12:00", "1", "羽毛球", "假"},
    };
    for (const Row& r : rows) addEntry(r.staff, r.date, r.start, r.end, r.kind, r.title, r.attention);
    inDepartmentWeek([](QWidget* w) { byTreeMenu(w, "总公司", "技术部"); },
                     [&](QWidget* w) {
                         EXPECT_EQ(grid(w)->property("rowCount").toInt(), 4);
                         // The rows in the staff list's order, as the schedule window lists 技术部.
                         std::vector<std::string> listed, names;
                         // The schedule window is still open behind this one, so its staff list
                         // can be read and compared directly. The fixed names further down guard
                         // against both lists being wrong in the same way.
                         for (QWidget* top : QApplication::topLevelWidgets())
                             if (top->objectName() == QStringLiteral("BrowserWindow")) {
                                 auto* staffList = findControl<QTreeWidget>(top, "超级列表框_职工列表");
                                 for (int row = 0; row < ui::reportlist::rowCount(staffList); ++row)
                                     listed.push_back(staffList->topLevelItem(row)->text(0).toStdString());
                             }
                         // Recording is switched on before the week is loaded again, so that the
                         // paint following the click is already recorded.
                         grid(w)->setProperty("recordShown", true);
                         findControl<QAbstractButton>(w, "超级按钮_本周")->click();
                         paintNow(grid(w));
                         for (const QString& name : grid(w)->property("rowNames").toStringList())
                             names.push_back(name.toStdString());
                         EXPECT_EQ(names, listed);
                         EXPECT_EQ(names, (std::vector<std::string>{"李四", "赵六", "周敏", "吴刚"}));
                         const std::vector<std::string> cells = shownCells(w);
                         EXPECT_EQ(cells.front(), "李四|0|09:00 部门例会\n★14:00 季度计划评审\n16:00 接孩子（个人）");
                         // The rows' tops: 李四 (three lines) takes three lines' height, 周敏 (one a day) one.
                         std::map<long long, QRect> at;
                         // Keyed by id, so each entry counts once. An entry is one line high, so
                         // the height of the first serves as the unit for the distances below.
                         for (const ShownEntry& e : shownEntries(w)) at[e.id] = e.rect;
                         std::vector<int> tops;
                         for (const auto& [id, rect] : at) tops.push_back(rect.top());
                         const int line = at.begin()->second.height();
                         std::sort(tops.begin(), tops.end());
                         // Entries on the same line of a row share a top, such as 李四's Monday
                         // meeting and Wednesday visit, so duplicates are removed after sorting.
                         // What remains is 李四's three lines and then one top for each following
                         // row in view.
                         tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
                         // 李四 at 0, 1, 2 lines, then the next row (赵六's, one line).
                         ASSERT_GE(tops.size(), 4u);
                         EXPECT_EQ(tops[1] - tops[0], line);
                         EXPECT_EQ(tops[2] - tops[1], line);
                         // Strictly more than a line, because the next row begins after the end of
                         // 李四's row and not directly under its last entry.
                         EXPECT_GT(tops[3] - tops[2], line);
                         if (const QString folder = qEnvironmentVariable("OA_WEEK_PICTURES"); !folder.isEmpty()) {
                             // The picture is optional: with the variable unset or empty, this
                             // block is skipped. Events are processed after the resize so that the
                             // new layout is in place before the window is grabbed. The folder
                             // must already exist, since saving does not create it.
                             w->resize(w->width(), 330);
                             testsupport::processEvents(200);
                             EXPECT_TRUE(w->grab().save(folder + QStringLiteral("/department-week.png")));
                         }
                     });
}

// 打印 previews the department's table; without the print right "04" the
// host's no-right message comes instead.
TEST_F(DepartmentWeek, PrintPreviewsTheTableAndNeedsThePrintRight) {
    addEntry("e2", "2027年1月11日", "09:00", "10:00", "0", "部门例会");
    // Matched by class name and visibility, so a preview that was closed but not yet destroyed no
    // longer counts. Each call returns a new list, so the loop below can close windows while it
    // walks through one.
    auto previews = [] {
        std::vector<QWidget*> found;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->inherits("QPrintPreviewDialog")) found.push_back(top);
        return found;
    };
    inDepartmentWeek([](QWidget* w) { byTreeMenu(w, "总公司", "技术部"); },
                     [&](QWidget* w) {
                         messages.takeTexts();
                         findControl<QAbstractButton>(w, "超级按钮_打印")->click();
                         EXPECT_TRUE(testsupport::waitUntil([&] { return !previews().empty(); }));
                         for (QWidget* preview : previews()) {
                             EXPECT_EQ(preview->windowTitle().toStdString(), "打印预览");
                             // Closed here because the second half of the test expects that no
                             // preview is open.
                             preview->close();
                         }
                         EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{});
                     });
    // Changed between the two openings, so the second window meets an operator without "04". Its
    // expected message is read from the database by code, so the test does not depend on the
    // wording.
    db.exec("update host_operator_rights set rights_text='02' where employee_number='demo'");
    inDepartmentWeek(byToolbar, [&](QWidget* w) {
        messages.takeTexts();
        findControl<QAbstractButton>(w, "超级按钮_打印")->click();
        EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{db.messageText("001_1000_00057")});
        EXPECT_TRUE(previews().empty());
    });
}

}  // namespace
