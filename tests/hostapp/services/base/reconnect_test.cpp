// A connection that the server loses is restored by the host libraries on the
// same handle, with one host message, and never lets a lost transaction look
// committed. The loss is real: the test server kills the connection.
#include "hostapp/database/database.h"
#include "platform/loader/loader.h"
#include "platform/loader/stdcall.h"
#include "tests/support/lost_answer_proxy.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testsupport;
using Text = const char*;
using std::intptr_t;

template <typename Signature>
Signature* hostExport(const char* library, const char* name) {
    std::string why;
    auto* f = reinterpret_cast<Signature*>(loader::findExport(library, name, &why));
    if (!f) ADD_FAILURE() << u(why);
    return f;
}

using HandleText = int OA_STDCALL(intptr_t, Text);
using Single = Text OA_STDCALL(intptr_t, Text, Text);
using Message = int OA_STDCALL(intptr_t, Text, Text);
using LogReport = int OA_STDCALL(intptr_t, Text, Text, Text, Text);
HandleText* const begin = hostExport<HandleText>("svc_base.dll", "外部接口_开始事务");
HandleText* const commit = hostExport<HandleText>("svc_base.dll", "外部接口_保存事务");
HandleText* const rollback = hostExport<HandleText>("svc_base.dll", "外部接口_回滚事务");
HandleText* const execute = hostExport<HandleText>("svc_common.dll", "外部接口_执行语句");
Single* const single = hostExport<Single>("svc_common.dll", "外部接口_单项查询");
Message* const messageBox = hostExport<Message>("svc_common.dll", "外部接口_信息框");
LogReport* const logReport = hostExport<LogReport>("svc_base.dll", "外部接口_日志报告");

class Reconnect : public ::testing::Test {
public:
    // Kills the connection under test from a second connection, as a server
    // restart or an administrator would.
    void killConnection() {
        const std::string kill = "KILL " + std::to_string(mysql_thread_id(db.mysql()));
        ASSERT_EQ(mysql_query(admin, kill.c_str()), 0) << mysql_error(admin);
    }
    std::string query(const std::string& sqlUtf8, const std::string& field) {
        return u(single(db.handle(), g(sqlUtf8).c_str(), g(field).c_str()));
    }
    bool run(const std::string& sqlUtf8) { return execute(db.handle(), g(sqlUtf8).c_str()) == 1; }

    TestDatabase db;
    MYSQL* admin = db.openAnotherConnection();
    MessageRecorder recorder;
};

