// The BrowserWindow through the real module, the real host libraries and a
// real server: each test opens the window as the host does and drives it by
// its control names.
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "hostapp/database/database.h"
#include "hostapp/database/link.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using testsupport::findControl;
using testsupport::g;
using testsupport::u;

namespace {

// ---------------------------------------------------------------- driving the window
template <typename T = QWidget>
T* named(QWidget* window, const char* name) {
    // The helpers and tests below dereference the result at once, so the name must be that of a
    // control in this window and T must fit its class. Left at QWidget, T gives geometry,
    // visibility and enabled state but none of the control's own methods.
    return findControl<T>(window, name);
}

// The rows of this list carry zg_rc ids as their values, those of the staff list personnel_file
// ids, and the tree's items personmanage_sort ids. The tests match what is shown with the records
// they inserted through these values rather than by position.
QTreeWidget* scheduleList(QWidget* w) { return named<QTreeWidget>(w, "超级列表框_列表"); }
QTreeWidget* staffList(QWidget* w) { return named<QTreeWidget>(w, "超级列表框_职工列表"); }
QTreeWidget* tree(QWidget* w) { return named<QTreeWidget>(w, "树型框_部门"); }

// A user's choice in a drop-down list: the selection, then the choice event.
void choose(QComboBox* box, int index) {
    // QComboBox emits activated for a user's action but not for setCurrentIndex, so the signal is
    // emitted by hand. The index is set first, so that a handler reading the box finds the new
    // choice. The signal also goes out when the index was current already, which lets a test ask
    // for the same listing again.
    box->setCurrentIndex(index);
    emit box->activated(index);
}
// The number is used as the index without an offset, because item 0 stands for the whole year and
// item 0 of the day box for the whole month: 11 picks November, and day 5 picks "5日".
void chooseMonth(QWidget* w, int month) { choose(named<QComboBox>(w, "组合框_月份"), month); }
void chooseDay(QWidget* w, int day) { choose(named<QComboBox>(w, "组合框_日"), day); }
// A spin box signals a change of value, not each setValue, so setting the year it already holds
// causes no listing. Tests that need one for certain choose a month afterwards.
void setYear(QWidget* w, int year) { named<QSpinBox>(w, "编辑框_年份")->setValue(year); }

// Makes the staff row with the given personnel_file id the current one.
void chooseStaff(QWidget* w, long long staffId) {
    // The row is found by its value in a linear scan, so the staff list must already be filled
    // with a category that contains this person. Making the row current is what sets off the
    // listing of that person's entries.
    QTreeWidget* list = staffList(w);
    for (int row = 0; row < ui::reportlist::rowCount(list); ++row)
        if (ui::reportlist::rowValue(list, row) == staffId) {
            ui::reportlist::setCurrentRow(list, row);
            return;
        }
    // ADD_FAILURE records the failure without ending the test; the caller goes on with whichever
    // staff row was current before.
    ADD_FAILURE() << "no staff row with id " << staffId;
}

// The values come back sorted, so a test compares which rows are shown and not their order.
// Expected lists are therefore written in ascending id order, which is the order of insertion.
// Where the order itself matters, rowsInOrder is used.
std::vector<long long> rowValues(QTreeWidget* list) {
    std::vector<long long> values;
    for (int row = 0; row < ui::reportlist::rowCount(list); ++row) values.push_back(ui::reportlist::rowValue(list, row));
    std::sort(values.begin(), values.end());
    return values;
}

// The texts keep the list's row order. Column 0 of the staff list is the name. In the schedule
// list, column 1 is the staff name only after a search, because a listing by staff member and date
// has no such column.
std::vector<std::string> column(QTreeWidget* list, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < ui::reportlist::rowCount(list); ++row)
        texts.push_back(u(ui::reportlist::cellText(list, row, column)));
    return texts;
}

