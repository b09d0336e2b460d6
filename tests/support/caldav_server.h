#pragma once
// A real CalDAV server on 127.0.0.1 on a free port with a temporary storage
// folder, for the tests that sync with one: Radicale with two plain htpasswd
// accounts (alice:secret, bob:other), or xandikos (which takes any login).
// Debian packages both. Header only: a test that uses it links host_sync
// (caldav::DavClient) and Qt Network.
#include "hostapp/sync/dav.h"
#include "tests/support/support.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

class CalDavServer {
public:
    enum Kind { Radicale, Xandikos };

    static const char* programOf(Kind kind) { return kind == Radicale ? "radicale" : "xandikos"; }
    static bool installed(Kind kind) { return !QStandardPaths::findExecutable(programOf(kind)).isEmpty(); }

    explicit CalDavServer(Kind kind = Radicale) : kind_(kind) {}
    CalDavServer(const CalDavServer&) = delete;
    CalDavServer& operator=(const CalDavServer&) = delete;
    ~CalDavServer() { kill(); }

    // Writes the configuration and launches the server; true once it answers.
    bool start() {
        program_ = QStandardPaths::findExecutable(programOf(kind_));
        if (program_.isEmpty()) return false;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port_ = probe.serverPort();
        }
        if (kind_ == Xandikos) {
            arguments_ = {"-d",     folder_.filePath("store"), "-l",           "127.0.0.1",
                          "-p",     QString::number(port_),    "--autocreate", "--current-user-principal",
                          "/alice/"};
            return launch();
        }
        QFile users(folder_.filePath("users"));
        users.open(QIODevice::WriteOnly);
        users.write("alice:secret\nbob:other\n");
        users.close();
        QFile config(folder_.filePath("config"));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n[auth]\ntype = htpasswd\nhtpasswd_filename = %2\n"
                                    "htpasswd_encryption = plain\n[storage]\nfilesystem_folder = %3\n"
                                    "[logging]\nlevel = warning\n")
                         .arg(port_)
                         .arg(folder_.filePath("users"), folder_.filePath("store"))
                         .toUtf8());
        config.close();
        arguments_ = {"--config", folder_.filePath("config")};
        return launch();
    }
    // Launches the server again (after kill()) on the same port and folder.
    bool launch() {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program_, arguments_);
        if (!process_.waitForStarted()) return false;
        // Up when it answers.
        return waitUntil(
            [&] {
                caldav::DavClient probe("alice", "secret", 2);
                const int status = probe.request("PROPFIND", url("/"), {}, {{"Depth", "0"}}).status;
                return status == 207 || (kind_ == Xandikos && status > 0);
            },
            20000);
    }
    void kill() {
        process_.kill();
        process_.waitForFinished();
    }
    // MKCALENDAR of a calendar collection at `path` ("/alice/cal/"): its
    // status, 201 when made.
    int makeCalendar(const QString& path, const char* user = "alice", const char* password = "secret") const {
        caldav::DavClient client(user, password);
        return client.request("MKCALENDAR", url(path)).status;
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }
    quint16 port() const { return port_; }
    QString storeFolder() const { return folder_.filePath("store"); }

private:
    Kind kind_;
    QTemporaryDir folder_;
    QString program_;
    QStringList arguments_;
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace testsupport
