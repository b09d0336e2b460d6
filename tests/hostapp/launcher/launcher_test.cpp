// The host's main window with the real module: the module management page
// shows the module's own texts, both menu routes open the module's browser
// (the flag of 外部接口_调用dll reaches the module as GBK), and a missing
// module or export is reported instead of crashing. oa-host prints its help
// and version without a screen, ends every failure with a nonzero exit code
// and one line on stderr, and prints none of Qt's start-up noise.
#include "hostapp/launcher/host_window.h"
#include "hostapp/launcher/module_library.h"
#include "hostapp/reminders/service.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <cstdlib>

namespace {

std::string buildLib() { return testsupport::buildLibraryFolder(); }

TEST(HostWindow, OpensTheModuleBothWaysAndShowsItsTexts) {
    testsupport::TestDatabase db;
    testsupport::MessageRecorder messages;
    testsupport::TraceFile trace;
    launcher::ModuleLibrary module;
    ASSERT_TRUE(module.load(buildLib() + "/lib008_02.so")) << testsupport::u(module.error());
    launcher::HostWindow window({db.mysql(), "demo", "001", "test"}, &module);
    EXPECT_EQ(window.objectName(), "OaHostWindow");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("协同办公自动化系统"));

    window.showModuleManagement();
    const QString version = testsupport::findControl<QPlainTextEdit>(&window, "编辑框_版本信息")->toPlainText();
    const QString declarations = testsupport::findControl<QPlainTextEdit>(&window, "编辑框_接口信息")->toPlainText();
    EXPECT_TRUE(version.startsWith(QStringLiteral("模块编号：008_02\n模块名称：日程提醒\n"))) << version.toStdString();
    EXPECT_TRUE(declarations.contains(QStringLiteral("\n.子程序 外部接口_日程后台管理, , 公开, 001\n")))
        << declarations.toStdString();

    for (const bool throughCallDll : {false, true}) {
        SCOPED_TRACE(throughCallDll ? "外部接口_调用dll" : "外部接口_日程后台管理");
        trace.take();
        testsupport::whenWindowShown("BrowserWindow", [](QWidget* browser) { browser->close(); });
        EXPECT_TRUE(window.openScheduleManagement(throughCallDll));
        EXPECT_EQ(testsupport::pendingWindowActions(), 0) << "the browser did not open";
        const auto lines = trace.take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().who, "demo");
    }
    EXPECT_TRUE(messages.boxes().empty());
}

// The host's menu names the module as users know it; the entry through
// 外部接口_调用dll is the maintainers', under 模块管理 → 接口测试.
TEST(HostWindow, MenuNamesTheModuleAsUsersKnowIt) {
    testsupport::TestDatabase db;
    launcher::ModuleLibrary module;
    launcher::HostWindow window({db.mysql(), "demo", "001", "test"}, &module);
    auto* schedule = testsupport::findControl<QMenu>(&window, "菜单_日程提醒");
    ASSERT_NE(schedule, nullptr);
    std::vector<QString> items;
    for (QAction* action : schedule->actions()) items.push_back(action->text());
    EXPECT_EQ(items, std::vector<QString>{QStringLiteral("日程提醒")});
    auto* maintainers = testsupport::findControl<QMenu>(&window, "菜单_接口测试");
    ASSERT_NE(maintainers, nullptr);
    EXPECT_EQ(maintainers->menuAction()->text(), QStringLiteral("接口测试"));
    ASSERT_EQ(maintainers->actions().size(), 1);
    EXPECT_EQ(maintainers->actions()[0]->objectName(), QStringLiteral("菜单项_调用dll"));
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            EXPECT_FALSE(action->text().contains(QStringLiteral("（通过"))) << action->text().toStdString();
}

// "Now" of the reminders, as the test sets it.
class FixedClock final : public reminders::Clock {
public:
    explicit FixedClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime now() override { return now_; }

private:
    QDateTime now_;
};

// A click as the window system delivers it, which a window blocked by a
// modal one drops.
void clickThroughWindowSystem(QWidget* control) {
    ASSERT_NE(control, nullptr);
    QWidget* top = control->window();
    ASSERT_NE(top->windowHandle(), nullptr);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(top, control->rect().center()));
    testsupport::processEvents(20);
}

// The same for a choice in the menu of a tool button.
void chooseThroughWindowSystem(QToolButton* button, const char* actionName) {
    ASSERT_NE(button, nullptr);
    QMenu* menu = button->menu();
    QAction* action = menu->findChild<QAction*>(QString::fromUtf8(actionName));
    ASSERT_NE(action, nullptr);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!menu->isVisible()) return;
        poll.stop();
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    });
    poll.start();
    clickThroughWindowSystem(button);
    EXPECT_FALSE(poll.isActive()) << "the menu did not open";
}

