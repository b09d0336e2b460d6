// 同步设置 of the schedule window through the real module, the host's
// svc_sync and the test server: the SyncSettingsDialog saves the chosen staff
// member's account (the password never shown again), removes it, refuses a
// bad URL keeping the input, refuses without the right, and runs one pass
// against a real Radicale while the window stays usable.
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "tests/support/caldav_server.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>
#include <string>

using testsupport::g;
using testsupport::u;

namespace {

class SyncSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The password file, not a desktop's store the test machine may have.
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) earlierBus_ = bus;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        db.exec("INSERT INTO personmanage_sort (`类别编号`,`类别名称`,`上级编号`) VALUES ('01','总公司','')");
        db.exec("INSERT INTO personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) VALUES "
                "('demo','王建国','0065','01'),('S2','李四','0066','01')");
        own = std::stoll(db.scalar("SELECT id FROM personnel_file WHERE `员工编号`='demo'"));
        other = std::stoll(db.scalar("SELECT id FROM personnel_file WHERE `员工编号`='S2'"));
    }
    void TearDown() override {
        if (!earlierBus_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", earlierBus_.c_str(), 1);
    }

    static void clickToolbar(QWidget* window, const char* caption) {
        auto* toolBar = testsupport::findControl<ui::ToolBar>(window, "工具条");
        for (int i = 0; i < toolBar->buttonCount(); ++i)
            if (toolBar->caption(i) == g(caption)) return toolBar->click(i);
        ADD_FAILURE() << "no toolbar button " << caption;
    }
    static QLineEdit* edit(QWidget* dialog, const char* name) {
        return testsupport::findControl<QLineEdit>(dialog, name);
    }
    static std::string label(QWidget* dialog, const char* name) {
        return testsupport::findControl<QLabel>(dialog, name)->text().toStdString();
    }
    static void click(QWidget* dialog, const char* name) {
        testsupport::findControl<QAbstractButton>(dialog, name)->click();
    }

    // Opens the window on a staff member, then the dialog from the toolbar,
    // and runs `action` in it (which closes it or leaves that to 关闭).
    void inDialog(long long staff, const std::function<void(QWidget*)>& action) {
        bool opened = false;
        testsupport::openBrowserListing(db, staff, 2027, 1, [&](QWidget* w) {
            testsupport::whenWindowShown("SyncSettingsDialog", [&](QWidget* dialog) {
                opened = true;
                action(dialog);
                if (dialog->isVisible()) click(dialog, "超级按钮_关闭");
            });
            clickToolbar(w, "同步设置");
        });
        EXPECT_TRUE(opened) << "the SyncSettingsDialog did not open";
        EXPECT_EQ(testsupport::pendingWindowActions(), 0);
    }

    std::string account(const char* staff) {
        return db.scalar("SELECT CONCAT(collection_url, ' ', user_name) FROM host_sync_accounts WHERE staff_number='" +
                         std::string(staff) + "'");
    }

    testsupport::ConfigFolder config;
    testsupport::TestDatabase db;
    testsupport::MessageRecorder messages;
    long long own = 0, other = 0;
    std::string earlierBus_;
};

