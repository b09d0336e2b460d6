// The browser's view, modify and delete commands through the real module, the
// real host libraries and a real server: the BrowserWindow opens as the host
// opens it, a staff member's entries are listed, and the commands are given by
// the toolbar and the list as a user gives them.
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <mysql.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <map>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::findControl;
using testsupport::u;

namespace {

constexpr int kView = 0, kModify = 1, kDelete = 2;  // toolbar buttons

QTreeWidget* scheduleList(QWidget* w) { return findControl<QTreeWidget>(w, "超级列表框_列表"); }

void clickToolbar(QWidget* w, int index) { findControl<ui::ToolBar>(w, "工具条")->click(index); }

void click(QWidget* window, const char* button) { findControl<QAbstractButton>(window, button)->click(); }

int rowOf(QTreeWidget* list, long long id) {
    for (int row = 0; row < ui::reportlist::rowCount(list); ++row)
        if (ui::reportlist::rowValue(list, row) == id) return row;
    ADD_FAILURE() << "no row for entry " << id;
    return -1;
}

std::vector<long long> rowValues(QTreeWidget* list) {
    std::vector<long long> values;
    for (int row = 0; row < ui::reportlist::rowCount(list); ++row) values.push_back(ui::reportlist::rowValue(list, row));
    std::sort(values.begin(), values.end());
    return values;
}

// Makes one row current and exactly the given rows selected.
void select(QTreeWidget* list, int current, const std::vector<int>& rows) {
    ui::reportlist::setCurrentRow(list, current);
    list->clearSelection();
    for (int row : rows) list->topLevelItem(row)->setSelected(true);
}

// Makes the row of the entry the current and only selected one; false when
// the list has no row for it.
bool selectOnly(QTreeWidget* list, long long id) {
    const int row = rowOf(list, id);
    if (row < 0) return false;
    select(list, row, {row});
    return true;
}

// The SeriesScopeDialog that 修改日程 or 删除日程 opens next is answered
// with this choice and 确定.
void answerSeriesScope(const char* choice) {
    testsupport::whenWindowShown("SeriesScopeDialog", [choice](QWidget* d) {
        findControl<QRadioButton>(d, choice)->setChecked(true);
        click(d, "超级按钮_确定");
    });
}

// The first field of a statement's first row on a connection of its own.
std::string scalarOn(MYSQL* connection, const std::string& sqlUtf8) {
    if (mysql_query(connection, testsupport::g(sqlUtf8).c_str()) != 0) {
        ADD_FAILURE() << mysql_error(connection);
        return {};
    }
    MYSQL_RES* result = mysql_store_result(connection);
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    std::string value = row && row[0] ? row[0] : "";
    if (result) mysql_free_result(result);
    return value;
}

long long count(const std::vector<std::string>& codes, const std::string& code) {
    return std::count(codes.begin(), codes.end(), code);
}

class EntryCommands : public ::testing::Test {
protected:
    void SetUp() override {
        db.exec("insert into personmanage_sort (`类别编号`,`类别名称`,`上级编号`) values ('01','总公司','')");
        staff = db.addStaff("e1", "张三");
        for (const char* title : {"晨会", "拜访客户", "周报", "培训"}) ids.push_back(addEntry(title));
        // A working morning, whatever the hour of the run.
        oa::clock::setNow(QDateTime(QDate(2027, 1, 4), QTime(10, 14, 30)));
    }
    void TearDown() override {
        EXPECT_EQ(testsupport::pendingWindowActions(), 0) << "a window did not open";
        oa::clock::reset();
    }

    long long addEntry(const std::string& title) {
        db.exec("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`) "
                "values ('e1','2006年3月8日','09:00','10:00','0','" + title + "','内容')");
        return std::stoll(db.scalar("select last_insert_id()"));
    }

    // Opens the BrowserWindow, lists the staff member's entries of 2006 and
    // runs the action; the logs, traces and messages of start-up are dropped.
    void inBrowser(const std::function<void(QWidget*)>& action) {
        testsupport::openBrowserListing(db, staff, 2006, 0, [&](QWidget* w) {
            EXPECT_EQ(rowValues(scheduleList(w)), ids);
            db.takeLog();
            traces.take();
            messages.clear();
            action(w);
        });
    }

    std::string messageText(const std::string& code, const std::string& extra = "") { return db.messageText(code, extra); }
    std::vector<std::string> boxTexts() { return messages.takeTexts(); }
    std::vector<std::string> logLines() { return db.takeLogLines(); }
    long long entriesLeft() { return std::stoll(db.scalar("select count(*) from zg_rc")); }

    testsupport::TestDatabase db;
    testsupport::TraceFile traces;
    testsupport::MessageRecorder messages;
    long long staff = 0;
    std::vector<long long> ids;
};

TEST_F(EntryCommands, ViewAndModifyOpenTheCurrentRowsEntry) {
    struct Case {
        const char* name;
        int button;  // -1 = double-click on the row
        const char* dialog;
        std::vector<std::string> traced;
    } cases[] = {
        {"toolbar view", kView, "ViewDialog", {"008_1001_017", "008_1001_017"}},
        {"double-click", -1, "ViewDialog", {"008_2003_016", "008_1001_017", "008_1001_017"}},
        {"toolbar modify", kModify, "EditDialog", {"008_1001_016", "008_1001_016"}},
    };
    inBrowser([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        for (const Case& c : cases) {
            const int row = rowOf(list, ids[2]);
            select(list, row, {row});
            std::string shownTitle;
            testsupport::whenWindowShown(c.dialog, [&](QWidget* d) {
                if (auto* label = d->findChild<QLabel*>("透明标签_提醒标题")) shownTitle = label->text().toStdString();
                if (auto* box = d->findChild<QLineEdit*>("编辑框_日程标题")) shownTitle = box->text().toStdString();
                click(d, "超级按钮_关闭");
            });
            traces.take();
            if (c.button >= 0)
                clickToolbar(w, c.button);
            else
                emit list->itemDoubleClicked(list->topLevelItem(row), 0);
            EXPECT_EQ(shownTitle, "周报") << c.name;
            // The command's own codes, and no reload after the dialog closed.
            std::vector<std::string> codes = traces.takeSiteCodes();
            codes.erase(std::remove_if(codes.begin(), codes.end(),
                                       [](const std::string& s) { return s.rfind("008_1001_0", 0) != 0 &&
                                                                         s != "008_2003_016"; }),
                        codes.end());
            codes.erase(std::remove(codes.begin(), codes.end(), "008_1001_018"), codes.end());  // the dispatch
            EXPECT_EQ(codes, c.traced) << c.name;
            EXPECT_TRUE(boxTexts().empty()) << c.name;
        }
    });
}

TEST_F(EntryCommands, WithoutASuitableRowEachCommandSaysWhy) {
    struct Case {
        int button;
        bool noCurrentRow;  // else the current row carries the value 0
        const char* message;
    } cases[] = {
        {kView, true, "001_008_00007"},  {kModify, true, "001_008_00002"}, {kDelete, true, "001_008_00003"},
        {kView, false, "001_008_00001"}, {kModify, false, "001_008_00001"},
    };
    inBrowser([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        for (const Case& c : cases) {
            if (c.noCurrentRow) {
                ui::reportlist::setCurrentRow(list, -1);
            } else {
                ui::reportlist::setRowValue(list, 1, 0);
                select(list, 1, {1});
            }
            clickToolbar(w, c.button);
            EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText(c.message)}) << c.message;
            ui::reportlist::setRowValue(list, 1, ids[1]);
        }
    });
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(entriesLeft(), 4);
}

