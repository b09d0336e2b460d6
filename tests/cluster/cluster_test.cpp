// The module on a three-node Galera cluster (started by tools/test): the
// window works through node 1 while a second client changes the same rows on
// node 2. Reads see what another node committed a moment ago; a write that
// loses a certification conflict is a failed write with its message and
// leaves every row as it was; the write that commits first wins. After every
// case the three nodes hold the same rows. A node that is not synced is
// refused.
#include "hostapp/database/cluster.h"
#include "hostapp/database/database.h"
#include "hostapp/database/link.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "tests/support/lost_answer_proxy.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcessEnvironment>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace cluster = testsupport::cluster;
using testsupport::findControl;
using testsupport::g;
using testsupport::u;

namespace {

constexpr int kModify = 1, kDelete = 2;  // toolbar buttons

QTreeWidget* scheduleList(QWidget* w) { return findControl<QTreeWidget>(w, "超级列表框_列表"); }

// A user's action starts after a pass of the event loop (a click is an
// event); the host's reads wait for the cluster once per action.
void nextUserAction() { QCoreApplication::processEvents(); }
void clickToolbar(QWidget* w, int index) {
    nextUserAction();
    findControl<ui::ToolBar>(w, "工具条")->click(index);
}
void click(QWidget* window, const char* button) {
    nextUserAction();
    findControl<QAbstractButton>(window, button)->click();
}

std::vector<long long> rowValues(QTreeWidget* list) {
    std::vector<long long> values;
    for (int row = 0; row < ui::reportlist::rowCount(list); ++row) values.push_back(ui::reportlist::rowValue(list, row));
    std::sort(values.begin(), values.end());
    return values;
}

int rowOf(QTreeWidget* list, long long id) {
    for (int row = 0; row < ui::reportlist::rowCount(list); ++row)
        if (ui::reportlist::rowValue(list, row) == id) return row;
    ADD_FAILURE() << "no row for entry " << id;
    return -1;
}

void select(QTreeWidget* list, const std::vector<long long>& ids) {
    list->clearSelection();
    ui::reportlist::setCurrentRow(list, rowOf(list, ids.front()));
    for (long long id : ids) list->topLevelItem(rowOf(list, id))->setSelected(true);
}

// Starts oa-host (built beside the tests) on the offscreen platform with
// the server list `hosts` and the cluster's TCP account, its password from
// the environment, then `arguments`.
void startOaHostOverTcp(QProcess& host, const std::string& hosts, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OA_DB_PASSWORD", QString::fromStdString(cluster::tcpPassword()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("OA_DB_HOST");
    environment.remove("OA_DB_SOCKET");
    host.setProcessEnvironment(environment);
    host.start(
        QCoreApplication::applicationDirPath() + "/oa-host",
        QStringList{"--host", QString::fromStdString(hosts), "--user", QString::fromStdString(cluster::tcpUser())} +
            arguments);
}

// A client of its own on one node, in UTF-8.
class Client {
public:
    Client(int node, const std::string& database) {
        hostdb::ServerAddress address;
        address.socket = cluster::socket(node);
        address.user = osUser();
        address.database = database;
        std::string error;
        mysql_ = hostdb::connect(address, &error);
        if (!mysql_) ADD_FAILURE() << "node " << node << ": " << u(error);
    }
    ~Client() {
        hostdb::disconnect(mysql_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // 0 when the statement ran, else the server's error number.
    unsigned run(const std::string& sqlUtf8) {
        if (!mysql_) return 1;
        const std::string sql = g(sqlUtf8);
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) return mysql_errno(mysql_);
        if (MYSQL_RES* r = mysql_store_result(mysql_)) mysql_free_result(r);
        return 0;
    }
    std::string scalar(const std::string& sqlUtf8, unsigned column = 0) {
        const std::string sql = g(sqlUtf8);
        if (!mysql_ || mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
            ADD_FAILURE() << sqlUtf8 << ": " << (mysql_ ? mysql_error(mysql_) : "no connection");
            return {};
        }
        std::string value;
        if (MYSQL_RES* r = mysql_store_result(mysql_)) {
            if (MYSQL_ROW row = mysql_fetch_row(r); row && column < mysql_num_fields(r) && row[column])
                value = u(row[column]);
            mysql_free_result(r);
        }
        return value;
    }
    MYSQL* mysql() const { return mysql_; }

    static std::string osUser() {
        const char* user = std::getenv("USER");
        return user && *user ? user : "root";
    }

private:
    MYSQL* mysql_ = nullptr;
};

// The module's connection (node 1) pauses once inside its next statement
// that fires the trigger, until another node's write aborts it.
void createPause(testsupport::TestDatabase& db, const std::string& timing, const std::string& table) {
    db.exec("CREATE TRIGGER test_pause " + timing + " ON " + table +
            " FOR EACH ROW BEGIN IF @test_pause > 0 THEN SET @test_pause = 0; SET @slept = SLEEP(20); END IF; END");
}

// Runs `conflicting` on node 2 as soon as the module's connection sleeps in
// the pause; joined by wait().
class WhenPaused {
public:
    WhenPaused(testsupport::TestDatabase& db, Client& node2, std::string conflicting)
        : watcher_(1, db.name()), node2_(node2), thread_(mysql_thread_id(db.mysql())) {
        db.exec("SET @test_pause = 1");
        worker_ = std::thread([this, conflicting] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (std::chrono::steady_clock::now() < until) {
                if (watcher_.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                    std::to_string(thread_) + " AND STATE = 'User sleep'") == "1") {
                    result_ = static_cast<int>(node2_.run(conflicting));
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    // The error of the conflicting statement (0 = it ran), -1 = the pause never came.
    int wait() {
        if (worker_.joinable()) worker_.join();
        return result_;
    }
    ~WhenPaused() { wait(); }

private:
    Client watcher_;
    Client& node2_;
    unsigned long thread_;
    std::thread worker_;
    std::atomic<int> result_{-1};
};

class OnCluster : public ::testing::Test {
protected:
    OnCluster() : OnCluster(onNode1()) {}
    explicit OnCluster(const testsupport::TestDatabase::Options& options) : db(options), node2(2, db.name()) {}

    static testsupport::TestDatabase::Options onNode1() {
        testsupport::TestDatabase::Options options;
        if (cluster::available()) options.socket = cluster::socket(1);
        return options;
    }

    void SetUp() override {
        ASSERT_NE(db.mysql(), nullptr);
        ASSERT_NE(node2.mysql(), nullptr);
        db.exec("INSERT INTO personmanage_sort (`类别编号`,`类别名称`,`上级编号`) VALUES ('01','总公司','')");
        staff = db.addStaff("e1", "张三");
        for (const char* title : {"晨会", "拜访客户", "周报", "培训"}) ids.push_back(addEntry(title));
    }
    void TearDown() override {
        EXPECT_EQ(testsupport::pendingWindowActions(), 0) << "a window did not open";
        if (!db.mysql() || !node2.mysql()) return;
        db.exec("DROP TRIGGER IF EXISTS test_pause");
        expectTheSameRowsOnEveryNode();
    }

    long long addEntry(const std::string& title) {
        db.exec("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`) "
                "VALUES ('e1','2006年3月8日','09:00','10:00','0','" + title + "','内容')");
        return std::stoll(db.scalar("SELECT LAST_INSERT_ID()"));
    }

    // Every table of the test database, the same on all three nodes: its row
    // count and CHECKSUM TABLE.
    void expectTheSameRowsOnEveryNode() {
        std::string digests[3];
        for (int node : {1, 2, 3}) {
            Client client(node, db.name());
            if (!client.mysql()) continue;
            std::vector<std::string> tables;
            const std::string list = "SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
                                     "AND table_type = 'BASE TABLE' ORDER BY table_name";
            if (mysql_query(client.mysql(), list.c_str()) == 0) {
                if (MYSQL_RES* r = mysql_store_result(client.mysql())) {
                    while (MYSQL_ROW row = mysql_fetch_row(r)) tables.push_back(u(row[0]));
                    mysql_free_result(r);
                }
            }
            EXPECT_FALSE(tables.empty()) << "node " << node;
            for (const std::string& table : tables)
                digests[node - 1] += table + " " + client.scalar("SELECT COUNT(*) FROM `" + table + "`") + " " +
                                     client.scalar("CHECKSUM TABLE `" + table + "`", 1) + "\n";
        }
        EXPECT_EQ(digests[1], digests[0]) << "node 2 differs from node 1";
        EXPECT_EQ(digests[2], digests[0]) << "node 3 differs from node 1";
    }

    // Opens the BrowserWindow on node 1, lists the staff member's entries of
    // 2006 and runs the action; the start-up's messages and log are dropped.
    void inBrowser(const std::function<void(QWidget*)>& action) {
        bool shown = false;
        testsupport::whenWindowShown("BrowserWindow", [&](QWidget* w) {
            shown = true;
            listEntries(w);
            db.takeLog();
            messages.clear();
            action(w);
            w->close();
        });
        testsupport::module().openScheduleManagement(db.handle(), "demo", "001");
        EXPECT_TRUE(shown);
    }
    void listEntries(QWidget* w) {
        nextUserAction();
        QTreeWidget* staffList = findControl<QTreeWidget>(w, "超级列表框_职工列表");
        for (int row = 0; row < ui::reportlist::rowCount(staffList); ++row)
            if (ui::reportlist::rowValue(staffList, row) == staff) ui::reportlist::setCurrentRow(staffList, row);
        findControl<QSpinBox>(w, "编辑框_年份")->setValue(2006);
        auto* month = findControl<QComboBox>(w, "组合框_月份");
        month->setCurrentIndex(0);
        emit month->activated(0);
    }
    std::string title(long long id) { return db.scalar("SELECT `日志标题` FROM zg_rc WHERE id = " + std::to_string(id)); }
    long long entries() { return std::stoll(db.scalar("SELECT COUNT(*) FROM zg_rc")); }
    std::vector<std::string> logCodes() {
        std::vector<std::string> codes;
        // The writes' codes (00003 to 00006), not the dialogs' loads.
        for (const auto& row : db.takeLog())
            if (row.operationCode >= "00003" && row.operationCode <= "00006") codes.push_back(row.operationCode);
        return codes;
    }

    testsupport::TestDatabase db;
    Client node2;
    testsupport::TraceFile traces;
    testsupport::MessageRecorder messages;
    long long staff = 0;
    std::vector<long long> ids;
};

TEST_F(OnCluster, ConnectionsToASyncedNodeWaitForTheWholeCluster) {
    EXPECT_EQ(db.scalar("SELECT @@SESSION.wsrep_sync_wait"), std::to_string(hostdb::kSyncWait));
    hostdb::NodeState state;
    std::string error;
    ASSERT_TRUE(hostdb::readNodeState(db.mysql(), &state, &error)) << u(error);
    EXPECT_TRUE(state.clusterNode);
    EXPECT_TRUE(state.synced);
    EXPECT_EQ(state.state, "Synced");
}

// Listing and search through node 1 show at once what node 2 has just saved.
TEST_F(OnCluster, ListingAndSearchShowWhatAnotherNodeJustSaved) {
    inBrowser([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(round);
            const std::string added = "季度总结" + std::to_string(round);
            ASSERT_EQ(node2.run("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,"
                                "`日志内容`) VALUES ('e1','2006年3月9日','09:00','10:00','0','" + added + "','内容')"),
                      0u);
            const long long id = std::stoll(node2.scalar("SELECT LAST_INSERT_ID()"));
            ASSERT_EQ(node2.run("UPDATE zg_rc SET `日志标题` = '改过的晨会" + std::to_string(round) +
                                "' WHERE id = " + std::to_string(ids[0])),
                      0u);
            listEntries(w);
            const std::vector<long long> shown = rowValues(list);
            EXPECT_NE(std::find(shown.begin(), shown.end(), id), shown.end()) << "the new entry is not listed";
            std::string cells;
            const int row = rowOf(list, ids[0]);
            for (int column = 0; row >= 0 && column < ui::reportlist::columnCount(list); ++column)
                cells += u(ui::reportlist::cellText(list, row, column)) + "|";
            EXPECT_NE(cells.find("改过的晨会" + std::to_string(round)), std::string::npos) << cells;

            findControl<QLineEdit>(w, "编辑框_查询")->setText(QString::fromStdString(added));
            findControl<QCheckBox>(w, "选择框_是否模糊")->setChecked(true);
            click(w, "超级按钮_查询");
            EXPECT_EQ(rowValues(list), std::vector<long long>{id});
        }
    });
    EXPECT_TRUE(messages.boxes().empty());
}

// A listing sends several reads; on a cluster node only the action's first
// waits for the cluster (the node's wsrep_causal_reads), the others are
// sent without the wait. The next action waits again (and so sees what node
// 2 has just saved, as the case above shows).
TEST_F(OnCluster, AnActionWaitsForTheClusterOnceNotAtEveryRead) {
    Client node1(1, "");
    ASSERT_EQ(node1.run("SET SESSION wsrep_sync_wait = 0"), 0u);  // its own reads do not count
    auto waits = [&] { return std::stoll(node1.scalar("SHOW GLOBAL STATUS LIKE 'wsrep_causal_reads'", 1)); };
    // The module's connection's reads so far, this one included.
    auto reads = [&] {
        return std::stoll(db.scalar("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                    "WHERE VARIABLE_NAME = 'COM_SELECT'"));
    };
    inBrowser([&](QWidget* w) {
        for (int action = 0; action < 2; ++action) {
            SCOPED_TRACE(action);
            const long long readsBefore = reads();
            const long long waitsBefore = waits();
            listEntries(w);
            const long long waited = waits() - waitsBefore;
            const long long sent = reads() - readsBefore - 1;
            EXPECT_GE(sent, 2);
            EXPECT_GE(waited, 1);
            EXPECT_LT(waited, sent);
            EXPECT_EQ(rowValues(scheduleList(w)), ids);
        }
    });
}

// The module's write is caught in the middle by node 2's write of the same
// row, which commits first: the module's write fails with its message and
// leaves every row as it was; node 2's change stands.
TEST_F(OnCluster, AWriteThatLosesTheConflictFailsAndChangesNothing) {
    struct Case {
        const char* name;
        const char* pauseTiming;  // where the module's write is caught
        const char* pauseTable;
        bool edit;                // else a delete of rows 0, 1 and 2
        bool retryOnce;           // the server's own retry of a single statement (wsrep_retry_autocommit 1)
    };
    const Case cases[] = {
        {"delete caught in its statement", "BEFORE DELETE", "zg_rc", false, false},
        {"delete caught before its commit (writing its log row)", "BEFORE INSERT", "host_change_log", false, false},
        {"save caught in its statement, no retry", "BEFORE UPDATE", "zg_rc", true, false},
        {"save caught in its statement, retried by the server", "BEFORE UPDATE", "zg_rc", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec(std::string("SET SESSION wsrep_retry_autocommit = ") + (c.retryOnce ? "1" : "0"));
        createPause(db, c.pauseTiming, c.pauseTable);
        const long long countBefore = entries();
        int conflict = -1;
        bool saveFailed = false;
        inBrowser([&](QWidget* w) {
            QTreeWidget* list = scheduleList(w);
            if (c.edit) {
                select(list, {ids[0]});
                testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
                    findControl<QLineEdit>(d, "编辑框_日程标题")->setText(QStringLiteral("改期的晨会"));
                    {
                        WhenPaused pause(db, node2, "UPDATE zg_rc SET `日志标题` = '二号节点的晨会' WHERE id = " +
                                                        std::to_string(ids[0]));
                        click(d, "超级按钮_确定");
                        conflict = pause.wait();
                    }
                    // The server's one retry usually saves at once, but may lose
                    // to the same write again; without it the save fails.
                    saveFailed = d->isVisible();
                    if (!c.retryOnce) {
                        EXPECT_TRUE(saveFailed);
                    }
                    if (saveFailed) {
                        // The dialog stays open with the user's input; saving again works.
                        EXPECT_EQ(findControl<QLineEdit>(d, "编辑框_日程标题")->text(), QStringLiteral("改期的晨会"));
                        EXPECT_EQ(messages.takeTexts(),
                                  std::vector<std::string>{db.messageText("001_1000_00023", "执行SQL语句失败。")});
                        EXPECT_EQ(title(ids[0]), "二号节点的晨会");
                        click(d, "超级按钮_确定");
                    }
                });
                clickToolbar(w, kModify);
            } else {
                select(list, {ids[0], ids[1], ids[2]});
                messages.answerNext(ui::kYes);
                WhenPaused pause(db, node2, "UPDATE zg_rc SET `日志标题` = '二号节点的晨会' WHERE id = " +
                                                std::to_string(ids[0]));
                clickToolbar(w, kDelete);
                conflict = pause.wait();
                EXPECT_EQ(rowValues(list), ids) << "the list keeps its rows";
            }
        });
        db.exec("DROP TRIGGER test_pause");
        db.exec("SET SESSION wsrep_retry_autocommit = DEFAULT");
        EXPECT_EQ(conflict, 0) << "node 2's write did not run while the module's write was caught";
        if (c.edit) {
            // A failed save, then the saved second try; or the server's retry saved it at once.
            EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{db.messageText("001_1000_00022")});
            EXPECT_EQ(title(ids[0]), "改期的晨会");
            const std::vector<std::string> logged =
                saveFailed ? std::vector<std::string>{"00004", "00003"} : std::vector<std::string>{"00003"};
            EXPECT_EQ(logCodes(), logged);
        } else {
            EXPECT_EQ(messages.takeTexts(), (std::vector<std::string>{db.messageText("001_1000_00026"),
                                                                      db.messageText("001_1000_00025", "执行SQL语句失败！")}));
            EXPECT_EQ(entries(), countBefore) << "no row of a failed delete may be gone";
            EXPECT_EQ(title(ids[0]), "二号节点的晨会");
            EXPECT_EQ(logCodes(), std::vector<std::string>{"00006"});
        }
        expectTheSameRowsOnEveryNode();
        // Back to the four entries as they were for the next case.
        db.exec("UPDATE zg_rc SET `日志标题` = '晨会' WHERE id = " + std::to_string(ids[0]));
    }
}

// Node 2 has changed the rows in a transaction it has not committed yet; the
// module's write commits first and wins, node 2's commit fails.
TEST_F(OnCluster, AWriteThatCommitsFirstWins) {
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "save" : "delete");
        ASSERT_EQ(node2.run("START TRANSACTION"), 0u);
        ASSERT_EQ(node2.run("UPDATE zg_rc SET `日志标题` = '二号节点的标题' WHERE id = " + std::to_string(ids[1])), 0u);
        inBrowser([&](QWidget* w) {
            QTreeWidget* list = scheduleList(w);
            if (edit) {
                select(list, {ids[1]});
                testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
                    findControl<QLineEdit>(d, "编辑框_日程标题")->setText(QStringLiteral("一号节点的标题"));
                    click(d, "超级按钮_确定");
                });
                clickToolbar(w, kModify);
            } else {
                select(list, {ids[1], ids[2]});
                messages.answerNext(ui::kYes);
                clickToolbar(w, kDelete);
            }
        });
        const unsigned commit = node2.run("COMMIT");
        EXPECT_EQ(commit, 1213u) << "node 2's transaction should have lost the conflict";
        if (edit) {
            EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{db.messageText("001_1000_00022")});
            EXPECT_EQ(title(ids[1]), "一号节点的标题");
            EXPECT_EQ(logCodes(), std::vector<std::string>{"00003"});
        } else {
            EXPECT_EQ(messages.takeTexts(), (std::vector<std::string>{db.messageText("001_1000_00026"),
                                                                      db.messageText("001_1000_00024")}));
            EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE id IN (" + std::to_string(ids[1]) + "," +
                                std::to_string(ids[2]) + ")"),
                      "0");
            EXPECT_EQ(logCodes(), std::vector<std::string>{"00005"});
            ids = {ids[0], ids[3]};
        }
        expectTheSameRowsOnEveryNode();
    }
}