// Saved, shown again without the password, a bad URL refused with the input
// kept, removed.
TEST_F(SyncSettings, SavesShowsAgainWithoutThePasswordRefusesABadUrlAndRemoves) {
    inDialog(own, [&](QWidget* d) {
        EXPECT_EQ(label(d, "标签_职工"), "职工：王建国");
        EXPECT_EQ(edit(d, "编辑框_密码")->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(edit(d, "编辑框_地址")->text().isEmpty());
        edit(d, "编辑框_地址")->setText("http://127.0.0.1:5232/alice/cal/");
        edit(d, "编辑框_用户")->setText("alice");
        edit(d, "编辑框_密码")->setText("pw-window");
        click(d, "超级按钮_保存");
        EXPECT_FALSE(d->isVisible()) << "保存 closes the dialog";
    });
    EXPECT_EQ(account("demo"), "http://127.0.0.1:5232/alice/cal/ alice");
    EXPECT_TRUE(messages.takeTexts().empty());

    inDialog(own, [&](QWidget* d) {
        EXPECT_EQ(edit(d, "编辑框_地址")->text().toStdString(), "http://127.0.0.1:5232/alice/cal/");
        EXPECT_EQ(edit(d, "编辑框_用户")->text().toStdString(), "alice");
        EXPECT_TRUE(edit(d, "编辑框_密码")->text().isEmpty());
        EXPECT_EQ(label(d, "标签_密码说明"), "已保存密码（在只有本用户能读的文件中）；留空则不变。");
        // A user name in the URL: refused, nothing saved, the input kept.
        edit(d, "编辑框_地址")->setText("http://alice:pw@127.0.0.1:5232/alice/cal/");
        click(d, "超级按钮_保存");
        EXPECT_TRUE(d->isVisible());
        const auto texts = messages.takeTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(
            texts[0],
            "CalDAV 地址不正确（应为 http:// 或 https:// 地址，不含用户名和密码）：http://127.0.0.1:5232/alice/cal/");
        EXPECT_EQ(edit(d, "编辑框_地址")->text().toStdString(), "http://alice:pw@127.0.0.1:5232/alice/cal/");
        edit(d, "编辑框_地址")->setText("ftp://127.0.0.1/");
        click(d, "超级按钮_保存");
        EXPECT_EQ(messages.takeTexts().size(), 1u);
        EXPECT_TRUE(d->isVisible());
    });
    EXPECT_EQ(account("demo"), "http://127.0.0.1:5232/alice/cal/ alice");

    // Left empty, the password stays; then the account is removed.
    inDialog(own, [&](QWidget* d) {
        edit(d, "编辑框_用户")->setText("alice2");
        click(d, "超级按钮_保存");
    });
    EXPECT_EQ(account("demo"), "http://127.0.0.1:5232/alice/cal/ alice2");
    inDialog(own, [&](QWidget* d) {
        EXPECT_EQ(label(d, "标签_密码说明"), "已保存密码（在只有本用户能读的文件中）；留空则不变。");
        messages.answerNext(ui::kYes);
        click(d, "超级按钮_删除帐户");
        EXPECT_EQ(label(d, "标签_同步结果"), "已删除同步帐户。");
        EXPECT_TRUE(edit(d, "编辑框_地址")->text().isEmpty());
        EXPECT_FALSE(testsupport::findControl<QAbstractButton>(d, "超级按钮_删除帐户")->isEnabled());
    });
    EXPECT_EQ(account("demo"), "");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_sync_accounts"), "0");
}

// Another staff member's schedule needs "04" as well: without it the
// command is refused with the host's message and no dialog opens; one's own
// needs "02" only. The schedule list's menu offers the same command.
TEST_F(SyncSettings, AnotherStaffMembersScheduleNeedsRight04) {
    db.exec(
        "UPDATE host_operator_rights SET rights_text = '02' WHERE employee_number = 'demo' AND menu_number = '001'");
    testsupport::openBrowserListing(db, other, 2027, 1, [&](QWidget* w) {
        messages.take();
        clickToolbar(w, "同步设置");
        const auto boxes = messages.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "您没有使用此功能的权限。") << "the host's refusal";
        auto* menu = w->findChild<QMenu*>(QStringLiteral("日程右键菜单"));
        ASSERT_NE(menu, nullptr);
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QStringLiteral("同步设置")) item = a;
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(messages.take().size(), 1u);
    });
    inDialog(own, [&](QWidget* d) { EXPECT_EQ(label(d, "标签_职工"), "职工：王建国"); });
}

// 立即同步 saves what is typed, has the host run the pass beside the window
// and shows its summary line; a wrong password shows why it failed.
TEST_F(SyncSettings, SyncNowRunsOnePassAgainstRadicale) {
    if (!testsupport::CalDavServer::installed(testsupport::CalDavServer::Radicale))
        GTEST_SKIP() << "radicale is not installed (Debian package radicale): the sync tests need it";
    testsupport::CalDavServer server(testsupport::CalDavServer::Radicale);
    ASSERT_TRUE(server.start()) << "radicale did not start";
    ASSERT_EQ(server.makeCalendar("/alice/cal/"), 201);
    db.exec("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
            "`是否提醒`,`是否关注`) VALUES ('demo','2027年1月11日','09:00','10:00','0','周会','','真','假')");
    const auto outcome = [](QWidget* d) { return label(d, "标签_同步结果"); };
    inDialog(own, [&](QWidget* d) {
        edit(d, "编辑框_地址")->setText(server.url("/alice/cal/").toString());
        edit(d, "编辑框_用户")->setText("alice");
        edit(d, "编辑框_密码")->setText("wrong");
        click(d, "超级按钮_立即同步");
        EXPECT_EQ(outcome(d), "正在同步 王建国……");
        EXPECT_FALSE(testsupport::findControl<QAbstractButton>(d, "超级按钮_立即同步")->isEnabled());
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome(d) != "正在同步 王建国……"; }, 60000));
        EXPECT_EQ(outcome(d), "CalDAV 服务器拒绝了登录（用户名或密码不对，HTTP 401）。");
        edit(d, "编辑框_密码")->setText("secret");
        click(d, "超级按钮_立即同步");
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome(d) != "正在同步 王建国……"; }, 60000));
        EXPECT_EQ(outcome(d), "同步 王建国：上传 1，下载 0，删除 0，冲突 0");
        EXPECT_TRUE(testsupport::findControl<QAbstractButton>(d, "超级按钮_立即同步")->isEnabled());
    });
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_sync_entries"), "1");
    EXPECT_TRUE(messages.takeTexts().empty());
}

}  // namespace