std::vector<std::string> comboItems(QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

// A user's click on a heading: the left button pressed and released in the
// middle of the column's section of the header, as the mouse does it.
void clickHeading(QTreeWidget* list, int column) {
    QHeaderView* header = list->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    ASSERT_TRUE(header->viewport()->rect().contains(at)) << "heading " << column << " not in view";
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The column whose heading reads `title` (UTF-8).
int headingOf(QTreeWidget* list, const std::string& title) {
    for (int c = 0; c < ui::reportlist::columnCount(list); ++c)
        if (u(ui::reportlist::columnTitle(list, c)) == title) return c;
    ADD_FAILURE() << "no heading " << title;
    return 0;
}

// The events go straight to the target by sendEvent, so neither focus nor an active window is
// needed. They carry a key code but no text, which suits Return or Escape but not typing into a
// box. Window shortcuts such as F5 and Ctrl+T are sent with QTest::keySequence instead.
void typeKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// A rectangle in a form that EXPECT_EQ can both compare and print, so one line checks a control's
// place and size together.
struct Geometry {
    int left, top, width, height;
    bool operator==(const Geometry&) const = default;
};
// Without this operator googletest would print a failed comparison as raw bytes instead of the two
// rectangles.
std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << "(" << g.left << ", " << g.top << ", " << g.width << ", " << g.height << ")";
}
// x() and y() are relative to the control's parent, so positions are comparable between siblings
// only. A button inside the search group, for example, is measured from the group's left edge and
// not from the window's.
Geometry geometryOf(QWidget* w, const char* name) {
    QWidget* c = named(w, name);
    return {c->x(), c->y(), c->width(), c->height()};
}

// ---------------------------------------------------------------- fixture
class Browser : public ::testing::Test {
protected:
    explicit Browser(testsupport::TestDatabase::Options options = {}) : db(options) {}

    // Opens the BrowserWindow as the host does, runs the action inside it and
    // closes it. False when the window never showed.
    bool open(const std::function<void(QWidget*)>& action, const char* employee = "demo") {
        // Stays false unless the callback ran, which is how a refused opening is told from a
        // successful one. An ASSERT that fails in the action returns from the action alone, so the
        // close after it still happens and the module call can return.
        bool shown = false;
        // Counted before the call and whether or not the window shows, since even a refused
        // opening may leave state in the module.
        ++opensInProcess;
        testsupport::whenWindowShown("BrowserWindow", [&](QWidget* w) {
            shown = true;
            action(w);
            w->close();
        });
        // The callback is registered before this call because the call runs the window until it is
        // closed; nothing after it could still drive the window. Employee and menu number select
        // the rights row that setRights changes.
        testsupport::module().openScheduleManagement(db.handle(), employee, "001");
        testsupport::pendingWindowActions();
        return shown;
    }

    // Takes effect at the next open(), so it has to be called before it. This is an UPDATE: it
    // relies on a row for demo on menu 001 being present and would change nothing without one. The
    // text is a comma-separated list of two-digit rights, such as "02,04".
    void setRights(const std::string& rights) {
        db.exec("UPDATE host_operator_rights SET rights_text = '" + rights +
                "' WHERE employee_number = 'demo' AND menu_number = '001'");
    }
    // REPLACE overwrites an item that is already stored, so a loop over cases can set the same
    // item again. Items that a later case doesn't mention keep their old value unless they are
    // deleted.
    void setConfiguration(const char* group, const std::string& item, const std::string& value) {
        db.exec(std::string("REPLACE INTO host_configuration (group_code, item_name, value) VALUES ('") + group +
                "', '" + item + "', '" + value + "')");
    }
    std::string messageText(const char* code) { return db.messageText(code); }
    // The texts of the message boxes shown since the last call.
    std::vector<std::string> takeMessages() { return messages.takeTexts(); }
    // Returns the new record's id, the value a tree item carries. LAST_INSERT_ID belongs to the
    // connection, so it is read on the one that did the insert, before another insert replaces it.
    // An empty parent makes a top-level category.
    long long addCategory(const std::string& code, const std::string& name, const std::string& parent) {
        db.exec("INSERT INTO personmanage_sort (`类别编号`, `类别名称`, `上级编号`) VALUES ('" + code + "', '" + name +
                "', '" + parent + "')");
        return std::stoll(db.scalar("SELECT LAST_INSERT_ID()"));
    }
    // The sex is a code and not a text: "0065" is shown as 男. The department is a category code,
    // which may be empty or name no category at all.
    long long addStaff(const std::string& number, const std::string& name, const std::string& sex,
                       const std::string& department) {
        return db.addStaff(number, name, sex, department);
    }
    // Dates are stored as text without leading zeros, as in "2006年1月5日", and the listings match on
    // that text. The times are fixed at 09:00 to 10:00, so entries of one date differ by id alone
    // until a test changes their start time.
    long long addEntry(const std::string& staffNumber, const std::string& date, const std::string& title,
                       const std::string& content = "") {
        db.exec("INSERT INTO zg_rc (`职工编号`, `日志日期`, `开始时间`, `结束时间`, `事务类型`, `日志标题`, `日志内容`) "
                "VALUES ('" + staffNumber + "', '" + date + "', '09:00', '10:00', '0', '" + title + "', '" + content +
                "')");
        return std::stoll(db.scalar("SELECT LAST_INSERT_ID()"));
    }
    // Change-log details with the given operation code since the last take.
    std::vector<std::string> takeLog(const char* operationCode) {
        // The rows are taken from the log first and filtered afterwards, so a call also uses up
        // the rows of other operation codes. Tests call it once with the result ignored, right
        // before the step they examine, to start from an empty log.
        std::vector<std::string> details;
        for (const auto& row : db.takeLog())
            if (row.moduleCode == "008" && row.operationCode == operationCode) details.push_back(row.detail);
        return details;
    }

    // Openings in this process so far; the module's state outlives each.
    static inline int opensInProcess = 0;

    // googletest builds a new fixture for each test, so database object, traces and message
    // recorder start afresh. Being the first of the three, db is built before the other two and
    // destroyed after them.
    testsupport::TestDatabase db;
    testsupport::TraceFile traces;
    testsupport::MessageRecorder messages;
};

// ---------------------------------------------------------------- start-up and rights
TEST_F(Browser, RightsDecideWhetherTheWindowOpensAndWhichCommandsItOffers) {
    struct Case {
        const char* rights;
        bool opens;
        std::vector<const char*> messageCodes;  // shown during start-up
        bool filter, print, search;
    };
    // Right "02" opens the window, "03" enables the filter, "04" printing and "05" the search. An
    // empty text refuses silently, while a text that lacks "02" refuses with a message: "03,04,05"
    // has every command right and still opens nothing.
    const std::vector<Case> cases = {
        {"", false, {}, false, false, false},
        {"03,04,05", false, {"001_1000_00056"}, false, false, false},
        {"02,03,04,05", true, {}, true, true, true},
        {"02", true, {}, false, false, false},
        {"02,04", true, {}, false, true, false},
        {"02,03,05", true, {}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("rights '") + c.rights + "'");
        setRights(c.rights);
        bool filter = false, print = false, search = false;
        // If the window is refused this lambda does not run and the three flags stay false. They
        // are therefore compared only when the window did open.
        const bool opened = open([&](QWidget* w) {
            filter = named(w, "超级按钮_筛选")->isEnabled();
            // Index 4 is 打印 and index 8 is 导出. A missing right hides these two buttons, whereas
            // the filter and search buttons stay in place and are disabled.
            print = named<ui::ToolBar>(w, "工具条")->isButtonVisible(4);
            // 导出 goes with printing.
            EXPECT_EQ(named<ui::ToolBar>(w, "工具条")->isButtonVisible(8), print);
            search = named(w, "超级按钮_查询")->isEnabled();
            // Enter in the search box searches only with right "05", and
            // without it shows nothing either.
            messages.take();
            // Drops the start-up traces, so that a search code found below can only come from the
            // Enter key sent next.
            traces.take();
            typeKey(named(w, "编辑框_查询"), Qt::Key_Return);
            const auto codes = traces.takeSiteCodes();
            EXPECT_EQ(std::count(codes.begin(), codes.end(), "008_1001_019") > 0, c.search);
            EXPECT_TRUE(messages.take().empty());
        });
        EXPECT_EQ(opened, c.opens);
        std::vector<std::string> expected;
        // The wording is read from the database by its code, so the expectation follows the stored
        // message instead of repeating it here.
        for (const char* code : c.messageCodes) expected.push_back(messageText(code));
        EXPECT_EQ(takeMessages(), expected);
        if (opened) {
            EXPECT_EQ(filter, c.filter);
            EXPECT_EQ(print, c.print);
            EXPECT_EQ(search, c.search);
        }
        // Every closing empties the rights text.
        const auto codes = traces.takeSiteCodes();
        // Exactly one per open call, also for the two cases in which no window showed. The traces
        // of start-up and of the Enter key were taken inside the window, and each round empties
        // the recorder for the next.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "008_2003_025"), 1);
    }
}

// With "02" alone the window opens but has no command rights. Both ways to a command are tried:
// through a button that is disabled, and through a toolbar signal that arrives although its button
// is hidden.
TEST_F(Browser, CommandsReachedWithoutTheirRightShowTheRightsMessage) {
    setRights("02");
    open([&](QWidget* w) {
        messages.take();
        // The disabled buttons do nothing; the print command, reached through
        // the toolbar anyway, stays hidden and says why.
        named<ui::ImageButton>(w, "超级按钮_筛选")->click();
        named<ui::ImageButton>(w, "超级按钮_查询")->click();
        EXPECT_TRUE(messages.take().empty());
        auto* toolBar = named<ui::ToolBar>(w, "工具条");
        // Emitting the signal skips the hidden button and goes straight to the window's handler,
        // which has to check the right by itself. The button must still be hidden afterwards.
        emit toolBar->buttonClicked(4);
        EXPECT_EQ(takeMessages(), std::vector<std::string>{messageText("001_1000_00057")});
        EXPECT_FALSE(toolBar->isButtonVisible(4));
        emit toolBar->buttonClicked(8);  // 导出
        EXPECT_EQ(takeMessages(), std::vector<std::string>{messageText("001_1000_00057")});
        EXPECT_FALSE(toolBar->isButtonVisible(8));
    });
}

// Fixes the server's date and then checks all that the window derives from it or presets at start,
// and finally the order of its traces.
TEST_F(Browser, StartUpOnTheTwentyEighthOfDecember2006) {
    addCategory("01", "总公司", "");
    addStaff("demo", "演示员", "0065", "");
    addStaff("e2", "李四", "0066", "");
    // A fixed session timestamp makes NOW() on this connection return that moment. The window
    // works on the same connection, so its status bar, month and year show December 2006 whatever
    // the machine's clock says.
    db.exec("SET @@session.timestamp = UNIX_TIMESTAMP('2006-12-28 10:00:00')");
    traces.take();
    bool opened = open([&](QWidget* w) {
        auto* status = named<ui::StatusBar>(w, "状态条1");
        EXPECT_EQ(u(status->panelText(0)), "操作员： 演示员");
        EXPECT_EQ(u(status->panelText(1)), "");
        EXPECT_EQ(u(status->panelText(2)), "当前时间：   2006年12月28日  ");
        EXPECT_EQ(named<QComboBox>(w, "组合框_月份")->currentText().toStdString(), "十二月");
        EXPECT_EQ(named<QSpinBox>(w, "编辑框_年份")->value(), 2006);
        auto* day = named<QComboBox>(w, "组合框_日");
        // 32 items are the whole-month entry plus the 31 days of December.
        EXPECT_EQ(day->count(), 32);
        EXPECT_EQ(day->currentIndex(), 0);
        EXPECT_EQ(day->itemText(0).toStdString(), "全月");
        EXPECT_TRUE(named<QCheckBox>(w, "选择框_是否模糊")->isChecked());
        // Item 0 stands for all staff, so both people are listed although neither belongs to a
        // department.
        EXPECT_EQ(ui::treeview::selectedIndex(tree(w)), 0);
        EXPECT_EQ(ui::reportlist::rowCount(staffList(w)), 2);
        // No staff row is current after start-up, and without one there is nobody whose entries
        // could be listed, hence the empty schedule list below.
        EXPECT_EQ(ui::reportlist::currentRow(staffList(w)), -1);
        EXPECT_EQ(ui::reportlist::rowCount(scheduleList(w)), 0);
        EXPECT_EQ(u(ui::text(w)), db.scalar("SELECT value FROM host_settings WHERE name = 'main_title'") + " - " +
                                      db.scalar("SELECT sub_title FROM host_menus WHERE menu_number = '001'"));
    });
    ASSERT_TRUE(opened);

    // The traces of the opening, in order (layout passes and the paging
    // component's own traces left out).
    // (The module's own start-up traces come first when this test loaded it.)
    std::vector<std::string> codes;
    // Codes are skipped until the open call's own code appears, and from then on those starting
    // with "008_" are kept, except the layout code. Thus "x, 008_2001_001, 008_2003_000,
    // 008_2003_003" becomes "008_2001_001, 008_2003_003".
    for (const std::string& code : traces.takeSiteCodes())
        if ((!codes.empty() || code == "008_2001_001") && code.rfind("008_", 0) == 0 && code != "008_2003_000")
            codes.push_back(code);
    // The whole sequence is compared, so a step that is repeated, dropped or moved fails the test.
    // The closing code is part of it because the traces are taken after open() has returned.
    const std::vector<std::string> expected = {
        "008_2001_001",                                                  // the open call
        "008_2003_003", "008_2003_002", "008_2003_004", "008_2003_004",  // creation, skin, two image buttons
        "008_1001_002", "008_1001_002", "008_1001_002", "008_1001_002",  // StartBrowser and its steps 10, 14, 15
        "008_1001_027",                                                  // item 0 selected: all staff
        "008_2003_019", "008_1001_006", "008_1001_030", "008_1001_029",  // the year preset
        "008_2003_025",                                                  // closing
    };
    EXPECT_EQ(codes, expected);
}

TEST_F(Browser, ToolbarDispatchesByCaption) {
    bool aboutShown = false;
    open([&](QWidget* w) {
        auto* toolBar = named<ui::ToolBar>(w, "工具条");
        ASSERT_EQ(toolBar->buttonCount(), 14);
        EXPECT_EQ(u(toolBar->caption(3)), "");
        // The designed buttons keep their indexes; 导出 and 导入 come after
        // them and are shown after 打印, 新增日程 after those and shown first,
        // 周视图 and 部门周程 next and shown right after 打印, 同步设置 last and
        // shown before 帮助.
        std::vector<std::string> shown;
        for (QAction* action : toolBar->actions()) shown.push_back(action->isSeparator() ? "|" : action->text().toStdString());
        EXPECT_EQ(shown,
                  (std::vector<std::string>{"新增日程", "查看日程", "修改日程", "删除日程", "|", "打印", "周视图",
                                            "部门周程", "导出", "导入", "同步设置", "帮助", "关于", "退出"}));
        EXPECT_EQ(u(toolBar->caption(8)), "导出");
        EXPECT_EQ(u(toolBar->caption(9)), "导入");
        EXPECT_EQ(u(toolBar->caption(10)), "新增日程");
        EXPECT_EQ(u(toolBar->caption(11)), "周视图");
        EXPECT_EQ(toolBar->imageIndex(11), 63);
        EXPECT_EQ(u(toolBar->caption(12)), "部门周程");
        EXPECT_EQ(toolBar->imageIndex(12), 64);
        EXPECT_EQ(u(toolBar->caption(13)), "同步设置");
        EXPECT_EQ(toolBar->imageIndex(13), 65);
        // 帮助, 关于 and 退出 show their pictures only; the others their captions too.
        for (int i = 0; i < toolBar->buttonCount(); ++i) {
            const bool pictureOnly = i >= 5 && i <= 7;
            EXPECT_EQ(toolBar->isCaptionShown(i), !pictureOnly) << i;
        }
        // At the default width (the test screen is smaller) every button is
        // on the toolbar itself, none behind its overflow.
        w->resize(1000 - (w->frameGeometry().width() - w->width()), w->height());
        testsupport::processEvents(50);
        for (QAction* action : toolBar->actions())
            if (!action->isSeparator()) {
                QWidget* button = toolBar->widgetForAction(action);
                EXPECT_TRUE(button && button->isVisible() &&
                            button->geometry().right() < toolBar->contentsRect().right())
                    << action->text().toStdString();
            }
        traces.take();
        toolBar->click(3);  // the separator
        EXPECT_EQ(traces.takeSiteCodes(), (std::vector<std::string>{"008_2003_014", "008_1001_018"}));

        testsupport::whenWindowShown("AboutBox", [&](QWidget* about) {
            aboutShown = true;
            EXPECT_EQ(named<QLabel>(about, "标签_标题")->text(), w->windowTitle());
            EXPECT_EQ(named<QLabel>(about, "标签_版本")->text().toStdString(), "版本：2.0.00.06.1228");
            about->close();
        });
        toolBar->click(6);
        EXPECT_TRUE(aboutShown);

        // Esc does not close the window; "退出" does.
        typeKey(named(w, "编辑框_查询"), Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible());
        toolBar->click(7);
        EXPECT_FALSE(w->isVisible());
    });
}

// ---------------------------------------------------------------- department tree and staff list
class BrowserDepartments : public Browser {
protected:
    // The top level holds 00, A, B and C. Below A are A1, with A1a under it, and A2; below C is
    // C1. With one staff member per category code, the names in the staff list tell which
    // categories were gathered.
    void SetUp() override {
        addCategory("00", "全部", "");
        a = addCategory("A", "甲部", "");
        addCategory("A1", "甲一科", "A");
        addCategory("A1a", "甲一组", "A1");
        addCategory("A2", "甲二科", "A");
        addCategory("B", "乙部", "");
        addCategory("C", "丙部", "");
        addCategory("C1", "丙一科", "C");
        addCategory("C", "丙部分部", "C1");  // names its grandparent's code: a cycle C - C1 - C
        for (const char* code : {"00", "A", "A1", "A1a", "A2", "B", "C", "C1"})
            addStaff(std::string("s") + code, std::string("员工") + code, "0065", code);
    }
    long long a = 0;
};

// Selecting a category has to collect its own staff and that of all levels below, and has to end
// even when the parent codes form a circle. The log of child queries shows the route taken, the
// staff list the result.
TEST_F(BrowserDepartments, ACategoryListsItsStaffAndAllBelowInDepthFirstOrder) {
    struct Case {
        const char* category;
        std::vector<std::string> visited;  // SubDepartments, in order
        std::set<std::string> staff;
    };
    // For A the walk goes down before it goes sideways: A, A1, A1a, then A2. For C it asks for the
    // children of C and finds C1, then for those of C1 and finds C again, which was met before, so
    // it stops after two queries.
    const std::vector<Case> cases = {
        {"A", {"A", "A1", "A1a", "A2"}, {"员工A", "员工A1", "员工A1a", "员工A2"}},
        {"B", {"B"}, {"员工B"}},
        {"C", {"C", "C1"}, {"员工C", "员工C1"}},  // the cycle ends at the code met before
    };
    open([&](QWidget* w) {
        // Item 0 stands for all staff, whatever category it is.
        EXPECT_EQ(ui::reportlist::rowCount(staffList(w)), 8);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.category);
            int index = -1;
            // Turns a category code into a tree index by way of the record id. MIN(id) is needed
            // because two records have the code C, and the older one is the top-level item. The
            // index must be above 0, since item 0 would list everybody.
            for (int i = 0; i < ui::treeview::itemCount(tree(w)); ++i)
                if (ui::treeview::itemValue(tree(w), i) ==
                    std::stoll(db.scalar(std::string("SELECT MIN(id) FROM personmanage_sort WHERE `类别编号` = '") +
                                         c.category + "'")))
                    index = i;
            ASSERT_GT(index, 0);
            // Empties the log, so that what is read after the selection holds the child queries of
            // this category alone.
            takeLog("00007");
            ui::treeview::select(tree(w), index);

            std::vector<std::string> expectedLog;
            for (const std::string& code : c.visited)
                expectedLog.push_back("personmanage_sort|select `类别编号` from personmanage_sort where `上级编号`='" +
                                      code + "'");
            EXPECT_EQ(takeLog("00007"), expectedLog);
            // Compared as a set, because this test is about who is listed and not about the order
            // of the rows.
            const auto names = column(staffList(w), 0);
            EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.staff);
        }

        // Expanding an item has the host add its children, which list their
        // own staff and that of the categories below them.
        QTreeWidgetItem* itemA = ui::treeview::item(tree(w), 1);
        // Children are added on expansion and not when the tree is filled, so A has none yet.
        // Index 1 is A, as the four top-level categories come in the order they were inserted.
        ASSERT_EQ(itemA->childCount(), 0);
        traces.take();
        itemA->setExpanded(true);
        EXPECT_EQ(traces.takeSiteCodes(), std::vector<std::string>{"008_2003_027"});
        ASSERT_EQ(itemA->childCount(), 2);
        EXPECT_EQ(itemA->child(0)->text(0).toStdString(), "甲一科");
        // The index is asked for after the expansion, because the new items take part in the
        // numbering. 甲一科 is A1, so its own staff member and that of A1a are expected, without
        // those of A and A2.
        ui::treeview::select(tree(w), ui::treeview::indexOf(tree(w), itemA->child(0)));
        const auto names = column(staffList(w), 0);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"员工A1", "员工A1a"}));
    });
}