TEST_F(EntryCommands, DeleteRemovesTheSelectedRowsInOneStatementInsideATransaction) {
    struct Case {
        const char* name;
        std::vector<int> entries;  // indexes into ids of the rows selected
        int answer;
        bool refused;  // a trigger makes the server refuse the delete
        std::string statement;  // {0}, {1}... stand for the ids; empty = nothing sent
        const char* logCode;
        bool deleted;
    };
    const std::vector<Case> cases = {
        {"three rows", {0, 2, 3}, ui::kYes, false,
         "delete from `zg_rc` where `id`='{0}' or `id`='{2}'or `id`='{3}'", "00005", true},
        {"one row", {1}, ui::kYes, false, "delete from `zg_rc` where `id`='{1}' ", "00005", true},
        {"declined", {0, 1}, ui::kNo, false, "", nullptr, false},
        {"refused by the server", {0, 1, 2}, ui::kYes, true,
         "delete from `zg_rc` where `id`='{0}' or `id`='{1}'or `id`='{2}'", "00006", false},
        {"a current row but none selected", {}, ui::kYes, false, "", "00006", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same four entries.
        db.exec("delete from zg_rc");
        ids.clear();
        for (const char* title : {"晨会", "拜访客户", "周报", "培训"}) ids.push_back(addEntry(title));
        if (c.refused)
            db.exec("create trigger keep_entries before delete on zg_rc for each row begin if old.id = " +
                    std::to_string(ids[c.entries.back()]) +
                    " then signal sqlstate '45000' set message_text = 'kept'; end if; end");
        std::string statement = c.statement;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::string mark = "{" + std::to_string(i) + "}";
            for (auto at = statement.find(mark); at != std::string::npos; at = statement.find(mark))
                statement.replace(at, mark.size(), std::to_string(ids[i]));
        }

        std::vector<long long> shownAfter;
        std::vector<std::string> codes;
        // Seen from another connection right after the command: what was
        // committed, and how many transactions the module's connection began.
        MYSQL* other = db.openAnotherConnection();
        ASSERT_NE(other, nullptr);
        const auto transactionsBegun = [&] {
            return std::stoll(db.scalar(
                "select variable_value from information_schema.session_status where variable_name = 'COM_BEGIN'"));
        };
        const auto deleteLogRows = [&] {
            return std::stoll(scalarOn(other, "select count(*) from host_change_log where operation_code = '00005'"));
        };
        std::string entriesSeenByOthers;
        long long begunBefore = 0, begunAfter = 0, loggedBefore = 0, loggedAfter = 0;
        inBrowser([&](QWidget* w) {
            QTreeWidget* list = scheduleList(w);
            std::vector<int> rows;
            // Selected in reverse: the statement follows the list's order.
            for (auto it = c.entries.rbegin(); it != c.entries.rend(); ++it) rows.push_back(rowOf(list, ids[*it]));
            select(list, rowOf(list, ids[c.entries.empty() ? 0 : c.entries.front()]), rows);
            messages.answerNext(c.answer);
            begunBefore = transactionsBegun();
            loggedBefore = deleteLogRows();
            clickToolbar(w, kDelete);
            begunAfter = transactionsBegun();
            loggedAfter = deleteLogRows();
            entriesSeenByOthers = scalarOn(other, "select count(*) from zg_rc");
            shownAfter = rowValues(list);
            codes = traces.takeSiteCodes();
        });
        if (c.refused) db.exec("drop trigger keep_entries");

        const std::vector<std::string> log = logLines();
        if (c.logCode) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0], std::string(c.logCode) + " zg_rc|" + statement);
        } else {
            EXPECT_TRUE(log.empty());
        }
        std::vector<std::string> shown{messageText("001_1000_00026")};
        if (c.answer == ui::kYes)
            shown.push_back(c.deleted ? messageText("001_1000_00024")
                                      : messageText("001_1000_00025", "执行SQL语句失败！"));
        EXPECT_EQ(boxTexts(), shown);

        std::vector<long long> kept = ids;
        if (c.deleted)
            for (int e : c.entries) kept.erase(std::find(kept.begin(), kept.end(), ids[e]));
        EXPECT_EQ(entriesLeft(), static_cast<long long>(kept.size()));
        EXPECT_EQ(entriesSeenByOthers, std::to_string(kept.size()));
        EXPECT_EQ(loggedAfter - loggedBefore, c.deleted ? 1 : 0);
        // A declined delete begins no transaction; a confirmed one begins one.
        EXPECT_EQ(begunAfter - begunBefore, c.answer == ui::kYes ? 1 : 0);
        EXPECT_EQ(shownAfter, kept);
        // Reloaded once after a delete, not at all otherwise.
        EXPECT_EQ(count(codes, "008_1001_029"), c.deleted ? 1 : 0);
        EXPECT_EQ(count(codes, "008_1001_031"), c.answer == ui::kYes ? 1 : 0);
    }
}