// A node that has left the synced state (here: desynced by hand, as for a
// backup) is refused with a message that names it and its state.
TEST(ClusterNode, ANodeThatIsNotSyncedIsRefused) {
    if (!cluster::available()) return;
    Client node3(3, "");
    ASSERT_EQ(node3.run("SET GLOBAL wsrep_desync = ON"), 0u);
    hostdb::ServerAddress address;
    address.socket = cluster::socket(3);
    address.user = Client::osUser();
    address.database = "oa_refused";
    std::string error;
    MYSQL* connection = hostdb::connect(address, &error);
    EXPECT_EQ(connection, nullptr);
    hostdb::disconnect(connection);
    for (const char* part : {"是集群节点，但没有与集群同步", "Donor/Desynced", "node3/mysql.sock"})
        EXPECT_NE(u(error).find(part), std::string::npos) << u(error);
    EXPECT_EQ(node3.run("SET GLOBAL wsrep_desync = OFF"), 0u);
    EXPECT_EQ(node3.run("DROP DATABASE IF EXISTS oa_refused"), 0u);
}

// oa-host itself over TCP with a list of servers: a server that does not
// answer and a node that is not synced are passed over, the first fit node
// serves; given only the node that is not synced, oa-host refuses to start.
TEST(ClusterNode, OaHostUsesTheFirstSyncedNodeOfItsList) {
    if (!cluster::available()) return;
    // The operator's rights, so that the window opens; oa-host creates the rest.
    {
        Client node1(1, "");
        ASSERT_EQ(node1.run("CREATE DATABASE IF NOT EXISTS oa_host_list CHARACTER SET gbk"), 0u);
        ASSERT_EQ(node1.run("CREATE TABLE IF NOT EXISTS oa_host_list.host_operator_rights (employee_number VARCHAR(32) "
                            "NOT NULL, menu_number VARCHAR(32) NOT NULL, rights_text VARCHAR(255) NOT NULL DEFAULT '', "
                            "PRIMARY KEY (employee_number, menu_number))"),
                  0u);
        ASSERT_EQ(node1.run("REPLACE INTO oa_host_list.host_operator_rights VALUES ('demo', '001', '02,03,04,05')"), 0u);
    }
    Client node3(3, "");
    ASSERT_EQ(node3.run("SET GLOBAL wsrep_desync = ON"), 0u);
    const std::string silent = "127.0.0.1:" + std::to_string(cluster::port(0) + 9);  // nothing listens there
    const std::string desynced = "127.0.0.1:" + std::to_string(cluster::port(3));
    const std::string synced = "127.0.0.1:" + std::to_string(cluster::port(2));
    struct Case {
        std::string hosts;
        int exitCode;
        const char* said;  // UTF-8, on stderr
    };
    const Case cases[] = {
        {silent + "," + desynced + "," + synced, 0, "oa-host: 现在使用服务器 127.0.0.1:"},
        {desynced, 1, "是集群节点，但没有与集群同步"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hosts);
        QProcess host;
        const QString picture = QDir::temp().filePath(QStringLiteral("oa-cluster-%1.png").arg(QCoreApplication::applicationPid()));
        startOaHostOverTcp(host, c.hosts, {"--database", "oa_host_list", "--open", "--screenshot", picture});
        ASSERT_TRUE(host.waitForFinished(120000));
        const std::string said = host.readAllStandardError().toStdString();
        EXPECT_EQ(host.exitCode(), c.exitCode) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (c.exitCode == 0) {
            EXPECT_NE(said.find(synced), std::string::npos) << said;
        }
        QFile::remove(picture);
    }
    EXPECT_EQ(node3.run("SET GLOBAL wsrep_desync = OFF"), 0u);
    Client node1(1, "");
    EXPECT_EQ(node1.run("DROP DATABASE IF EXISTS oa_host_list"), 0u);
}

