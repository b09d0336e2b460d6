#pragma once
// The CalDAV account of a staff member: the collection and user name in
// host_sync_accounts, the password in the desktop's secret store (libsecret,
// schema "org.oa-host.CalDAV", attributes database id and staff number) where
// the session has one, else in a file of the user's own
// ($XDG_CONFIG_HOME/oa-host/caldav-passwords, mode 0600); never in the
// database, a log or a trace (docs/sync.md).
#include <mysql.h>

#include <QString>
#include <QUrl>

#include <string>
#include <vector>

namespace caldav {

// Where a staff member's password is kept.
enum class PasswordPlace { None, SecretStore, File };

struct Account {
    std::string staffNumber;  // GBK
    QString url, user, password;
    PasswordPlace passwordPlace = PasswordPlace::None;  // where readAccount found the password
};

// The account of a staff member; `found` false when there is none. The
// password is read from the secret store first, then from the file.
bool readAccount(MYSQL* connection, const std::string& staffNumber, Account* account, bool* found, std::string* error);
// Saves the account: the password goes to the secret store when the session
// has one (a line of the file for it is removed), else to the file. With
// `keepPassword` the stored password stays as it is.
bool saveAccount(MYSQL* connection, const Account& account, std::string* error, bool keepPassword = false);
// Removes the account and its password from the store and the file;
// `removed` false when there was none.
bool removeAccount(MYSQL* connection, const std::string& staffNumber, bool* removed, std::string* error);
// The staff numbers that have an account.
bool accountStaff(MYSQL* connection, std::vector<std::string>* staff, std::string* error);

// A collection URL as the user gave it: http or https, a host, no user name
// or password in it. False with the message (GBK) that says so otherwise.
bool checkedUrl(const QString& text, QUrl* url, std::string* message);

// The password file (for the tests and the docs).
QString passwordFilePath();

// Whether this session has a D-Bus session bus a secret store could answer
// on (DBUS_SESSION_BUS_ADDRESS is set); without one libsecret is not asked.
bool sessionHasBus();

}  // namespace caldav