TEST_F(Reconnect, ALostConnectionIsRestoredOnTheSameHandleWithGbkAndSaidOnce) {
    const unsigned long before = mysql_thread_id(db.mysql());
    killConnection();
    // The next read works, on the same handle, in gbk, on the same database.
    EXPECT_EQ(query("SELECT CONCAT(@@character_set_client, '/', @@character_set_connection, '/', DATABASE()) AS c", "c"),
              "gbk/gbk/" + db.name());
    EXPECT_NE(mysql_thread_id(db.mysql()), before);
    auto boxes = recorder.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("现已恢复"), std::string::npos) << boxes[0].text;
    // A change the server never received is sent on the new connection.
    killConnection();
    mysql_ping(db.mysql());  // sees the loss: the next statement cannot reach the server at all
    EXPECT_TRUE(run("INSERT INTO zg_rc (`职工编号`, `日志标题`) VALUES ('demo', '恢复后')"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `日志标题` = '恢复后'"), "1");
    EXPECT_EQ(recorder.take().size(), 1u);
    // Nothing more is said while it works.
    EXPECT_EQ(query("SELECT 1 AS c", "c"), "1");
    EXPECT_TRUE(recorder.take().empty());
}

// A transaction open at the loss is reported failed, whatever the caller does
// next, and nothing of it, or after it, runs outside a transaction.
TEST_F(Reconnect, ATransactionOpenAtTheLossFails) {
    struct Case {
        const char* name;
        std::function<void(Reconnect&)> after;  // what the caller does after the loss
        int inserted;                           // rows left with the title "事务中"
        bool saysUndone;                        // the message says the transaction was undone
    } cases[] = {
        {"the next statement fails, then the commit",
         [](Reconnect& t) {
             EXPECT_FALSE(t.run("INSERT INTO zg_rc (`职工编号`, `日志标题`) VALUES ('demo', '事务中')"));
             EXPECT_FALSE(t.run("INSERT INTO zg_rc (`职工编号`, `日志标题`) VALUES ('demo', '事务中')"));
             EXPECT_EQ(commit(t.db.handle(), "zg_rc"), 0);
         },
         0, true},
        {"the commit itself meets the loss",
         [](Reconnect& t) { EXPECT_EQ(commit(t.db.handle(), "zg_rc"), 0); }, 0, true},
        {"a rollback ends it; the next statement runs",
         [](Reconnect& t) {
             EXPECT_EQ(rollback(t.db.handle(), "zg_rc"), 1);
             EXPECT_TRUE(t.run("INSERT INTO zg_rc (`职工编号`, `日志标题`) VALUES ('demo', '事务中')"));
         },
         1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM zg_rc");
        ASSERT_EQ(begin(db.handle(), "zg_rc"), 1);
        ASSERT_TRUE(run("INSERT INTO zg_rc (`职工编号`, `日志标题`) VALUES ('demo', '事务中')"));
        killConnection();
        c.after(*this);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `日志标题` = '事务中'"), std::to_string(c.inserted));
        const auto boxes = recorder.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.find("事务已被服务器撤销") != std::string::npos, c.saysUndone) << boxes[0].text;
        EXPECT_EQ(commit(db.handle(), "zg_rc"), 1) << "a later transaction is not affected";
    }
}

// When the connection cannot be restored the user is told once, and a message
// whose text cannot be read names its code and the connection's error.
TEST_F(Reconnect, AConnectionThatCannotBeRestoredIsSaidOnceAndMessagesStayClear) {
    hostdb::setBeforeRestore(db.mysql(), [](std::string* why) {
        *why = g("服务器不在");
        return false;
    });
    killConnection();
    messageBox(db.handle(), "001_1000_00025", g("执行SQL语句失败！").c_str());
    EXPECT_EQ(query("SELECT 1 AS c", "c"), "");  // within the same action: no second attempt, no second message
    const auto boxes = recorder.take();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("无法恢复：服务器不在"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[1].text.find("001_1000_00025"), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[1].text.find("数据库错误 2006"), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[1].text.find("执行SQL语句失败！"), std::string::npos) << boxes[1].text;
    EXPECT_EQ(boxes[1].text.find("未定义"), std::string::npos) << boxes[1].text;
    hostdb::setBeforeRestore(db.mysql(), nullptr);
}

// The message texts are read once and kept: when the server cannot answer,
// a message shown before (or any other) still shows its own text, and a
// changed text is read again while it can.
TEST_F(Reconnect, MessagesShowTheirTextsWhileTheServerCannotAnswer) {
    messageBox(db.handle(), "001_1000_00024", "");  // the texts are read
    db.exec("UPDATE host_messages SET text = '删除成功了' WHERE message_code = '001_1000_00024'");
    messageBox(db.handle(), "001_1000_00024", "");
    EXPECT_EQ(recorder.take().back().text, "删除成功了") << "a changed text is read again";

    const std::string failed = db.messageText("001_1000_00025");
    ASSERT_FALSE(failed.empty());
    hostdb::setBeforeRestore(db.mysql(), [](std::string* why) {
        *why = g("服务器不在");
        return false;
    });
    killConnection();
    const struct {
        const char* code;
        const char* detail;
    } cases[] = {{"001_1000_00025", "执行SQL语句失败！"}, {"001_1000_00024", ""}};
    for (const auto& c : cases) messageBox(db.handle(), c.code, g(c.detail).c_str());
    const auto boxes = recorder.take();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].text.find("无法恢复：服务器不在"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[1].text, failed + "\n执行SQL语句失败！");
    EXPECT_EQ(boxes[2].text, "删除成功了");
    hostdb::setBeforeRestore(db.mysql(), nullptr);
}

