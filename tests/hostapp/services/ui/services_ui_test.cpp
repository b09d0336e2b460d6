// The host's interface libraries through their exports, found by library file
// name and export name as a module finds them: configuration and the category
// tree (svc_multi), skin (svc_skin), schemes, filter dialog, counting and
// paged filling (svc_pick), help (svc_guide) and about (svc_about), on a fresh
// database of the test server and real offscreen windows.
#include "platform/loader/loader.h"
#include "platform/loader/stdcall.h"
#include "platform/ui/ui.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace testsupport;
using Text = const char*;
using std::intptr_t;

// The exports under test, bound as the module binds them.
using namespace hostapi;
struct Host : testsupport::HostExports {
    Pointer<外部接口_取配置> configuration = bind<外部接口_取配置>("svc_multi.dll");
    Pointer<外部接口_读类别到树> readTree = bind<外部接口_读类别到树>("svc_multi.dll");
    Pointer<外部接口_界面色_取树型框小图片图片组> treeImages = bind<外部接口_界面色_取树型框小图片图片组>("svc_skin.dll");
    Pointer<外部接口_界面色_取子窗口图片> banner = bind<外部接口_界面色_取子窗口图片>("svc_skin.dll");
    Pointer<外部接口_界面色_取工具条图片组> toolbarImages = bind<外部接口_界面色_取工具条图片组>("svc_skin.dll");
    Pointer<外部接口_界面色_取超级按钮图片组> buttonImages = bind<外部接口_界面色_取超级按钮图片组>("svc_skin.dll");
    Pointer<外部接口_界面色_取背景颜色> background = bind<外部接口_界面色_取背景颜色>("svc_skin.dll");
    Pointer<外部接口_界面色_取边框颜色> border = bind<外部接口_界面色_取边框颜色>("svc_skin.dll");
    Pointer<外部接口_取默认方案编号> defaultScheme = bind<外部接口_取默认方案编号>("svc_pick.dll");
    Pointer<外部接口_筛选> filter = bind<外部接口_筛选>("svc_pick.dll");
    Pointer<外部接口_取记录总数> total = bind<外部接口_取记录总数>("svc_pick.dll");
    Pointer<外部接口_刷新超表> refresh = bind<外部接口_刷新超表>("svc_pick.dll");
    Pointer<外部接口_读全部记录> readAll = bind<外部接口_读全部记录>("svc_pick.dll");
    Pointer<外部接口_帮助> help = bind<外部接口_帮助>("svc_guide.dll");
    Pointer<外部接口_关于> about = bind<外部接口_关于>("svc_about.dll");
};

class ServicesUi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.complete); }
    void TearDown() override { EXPECT_EQ(pendingWindowActions(), 0); }

    // A registered control of a kind, as a window of the module holds it.
    static std::unique_ptr<QTreeWidget> control(ui::Kind kind) {
        auto widget = std::make_unique<QTreeWidget>();
        ui::registerControl(widget.get(), kind);
        return widget;
    }
    static intptr_t handleOf(const QWidget* w) { return ui::handleOf(w); }

    TestDatabase db;
    Host host;
};

TEST_F(ServicesUi, EveryLibraryReportsTheHostVersion) {
    for (const char* library : {"svc_multi", "svc_skin", "svc_pick", "svc_guide", "svc_about"}) {
        auto* version = host.bind<外部接口_取库版本>(library);
        ASSERT_NE(version, nullptr) << library;
        EXPECT_STREQ(version(), "2.0.00.06.1127") << library;
    }
}

// ---------------------------------------------------------------- svc_multi

TEST_F(ServicesUi, ConfigurationIsReadByGroupAndItemWithEscapedNames) {
    // "乗" is 0x81 0x5C in GBK: its trail byte is a backslash.
    db.exec("INSERT INTO host_configuration (group_code, item_name, value) VALUES "
            "('010', '树型框高度', '250'), ('009', '工具条高度', '40'), ('009', 'a''b', 'quoted'), "
            "('009', '乗表', '乗值')");
    struct Case {
        const char* item;  // nullptr = null argument
        const char* group;
        const char* expected;
    };
    const Case cases[] = {
        {"树型框高度", "010", "250"},
        {"树型框高度", "009", ""},  // the group counts
        {"工具条高度", "009", "40"},
        {"没有这项", "009", ""},
        {"a'b", "009", "quoted"},
        {"x' OR '1'='1", "009", ""},
        {"乗表", "009", "乗值"},
        {nullptr, "009", ""},
        {"工具条高度", nullptr, ""},
    };
    for (const Case& c : cases) {
        const std::string item = c.item ? g(c.item) : std::string();
        const std::string group = c.group ? c.group : "";
        Text value = host.configuration(db.handle(), c.item ? item.c_str() : nullptr, c.group ? group.c_str() : nullptr);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(u(value), c.expected) << (c.item ? c.item : "(null)") << " / " << group;
    }
    EXPECT_STREQ(host.configuration(0, "工具条高度", "009"), "");
}

class CategoryTree : public ServicesUi {
protected:
    void SetUp() override {
        ServicesUi::SetUp();
        // Roots: an empty parent, a parent "0" that names no category, and a
        // stale parent code. 总公司 has two children, the first with one child.
        db.exec("INSERT INTO personmanage_sort (`类别编号`, `类别名称`, `上级编号`) VALUES "
                "('01', '总公司', ''), ('0101', '财务部', '01'), ('010101', '会计组', '0101'), "
                "('0102', '人事部', '01'), ('02', '分公司', '0'), ('03', '外协单位', '99')");
        for (const auto& row : db.query("SELECT `类别名称`, `id` FROM personmanage_sort"))
            ids[row[0]] = std::stoll(row[1]);
        tree = control(ui::Kind::TreeView);
    }

    int read(int parent) { return host.readTree(db.handle(), handleOf(tree.get()), "bm", parent, "", 0); }

    // Names in pre-order, checking each item's value and expander on the way.
    std::vector<std::string> preorder() {
        std::vector<std::string> names;
        for (int i = 0; i < ui::treeview::itemCount(tree.get()); ++i) {
            const std::string name = u(ui::treeview::itemText(tree.get(), i));
            names.push_back(name);
            EXPECT_EQ(ui::treeview::itemValue(tree.get(), i), ids[name]) << name;
            const QTreeWidgetItem* item = ui::treeview::item(tree.get(), i);
            const bool expander =
                item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
            EXPECT_EQ(expander, withChildren.count(name) == 1) << name;
        }
        return names;
    }

    std::map<std::string, long long> ids;
    const std::set<std::string> withChildren = {"总公司", "财务部"};
    std::unique_ptr<QTreeWidget> tree;
};

