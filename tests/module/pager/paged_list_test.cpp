// The paging component on a window with the browser's paging strip, filled
// by the real host list refresh on a real table.
#include "context/notice.h"
#include "host/svc_pick.h"
#include "pager/all_rows.h"
#include "pager/paged_list.h"
#include "pager/paging_strip.h"
#include "platform/ui/ui.h"
#include "tests/support/support.h"

#include <mysql.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

using testsupport::g;
using testsupport::u;

namespace {

// The browser's paging strip over its schedule list.
const ui::ControlSpec kScheduleList[] = {{ui::Kind::ReportList, "超级列表框_列表", "", 8, 8, 555, 373, nullptr}};
// Joins the list's own spec with the strip's controls, so one buildWindow call creates them
// together and the tests can find each by name.
const auto kStrip = ui::joinedControls(kScheduleList, pager::kPagingStrip);

// What the strip shows.
struct Strip {
    std::string page, row;
    std::vector<std::string> combo;
    int selected;
    bool first, previous, next, last;
    // The defaulted comparison covers every field, so one EXPECT_EQ checks both labels, the combo
    // entries, the selection and the four buttons together.
    bool operator==(const Strip&) const = default;
};

// Lets gtest print a readable strip when a comparison fails. The buttons come out as four digits
// in the order first, previous, next, last: page 1 of 5 ends with "buttons 0011".
std::ostream& operator<<(std::ostream& out, const Strip& s) {
    out << "page " << s.page << ", row " << s.row << ", combo [";
    for (const auto& e : s.combo) out << e << " ";
    return out << "] selected " << s.selected << ", buttons " << s.first << s.previous << s.next << s.last;
}

// The combo entries expected for n pages: pages(5) gives "1" to "5". pages(0) would be empty,
// while an empty result shows the single entry "0", so the tests write {"0"} out for that case.
std::vector<std::string> pages(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back(std::to_string(i));
    return v;
}

class PagerOnServer : public ::testing::Test {
protected:
    // Runs before each test: a window with a list and strip, a list component bound to them, and a
    // scheme number read from the server. A failed ASSERT here makes gtest skip the test body, so
    // the tests may rely on a bound list and a non-empty scheme.
    void SetUp() override {
        // The box that module start-up puts behind the store's notices.
        module::setErrorNotice([](const std::string& text, const std::string& caption) {
            ui::messageBox(text, caption, ui::Icon::Error);
        });
        window.reset(ui::buildWindow("PagerTestWindow", 50, 50, 600, 460, "分页", kStrip));
        window->show();
        bind(list);
        ASSERT_TRUE(list.isBound());
        scheme = host::pick::defaultSchemeNumber(db.handle(), "008_001", "demo");
        ASSERT_FALSE(scheme.empty());
        // Drops whatever the set-up has traced, so that a test's first takeSiteCodes sees the
        // codes of its own calls.
        trace.take();
    }

    // Takes the list by reference because StatesAfterRefresh replaces the fixture's list and must
    // bind the replacement to the same controls.
    void bind(pager::PagedList& l) {
        pager::bindToPagingStrip(l, window.get(), "超级列表框_列表");
    }

    std::intptr_t handle(const char* name) { return ui::handleOf(testsupport::findControl(window.get(), name)); }

    // n entries of one staff member; the statement that lists them.
    std::string addEntries(const std::string& staff, int n) {
        // With n 0 nothing is inserted, and the returned statement gives an empty result as long
        // as the staff number is unused. Otherwise the sequence table supplies the rows 1 to n,
        // titled 第1条 to 第n条. A second call for the same staff member adds further rows with titles
        // that start again at 1.
        if (n > 0)
            db.exec("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
                    "`是否提醒`,`是否关注`) select '" + staff +
                    "','2006年1月1日','08:00','09:00','0',concat('第',seq,'条'),'','假','假' from seq_1_to_" +
                    std::to_string(n));
        return g("select * from `zg_rc` where `职工编号`='" + staff + "'");
    }

    // Refreshes with the fixture's own connection and scheme. A countFlag of 1 has the records
    // counted; 0 leaves the total at 0. Tests of bad connections or schemes call list.Refresh
    // directly instead.
    void refresh(const std::string& statement, int countFlag = 1) {
        list.Refresh(db.handle(), scheme, statement, countFlag, "demo");
    }