// Real faults after the delete statement itself went through: the server
// undoes the transaction (a deadlock, a killed connection) or refuses the log
// row. Every row stays, no success is shown and no delete is committed
// without its log row. A trigger on the log table holds the log write at the
// moment the fault strikes.
TEST_F(EntryCommands, ADeleteThatTheServerUndoesIsReportedFailedAndKeepsEveryRow) {
    MYSQL* other = db.openAnotherConnection();  // the second connection of the deadlock
    MYSQL* admin = db.openAnotherConnection();
    auto run = [](MYSQL* c, const std::string& sqlUtf8) {
        const std::string sql = testsupport::g(sqlUtf8);
        EXPECT_EQ(mysql_real_query(c, sql.data(), sql.size()), 0) << mysql_error(c) << " in " << sqlUtf8;
        if (MYSQL_RES* r = mysql_store_result(c)) mysql_free_result(r);
    };
    // Waits until the module's connection is inside the log table's trigger,
    // running `atLog`: in its sleep, or in the update that waits for
    // fault_lock (the server undoes the lighter transaction of a deadlock,
    // whichever lock request closes the cycle).
    auto untilLogging = [&](unsigned long thread, const std::string& atLog) {
        const std::string probe =
            "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(thread) +
            " AND INFO LIKE '" + atLog.substr(0, 12) + "%' AND STATE IN ('User sleep', 'Updating')";
        for (int i = 0; i < 1000; ++i) {
            if (mysql_query(admin, probe.c_str()) == 0) {
                MYSQL_RES* r = mysql_store_result(admin);
                MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
                const bool held = row && row[0] && std::string(row[0]) == "1";
                if (r) mysql_free_result(r);
                if (held) return true;
            }
            usleep(10000);
        }
        return false;
    };
    db.exec("create table fault_lock (id int primary key, n int) engine=innodb");
    db.exec("insert into fault_lock values (1, 0)");
    enum Fault { Deadlock, KilledBeforeCommit, LogRefused };
    struct Case {
        const char* name;
        Fault fault;
        const char* atLog;              // what the trigger does when the delete's log row is written
        const char* connectionMessage;  // part of the host's connection message; nullptr = none
    } cases[] = {
        {"a deadlock with a second connection", Deadlock, "update fault_lock set n = n + 1 where id = 1", nullptr},
        {"the connection killed before the commit", KilledBeforeCommit, "set @slept = sleep(5)", "事务已被服务器撤销"},
        {"a trigger refuses the log row", LogRefused, "signal sqlstate '45000' set message_text = 'no log'", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("delete from zg_rc");
        ids.clear();
        for (const char* title : {"晨会", "拜访客户", "周报", "培训"}) ids.push_back(addEntry(title));
        db.exec(std::string("create trigger fault_at_log before insert on host_change_log for each row begin "
                            "if new.operation_code = '00005' then ") + c.atLog + "; end if; end");
        if (c.fault == Deadlock) {
            // More work than the delete, so the server picks the delete to undo.
            run(other, "start transaction");
            for (int i = 0; i < 30; ++i)
                run(other, "insert into host_settings (name, value) values ('deadlock_" + std::to_string(i) + "', '')");
            run(other, "select n from fault_lock where id = 1 for update");
        }
        std::thread fault;
        if (c.fault != LogRefused) {
            const unsigned long thread = mysql_thread_id(db.mysql());
            fault = std::thread([&, thread, f = c.fault, atLog = std::string(c.atLog)] {
                if (!untilLogging(thread, atLog)) {
                    ADD_FAILURE() << "the delete never wrote its log row";
                } else if (f == Deadlock) {
                    // The delete holds this row and waits for fault_lock.
                    const std::string lock = "select id from zg_rc where id = " + std::to_string(ids[0]) + " for update";
                    mysql_query(other, lock.c_str());  // goes through once the server has undone the delete
                    if (MYSQL_RES* r = mysql_store_result(other)) mysql_free_result(r);
                } else {
                    run(admin, "KILL " + std::to_string(thread));
                }
                if (f == Deadlock) mysql_query(other, "rollback");
            });
        }
        std::vector<long long> shownAfter;
        inBrowser([&](QWidget* w) {
            QTreeWidget* list = scheduleList(w);
            select(list, rowOf(list, ids[0]), {rowOf(list, ids[0]), rowOf(list, ids[1]), rowOf(list, ids[2])});
            messages.answerNext(ui::kYes);
            clickToolbar(w, kDelete);
            shownAfter = rowValues(list);
        });
        if (fault.joinable()) fault.join();
        db.exec("drop trigger fault_at_log");

        EXPECT_EQ(entriesLeft(), 4);
        EXPECT_EQ(shownAfter, ids);
        const std::vector<std::string> log = logLines();
        EXPECT_EQ(log.size(), 1u) << "only the failure is logged";
        if (!log.empty()) {
            EXPECT_EQ(log.back().substr(0, 11), "00006 zg_rc");
        }
        const std::vector<std::string> boxes = boxTexts();
        ASSERT_EQ(boxes.size(), c.connectionMessage ? 3u : 2u);
        EXPECT_EQ(boxes.front(), messageText("001_1000_00026"));
        if (c.connectionMessage) {
            EXPECT_NE(boxes[1].find(c.connectionMessage), std::string::npos) << boxes[1];
        }
        EXPECT_EQ(boxes.back(), messageText("001_1000_00025", "执行SQL语句失败！"));
    }
}

TEST_F(EntryCommands, DialogsReloadTheListAfterAChange) {
    inBrowser([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        // A saved change: the list is emptied and listed again, with the new title.
        select(list, rowOf(list, ids[0]), {rowOf(list, ids[0])});
        testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
            findControl<QLineEdit>(d, "编辑框_日程标题")->setText(QStringLiteral("改期的晨会"));
            traces.take();
            click(d, "超级按钮_确定");
        });
        clickToolbar(w, kModify);
        EXPECT_EQ(count(traces.takeSiteCodes(), "008_1001_029"), 1);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00022")});
        EXPECT_EQ(rowValues(list), ids);

        // A delete from the view dialog: the entry leaves the list.
        select(list, rowOf(list, ids[3]), {rowOf(list, ids[3])});
        testsupport::whenWindowShown("ViewDialog", [&](QWidget* d) {
            messages.answerNext(ui::kYes);
            traces.take();
            click(d, "超级按钮_知道");
        });
        clickToolbar(w, kView);
        EXPECT_EQ(count(traces.takeSiteCodes(), "008_1001_029"), 1);
        EXPECT_EQ(rowValues(list), (std::vector<long long>{ids[0], ids[1], ids[2]}));
    });
    EXPECT_EQ(db.scalar("select `日志标题` from zg_rc where id=" + std::to_string(ids[0])), "改期的晨会");
    EXPECT_EQ(entriesLeft(), 3);
}

int toolbarIndex(QWidget* w, const char* caption) {
    auto* toolBar = findControl<ui::ToolBar>(w, "工具条");
    for (int i = 0; i < toolBar->buttonCount(); ++i)
        if (toolBar->caption(i) == testsupport::g(caption)) return i;
    ADD_FAILURE() << "no toolbar button " << caption;
    return -1;
}

