// oa-host: the office-automation host. Owns the application and the database
// connection, loads the schedule module by its file path and calls its
// exports. Without a server named on the command line or in the environment
// it runs a private MariaDB server in the user's data directory.
#include "hostapp/database/cluster.h"
#include "hostapp/database/database.h"
#include "hostapp/database/link.h"
#include "hostapp/database/private_server.h"
#include "hostapp/launcher/host_window.h"
#include "hostapp/launcher/module_library.h"
#include "platform/loader/loader.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QByteArray>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

using namespace gbk::literals;

namespace {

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
static void saveScreenshotOnceShown(const QString& file) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(200);
    QObject::connect(poll, &QTimer::timeout, [poll, file] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("BrowserWindow") || !w->isVisible()) continue;
            poll->stop();
            QTimer::singleShot(800, w, [w, file] {
                if (!w->grab().save(file)) std::fprintf(stderr, "oa-host: cannot save %s\n", qPrintable(file));
                w->close();
            });
            return;
        }
    });
    poll->start();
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

int main(int argc, char** argv) {
    // Without a screen the application could not start at all, so the help
    // text is printed on the offscreen platform instead.
    if (asksForTextOnly(argc, argv) && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("oa-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "协同办公自动化系统的宿主程序：载入日程提醒模块（008_02）并打开它。\n"
        "The office-automation host: loads the schedule-reminder module and opens it.\n"
        "Without --host or --socket (or OA_DB_HOST / OA_DB_SOCKET) it starts a private MariaDB server\n"
        "in --data-dir. The password of an existing server comes only from OA_DB_PASSWORD."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"),
                                  "MySQL/MariaDB server host over TCP; or the nodes of a cluster, "
                                  "host:port,host:port,... (env OA_DB_HOST).",
                                  "host");
    const QCommandLineOption port(QStringLiteral("port"), "Server port (env OA_DB_PORT, default 3306).", "port");
    const QCommandLineOption socket(QStringLiteral("socket"), "Server Unix socket (env OA_DB_SOCKET).", "path");
    const QCommandLineOption user(QStringLiteral("user"), "Database user (env OA_DB_USER, default root).", "user");
    const QCommandLineOption database(QStringLiteral("database"), "Database name (env OA_DB_NAME, default oa).", "name");
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), "Data directory of the private server (default " +
                                                       QFile::decodeName(hostdb::PrivateServer::defaultDataDirectory().c_str()) +
                                                       ").",
                                     "path");
    const QCommandLineOption demoData(QStringLiteral("demo-data"),
                                      "On an existing server: fill demo data when the staff table is empty.");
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
    parser.addOptions({host, port, socket, user, database, dataDir, demoData, employee, menu, open, modulePath, screenshot,
                       timeout});
    parser.process(app);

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
            return 2;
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
            return 2;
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
            return 2;
        }
        address.readTimeoutSeconds = address.writeTimeoutSeconds = value;
    }

    std::unique_ptr<hostdb::PrivateServer> server;
    QString description;
    std::string error;
    if (address.host.empty() && address.socket.empty()) {
        server = std::make_unique<hostdb::PrivateServer>(QFile::encodeName(parser.value(dataDir)).toStdString());
        std::fprintf(stderr, "oa-host: starting the private database server in %s\n", server->dataDirectory().c_str());
        if (!server->start(&error)) {
            report(error);
            return 1;
        }
        if (server->demoFilledNow()) std::fprintf(stderr, "oa-host: demo data filled in\n");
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
        return 1;
    }
    if (const hostdb::ConnectionLink* link = hostdb::linkOf(connection); link && !link->nodeInUse.empty())
        std::fprintf(stderr, "oa-host: using %s\n", gbk::toUtf8(link->nodeInUse).c_str());
    // A lost connection is restored by the host libraries; a private server
    // that died is started again first.
    if (server)
        hostdb::setBeforeRestore(connection, [&server](std::string* why) { return server->restartIfStopped(why); });
    // The host owns its tables: create what is missing, seed what is not there.
    bool missing = false;
    if (!hostdb::createSchema(connection, &error) || !hostdb::seedHostData(connection, &error) ||
        (parser.isSet(demoData) && !server &&
         (!hostdb::isDemoDataMissing(connection, &missing, &error) ||
          (missing && !hostdb::fillDemoData(connection, hostdb::DemoSize{}, &error))))) {
        report(error);
        hostdb::disconnect(connection);
        return 1;
    }
    // Row counts can be remembered only where the server keeps change
    // counters; without them (no TRIGGER privilege, say) lists count every time.
    if (!hostdb::addChangeCounters(connection, &error))
        std::fprintf(stderr, "oa-host: row counts are not remembered, every list is counted again: %s\n",
                     gbk::toUtf8(error).c_str());

    launcher::ModuleLibrary module;
    // The module lies beside the host's libraries, which the program's run path
    // found: build/lib in the build tree, <libdir>/oa-host when installed.
    const QString path = parser.isSet(modulePath)
                             ? parser.value(modulePath)
                             : QDir(QFile::decodeName(loader::libraryFolder().c_str())).absoluteFilePath("lib008_02.so");
    if (!module.load(QFile::encodeName(QDir::cleanPath(path)).toStdString()))
        std::fprintf(stderr, "oa-host: %s\n", gbk::toUtf8(module.error()).c_str());

    int status = 0;
    {
        launcher::Session session{connection, gbk::fromQString(parser.value(employee)),
                                  gbk::fromQString(parser.value(menu)), description};
        launcher::HostWindow window(std::move(session), &module);
        window.show();
        if (parser.isSet(open)) {
            QTimer::singleShot(0, &window, [&] { QApplication::exit(window.openScheduleManagement(false) ? 0 : 1); });
            if (parser.isSet(screenshot)) saveScreenshotOnceShown(parser.value(screenshot));
        }
        status = app.exec();
    }
    hostdb::disconnect(connection);
    return status;  // the private server stops with `server`
}