// Code "0065" gives 男 and each of the other codes tried here gives 女, including "1" and an empty
// one. A department code that is empty or matches no category leaves the cell blank and does not
// keep the person out of the list.
TEST_F(Browser, StaffListShowsSexAndDepartmentTexts) {
    addCategory("D1", "研发部", "");
    struct Case {
        const char* name;
        const char* sexCode;
        const char* department;
        const char* sex;
        const char* departmentText;
    };
    const std::vector<Case> cases = {
        {"男员工", "0065", "D1", "男", "研发部"}, {"女员工", "0066", "D1", "女", "研发部"},
        {"代码一", "1", "", "女", ""},            {"无代码", "", "ZZ", "女", ""},  // ZZ names no category
    };
    // The name is made part of the staff number, which gives each person a number of their own.
    for (const Case& c : cases) addStaff(std::string("n") + c.name, c.name, c.sexCode, c.department);
    open([&](QWidget* w) {
        QTreeWidget* list = staffList(w);
        ASSERT_EQ(ui::reportlist::rowCount(list), int(cases.size()));
        EXPECT_EQ(u(ui::reportlist::columnTitle(list, 0)), "职工名称");
        EXPECT_EQ(u(ui::reportlist::columnTitle(list, 1)), "职工性别");
        EXPECT_EQ(u(ui::reportlist::columnTitle(list, 2)), "所属部门");
        for (int row = 0; row < ui::reportlist::rowCount(list); ++row) {
            const std::string name = u(ui::reportlist::cellText(list, row, 0));
            // Rows are matched to cases by name, so the test does not depend on the order of the
            // list. The row count checked above makes sure that no case is left out.
            auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return name == k.name; });
            ASSERT_NE(c, cases.end()) << name;
            EXPECT_EQ(u(ui::reportlist::cellText(list, row, 1)), c->sex) << name;
            EXPECT_EQ(u(ui::reportlist::cellText(list, row, 2)), c->departmentText) << name;
        }
    });
}

// Department names are looked up once per department within a fill, and
// afresh at the next fill: a renamed department shows its new name.
TEST_F(Browser, StaffListLooksDepartmentNamesUpAtEveryFill) {
    addCategory("D1", "研发部", "");
    addCategory("D2", "市场部", "");
    for (const char* number : {"a1", "a2", "a3"}) addStaff(number, number, "0065", "D1");
    addStaff("b1", "b1", "0066", "D2");
    open([&](QWidget* w) {
        // Reads the list as a map from staff name to department text, so both fills can be
        // compared whole and without regard to row order.
        auto departments = [&] {
            std::map<std::string, std::string> shown;
            QTreeWidget* list = staffList(w);
            for (int row = 0; row < ui::reportlist::rowCount(list); ++row)
                shown[u(ui::reportlist::cellText(list, row, 0))] = u(ui::reportlist::cellText(list, row, 2));
            return shown;
        };
        using Shown = std::map<std::string, std::string>;
        EXPECT_EQ(departments(), (Shown{{"a1", "研发部"}, {"a2", "研发部"}, {"a3", "研发部"}, {"b1", "市场部"}}));
        // The name is changed in the table while the window is open and the list is filled, so the
        // old text stays on screen until the next fill.
        db.exec("UPDATE personmanage_sort SET `类别名称` = '产品研发部' WHERE `类别编号` = 'D1'");
        // Item 0 is the selected one already, so the test goes to item 1 and back to bring about a
        // new fill of the full list. A name remembered from the first fill would still show 研发部
        // for a1 to a3.
        ui::treeview::select(tree(w), 1);
        ui::treeview::select(tree(w), 0);
        EXPECT_EQ(departments(), (Shown{{"a1", "产品研发部"}, {"a2", "产品研发部"}, {"a3", "产品研发部"}, {"b1", "市场部"}}));
    });
}

// ---------------------------------------------------------------- day box and listing
TEST_F(Browser, DayBoxFollowsMonthAndYear) {
    // The expected day counts cover the leap year rule from each side: 2004 is divisible by 4,
    // 1900 by 100 but not by 400, and 2000 by 400. Month 0 is the whole year and offers no single
    // days.
    struct Case {
        int year, month, days;  // days -1: only "全月"
    };
    const std::vector<Case> cases = {
        {2004, 2, 29}, {2006, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2006, 4, 30}, {2006, 12, 31}, {2006, 0, -1},
    };
    open([&](QWidget* w) {
        auto* year = named<QSpinBox>(w, "编辑框_年份");
        EXPECT_EQ(year->minimum(), 1899);
        EXPECT_EQ(year->maximum(), 2099);
        auto* day = named<QComboBox>(w, "组合框_日");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.month));
            // The month is chosen before the year, so a change of the year alone must rebuild the
            // day box as well. From the first case to the second the month stays at February and
            // the year goes from 2004 to 2006, which takes the box from 29 days to 28.
            chooseMonth(w, c.month);
            setYear(w, c.year);
            std::vector<std::string> expected = {"全月"};
            // With days at -1 the loop body doesn't run and the whole-month entry is all that is
            // expected.
            for (int d = 1; d <= c.days; ++d) expected.push_back(std::to_string(d) + "日");
            EXPECT_EQ(comboItems(day), expected);
            EXPECT_EQ(day->currentIndex(), 0);
        }
    });
}

// Dates are matched as text, so a careless pattern would find too much: "1月5日" is also part of
// "11月5日", and "5日" part of "15日". The entries are chosen to expose this, and another year and
// another person's entry on the same day must stay out.
TEST_F(Browser, ListsAStaffMembersEntriesByYearMonthAndDay) {
    addCategory("01", "总公司", "");
    const long long staff = addStaff("e1", "张三", "0065", "");
    addStaff("e2", "李四", "0065", "");
    const long long jan5 = addEntry("e1", "2006年1月5日", "一月");
    const long long nov5 = addEntry("e1", "2006年11月5日", "十一月");
    const long long nov15 = addEntry("e1", "2006年11月15日", "十一月中");
    const long long dec28 = addEntry("e1", "2006年12月28日", "十二月");
    const long long jan5Earlier = addEntry("e1", "2005年1月5日", "去年");
    addEntry("e2", "2006年1月5日", "别人的");
    // Month 0 means the whole year and day 0 the whole month. The ids are listed in the order of
    // insertion, as rowValues sorts them.
    struct Case {
        int year, month, day;
        std::vector<long long> ids;
    };
    const std::vector<Case> cases = {
        {2006, 0, 0, {jan5, nov5, nov15, dec28}},
        {2006, 1, 0, {jan5}},  // January's pattern does not match November
        {2006, 11, 0, {nov5, nov15}},
        {2006, 11, 5, {nov5}},
        {2005, 1, 5, {jan5Earlier}},
        {2007, 0, 0, {}},
    };
    open([&](QWidget* w) {
        chooseStaff(w, staff);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.month) + "/" + std::to_string(c.day));
            setYear(w, c.year);
            chooseMonth(w, c.month);
            // Day 0 needs no choice of its own, because choosing the month rebuilds the day box
            // and leaves it on the whole month. For 2006/11/5 the listing first shows both
            // November entries and then narrows to the one of the 5th.
            if (c.day) chooseDay(w, c.day);
            EXPECT_EQ(rowValues(scheduleList(w)), c.ids);
        }
        // Without a current staff row the list stays empty, without a message.
        ui::reportlist::setCurrentRow(staffList(w), -1);
        // The choice of a month asks for a new listing, now with no staff row current. That counts
        // as nothing to list and not as an error, unlike the rows of the next test.
        chooseMonth(w, 0);
        EXPECT_EQ(ui::reportlist::rowCount(scheduleList(w)), 0);
        EXPECT_TRUE(messages.take().empty());
    });
}

// A current staff row whose person can't be determined must be reported, with an empty list and a
// single error box. Three ways lead there: the record has no number, the record has gone, or the
// row has no record id.
TEST_F(Browser, StaffRowsWithoutRecordOrNumberGiveTheListingError) {
    addCategory("01", "总公司", "");
    const long long unnumbered = addStaff("", "无编号", "0065", "");
    const long long numbered = addStaff("e1", "张三", "0065", "");
    const long long removed = addStaff("e2", "李四", "0066", "");
    addEntry("e1", "2006年1月5日", "一月");
    open([&](QWidget* w) {
        struct Case {
            const char* what;
            std::function<void()> choose;
        };
        const std::vector<Case> cases = {
            {"a staff record without 员工编号", [&] { chooseStaff(w, unnumbered); }},
            {"a staff record deleted after the staff list was filled",
             [&] {
                 // Deleted after the staff list was filled, so the row is still on screen and can
                 // be chosen while its record is missing.
                 db.exec("DELETE FROM personnel_file WHERE id = " + std::to_string(removed));
                 chooseStaff(w, removed);
             }},
            {"a row without a record id",
             [&] {
                 // This choice is valid and shows no box. The row value is cleared afterwards, and
                 // the month choice then starts the listing that fails, so the one box counted
                 // below comes from that step.
                 chooseStaff(w, numbered);
                 ui::reportlist::setRowValue(staffList(w), ui::reportlist::currentRow(staffList(w)), 0);
                 chooseMonth(w, 0);
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            messages.take();
            // Takes the current row away, so that the next choice is a change and sets off a
            // listing. The step shows no box itself, as having no current row is no error.
            ui::reportlist::setCurrentRow(staffList(w), -1);
            c.choose();
            auto boxes = messages.take();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "取职工日程信息错误");
            EXPECT_EQ(boxes[0].icon, ui::Icon::Error);
            EXPECT_EQ(ui::reportlist::rowCount(scheduleList(w)), 0);
        }
    });
}

// ---------------------------------------------------------------- search
TEST_F(Browser, SearchesAllStaffFuzzilyOrExactlyAndNamesTheStaff) {
    addStaff("e1", "张三", "0065", "");
    addStaff("e2", "李四", "0066", "");
    const long long a = addEntry("e1", "2006年12月28日", "年终总结");
    const long long b = addEntry("e2", "2006年12月5日", "部门会议");
    const long long c = addEntry("e1", "2006年11月5日", "2006年12月");  // the title equals the text
    const long long d = addEntry("", "2006年12月1日", "无人日程");       // no staff number: empty name
    addEntry("e2", "2007年12月1日", "明年");
    // Fuzzy search finds the text anywhere in title, content or date, exact search only where one
    // of them equals it. "2006年12月" is part of the dates of a, b and d and is the whole title of
    // c, so fuzzy gives four rows and exact gives c. The entry of 2007 contains it nowhere.
    struct Case {
        bool fuzzy;
        std::vector<long long> ids;
    };
    for (const Case& k : std::vector<Case>{{true, {a, b, c, d}}, {false, {c}}}) {
        SCOPED_TRACE(k.fuzzy ? "fuzzy" : "exact");
        open([&](QWidget* w) {
            named<QCheckBox>(w, "选择框_是否模糊")->setChecked(k.fuzzy);
            named<QLineEdit>(w, "编辑框_查询")->setText(QString::fromUtf8("2006年12月"));
            // Emptied right before the click, so that log[0] is the search statement itself and
            // the lines after it are the name lookups.
            takeLog("00007");
            named<ui::ImageButton>(w, "超级按钮_查询")->click();

            QTreeWidget* list = scheduleList(w);
            EXPECT_EQ(rowValues(list), k.ids);
            EXPECT_EQ(u(ui::reportlist::columnTitle(list, 1)), "职工名称");
            EXPECT_EQ(list->columnWidth(1), 70);
            // Entry d has no staff number. It still has to appear, with an empty name, and not be
            // dropped for want of a person.
            std::map<long long, std::string> expectedNames = {{a, "张三"}, {b, "李四"}, {c, "张三"}, {d, ""}};
            for (int row = 0; row < ui::reportlist::rowCount(list); ++row)
                EXPECT_EQ(u(ui::reportlist::cellText(list, row, 1)), expectedNames[ui::reportlist::rowValue(list, row)]);

            const std::string statement =
                k.fuzzy ? "select * from `zg_rc` where `日志标题` like '%2006年12月%' or `日志内容` like '%2006年12月%' "
                          "or `日志日期` like '%2006年12月%'"
                        : "select * from `zg_rc` where `日志标题`='2006年12月' or `日志内容`='2006年12月' or "
                          "`日志日期`='2006年12月'";
            const auto log = takeLog("00007");
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log[0], "zg_rc|" + statement);
            // One name lookup per shown row that has a staff number.
            const auto withNumber = k.fuzzy ? 3u : 1u;
            // The fuzzy search shows four rows, three of them with a staff number, which makes 1 +
            // 3 = 4 log lines. Entries a and c both belong to e1 and yet count separately, since
            // the log has a line per row and not per person.
            ASSERT_EQ(log.size(), 1 + withNumber);
            for (std::size_t i = 1; i < log.size(); ++i)
                EXPECT_EQ(log[i].rfind(" personnel_file|select `姓名` from personnel_file where `员工编号`='", 0), 0u);
        });
    }
}