// The reminder window answers while the modal schedule window is open, and
// 查看 shows the entry: the schedule window opens on its staff member and
// month with the entry selected, or, already open, is brought to it.
TEST(HostWindow, RemindersAnswerWhileTheScheduleWindowIsOpenAndViewShowsTheEntry) {
    testsupport::TestDatabase db;
    db.exec("INSERT INTO personmanage_sort (`类别编号`,`类别名称`,`上级编号`) VALUES "
            "('01','总公司',''),('02','销售部','')");
    const long long other = db.addStaff("E0001", "李四", "0065", "02");
    const long long demo = db.addStaff("demo", "王建国", "0065", "01");
    auto addEntry = [&](const char* date, const char* start, const char* title) {
        db.exec(std::string(
                    "INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`日志标题`,`日志内容`,`是否提醒`) "
                    "VALUES ('demo','") +
                date + "','" + start + "','11:00','" + title + "','','真')");
        return std::stoll(db.scalar("SELECT LAST_INSERT_ID()"));
    };
    addEntry("2026年12月3日", "08:00", "月初会");
    const long long meeting = addEntry("2026年12月28日", "09:30", "部门例会");
    const long long review = addEntry("2026年12月28日", "09:40", "季度计划评审");
    auto state = [&](long long id) {
        return db.scalar("SELECT state FROM host_reminders WHERE entry_id=" + std::to_string(id));
    };

    launcher::ModuleLibrary module;
    ASSERT_TRUE(module.load(buildLib() + "/lib008_02.so")) << testsupport::u(module.error());
    launcher::HostWindow window({db.mysql(), "demo", "001", "test"}, &module);
    FixedClock clock(QDateTime(QDate(2026, 12, 28), QTime(9, 36)));
    MYSQL* own = db.openAnotherConnection();
    reminders::Service service(own, "demo", &clock, 5);
    service.onView = [&window](long long id) { window.showScheduleEntry(id); };
    std::string error;
    ASSERT_TRUE(service.start(&error)) << testsupport::u(error);
    QWidget* reminderWindow = service.window();
    ASSERT_TRUE(reminderWindow->isVisible());
    testsupport::processEvents(50);
    auto panel = [&](long long id) { return reminderWindow->findChild<QWidget*>(QStringLiteral("提醒_%1").arg(id)); };
    auto button = [&](long long id, const char* name) {
        QWidget* p = panel(id);
        return p ? p->findChild<QAbstractButton*>(QString::fromUtf8(name)) : nullptr;
    };

    // Where the schedule window stands: staff member, year, month, entry.
    struct Shown {
        long long staff = 0;
        int year = 0, month = -1;
        long long entry = 0;
        bool operator==(const Shown&) const = default;
    };
    auto shownIn = [](QWidget* w) {
        Shown s;
        auto* staffList = testsupport::findControl<QTreeWidget>(w, "超级列表框_职工列表");
        auto* list = testsupport::findControl<QTreeWidget>(w, "超级列表框_列表");
        if (const int row = ui::reportlist::currentRow(staffList); row >= 0)
            s.staff = ui::reportlist::rowValue(staffList, row);
        s.year = testsupport::findControl<QSpinBox>(w, "编辑框_年份")->value();
        s.month = testsupport::findControl<QComboBox>(w, "组合框_月份")->currentIndex();
        if (const int row = ui::reportlist::currentRow(list); row >= 0) s.entry = ui::reportlist::rowValue(list, row);
        return s;
    };
    auto describe = [](const Shown& s) {
        return "staff " + std::to_string(s.staff) + ", " + std::to_string(s.year) + "-" + std::to_string(s.month) +
               ", entry " + std::to_string(s.entry);
    };

    bool opened = false;
    testsupport::whenWindowShown("BrowserWindow", [&](QWidget* w) {
        opened = true;
        const Shown onMeeting{demo, 2026, 12, meeting};
        EXPECT_EQ(shownIn(w), onMeeting) << describe(shownIn(w));
        EXPECT_EQ(QApplication::activeModalWidget(), w) << "the schedule window runs modally";
        // Elsewhere: another staff member and month.
        auto* staffList = testsupport::findControl<QTreeWidget>(w, "超级列表框_职工列表");
        for (int row = 0; row < ui::reportlist::rowCount(staffList); ++row)
            if (ui::reportlist::rowValue(staffList, row) == other) ui::reportlist::setCurrentRow(staffList, row);
        ASSERT_EQ(shownIn(w).staff, other);
        // 查看 of the other reminder brings the open window to it.
        clickThroughWindowSystem(button(review, "按钮_查看"));
        const Shown onReview{demo, 2026, 12, review};
        EXPECT_EQ(shownIn(w), onReview) << describe(shownIn(w));
        // 关闭 and 稍后提醒 are answered while the schedule window is open.
        clickThroughWindowSystem(button(review, "按钮_关闭"));
        EXPECT_EQ(state(review), "closed");
        EXPECT_EQ(panel(review), nullptr);
        chooseThroughWindowSystem(qobject_cast<QToolButton*>(button(meeting, "按钮_稍后提醒")), "菜单项_稍后10");
        EXPECT_EQ(state(meeting), "snoozed");
        EXPECT_FALSE(reminderWindow->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), w);
        w->close();
    });
    // 查看 with the schedule window closed opens it on the entry.
    button(meeting, "按钮_查看")->click();
    EXPECT_TRUE(opened) << "the schedule window did not open";
    EXPECT_EQ(testsupport::pendingWindowActions(), 0);
    service.window()->close();
}