    // Reads the state from the widgets and not from the list component, so a test compares what
    // the user would see. A label that was not updated shows up here even when the component's own
    // numbers are right.
    Strip strip() {
        auto* combo = testsupport::findControl<QComboBox>(window.get(), "组合框_跳到");
        Strip s;
        s.page = ui::text(testsupport::findControl(window.get(), "标签_页"));
        s.row = ui::text(testsupport::findControl(window.get(), "标签_行"));
        for (int i = 0; i < ui::combo::count(combo); ++i) s.combo.push_back(ui::combo::itemText(combo, i));
        s.selected = ui::combo::currentIndex(combo);
        s.first = testsupport::findControl(window.get(), "超级按钮_首页")->isEnabled();
        s.previous = testsupport::findControl(window.get(), "超级按钮_上页")->isEnabled();
        s.next = testsupport::findControl(window.get(), "超级按钮_下页")->isEnabled();
        s.last = testsupport::findControl(window.get(), "超级按钮_尾页")->isEnabled();
        return s;
    }

    // The host's message text is read from its table, so the expected box text follows the data on
    // the server and is not repeated in the test.
    std::string hostText(const char* messageCode) {
        return db.scalar(std::string("select text from host_messages where message_code='") + messageCode + "'");
    }

    // Members are destroyed in reverse order: the list goes before the window it drives, and the
    // database, declared first, outlives both. Keep this order when adding members.
    testsupport::TestDatabase db;
    testsupport::TraceFile trace;
    testsupport::MessageRecorder messages;
    std::unique_ptr<QDialog> window;
    pager::PagedList list;
    std::string scheme;
};

// Prefix of the component's trace site codes. The tests name just the last part: "009" stands for
// 001_pagerlib_1001_009, which NextPage writes.
const std::string P = "001_pagerlib_1001_";

TEST_F(PagerOnServer, StatesAfterRefresh) {
    struct Case {
        const char* name;
        int entries;
        int countFlag;
        Strip expected;
    };
    // The row label is the rows on this page over the counted total, with 20 rows to a page: 100
    // entries give "20/100" and five pages. Without counting, the total stays 0 but the page count
    // is still 5, so next and last must stay enabled; they cannot depend on the total.
    const std::vector<Case> cases = {
        {"no rows", 0, 1, {"0/0", "0/0", {"0"}, 0, false, false, false, false}},
        {"one page of 7", 7, 1, {"1/1", "7/7", {"1"}, 0, false, false, false, false}},
        {"page 1 of 5, 100 counted", 100, 1, {"1/5", "20/100", pages(5), 0, false, false, true, true}},
        {"not counted: total 0", 100, 0, {"1/5", "20/0", pages(5), 0, false, false, true, true}},
    };
    int staff = 0;
    for (const auto& c : cases) {
        // Each case gets its own staff number, S1 to S4, so the rows of earlier cases stay out of
        // its result.
        const std::string statement = addEntries("S" + std::to_string(++staff), c.entries);
        list = pager::PagedList();  // a new component: nothing counted yet
        bind(list);
        refresh(statement, c.countFlag);
        EXPECT_EQ(strip(), c.expected) << c.name;
        EXPECT_EQ(list.CurrentStatement(), statement) << c.name;
        EXPECT_EQ(ui::reportlist::rowCount(testsupport::findControl<QTreeWidget>(window.get(), "超级列表框_列表")),
                  std::min(c.entries, 20))
            << c.name;
    }
    EXPECT_TRUE(messages.boxes().empty());
}

// The steps share one list and build on each other: page 1, then 2, 5, 4, 3 and back to 1.
// Changing or moving a step changes what the later ones must expect.
TEST_F(PagerOnServer, NavigationThroughFivePages) {
    refresh(addEntries("S1", 100));
    trace.take();
    struct Step {
        const char* name;
        // A pointer to member function, so that the loop can call a different navigation method
        // for each step.
        void (pager::PagedList::*operation)();
        int jumpIndex;  // the combo entry chosen before a jump
        Strip expected;
        std::vector<std::string> traced;  // site code suffixes
    };
    // Each operation traces its own code followed by 004. FirstPage has 002 in between, the code
    // Refresh also writes, because it counts the records again; the other moves keep the old
    // total.
    const std::vector<Step> steps = {
        {"next", &pager::PagedList::NextPage, -1, {"2/5", "20/100", pages(5), 1, true, true, true, true}, {"009", "004"}},
        {"last", &pager::PagedList::LastPage, -1, {"5/5", "20/100", pages(5), 4, true, true, false, false}, {"007", "004"}},
        {"previous", &pager::PagedList::PreviousPage, -1, {"4/5", "20/100", pages(5), 3, true, true, true, true},
         {"008", "004"}},
        {"jump to 3", &pager::PagedList::JumpToSelectedPage, 2, {"3/5", "20/100", pages(5), 2, true, true, true, true},
         {"010", "004"}},
        {"first counts again", &pager::PagedList::FirstPage, -1,
         {"1/5", "20/100", pages(5), 0, false, false, true, true}, {"006", "002", "004"}},
    };
    auto* combo = testsupport::findControl<QComboBox>(window.get(), "组合框_跳到");
    for (const auto& s : steps) {
        if (s.jumpIndex >= 0) ui::combo::setCurrentIndex(combo, s.jumpIndex);
        // Taken after the combo is set, so anything traced by choosing an entry is not counted as
        // part of the jump.
        trace.take();
        (list.*s.operation)();
        EXPECT_EQ(strip(), s.expected) << s.name;
        std::vector<std::string> expectedCodes;
        for (const auto& t : s.traced) expectedCodes.push_back(P + t);
        EXPECT_EQ(trace.takeSiteCodes(), expectedCodes) << s.name;
    }
    // The last page holds the rest of the rows.
    db.exec("delete from zg_rc where `日志标题` in ('第99条','第100条')");
    // Two of the 100 rows are gone, so page 5 holds 18. LastPage does not count again, which is
    // why the label reads "18/100" and not "18/98".
    list.LastPage();
    EXPECT_EQ(strip().row, "18/100");
}

// With countFlag 0 the total stays 0 through NextPage, and FirstPage then counts in spite of the
// flag the list was refreshed with.
TEST_F(PagerOnServer, NotCountedUntilFirstPage) {
    refresh(addEntries("S1", 100), 0);
    EXPECT_EQ(list.recordTotal(), 0);
    list.NextPage();
    EXPECT_EQ(strip().row, "20/0");
    list.FirstPage();
    EXPECT_EQ(strip().row, "20/100");
}

// After 40 more entries there are 140 rows, or 7 pages. NextPage takes over the new page count for
// the label, "2/7", but leaves the combo at five entries and the total at 100. A full Refresh
// brings all three up to date.
TEST_F(PagerOnServer, NavigationNeverRefillsTheJumpBox) {
    refresh(addEntries("S1", 100));
    addEntries("S1", 40);
    list.NextPage();
    EXPECT_EQ(list.pageCount(), 7);
    EXPECT_EQ(strip(), (Strip{"2/7", "20/100", pages(5), 1, true, true, true, true}));
    refresh(list.CurrentStatement());
    EXPECT_EQ(strip(), (Strip{"1/7", "20/140", pages(7), 0, false, false, true, true}));
}

// An empty result leaves the combo with the single entry "0", which names no page. Jumping to it
// traces the jump itself, 010, without the 004 that the other moves end with, and the strip stays
// as it was.
TEST_F(PagerOnServer, JumpBoxOfAnEmptyResultDoesNothing) {
    refresh(addEntries("NOBODY", 0));
    trace.take();
    auto* combo = testsupport::findControl<QComboBox>(window.get(), "组合框_跳到");
    ui::combo::setCurrentIndex(combo, 0);
    list.JumpToSelectedPage();
    EXPECT_EQ(trace.takeSiteCodes(), std::vector<std::string>{P + "010"});
    EXPECT_EQ(strip(), (Strip{"0/0", "0/0", {"0"}, 0, false, false, false, false}));
}

// A refused Refresh must leave the earlier listing whole: the statement, the page, the total and
// the buttons. The good refresh comes first so that there is a state to lose.
TEST_F(PagerOnServer, RefreshRefusesMissingPartsAndKeepsPaging) {
    const std::string statement = addEntries("S1", 100);
    refresh(statement);
    trace.take();
    struct Case {
        const char* name;
        std::intptr_t connection;
        std::string scheme, statement;
        const char* messageCode;  // nullptr: the host cannot show a message without a connection
    };
    const std::vector<Case> cases = {
        {"empty statement", db.handle(), scheme, "", "001_002_00008"},
        {"empty scheme", db.handle(), "", "select * from `zg_rc`", "001_002_00016"},
        {"no connection", 0, scheme, "select * from `zg_rc`", nullptr},
    };
    for (const auto& c : cases) {
        // Called directly because the fixture's refresh would put in a valid connection and
        // scheme. A refused call traces 002 twice, where FirstPage's count traces it once.
        list.Refresh(c.connection, c.scheme, c.statement, 1, "demo");
        EXPECT_EQ(trace.takeSiteCodes(), (std::vector<std::string>{P + "002", P + "002"})) << c.name;
        const auto boxes = messages.take();
        // Without a connection nothing is asserted about the boxes. They are taken all the same,
        // so they cannot be counted in a later case.
        if (c.messageCode) {
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0].text, hostText(c.messageCode)) << c.name;
        }
        EXPECT_EQ(list.CurrentStatement(), statement) << c.name;
        EXPECT_EQ(strip(), (Strip{"1/5", "20/100", pages(5), 0, false, false, true, true})) << c.name;
        trace.take();
    }
    // Paging goes on from page 1 with the kept statement, so the refusals have not disturbed the
    // state that navigation uses.
    list.NextPage();
    EXPECT_EQ(strip().page, "2/5");
}