// Keys reach the focused control of the active window, as a user's do.
void press(QWidget* target, QKeySequence keys) {
    target->window()->activateWindow();
    QApplication::setActiveWindow(target->window());
    target->setFocus();
    testsupport::processEvents();
    QTest::keySequence(target, keys);
    testsupport::processEvents();
}

// 新增日程: the toolbar button (shown first, the other buttons keep their
// numbers), Ctrl+N and Insert open the edit dialog empty for the current staff
// member; bad input stays in the dialog; the save inserts the row with its
// change-log row, says so and shows the new entry selected in its month.
TEST_F(EntryCommands, NewEntryIsInsertedForTheCurrentStaffMemberAndShownSelected) {
    inBrowser([&](QWidget* w) {
        auto* toolBar = findControl<ui::ToolBar>(w, "工具条");
        EXPECT_EQ(u(toolBar->caption(kView)), "查看日程");
        EXPECT_EQ(u(toolBar->caption(kDelete)), "删除日程");
        const int newEntry = toolbarIndex(w, "新增日程");
        EXPECT_EQ(newEntry, 10);  // after 导出 and 导入, before 周视图
        EXPECT_EQ(toolBar->actions().first(), toolBar->action(newEntry)) << "shown first";

        long long added = 0;
        testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), "新增日程");
            EXPECT_EQ(findControl<QDateEdit>(d, "日期框_日程日期")->date(), QDate(2027, 1, 4));
            const int start = findControl<QComboBox>(d, "组合框_开始_小时")->currentIndex() * 60 +
                              findControl<QComboBox>(d, "组合框_开始_分钟")->currentIndex();
            EXPECT_EQ(start, 10 * 60 + 30);
            EXPECT_EQ(findControl<QComboBox>(d, "组合框_类型")->currentIndex(), 0);
            EXPECT_TRUE(findControl<QLineEdit>(d, "编辑框_日程标题")->text().isEmpty());

            // No title: the message, and the dialog keeps what was typed.
            findControl<QPlainTextEdit>(d, "编辑框_日程内容")->setPlainText(QString::fromUtf8("带 ' 和 \\ 的内容"));
            click(d, "超级按钮_确定");
            EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00060", "日程标题或日程内容。")});
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(findControl<QPlainTextEdit>(d, "编辑框_日程内容")->toPlainText().toStdString(), "带 ' 和 \\ 的内容");

            findControl<QLineEdit>(d, "编辑框_日程标题")->setText(QString::fromUtf8("新的'会议"));
            findControl<QDateEdit>(d, "日期框_日程日期")->setDate(QDate(2006, 3, 20));
            click(d, "超级按钮_确定");
            EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00022")});
            added = std::stoll(db.scalar("select max(id) from zg_rc"));
        });
        clickToolbar(w, newEntry);
        ASSERT_GT(added, ids.back());
        EXPECT_EQ(db.scalar("select concat_ws('|', `职工编号`, `日志日期`, `事务类型`, `日志标题`, `日志内容`) from zg_rc "
                            "where id = " + std::to_string(added)),
                  "e1|2006年3月20日|0|新的'会议|带 ' 和 \\ 的内容");
        const auto log = logLines();
        ASSERT_EQ(count(log, log.empty() ? "" : log.front()), 1);
        EXPECT_EQ(log.front().rfind("00008 zg_rc|insert into zg_rc (`职工编号`,", 0), 0u) << log.front();
        // The month of the new entry, the new entry current.
        QTreeWidget* list = scheduleList(w);
        EXPECT_EQ(findControl<QComboBox>(w, "组合框_月份")->currentIndex(), 3);
        ASSERT_GE(ui::reportlist::currentRow(list), 0);
        EXPECT_EQ(ui::reportlist::rowValue(list, ui::reportlist::currentRow(list)), added);
        // Another connection sees it at once.
        MYSQL* other = db.openAnotherConnection();
        EXPECT_EQ(scalarOn(other, "select count(*) from zg_rc where id = " + std::to_string(added)), "1");

        // Ctrl+N and Insert open the same dialog; closing it adds nothing.
        for (QKeySequence keys : {QKeySequence(QKeySequence::New), QKeySequence(Qt::Key_Insert)}) {
            SCOPED_TRACE(keys.toString().toStdString());
            bool opened = false;
            testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
                opened = d->windowTitle() == QString::fromUtf8("新增日程");
                click(d, "超级按钮_关闭");
            });
            press(list, keys);
            EXPECT_TRUE(opened);
            testsupport::pendingWindowActions();
        }

        // Without a current staff member: a clear message and no dialog.
        ui::reportlist::setCurrentRow(findControl<QTreeWidget>(w, "超级列表框_职工列表"), -1);
        clickToolbar(w, newEntry);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"请先在职工列表中选择要新增日程的职工。"});
    });
    EXPECT_EQ(entriesLeft(), 5);
}

// 新增日程 proposes the next half hour of the server's time as it is when the
// dialog opens, an hour long within the day; from 23:30 on that is tomorrow
// 00:00-01:00. The window opens at 10:14 and the clock is moved while it is
// open, as across a long evening.
TEST_F(EntryCommands, NewEntryProposesTheNextHalfHourAlsoAcrossMidnightAndTheYearsEnd) {
    struct Case {
        QDateTime now;
        QDate day;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {QDateTime(QDate(2027, 1, 4), QTime(0, 0, 30)), QDate(2027, 1, 4), "00:30", "01:30"},
        {QDateTime(QDate(2027, 1, 4), QTime(13, 59, 30)), QDate(2027, 1, 4), "14:00", "15:00"},
        {QDateTime(QDate(2027, 1, 4), QTime(22, 45, 30)), QDate(2027, 1, 4), "23:00", "23:59"},
        {QDateTime(QDate(2027, 1, 4), QTime(23, 29, 30)), QDate(2027, 1, 4), "23:30", "23:59"},
        {QDateTime(QDate(2027, 1, 4), QTime(23, 31, 30)), QDate(2027, 1, 5), "00:00", "01:00"},
        {QDateTime(QDate(2027, 1, 4), QTime(23, 59, 30)), QDate(2027, 1, 5), "00:00", "01:00"},
        {QDateTime(QDate(2027, 1, 31), QTime(23, 45, 30)), QDate(2027, 2, 1), "00:00", "01:00"},
        {QDateTime(QDate(2028, 2, 28), QTime(23, 50, 30)), QDate(2028, 2, 29), "00:00", "01:00"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 45, 30)), QDate(2027, 1, 1), "00:00", "01:00"},
    };
    inBrowser([&](QWidget* w) {
        const int newEntry = toolbarIndex(w, "新增日程");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
            oa::clock::setNow(c.now);
            QDate day;
            QString start, end;
            testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
                auto time = [&](const char* hour, const char* minute) {
                    return QString::asprintf("%02d:%02d", findControl<QComboBox>(d, hour)->currentIndex(),
                                             findControl<QComboBox>(d, minute)->currentIndex());
                };
                day = findControl<QDateEdit>(d, "日期框_日程日期")->date();
                start = time("组合框_开始_小时", "组合框_开始_分钟");
                end = time("组合框_结束_小时", "组合框_结束_分钟");
                click(d, "超级按钮_关闭");
            });
            clickToolbar(w, newEntry);
            testsupport::pendingWindowActions();
            EXPECT_EQ(day, c.day);
            EXPECT_EQ(start.toStdString(), c.start);
            EXPECT_EQ(end.toStdString(), c.end);
        }
    });
    EXPECT_EQ(entriesLeft(), 4);
}

