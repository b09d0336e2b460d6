#pragma once
// A real Radicale CalDAV server on 127.0.0.1 on a free port, with a
// temporary storage folder and two plain htpasswd accounts (alice:secret,
// bob:other), for the tests that sync with it. Header only: a test that uses
// it links host_sync (caldav::DavClient) and Qt Network.
#include "hostapp/sync/dav.h"
#include "tests/support/support.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

class Radicale {
public:
    static bool installed() { return !QStandardPaths::findExecutable("radicale").isEmpty(); }
    bool start() {
        program_ = QStandardPaths::findExecutable("radicale");
        if (program_.isEmpty()) return false;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port_ = probe.serverPort();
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
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program_, {"--config", folder_.filePath("config")});
        if (!process_.waitForStarted()) return false;
        // Up when it answers.
        return waitUntil(
            [&] {
                caldav::DavClient probe("alice", "secret", 2);
                return probe.request("PROPFIND", url("/"), {}, {{"Depth", "0"}}).status == 207;
            },
            20000);
    }
    // A calendar collection at `path` ("/alice/cal/").
    bool makeCalendar(const QString& path, const char* user = "alice", const char* password = "secret") {
        caldav::DavClient client(user, password);
        return client.request("MKCALENDAR", url(path)).status == 201;
    }
    ~Radicale() {
        process_.kill();
        process_.waitForFinished();
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }

private:
    QTemporaryDir folder_;
    QString program_;
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace testsupport