// The same refusal happens twice but puts up one box, so a user who keeps trying is not shown the
// notice again. The list keeps its earlier connection and statement.
TEST_F(PagerOnServer, RefreshRefusesAConnectionThatIsNotGbk) {
    const std::string statement = addEntries("S1", 7);
    refresh(statement);
    // A second connection carries the other character set. Changing it on the fixture's own would
    // spoil the connection the list must keep.
    MYSQL* other = db.openAnotherConnection();
    ASSERT_EQ(mysql_set_character_set(other, "utf8mb4"), 0);
    list.Refresh(reinterpret_cast<std::intptr_t>(other), scheme, "select * from `zg_rc`", 1, "demo");
    list.Refresh(reinterpret_cast<std::intptr_t>(other), scheme, "select * from `zg_rc`", 1, "demo");
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "错误");
    EXPECT_EQ(list.connection(), db.handle());
    EXPECT_EQ(list.CurrentStatement(), statement);
}

TEST_F(PagerOnServer, BindChecksEveryKind) {
    auto h = [&](const char* name) { return handle(name); };
    struct Case {
        const char* name;
        // In the order of Bind's parameters: first, last, previous and next button, jump combo,
        // row label, page label, list. The last button comes before previous and next, unlike the
        // order in Strip.
        std::intptr_t controls[8];
    };
    // Each case is a correct set with one control replaced, so a refusal can be put down to that
    // position. The first case, for instance, passes the page label where the first button
    // belongs.
    const std::vector<Case> cases = {
        {"label as a button", {h("标签_页"), h("超级按钮_尾页"), h("超级按钮_上页"), h("超级按钮_下页"), h("组合框_跳到"),
                               h("标签_行"), h("标签_页"), h("超级列表框_列表")}},
        {"button as the combo", {h("超级按钮_首页"), h("超级按钮_尾页"), h("超级按钮_上页"), h("超级按钮_下页"),
                                 h("超级按钮_首页"), h("标签_行"), h("标签_页"), h("超级列表框_列表")}},
        {"panel as a label", {h("超级按钮_首页"), h("超级按钮_尾页"), h("超级按钮_上页"), h("超级按钮_下页"),
                              h("组合框_跳到"), h("外形框_外形"), h("标签_页"), h("超级列表框_列表")}},
        {"no list", {h("超级按钮_首页"), h("超级按钮_尾页"), h("超级按钮_上页"), h("超级按钮_下页"), h("组合框_跳到"),
                     h("标签_行"), h("标签_页"), 0}},
        {"a dead handle", {h("超级按钮_首页"), h("超级按钮_尾页"), h("超级按钮_上页"), h("超级按钮_下页"),
                           h("组合框_跳到"), h("标签_行"), h("标签_页"), 12345}},
    };
    for (const auto& c : cases) {
        // A new component for each case: the fixture's list is already bound, so isBound could not
        // show that this Bind was refused.
        pager::PagedList fresh;
        const auto* k = c.controls;
        fresh.Bind(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]);
        EXPECT_FALSE(fresh.isBound()) << c.name;
        EXPECT_EQ(trace.takeSiteCodes(), std::vector<std::string>{P + "001"}) << c.name;
    }
    EXPECT_TRUE(messages.boxes().empty());
}