TEST_F(CategoryTree, FillsOneLevelPerCallAndReplacesAnItemsChildrenOnReexpansion) {
    using Names = std::vector<std::string>;
    struct Step {
        int parent;  // pre-order index, -1 = top level
        int added;
        Names after;
    };
    const Step steps[] = {
        {-1, 3, {"总公司", "分公司", "外协单位"}},
        {0, 2, {"总公司", "财务部", "人事部", "分公司", "外协单位"}},
        {1, 1, {"总公司", "财务部", "会计组", "人事部", "分公司", "外协单位"}},
        {0, 2, {"总公司", "财务部", "人事部", "分公司", "外协单位"}},  // again: no duplicates
        {3, 0, {"总公司", "财务部", "人事部", "分公司", "外协单位"}},  // a leaf
        {-1, 3, {"总公司", "分公司", "外协单位"}},
        {9, 0, {"总公司", "分公司", "外协单位"}},  // no such item
    };
    for (const Step& s : steps) {
        EXPECT_EQ(read(s.parent), s.added) << "parent " << s.parent;
        EXPECT_EQ(preorder(), s.after) << "parent " << s.parent;
    }
}

TEST_F(CategoryTree, RefusesWhatIsNoLiveTreeOrNoConnection) {
    auto list = control(ui::Kind::ReportList);
    QTreeWidget unregistered;
    EXPECT_EQ(host.readTree(db.handle(), 0, "bm", -1, "", 0), 0);
    EXPECT_EQ(host.readTree(db.handle(), handleOf(list.get()), "bm", -1, "", 0), 0);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(host.readTree(db.handle(), reinterpret_cast<intptr_t>(&unregistered), "bm", -1, "", 0), 0);
    EXPECT_EQ(unregistered.topLevelItemCount(), 0);
    EXPECT_EQ(host.readTree(0, handleOf(tree.get()), "bm", -1, "", 0), 0);
    EXPECT_EQ(host.readTree(db.handle(), handleOf(tree.get()), "zz", -1, "", 0), 0);
    EXPECT_EQ(host.readTree(db.handle(), handleOf(tree.get()), nullptr, -1, nullptr, 0), 3);
}

// ---------------------------------------------------------------- svc_pick

// Forty-five schedule entries; kinds alternate "0", "1"; the first 30 belong
// to staff e1, the rest to e2.
class Schedules : public ServicesUi {
protected:
    void SetUp() override {
        ServicesUi::SetUp();
        std::string insert = "INSERT INTO zg_rc (`职工编号`, `日志日期`, `开始时间`, `结束时间`, `事务类型`, `日志标题`, "
                             "`日志内容`, `是否提醒`, `是否关注`) VALUES ";
        for (int i = 1; i <= 45; ++i) {
            if (i > 1) insert += ",";
            insert += "('" + std::string(i <= 30 ? "e1" : "e2") + "', '2006年1月" + std::to_string(i % 28 + 1) +
                      "日', '08:30', '17:00', '" + std::to_string(i % 2) + "', '日程" + std::to_string(i) +
                      "', '内容', '真', '假')";
        }
        db.exec(insert);
        for (const auto& row : db.query("SELECT id FROM zg_rc ORDER BY id")) ids.push_back(std::stoll(row[0]));
        list = control(ui::Kind::ReportList);
    }

    // A scheme of the schedule list owned by `owner`, with the given columns.
    std::string addScheme(const std::string& owner, int pageSize,
                          const std::vector<std::pair<std::string, std::string>>& fieldAndTitle) {
        db.exec("INSERT INTO host_list_schemes (list_key, scheme_name, owner_employee, page_size) VALUES "
                "('008_001', '测试方案', '" + owner + "', " + std::to_string(pageSize) + ")");
        const std::string number = db.scalar("SELECT MAX(scheme_number) FROM host_list_schemes");
        int position = 1;
        for (const auto& [field, title] : fieldAndTitle)
            db.exec("INSERT INTO host_list_scheme_columns VALUES (" + number + ", " + std::to_string(position++) +
                    ", '" + field + "', '" + title + "', 90, 'left')");
        return number;
    }

    int refresh(const std::string& scheme, const std::string& statement, int page) {
        const std::string sql = g(statement);
        return host.refresh(db.handle(), handleOf(list.get()), scheme.c_str(), sql.c_str(), 1, page, "e1");
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (int c = 0; c < ui::reportlist::columnCount(list.get()); ++c)
            out.push_back(u(ui::reportlist::columnTitle(list.get(), c)));
        return out;
    }

    std::vector<long long> rowValues() const {
        std::vector<long long> out;
        for (int r = 0; r < ui::reportlist::rowCount(list.get()); ++r)
            out.push_back(static_cast<long long>(ui::reportlist::rowValue(list.get(), r)));
        return out;
    }

    std::vector<long long> ids;
    std::unique_ptr<QTreeWidget> list;
};

TEST_F(Schedules, RecordTotalCountsOnTheServerAndReportsFailure) {
    struct Case {
        const char* statement;  // UTF-8; nullptr = null argument
        int expected;
    };
    const Case cases[] = {
        {"select * from `zg_rc`", 45},
        {"select * from `zg_rc` where `职工编号`='e2'", 15},
        {"select `id` from zg_rc ;", 45},
        {"select * from zg_rc order by id desc limit 10", 10},
        {"select * from zg_rc where 1=0", 0},
        {"select * from no_such_table", -1},
        {"delete from zg_rc", -1},
        {"", -1},
        {nullptr, -1},
    };
    for (const Case& c : cases) {
        const std::string sql = c.statement ? g(c.statement) : std::string();
        EXPECT_EQ(host.total(db.handle(), c.statement ? sql.c_str() : nullptr, "1"), c.expected)
            << (c.statement ? c.statement : "(null)");
    }
    EXPECT_EQ(host.total(0, "select * from zg_rc", "1"), -1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc"), "45");
}

TEST_F(Schedules, RefreshPagesOnTheServerUnderTheSchemesPageSize) {
    const std::string tenPerPage = addScheme("e1", 10, {{"id", "编号"}});
    struct Case {
        std::string scheme;
        const char* statement;
        int page;
        int pages;
        int rows;
    };
    const Case cases[] = {
        {"1", "select * from `zg_rc`", 1, 3, 20},
        {"1", "select * from `zg_rc`", 2, 3, 20},
        {"1", "select * from `zg_rc`", 3, 3, 5},
        {"1", "select * from `zg_rc`", 4, 3, 0},   // beyond the last page
        {"1", "select * from `zg_rc`", 0, 3, 20},  // below 1 counts as 1
        {"1", "select * from `zg_rc`", -3, 3, 20},
        {"1", "select * from `zg_rc` where `职工编号`='e2'", 1, 1, 15},
        {"1", "select * from `zg_rc` where 1=0", 1, 0, 0},
        // A failure leaves the page shown before (20 rows): an emptied list
        // would read as a result with nothing in it.
        {"1", "select * from no_such_table", 1, -1, 20},
        {"1", "", 1, -1, 20},
        {tenPerPage, "select * from `zg_rc`", 5, 5, 5},
        {"999", "select * from `zg_rc`", 3, 3, 5},  // unknown scheme: 20 a page
        {"", "select * from `zg_rc`", 1, 3, 20},
    };
    for (const Case& c : cases) {
        refresh("1", "select * from `zg_rc`", 1);  // rows of an earlier page must go
        EXPECT_EQ(refresh(c.scheme, c.statement, c.page), c.pages) << c.statement << " page " << c.page;
        EXPECT_EQ(ui::reportlist::rowCount(list.get()), c.rows) << c.statement << " page " << c.page;
    }

    // The three pages together hold every entry once, each row valued by its id.
    std::vector<long long> seen;
    for (int page = 1; page <= 3; ++page) {
        refresh("1", "select * from `zg_rc`", page);
        for (long long v : rowValues()) seen.push_back(v);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, ids);

    // The statement's own order holds across the page limit.
    refresh("1", "select * from `zg_rc` order by `id` desc", 1);
    ASSERT_EQ(rowValues().size(), 20u);
    EXPECT_EQ(rowValues().front(), ids.back());
}

TEST_F(Schedules, RefreshShowsTheSchemesColumnsThatTheResultHas) {
    using Titles = std::vector<std::string>;
    struct Case {
        const char* statement;
        Titles titles;
        bool idValues;
    };
    const Titles standard = {"编号", "日程日期", "开始", "结束", "事务类型", "日程标题", "提醒", "关注"};
    const Case cases[] = {
        {"select * from `zg_rc`", standard, true},
        {"select `id` from zg_rc", {"编号"}, true},
        {"select `日志标题`, `id` from zg_rc", {"编号", "日程标题"}, true},  // the scheme's order
        {"select `日志标题` from zg_rc", {"日程标题"}, false},               // no id: value 0
        {"select `日志内容` from zg_rc", {"日志内容"}, false},               // none of the scheme's: as named
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refresh("1", c.statement, 1), 3) << c.statement;
        EXPECT_EQ(titles(), c.titles) << c.statement;
        const std::vector<long long> values = rowValues();
        ASSERT_EQ(values.size(), 20u);
        EXPECT_EQ(values[0] != 0, c.idValues) << c.statement;
    }

    refresh("1", "select * from `zg_rc` order by `id`", 1);
    EXPECT_EQ(list->columnWidth(5), 160);
    EXPECT_EQ(u(ui::reportlist::cellText(list.get(), 0, 0)), std::to_string(ids[0]));
    EXPECT_EQ(u(ui::reportlist::cellText(list.get(), 0, 1)), "2006年1月2日");
    EXPECT_EQ(u(ui::reportlist::cellText(list.get(), 0, 4)), "个人事务");  // stored "1"
    EXPECT_EQ(u(ui::reportlist::cellText(list.get(), 1, 4)), "工作事务");  // stored "0"
    EXPECT_EQ(u(ui::reportlist::cellText(list.get(), 0, 6)), "真");
}

