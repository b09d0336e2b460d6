// The host's basic and common libraries through their exports, found by
// library file name and export name as a module finds them, on a fresh
// database of the test server.
#include "platform/loader/loader.h"
#include "platform/loader/stdcall.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdio>

#include <QDateTime>
#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace testsupport;
using Text = const char*;
using std::intptr_t;

// The exports under test, bound as the module binds them.
using namespace hostapi;
// The pointers are filled by member initializers while the struct is built, so every test works on
// exports looked up anew for its own fixture. The inherited flag complete is what SetUp checks
// before a test calls through them.
struct Host : testsupport::HostExports {
    // The library name is spelled in mixed case here and in lower case below, so both spellings
    // have to lead to the library.
    Pointer<外部接口_错误报告> errorReport = bind<外部接口_错误报告>("SVC_base.dll");
    Pointer<外部接口_日志报告> logReport = bind<外部接口_日志报告>("svc_base.dll");
    Pointer<外部接口_开始事务> begin = bind<外部接口_开始事务>("svc_base.dll");
    Pointer<外部接口_保存事务> commit = bind<外部接口_保存事务>("svc_base.dll");
    Pointer<外部接口_回滚事务> rollback = bind<外部接口_回滚事务>("svc_base.dll");
    Pointer<外部接口_版本需求检查> versionCheck = bind<外部接口_版本需求检查>("svc_common.dll");
    Pointer<外部接口_取权限> rights = bind<外部接口_取权限>("svc_common.dll");
    Pointer<外部接口_是否有某权限> hasRight = bind<外部接口_是否有某权限>("svc_common.dll");
    Pointer<外部接口_信息框> messageBox = bind<外部接口_信息框>("svc_common.dll");
    Pointer<外部接口_取主标题> mainTitle = bind<外部接口_取主标题>("svc_common.dll");
    Pointer<外部接口_取副标题> subTitle = bind<外部接口_取副标题>("svc_common.dll");
    Pointer<外部接口_取服务器时间> serverTime = bind<外部接口_取服务器时间>("svc_common.dll");
    Pointer<外部接口_单项查询> singleQuery = bind<外部接口_单项查询>("svc_common.dll");
    Pointer<外部接口_多项查询> multiQuery = bind<外部接口_多项查询>("svc_common.dll");
    Pointer<外部接口_执行语句> execute = bind<外部接口_执行语句>("svc_common.dll");
};

class ServicesBase : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs when complete
    // is false.
    void SetUp() override { ASSERT_TRUE(host.complete); }
    // A UTF-8 text as the GBK argument the exports take.
    static std::string G(const std::string& utf8) { return g(utf8); }

    Host host;
};

// "乗" is 0x81 0x5C in GBK: its trail byte is a backslash.
const std::string kBackslashTrail = "乗";

// Each round starts with the variable set and puts it back right after the call. Nothing in the
// loop sets it before the first case, which therefore relies on TraceFile having done so. A null
// who or version is expected as an empty field, not as a missing line.
TEST_F(ServicesBase, TraceAppendsOneLinePerCallOnlyWhileTheVariableIsSet) {
    TraceFile trace;
    struct Case {
        bool traced;
        const char* site;
        const char* who;  // UTF-8; nullptr = a null argument
        const char* version;
    } cases[] = {
        {true, "008_2001_001", "", "2.0.00.06.1228"},
        {true, "008_1001_002", "张三乗", "2.0.00.06.1228"},
        {false, "008_1001_003", "李四", "2.0.00.06.1228"},
        {true, "001_pagerlib_1001_001", "pagerlib", "2.0.00.06.1127"},
        {true, "008_1001_004", nullptr, nullptr},
    };
    // The form is fixed at 23 characters, such as 2024-01-31 09:05:07.123; a time without its
    // three millisecond digits does not match.
    const QRegularExpression timeForm("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        if (!c.traced) unsetenv("OA_HOST_TRACE");
        // The GBK bytes live in a local because the call takes a bare pointer. A null argument is
        // passed as null below and never as this empty string, so the two stay separate inputs.
        const std::string who = c.who ? G(c.who) : std::string();
        EXPECT_EQ(host.errorReport(c.site, c.who ? who.c_str() : nullptr, c.version), 1);
        // Set again before any check, so that the early continue of the untraced case cannot leave
        // tracing off for the cases after it.
        setenv("OA_HOST_TRACE", trace.path().c_str(), 1);

        const auto lines = trace.take();  // the file is complete as soon as the call returns
        if (!c.traced) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(timeForm.match(QString::fromStdString(lines[0].time)).hasMatch()) << lines[0].time;
        EXPECT_EQ(lines[0].siteCode, c.site);
        EXPECT_EQ(lines[0].who, c.who ? c.who : "");
        EXPECT_EQ(lines[0].version, c.version ? c.version : "");
    }
}