// The numbers are copied but the controls are shared. After copy.NextPage the strip shows "3/5"
// while the original still holds page 2, so the strip shows whichever of the two moved last.
// Assignment carries the same state as the copy constructor.
TEST_F(PagerOnServer, CopyCarriesTheWholeState) {
    const std::string statement = addEntries("S1", 100);
    refresh(statement);
    list.NextPage();
    pager::PagedList copy(list);
    EXPECT_EQ(copy.pageCount(), 5);
    EXPECT_EQ(copy.currentPage(), 2);
    EXPECT_EQ(copy.recordTotal(), 100);
    EXPECT_EQ(copy.connection(), db.handle());
    EXPECT_EQ(copy.schemeNumber(), scheme);
    EXPECT_EQ(copy.countFlag(), 1);
    EXPECT_EQ(copy.employeeNumber(), "demo");
    EXPECT_EQ(copy.CurrentStatement(), statement);
    copy.NextPage();  // drives the same strip
    EXPECT_EQ(strip().page, "3/5");
    EXPECT_EQ(list.currentPage(), 2);
    pager::PagedList assigned;
    assigned = copy;
    EXPECT_EQ(assigned.currentPage(), 3);
    EXPECT_TRUE(assigned.isBound());
}

// The list keeps handles to controls that are destroyed with the window. Calls made afterwards
// must cope with that and leave the page at 1.
TEST_F(PagerOnServer, OutlivesItsWindow) {
    refresh(addEntries("S1", 100));
    window.reset();
    list.ShowState();
    list.JumpToSelectedPage();
    EXPECT_EQ(list.currentPage(), 1);
}