// The schedule table's statements come in date order (the day as a number,
// then start time, then id), or by the column whose heading shows the sort
// indicator; with or without the generated order column (a server where
// oa-host could not add it orders by the same expression).
TEST_F(Schedules, RefreshOrdersByDateOrByTheSortedHeading) {
    std::vector<long long> byDate = ids;  // ids[i - 1] is on day i % 28 + 1
    auto day = [&](long long id) {
        const auto at = std::find(ids.begin(), ids.end(), id) - ids.begin();
        return (at + 1) % 28 + 1;
    };
    std::stable_sort(byDate.begin(), byDate.end(), [&](long long a, long long b) { return day(a) < day(b); });
    std::vector<long long> byTitleDescending = ids;  // titles "日程<i>" compare as text
    std::sort(byTitleDescending.begin(), byTitleDescending.end(), [&](long long a, long long b) {
        const auto ia = std::find(ids.begin(), ids.end(), a) - ids.begin() + 1;
        const auto ib = std::find(ids.begin(), ids.end(), b) - ids.begin() + 1;
        return std::to_string(ia) > std::to_string(ib);
    });
    auto allPages = [&](std::intptr_t handle, const std::string& statement) {
        std::vector<long long> seen;
        const std::string sql = g(statement);
        for (int page = 1; page <= 3; ++page) {
            host.refresh(handle, handleOf(list.get()), "1", sql.c_str(), 1, page, "e1");
            for (long long v : rowValues()) seen.push_back(v);
        }
        return seen;
    };
    auto sortBy = [&](const char* title, bool descending) {
        const auto all = titles();
        const int at = int(std::find(all.begin(), all.end(), title) - all.begin());
        ui::reportlist::setSortOrder(list.get(), {at, descending});
    };

    for (const char* statement : {"select * from `zg_rc`", "select `id` from zg_rc", "select * from zg_rc -- note"})
        EXPECT_EQ(allPages(db.handle(), statement), byDate) << statement;
    // An order of the statement's own, or another table's rows, stay as given.
    EXPECT_EQ(allPages(db.handle(), "select * from zg_rc order by `id`"), ids);

    sortBy("日程标题", true);
    EXPECT_EQ(allPages(db.handle(), "select * from `zg_rc`"), byTitleDescending);
    // The indicator stays on its column, here after the scheme's columns
    // came back in another list.
    EXPECT_EQ(ui::reportlist::sortOrder(list.get()).column, 5);
    sortBy("日程日期", true);
    EXPECT_EQ(allPages(db.handle(), "select * from `zg_rc`"), std::vector<long long>(byDate.rbegin(), byDate.rend()));
    // A heading whose field is no column of the table: date order.
    ui::reportlist::setColumnField(list.get(), 1, g("没有这列`; drop table zg_rc"));
    EXPECT_EQ(allPages(db.handle(), "select * from `zg_rc`"), byDate);
    ui::reportlist::setSortOrder(list.get(), {});

    // Without the generated column: the same order, by the expression.
    db.exec("ALTER TABLE zg_rc DROP COLUMN `日志日期序`");
    MYSQL* other = db.openAnotherConnection();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(allPages(reinterpret_cast<std::intptr_t>(other), "select * from `zg_rc`"), byDate);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc"), "45");
}

TEST_F(Schedules, RefreshLeavesWhatIsNoLiveReportListAlone) {
    auto tree = control(ui::Kind::TreeView);
    ui::treeview::addItem(tree.get(), -1, g("部门"), 7, false);
    const std::string sql = "select * from zg_rc";
    EXPECT_EQ(host.refresh(db.handle(), 0, "1", sql.c_str(), 1, 1, "e1"), 0);
    EXPECT_EQ(host.refresh(db.handle(), handleOf(tree.get()), "1", sql.c_str(), 1, 1, "e1"), 0);
    EXPECT_EQ(ui::treeview::itemCount(tree.get()), 1);
    EXPECT_EQ(host.refresh(0, handleOf(list.get()), "1", sql.c_str(), 1, 1, "e1"), -1);
    EXPECT_EQ(host.refresh(db.handle(), handleOf(list.get()), nullptr, nullptr, 0, 1, nullptr), -1);
}