// Node 1 is cut off from its cluster half a second before oa-host starts on
// the list node 1, node 2, node 3: node 1 still looks synced when oa-host
// connects, but its start-up writes wait for a cluster it no longer reaches.
// oa-host leaves it like a lost node for node 2, with the one failover
// message, and does its work there.
TEST(ClusterNode, OaHostStartingRightAfterItsFirstNodeWasCutOffUsesTheNextNode) {
    if (!cluster::available()) return;
    {
        Client node2(2, "");
        ASSERT_EQ(node2.run("CREATE DATABASE IF NOT EXISTS oa_cut_off CHARACTER SET gbk"), 0u);
    }
    Client node1(1, "");
    struct Rejoin {
        Client& node1;
        ~Rejoin() {
            EXPECT_EQ(node1.run("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'"), 0u);
            if (!cluster::waitForPrimary(1, true, 60)) {  // it did not rejoin by itself: as after a crash
                EXPECT_TRUE(cluster::tool("kill 1"));
                EXPECT_TRUE(cluster::tool("start-node 1"));
            }
            Client node2(2, "");
            EXPECT_EQ(node2.run("DROP DATABASE IF EXISTS oa_cut_off"), 0u);
        }
    } rejoin{node1};
    ASSERT_EQ(node1.run("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'"), 0u);
    // The drill's timing: oa-host starts half a second after the cut.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("demo.csv"));
    QProcess host;
    startOaHostOverTcp(host, cluster::hosts(),
                       {"--database", "oa_cut_off", "--export", file, "--staff", "demo", "--demo-data"});
    ASSERT_TRUE(host.waitForFinished(120000));
    const std::string said = host.readAllStandardError().toStdString() + host.readAllStandardOutput().toStdString();
    EXPECT_EQ(host.exitCode(), 0) << said;
    const std::string node2 = "127.0.0.1:" + std::to_string(cluster::port(2));
    // Said as a failover ("…现已恢复。现在使用服务器 …"), or, on a machine so
    // slow that node 1 had noticed the cut before oa-host connected, as the
    // first node that serves.
    for (const std::string& part : {"现在使用服务器 " + node2, std::string("导出 ")})
        EXPECT_NE(said.find(part), std::string::npos) << said;
    EXPECT_EQ(said.find("建立数据表失败"), std::string::npos) << said;
    EXPECT_TRUE(QFileInfo(file).size() > 0) << said;
}