// A COMMIT whose answer is lost with the connection may have committed. The
// restore finds out (the transaction's marker row), the message says which,
// and the caller sees success only when it committed, so nothing is written
// twice. The loss is placed exactly by a proxy between the host's code and
// the test server, at the COMMIT.
TEST(LostCommitAnswer, TheRestoreTellsWhetherTheTransactionCommitted) {
    TestDatabase db;
    MessageRecorder recorder;
    LostAnswerProxy proxy(std::getenv("OA_TEST_SOCKET") ? std::getenv("OA_TEST_SOCKET") : "");
    hostdb::ServerAddress address;
    address.host = "127.0.0.1";
    address.port = proxy.port();
    address.user = "root";
    address.database = db.name();
    std::string error;
    MYSQL* connection = hostdb::connect(address, &error);
    ASSERT_NE(connection, nullptr) << u(error);
    const intptr_t handle = reinterpret_cast<intptr_t>(connection);
    const auto checksums = [&db] {
        return db.query("CHECKSUM TABLE zg_rc, host_change_log");
    };
    const auto titleOf = [&db](const std::string& id) {
        return db.scalar("SELECT `日志标题` FROM zg_rc WHERE id = " + id);
    };

    using Drop = LostAnswerProxy::Drop;
    const struct Case {
        const char* name;
        Drop drop;
        bool serverGone;   // the proxy lets no client in after the loss: the restore fails
        int commitResult;  // what 外部接口_保存事务 returns
        bool committed;    // the server has the change and its log row
        const char* says;
        const char* neverSays;
    } cases[] = {
        {"the server committed and its answer is lost", Drop::AfterCommitAnswer, false, 1, true, "这次操作已经保存",
         "没有保存"},
        {"the COMMIT never reaches the server", Drop::BeforeCommit, false, 0, false,
         "事务已被服务器撤销，这次操作没有保存", "已经保存"},
        {"the server committed and cannot be reached again", Drop::AfterCommitAnswer, true, 0, true,
         "无法确定中断时正在提交的事务是否已经保存", "这次操作没有"},
    };
    int drops = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.exec("DELETE FROM zg_rc");
        db.exec("INSERT INTO zg_rc (`职工编号`, `日志标题`) VALUES ('demo', '改之前')");
        const std::string id = db.scalar("SELECT MAX(id) FROM zg_rc");
        db.takeLog();
        const auto before = checksums();

        ASSERT_EQ(begin(handle, "zg_rc"), 1);
        const std::string update = "UPDATE zg_rc SET `日志标题` = '改之后' WHERE id = " + id;
        ASSERT_EQ(execute(handle, g(update).c_str()), 1);
        ASSERT_EQ(logReport(handle, "demo", "008", "0501", g("zg_rc|" + update).c_str()), 1);
        proxy.dropAtNextCommit(c.drop);
        proxy.refuseClients(c.serverGone);
        EXPECT_EQ(commit(handle, "zg_rc"), c.commitResult);
        if (c.commitResult == 0) rollback(handle, "zg_rc");  // as a caller does after a failed commit
        EXPECT_EQ(proxy.drops(), ++drops) << "the proxy did not meet the COMMIT";

        const auto boxes = recorder.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(c.says), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find(c.neverSays), std::string::npos) << boxes[0].text;
        // The change is there exactly once with its log row, or nothing of it is.
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc"), "1");
        EXPECT_EQ(titleOf(id), c.committed ? "改之后" : "改之前");
        EXPECT_EQ(db.takeLog().size(), c.committed ? 1u : 0u);
        if (!c.committed) {
            EXPECT_EQ(checksums(), before);
        }
        // A known outcome needs its marker no longer.
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_commit_markers"), c.serverGone ? "1" : "0");

        // The connection serves the next transaction as before.
        proxy.refuseClients(false);
        processEvents();  // a new user action: a failed restore is tried again
        ASSERT_EQ(begin(handle, "zg_rc"), 1);
        ASSERT_EQ(execute(handle, g("UPDATE zg_rc SET `日志标题` = '再改' WHERE id = " + id).c_str()), 1);
        EXPECT_EQ(commit(handle, "zg_rc"), 1);
        EXPECT_EQ(titleOf(id), "再改");
        recorder.take();
        db.exec("DELETE FROM host_commit_markers");
    }
    hostdb::disconnect(connection);
}

}  // namespace