// A remembered count is never stale: whoever changes a row, and however, the
// next count is new and equals a direct COUNT(*), in both exports.
TEST_F(Schedules, RememberedCountFollowsEveryChangeByAnyConnection) {
    MYSQL* other = db.openAnotherConnection();
    auto onOther = [&](const std::string& utf8) {
        const std::string sql = g(utf8);
        ASSERT_EQ(mysql_real_query(other, sql.data(), sql.size()), 0) << mysql_error(other) << " in " << utf8;
        if (MYSQL_RES* r = mysql_store_result(other)) mysql_free_result(r);
    };
    auto onHost = [&](const std::string& utf8) { db.exec(utf8); };
    const std::string matching = "select * from `zg_rc` where `职工编号` = 'e2'";
    const std::string join = "select z.id from zg_rc z join personnel_file p on p.`员工编号` = z.`职工编号`";
    struct Case {
        const char* what;
        std::string statement;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another connection inserts a matching row", matching,
         [&] { onOther("INSERT INTO zg_rc (`职工编号`, `日志标题`) VALUES ('e2', '新')"); }},
        {"another connection deletes a matching row", matching,
         [&] { onOther("DELETE FROM zg_rc WHERE `职工编号` = 'e2' ORDER BY id LIMIT 1"); }},
        {"another connection updates a row into the result", matching,
         [&] { onOther("UPDATE zg_rc SET `职工编号` = 'e2' WHERE `职工编号` = 'e1' ORDER BY id LIMIT 1"); }},
        {"another connection updates a row out of the result", matching,
         [&] { onOther("UPDATE zg_rc SET `职工编号` = 'e1' WHERE `职工编号` = 'e2' ORDER BY id LIMIT 2"); }},
        {"another connection commits a transaction", matching,
         [&] {
             onOther("START TRANSACTION");
             onOther("INSERT INTO zg_rc (`职工编号`) VALUES ('e2'), ('e2'), ('e2')");
             onOther("COMMIT");
         }},
        {"another connection rolls a transaction back", matching,
         [&] {
             onOther("START TRANSACTION");
             onOther("DELETE FROM zg_rc WHERE `职工编号` = 'e2'");
             onOther("ROLLBACK");
         }},
        {"the host's own connection deletes", matching,
         [&] { onHost("DELETE FROM zg_rc WHERE `职工编号` = 'e2' ORDER BY id DESC LIMIT 1"); }},
        {"a row of the second table of a join appears", join,
         [&] { onOther("INSERT INTO personnel_file (`员工编号`, `姓名`) VALUES ('e1', '张三')"); }},
        {"a row of the second table of a join goes", join,
         [&] { onOther("DELETE FROM personnel_file WHERE `员工编号` = 'e1' LIMIT 1"); }},
    };
    for (const Case& c : cases) {
        const std::string sql = g(c.statement);
        host.total(db.handle(), sql.c_str(), "1");  // counted and remembered
        refresh("1", c.statement, 1);
        QCoreApplication::processEvents();  // the refresh's action is over: its counters are not the next one's
        c.change();
        const int direct = std::stoi(db.scalar("SELECT COUNT(*) FROM (" + c.statement + ") AS t"));
        EXPECT_EQ(host.total(db.handle(), sql.c_str(), "1"), direct) << c.what;
        EXPECT_EQ(refresh("1", c.statement, 1), (direct + 19) / 20) << c.what;
        EXPECT_EQ(ui::reportlist::rowCount(list.get()), std::min(direct, 20)) << c.what;
        EXPECT_EQ(host.total(db.handle(), sql.c_str(), "1"), direct) << c.what << ", asked again";
    }

    // Inside a transaction of its own the host counts what that transaction
    // sees, and after its rollback what is there again.
    const std::string sql = g(matching);
    const int before = host.total(db.handle(), sql.c_str(), "1");
    db.exec("START TRANSACTION");
    db.exec("INSERT INTO zg_rc (`职工编号`) VALUES ('e2')");
    EXPECT_EQ(host.total(db.handle(), sql.c_str(), "1"), before + 1);
    db.exec("ROLLBACK");
    onOther("INSERT INTO zg_rc (`职工编号`) VALUES ('e2')");
    EXPECT_EQ(host.total(db.handle(), sql.c_str(), "1"), before + 1);
    onOther("DELETE FROM zg_rc WHERE `职工编号` = 'e2' ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(host.total(db.handle(), sql.c_str(), "1"), before);
}

// What 外部接口_读全部记录 hands over: the headings, and each page's rows with
// their values; `stopAfter` pages, then the receiver stops the reading.
struct ReadRows {
    std::vector<std::string> titles, fields;
    std::vector<long long> values;
    std::vector<std::vector<std::string>> cells;
    std::vector<int> pageSizes;
    int stopAfter = -1;

    hostapi::RowReceiver receiver() {
        return {reinterpret_cast<hostapi::Handle>(this),
                +[](hostapi::Handle self, int count, const hostapi::Text* t, const hostapi::Text* f) {
                    auto* r = reinterpret_cast<ReadRows*>(self);
                    for (int k = 0; k < count; ++k) r->titles.push_back(u(t[k])), r->fields.push_back(u(f[k]));
                    return 1;
                },
                +[](hostapi::Handle self, int count, int columns, const hostapi::Text* c, const hostapi::Handle* v) {
                    auto* r = reinterpret_cast<ReadRows*>(self);
                    for (int row = 0; row < count; ++row) {
                        r->values.push_back(v[row]);
                        r->cells.emplace_back();
                        for (int k = 0; k < columns; ++k) r->cells.back().push_back(u(c[row * columns + k]));
                    }
                    r->pageSizes.push_back(count);
                    return int(r->pageSizes.size()) != r->stopAfter ? 1 : 0;
                }};
    }
};