// Node 1 dies while the window is open: the next action works on node 2, the
// user is told once which node now serves, and nothing is lost. Node 1 is
// started again for the tests after this one.
class Failover : public OnCluster {
protected:
    static testsupport::TestDatabase::Options withStandbys() {
        testsupport::TestDatabase::Options options = onNode1();
        if (!options.socket.empty()) options.moreSockets = {cluster::socket(2), cluster::socket(3)};
        return options;
    }
    Failover() : OnCluster(withStandbys()) {}
};

TEST_F(Failover, TheNextActionAfterANodeDiedWorksOnTheNextNode) {
    const long long before = entries();
    bool restarted = false;
    inBrowser([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        ASSERT_TRUE(cluster::tool("kill 1"));
        listEntries(w);
        const std::vector<std::string> told = messages.takeTexts();
        ASSERT_EQ(told.size(), 1u);
        for (const char* part : {"现已恢复", "现在使用套接字", "node2/mysql.sock"})
            EXPECT_NE(told[0].find(part), std::string::npos) << told[0];
        EXPECT_EQ(rowValues(list), ids) << "the listing after the loss";

        // The window goes on working there: a save and a delete.
        select(list, {ids[0]});
        testsupport::whenWindowShown("EditDialog", [&](QWidget* d) {
            findControl<QLineEdit>(d, "编辑框_日程标题")->setText(QStringLiteral("节点切换后的晨会"));
            click(d, "超级按钮_确定");
        });
        clickToolbar(w, kModify);
        select(list, {ids[3]});
        messages.answerNext(ui::kYes);
        clickToolbar(w, kDelete);
        EXPECT_EQ(messages.takeTexts(), (std::vector<std::string>{db.messageText("001_1000_00022"),
                                                                  db.messageText("001_1000_00026"),
                                                                  db.messageText("001_1000_00024")}));
        EXPECT_EQ(rowValues(list), (std::vector<long long>{ids[0], ids[1], ids[2]}));
        restarted = cluster::tool("start-node 1");
    });
    EXPECT_TRUE(restarted);
    EXPECT_EQ(entries(), before - 1);
    EXPECT_EQ(title(ids[0]), "节点切换后的晨会");
    EXPECT_EQ(logCodes(), (std::vector<std::string>{"00003", "00005"}));
    // TearDown compares all three nodes, node 1 back among them.
}