// A search that finds more than a page should look up names for the rows on the page and no
// others. The log shows how many lookups were made, the commit counter how they were written.
TEST_F(Browser, StaffNamesAreLookedUpOnlyForTheRowsShown) {
    addStaff("e1", "张三", "0065", "");
    for (int i = 0; i < 45; ++i) addEntry("e1", "2006年3月" + std::to_string(i % 28 + 1) + "日", "例会");
    const int pageSize = std::stoi(db.scalar("SELECT page_size FROM host_list_schemes WHERE scheme_number = 1"));
    // With all 45 entries on one page, the lookups for the rows shown could not be told from
    // lookups for the whole result.
    ASSERT_LT(pageSize, 45);
    open([&](QWidget* w) {
        named<QLineEdit>(w, "编辑框_查询")->setText(QString::fromUtf8("例会"));
        takeLog("00007");
        // The log rows are committed together, not one commit a row (on a
        // cluster each commit is a replication round).
        const auto commits = [&] {
            // A session counter covers the connection it is read on. db uses the connection that
            // the window was given, so the difference before and after the search gives the
            // commits of the search.
            return std::stoll(db.scalar("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                        "WHERE VARIABLE_NAME = 'COM_COMMIT'"));
        };
        const long long commitsBefore = commits();
        typeKey(named(w, "编辑框_查询"), Qt::Key_Enter);
        EXPECT_EQ(ui::reportlist::rowCount(scheduleList(w)), pageSize);
        EXPECT_EQ(column(scheduleList(w), 1), std::vector<std::string>(pageSize, "张三"));
        EXPECT_EQ(commits() - commitsBefore, 1);
        // One line for the search statement and one for the name on each row shown; the rows
        // beyond the first page add none.
        EXPECT_EQ(takeLog("00007").size(), std::size_t(1 + pageSize));
        EXPECT_EQ(u(ui::text(named(w, "标签_行"))), std::to_string(pageSize) + "/45");
    });
}

// The search's log rows go in one transaction; a row the server refuses
// must not take the others with it.
TEST_F(Browser, ASearchLogRowTheServerRefusesCostsOnlyThatRow) {
    // Two rows of e1 and one of e2 are found. The log line for e2's name is refused by the server,
    // and neither the list nor the other log lines may suffer from it.
    addStaff("e1", "张三", "0065", "");
    addStaff("e2", "李四", "0065", "");
    addEntry("e1", "2006年3月1日", "例会");
    addEntry("e2", "2006年3月2日", "例会");
    addEntry("e1", "2006年3月3日", "例会");
    // The pattern looks for e2 in single quotes, which occurs in the lookup of that person's name
    // but not in the search statement. SIGNAL makes the insert of that one row fail with an error.
    db.exec("CREATE TRIGGER refuse_e2_log BEFORE INSERT ON host_change_log FOR EACH ROW "
            "IF NEW.detail LIKE '%''e2''%' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF");
    open([&](QWidget* w) {
        named<QLineEdit>(w, "编辑框_查询")->setText(QString::fromUtf8("例会"));
        takeLog("00007");
        typeKey(named(w, "编辑框_查询"), Qt::Key_Enter);
        std::vector<std::string> names = column(scheduleList(w), 1);
        // Sorted by UTF-8 bytes, which puts 张三 before 李四. The name of e2 must be on screen even
        // though its log line was refused.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"张三", "张三", "李四"}));
        const auto log = takeLog("00007");
        // Four lines were attempted, the search statement and three lookups. The one for e2 is
        // missing, which leaves the statement and two lookups of e1.
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0].rfind("zg_rc|", 0), 0u);
        for (std::size_t i = 1; i < log.size(); ++i)
            EXPECT_EQ(log[i], " personnel_file|select `姓名` from personnel_file where `员工编号`='e1'");
    });
}

// The limit counts GBK bytes and not characters: a Chinese character takes two, an ASCII letter
// one. Twelve Chinese characters are 24 bytes and are cut to ten; a letter with nine of them makes
// 19, and the next would make 21, so it is left out whole.
TEST_F(Browser, SearchTextHoldsAtMostTwentyGbkBytes) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    const std::vector<Case> cases = {
        {"一二三四五六七八九十百千", "一二三四五六七八九十"},
        {"a一二三四五六七八九十百", "a一二三四五六七八九"},  // 19 bytes: the tenth character would be cut
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
    };
    open([&](QWidget* w) {
        auto* box = named<QLineEdit>(w, "编辑框_查询");
        for (const Case& c : cases) {
            box->clear();
            // The text goes in as one insertion, so the limit has to shorten an overlong piece and
            // can't rely on refusing single keys.
            box->insert(QString::fromUtf8(c.typed));
            EXPECT_EQ(box->text().toStdString(), c.kept);
        }
    });
}

// ---------------------------------------------------------------- filter
TEST_F(Browser, FilterBeforeAnyListingFindsNoStatement) {
    // currentStatement is module-wide: this must be the first listing of the
    // process, which holds for the one test a CTest run gives a process.
    if (opensInProcess > 0) GTEST_SKIP() << "needs a process without an earlier listing";
    open([&](QWidget* w) {
        // Registered before the button is clicked, because the dialog runs inside that click. It
        // confirms the first scheme, so the message that follows is due to the missing listing and
        // not to a missing choice.
        testsupport::whenWindowShown("FilterDialog", [](QWidget* f) {
            named<QListWidget>(f, "列表_方案")->setCurrentRow(0);
            named<QPushButton>(f, "按钮_确定")->click();
        });
        messages.take();
        named<ui::ImageButton>(w, "超级按钮_筛选")->click();
        EXPECT_EQ(takeMessages(), std::vector<std::string>{messageText("001_002_00008")});
    });
}

// Choosing a scheme changes how the listing looks but not what it lists. The entry of 2005 would
// show up if the filter ran over the whole table instead of the current statement.
TEST_F(Browser, FilterShowsTheCurrentListingUnderTheChosenScheme) {
    addCategory("01", "总公司", "");
    const long long staff = addStaff("e1", "张三", "0065", "");
    const long long jan = addEntry("e1", "2006年1月5日", "一月");
    const long long nov = addEntry("e1", "2006年11月5日", "十一月");
    addEntry("e1", "2005年1月5日", "去年");
    // The scheme belongs to demo and to this list's key, which is what makes the dialog offer it.
    // It has to be stored before the dialog is opened.
    db.exec("INSERT INTO host_list_schemes (scheme_number, list_key, scheme_name, owner_employee, page_size) "
            "VALUES (7, '008_001', '标题方案', 'demo', 20)");
    // Column 1 gets a heading that appears nowhere else, so finding it later proves that scheme 7
    // is in use. Column 0 is the id.
    db.exec("INSERT INTO host_list_scheme_columns (scheme_number, position, field_name, title, width) VALUES "
            "(7, 0, 'id', '号', 40), (7, 1, '日志标题', '只有标题', 200)");
    open([&](QWidget* w) {
        chooseStaff(w, staff);
        setYear(w, 2006);
        chooseMonth(w, 0);
        ASSERT_EQ(rowValues(scheduleList(w)), (std::vector<long long>{jan, nov}));

        testsupport::whenWindowShown("FilterDialog", [](QWidget* f) {
            auto* schemes = named<QListWidget>(f, "列表_方案");
            // Looks for the scheme by part of its text, as its place among the others and the full
            // text of the item are not fixed here.
            for (int i = 0; i < schemes->count(); ++i)
                if (schemes->item(i)->text().contains(QString::fromUtf8("标题方案"))) schemes->setCurrentRow(i);
            named<QPushButton>(f, "按钮_确定")->click();
        });
        named<ui::ImageButton>(w, "超级按钮_筛选")->click();
        EXPECT_EQ(rowValues(scheduleList(w)), (std::vector<long long>{jan, nov}));
        EXPECT_EQ(u(ui::reportlist::columnTitle(scheduleList(w), 1)), "只有标题");
    });
}

// Picking another scheme and then cancelling must leave no trace: not in the rows or headings, not
// in the stored default, and not in the listing that follows.
TEST_F(Browser, FilterCancelledKeepsTheSchemeAndTheListing) {
    addCategory("01", "总公司", "");
    const long long staff = addStaff("e1", "张三", "0065", "");
    const long long jan = addEntry("e1", "2006年1月5日", "一月");
    const long long nov = addEntry("e1", "2006年11月5日", "十一月");
    db.exec("INSERT INTO host_list_schemes (scheme_number, list_key, scheme_name, owner_employee, page_size) "
            "VALUES (7, '008_001', '标题方案', 'demo', 20)");
    db.exec("INSERT INTO host_list_scheme_columns (scheme_number, position, field_name, title, width) VALUES "
            "(7, 0, 'id', '号', 40), (7, 1, '日志标题', '只有标题', 200)");
    // Reads the default scheme stored for demo. It is compared as text before and after the
    // dialog, so the test doesn't depend on which scheme is the default.
    const auto storedDefault = [&] {
        return db.scalar("SELECT scheme_number FROM host_default_schemes WHERE employee_number = 'demo'");
    };
    // All headings in order serve as the mark of the scheme in use, since two schemes may well
    // show the same rows.
    const auto titles = [](QTreeWidget* list) {
        std::vector<std::string> all;
        for (int column = 0; column < list->columnCount(); ++column)
            all.push_back(u(ui::reportlist::columnTitle(list, column)));
        return all;
    };
    open([&](QWidget* w) {
        chooseStaff(w, staff);
        setYear(w, 2006);
        chooseMonth(w, 0);
        const std::vector<long long> rows = rowValues(scheduleList(w));
        ASSERT_EQ(rows, (std::vector<long long>{jan, nov}));
        const std::vector<std::string> columns = titles(scheduleList(w));
        // Taken after the first listing and right before the dialog, so that a default stored at
        // start-up or by the listing isn't blamed on the dialog.
        const std::string defaultScheme = storedDefault();
        takeMessages();

        // The other scheme chosen in the dialog, then the dialog cancelled.
        testsupport::whenWindowShown("FilterDialog", [](QWidget* f) {
            auto* schemes = named<QListWidget>(f, "列表_方案");
            for (int i = 0; i < schemes->count(); ++i)
                if (schemes->item(i)->text().contains(QString::fromUtf8("标题方案"))) schemes->setCurrentRow(i);
            named<QPushButton>(f, "按钮_取消")->click();
        });
        named<ui::ImageButton>(w, "超级按钮_筛选")->click();
        EXPECT_EQ(rowValues(scheduleList(w)), rows);
        EXPECT_EQ(titles(scheduleList(w)), columns);
        // The next listing still uses the scheme it used before.
        chooseMonth(w, 0);
        // Checked once more after a new listing: a scheme change kept in memory would not show in
        // the list left on screen, but would show here.
        EXPECT_EQ(rowValues(scheduleList(w)), rows);
        EXPECT_EQ(titles(scheduleList(w)), columns);
        EXPECT_EQ(storedDefault(), defaultScheme);
        EXPECT_TRUE(takeMessages().empty());
    });
}

// ---------------------------------------------------------------- paging strip
TEST_F(Browser, PagingButtonsMoveThroughTheListing) {
    addStaff("e1", "张三", "0065", "");
    for (int i = 0; i < 45; ++i) addEntry("e1", "2006年3月1日", "例会");
    const int pageSize = std::stoi(db.scalar("SELECT page_size FROM host_list_schemes WHERE scheme_number = 1"));
    // Rounds up, so a last page that is partly filled counts: with 20 rows a page, (45 + 19) / 20
    // = 3.
    const int pages = (45 + pageSize - 1) / pageSize;
    open([&](QWidget* w) {
        named<QLineEdit>(w, "编辑框_查询")->setText(QString::fromUtf8("例会"));
        named<ui::ImageButton>(w, "超级按钮_查询")->click();
        auto page = [&] { return u(ui::text(named(w, "标签_页"))); };
        EXPECT_EQ(page(), "1/" + std::to_string(pages));
        named<ui::ImageButton>(w, "超级按钮_下页")->click();
        EXPECT_EQ(page(), "2/" + std::to_string(pages));
        named<ui::ImageButton>(w, "超级按钮_尾页")->click();
        EXPECT_EQ(page(), std::to_string(pages) + "/" + std::to_string(pages));
        // On the last page there is nothing to go forward to, so the button must be disabled.
        EXPECT_FALSE(named(w, "超级按钮_下页")->isEnabled());
        named<ui::ImageButton>(w, "超级按钮_上页")->click();
        EXPECT_EQ(page(), std::to_string(pages - 1) + "/" + std::to_string(pages));
        named<ui::ImageButton>(w, "超级按钮_首页")->click();
        EXPECT_EQ(page(), "1/" + std::to_string(pages));
        // The index of the jump box counts from 0 and the pages from 1, so the last page has the
        // index pages - 1.
        choose(named<QComboBox>(w, "组合框_跳到"), pages - 1);
        EXPECT_EQ(page(), std::to_string(pages) + "/" + std::to_string(pages));
    });
}