// Every row of the current result, page by page through the host, in the
// list's order: date order, or the heading the list shows sorted.
TEST_F(PagerOnServer, FetchAllRowsGivesEveryPageInTheListsOrder) {
    // 45 entries over 3 pages, inserted in reverse date order.
    db.exec("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`日志标题`) select 'e1', concat('2006年', 1 + seq div 28, "
            "'月', 1 + seq mod 28, '日'), '08:00', concat('条', lpad(seq, 2, '0')) from seq_1_to_45 order by seq desc");
    const std::string statement = g("select * from `zg_rc` where `职工编号`='e1'");
    refresh(statement);
    auto* shown = testsupport::findControl<QTreeWidget>(window.get(), "超级列表框_列表");
    const std::intptr_t shownHandle = ui::handleOf(shown);
    // The dates rise with seq: 1 falls on January 2nd, 27 on January 28th and 28 on February 1st.
    // As the rows were inserted from 45 down, their ids run the other way, and a fetch in
    // insertion order would fail the comparison.
    const auto byDate = db.query("select id from zg_rc order by `日志日期序`, id");
    // A listed row's value is the entry's id, which makes it comparable with the ids queried from
    // the server.
    auto ids = [](const pager::ListedRows& r) {
        std::vector<std::string> out;
        for (const auto& row : r.rows) out.push_back(std::to_string(row.value));
        return out;
    };
    auto column = [](const std::vector<std::vector<std::string>>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row[0]);
        return out;
    };

    std::vector<std::pair<int, int>> progress;
    pager::ListedRows all;
    ASSERT_TRUE(pager::fetchAllRows(list, shownHandle, [&](int done, int total) {
        progress.push_back({done, total});
        return true;
    }, &all));
    EXPECT_EQ(ids(all), column(byDate));
    // The callback gets running totals, not page sizes: 45 rows arrive as 20, 20 and 5, reported
    // as 20, 40 and 45.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{20, 45}, {40, 45}, {45, 45}}));
    ASSERT_EQ(all.titles.size(), static_cast<std::size_t>(ui::reportlist::columnCount(shown)));
    // titles holds the headings shown to the user and fields the table's column names. The two
    // differ for this column, so swapping them would be noticed.
    EXPECT_EQ(u(all.titles[1]), "日程日期");
    EXPECT_EQ(u(all.fields[1]), "日志日期");
    EXPECT_EQ(u(all.rows.front().cells[5]), "条01");
    // The shown list keeps its page.
    EXPECT_EQ(ui::reportlist::rowCount(shown), 20);

    // By the heading the shown list has sorted, descending.
    ui::reportlist::setSortOrder(shown, {5, true});
    // An empty callback is accepted: no progress is reported and the fetch runs to the end.
    ASSERT_TRUE(pager::fetchAllRows(list, shownHandle, {}, &all));
    ASSERT_EQ(all.rows.size(), 45u);
    EXPECT_EQ(u(all.rows.front().cells[5]), "条45");
    EXPECT_EQ(u(all.rows.back().cells[5]), "条01");

    // Stopped after the first page: false, with that page.
    EXPECT_FALSE(pager::fetchAllRows(list, shownHandle, [](int, int) { return false; }, &all));
    // The result is replaced, not added to: the 45 rows of the fetch before have given way to the
    // 20 of the first page.
    EXPECT_EQ(all.rows.size(), 20u);
    // Nothing listed yet, or no live list: false, nothing.
    pager::PagedList fresh;
    EXPECT_FALSE(pager::fetchAllRows(fresh, shownHandle, {}, &all));
    EXPECT_FALSE(pager::fetchAllRows(list, 0, {}, &all));
    EXPECT_TRUE(all.rows.empty());
}