// Node 1 is cut off from the other two (gmcast.isolate): it is no longer in
// the Primary component and refuses every statement (1047). That is a lost
// node like a crashed one: the next action moves to node 2 with the one
// message of a failover and shows the rows; nothing is shown as an empty
// result. Node 1 rejoins when the cut ends.
TEST_F(Failover, ANodeCutOffFromTheClusterIsLeftForTheNextNode) {
    const long long before = entries();
    inBrowser([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        Client node1(1, "");
        ASSERT_EQ(node1.run("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'"), 0u);
        // The cut ends however the case ends.
        struct Rejoin {
            Client& node1;
            ~Rejoin() { EXPECT_EQ(node1.run("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'"), 0u); }
        } rejoin{node1};
        ASSERT_TRUE(cluster::waitForPrimary(1, false, 30)) << "node 1 stayed in the Primary component";
        listEntries(w);
        const std::vector<std::string> told = messages.takeTexts();
        ASSERT_EQ(told.size(), 1u);
        for (const char* part : {"1047", "现已恢复", "node2/mysql.sock"})
            EXPECT_NE(told[0].find(part), std::string::npos) << told[0];
        EXPECT_EQ(rowValues(list), ids) << "the listing after the cut";

        findControl<QLineEdit>(w, "编辑框_查询")->setText(QStringLiteral("周报"));
        findControl<QCheckBox>(w, "选择框_是否模糊")->setChecked(true);
        click(w, "超级按钮_查询");
        ASSERT_EQ(rowValues(list), std::vector<long long>{ids[2]});
        select(list, {ids[2]});
        messages.answerNext(ui::kYes);
        clickToolbar(w, kDelete);
        EXPECT_EQ(messages.takeTexts(), (std::vector<std::string>{db.messageText("001_1000_00026"), db.messageText("001_1000_00024")}));
    });
    if (!cluster::waitForPrimary(1, true, 60)) {  // it did not rejoin by itself: as after a crash
        EXPECT_TRUE(cluster::tool("kill 1"));
        EXPECT_TRUE(cluster::tool("start-node 1"));
    }
    EXPECT_EQ(entries(), before - 1);
    EXPECT_EQ(logCodes(), (std::vector<std::string>{"00005"}));
}