// The schedule list's keys and right-click menu run the toolbar's commands
// with the toolbar's rights and messages.
TEST_F(EntryCommands, KeysAndMenuOfTheScheduleList) {
    inBrowser([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        const int row = rowOf(list, ids[1]);
        select(list, row, {row});

        for (QKeySequence keys : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
            bool viewed = false;
            testsupport::whenWindowShown("ViewDialog", [&](QWidget* d) {
                viewed = true;
                d->close();
            });
            press(list, keys);
            EXPECT_TRUE(viewed) << keys.toString().toStdString();
            testsupport::pendingWindowActions();
            select(list, row, {row});
        }

        // Delete asks first; No keeps the entry.
        messages.answerNext(ui::kNo);
        press(list, QKeySequence(QKeySequence::Delete));
        EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00026")});
        EXPECT_EQ(entriesLeft(), 4);

        // Ctrl+C: the titles, then the selected rows, tab-separated.
        select(list, rowOf(list, ids[0]), {rowOf(list, ids[0]), rowOf(list, ids[2])});
        QApplication::clipboard()->clear();
        press(list, QKeySequence(QKeySequence::Copy));
        const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0].toStdString(), "编号\t日程日期\t开始\t结束\t事务类型\t日程标题\t提醒\t关注");
        EXPECT_EQ(lines[1].toStdString(), std::to_string(ids[0]) + "\t2006年3月8日\t09:00\t10:00\t工作事务\t晨会\t假\t假");
        EXPECT_TRUE(lines[2].endsWith(QString::fromUtf8("\t周报\t假\t假")));

        // Ctrl+F: the search box; F5 lists again (an entry added meanwhile shows).
        press(list, QKeySequence(QKeySequence::Find));
        EXPECT_TRUE(findControl<QLineEdit>(w, "编辑框_查询")->hasFocus());
        const long long later = addEntry("加班");
        press(list, QKeySequence(Qt::Key_F5));
        EXPECT_EQ(rowOf(list, later) >= 0, true);

        // Ctrl+P runs 打印 as the toolbar does.
        press(list, QKeySequence(QKeySequence::Print));
        QWidget* settings = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "PrintSettingsDialog" && top->isVisible()) settings = top;
        for (QWidget* child : w->findChildren<QWidget*>())
            if (child->objectName() == "PrintSettingsDialog" && child->isVisible()) settings = child;
        ASSERT_TRUE(settings) << "the print settings did not open";
        settings->close();

        // The menu: 修改 opens the edit dialog of the current row, 复制 copies.
        auto* menu = w->findChild<QMenu*>("日程右键菜单");
        ASSERT_TRUE(menu);
        std::vector<std::string> names;
        for (QAction* a : menu->actions()) names.push_back(a->objectName().toStdString());
        EXPECT_EQ(names, (std::vector<std::string>{"查看", "修改", "删除", "新增", "复制", "导出", "导入", "周视图",
                                                   "同步设置"}));
        select(list, rowOf(list, ids[3]), {rowOf(list, ids[3])});
        std::string edited;
        testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
            edited = findControl<QLineEdit>(d, "编辑框_日程标题")->text().toStdString();
            click(d, "超级按钮_关闭");
        });
        for (QAction* a : menu->actions())
            if (a->objectName() == "修改") a->trigger();
        testsupport::pendingWindowActions();
        EXPECT_EQ(edited, "培训");
        for (QAction* a : menu->actions())
            if (a->objectName() == "复制") a->trigger();
        EXPECT_TRUE(QApplication::clipboard()->text().contains(QString::fromUtf8("\t培训\t")));
    });
}

// Without right "04" Ctrl+P says what the toolbar says.
TEST_F(EntryCommands, KeysKeepTheToolbarsRights) {
    db.exec("UPDATE host_operator_rights SET rights_text = '02' WHERE employee_number = 'demo' AND menu_number = '001'");
    inBrowser([&](QWidget* w) {
        press(scheduleList(w), QKeySequence(QKeySequence::Print));
        EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00057")});
        // The right-click menu offers 导出 only where the toolbar does; 导入 (right 02) stays.
        QTreeWidget* list = scheduleList(w);
        auto* menu = w->findChild<QMenu*>("日程右键菜单");
        ASSERT_TRUE(menu);
        emit list->customContextMenuRequested(QPoint(5, 5));
        std::map<std::string, bool> offered;
        for (QAction* a : menu->actions()) offered[a->objectName().toStdString()] = a->isVisible();
        menu->hide();
        EXPECT_FALSE(offered["导出"]);
        EXPECT_TRUE(offered["导入"]);
    });
}

}  // namespace