// On the exposed window a 下页 click repaints the rows and what changed with
// them (the page label, the jump box's entry and the panel behind its rounded
// frame): never the window, the list's frame, header or scroll bars, the row
// label that kept its text or the buttons that kept their state.
TEST_F(Browser, NextPageRepaintsOnlyWhatChanged) {
    addStaff("e1", "张三", "0065", "");
    // 65 entries make four pages of 20, 20, 20 and 5 rows. Pages 2 and 3 are both full, and
    // neither is first or last, so going from one to the other changes neither the row label nor
    // the state of a button.
    for (int i = 0; i < 65; ++i) addEntry("e1", "2006年3月1日", "例会");
    open([&](QWidget* w) {
        named<QLineEdit>(w, "编辑框_查询")->setText(QString::fromUtf8("例会"));
        named<ui::ImageButton>(w, "超级按钮_查询")->click();
        auto* next = named<ui::ImageButton>(w, "超级按钮_下页");
        next->click();  // page 2: every paging button enabled, as on page 3
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Lets all paints still due from the opening and from page 2 happen before the recorder
        // starts; they would otherwise be counted as repaints of the click.
        w->repaint();
        QTest::qWait(20);
        auto* list = named<QTreeWidget>(w, "超级列表框_列表");
        testsupport::PaintRecorder paints;
        next->click();
        // Painting comes later from the event loop, so the test waits for the rows to be painted
        // and then a little longer, to catch a second or unwanted paint as well.
        QTRY_VERIFY(paints.painted.count(list->viewport()) > 0);
        QTest::qWait(20);
        paints.stop();

        EXPECT_EQ(u(ui::text(named(w, "标签_页"))), "3/4");
        // Exactly one paint: clearing the list and filling it again in separate steps could paint
        // the rows twice.
        EXPECT_EQ(paints.painted[list->viewport()], 1) << "the rows, once";
        EXPECT_GT(paints.painted.count(named(w, "标签_页")), 0u) << "the page label";
        const std::map<QObject*, std::string> unchanged = {
            {w, "the window"},
            {list, "the list's frame"},
            {list->header(), "the header"},
            {list->header()->viewport(), "the header's sections"},
            {list->verticalScrollBar(), "the vertical scroll bar"},
            {list->horizontalScrollBar(), "the horizontal scroll bar"},
            {named(w, "标签_行"), "the row label"},
            {named(w, "超级按钮_首页"), "首页"},
            {named(w, "超级按钮_上页"), "上页"},
            {next, "下页"},
            {named(w, "超级按钮_尾页"), "尾页"},
        };
        for (const auto& [widget, what] : unchanged) EXPECT_EQ(paints.painted.count(widget), 0u) << what;
    });
}

// Whoever changes a row of the listing between two paging clicks, the next
// page count and the next total are new and equal a direct COUNT(*).
TEST_F(Browser, CountStaysTrueWhenRowsChangeBetweenPagingClicks) {
    addCategory("D1", "研发部", "");  // item 0 of the tree: all staff
    const long long staff = addStaff("e1", "张三", "0065", "");
    addStaff("e2", "李四", "0066", "");
    // e1 starts with 45 entries in 2006. The five of e2 also lie in 2006, so giving one of them to
    // e1 brings it into the listing.
    for (int i = 0; i < 45; ++i) addEntry("e1", "2006年3月" + std::to_string(i % 28 + 1) + "日", "例会");
    for (int i = 0; i < 5; ++i) addEntry("e2", "2006年4月1日", "出差");
    // A second connection changes the rows without the module's knowledge, so a count the module
    // remembered is bound to be out of date.
    MYSQL* other = db.openAnotherConnection();
    // Sends a statement over the second connection, converted from this file's UTF-8 by g(). A
    // failing ASSERT returns from this lambda only, and the case continues.
    auto onOther = [&](const std::string& utf8) {
        const std::string sql = g(utf8);
        ASSERT_EQ(mysql_real_query(other, sql.data(), sql.size()), 0) << mysql_error(other);
    };
    // Has to state the same condition as the listing chosen below, e1 in the whole of 2006;
    // otherwise the two totals would differ without any fault in the paging.
    const std::string direct = "SELECT COUNT(*) FROM zg_rc WHERE `职工编号` = 'e1' AND `日志日期` LIKE '%2006年%'";
    const int pageSize = std::stoi(db.scalar("SELECT page_size FROM host_list_schemes WHERE scheme_number = 1"));
    struct Case {
        const char* what;
        std::function<void(QWidget*)> change;
    };
    // The changes add up from case to case: 45 entries become 46, then 39, 42, 40 and at last 39.
    // With 20 rows a page the page count goes 3, 2, 3, 2, 2, so several cases change the number of
    // pages as well as the total.
    const Case cases[] = {
        {"another connection inserts a matching entry",
         [&](QWidget*) { onOther("INSERT INTO zg_rc (`职工编号`, `日志日期`) VALUES ('e1', '2006年5月1日')"); }},
        {"another connection deletes matching entries",
         [&](QWidget*) { onOther("DELETE FROM zg_rc WHERE `职工编号` = 'e1' ORDER BY id LIMIT 7"); }},
        {"another connection moves an entry into the listing",
         [&](QWidget*) { onOther("UPDATE zg_rc SET `职工编号` = 'e1' WHERE `职工编号` = 'e2' LIMIT 3"); }},
        {"another connection moves entries out of the listing",
         [&](QWidget*) { onOther("UPDATE zg_rc SET `日志日期` = '2007年1月1日' WHERE `职工编号` = 'e1' LIMIT 2"); }},
        {"the module deletes the current entry",
         [&](QWidget* w) {
             QTreeWidget* list = scheduleList(w);
             ui::reportlist::setCurrentRow(list, 0);
             // Leaves row 0 as the one selected row as well as the current one, so the command
             // deletes a single entry.
             list->clearSelection();
             list->topLevelItem(0)->setSelected(true);
             // The answer is set before the click, because the question is asked while click(2),
             // the delete command, is still running.
             messages.answerNext(ui::kYes);
             named<ui::ToolBar>(w, "工具条")->click(2);
         }},
    };
    open([&](QWidget* w) {
        chooseStaff(w, staff);
        setYear(w, 2006);
        chooseMonth(w, 0);
        auto label = [&](const char* name) { return u(ui::text(named(w, name))); };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            named<ui::ImageButton>(w, "超级按钮_首页")->click();  // counted and remembered
            c.change(w);
            const int total = std::stoi(db.scalar(direct));
            const int pages = (total + pageSize - 1) / pageSize;
            // The click on 下页 below needs a second page; with one page the label could not become
            // "2/...".
            ASSERT_GE(pages, 2);
            named<ui::ImageButton>(w, "超级按钮_下页")->click();
            EXPECT_EQ(label("标签_页"), "2/" + std::to_string(pages));
            named<ui::ImageButton>(w, "超级按钮_首页")->click();
            EXPECT_EQ(label("标签_页"), "1/" + std::to_string(pages));
            EXPECT_EQ(label("标签_行"), std::to_string(pageSize) + "/" + std::to_string(total));
        }
    });
    takeMessages();
}

// The staff names of a search's first page belong to exactly the rows shown,
// row by row, however the server orders the result.
TEST_F(Browser, SearchNamesTheStaffOfExactlyTheRowsShown) {
    // Checks each name against a join made from the row's own id, so a name put beside the wrong
    // row is noticed even if the set of names is right.
    const char* names[] = {"张三", "李四", "王五", "赵六", "钱七"};
    for (int i = 0; i < 5; ++i) addStaff("e" + std::to_string(i), names[i], "0065", "");
    // Staff, date, title and content vary with different periods. All 60 titles contain 例会, so the
    // fuzzy search finds all. The exact one finds the 30 even entries by title and 10 odd ones by
    // content, 40 in all. Entry 4 belongs to e2, as 4 * 3 % 5 = 2, and entry 3 has no staff
    // number.
    for (int i = 0; i < 60; ++i)
        addEntry(i % 7 == 3 ? "" : "e" + std::to_string(i * 3 % 5), "2006年3月" + std::to_string(i % 28 + 1) + "日",
                 i % 2 ? "周例会" : "例会", i % 3 ? "" : "例会");
    for (bool fuzzy : {true, false}) {
        SCOPED_TRACE(fuzzy ? "fuzzy" : "exact");
        open([&](QWidget* w) {
            named<QCheckBox>(w, "选择框_是否模糊")->setChecked(fuzzy);
            named<QLineEdit>(w, "编辑框_查询")->setText(QString::fromUtf8("例会"));
            named<ui::ImageButton>(w, "超级按钮_查询")->click();
            QTreeWidget* list = scheduleList(w);
            // Without rows the loop below would check nothing and the test would pass for no
            // reason.
            ASSERT_GT(ui::reportlist::rowCount(list), 0);
            for (int row = 0; row < ui::reportlist::rowCount(list); ++row) {
                const std::string id = std::to_string(ui::reportlist::rowValue(list, row));
                // COALESCE turns the missing join of an entry without a staff number into an empty
                // text, which is what the cell has to show.
                EXPECT_EQ(u(ui::reportlist::cellText(list, row, 1)),
                          db.scalar("SELECT COALESCE((SELECT p.`姓名` FROM zg_rc z JOIN personnel_file p ON "
                                    "p.`员工编号` = z.`职工编号` WHERE z.id = " + id + "), '')"))
                    << "row " << row << ", entry " << id;
            }
        });
    }
}

// ---------------------------------------------------------------- layout
TEST_F(Browser, LayoutAfterTheInitialPassAndAfterAResize) {
    // The numbers follow the window from top to bottom. The window's size is asserted first,
    // because the later expectations are computed from it.
    open([&](QWidget* w) {
        const int W = w->width(), H = w->height();
        ASSERT_EQ(W, 794);
        ASSERT_EQ(H, 569);
        const int statusTop = named(w, "状态条1")->y();
        EXPECT_EQ(statusTop + named(w, "状态条1")->height(), H);
        // Defaults of group "009": banner 60 high, toolbar 55, search group 46, tree 180 wide.
        EXPECT_EQ(geometryOf(w, "图片框1"), (Geometry{0, 0, 800, 60}));
        EXPECT_EQ(geometryOf(w, "标签_小图"), (Geometry{800, 0, std::max(0, W - 800), 60}));
        EXPECT_EQ(geometryOf(w, "工具条"), (Geometry{8, 60, W, 55}));
        EXPECT_EQ(geometryOf(w, "分组框1"), (Geometry{8, 120, W - 16, 46}));
        // Measured inside the search group, which is W - 16 wide: 80 for the button and 8 for the
        // margin give 794 - 16 - 80 - 8 = 690.
        EXPECT_EQ(geometryOf(w, "超级按钮_筛选").left, W - 16 - 80 - 8);
        // The group ends at 120 + 46 = 166 and a gap of 5 leads to 171. The label is 20 high and
        // another gap of 5 puts the tree at 196.
        EXPECT_EQ(geometryOf(w, "标签_树型框"), (Geometry{8, 171, 72, 20}));
        // Tree height from the initial pass without "树型框高度": 65% of the
        // client height less the tree's design top.
        const int treeHeight = int(H * 0.65 - 176);
        // At a height of 569 this is 569 * 0.65 - 176 = 193.85, cut to 193. The bar then lies at
        // 389, the staff heading 5 lower at 394 and the staff list at 414.
        EXPECT_EQ(geometryOf(w, "树型框_部门"), (Geometry{8, 196, 180, treeHeight}));
        EXPECT_EQ(geometryOf(w, "分隔条_人员"), (Geometry{8, 196 + treeHeight, 180, 5}));
        EXPECT_EQ(geometryOf(w, "标签_人员列表").top, 201 + treeHeight);
        const int staffTop = 221 + treeHeight;
        // What is left below the tree, less a margin of 8, the date row of 20 and a gap of 5 above
        // that row.
        EXPECT_EQ(geometryOf(w, "超级列表框_职工列表"), (Geometry{8, staffTop, 180, statusTop - staffTop - 8 - 20 - 5}));
        EXPECT_EQ(geometryOf(w, "分隔条_纵向"), (Geometry{188, 196, 5, statusTop - 196 - 8}));
        // The date boxes are placed from the vertical bar leftwards: the day box ends at 188 and
        // so starts at 131, and the month box starts 64 + 3 further left, at 64. The year box gets
        // the remaining width of 34.
        EXPECT_EQ(geometryOf(w, "组合框_日"), (Geometry{188 - 57, statusTop - 8 - 20, 57, 20}));
        EXPECT_EQ(geometryOf(w, "组合框_月份").left, 188 - 57 - 64 - 3);
        EXPECT_EQ(geometryOf(w, "编辑框_年份").width, 188 - 57 - 64 - 3 - 8 - 22);
        // Starts at the right edge of the vertical bar, 188 + 5 = 193, and leaves 24 at the bottom
        // for the paging strip, which is 548 wide and set against the right margin.
        EXPECT_EQ(geometryOf(w, "超级列表框_列表"), (Geometry{193, 196, W - 193 - 8, statusTop - 196 - 8 - 24}));
        EXPECT_EQ(geometryOf(w, "外形框_外形"), (Geometry{W - 548 - 8, statusTop - 32, 548, 24}));

        // A larger window gives its extra room to the right and lower parts: toolbar, schedule
        // list and the place of the paging strip follow the new size.
        w->resize(1000, 700);
        testsupport::processEvents();
        const int statusTop2 = named(w, "状态条1")->y();
        EXPECT_EQ(statusTop2, 700 - named(w, "状态条1")->height());
        EXPECT_EQ(geometryOf(w, "工具条").width, 1000);
        // Computing it afresh at a height of 700 would give 279. The height is set by the initial
        // pass and kept, so a resize does not undo the user's division between tree and staff
        // list.
        EXPECT_EQ(geometryOf(w, "树型框_部门").height, treeHeight);  // kept by later passes
        EXPECT_EQ(geometryOf(w, "超级列表框_列表"), (Geometry{193, 196, 1000 - 193 - 8, statusTop2 - 196 - 8 - 24}));
        EXPECT_EQ(geometryOf(w, "外形框_外形").left, 1000 - 548 - 8);
        EXPECT_EQ(named<ui::StatusBar>(w, "状态条1")->panelWidth(1), 1000 / 3);

        // A schedule list narrower than the strip: the strip starts at the bar.
        w->resize(600, 500);
        testsupport::processEvents();
        // The strip's left edge is W - 548 - 8, which reaches the bar's right edge at a width of
        // 749. In a narrower window it would slide under the bar, so it stays at 193.
        EXPECT_EQ(geometryOf(w, "外形框_外形").left, 193);
    });
}