// Nodes 2 and 3 die: node 1, in use, has lost its quorum and refuses every
// statement. The user gets one clear message that the cluster has no quorum;
// the next action after `tools/cluster start` works again, nothing lost.
TEST_F(Failover, ALostQuorumIsSaidOnceAndTheClusterComesBackByOneStart) {
    const long long before = entries();
    bool restarted = false;
    inBrowser([&](QWidget* w) {
        QTreeWidget* list = scheduleList(w);
        ASSERT_TRUE(cluster::tool("kill 2"));
        ASSERT_TRUE(cluster::tool("kill 3"));
        ASSERT_TRUE(cluster::waitForPrimary(1, false, 30)) << "node 1 kept its quorum alone";
        listEntries(w);
        const std::vector<std::string> told = messages.takeTexts();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("法定多数"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("这次操作没有完成"), std::string::npos) << told[0];

        restarted = cluster::tool("start");
        std::this_thread::sleep_for(std::chrono::seconds(2));  // past the quiet time after the failed restore
        listEntries(w);
        const std::vector<std::string> after = messages.takeTexts();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_NE(after[0].find("现已恢复"), std::string::npos) << after[0];
        EXPECT_EQ(rowValues(list), ids) << "the listing after the cluster came back";
    });
    EXPECT_TRUE(restarted);
    EXPECT_EQ(entries(), before);
}