// The whole listing in one statement: the rows of every page of the refresh,
// in its order (date order, a sorted heading, the statement's own), with the
// same headings and cells, a page at a time; on the server one read of the
// change counters and one statement for all rows, however many pages.
TEST_F(Schedules, ReadAllRowsGivesEveryPageOfTheRefreshThroughOneStatement) {
    auto selects = [&] { return std::stoll(db.query("SHOW SESSION STATUS LIKE 'Com_select'").at(0).at(1)); };
    struct Case {
        const char* what;
        const char* statement;
        const char* sortedTitle;  // nullptr: date order
        bool descending;
        int rows;
    };
    const Case cases[] = {
        {"date order", "select * from `zg_rc`", nullptr, false, 45},
        {"a search", "select * from `zg_rc` where `日志标题` like '%日程1%'", nullptr, false, 11},
        {"the title heading, descending", "select * from `zg_rc`", "日程标题", true, 45},
        {"the date heading, descending", "select * from zg_rc where `职工编号` = 'e1'", "日程日期", true, 30},
        {"the statement's own order", "select * from zg_rc order by `id` desc", nullptr, false, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refresh("1", c.statement, 1);
        const std::vector<std::string> headings = titles();
        const int at =
            c.sortedTitle ? int(std::find(headings.begin(), headings.end(), c.sortedTitle) - headings.begin()) : -1;
        ui::reportlist::setSortOrder(list.get(), {at, c.descending});
        std::vector<long long> paged;
        std::vector<std::vector<std::string>> pagedCells;
        for (int page = 1; refresh("1", c.statement, page) >= page; ++page)
            for (int r = 0; r < ui::reportlist::rowCount(list.get()); ++r) {
                paged.push_back(static_cast<long long>(ui::reportlist::rowValue(list.get(), r)));
                pagedCells.emplace_back();
                for (int k = 0; k < ui::reportlist::columnCount(list.get()); ++k)
                    pagedCells.back().push_back(u(ui::reportlist::cellText(list.get(), r, k)));
            }
        ASSERT_EQ(paged.size(), std::size_t(c.rows));
        QCoreApplication::processEvents();

        ReadRows read;
        const hostapi::RowReceiver to = read.receiver();
        const std::string sql = g(c.statement);
        const long long before = selects();
        EXPECT_EQ(
            host.readAll(db.handle(), handleOf(list.get()), "1", sql.c_str(), reinterpret_cast<hostapi::Handle>(&to)),
            c.rows);
        EXPECT_EQ(selects() - before, 2) << "the change counters and the rows";
        EXPECT_EQ(read.values, paged);
        EXPECT_EQ(read.cells, pagedCells);
        EXPECT_EQ(read.titles, headings);
        EXPECT_EQ(read.fields.at(1), "日志日期");
        std::vector<int> pages(std::size_t(c.rows / 20), 20);
        if (c.rows % 20) pages.push_back(c.rows % 20);
        EXPECT_EQ(read.pageSizes, pages);
        EXPECT_EQ(ui::reportlist::sortOrder(list.get()).column, at) << "the list is left as it was";
    }

    // Stopped by the receiver after a page, a statement the server refuses,
    // no live list, no receiver: -1.
    ReadRows stopped;
    stopped.stopAfter = 1;
    const hostapi::RowReceiver to = stopped.receiver();
    const auto handle = reinterpret_cast<hostapi::Handle>(&to);
    const std::string all = g("select * from `zg_rc`"), wrong = g("select * from `没有这个表`");
    EXPECT_EQ(host.readAll(db.handle(), handleOf(list.get()), "1", all.c_str(), handle), -1);
    EXPECT_EQ(stopped.values.size(), 20u);
    EXPECT_EQ(host.readAll(db.handle(), handleOf(list.get()), "1", wrong.c_str(), handle), -1);
    EXPECT_EQ(host.readAll(db.handle(), 0, "1", all.c_str(), handle), -1);
    EXPECT_EQ(host.readAll(db.handle(), handleOf(list.get()), "1", all.c_str(), 0), -1);
    // The connection is usable after a reading stopped half-way.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc"), "45");
}

// The list refresh and the row count share one count, and while nothing the
// statement reads changes neither counts again: after a change exactly one
// statement more runs than before it, whichever export asks first.
TEST_F(Schedules, CountIsTakenOnceAndRememberedWhileNothingItReadsChanges) {
    MYSQL* other = db.openAnotherConnection();
    auto selects = [&] { return std::stoll(db.query("SHOW SESSION STATUS LIKE 'Com_select'").at(0).at(1)); };
    const std::string statement = "select * from `zg_rc` where `职工编号` = 'e1'";
    const std::string sql = g(statement);
    auto pageAndTotal = [&](int page) {
        const long long before = selects();
        refresh("1", statement, page);
        EXPECT_EQ(host.total(db.handle(), sql.c_str(), "1"), 30);
        return selects() - before;
    };
    pageAndTotal(1);
    const long long unchanged = pageAndTotal(2);
    const std::string touch = g("UPDATE zg_rc SET `日志内容` = '改' WHERE `职工编号` = 'e2' LIMIT 1");
    ASSERT_EQ(mysql_real_query(other, touch.data(), touch.size()), 0) << mysql_error(other);
    EXPECT_EQ(pageAndTotal(1), unchanged + 1);
    EXPECT_EQ(pageAndTotal(2), unchanged);
}

// One action reads the change counters once: the row total asked right
// after a refresh of the same statement takes the refresh's counters, so it
// matches the page shown even when another connection changed rows in
// between; the next action (after the event loop ran) counts that change.
// A statement of the host's own connection in between, another statement or
// an open transaction make the total read the counters again.
TEST_F(Schedules, RowTotalRightAfterARefreshTakesTheRefreshsCounters) {
    MYSQL* other = db.openAnotherConnection();
    auto onOther = [&](const std::string& utf8) {
        const std::string sql = g(utf8);
        ASSERT_EQ(mysql_real_query(other, sql.data(), sql.size()), 0) << mysql_error(other) << " in " << utf8;
    };
    const std::string statement = "select * from `zg_rc` where `职工编号` = 'e1'";
    const std::string sql = g(statement);
    auto selects = [&] { return std::stoll(db.query("SHOW SESSION STATUS LIKE 'Com_select'").at(0).at(1)); };
    refresh("1", statement, 1);  // counted and remembered
    QCoreApplication::processEvents();

    // Refresh and total in one action on unchanged data: the counters and the
    // page, no second read of the counters.
    const long long before = selects();
    refresh("1", statement, 1);
    EXPECT_EQ(host.total(db.handle(), sql.c_str(), "1"), 30);
    EXPECT_EQ(selects() - before, 2);
    QCoreApplication::processEvents();

    // Another connection adds a row between the refresh and the total of one
    // action: the total is that of the page shown; the next action sees the row.
    refresh("1", statement, 2);
    onOther("INSERT INTO zg_rc (`职工编号`) VALUES ('e1')");
    EXPECT_EQ(host.total(db.handle(), sql.c_str(), "1"), 30) << "as of the start of the action";
    QCoreApplication::processEvents();
    EXPECT_EQ(host.total(db.handle(), sql.c_str(), "1"), 31) << "the next action";

    struct Case {
        const char* what;
        std::function<void()> between;
        std::string asked;
    };
    const Case cases[] = {
        {"the host's own connection deletes rows",
         [&] { db.exec("DELETE FROM zg_rc WHERE `职工编号` = 'e1' ORDER BY id LIMIT 2"); }, statement},
        {"the host's own connection reads", [&] { db.query("SELECT 1"); }, statement},
        {"another statement", [] {}, "select * from `zg_rc`"},
        {"a transaction begun", [&] { db.exec("START TRANSACTION"); }, statement},
    };
    for (const Case& c : cases) {
        QCoreApplication::processEvents();
        refresh("1", statement, 1);
        onOther("INSERT INTO zg_rc (`职工编号`) VALUES ('e1')");
        c.between();
        const std::string asked = g(c.asked);
        const int direct = std::stoi(db.scalar("SELECT COUNT(*) FROM (" + c.asked + ") AS t"));
        EXPECT_EQ(host.total(db.handle(), asked.c_str(), "1"), direct) << c.what;
        db.exec("ROLLBACK");
        onOther("DELETE FROM zg_rc WHERE `职工编号` = 'e1' ORDER BY id DESC LIMIT 1");
    }
    QCoreApplication::processEvents();
}

// The scheme's layout is remembered like the count: while the scheme tables
// are unchanged a refresh does not read it again, and whoever changes it, the
// next refresh shows the change.
TEST_F(Schedules, RememberedLayoutFollowsEveryChangeOfTheScheme) {
    MYSQL* other = db.openAnotherConnection();
    auto onOther = [&](const std::string& utf8) {
        const std::string sql = g(utf8);
        ASSERT_EQ(mysql_real_query(other, sql.data(), sql.size()), 0) << mysql_error(other) << " in " << utf8;
    };
    const std::string scheme = addScheme("e1", 10, {{"id", "编号"}, {"日志标题", "标题"}});
    const std::string statement = "select * from `zg_rc`";
    using Titles = std::vector<std::string>;
    struct Case {
        const char* what;
        std::function<void()> change;
        Titles titles;
        int pages;
    };
    const Case cases[] = {
        {"unchanged", [] {}, {"编号", "标题"}, 5},
        {"a title renamed", [&] { onOther("UPDATE host_list_scheme_columns SET title = '主题' WHERE title = '标题'"); },
         {"编号", "主题"}, 5},
        {"a column added",
         [&] {
             onOther("INSERT INTO host_list_scheme_columns VALUES (" + scheme +
                     ", 3, '日志日期', '日期', 90, 'left')");
         },
         {"编号", "主题", "日期"}, 5},
        {"the page size changed", [&] { onOther("UPDATE host_list_schemes SET page_size = 15 WHERE scheme_number = " + scheme); },
         {"编号", "主题", "日期"}, 3},
        {"a column removed",
         [&] { onOther("DELETE FROM host_list_scheme_columns WHERE scheme_number = " + scheme + " AND position = 1"); },
         {"主题", "日期"}, 3},
        {"by the host's own connection", [&] { db.exec("UPDATE host_list_scheme_columns SET width = 50"); },
         {"主题", "日期"}, 3},
        {"the scheme deleted",
         [&] {
             onOther("DELETE FROM host_list_scheme_columns WHERE scheme_number = " + scheme);
             onOther("DELETE FROM host_list_schemes WHERE scheme_number = " + scheme);
         },
         {"id", "职工编号", "日志日期", "开始时间", "结束时间", "事务类型", "日志标题", "日志内容", "查看密码",
          "是否提醒", "是否关注"},
         3},
    };
    auto selects = [&] { return std::stoll(db.query("SHOW SESSION STATUS LIKE 'Com_select'").at(0).at(1)); };
    for (const Case& c : cases) {
        refresh(scheme, statement, 1);
        c.change();
        EXPECT_EQ(refresh(scheme, statement, 1), c.pages) << c.what;
        EXPECT_EQ(titles(), c.titles) << c.what;
    }
    // Unchanged: one statement for the counters and one for the page, nothing else.
    refresh("1", statement, 1);
    const Titles standard = titles();
    const long long before = selects();
    refresh("1", statement, 2);
    EXPECT_EQ(selects() - before, 2);
    EXPECT_EQ(titles(), standard);
}

// A statement that reads a table without a change counter, or whose tables
// cannot be told for sure, is counted every time: a change there shows.
TEST_F(Schedules, StatementsOverTablesWithoutACounterAreCountedEveryTime) {
    db.exec("CREATE TABLE plain_notes (id INT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
    db.exec("CREATE VIEW notes_view AS SELECT id FROM plain_notes");
    db.exec("CREATE TABLE `zg_rc 2` (id INT NOT NULL PRIMARY KEY) ENGINE=InnoDB");
    MYSQL* other = db.openAnotherConnection();
    const std::string database = db.name();
    const char* statements[] = {
        "select * from plain_notes",
        "select * from notes_view",
        "select * from `zg_rc 2`",
        "select z.id from zg_rc z, plain_notes p where p.id = z.id",
        "select z.id from zg_rc z join plain_notes p on p.id = z.id",
        "select z.id from zg_rc z left join zg_rc y on y.id = z.id, plain_notes p where p.id = z.id",
        "select * from zg_rc where id in (select id from plain_notes)",
        "select * from zg_rc z where exists (select 1 from plain_notes p where p.id = z.id)",
        "select * from (select id from plain_notes) as t",
        "select z.id from (select id from zg_rc) as z, plain_notes p where p.id = z.id",
        "select * from zg_rc where id in (select id from plain_notes) -- from zg_rc",
        "select * from zg_rc where id in (select id from /* zg_rc */ plain_notes)",
        "select * from zg_rc where `日志标题` = 'from zg_rc' or id in (select id from plain_notes)",
        "select * from zg_rc union all select id, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 from plain_notes",
    };
    int next = 0;
    for (const char* statement : statements) {
        const std::string sql = g(statement);
        const int first = host.total(db.handle(), sql.c_str(), "1");
        refresh("1", statement, 1);
        // A row in plain_notes (and its view) and in `zg_rc 2` that matches an entry.
        const std::string insert = "INSERT INTO plain_notes VALUES (" + std::to_string(ids[next]) +
                                   "); INSERT INTO `zg_rc 2` VALUES (" + std::to_string(ids[next]) + ")";
        ++next;
        for (const std::string& one : {insert.substr(0, insert.find(';')), insert.substr(insert.find(';') + 2)})
            ASSERT_EQ(mysql_real_query(other, one.data(), one.size()), 0) << mysql_error(other);
        const int direct = std::stoi(db.scalar("SELECT COUNT(*) FROM (" + std::string(statement) + "\n) AS t"));
        ASSERT_NE(direct, first) << statement;  // the change does change the count
        EXPECT_EQ(host.total(db.handle(), sql.c_str(), "1"), direct) << statement;
        EXPECT_EQ(refresh("1", statement, 1), (direct + 19) / 20) << statement;
    }

    // Another database's table of the same name has no counter here.
    db.exec("CREATE DATABASE `" + database + "_b` CHARACTER SET gbk");
    db.exec("CREATE TABLE `" + database + "_b`.zg_rc (id INT NOT NULL PRIMARY KEY)");
    const std::string qualified = "select * from `" + database + "_b`.zg_rc";
    EXPECT_EQ(host.total(db.handle(), qualified.c_str(), "1"), 0);
    db.exec("INSERT INTO `" + database + "_b`.zg_rc VALUES (1)");
    EXPECT_EQ(host.total(db.handle(), qualified.c_str(), "1"), 1);
    db.exec("DROP DATABASE `" + database + "_b`");
}

TEST_F(Schedules, DefaultSchemeIsRememberedPerOperatorAndFallsBackToTheSharedOne) {
    const std::string own = addScheme("e2", 20, {{"id", "编号"}});
    const std::string othersOwn = addScheme("e9", 20, {{"id", "编号"}});
    db.exec("INSERT INTO host_default_schemes VALUES ('008_001', 'e2', " + own + "), ('008_001', 'e3', 999), "
            "('008_001', 'e4', " + othersOwn + ")");
    struct Case {
        const char* employee;
        std::string expected;
    };
    const Case cases[] = {
        {"e1", "1"},       // nothing remembered: the shared standard scheme
        {"e2", own},       // the operator's own choice
        {"e3", "1"},       // a remembered scheme that no longer exists
        {"e4", "1"},       // someone else's scheme
        {"e1", "1"},       // asked again
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(host.defaultScheme(db.handle(), "008_001", c.employee), c.expected.c_str()) << c.employee;
        EXPECT_EQ(db.scalar("SELECT scheme_number FROM host_default_schemes WHERE list_key = '008_001' AND "
                            "employee_number = '" + std::string(c.employee) + "'"),
                  c.expected)
            << c.employee;
    }
    EXPECT_STREQ(host.defaultScheme(db.handle(), "999_001", "e1"), "");
    EXPECT_STREQ(host.defaultScheme(0, "008_001", "e1"), "");
}

TEST_F(Schedules, StandardSchemeIsCreatedOnceWhenMissing) {
    db.exec("DELETE FROM host_default_schemes");
    db.exec("DELETE FROM host_list_scheme_columns");
    db.exec("DELETE FROM host_list_schemes");
    const std::string first = host.defaultScheme(db.handle(), "008_001", "e1");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(host.defaultScheme(db.handle(), "008_001", "e2"), first);
    EXPECT_EQ(host.defaultScheme(db.handle(), "008_001", "e1"), first);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_list_schemes"), "1");
    EXPECT_EQ(db.scalar("SELECT CONCAT(owner_employee, '|', page_size) FROM host_list_schemes"), "|20");
    const auto columns = db.query("SELECT field_name, title, width FROM host_list_scheme_columns WHERE "
                                  "scheme_number = " + first + " ORDER BY position");
    const std::vector<std::vector<std::string>> expected = {
        {"id", "编号", "50"},       {"日志日期", "日程日期", "120"}, {"开始时间", "开始", "50"},
        {"结束时间", "结束", "50"}, {"事务类型", "事务类型", "70"},  {"日志标题", "日程标题", "160"},
        {"是否提醒", "提醒", "40"}, {"是否关注", "关注", "40"},
    };
    EXPECT_EQ(columns, expected);
    EXPECT_EQ(refresh(first, "select * from `zg_rc`", 3), 3);
    EXPECT_EQ(ui::reportlist::rowCount(list.get()), 5);
}

// ---------------------------------------------------------------- filter dialog

class FilterDialog : public Schedules {
protected:
    // Opens the filter dialog for operator e1 and runs `drive` in it.
    std::string filter(std::function<void(QWidget*)> drive) {
        whenWindowShown("FilterDialog", std::move(drive));
        const std::string base = "select * from `zg_rc`";
        Text chosen = host.filter(db.handle(), "008_001", "e1", base.c_str());
        EXPECT_NE(chosen, nullptr);
        return chosen ? chosen : "(null)";
    }

    static void selectScheme(QWidget* dialog, const std::string& number) {
        auto* schemes = findControl<QListWidget>(dialog, "列表_方案");
        for (int i = 0; i < schemes->count(); ++i)
            if (schemes->item(i)->data(Qt::UserRole).toLongLong() == std::stoll(number)) schemes->setCurrentRow(i);
        ASSERT_EQ(schemes->currentItem()->data(Qt::UserRole).toLongLong(), std::stoll(number));
    }
    static void click(QWidget* dialog, const char* button) { findControl<QPushButton>(dialog, button)->click(); }

    static int columnRow(QListWidget* columns, const char* field) {
        for (int i = 0; i < columns->count(); ++i)
            if (columns->item(i)->text() == QString::fromUtf8(field)) return i;
        ADD_FAILURE() << "no column " << field;
        return -1;
    }

    std::string defaultOfE1() {
        return db.scalar("SELECT scheme_number FROM host_default_schemes WHERE employee_number = 'e1'");
    }
};

TEST_F(FilterDialog, ChoosingAnExistingSchemeReturnsItAndMakesItTheDefault) {
    const std::string own = addScheme("e1", 10, {{"id", "编号"}});
    const std::string foreign = addScheme("e9", 10, {{"id", "编号"}});
    std::vector<std::string> listed;
    EXPECT_EQ(filter([&](QWidget* dialog) {
                  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("筛选方案"));
                  auto* schemes = findControl<QListWidget>(dialog, "列表_方案");
                  for (int i = 0; i < schemes->count(); ++i)
                      listed.push_back(std::to_string(schemes->item(i)->data(Qt::UserRole).toLongLong()));
                  // Every column of the base statement is offered.
                  EXPECT_EQ(findControl<QListWidget>(dialog, "列表_列")->count(), 11);
                  selectScheme(dialog, own);
                  click(dialog, "按钮_确定");
              }),
              own);
    EXPECT_EQ(listed, (std::vector<std::string>{"1", own}));  // shared first; nobody else's
    EXPECT_EQ(defaultOfE1(), own);
    EXPECT_EQ(host.defaultScheme(db.handle(), "008_001", "e1"), own);
    (void)foreign;
}

TEST_F(FilterDialog, CancelReturnsNothingAndChangesNothing) {
    const std::string own = addScheme("e1", 10, {{"id", "编号"}});
    EXPECT_EQ(filter([&](QWidget* dialog) {
                  selectScheme(dialog, own);
                  click(dialog, "按钮_取消");
              }),
              "");
    EXPECT_EQ(defaultOfE1(), "");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_list_schemes"), "2");
    EXPECT_STREQ(host.filter(0, "008_001", "e1", "select * from zg_rc"), "");
}

TEST_F(FilterDialog, NewSchemeIsStoredAsTheOperatorsOwnAndUsedForTheList) {
    MessageRecorder messages;
    const std::string chosen = filter([&](QWidget* dialog) {
        auto* columns = findControl<QListWidget>(dialog, "列表_列");
        // Without a name nothing is stored.
        findControl<QLineEdit>(dialog, "编辑框_方案名称")->setText("");
        click(dialog, "按钮_新建保存");
        // Show only the title and the date, title first, under a title of its own.
        for (int i = 0; i < columns->count(); ++i) columns->item(i)->setCheckState(Qt::Unchecked);
        columns->item(columnRow(columns, "日志日期"))->setCheckState(Qt::Checked);
        columns->item(columnRow(columns, "日志标题"))->setCheckState(Qt::Checked);
        columns->setCurrentRow(columnRow(columns, "日志标题"));
        while (columns->currentRow() > columnRow(columns, "日志日期")) click(dialog, "按钮_上移");
        findControl<QLineEdit>(dialog, "编辑框_列标题")->setText(QString::fromUtf8("标题"));
        findControl<QSpinBox>(dialog, "编辑框_列宽")->setValue(200);
        findControl<QComboBox>(dialog, "组合框_对齐")->setCurrentIndex(1);
        findControl<QSpinBox>(dialog, "编辑框_每页行数")->setValue(15);
        findControl<QLineEdit>(dialog, "编辑框_方案名称")->setText(QString::fromUtf8("我的'方案"));
        click(dialog, "按钮_新建保存");
        click(dialog, "按钮_确定");
    });
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].text, "请输入方案名称。");

    ASSERT_FALSE(chosen.empty());
    EXPECT_NE(chosen, "1");
    EXPECT_EQ(db.query("SELECT scheme_name, owner_employee, page_size FROM host_list_schemes WHERE "
                       "scheme_number = " + chosen),
              (std::vector<std::vector<std::string>>{{"我的'方案", "e1", "15"}}));
    EXPECT_EQ(db.query("SELECT field_name, title, width, alignment FROM host_list_scheme_columns WHERE "
                       "scheme_number = " + chosen + " ORDER BY position"),
              (std::vector<std::vector<std::string>>{{"日志标题", "标题", "200", "center"},
                                                     {"日志日期", "日程日期", "120", "left"}}));  // as seeded
    EXPECT_EQ(defaultOfE1(), chosen);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_list_scheme_columns WHERE scheme_number = 1"), "8");

    EXPECT_EQ(refresh(chosen, "select * from `zg_rc`", 3), 3);
    EXPECT_EQ(ui::reportlist::rowCount(list.get()), 15);
    EXPECT_EQ(titles(), (std::vector<std::string>{"标题", "日程日期"}));
}