// A weekly series through 新增日程's 重复 (Monday and Wednesday, 4 times) is
// four ordinary rows; 修改日程 on one asks the scope, and 只改这一条 changes that
// one alone; 删除日程 with 整个系列 removes the four and nothing else.
TEST_F(EntryCommands, ARecurringEntryIsMadeChangedAloneAndDeletedWhole) {
    inBrowser([&](QWidget* w) {
        testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
            findControl<QLineEdit>(d, "编辑框_日程标题")->setText(QString::fromUtf8("周会"));
            findControl<QPlainTextEdit>(d, "编辑框_日程内容")->setPlainText(QString::fromUtf8("议程"));
            findControl<QDateEdit>(d, "日期框_日程日期")->setDate(QDate(2006, 3, 6));  // a Monday
            findControl<QComboBox>(d, "组合框_重复")->setCurrentIndex(3);             // 每周
            EXPECT_TRUE(findControl<QCheckBox>(d, "选择框_周一")->isChecked());
            EXPECT_TRUE(findControl<QCheckBox>(d, "选择框_周三")->isEnabled());
            findControl<QCheckBox>(d, "选择框_周三")->setChecked(true);
            findControl<QComboBox>(d, "组合框_重复结束")->setCurrentIndex(2);  // 共 N 次
            findControl<QLineEdit>(d, "编辑框_重复次数")->setText("4");
            click(d, "超级按钮_确定");
            EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00022")});
        });
        clickToolbar(w, toolbarIndex(w, "新增日程"));
        EXPECT_EQ(db.scalar("select group_concat(`日志日期` order by id separator ',') from zg_rc where `日志标题`='周会'"),
                  "2006年3月6日,2006年3月8日,2006年3月13日,2006年3月15日");
        const auto log = logLines();
        ASSERT_EQ(log.size(), 4u);
        for (const std::string& line : log) EXPECT_EQ(line.rfind("00008 zg_rc|insert into zg_rc (", 0), 0u) << line;
        const long long second = std::stoll(db.scalar("select min(id) from zg_rc where `日志日期`='2006年3月8日' and `日志标题`='周会'"));

        QTreeWidget* list = scheduleList(w);
        ASSERT_TRUE(selectOnly(list, second));
        answerSeriesScope("单选框_这一条");
        testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
            EXPECT_FALSE(findControl<QComboBox>(d, "组合框_重复")->isEnabled());
            findControl<QLineEdit>(d, "编辑框_日程标题")->setText(QString::fromUtf8("改期的周会"));
            click(d, "超级按钮_确定");
            EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00022")});
        });
        clickToolbar(w, kModify);
        EXPECT_EQ(db.scalar("select `日志标题` from zg_rc where id = " + std::to_string(second)), "改期的周会");
        EXPECT_EQ(db.scalar("select count(*) from zg_rc where `日志标题`='周会'"), "3");
        EXPECT_EQ(db.scalar("select changed from host_entry_series_entries where entry_id = " + std::to_string(second)),
                  "1");

        ASSERT_TRUE(selectOnly(list, second));
        testsupport::whenWindowShown("SeriesScopeDialog", [&](QWidget* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), "删除日程");
            findControl<QRadioButton>(d, "单选框_整个系列")->setChecked(true);
            click(d, "超级按钮_确定");
        });
        clickToolbar(w, kDelete);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00024")});
        EXPECT_EQ(db.scalar("select count(*) from host_entry_series"), "0");
    });
    EXPECT_EQ(entriesLeft(), 4);
}

namespace {

std::string storedDate(const QDate& d) {
    return std::to_string(d.year()) + "年" + std::to_string(d.month()) + "月" + std::to_string(d.day()) + "日";
}

// What 新增日程 is given in its 重复 part (docs/series.md, "In the window").
struct RepeatChoice {
    QDate date;
    int repeat = 0;             // 组合框_重复: 0 不重复 … 6 每年
    std::string interval = "1";  // 编辑框_重复间隔
    std::vector<const char*> weekdays;  // more 选择框_周… checked for 每周
    int end = 0;                // 组合框_重复结束: 0 不结束, 1 到某日, 2 共 N 次
    QDate until;                // 日期框_重复截止
    std::string count;          // 编辑框_重复次数
    QDate endDate;              // 日期框_结束日期 (valid: an entry over several days)
    int startHour = 9, endHour = 10;
};

// 不结束, 到某日 and 共 N 次.
RepeatChoice open(const QDate& date, int repeat) {
    RepeatChoice c;
    c.date = date;
    c.repeat = repeat;
    return c;
}
RepeatChoice until(const QDate& date, int repeat, const QDate& last, const std::string& interval = "1") {
    RepeatChoice c = open(date, repeat);
    c.end = 1;
    c.until = last;
    c.interval = interval;
    return c;
}
RepeatChoice counted(const QDate& date, int repeat, const std::string& count, const std::string& interval = "1",
                     std::vector<const char*> weekdays = {}) {
    RepeatChoice c = open(date, repeat);
    c.end = 2;
    c.count = count;
    c.interval = interval;
    c.weekdays = std::move(weekdays);
    return c;
}

void fillRepeat(QWidget* d, const std::string& title, const RepeatChoice& c) {
    findControl<QLineEdit>(d, "编辑框_日程标题")->setText(QString::fromStdString(title));
    findControl<QPlainTextEdit>(d, "编辑框_日程内容")->setPlainText(QString::fromUtf8("议程"));
    findControl<QDateEdit>(d, "日期框_日程日期")->setDate(c.date);
    findControl<QComboBox>(d, "组合框_开始_小时")->setCurrentIndex(c.startHour);
    findControl<QComboBox>(d, "组合框_开始_分钟")->setCurrentIndex(0);
    findControl<QComboBox>(d, "组合框_结束_小时")->setCurrentIndex(c.endHour);
    findControl<QComboBox>(d, "组合框_结束_分钟")->setCurrentIndex(0);
    if (c.endDate.isValid()) findControl<QDateEdit>(d, "日期框_结束日期")->setDate(c.endDate);
    findControl<QComboBox>(d, "组合框_重复")->setCurrentIndex(c.repeat);
    findControl<QLineEdit>(d, "编辑框_重复间隔")->setText(QString::fromStdString(c.interval));
    for (const char* box : c.weekdays) findControl<QCheckBox>(d, box)->setChecked(true);
    findControl<QComboBox>(d, "组合框_重复结束")->setCurrentIndex(c.end);
    if (c.until.isValid()) findControl<QDateEdit>(d, "日期框_重复截止")->setDate(c.until);
    if (!c.count.empty()) findControl<QLineEdit>(d, "编辑框_重复次数")->setText(QString::fromStdString(c.count));
}

}  // namespace

