// oa-host: the office-automation host. Owns the application and the database
// connection, loads the schedule module by its file path and calls its
// exports. Without a server named on the command line or in the environment
// it runs a private MariaDB server in the user's data directory.
#include "hostapp/database/cluster.h"
#include "hostapp/database/database.h"
#include "hostapp/database/link.h"
#include "hostapp/database/private_server.h"
#include "hostapp/launcher/exchange_command.h"
#include "hostapp/launcher/host_window.h"
#include "hostapp/launcher/module_library.h"
#include "hostapp/launcher/print_week_command.h"
#include "hostapp/launcher/operator_record.h"
#include "hostapp/launcher/sync_command.h"
#include "hostapp/reminders/command.h"
#include "hostapp/sync/service.h"
#include "oa/versions.h"
#include "platform/loader/loader.h"
#include "platform/text/gbk.h"
#include "platform/ui/application.h"
#include "platform/ui/translations.h"
#include "platform/ui/ui.h"

#include <mysqld_error.h>

#include <QApplication>
#include <QByteArray>
#include <QCommandLineParser>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace gbk::literals;

namespace {

// Exit codes (docs/host.md).
constexpr int kExitFailed = 1;        // the server, the tables, the module library or a picture
constexpr int kExitBadOption = 2;     // a bad option value
constexpr int kExitNotOpened = 3;     // the operator is unknown, has no staff data or is refused

// A message for the user: on stderr, and in a box unless there is no screen.
void report(const std::string& gbkText) {
    std::fprintf(stderr, "oa-host: %s\n", gbk::toUtf8(gbkText).c_str());
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        ui::messageBox(gbkText, "错误"_gbk, ui::Icon::Error);
}

// The command line wins over the environment.
QString setting(const QCommandLineParser& parser, const QString& option, const char* variable) {
    if (parser.isSet(option)) return parser.value(option);
    return qEnvironmentVariable(variable);
}

}  // namespace

// Waits for the schedule window, lets it settle, saves a picture of it and
// closes it (for the documentation's screenshots).
static void saveScreenshotOnceShown(const QString& file, bool* failed) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(200);
    QObject::connect(poll, &QTimer::timeout, [poll, file, failed] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("BrowserWindow") || !w->isVisible()) continue;
            poll->stop();
            QTimer::singleShot(800, w, [w, file, failed] {
                if (!w->grab().save(file)) {
                    std::fprintf(stderr, "oa-host: 无法保存图片 %s\n", qPrintable(file));
                    *failed = true;
                }
                w->close();
            });
            return;
        }
    });
    poll->start();
}

// Qt wants a private runtime folder (XDG_RUNTIME_DIR) and warns at every
// start when the session has none, as under su, cron or a CI job. Then the
// host makes one of its own, owned by the user and mode 0700; a path that
// is anything else (a link, another user's folder) is left alone, and Qt's
// warning stands.
static void provideRuntimeDirectory() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/oa-host-runtime-" + QByteArray::number(getuid());
    ::mkdir(path.constData(), 0700);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()) return;
    if ((status.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) return;
    qputenv("XDG_RUNTIME_DIR", path);
}

// On the offscreen platform nobody could answer a box, and a modal one would
// hold oa-host for ever: every box (the host's and the module's) goes to
// stderr instead, answered as closing it would (the most cautious answer).
static void answerBoxesOnStderr() {
    ui::setMessageBoxRecorder([](const ui::MessageBoxCall& box) {
        std::string line = gbk::toUtf8(box.text);
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::fprintf(stderr, "oa-host: %s：%s\n", gbk::toUtf8(box.caption).c_str(), line.c_str());
        switch (box.buttons) {
            case ui::Buttons::Ok: return int(ui::kOk);
            case ui::Buttons::YesNo: return int(ui::kNo);
            case ui::Buttons::OkCancel:
            case ui::Buttons::YesNoCancel: break;
        }
        return int(ui::kCancel);
    });
}

// Notes, while it lives, whether a window of the given objectName is shown.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(const char* objectName) : name_(QLatin1String(objectName)) { qApp->installEventFilter(this); }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    bool seen() const { return seen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && watched->objectName() == name_) seen_ = true;
        return false;
    }

private:
    QString name_;
    bool seen_ = false;
};