TEST(HostWindow, MissingModuleOrExportIsReported) {
    testsupport::TestDatabase db;
    struct Case {
        std::string path;
        bool loads;
        const char* reason;  // UTF-8, part of the message
    };
    const Case cases[] = {
        {"/nonexistent/lib008_02.so", false, "找不到模块库"},
        {buildLib() + "/libplatform_text.so", true, "没有导出函数 外部接口_日程后台管理"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        launcher::ModuleLibrary module;
        EXPECT_EQ(module.load(c.path), c.loads);
        launcher::HostWindow window({db.mysql(), "demo", "001", "test"}, &module);
        EXPECT_FALSE(window.openScheduleManagement(false));
        EXPECT_NE(testsupport::u(module.error()).find(c.reason), std::string::npos) << testsupport::u(module.error());
        EXPECT_FALSE(window.openScheduleManagement(true));
        window.showModuleManagement();
        const QString shown = testsupport::findControl<QLabel>(&window, "标签_模块文件")->text();
        EXPECT_TRUE(shown.contains(QString::fromStdString(c.path))) << shown.toStdString();
        if (!c.loads) {
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.reason))) << shown.toStdString();
        }
    }
}

// The help needs no screen: without DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM oa-host still prints it and ends normally.
TEST(OaHost, PrintsItsHelpWithoutAScreen) {
    const QString program = QString::fromStdString(buildLib() + "/../bin/oa-host");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(variable);
    for (const char* option : {"--help", "-h", "--help-all"}) {
        SCOPED_TRACE(option);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, {QString::fromLatin1(option)});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(output.contains("--open")) << output.toStdString();
        EXPECT_TRUE(output.contains("--data-dir")) << output.toStdString();
    }
}

// On a server where its user may not add triggers, oa-host says once that
// row counts are not remembered, and runs as before.
TEST(OaHost, SaysOnceWhenItCannotAddTheChangeCounters) {
    testsupport::TestDatabase admin;
    const std::string database = admin.name() + "_notrigger";
    const std::string user = "notrigger_" + std::to_string(QCoreApplication::applicationPid());
    admin.exec("CREATE DATABASE `" + database + "` CHARACTER SET gbk");
    // The operator's rights, so that the module opens; oa-host creates the rest.
    admin.exec("CREATE TABLE `" + database + "`.host_operator_rights LIKE host_operator_rights");
    admin.exec("INSERT INTO `" + database + "`.host_operator_rights SELECT * FROM host_operator_rights");
    admin.exec("CREATE USER '" + user + "'@'localhost' IDENTIFIED BY 'pw-notrigger'");
    admin.exec("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, INDEX, ALTER ON `" + database + "`.* TO '" + user +
               "'@'localhost'");

    const QString program = QString::fromStdString(buildLib() + "/../bin/oa-host");
    const QString picture = QDir::temp().filePath(QStringLiteral("oa-host-notrigger-%1.png").arg(QCoreApplication::applicationPid()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("OA_DB_PASSWORD", "pw-notrigger");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {"--socket", QString::fromLocal8Bit(std::getenv("OA_TEST_SOCKET")), "--user",
                            QString::fromStdString(user), "--database", QString::fromStdString(database), "--open",
                            "--screenshot", picture});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("不能记住行数")), 1) << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("系列日程的记录和日程的附加信息不会随之更新")), 1) << errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(picture)) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("pw-notrigger")));
    QFile::remove(picture);
    admin.exec("DROP USER '" + user + "'@'localhost'");
    admin.exec("DROP DATABASE `" + database + "`");
}

// oa-host run as a script runs it: the exit code, what it printed, and
// whether the picture of --screenshot was written.
struct OaHostRun {
    int exitCode = -1;
    QString out, err;
    bool pictureWritten = false;
};