// Each of 新增日程's 重复 choices, with each end, on the real dialog and
// server: the entries it makes (dates and times), and the series in words as
// the ViewDialog shows them under the fields (the saved message says a cut).
TEST_F(EntryCommands, EachRepeatChoiceOfTheWindowMakesItsEntries) {
    using D = QDate;
    struct Case {
        const char* name;
        RepeatChoice choice;
        std::vector<QDate> dates;  // the entries' dates, by id (the first ones, for `total`)
        int total;                 // 0: dates.size()
        std::string words;
        bool cut;                  // the saved message carries the words
    } cases[] = {
        {"每天, 共 N 次", counted(D(2006, 3, 6), 1, "3"),
         {D(2006, 3, 6), D(2006, 3, 7), D(2006, 3, 8)}, 0, "每天，共 3 次", false},
        {"每隔 3 天, 到某日", until(D(2006, 3, 6), 1, D(2006, 3, 15), "3"),
         {D(2006, 3, 6), D(2006, 3, 9), D(2006, 3, 12), D(2006, 3, 15)}, 0, "每隔 3 天，到 2006年3月15日", false},
        {"每个工作日, 到某日", until(D(2006, 3, 9), 2, D(2006, 3, 14)),
         {D(2006, 3, 9), D(2006, 3, 10), D(2006, 3, 13), D(2006, 3, 14)}, 0, "每个工作日，到 2006年3月14日", false},
        {"每周 on chosen weekdays, 每隔 2",
         counted(D(2006, 3, 6), 3, "5", "2", {"选择框_周三", "选择框_周五"}),
         {D(2006, 3, 6), D(2006, 3, 8), D(2006, 3, 10), D(2006, 3, 20), D(2006, 3, 22)}, 0,
         "每隔 2 周的星期一、三、五，共 5 次", false},
        {"每月 on the same day, short months left out", counted(D(2006, 1, 31), 4, "4"),
         {D(2006, 1, 31), D(2006, 3, 31), D(2006, 5, 31), D(2006, 7, 31)}, 0, "每月31日，共 4 次", false},
        {"每月 on the same weekday: the second Tuesday", counted(D(2006, 3, 14), 5, "3"),
         {D(2006, 3, 14), D(2006, 4, 11), D(2006, 5, 9)}, 0, "每月第二个星期二，共 3 次", false},
        {"每月 on the same weekday: the last Friday", counted(D(2006, 3, 31), 5, "3"),
         {D(2006, 3, 31), D(2006, 4, 28), D(2006, 5, 26)}, 0, "每月最后一个星期五，共 3 次", false},
        {"每隔 2 个月, 到某日", until(D(2006, 3, 10), 4, D(2006, 9, 10), "2"),
         {D(2006, 3, 10), D(2006, 5, 10), D(2006, 7, 10), D(2006, 9, 10)}, 0, "每隔 2 个月的10日，到 2006年9月10日",
         false},
        {"每年 from a leap day", counted(D(2004, 2, 29), 6, "3"),
         {D(2004, 2, 29), D(2008, 2, 29), D(2012, 2, 29)}, 0, "每年2月29日，共 3 次", false},
        {"每年, 不结束: up to the horizon", open(D(2027, 3, 1), 6),
         {D(2027, 3, 1), D(2028, 3, 1), D(2029, 3, 1)}, 0, "每年3月1日，不结束（已排到 2029年12月31日）", true},
        {"每天, 不结束: the first 1000", open(D(2006, 3, 6), 1),
         {D(2006, 3, 6), D(2006, 3, 7)}, 1000, "每天，不结束（只排了前 1000 次）", true},
    };
    inBrowser([&](QWidget* w) {
        const int newEntry = toolbarIndex(w, "新增日程");
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string title = "系列" + std::to_string(++n);
            std::vector<std::string> saved;
            testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
                fillRepeat(d, title, c.choice);
                click(d, "超级按钮_确定");
                saved = boxTexts();
            });
            clickToolbar(w, newEntry);
            testsupport::pendingWindowActions();
            EXPECT_EQ(saved, std::vector<std::string>{messageText("001_1000_00022", c.cut ? c.words : "")});

            const auto rows = db.query("select `日志日期`, `开始时间`, `结束时间` from zg_rc where `日志标题`='" + title +
                                       "' order by id");
            const std::size_t total = c.total ? c.total : c.dates.size();
            ASSERT_EQ(rows.size(), total);
            for (std::size_t i = 0; i < c.dates.size(); ++i)
                EXPECT_EQ(rows[i], (std::vector<std::string>{storedDate(c.dates[i]), "09:00", "10:00"})) << i;
            if (c.total) {
                EXPECT_EQ(rows.back()[0], storedDate(c.dates.front().addDays(c.total - 1)));
            }
            EXPECT_EQ(db.scalar("select count(*) from host_entry_series_entries l join zg_rc r on r.id = l.entry_id "
                                "where r.`日志标题`='" + title + "'"),
                      std::to_string(total));
            logLines();

            // The new entry is the list's current row: 查看 shows its series in words.
            std::string shown = "(not opened)";
            testsupport::whenWindowShown("ViewDialog", [&](QWidget* d) {
                EXPECT_EQ(findControl<QLabel>(d, "透明标签_提醒标题")->text().toStdString(), title);
                shown = findControl<QLabel>(d, "透明标签_系列")->text().toStdString();
                click(d, "超级按钮_关闭");
            });
            clickToolbar(w, kView);
            testsupport::pendingWindowActions();
            EXPECT_EQ(shown, c.words);
        }
    });
}