TEST_F(Browser, ConfiguredTreeHeightAndHiddenParts) {
    // One case per opening, with the configuration stored beforehand. The first three vary the
    // tree's height against the limit of 390: 50% gives 195, a plain number is taken as it is, and
    // 390 itself gives 419 - 25 = 394.
    struct Case {
        std::vector<std::pair<std::string, std::string>> configuration;  // group "009" items, then "010"
        const char* treeHeightSetting;
        int bannerHeight, toolBarHeight, groupHeight, treeWidth;
        int treeHeight;  // -1: not checked
        // With the tree shown the bar stands at 8 plus the tree's width, so " 250 ", whose blanks
        // are ignored, gives 258. With the tree hidden it stands at 0. The value "2" hides the
        // tree but leaves the toolbar at 55, and a banner height that is no number counts as 0.
        int barLeft;
    };
    // limit = design bar height 419 - 29 = 390
    const std::vector<Case> cases = {
        {{}, "50%", 60, 55, 46, 180, 195, 188},
        {{}, "100", 60, 55, 46, 180, 100, 188},
        {{}, "390", 60, 55, 46, 180, 394, 188},  // at the limit: bar height - 25
        {{{"树型框是否存在", "2"}, {"工具条是否存在", "2"}}, "", 60, 55, 46, 0, -1, 0},
        {{{"树型框是否存在", "0"}, {"界面图片是否存在", "0"}, {"查询分组框是否存在", "0"}, {"工具条高度", "30"}},
         "",
         0,
         30,
         0,
         0,
         -1,
         0},
        {{{"树型框存在宽度", " 250 "}, {"工具条是否存在", "0"}, {"界面图片存在高度", "abc"}}, "", 0, 0, 46, 250, -1, 258},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.treeHeightSetting);
        // REPLACE overwrites items of the same name only, so without this a tree hidden in one
        // case would stay hidden in the next.
        db.exec("DELETE FROM host_configuration WHERE group_code IN ('009', '010')");
        for (const auto& [item, value] : c.configuration) setConfiguration("009", item, value);
        setConfiguration("010", "树型框高度", c.treeHeightSetting);
        open([&](QWidget* w) {
            EXPECT_EQ(geometryOf(w, "图片框1").height, c.bannerHeight);
            // The toolbar starts where the banner ends, so it moves up to 0 when the banner is
            // hidden.
            EXPECT_EQ(geometryOf(w, "工具条"), (Geometry{8, c.bannerHeight, w->width(), c.toolBarHeight}));
            EXPECT_EQ(geometryOf(w, "分组框1").height, c.groupHeight);
            EXPECT_EQ(geometryOf(w, "树型框_部门").width, c.treeWidth);
            if (c.treeHeight >= 0) {
                EXPECT_EQ(geometryOf(w, "树型框_部门").height, c.treeHeight);
            }
            EXPECT_EQ(geometryOf(w, "分隔条_纵向").left, c.barLeft);
            EXPECT_EQ(geometryOf(w, "超级列表框_列表").left, c.barLeft + 5);
        });
    }
}

TEST_F(Browser, SplitBarsKeepTheirLimits) {
    // Moves both bars beyond their limits and checks that they stop and that the controls beside
    // them follow. The vertical bar stays between 0 and W - 200; the horizontal one has
    // configurable limits.
    struct Case {
        const char* moves;  // "分隔条是否移动"
        const char* low;    // "纵向分隔条最小值"
        const char* high;   // "纵向分隔条最大值"
    };
    for (const Case& c : std::vector<Case>{{"", "30%", ""}, {"1", "", "40"}, {"0", "", ""}, {"", "99999", "99999"}}) {
        SCOPED_TRACE(std::string(c.moves) + "|" + c.low + "|" + c.high);
        // All three items are written in each round, also when empty, so that nothing is left over
        // from the case before.
        setConfiguration("010", "分隔条是否移动", c.moves);
        setConfiguration("010", "纵向分隔条最小值", c.low);
        setConfiguration("010", "纵向分隔条最大值", c.high);
        // Only "0" among the tried values locks the bars; an empty setting leaves them movable, as
        // "1" does.
        const bool moves = std::string(c.moves) != "0";
        open([&](QWidget* w) {
            auto* vertical = named<ui::SplitBar>(w, "分隔条_纵向");
            auto* horizontal = named<ui::SplitBar>(w, "分隔条_人员");
            const int W = w->width();
            const Geometry before = geometryOf(w, "超级列表框_列表");
            const int treeTop = geometryOf(w, "树型框_部门").top;
            // The lowest place for the horizontal bar: its own 5 pixels and the staff heading of
            // 20 must still fit above the year box, even when the staff list has no height left.
            const int room = geometryOf(w, "编辑框_年份").top - 20 - 5;

            vertical->moveTo(300);
            if (!moves) {
                EXPECT_EQ(geometryOf(w, "分隔条_纵向").left, 188);
                EXPECT_EQ(geometryOf(w, "超级列表框_列表"), before);
                horizontal->moveTo(treeTop + 50);
                EXPECT_EQ(geometryOf(w, "分隔条_人员").top, treeTop + int(0.65 * w->height() - 176));
                // Ends the lambda and not the test. open() still closes the window, and the loop
                // goes on to the next case.
                return;
            }
            EXPECT_EQ(geometryOf(w, "分隔条_纵向").left, 300);
            // The tree begins at 8, so a bar at 300 leaves it 292. The list starts behind the 5
            // pixels of the bar, at 305, and loses on the left what the tree gained.
            EXPECT_EQ(geometryOf(w, "树型框_部门").width, 292);
            EXPECT_EQ(geometryOf(w, "超级列表框_职工列表").width, 292);
            EXPECT_EQ(geometryOf(w, "超级列表框_列表").left, 305);
            EXPECT_EQ(geometryOf(w, "超级列表框_列表").width, W - 305 - 8);
            EXPECT_EQ(geometryOf(w, "组合框_日").left, 300 - 57);
            // A position left of the window counts as 0. The tree's width must then be 0 and not 0
            // - 8, and the year box, which gets what the other date boxes leave, has no room and
            // is hidden.
            vertical->moveTo(-20);
            EXPECT_EQ(geometryOf(w, "分隔条_纵向").left, 0);
            EXPECT_EQ(geometryOf(w, "树型框_部门").width, 0);
            EXPECT_FALSE(named(w, "编辑框_年份")->isVisible());
            // At the other end 200 pixels stay reserved for the right side, and the year box has
            // to come back once there is room.
            vertical->moveTo(W);
            EXPECT_EQ(geometryOf(w, "分隔条_纵向").left, W - 200);
            EXPECT_TRUE(named(w, "编辑框_年份")->isVisible());

            // Here "30%" is expected to act as 30 pixels, unlike the tree height setting, where
            // 50% is half of the limit. The 99999 of the last case lies beyond the room there is
            // and is treated as no limit.
            const int low = std::string(c.low) == "30%" ? 30 : 0;  // a minimum beyond room counts as 0
            const int high = std::string(c.high) == "40" ? 40 : 0;
            // Asks for a tree height of 5. With the minimum of 30 the bar stops at 30, and without
            // one it goes to 5 as asked.
            horizontal->moveTo(treeTop + 5);
            EXPECT_EQ(geometryOf(w, "分隔条_人员").top, treeTop + std::max(5, low));
            EXPECT_EQ(geometryOf(w, "树型框_部门").height, std::max(5, low));
            // Far below the window, so the bar must stop at the lowest place, or 40 above it when
            // that maximum is configured.
            horizontal->moveTo(10000);
            EXPECT_EQ(geometryOf(w, "分隔条_人员").top, room - high);
            const Geometry staff = geometryOf(w, "超级列表框_职工列表");
            EXPECT_EQ(staff.top, room - high + 5 + 20);
            // The staff list keeps its bottom above the date row; at the lowest
            // bar position nothing of it is left.
            EXPECT_EQ(staff.height, std::max(0, named(w, "状态条1")->y() - 8 - 20 - 5 - staff.top));
            // Moving back up by 100 must give the staff list its height again: it starts 25 below
            // the bar, 5 for the bar and 20 for the heading, and keeps its lower end.
            horizontal->moveTo(room - high - 100);
            EXPECT_EQ(geometryOf(w, "超级列表框_职工列表").height, named(w, "状态条1")->y() - 8 - 20 - 5 - (room - high - 100 + 25));
        });
    }
}

// ---------------------------------------------------------------- empty list and lost server
// Whenever the list is emptied the paging strip shows the empty state: no
// label claims rows that are not on screen.
TEST_F(Browser, PagingStripShowsTheEmptyStateWheneverTheListIsEmptied) {
    addStaff("e1", "张三", "0065", "");
    for (int i = 0; i < 45; ++i) addEntry("e1", "2006年3月" + std::to_string(i % 28 + 1) + "日", "例会");
    open([&](QWidget* w) {
        // Joins both labels, as they have to change together: the page label alone could be right
        // while the row label still names the old total.
        auto labels = [&] { return u(ui::text(named(w, "标签_页"))) + " " + u(ui::text(named(w, "标签_行"))); };
        // After start-up: the initial listing had 45 rows, the staff member has
        // none this year.
        EXPECT_EQ(ui::reportlist::rowCount(scheduleList(w)), 0);
        EXPECT_EQ(labels(), "0/0 0/0");
        // A search fills it; choosing a year without entries empties it again.
        named<QLineEdit>(w, "编辑框_查询")->setText(QString::fromUtf8("例会"));
        named<ui::ImageButton>(w, "超级按钮_查询")->click();
        EXPECT_GT(ui::reportlist::rowCount(scheduleList(w)), 0);
        EXPECT_NE(labels(), "0/0 0/0");
        // Changing the year leaves the search and returns to the listing by date, which finds
        // nothing for 2007.
        named<QSpinBox>(w, "编辑框_年份")->setValue(2007);
        EXPECT_EQ(ui::reportlist::rowCount(scheduleList(w)), 0);
        EXPECT_EQ(labels(), "0/0 0/0");
    });
}