OaHostRun runOaHost(QStringList arguments, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
    const QString program = QString::fromStdString(buildLib() + "/../bin/oa-host");
    const QString picture =
        QDir::temp().filePath(QStringLiteral("oa-host-run-%1.png").arg(QCoreApplication::applicationPid()));
    QFile::remove(picture);
    arguments << "--screenshot" << picture;
    if (!environment.contains("QT_QPA_PLATFORM")) environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    OaHostRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("(timed out)");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    run.pictureWritten = QFileInfo::exists(picture);
    QFile::remove(picture);
    return run;
}

// Every way a run can fail ends with its exit code (docs/host.md) and one
// clear line, and never with a picture; the successful open writes one.
TEST(OaHost, EveryFailureEndsNonzeroWithOneLineAndNoPicture) {
    testsupport::TestDatabase db;
    // One person on the staff table with a right other than "use" (02).
    db.exec("INSERT INTO personnel_file (`员工编号`, `姓名`) VALUES ('E1', '李明')");
    db.exec("INSERT INTO host_operator_rights VALUES ('E1', '001', '03')");
    const QString socket = QString::fromLocal8Bit(std::getenv("OA_TEST_SOCKET"));
    const QStringList onTestServer = {"--socket", socket, "--user", "root", "--database",
                                      QString::fromStdString(db.name()), "--open"};
    const std::string user = "pwtest_" + std::to_string(QCoreApplication::applicationPid());
    db.exec("CREATE USER '" + user + "'@'localhost' IDENTIFIED BY 'the-password'");
    QProcessEnvironment withPassword = QProcessEnvironment::systemEnvironment();
    withPassword.insert("OA_DB_PASSWORD", "not-the-password");
    struct Case {
        const char* what;
        QStringList arguments;
        QProcessEnvironment environment;
        int exitCode;
        const char* said;  // UTF-8, on stderr; empty for the success
    };
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    const Case cases[] = {
        {"opens", onTestServer, plain, 0, ""},
        {"unknown operator", onTestServer + QStringList{"--operator", "nobody"}, plain, 3, "没有这个操作员：nobody"},
        {"refused by rights", onTestServer + QStringList{"--operator", "E1"}, plain, 3, "日程后台管理没有打开"},
        {"no module", onTestServer + QStringList{"--module", "/nonexistent/lib008_02.so"}, plain, 1, "找不到模块库"},
        {"no server", {"--socket", "/nonexistent/mysql.sock", "--open"}, plain, 1, "oa-host: "},
        {"wrong password", {"--socket", socket, "--user", QString::fromStdString(user), "--open"}, withPassword, 1,
         "Access denied"},
        {"bad option value", {"--port", "none", "--open"}, plain, 2, "端口号不正确"},
        {"unknown option", {"--no-such-option"}, plain, 2, "no-such-option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OaHostRun run = runOaHost(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.pictureWritten, c.exitCode == 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.said))) << run.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_EQ(run.err.count(QString::fromUtf8(c.said)), 1) << "said once: " << run.err.toStdString();
        }
        EXPECT_FALSE(run.err.contains("not-the-password"));
    }
    db.exec("DROP USER '" + user + "'@'localhost'");
}

// Without a session runtime folder, oa-host makes its own, so that Qt
// prints none of its start-up warnings; nor does the offscreen platform's
// size-hint notice appear.
TEST(OaHost, PrintsNoneOfQtsStartUpNoise) {
    testsupport::TestDatabase db;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    const OaHostRun run = runOaHost({"--socket", QString::fromLocal8Bit(std::getenv("OA_TEST_SOCKET")), "--user", "root",
                                     "--database", QString::fromStdString(db.name()), "--open"},
                                    environment);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.pictureWritten);
    for (const char* noise : {"XDG_RUNTIME_DIR", "propagateSizeHints"})
        EXPECT_FALSE(run.err.contains(QLatin1String(noise))) << run.err.toStdString();
}

// --version needs no screen and names both versions.
TEST(OaHost, PrintsItsVersionWithoutAScreen) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(variable);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(buildLib() + "/../bin/oa-host"), {"--version"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
              QStringLiteral("oa-host 2.0.00.06.1228\nhost libraries 2.0.00.06.1127\n"));

    // Qt's own texts follow the system locale: its translations are installed.
    QProcessEnvironment chinese = environment;
    chinese.insert("LANG", "zh_CN.UTF-8");
    chinese.remove("LC_ALL");
    chinese.remove("LC_MESSAGES");
    process.setProcessEnvironment(chinese);
    process.start(QString::fromStdString(buildLib() + "/../bin/oa-host"), {"--help"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).startsWith(QStringLiteral("用法：")));
    process.setProcessEnvironment(environment);

    // Anything else without a screen is refused in a line of its own, not by Qt's abort.
    process.start(QString::fromStdString(buildLib() + "/../bin/oa-host"), {"--open"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("没有屏幕")));
}

}  // namespace