// ---------------------------------------------------------------- svc_skin

TEST_F(ServicesUi, SkinGroupsHoldDistinctPicturesAtEveryIndexTheModuleUses) {
    struct Case {
        const char* name;
        Pointer<外部接口_界面色_取子窗口图片> group;  // every picture export has this signature
        std::vector<int> indexes;
        QSize size;
    };
    const Case cases[] = {
        {"tree", host.treeImages, {0, 1}, {16, 16}},
        {"toolbar", host.toolbarImages, {0, 3, 4, 9, 71, 86, 90}, {32, 32}},
        {"buttons", host.buttonImages, {18, 19, 20, 36, 37, 38, 39, 40, 41, 87, 88, 89, 96, 97, 98}, {80, 20}},
    };
    for (const Case& c : cases) {
        const std::string text = c.group();
        EXPECT_EQ(std::string(c.group()), text) << c.name << ": the same text at every call";
        const std::map<int, QPixmap> pictures = ui::decodeImageGroup(text);
        std::vector<QImage> seen;
        for (int index : c.indexes) {
            auto found = pictures.find(index);
            ASSERT_NE(found, pictures.end()) << c.name << " " << index;
            EXPECT_EQ(found->second.size(), c.size) << c.name << " " << index;
            const QImage image = found->second.toImage();
            for (const QImage& other : seen) EXPECT_NE(image, other) << c.name << " " << index;
            seen.push_back(image);
        }
    }
    const QPixmap banner = ui::decodePicture(host.banner());
    EXPECT_EQ(banner.size(), QSize(800, 60));
    EXPECT_EQ(host.background(), 0x00F5EBE0);
    // The banner ends in the background colour that the filler beside it takes.
    const QImage bannerImage = banner.toImage();
    const QColor background(host.background() & 0xFF, (host.background() >> 8) & 0xFF, (host.background() >> 16) & 0xFF);
    for (int y = 0; y < bannerImage.height(); ++y)
        ASSERT_EQ(bannerImage.pixelColor(bannerImage.width() - 1, y).rgb(), background.rgb()) << "row " << y;
    EXPECT_EQ(host.border(), 0x00A08060);
}

