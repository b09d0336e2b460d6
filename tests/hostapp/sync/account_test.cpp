// The accounts of the sync and where their passwords live: the desktop's
// secret store (a real gnome-keyring-daemon on a private D-Bus session bus
// the test starts) when the session has one, else the user's file; a store
// that goes away falls back to the file without hanging. Each case is its own
// process (CTest), so the bus one case uses is never another's.
#include "hostapp/sync/account.h"
#include "tests/support/support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

using testsupport::g;

// A private session bus (no service is started on demand) with a
// gnome-keyring-daemon whose login keyring is unlocked.
class SecretService {
public:
    bool start(std::string* why) {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty() ||
            QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()) {
            *why = "dbus-daemon or gnome-keyring-daemon is not installed (Debian packages dbus, gnome-keyring)";
            return false;
        }
        QFile config(folder_.filePath("bus.conf"));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                    "<allow own=\"*\"/></policy></busconfig>")
                         .arg(folder_.path())
                         .toUtf8());
        config.close();
        bus_.start("dbus-daemon", {"--nofork", "--print-address=1", "--config-file=" + config.fileName()});
        if (!bus_.waitForStarted() || !testsupport::waitUntil([&] { return bus_.canReadLine(); }, 20000)) {
            *why = "dbus-daemon did not start";
            return false;
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", folder_.path());
        environment.insert("XDG_DATA_HOME", folder_.filePath("data"));
        environment.insert("XDG_RUNTIME_DIR", folder_.path());
        keyring_.setProcessEnvironment(environment);
        keyring_.setProcessChannelMode(QProcess::MergedChannels);
        keyring_.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring_.waitForStarted()) {
            *why = "gnome-keyring-daemon did not start";
            return false;
        }
        keyring_.write("keyring-password");
        keyring_.closeWriteChannel();
        if (!testsupport::waitUntil([&] { return owned(); }, 20000)) {
            *why = "gnome-keyring-daemon did not take the secret service's name: " + keyring_.readAll().toStdString();
            return false;
        }
        return true;
    }
    bool owned() {
        QProcess ask;
        ask.start("dbus-send", {"--bus=" + address_, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
        if (!ask.waitForFinished(5000)) {
            ask.kill();
            ask.waitForFinished();
            return false;
        }
        return ask.readAllStandardOutput().contains("boolean true");
    }
    // Stops (SIGSTOP) or continues the daemon: a service that holds its
    // name but does not answer.
    bool pauseKeyring(bool paused) {
        const auto pid = pid_t(keyring_.processId());
        if (pid <= 0 || ::kill(pid, paused ? SIGSTOP : SIGCONT) != 0) return false;
        return testsupport::waitUntil([&] { return testsupport::processStopped(pid) == paused; }, 10000);
    }
    void stopKeyring() {
        pauseKeyring(false);
        keyring_.kill();
        keyring_.waitForFinished();
    }
    ~SecretService() {
        stopKeyring();
        bus_.kill();
        bus_.waitForFinished();
    }

private:
    QTemporaryDir folder_;
    QProcess bus_, keyring_;
    QString address_;
};

class Accounts : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) earlierBus_ = bus;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        connection = db.mysql();
    }
    void TearDown() override {
        if (!earlierBus_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", earlierBus_.c_str(), 1);
    }

    caldav::Account read(const char* staff = "S1") {
        caldav::Account account;
        bool found = false;
        std::string error;
        EXPECT_TRUE(caldav::readAccount(connection, staff, &account, &found, &error)) << error;
        if (!found) account.passwordPlace = caldav::PasswordPlace::None, account.url = "(none)";
        return account;
    }
    void save(const QString& password, bool keep = false) {
        caldav::Account account;
        account.staffNumber = "S1";
        account.url = "http://127.0.0.1:5232/alice/cal/";
        account.user = "alice";
        account.password = password;
        std::string error;
        EXPECT_TRUE(caldav::saveAccount(connection, account, &error, keep)) << error;
    }
    // What the password file holds, and whether only its owner may read it.
    QByteArray fileText() {
        QFile file(caldav::passwordFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool fileIsPrivate() {
        const QFileInfo info(caldav::passwordFilePath());
        return info.permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    // The database never holds a password.
    void expectNoPasswordInTheDatabase(const char* password) {
        for (const auto& row : db.query("SELECT * FROM host_sync_accounts"))
            for (const std::string& field : row) EXPECT_EQ(field.find(password), std::string::npos);
    }

    testsupport::ConfigFolder config;
    testsupport::TestDatabase db;
    MYSQL* connection = nullptr;
    std::string earlierBus_;
};

// Without a session bus the password goes to the file (0600), libsecret is
// not asked; an empty password saved without keeping removes the line.
TEST_F(Accounts, WithoutASessionBusThePasswordIsInThePrivateFile) {
    save("pw-file-1");
    caldav::Account account = read();
    EXPECT_EQ(account.url, "http://127.0.0.1:5232/alice/cal/");
    EXPECT_EQ(account.user, "alice");
    EXPECT_EQ(account.password, "pw-file-1");
    EXPECT_EQ(account.passwordPlace, caldav::PasswordPlace::File);
    EXPECT_TRUE(fileIsPrivate());
    EXPECT_FALSE(fileText().contains("pw-file-1"));  // not in the clear either
    expectNoPasswordInTheDatabase("pw-file-1");

    save("", true);  // the row again, the password kept
    EXPECT_EQ(read().password, "pw-file-1");
    save("");
    EXPECT_EQ(read().passwordPlace, caldav::PasswordPlace::None);
    EXPECT_TRUE(fileText().trimmed().isEmpty());

    save("pw-file-2");
    bool removed = false;
    std::string error;
    ASSERT_TRUE(caldav::removeAccount(connection, "S1", &removed, &error)) << error;
    EXPECT_TRUE(removed);
    EXPECT_EQ(read().url, "(none)");
    EXPECT_TRUE(fileText().trimmed().isEmpty());
    ASSERT_TRUE(caldav::removeAccount(connection, "S1", &removed, &error)) << error;
    EXPECT_FALSE(removed);
}

// A bus address that leads nowhere is a store that cannot be asked: the file.
TEST_F(Accounts, ABusWithoutASecretServiceFallsBackToTheFile) {
    QTemporaryDir nowhere;
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + nowhere.filePath("no-bus")).toUtf8().constData(), 1);
    save("pw-nobus");
    const caldav::Account account = read();
    EXPECT_EQ(account.password, "pw-nobus");
    EXPECT_EQ(account.passwordPlace, caldav::PasswordPlace::File);
}

// With a secret service the password goes there and the file's line goes
// away; when the service stops, reading and saving use the file again.
TEST_F(Accounts, WithASecretServiceThePasswordIsInTheStoreAndFallsBackWhenItStops) {
    save("pw-before");  // no bus yet: the file
    ASSERT_TRUE(fileText().contains('\t'));
    SecretService service;
    std::string why;
    if (!service.start(&why)) GTEST_SKIP() << why;

    EXPECT_EQ(read().passwordPlace, caldav::PasswordPlace::File);  // not in the store yet
    save("pw-store");
    caldav::Account account = read();
    EXPECT_EQ(account.password, "pw-store");
    EXPECT_EQ(account.passwordPlace, caldav::PasswordPlace::SecretStore);
    EXPECT_TRUE(fileText().trimmed().isEmpty()) << "the stale line stays in the file";
    expectNoPasswordInTheDatabase("pw-store");

    // Removed from the store with the account.
    bool removed = false;
    ASSERT_TRUE(caldav::removeAccount(connection, "S1", &removed, &why)) << why;
    save("", true);
    EXPECT_EQ(read().passwordPlace, caldav::PasswordPlace::None);

    save("pw-store-2");
    EXPECT_EQ(read().passwordPlace, caldav::PasswordPlace::SecretStore);
    service.stopKeyring();
    account = read();  // the store is gone: nothing to read, no hang
    EXPECT_EQ(account.passwordPlace, caldav::PasswordPlace::None);
    save("pw-after");
    account = read();
    EXPECT_EQ(account.password, "pw-after");
    EXPECT_EQ(account.passwordPlace, caldav::PasswordPlace::File);
    EXPECT_TRUE(fileIsPrivate());
}

// A secret service that holds its name but never answers: every call gives
// up at its deadline and the file is used, nothing hangs.
TEST_F(Accounts, ASecretServiceThatDoesNotAnswerFallsBackToTheFile) {
    SecretService service;
    std::string why;
    if (!service.start(&why)) GTEST_SKIP() << why;
    save("pw-store");
    ASSERT_EQ(read().passwordPlace, caldav::PasswordPlace::SecretStore);
    ASSERT_TRUE(service.pauseKeyring(true));
    save("pw-paused");
    const caldav::Account account = read();
    EXPECT_EQ(account.password, "pw-paused");
    EXPECT_EQ(account.passwordPlace, caldav::PasswordPlace::File);
    EXPECT_TRUE(fileIsPrivate());
    // Answering again, whatever the store kept of the calls given up: the
    // file's newer password.
    ASSERT_TRUE(service.pauseKeyring(false));
    EXPECT_EQ(read().password, "pw-paused");
}

// The URL check of oa-host --sync and of the window.
TEST(AccountUrl, OnlyHttpAndHttpsWithoutUserName) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://127.0.0.1:5232/alice/cal/", true},
        {"https://dav.example.org/", true},
        {"ftp://dav.example.org/", false},
        {"http://alice:pw@dav.example.org/", false},
        {"http://alice@dav.example.org/", false},
        {"dav.example.org", false},
        {"", false},
        {"http:///nohost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        QUrl url;
        std::string message;
        EXPECT_EQ(caldav::checkedUrl(QString::fromUtf8(c.url), &url, &message), c.ok);
        if (!c.ok) {
            EXPECT_EQ(testsupport::u(message).rfind(
                          "CalDAV 地址不正确（应为 http:// 或 https:// 地址，不含用户名和密码）：", 0),
                      0u);
            EXPECT_EQ(message.find("pw"), std::string::npos);
        }
    }
}

}  // namespace