// From the start of the window or --remind, SIGTERM, SIGINT and SIGHUP (a
// logout, systemd, Ctrl+C) end oa-host as its own quit does: the
// event loops end, the connections close, the private server stops, exit
// code 0. The handler only writes to a pipe that the event loop reads.
static int signalPipe[2] = {-1, -1};

static void endCleanlyOnSignals(QObject* owner) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char drained[16];
        while (read(signalPipe[0], drained, sizeof drained) > 0) {
        }
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = [](int) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
        errno = saved;
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// True when the command line only asks for the help or version text, which
// needs no screen.
static bool asksForTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--") break;  // what follows is no option
        for (const char* option : {"--help", "-h", "-?", "--help-all", "--version", "-v"})
            if (argument == option) return true;
    }
    return false;
}

// After a start-up write failed on a cluster node: whether that node could
// not serve it in time and the connection now uses the next synced node of
// the list. A node cut off from its cluster a moment ago has not noticed yet:
// its writes wait for the cluster and end in a lock wait timeout (1205); one
// that has noticed refuses them (1047); either is left like a node that died,
// said as any failover is. `error` gets why when the move fails too.
static bool movedToTheNextNode(MYSQL* connection, std::string* error) {
    hostdb::ConnectionLink* link = hostdb::linkOf(connection);
    const unsigned code = mysql_errno(connection);
    if (!link || !link->clusterNode || link->nodeInUse.empty()) return false;
    if (!hostdb::isNodeLost(link, code) && code != ER_LOCK_WAIT_TIMEOUT) return false;
    const std::string reason = std::to_string(code) + " " + mysql_error(connection);
    std::string why;
    if (!link->restore(&why)) {
        *error += "\n"_gbk + why;
        return false;
    }
    std::fprintf(stderr, "oa-host: 与数据库服务器的连接曾中断（%s），现已恢复。现在使用%s。\n",
                 gbk::toUtf8(reason).c_str(), gbk::toUtf8(link->nodeInUse).c_str());
    return true;
}