// ---------------------------------------------------------------- svc_guide, svc_about

TEST_F(ServicesUi, HelpWindowShowsTheModulesHelpAndStaysOne) {
    auto helpWindows = [] {
        std::vector<QWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "HelpWindow" && w->isVisible()) found.push_back(w);
        return found;
    };
    struct Case {
        const char* module;
        const char* title;
        std::vector<const char*> phrases;
    };
    const Case cases[] = {
        {"008_02", "帮助 - 日程提醒", {"浏览日程", "模糊查询", "查看日程", "修改日程", "删除日程", "打印预览"}},
        {"999_99", "帮助", {"暂无帮助", "999_99"}},
        // A module number never reaches another file of the data folder.
        {"../help/008_02", "帮助", {"暂无帮助", "../help/008_02"}},
        {"008_02.html", "帮助", {"暂无帮助"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.help(db.handle(), "demo", "001", c.module), 1);  // returns at once: not modal
        const auto windows = helpWindows();
        ASSERT_EQ(windows.size(), 1u) << c.module;
        EXPECT_EQ(windows[0]->windowTitle(), QString::fromUtf8(c.title));
        const QString shown = findControl<QTextBrowser>(windows[0], "帮助内容")->toPlainText();
        for (const char* phrase : c.phrases) EXPECT_TRUE(shown.contains(QString::fromUtf8(phrase))) << phrase;
    }
    const QPointer<QWidget> closing = helpWindows()[0];
    findControl<QPushButton>(closing, "按钮_关闭")->click();
    EXPECT_TRUE(waitUntil([&] { return closing.isNull(); })) << "the help window deletes itself when closed";
    EXPECT_TRUE(helpWindows().empty());
}