// The multi-row delete's COMMIT on node 1 loses its answer (a proxy between
// the host and node 1 drops the connection there) and node 1 dies before the
// host can restore: the restore moves to node 2, finds out there whether the
// transaction committed, and the message, the window and the caller's result
// all say the truth. Node 1 is started again after each case.
TEST_F(Failover, ACommitWhoseAnswerWasLostIsReportedAsItEndedOnTheNextNode) {
    using Drop = testsupport::LostAnswerProxy::Drop;
    const struct Case {
        const char* name;
        Drop drop;
        bool committed;
        const char* says;
    } cases[] = {
        {"node 1 committed, then died", Drop::AfterCommitAnswer, true, "中断前事务已经提交，这次操作已经保存。"},
        {"node 1 died before the COMMIT reached it", Drop::BeforeCommit, false,
         "中断时未完成的事务已被服务器撤销，这次操作没有保存。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long long before = entries();
        testsupport::LostAnswerProxy proxy(cluster::socket(1));
        proxy.whenDropping([] { cluster::tool("kill 1"); });
        hostdb::ServerAddress address;
        address.host = "127.0.0.1";
        address.port = proxy.port();
        address.user = Client::osUser();
        address.database = db.name();
        address.moreNodes = {{"", 0, cluster::socket(2)}, {"", 0, cluster::socket(3)}};
        std::string error;
        MYSQL* viaProxy = hostdb::connect(address, &error);
        ASSERT_NE(viaProxy, nullptr) << u(error);

        bool shown = false;
        std::vector<std::string> told;
        testsupport::whenWindowShown("BrowserWindow", [&](QWidget* w) {
            shown = true;
            listEntries(w);
            db.takeLog();
            messages.clear();
            QTreeWidget* list = scheduleList(w);
            select(list, {ids.back()});
            messages.answerNext(ui::kYes);
            proxy.dropAtNextCommit(c.drop);
            clickToolbar(w, kDelete);
            told = messages.takeTexts();
            std::vector<long long> shownRows = ids;
            if (c.committed) shownRows.pop_back();
            EXPECT_EQ(rowValues(list), shownRows) << "the list after the delete";
            w->close();
        });
        testsupport::module().openScheduleManagement(reinterpret_cast<std::intptr_t>(viaProxy), "demo", "001");
        EXPECT_TRUE(shown);
        EXPECT_EQ(proxy.drops(), 1) << "the proxy did not meet the COMMIT";
        // The test's own connection was on node 1 too.
        std::string why;
        ASSERT_TRUE(hostdb::linkOf(db.mysql())->restore(&why)) << u(why);
        ASSERT_EQ(told.size(), 3u);
        EXPECT_EQ(told[0], db.messageText("001_1000_00026"));
        for (const std::string& part : {std::string("现已恢复"), std::string("node2/mysql.sock"), std::string(c.says)})
            EXPECT_NE(told[1].find(part), std::string::npos) << told[1];
        EXPECT_EQ(told[2], c.committed ? db.messageText("001_1000_00024")
                                       : db.messageText("001_1000_00025", "执行SQL语句失败！"));
        hostdb::disconnect(viaProxy);
        EXPECT_EQ(entries(), c.committed ? before - 1 : before);
        EXPECT_EQ(logCodes(), std::vector<std::string>{c.committed ? "00005" : "00006"});
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_commit_markers"), "0");
        ASSERT_TRUE(cluster::tool("start-node 1"));
        expectTheSameRowsOnEveryNode();
        if (c.committed) ids.pop_back();
    }
}

}  // namespace