// However many pages, the whole listing is one statement of the host's on the
// server (besides its read of the change counters), in the list's order after
// a heading sort and after a search.
TEST_F(PagerOnServer, FetchAllRowsReadsTheWholeListingInOneStatement) {
    // Month and day repeat together every 84 rows, so 450 entries share 84 dates, five or six on
    // each, all starting at 08:00. The order within a date then rests on the id, which tests the
    // tie-break as well.
    db.exec(
        "insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`日志标题`) select 'e1', concat('2006年', 1 + seq mod 12, "
        "'月', 1 + seq mod 28, '日'), '08:00', concat('条', lpad(seq, 3, '0')) from seq_1_to_450 order by seq desc");
    auto* shown = testsupport::findControl<QTreeWidget>(window.get(), "超级列表框_列表");
    // The server's count of select statements for this session, the one the listing runs on. SHOW
    // is not counted as a select, so reading the number does not change it.
    auto selects = [&] { return std::stoll(db.query("SHOW SESSION STATUS LIKE 'Com_select'").at(0).at(1)); };
    struct Case {
        const char* what;
        const char* where;  // the listing's condition
        int sortedColumn;   // -1: date order
        bool descending;
        const char* orderBy;  // the same order, as the server gives it
    };
    const Case cases[] = {
        {"the listing in date order", "`职工编号`='e1'", -1, false, "`日志日期序`, `开始时间`, id"},
        {"after a heading sort", "`职工编号`='e1'", 5, true, "`日志标题` desc, `日志日期序`, `开始时间`, id"},
        {"after a search", "`日志标题` like '%1%'", -1, false, "`日志日期序`, `开始时间`, id"},
        {"a search sorted by date", "`日志标题` like '%1%'", 1, true, "`日志日期序` desc, `开始时间` desc, id desc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refresh(g(std::string("select * from `zg_rc` where ") + c.where));
        // Set for every case, since a sort left by the case before would otherwise carry over; -1
        // clears it.
        ui::reportlist::setSortOrder(shown, {c.sortedColumn, c.descending});
        std::vector<std::string> expected;
        for (const auto& row :
             db.query(std::string("select id from zg_rc where ") + c.where + " order by " + c.orderBy))
            expected.push_back(row[0]);
        // Makes sure several pages are involved. The search for 1 matches 171 of the titles 001 to
        // 450, nine pages of 20; the full listing has 23.
        ASSERT_GT(expected.size(), 100u);

        // Read after the refresh and the query for the expected ids, so that their selects are not
        // counted. The difference must be 2 for 9 pages as for 23; one select per page would fail.
        const long long before = selects();
        pager::ListedRows all;
        ASSERT_TRUE(pager::fetchAllRows(list, ui::handleOf(shown), {}, &all));
        EXPECT_EQ(selects() - before, 2) << "the change counters and the rows";
        std::vector<std::string> ids;
        for (const auto& row : all.rows) ids.push_back(std::to_string(row.value));
        EXPECT_EQ(ids, expected);
    }
}

}  // namespace