// The trace names employees: a trace file the host creates is the user's alone.
TEST_F(ServicesBase, TraceFileIsCreatedForTheUserAlone) {
    TraceFile trace;
    // The suffix makes this a different path from the one TraceFile holds, so the mode checked
    // below belongs to the file the host call writes.
    const std::string path = trace.path() + ".new";
    setenv("OA_HOST_TRACE", path.c_str(), 1);
    const mode_t mask = umask(0);  // even with a permissive umask
    // The mask is process-wide and is restored on the next line. This check is therefore not a
    // fatal one: an ASSERT would return with the mask still at 0.
    EXPECT_EQ(host.errorReport("008_1001_001", "demo", "2.0.00.06.1228"), 1);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask 07777 removes the file type and keeps the permission, set-id and sticky bits: a
    // regular file with mode 0100600 gives 0600. With a umask of 0, a file created with 0666 would
    // show up here as 0666.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::remove(path.c_str());
}

TEST_F(ServicesBase, ChangeLogKeepsEveryDetailByteForByte) {
    TestDatabase db;
    // The details are SQL statements stored as plain text, so nothing in them may be interpreted.
    // The second one reaches the host with two quotes after 他 and two backslashes before 会议, and
    // the log must hold both pairs, not the single characters SQL would read them as.
    struct Case {
        const char* employee;
        const char* detail;
    } cases[] = {
        {"demo", "zg_rc|DELETE FROM zg_rc WHERE id in (1,2)"},
        {"张三", "zg_rc|UPDATE zg_rc SET `日志标题`='他''s \\\\ 会议' WHERE id=3"},
        {"o'neil", "it's \\ a ' \" test"},
        {"乗", "zg_rc|SELECT * FROM zg_rc WHERE `日志标题` LIKE '%乗%'"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        EXPECT_EQ(host.logReport(db.handle(), G(c.employee).c_str(), "008", "00005", G(c.detail).c_str()), 1);
        // Taking the log in every round keeps the count at one row per call; the expected texts
        // are UTF-8 although the arguments went in as GBK.
        const auto log = db.takeLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].employeeNumber, c.employee);
        EXPECT_EQ(log[0].moduleCode, "008");
        EXPECT_EQ(log[0].operationCode, "00005");
        EXPECT_EQ(log[0].detail, c.detail);
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_change_log WHERE logged_at IS NULL"), "0");

    // Null texts count as empty; a connection without the table reports failure.
    EXPECT_EQ(host.logReport(db.handle(), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(db.takeLog().size(), 1u);
    db.exec("RENAME TABLE host_change_log TO host_change_log_away");
    // Not a fatal check, so the table gets its name back even when this fails.
    EXPECT_EQ(host.logReport(db.handle(), "demo", "008", "00005", "x"), 0);
    db.exec("RENAME TABLE host_change_log_away TO host_change_log");
}

// Returns the first column of the first row as a number. A failed statement, a missing result, no
// row and NULL all give -1, so an error cannot pass for a count of 0.
int countOn(MYSQL* connection, const std::string& sql) {
    if (mysql_query(connection, sql.c_str()) != 0) return -1;
    MYSQL_RES* result = mysql_store_result(connection);
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    // The row points into the result's memory, so the number is taken before the result is freed.
    const int n = row && row[0] ? std::atoi(row[0]) : -1;
    if (result) mysql_free_result(result);
    return n;
}

TEST_F(ServicesBase, TransactionIsSeenByOthersOnlyAfterCommit) {
    TestDatabase db;
    MYSQL* other = db.openAnotherConnection();
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* name;
        Pointer<外部接口_保存事务> end;  // or 外部接口_回滚事务: the same signature
        int expectedAfter;
    } cases[] = {{"commit", host.commit, 1}, {"rollback", host.rollback, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts a name of its own, tx_commit or tx_rollback; the row the first case
        // leaves committed would otherwise be counted in the second.
        const std::string count = std::string("SELECT COUNT(*) FROM host_settings WHERE name = 'tx_") + c.name + "'";
        EXPECT_EQ(host.begin(db.handle(), "zg_rc"), 1);
        // The insert has to run on the connection that holds the transaction: on an autocommitting
        // one the other connection would see the row at once and the next check would fail.
        db.exec(std::string("INSERT INTO host_settings (name, value) VALUES ('tx_") + c.name + "', 'v')");
        EXPECT_EQ(countOn(other, count), 0);
        EXPECT_EQ(c.end(db.handle(), "zg_rc"), 1);
        EXPECT_EQ(countOn(other, count), c.expectedAfter);
        // The writer's own connection is asked too: after a rollback even it must no longer find
        // the row it inserted.
        EXPECT_EQ(countOn(db.mysql(), count), c.expectedAfter);
    }
}

TEST_F(ServicesBase, VersionCheckNamesEveryLibraryThatIsMissingOrTooOld) {
    // One requirement per line: library name, version and mode, separated by commas. The last line
    // has no break, so cases can append one or a further requirement.
    const std::string mine =
        "svc_common.dll,2.0.00.06.1127,至少\r\nsvc_base.dll,2.0.00.06.1127,至少\r\nsvc_media.dll,2.0.00.06.1127,至少\r\n"
        "svc_mediacall.dll,2.0.00.06.1127,至少\r\nsvc_transfer.dll,2.0.00.06.1127,至少";
    // Versions are compared part by part as numbers. The libraries meet 2.0.00.06.999, although as
    // text 999 sorts after 1127, and 2.0.0.6.1127 equals 2.0.00.06.1127. A further part counts as
    // higher, so 2.0.00.06.1127.1 is not met. An unreadable line, version or mode fails the check
    // instead of being passed over.
    struct Case {
        const char* name;
        std::string list;
        int expected;
        std::vector<std::string> named;     // texts the message must hold
        std::vector<std::string> notNamed;  // and must not
    } cases[] = {
        {"all met", mine, 1, {}, {}},
        {"joined by LF", "svc_base.dll,2.0.00.06.1127,至少\nsvc_common.dll,2.0.00.06.1127,至少", 1, {}, {}},
        {"final line break", mine + "\r\n", 1, {}, {}},
        {"empty list", "", 1, {}, {}},
        {"compared as numbers", "svc_base.dll,2.0.00.06.999,至少\r\nSVC_base.dll,2.0.0.6.1127,至少", 1, {}, {}},
        {"missing library", mine + "\r\nsvc_nothere.dll,2.0.00.06.1127,至少", 0,
         {"svc_nothere.dll", "2.0.00.06.1127"}, {"svc_common.dll", "svc_base.dll"}},
        {"too old", "svc_common.dll,2.0.00.06.1127,至少\r\nsvc_base.dll,2.0.00.06.1128,至少", 0,
         {"svc_base.dll", "2.0.00.06.1128"}, {"svc_common.dll"}},
        {"one more part", "svc_transfer.dll,2.0.00.06.1127.1,至少", 0, {"svc_transfer.dll", "2.0.00.06.1127.1"}, {}},
        {"unknown mode", "svc_base.dll,1.0,至多", 0, {"svc_base.dll", "至多"}, {}},
        {"malformed line", "svc_base.dll,2.0.00.06.1127", 0, {"svc_base.dll,2.0.00.06.1127"}, {}},
        {"malformed version", "svc_base.dll,2.0.x,至少", 0, {"svc_base.dll", "2.0.x"}, {}},
        {"two problems, one box", "svc_none1,1.0,至少\r\nsvc_base.dll,9.0,至少", 0, {"svc_none1", "svc_base.dll", "9.0"}, {}},
    };
    MessageRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle is 0 because the check needs no database connection.
        EXPECT_EQ(host.versionCheck(0, G(c.list).c_str()), c.expected);
        const auto boxes = recorder.take();
        if (c.expected == 1) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        // All problems of one list share a single box, so a user with two outdated libraries is
        // told once.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "错误");
        EXPECT_EQ(boxes[0].icon, ui::Icon::Error);
        for (const std::string& text : c.named) EXPECT_NE(boxes[0].text.find(text), std::string::npos) << boxes[0].text;
        // Libraries that meet their requirement stay out of the message, even when they stand in
        // the same list as the failing one.
        for (const std::string& text : c.notNamed) EXPECT_EQ(boxes[0].text.find(text), std::string::npos) << boxes[0].text;
    }
}

TEST_F(ServicesBase, RightsOfAnOperatorAndTheRightsTest) {
    TestDatabase db;
    // The doubled quote stores the employee number 乗'x. In GBK it holds the bytes 0x5C 0x27, which
    // look like an escaped quote to code that reads single bytes, so the lookup must treat the
    // text as GBK to find this row.
    db.exec("INSERT INTO host_operator_rights (employee_number, menu_number, rights_text) VALUES ('乗''x', '001', '02')");
    struct RightsCase {
        const char* employee;
        const char* menu;
        const char* expected;
    } rightsCases[] = {
        {"demo", "001", "02,03,04,05"},
        {"demo", "999", ""},
        {"乗'x", "001", "02"},  // quote and a double-byte character ending in a backslash byte
        {"x' OR '1'='1", "001", ""},
        {"nobody", "001", ""},
    };
    for (const RightsCase& c : rightsCases) {
        SCOPED_TRACE(c.employee);
        EXPECT_EQ(u(host.rights(db.handle(), G(c.employee).c_str(), c.menu)), c.expected);
    }
    // EXPECT_STREQ tells a null pointer from an empty text, so the export must return a readable
    // empty string here.
    EXPECT_STREQ(host.rights(db.handle(), nullptr, nullptr), "");

    // A code must equal a whole entry of the comma-separated list after blanks are trimmed: 02 is
    // not found in 102,203, nor 0 in 02,03. An empty code matches nothing, not even the empty
    // entry in 02,,03.
    struct HasCase {
        const char* rights;
        const char* code;
        int expected;
    } hasCases[] = {
        {"02,03", "02", 1},   {"02,03", "04", 0},       {"", "02", 0},     {" 02 , 05", "05", 1},
        {" 02 , 05", "02", 1}, {"02,03", "0", 0},       {"102,203", "02", 0}, {"02,,03", "", 0},
        {"02,03,04,05", "05", 1}, {nullptr, "02", 0},   {"02", nullptr, 0},
    };
    for (const HasCase& c : hasCases) {
        // A std::string must not be built from a null pointer, so null arguments are named in
        // words.
        SCOPED_TRACE(std::string(c.rights ? c.rights : "(null)") + " / " + (c.code ? c.code : "(null)"));
        EXPECT_EQ(host.hasRight(c.rights, c.code), c.expected);
    }
}

TEST_F(ServicesBase, MessageByCodeShowsTextAndDetailAndAnswersInHostNumbers) {
    TestDatabase db;
    db.exec("INSERT INTO host_messages (message_code, icon, buttons, caption, text) VALUES "
            "('t_info', 'information', 'okcancel', '提示', '已保存。'),"
            "('t_warn', 'warning', 'ok', '警告', '以下内容填写不正确：'),"
            "('t_error', 'error', 'yesnocancel', '错误', '出错了，重试吗？'),"
            "('t_ask', 'question', 'yesno', '询问', '确定吗？')");
    // The host's answers are 1 for OK, 2 for cancel, 5 for yes and 7 for no. A detail follows the
    // text after a line break; an empty or null detail adds no break. An unknown code still shows
    // a box, with the code in its text. A null caption here means the caption is not compared.
    struct Case {
        const char* code;
        const char* detail;  // nullptr = a null argument
        int answer;          // what the user presses (platform numbering)
        int expected;        // what the host returns
        const char* text;
        const char* caption;
        ui::Icon icon;
        ui::Buttons buttons;
    } cases[] = {
        {"t_info", "", ui::kOk, 1, "已保存。", "提示", ui::Icon::Information, ui::Buttons::OkCancel},
        {"t_info", nullptr, ui::kCancel, 2, "已保存。", "提示", ui::Icon::Information, ui::Buttons::OkCancel},
        {"t_warn", "标题不能为空", ui::kOk, 1, "以下内容填写不正确：\n标题不能为空", "警告", ui::Icon::Warning,
         ui::Buttons::Ok},
        {"t_error", "", ui::kNo, 7, "出错了，重试吗？", "错误", ui::Icon::Error, ui::Buttons::YesNoCancel},
        {"t_ask", "", ui::kYes, 5, "确定吗？", "询问", ui::Icon::Question, ui::Buttons::YesNo},
        {"t_ask", "", ui::kNo, 7, "确定吗？", "询问", ui::Icon::Question, ui::Buttons::YesNo},
        {"001_1000_00026", "", ui::kYes, 5, "确定要删除选中的日程吗？", nullptr, ui::Icon::Question, ui::Buttons::YesNo},
        {"no_such", "详情", ui::kOk, 1, "未定义的信息代码：no_such\n详情", nullptr, ui::Icon::Information,
         ui::Buttons::Ok},
        {"x' OR '1'='1", "", ui::kOk, 1, "未定义的信息代码：x' OR '1'='1", nullptr, ui::Icon::Information,
         ui::Buttons::Ok},
    };
    MessageRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " answered " + std::to_string(c.answer));
        // The answer is set beforehand because the box is answered inside the call, which returns
        // only afterwards.
        recorder.answerNext(c.answer);
        const std::string detail = c.detail ? G(c.detail) : std::string();
        EXPECT_EQ(host.messageBox(db.handle(), c.code, c.detail ? detail.c_str() : nullptr), c.expected);
        const auto boxes = recorder.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        if (c.caption) {
            EXPECT_EQ(boxes[0].caption, c.caption);
        }
        EXPECT_EQ(boxes[0].icon, c.icon);
        EXPECT_EQ(boxes[0].buttons, c.buttons);
    }
}