// 这一条及以后各条 through the window: 修改日程 on the third of six daily
// entries moves it and the later ones by a day and retitles them, the first
// two stay; 删除日程 with the same scope on the fourth ends the rule before
// it. Then the list's delete of several selected rows (two of the series,
// one of none) leaves the series' other entries and no link to a gone entry.
TEST_F(EntryCommands, ThisAndTheFollowingAndSeveralSelectedRowsOfASeries) {
    inBrowser([&](QWidget* w) {
        testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
            fillRepeat(d, "早会", counted(QDate(2006, 3, 1), 1, "6"));
            click(d, "超级按钮_确定");
        });
        clickToolbar(w, toolbarIndex(w, "新增日程"));
        testsupport::pendingWindowActions();
        auto series = [&] {
            return db.query("select `日志日期`, `日志标题` from zg_rc r join host_entry_series_entries l "
                            "on l.entry_id = r.id order by l.original_start");
        };
        auto idOn = [&](int day) {
            return std::stoll(db.scalar("select r.id from zg_rc r join host_entry_series_entries l on l.entry_id = r.id "
                                        "where `日志日期`='2006年3月" + std::to_string(day) + "日'"));
        };
        ASSERT_EQ(series().size(), 6u);
        boxTexts();
        logLines();
        QTreeWidget* list = scheduleList(w);

        ASSERT_TRUE(selectOnly(list, idOn(3)));
        answerSeriesScope("单选框_以后各条");
        testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
            findControl<QDateEdit>(d, "日期框_日程日期")->setDate(QDate(2006, 3, 4));
            findControl<QLineEdit>(d, "编辑框_日程标题")->setText(QString::fromUtf8("改期的早会"));
            click(d, "超级按钮_确定");
            EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00022")});
        });
        clickToolbar(w, kModify);
        testsupport::pendingWindowActions();
        using Row = std::vector<std::string>;
        EXPECT_EQ(series(), (std::vector<Row>{{"2006年3月1日", "早会"}, {"2006年3月2日", "早会"},
                                              {"2006年3月4日", "改期的早会"}, {"2006年3月5日", "改期的早会"},
                                              {"2006年3月6日", "改期的早会"}, {"2006年3月7日", "改期的早会"}}));
        const auto changed = logLines();
        // The dialog's load, then one update a moved entry.
        ASSERT_EQ(changed.size(), 5u);
        EXPECT_EQ(changed[0].rfind("00007 ", 0), 0u) << changed[0];
        for (std::size_t i = 1; i < changed.size(); ++i) {
            EXPECT_EQ(changed[i].rfind("00003 zg_rc|update `zg_rc` set `日志日期`='2006年3月" + std::to_string(3 + i) + "日'", 0),
                      0u)
                << changed[i];
        }

        ASSERT_TRUE(selectOnly(list, idOn(5)));
        answerSeriesScope("单选框_以后各条");
        clickToolbar(w, kDelete);
        testsupport::pendingWindowActions();
        EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00024")});
        EXPECT_EQ(series(), (std::vector<Row>{{"2006年3月1日", "早会"}, {"2006年3月2日", "早会"},
                                              {"2006年3月4日", "改期的早会"}}));
        EXPECT_NE(db.scalar("select rrule from host_entry_series").find(";UNTIL="), std::string::npos);
        logLines();

        // Several rows at once: the list's own delete, one statement.
        const long long first = idOn(1), third = idOn(4), second = idOn(2);
        select(list, rowOf(list, first), {rowOf(list, first), rowOf(list, third), rowOf(list, ids[0])});
        messages.answerNext(ui::kYes);
        clickToolbar(w, kDelete);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{messageText("001_1000_00026"), messageText("001_1000_00024")}));
        EXPECT_EQ(series(), (std::vector<Row>{{"2006年3月2日", "早会"}}));
        EXPECT_EQ(db.scalar("select count(*) from host_entry_series_entries l left join zg_rc r on r.id = l.entry_id "
                            "where l.entry_id is not null and r.id is null"),
                  "0");
        EXPECT_EQ(db.scalar("select count(*) from host_entry_series_entries where entry_id is null"), "2");
        EXPECT_EQ(logLines().size(), 1u);

        // What is left is still a series: 整个系列 deletes it.
        ASSERT_TRUE(selectOnly(list, second));
        answerSeriesScope("单选框_整个系列");
        clickToolbar(w, kDelete);
        testsupport::pendingWindowActions();
        EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00024")});
        EXPECT_EQ(db.scalar("select count(*) from host_entry_series") + "," +
                      db.scalar("select count(*) from host_entry_series_entries"),
                  "0,0");
    });
    EXPECT_EQ(entriesLeft(), 3);
}

// An entry over several days (结束日期 after 日程日期) is one entry a day,
// shown in words; 修改日程 on any of its days changes it as one (no scope
// asked), written again to its new end date; 删除日程 deletes every day.
TEST_F(EntryCommands, AnEntryOverSeveralDaysIsMadeChangedAndDeletedAsOne) {
    inBrowser([&](QWidget* w) {
        RepeatChoice trip = open(QDate(2006, 3, 20), 0);
        trip.endDate = QDate(2006, 3, 22);
        trip.endHour = 17;
        testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
            fillRepeat(d, "出差", trip);
            click(d, "超级按钮_确定");
            EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00022")});
        });
        clickToolbar(w, toolbarIndex(w, "新增日程"));
        testsupport::pendingWindowActions();
        auto days = [&] {
            return db.query("select `日志日期`, `开始时间`, `结束时间`, `日志标题` from zg_rc where `日志标题` like '%出差' "
                            "order by id");
        };
        using Row = std::vector<std::string>;
        EXPECT_EQ(days(), (std::vector<Row>{{"2006年3月20日", "09:00", "23:59", "出差"},
                                            {"2006年3月21日", "00:00", "23:59", "出差"},
                                            {"2006年3月22日", "00:00", "17:00", "出差"}}));
        std::string shown;
        testsupport::whenWindowShown("ViewDialog", [&](QWidget* d) {
            shown = findControl<QLabel>(d, "透明标签_系列")->text().toStdString();
            click(d, "超级按钮_关闭");
        });
        clickToolbar(w, kView);
        testsupport::pendingWindowActions();
        EXPECT_EQ(shown, "2006年3月20日 09:00 至 2006年3月22日 17:00，共 3 天");

        QTreeWidget* list = scheduleList(w);
        const long long middle = std::stoll(db.scalar("select id from zg_rc where `日志日期`='2006年3月21日'"));
        ASSERT_TRUE(selectOnly(list, middle));
        testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
            EXPECT_EQ(findControl<QDateEdit>(d, "日期框_日程日期")->date(), QDate(2006, 3, 20));
            EXPECT_EQ(findControl<QDateEdit>(d, "日期框_结束日期")->date(), QDate(2006, 3, 22));
            findControl<QDateEdit>(d, "日期框_结束日期")->setDate(QDate(2006, 3, 23));
            findControl<QLineEdit>(d, "编辑框_日程标题")->setText(QString::fromUtf8("长途出差"));
            click(d, "超级按钮_确定");
            EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00022")});
        });
        clickToolbar(w, kModify);  // no SeriesScopeDialog: a span is one
        testsupport::pendingWindowActions();
        EXPECT_EQ(days(), (std::vector<Row>{{"2006年3月20日", "09:00", "23:59", "长途出差"},
                                            {"2006年3月21日", "00:00", "23:59", "长途出差"},
                                            {"2006年3月22日", "00:00", "23:59", "长途出差"},
                                            {"2006年3月23日", "00:00", "17:00", "长途出差"}}));
        EXPECT_EQ(db.scalar("select count(*) from zg_rc where id = " + std::to_string(middle)), "0");  // written again

        const long long last = std::stoll(db.scalar("select id from zg_rc where `日志日期`='2006年3月23日'"));
        ASSERT_TRUE(selectOnly(list, last));
        messages.answerNext(ui::kYes);
        clickToolbar(w, kDelete);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{messageText("001_1000_00026"), messageText("001_1000_00024")}));
        EXPECT_TRUE(days().empty());
        EXPECT_EQ(db.scalar("select count(*) from host_entry_series") + "," +
                      db.scalar("select count(*) from host_entry_series_entries"),
                  "0,0");
    });
    EXPECT_EQ(entriesLeft(), 4);
}