// An action on a connection that is lost and cannot be restored: the host's
// one connection message says so, however often the action is tried, and the
// list never shows an empty result with 0/0 as if nothing matched. Paging,
// sorting or F5 on the listing shown leave it as it was; a new choice (staff
// member, date, search) that cannot be read shows no rows of the last one
// under it: the list is empty, the strip says "未能读取", and the choice
// stays, so that F5 lists it once the server is back.
TEST_F(Browser, AFailedActionNeverShowsAnEmptyListAsAResult) {
    addCategory("01", "总公司", "");
    const long long e1 = addStaff("e1", "张三", "0065", "");
    const long long e2 = addStaff("e2", "李四", "0066", "");
    for (int i = 0; i < 45; ++i) addEntry("e1", "2006年3月" + std::to_string(i % 28 + 1) + "日", "例会");
    addEntry("e1", "2006年4月2日", "周报");
    for (int i = 0; i < 2; ++i) addEntry("e2", "2006年3月9日", "出差");
    MYSQL* admin = db.openAnotherConnection();
    struct Strip {
        std::string page, row;
        bool next;
        bool operator==(const Strip&) const = default;
    };
    const Strip shown{"1/3", "20/45", true}, failed{"未能读取", "未能读取", false};
    struct Case {
        const char* what;
        std::function<void(QWidget*)> act;  // tried twice in one action
        bool kept;                          // the list and the strip as they were
        Strip after;                        // after F5 with the server back
        int rowsAfter;
    };
    auto pressF5 = [](QWidget* w) { QTest::keySequence(w, QKeySequence(Qt::Key_F5)); };
    const Case cases[] = {
        {"下页", [](QWidget* w) { named<ui::ImageButton>(w, "超级按钮_下页")->click(); }, true, shown, 20},
        {"jump to page 3", [](QWidget* w) { choose(named<QComboBox>(w, "组合框_跳到"), 2); }, true, shown, 20},
        {"sort by a heading", [](QWidget* w) { clickHeading(scheduleList(w), 1); }, true, shown, 20},
        {"F5", pressF5, true, shown, 20},
        {"another staff member", [e2](QWidget* w) { chooseStaff(w, e2); }, false, {"1/1", "2/2", false}, 2},
        {"another month", [](QWidget* w) { chooseMonth(w, 4); }, false, {"1/1", "1/1", false}, 1},
        {"search",
         [](QWidget* w) {
             named<QLineEdit>(w, "编辑框_查询")->setText(QString::fromUtf8("例会"));
             named<ui::ImageButton>(w, "超级按钮_查询")->click();
         },
         false, shown, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open([&](QWidget* w) {
            QTreeWidget* list = scheduleList(w);
            auto strip = [&] {
                return Strip{u(ui::text(named(w, "标签_页"))), u(ui::text(named(w, "标签_行"))),
                             named(w, "超级按钮_下页")->isEnabled()};
            };
            setYear(w, 2006);
            chooseStaff(w, e1);
            chooseMonth(w, 3);
            ASSERT_EQ(strip(), shown);
            const std::vector<long long> rows = rowValues(list);
            const int columns = list->columnCount();
            const int staffRow = ui::reportlist::currentRow(staffList(w));
            w->activateWindow();
            QApplication::setActiveWindow(w);
            testsupport::processEvents();
            takeMessages();

            hostdb::setBeforeRestore(db.mysql(), [](std::string* why) {
                *why = g("服务器不在");
                return false;
            });
            const std::string kill = "KILL " + std::to_string(mysql_thread_id(db.mysql()));
            ASSERT_EQ(mysql_query(admin, kill.c_str()), 0);
            c.act(w);
            c.act(w);
            const auto said = takeMessages();
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find("无法恢复：服务器不在"), std::string::npos) << said[0];
            if (c.kept) {
                EXPECT_EQ(rowValues(list), rows);
                EXPECT_EQ(strip(), shown);
                EXPECT_EQ(named<QComboBox>(w, "组合框_跳到")->currentText().toStdString(), "1");
                EXPECT_FALSE(scheduleList(w)->header()->isSortIndicatorShown());
            } else {
                EXPECT_EQ(ui::reportlist::rowCount(list), 0);
                EXPECT_EQ(strip(), failed);
                EXPECT_EQ(named<QComboBox>(w, "组合框_跳到")->count(), 0);
            }
            EXPECT_EQ(list->columnCount(), columns) << "no staff-name column for a search not read";

            // The choice stays: with the server back, F5 lists what is chosen.
            hostdb::setBeforeRestore(db.mysql(), nullptr);
            testsupport::processEvents();
            pressF5(w);
            takeMessages();  // the connection restored
            EXPECT_EQ(strip(), c.after);
            EXPECT_EQ(ui::reportlist::rowCount(list), c.rowsAfter);
            EXPECT_EQ(ui::reportlist::currentRow(staffList(w)) == staffRow, std::string(c.what) != "another staff member");
            EXPECT_EQ(ui::combo::currentIndex(named<QComboBox>(w, "组合框_月份")), std::string(c.what) == "another month" ? 4 : 3);
            if (std::string(c.what) == "search") {
                EXPECT_EQ(list->columnCount(), columns + 1) << "the staff names of the search";
                EXPECT_EQ(u(ui::reportlist::cellText(list, 0, 1)), "张三");
            }
        });
        hostdb::setBeforeRestore(db.mysql(), nullptr);
    }
    std::string error;
    EXPECT_TRUE(hostdb::linkOf(db.mysql())->restore(&error)) << u(error);
}

// A statement the server refuses (the table has gone): paging keeps the page
// shown, a new listing says it could not be read.
TEST_F(Browser, ARefusedListingLeavesThePageOrSaysItCouldNotBeRead) {
    addCategory("01", "总公司", "");
    const long long e1 = addStaff("e1", "张三", "0065", "");
    for (int i = 0; i < 45; ++i) addEntry("e1", "2006年3月" + std::to_string(i % 28 + 1) + "日", "例会");
    open([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        auto labels = [&] { return u(ui::text(named(w, "标签_页"))) + " " + u(ui::text(named(w, "标签_行"))); };
        setYear(w, 2006);
        chooseStaff(w, e1);
        chooseMonth(w, 3);
        const std::vector<long long> rows = rowValues(list);
        takeMessages();
        // Renaming the table makes the listing statements fail while the connection itself stays
        // up, which separates this case from the lost server above.
        db.exec("RENAME TABLE zg_rc TO zg_rc_away");
        named<ui::ImageButton>(w, "超级按钮_下页")->click();
        EXPECT_EQ(rowValues(list), rows);
        EXPECT_EQ(labels(), "1/3 20/45");
        // A new choice, unlike the paging click before it, may not keep the old rows, as March's
        // entries would stand under April.
        chooseMonth(w, 4);
        EXPECT_EQ(ui::reportlist::rowCount(list), 0);
        EXPECT_EQ(labels(), "未能读取 未能读取");
        const auto said = takeMessages();
        // The table gets its name back while the window is still open, so that closing it finds
        // the database as usual.
        db.exec("RENAME TABLE zg_rc_away TO zg_rc");
        for (const std::string& text : said) EXPECT_EQ(text.find("0/0"), std::string::npos) << text;
    });
}

// A month listing after another month listing replaces the rows in place: it
// paints the list's rows, not the list's frame, its scroll bar or the
// BrowserWindow behind it. The window is painted only behind the two date
// boxes the choice changed (a combo box is not opaque).
TEST_F(Browser, AListingRepaintsTheRowsNotTheWindow) {
    addCategory("01", "总公司", "");
    const long long e1 = addStaff("e1", "张三", "0065", "");
    // March has 45 entries and April 30, so both fill a first page of 20 and have a second one.
    // The scroll bar and the paging buttons have no reason to change, and a repaint of them would
    // be unnecessary.
    for (int i = 0; i < 45; ++i) addEntry("e1", "2006年3月" + std::to_string(i % 28 + 1) + "日", "例会");
    for (int i = 0; i < 30; ++i) addEntry("e1", "2006年4月" + std::to_string(i % 28 + 1) + "日", "周报");
    open([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        setYear(w, 2006);
        chooseStaff(w, e1);
        chooseMonth(w, 3);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Settles the paints of the opening and of the March listing, which would otherwise be
        // recorded as belonging to the change to April.
        testsupport::processEvents();
        testsupport::PaintRecorder paints;
        chooseMonth(w, 4);
        QTRY_VERIFY(paints.painted.count(list->viewport()) > 0);
        testsupport::processEvents();
        paints.stop();
        EXPECT_EQ(u(ui::text(named(w, "标签_行"))), "20/30");
        EXPECT_EQ(u(ui::reportlist::cellText(list, 0, 5)), "周报");
        const QRegion dateBoxes = QRegion(named(w, "组合框_月份")->geometry()) + named(w, "组合框_日")->geometry();
        // Takes the two boxes away from the area painted on the window; nothing may remain. A
        // clear and refill of the list would have exposed more of the window than that.
        EXPECT_TRUE(paints.regions[w].subtracted(dateBoxes).isEmpty()) << "the BrowserWindow beyond the date boxes";
        EXPECT_EQ(paints.painted.count(list), 0u) << "the list's frame";
        EXPECT_EQ(paints.painted.count(list->verticalScrollBar()), 0u) << "the scroll bar";
        EXPECT_EQ(paints.painted.count(named(w, "超级按钮_下页")), 0u) << "a paging button that stays enabled";
    });
}

// ---------------------------------------------------------------- minimum size
// Controls that overlap a sibling or have no room left, at the window's
// current size: siblings inside the window, the search group and the paging
// strip are compared with each other. `designed` holds the pairs that overlap
// by design (and the controls that have no room by design) at the first size.
std::vector<std::string> crowdedControls(QWidget* w, std::set<std::string>* designed) {
    // Looks at three parents in turn and compares the named, visible children of each with their
    // siblings. Positions are relative to the parent, so controls of different parents are not
    // compared.
    std::vector<std::string> found;
    for (QWidget* parent : {w, named(w, "分组框1"), named(w, "外形框_外形")}) {
        std::vector<QWidget*> shown;
        // Dialogs and other windows, hidden controls and those without a name are left out; the
        // last could not be named in a finding. isVisibleTo asks whether a control would be
        // visible if the window is.
        for (QObject* o : parent->children())
            if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow() && c->isVisibleTo(w) && !c->objectName().isEmpty())
                shown.push_back(c);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // A list shows its heading and at least three rows whole.
            if (auto* list = qobject_cast<QTreeWidget*>(shown[i]); list && list->topLevelItemCount() >= 3 &&
                                                                    list->visualItemRect(list->topLevelItem(2)).bottom() >=
                                                                        list->viewport()->height())
                found.push_back(u(gbk::fromQString(shown[i]->objectName())) + " shows fewer than three rows");
            // A control has room if its rectangle is not empty and lies wholly inside its parent.
            // The inner loop starts at i + 1, so a pair is reported once and no control is
            // compared with itself.
            const QRect a = shown[i]->geometry();
            if (a.isEmpty() || !parent->rect().contains(a)) found.push_back(u(gbk::fromQString(shown[i]->objectName())) + " has no room");
            for (std::size_t k = i + 1; k < shown.size(); ++k)
                if (a.intersects(shown[k]->geometry()))
                    found.push_back(u(gbk::fromQString(shown[i]->objectName())) + " overlaps " +
                                    u(gbk::fromQString(shown[k]->objectName())));
        }
    }
    // While designed is empty, all findings pass; afterwards only those that were not there at the
    // first size. The comparison is by text, so one more overlap of the same control with another
    // sibling is still new.
    std::vector<std::string> news;
    for (const std::string& f : found)
        if (designed->empty() || !designed->count(f)) news.push_back(f);
    // The first call records the findings as the baseline. The empty string is added so that the
    // set isn't empty even if nothing was found; otherwise the second call would take itself for
    // the first and accept what it finds.
    if (designed->empty()) {
        designed->insert(found.begin(), found.end());
        designed->insert("");
    }
    return news;
}

TEST_F(Browser, MinimumSizeIsTheSmallestAtWhichNoControlOverlapsAnother) {
    addCategory("01", "总公司", "");
    // Four people, because the rule of three visible rows applies to lists that have at least
    // three; a shorter staff list would not be examined.
    for (const char* number : {"e1", "e2", "e3", "e4"}) addStaff(number, "张三", "0065", "01");
    open([&](QWidget* w) {
        // The staff list shows the department's staff.
        ui::treeview::select(tree(w), 0);
        testsupport::processEvents();
        ASSERT_GE(ui::reportlist::rowCount(staffList(w)), 3);
        std::set<std::string> designed;
        // Has to be the first call and at the opening size, since it decides what counts as
        // intended in all later calls.
        crowdedControls(w, &designed);  // as designed, at the opening size
        const QSize minimum = w->minimumSize();
        // resize() does not go below the minimum size, so the minimum is lifted for the
        // measurement and set again afterwards. Without that, the sizes one pixel smaller could
        // not be tried.
        auto crowdedAt = [&](QSize size) {
            w->setMinimumSize(0, 0);
            w->resize(size);
            testsupport::processEvents();
            const std::vector<std::string> crowded = crowdedControls(w, &designed);
            w->setMinimumSize(minimum);
            return crowded;
        };
        ASSERT_GT(minimum.width(), 0);
        EXPECT_EQ(crowdedAt(minimum), std::vector<std::string>());
        // A larger window must be free of new overlaps too, as controls are placed both from the
        // left and from the right edge.
        EXPECT_EQ(crowdedAt({minimum.width() + 300, minimum.height() + 200}), std::vector<std::string>());
        // One pixel less either way and something overlaps or has no room.
        EXPECT_NE(crowdedAt({minimum.width() - 1, minimum.height()}), std::vector<std::string>());
        EXPECT_NE(crowdedAt({minimum.width(), minimum.height() - 1}), std::vector<std::string>());
        // The user cannot make it smaller (640 x 420 lost the staff list).
        w->resize(640, 420);
        testsupport::processEvents();
        // With the minimum in force again, the request is raised to it in both directions, so the
        // minimum is at least 640 by 420.
        EXPECT_EQ(w->size(), minimum);
        EXPECT_EQ(crowdedControls(w, &designed), std::vector<std::string>());
    });
}

// ---------------------------------------------------------------- order
// The rows in list order, as the list shows them (not sorted here).
std::vector<long long> rowsInOrder(QTreeWidget* list) {
    std::vector<long long> values;
    for (int row = 0; row < ui::reportlist::rowCount(list); ++row) values.push_back(ui::reportlist::rowValue(list, row));
    return values;
}