TEST_F(ServicesBase, TitlesAndServerTime) {
    TestDatabase db;
    const std::string mainTitle = db.scalar("SELECT value FROM host_settings WHERE name = 'main_title'");
    // An empty title in the database would let an export that returns nothing pass the comparison
    // below, so the test stops here.
    ASSERT_FALSE(mainTitle.empty());
    const char* title = host.mainTitle(db.handle());
    EXPECT_EQ(u(host.subTitle(db.handle(), "001")), "日程提醒");
    EXPECT_EQ(u(title), mainTitle);  // still valid after another export returned a text
    EXPECT_STREQ(host.subTitle(db.handle(), "999"), "");
    EXPECT_STREQ(host.subTitle(db.handle(), "0'1"), "");
    EXPECT_STREQ(host.subTitle(db.handle(), nullptr), "");

    const QString time = QString::fromLatin1(host.serverTime(db.handle()));
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(time).hasMatch()) << time.toStdString();
    // The pattern alone would accept 2024-13-45 99:99:99; parsing shows that it is a real date and
    // time.
    EXPECT_TRUE(QDateTime::fromString(time, "yyyy-MM-dd HH:mm:ss").isValid());
}

TEST_F(ServicesBase, SingleQueryGivesTheNamedFieldOfTheFirstRow) {
    TestDatabase db;
    // The field is found by name, not position, and without regard to case: X finds x. NULL, a
    // missing field, no row, a failed statement and one without a result all give an empty text,
    // so a caller cannot tell them apart. The last case shows that the failures before it leave
    // the connection usable.
    struct Case {
        const char* statement;
        const char* field;
        const char* expected;
    } cases[] = {
        {"SELECT 'a' AS x, '乗''\\\\' AS `名称`", "名称", "乗'\\"},
        {"SELECT 'a' AS x", "X", "a"},
        {"SELECT n FROM (SELECT 2 AS n UNION ALL SELECT 1) t ORDER BY n", "n", "1"},
        {"SELECT 'a' AS x", "missing", ""},
        {"SELECT value FROM host_settings WHERE name = 'nope'", "value", ""},
        {"SELECT NULL AS x", "x", ""},
        {"SELECT FROM nowhere", "x", ""},
        {"UPDATE host_settings SET value = value WHERE 1 = 0", "x", ""},
        {"SELECT 'still usable' AS x", "x", "still usable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(u(host.singleQuery(db.handle(), G(c.statement).c_str(), G(c.field).c_str())), c.expected);
    }
    EXPECT_STREQ(host.singleQuery(db.handle(), nullptr, nullptr), "");
}

TEST_F(ServicesBase, MultiQueryHandsOverTheResultAndExecuteReportsFailure) {
    TestDatabase db;
    struct QueryCase {
        const char* statement;
        long long rows;  // -1 = no result handle
    } queries[] = {
        {"SELECT 1 AS n UNION ALL SELECT 2", 2},
        {"SELECT * FROM host_settings WHERE 1 = 0", 0},
        {"SELECT FROM nowhere", -1},
        {"UPDATE host_settings SET value = value WHERE 1 = 0", -1},
    };
    for (const QueryCase& c : queries) {
        SCOPED_TRACE(c.statement);
        // The handle is a MYSQL_RES pointer that the caller owns and must free. A result with no
        // rows still has a handle; 0 means that the statement failed or yields no result set.
        const intptr_t result = host.multiQuery(db.handle(), c.statement);
        if (c.rows < 0) {
            EXPECT_EQ(result, 0);
            continue;
        }
        ASSERT_NE(result, 0);
        auto* res = reinterpret_cast<MYSQL_RES*>(result);
        // The count is right before any row is fetched only if the whole result has been read from
        // the server, as mysql_store_result does.
        EXPECT_EQ(static_cast<long long>(mysql_num_rows(res)), c.rows);
        mysql_free_result(res);
    }

    // Success means that the server accepted the statement, so an update that matches no row still
    // returns 1. The SELECT must have its result consumed inside the export: with rows left
    // unread, the DELETE after it would fail as out of sync.
    struct ExecuteCase {
        const char* statement;
        int expected;
        long long affected;  // -1 = not checked
    } statements[] = {
        {"UPDATE host_settings SET value = '新标题' WHERE name = 'main_title'", 1, 1},
        {"UPDATE host_settings SET value = 'x' WHERE name = 'nope'", 1, 0},
        {"UPDATE nowhere SET x = 1", 0, -1},
        {"SELECT 1", 1, -1},
        {"DELETE FROM host_settings WHERE name = 'main_title'", 1, 1},
    };
    for (const ExecuteCase& c : statements) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(host.execute(db.handle(), G(c.statement).c_str()), c.expected);
        if (c.affected >= 0) {
            // The client library keeps this number for the latest statement on the connection
            // only, so it is read before anything else runs there.
            EXPECT_EQ(static_cast<long long>(mysql_affected_rows(db.mysql())), c.affected);
        }
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_settings WHERE name = 'main_title'"), "0");
}

TEST_F(ServicesBase, HandleZeroGivesEmptyResultsAndOnlyTheMessageBox) {
    MessageRecorder recorder;
    EXPECT_EQ(host.logReport(0, "demo", "008", "00005", "x"), 0);
    EXPECT_EQ(host.begin(0, "zg_rc"), 0);
    EXPECT_EQ(host.commit(0, "zg_rc"), 0);
    EXPECT_EQ(host.rollback(0, "zg_rc"), 0);
    EXPECT_STREQ(host.rights(0, "demo", "001"), "");
    EXPECT_STREQ(host.mainTitle(0), "");
    EXPECT_STREQ(host.subTitle(0, "001"), "");
    EXPECT_STREQ(host.serverTime(0), "");
    EXPECT_STREQ(host.singleQuery(0, "SELECT 1 AS x", "x"), "");
    EXPECT_EQ(host.multiQuery(0, "SELECT 1"), 0);
    EXPECT_EQ(host.execute(0, "SELECT 1"), 0);
    // boxes() leaves the recording in place, unlike take(), so the count of one below also covers
    // the calls above.
    EXPECT_TRUE(recorder.boxes().empty());

    // A message asked for without a connection still reaches the user, with
    // its code, since its text cannot be read.
    EXPECT_EQ(host.messageBox(0, "001_002_00001", ""), 1);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].text.find("001_002_00001"), std::string::npos);
    // Without a connection the icon is Error, whereas a code that a working connection does not
    // know gets Information.
    EXPECT_EQ(recorder.boxes()[0].icon, ui::Icon::Error);
}

}  // namespace