// Opened from a modal window (the schedule browser runs as one), the help
// window is a top-level child of it, so the modal window does not block it;
// the one help window follows the modal window of each call and goes with it.
TEST_F(ServicesUi, HelpWindowOpenedFromAModalWindowStaysUsable) {
    auto helpWindow = [] {
        QWidget* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "HelpWindow" && w->isVisible()) {
                EXPECT_EQ(found, nullptr) << "more than one help window";
                found = w;
            }
        return found;
    };
    auto isAncestor = [](const QWidget* ancestor, const QWidget* w) {
        for (; w; w = w->parentWidget())
            if (w == ancestor) return true;
        return false;
    };
    // Runs `modal` and asks for help from inside it; returns the help window.
    auto helpFromModal = [&](QDialog& modal) {
        modal.setObjectName("ModalOwner");
        QPointer<QWidget> shown;
        whenWindowShown("ModalOwner", [&](QWidget* owner) {
            EXPECT_EQ(QApplication::activeModalWidget(), owner);
            EXPECT_EQ(host.help(db.handle(), "demo", "001", "008_02"), 1);  // returns at once
            shown = helpWindow();
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->isWindow());
            EXPECT_FALSE(shown->isModal());
            EXPECT_TRUE(isAncestor(owner, shown)) << "the modal window blocks the help window";
            EXPECT_EQ(shown->windowTitle(), QString::fromUtf8("帮助 - 日程提醒"));
            owner->close();
        });
        modal.exec();
        return shown;
    };

    // A help window open before the modal window is the one that moves into it.
    EXPECT_EQ(host.help(db.handle(), "demo", "001", "999_99"), 1);
    const QPointer<QWidget> first = helpWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), nullptr);
    {
        QDialog modal;
        EXPECT_EQ(helpFromModal(modal).data(), first.data());
        // Asked for again with no modal window, it becomes a window of its own
        // and outlives the former modal window.
        EXPECT_EQ(host.help(db.handle(), "demo", "001", "999_99"), 1);
        EXPECT_EQ(helpWindow(), first.data());
        EXPECT_EQ(first->parentWidget(), nullptr);
    }
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    {
        QDialog modal;
        EXPECT_EQ(helpFromModal(modal).data(), first.data());
    }
    EXPECT_TRUE(first.isNull()) << "the help window goes with its modal parent";

    // The next call makes a new one.
    EXPECT_EQ(host.help(db.handle(), "demo", "001", "008_02"), 1);
    const QPointer<QWidget> again = helpWindow();
    ASSERT_TRUE(again);
    findControl<QPushButton>(again, "按钮_关闭")->click();
    EXPECT_TRUE(waitUntil([&] { return again.isNull(); })) << "the help window deletes itself when closed";
    EXPECT_EQ(helpWindow(), nullptr);
}

TEST_F(ServicesUi, AboutBoxShowsTheGivenTitleAndVersionUntilConfirmed) {
    QString shown;
    whenWindowShown("AboutBox", [&](QWidget* box) {
        for (QLabel* label : box->findChildren<QLabel*>()) shown += label->text() + "\n";
        findControl<QPushButton>(box, "确定")->click();
    });
    const std::string title = g("协同办公自动化系统 - 日程提醒");
    EXPECT_EQ(host.about(db.handle(), title.c_str(), "2.0.00.06.1228"), 1);
    EXPECT_TRUE(shown.contains(QString::fromUtf8("协同办公自动化系统 - 日程提醒"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("2.0.00.06.1228")) << shown.toStdString();
}

}  // namespace