int main(int argc, char** argv) {
    provideRuntimeDirectory();
    // Without a screen the application could not start at all, so the help
    // text is printed on the offscreen platform instead.
    // Anything else would end in Qt's abort, so it is said plainly first.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        if (!asksForTextOnly(argc, argv) && !launcher::asksForExchange(argc, argv) &&
            !launcher::asksForSync(argc, argv) && !launcher::asksForPrintWeek(argc, argv)) {
            std::fprintf(stderr, "oa-host: 没有屏幕（DISPLAY 和 WAYLAND_DISPLAY 都没有设置）；"
                                 "不用屏幕运行时请设置 QT_QPA_PLATFORM=offscreen。\n");
            return kExitFailed;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Before the application, so that it goes after it: on every way out the
    // program ends after the threads Qt ended with the application have left.
    const ui::EndedQtThreadsWait threadsEnded;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("oa-host"));
    QApplication::setApplicationVersion(QString::fromLatin1(oa::kModuleVersion));
    ui::installQtTranslations();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) answerBoxesOnStderr();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "协同办公自动化系统的宿主程序：载入日程提醒模块（008_02）并打开它。\n"
        "The office-automation host: loads the schedule-reminder module and opens it.\n"
        "Without --host or --socket (or OA_DB_HOST / OA_DB_SOCKET) it starts a private MariaDB server\n"
        "in --data-dir. The password of an existing server comes only from OA_DB_PASSWORD."));
    parser.addHelpOption();
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     "Print the version of oa-host and of the host libraries, and end.");
    const QCommandLineOption host(QStringLiteral("host"),
                                  "MySQL/MariaDB server host over TCP; or the nodes of a cluster, "
                                  "host:port,host:port,... (env OA_DB_HOST).",
                                  "host");
    const QCommandLineOption port(QStringLiteral("port"), "Server port (env OA_DB_PORT, default 3306).", "port");
    const QCommandLineOption socket(QStringLiteral("socket"), "Server Unix socket (env OA_DB_SOCKET).", "path");
    const QCommandLineOption user(QStringLiteral("user"), "Database user (env OA_DB_USER, default root).", "user");
    const QCommandLineOption database(QStringLiteral("database"), "Database name (env OA_DB_NAME, default oa).", "name");
    // The default in the user's home reads as "~/...": the same for every
    // user, in the manual page too.
    QString defaultDataDir = QFile::decodeName(hostdb::PrivateServer::defaultDataDirectory().c_str());
    if (defaultDataDir.startsWith(QDir::homePath() + '/')) defaultDataDir.replace(0, QDir::homePath().size(), "~");
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     "Data directory of the private server (default " + defaultDataDir + ").", "path");
    const QCommandLineOption demoData(QStringLiteral("demo-data"),
                                      "Fill demo data when the staff table is empty (on the private server or an "
                                      "existing one); without it nothing invented is written.");
    const QCommandLineOption employee(QStringLiteral("operator"), "Employee number of the operator (default demo).", "number",
                                      "demo");
    const QCommandLineOption menu(QStringLiteral("menu"), "Host menu number that starts the module (default 001).", "number",
                                  "001");
    const QCommandLineOption open(QStringLiteral("open"), "Open the schedule management at once and exit when it closes.");
    const QCommandLineOption modulePath(QStringLiteral("module"), "Path of the module library (default lib008_02.so in the host's library folder).",
                                        "path");
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        "With --open: save a picture of the schedule window to a PNG file, then close it.",
                                        "file");
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Seconds one read or write on the connection may wait for the server (env OA_DB_TIMEOUT, default %1).")
            .arg(hostdb::kDefaultIoTimeoutSeconds),
        "seconds");
    parser.addOptions({version, host, port, socket, user, database, dataDir, demoData, employee, menu, open, modulePath,
                       screenshot, timeout});
    reminders::addOptions(&parser);
    launcher::addExchangeOptions(parser);
    launcher::addSyncOptions(parser);
    launcher::addPrintWeekOptions(parser);
    // An unknown option or a missing value is a bad option (exit code 2).
    if (!parser.parse(QCoreApplication::arguments())) {
        report(gbk::fromQString(parser.errorText()));
        return kExitBadOption;
    }
    parser.process(app);  // --help and --help-all print and end here
    if (parser.isSet(version)) {
        std::printf("oa-host %s\nhost libraries %s\n", oa::kModuleVersion, oa::kHostVersion);
        return 0;
    }

    // Where the data is.
    hostdb::ServerAddress address;
    const std::string hostList = gbk::fromQString(setting(parser, "host", "OA_DB_HOST"));
    address.socket = QFile::encodeName(setting(parser, "socket", "OA_DB_SOCKET")).toStdString();
    const QString userName = setting(parser, "user", "OA_DB_USER");
    if (!userName.isEmpty()) address.user = gbk::fromQString(userName);
    const QString databaseName = setting(parser, "database", "OA_DB_NAME");
    if (!databaseName.isEmpty()) address.database = gbk::fromQString(databaseName);
    const QString portText = setting(parser, "port", "OA_DB_PORT");
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        if (!ok || value == 0 || value > 65535) {
            report("端口号不正确："_gbk + gbk::fromQString(portText));
            return kExitBadOption;
        }
        address.port = value;
    }
    // One server, or several holding the same data (a cluster's nodes): the
    // first that answers and is fit serves, the others stand by.
    if (!hostList.empty()) {
        std::vector<hostdb::ServerNode> nodes;
        std::string why;
        if (!hostdb::parseHostList(hostList, address.port, &nodes, &why)) {
            report(why);
            return kExitBadOption;
        }
        address.host = nodes.front().host;
        address.port = nodes.front().port;
        address.moreNodes.assign(nodes.begin() + 1, nodes.end());
    }
    address.password = qEnvironmentVariable("OA_DB_PASSWORD").toStdString();
    const QString timeoutText = setting(parser, "timeout", "OA_DB_TIMEOUT");
    if (!timeoutText.isEmpty()) {
        bool ok = false;
        const uint value = timeoutText.toUInt(&ok);
        if (!ok || value == 0 || value > 86400) {
            report(gbk::fromUtf8("超时秒数不正确：") + gbk::fromQString(timeoutText));
            return kExitBadOption;
        }
        address.readTimeoutSeconds = address.writeTimeoutSeconds = value;
    }

    std::unique_ptr<hostdb::PrivateServer> server;
    QString description;
    std::string error;
    if (address.host.empty() && address.socket.empty()) {
        server = std::make_unique<hostdb::PrivateServer>(QFile::encodeName(parser.value(dataDir)).toStdString(),
                                                         parser.isSet(demoData)
                                                             ? hostdb::PrivateServer::DemoData::FillWhenEmpty
                                                             : hostdb::PrivateServer::DemoData::Skip);
        server->setAnswerTimeout(address.readTimeoutSeconds);
        std::fprintf(stderr, "oa-host: 正在启动私有数据库服务器：%s\n", server->dataDirectory().c_str());
        if (!server->start(&error)) {
            report(error);
            return kExitFailed;
        }
        if (server->demoFilledNow()) std::fprintf(stderr, "oa-host: 已填入演示数据\n");
        const hostdb::ServerAddress chosen = address;
        address = server->address();
        address.readTimeoutSeconds = chosen.readTimeoutSeconds;
        address.writeTimeoutSeconds = chosen.writeTimeoutSeconds;
        description = QStringLiteral("私有服务器 %1").arg(QFile::decodeName(server->dataDirectory().c_str()));
    } else {
        description = !address.socket.empty() ? QFile::decodeName(address.socket.c_str())
                      : address.moreNodes.empty()
                          ? QStringLiteral("%1:%2").arg(gbk::toQString(address.host)).arg(address.port)
                          : gbk::toQString(hostList);
    }
    description += QStringLiteral("，数据库 %1").arg(gbk::toQString(address.database));

    MYSQL* connection = hostdb::connect(address, &error);
    address.password.clear();
    if (!connection) {
        report(error);
        return kExitFailed;
    }
    if (const hostdb::ConnectionLink* link = hostdb::linkOf(connection); link && !link->nodeInUse.empty())
        std::fprintf(stderr, "oa-host: 现在使用%s\n", gbk::toUtf8(link->nodeInUse).c_str());
    // A lost connection is restored by the host libraries; a private server
    // that died is started again first.
    if (server)
        hostdb::setBeforeRestore(connection, [&server](std::string* why) { return server->restartIfStopped(why); });
    // The host owns its tables: create what is missing, seed what is not there.
    const auto setUpTables = [&](std::string* why) {
        bool missing = false;
        return hostdb::createSchema(connection, why) && hostdb::seedHostData(connection, why) &&
               (!parser.isSet(demoData) || server ||
                (hostdb::isDemoDataMissing(connection, &missing, why) &&
                 (!missing || hostdb::fillDemoData(connection, hostdb::DemoSize{}, why))));
    };
    const std::size_t nodeCount = 1 + address.moreNodes.size();
    for (std::size_t tries = 1; !setUpTables(&error); ++tries) {
        if (tries >= nodeCount || !movedToTheNextNode(connection, &error)) {
            report(error);
            hostdb::disconnect(connection);
            return kExitFailed;
        }
    }
    // Row counts can be remembered only where the server keeps change
    // counters; without them (no TRIGGER privilege, say) lists count every time.
    // The lists' date order; without the column (no ALTER privilege, say) the
    // server orders by the same expression, computed for every row it orders.
    const hostdb::ListAdditions refused = hostdb::addListAdditions(connection);
    if (!refused.changeCounters.empty())
        std::fprintf(stderr, "oa-host: 不能记住行数，每次列表都要重新计数：%s\n",
                     gbk::toUtf8(refused.changeCounters).c_str());
    if (!refused.dateOrder.empty())
        std::fprintf(stderr, "oa-host: 列表按日期排序时没有索引，会慢一些：%s\n",
                     gbk::toUtf8(refused.dateOrder).c_str());
    // Without the triggers a delete of several rows leaves their occurrences
    // and details pointing at the gone entries (docs/series.md).
    if (!refused.entryLinks.empty())
        std::fprintf(stderr, "oa-host: 删除日程时系列日程的记录和日程的附加信息不会随之更新：%s\n",
                     gbk::toUtf8(refused.entryLinks).c_str());

    // Who the operator is: an operator the host does not know, or a database
    // without staff, opens nothing; a script learns it from the exit code.
    const std::string employeeNumber = gbk::fromQString(parser.value(employee));
    launcher::OperatorRecord record;
    if (!launcher::lookUpOperator(connection, employeeNumber, &record, &error)) {
        report(error);
        hostdb::disconnect(connection);
        return kExitFailed;
    }
    // An operator the host does not know: on a database without any staff
    // (a first private server without demo data), the start page says how to
    // fill demo data or reach a server, and --open ends with that message.
    if (!record.known() && record.staffTableEmpty && parser.isSet(open)) {
        report(gbk::fromUtf8(launcher::kNoStaffDataText));
        hostdb::disconnect(connection);
        return kExitNotOpened;
    }
    if (!record.known() && !record.staffTableEmpty) {
        report("没有这个操作员："_gbk + employeeNumber + "（职工档案和操作员权限中都没有这个编号）"_gbk);
        hostdb::disconnect(connection);
        return kExitNotOpened;
    }
    if (const std::optional<int> code = reminders::runCommand(parser, connection, employeeNumber)) {
        hostdb::disconnect(connection);
        return *code;
    }

    if (const int status = launcher::runSyncCommand(parser, connection); status >= 0) {
        hostdb::disconnect(connection);
        return status;
    }

    if (const int status = launcher::runExchangeCommand(parser, connection); status >= 0) {
        hostdb::disconnect(connection);
        return status;
    }

    launcher::ModuleLibrary module;
    // The module lies beside the host's libraries, which the program's run path
    // found: build/lib in the build tree, <libdir>/oa-host when installed.
    const QString path = parser.isSet(modulePath)
                             ? parser.value(modulePath)
                             : QDir(QFile::decodeName(loader::libraryFolder().c_str())).absoluteFilePath("lib008_02.so");
    // With --open the opening reports a module that did not load; said here
    // too, it would be said twice.
    if (!module.load(QFile::encodeName(QDir::cleanPath(path)).toStdString()) && !parser.isSet(open) &&
        !parser.isSet("print-week"))
        std::fprintf(stderr, "oa-host: %s\n", gbk::toUtf8(module.error()).c_str());

    if (const int printed = launcher::runPrintWeekCommand(parser, connection, module, employeeNumber,
                                                          gbk::fromQString(parser.value(menu)));
        printed >= 0) {
        hostdb::disconnect(connection);
        return printed;
    }

    int status = 0;
    {
        launcher::Session session{connection, employeeNumber,
                                  gbk::fromQString(parser.value(menu)), description};
        launcher::HostWindow window(std::move(session), &module);
        // Before the services start: a reminder may be shown, and a signal
        // sent for it, before the event loop runs; the pipe keeps the signal
        // until then.
        endCleanlyOnSignals(&app);
        // The reminders run beside the window, or alone with --remind.
        const reminders::Running reminding = reminders::startService(
            parser, connection, employeeNumber, [&window](long long entryId) { window.showScheduleEntry(entryId); },
            &error);
        if (!reminding) std::fprintf(stderr, "oa-host: 提醒服务没有启动：%s\n", gbk::toUtf8(error).c_str());
        // Beside the reminders, the operator's CalDAV account is synced.
        const std::unique_ptr<caldav::SyncService> syncing =
            reminding ? launcher::startSyncService(parser, connection, employeeNumber) : nullptr;
        if (reminders::serviceAlone(parser))
            app.setQuitOnLastWindowClosed(false);
        else {
            ui::placeInsideScreen(&window);
            window.show();
        }
        bool pictureFailed = false;
        if (parser.isSet(open)) {
            QTimer::singleShot(0, &window, [&] {
                // The module's export returns nothing: whether its window
                // opened shows in the windows shown meanwhile.
                ShowWatcher browserShown("BrowserWindow");
                if (!window.openScheduleManagement(false)) {
                    QApplication::exit(kExitFailed);
                } else if (!browserShown.seen()) {
                    report("日程后台管理没有打开：操作员 "_gbk + employeeNumber + " 在菜单 "_gbk +
                           gbk::fromQString(parser.value(menu)) + " 上没有使用它的权限。"_gbk);
                    QApplication::exit(kExitNotOpened);
                } else {
                    QApplication::exit(pictureFailed ? kExitFailed : 0);
                }
            });
            if (parser.isSet(screenshot)) saveScreenshotOnceShown(parser.value(screenshot), &pictureFailed);
        }
        if (reminding || !reminders::serviceAlone(parser))
            status = app.exec();
        else
            status = kExitFailed;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);  // the clean-up may be ended
    }
    hostdb::disconnect(connection);
    return status;  // the private server stops with `server`
}