// 23 entries of one month, inserted out of date order (1月18日 before 1月3日
// as text), over two pages of 20: every listing pages them by date, then
// start time, then id; a heading click sorts the whole result on the server.
TEST_F(Browser, ListsInDateOrderAcrossPagesAndSortsByAHeading) {
    addCategory("01", "总公司", "");
    const long long staff = addStaff("e1", "张三", "0065", "");
    struct Entry {
        int day;
        std::string start;
        long long id = 0;
    };
    std::vector<Entry> entries;
    for (int day : {18, 3, 25, 1, 10, 2, 30, 11, 20, 5, 12, 31, 4, 22, 9, 15, 7, 28, 6, 14, 21})
        entries.push_back({day, "09:00"});
    entries.push_back({3, "08:00"});  // the same day, earlier
    entries.push_back({3, "08:00"});  // the same day and time: by id
    const char* titles = "QWERTYUIOPASDFGHJKLZXCV";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string date = "2026年1月" + std::to_string(entries[i].day) + "日";
        entries[i].id = addEntry("e1", date, std::string(1, titles[i]));
        db.exec("UPDATE zg_rc SET `开始时间` = '" + entries[i].start + "' WHERE id = " +
                std::to_string(entries[i].id));
    }
    std::vector<Entry> byDate = entries;
    std::stable_sort(byDate.begin(), byDate.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.day, a.start) < std::tie(b.day, b.start) ||
               (std::tie(a.day, a.start) == std::tie(b.day, b.start) && a.id < b.id);
    });
    std::vector<long long> dateOrder;
    for (const Entry& e : byDate) dateOrder.push_back(e.id);
    std::vector<long long> titleOrder;  // the titles are distinct letters
    {
        std::vector<std::pair<char, long long>> t;
        for (std::size_t i = 0; i < entries.size(); ++i) t.push_back({titles[i], entries[i].id});
        std::sort(t.begin(), t.end());
        for (const auto& p : t) titleOrder.push_back(p.second);
    }
    auto reversed = [](std::vector<long long> v) { return std::vector<long long>(v.rbegin(), v.rend()); };
    auto both = [](const std::vector<long long>& v) { return std::make_pair(
        std::vector<long long>(v.begin(), v.begin() + 20), std::vector<long long>(v.begin() + 20, v.end())); };

    open([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        auto pages = [&] {
            std::pair<std::vector<long long>, std::vector<long long>> seen;
            seen.first = rowsInOrder(list);
            named<ui::ImageButton>(w, "超级按钮_下页")->click();
            seen.second = rowsInOrder(list);
            named<ui::ImageButton>(w, "超级按钮_首页")->click();
            return seen;
        };
        auto headingOf = [&](const char* title) { return ::headingOf(list, title); };
        auto clickHeading = [&](const char* title) { ::clickHeading(list, headingOf(title)); };

        chooseStaff(w, staff);
        setYear(w, 2026);
        chooseMonth(w, 1);
        EXPECT_EQ(pages(), both(dateOrder));
        EXPECT_FALSE(list->header()->isSortIndicatorShown());
        // The jump box's page 2 is the same second page.
        choose(named<QComboBox>(w, "组合框_跳到"), 1);
        EXPECT_EQ(rowsInOrder(list), both(dateOrder).second);
        named<ui::ImageButton>(w, "超级按钮_首页")->click();

        struct Click {
            const char* heading;
            std::vector<long long> order;
            Qt::SortOrder indicator;
        };
        for (const Click& k : std::vector<Click>{{"日程标题", titleOrder, Qt::AscendingOrder},
                                                 {"日程标题", reversed(titleOrder), Qt::DescendingOrder},
                                                 {"日程日期", dateOrder, Qt::AscendingOrder},
                                                 {"日程日期", reversed(dateOrder), Qt::DescendingOrder}}) {
            SCOPED_TRACE(std::string(k.heading) + (k.indicator == Qt::AscendingOrder ? " ascending" : " descending"));
            clickHeading(k.heading);
            EXPECT_EQ(pages(), both(k.order));
            EXPECT_TRUE(list->header()->isSortIndicatorShown());
            EXPECT_EQ(list->header()->sortIndicatorSection(), headingOf(k.heading));
            EXPECT_EQ(list->header()->sortIndicatorOrder(), k.indicator);
        }
        // A new listing starts in date order again.
        clickHeading("日程标题");
        chooseMonth(w, 1);
        EXPECT_EQ(pages(), both(dateOrder));
        EXPECT_FALSE(list->header()->isSortIndicatorShown());

        // The search over everyone, with its staff names, in the same order.
        named<QLineEdit>(w, "编辑框_查询")->setText(QString::fromUtf8("2026年1月"));
        named<ui::ImageButton>(w, "超级按钮_查询")->click();
        EXPECT_EQ(rowsInOrder(list), both(dateOrder).first);
        EXPECT_EQ(column(list, 1), std::vector<std::string>(20, "张三"));
        clickHeading("日程标题");
        EXPECT_EQ(rowsInOrder(list), both(titleOrder).first);
        EXPECT_EQ(column(list, 1), std::vector<std::string>(20, "张三"));
        EXPECT_EQ(list->header()->sortIndicatorSection(), headingOf("日程标题"));
    });
}

// Clicks on the headings with the mouse, as a user gives them: a second click
// on a heading reverses the order, a click on another heading sorts by that
// one ascending, and the indicator shows the order the rows come in, across
// paging, a new listing and a search.
TEST_F(Browser, HeadingClicksSortBothWaysAndTheIndicatorShowsTheOrder) {
    addCategory("01", "总公司", "");
    const long long staff = addStaff("e1", "张三", "0065", "");
    // 23 entries on 23 days over two pages of 20; the titles, distinct
    // letters, order them otherwise.
    const std::string titles = "QWERTYUIOPASDFGHJKLZXCV";
    std::vector<long long> dateOrder;
    std::vector<std::pair<char, long long>> byTitle;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        dateOrder.push_back(addEntry("e1", "2026年1月" + std::to_string(i + 1) + "日", std::string(1, titles[i])));
        byTitle.push_back({titles[i], dateOrder.back()});
    }
    std::sort(byTitle.begin(), byTitle.end());
    std::vector<long long> titleOrder;
    for (const auto& t : byTitle) titleOrder.push_back(t.second);
    auto firstPage = [](std::vector<long long> order, bool reversed) {
        if (reversed) std::reverse(order.begin(), order.end());
        order.resize(20);
        return order;
    };

    // A step is a heading's title, or one of "下页", "listing" (a new listing
    // of the same month) and "search" (a search over everyone).
    struct Case {
        std::vector<std::string> steps;
        const char* sortedBy;  // the heading that shows the indicator, nullptr for none (date order)
        bool descending;
    };
    const std::vector<Case> cases = {
        {{"日程标题"}, "日程标题", false},
        {{"日程标题", "日程标题"}, "日程标题", true},
        {{"日程标题", "日程标题", "日程标题"}, "日程标题", false},
        {{"日程日期"}, "日程日期", false},
        {{"日程日期", "日程日期"}, "日程日期", true},
        {{"日程日期", "日程日期", "日程日期"}, "日程日期", false},
        {{"日程标题", "日程日期"}, "日程日期", false},
        {{"日程标题", "日程标题", "日程日期"}, "日程日期", false},
        {{"日程日期", "日程日期", "日程标题"}, "日程标题", false},
        {{"日程标题", "日程日期", "日程标题"}, "日程标题", false},
        {{"下页", "日程标题"}, "日程标题", false},
        {{"日程标题", "下页", "日程标题"}, "日程标题", true},
        {{"日程标题", "日程标题", "下页", "日程标题"}, "日程标题", false},
        {{"日程标题", "listing"}, nullptr, false},
        {{"日程标题", "日程标题", "listing", "日程标题"}, "日程标题", false},
        {{"日程日期", "listing", "日程日期"}, "日程日期", false},
        {{"search", "日程标题", "日程标题"}, "日程标题", true},
        // The staff names of a search are not in the result: their heading
        // sorts nothing and the indicator stays where it was.
        {{"search", "日程标题", "职工名称"}, "日程标题", false},
        {{"日程标题", "search", "日程标题"}, "日程标题", false},
    };
    open([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        QHeaderView* header = list->header();
        chooseStaff(w, staff);
        setYear(w, 2026);
        for (const Case& c : cases) {
            std::string what;
            for (const std::string& step : c.steps) what += (what.empty() ? "" : ", ") + step;
            SCOPED_TRACE(what);
            chooseMonth(w, 1);  // each case begins with a new listing
            bool searched = false;
            for (const std::string& step : c.steps) {
                if (step == "下页") {
                    named<ui::ImageButton>(w, "超级按钮_下页")->click();
                    ASSERT_EQ(u(ui::text(named(w, "标签_页"))), "2/2");
                } else if (step == "listing") {
                    chooseMonth(w, 1);
                    searched = false;
                } else if (step == "search") {
                    named<QLineEdit>(w, "编辑框_查询")->setText(QString::fromUtf8("2026年1月"));
                    named<ui::ImageButton>(w, "超级按钮_查询")->click();
                    searched = true;
                } else {
                    clickHeading(list, headingOf(list, step));
                }
            }
            const bool byTitleShown = c.sortedBy && std::string(c.sortedBy) == "日程标题";
            EXPECT_EQ(rowsInOrder(list), firstPage(byTitleShown ? titleOrder : dateOrder, c.descending));
            EXPECT_EQ(u(ui::text(named(w, "标签_页"))), "1/2");
            if (c.sortedBy) {
                EXPECT_TRUE(header->isSortIndicatorShown());
                EXPECT_EQ(header->sortIndicatorSection(), headingOf(list, c.sortedBy));
                EXPECT_EQ(header->sortIndicatorOrder(), c.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            } else {
                EXPECT_FALSE(header->isSortIndicatorShown());
            }
            if (searched) {
                EXPECT_EQ(column(list, 1), std::vector<std::string>(20, "张三"));
            }
        }
    });
}

// The year box takes typed digits within its range; Ctrl+T lists today's
// month with today's entry selected. "Today" is the server's time as it is at
// that moment: the window opens on 31 December 2026 a second before midnight
// and is used after it, where the status bar and Ctrl+T go to 1 January 2027.
TEST_F(Browser, YearIsTypedAndCtrlTFindsTodayAlsoAfterMidnight) {
    addCategory("01", "总公司", "");
    const long long staff = addStaff("e1", "张三", "0065", "");
    const long long old = addEntry("e1", "2005年3月8日", "旧的");
    addEntry("e1", "2026年12月31日", "年末");
    const long long other = addEntry("e1", "2027年1月2日", "别的一天");
    const long long newYear = addEntry("e1", "2027年1月1日", "元旦");
    oa::clock::setNow(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 500)));
    struct ResetClock {
        ~ResetClock() { oa::clock::reset(); }
    } resetClock;
    open([&](QWidget* w) {
        auto* statusBar = named<ui::StatusBar>(w, "状态条1");
        EXPECT_EQ(u(statusBar->panelText(2)), "当前时间：   2026年12月31日  ");
        chooseStaff(w, staff);
        chooseMonth(w, 0);
        auto* year = named<QSpinBox>(w, "编辑框_年份");
        auto* typed = year->findChild<QLineEdit*>();
        ASSERT_TRUE(typed);
        EXPECT_FALSE(typed->isReadOnly());
        struct Case {
            const char* keys;
            int year;  // what the box holds after Enter
        };
        for (const Case& k : {Case{"2005", 2005}, Case{"1800", 2005}, Case{"abc", 2005}}) {
            SCOPED_TRACE(k.keys);
            typed->selectAll();
            QTest::keyClicks(typed, QString::fromUtf8(k.keys));
            QTest::keyClick(typed, Qt::Key_Return);
            EXPECT_EQ(year->value(), k.year);
            EXPECT_EQ(rowValues(scheduleList(w)), std::vector<long long>{old});
        }

        // Past midnight the status bar shows the new day by itself.
        EXPECT_TRUE(testsupport::waitUntil([&] { return u(statusBar->panelText(2)) == "当前时间：   2027年1月1日  "; },
                                           15000))
            << u(statusBar->panelText(2));

        // Keys reach the active window, as a user's do.
        w->activateWindow();
        QApplication::setActiveWindow(w);
        testsupport::processEvents();
        QTest::keySequence(w, QKeySequence(Qt::CTRL | Qt::Key_T));
        testsupport::processEvents();
        EXPECT_EQ(year->value(), 2027);
        EXPECT_EQ(named<QComboBox>(w, "组合框_月份")->currentIndex(), 1);
        QTreeWidget* list = scheduleList(w);
        EXPECT_EQ(rowValues(list), (std::vector<long long>{other, newYear}));
        ASSERT_GE(ui::reportlist::currentRow(list), 0);
        EXPECT_EQ(ui::reportlist::rowValue(list, ui::reportlist::currentRow(list)), newYear);
    });
}

}  // namespace
