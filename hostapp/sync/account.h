#pragma once
// The CalDAV account of a staff member: the collection and user name in
// host_sync_accounts, the password in a file of the user's own
// ($XDG_CONFIG_HOME/oa-host/caldav-passwords, mode 0600), never in the
// database, a log or a trace (docs/sync.md).
#include <mysql.h>

#include <QString>

#include <string>
#include <vector>

namespace caldav {

struct Account {
    std::string staffNumber;  // GBK
    QString url, user, password;
};

// The account of a staff member; `found` false when there is none.
bool readAccount(MYSQL* connection, const std::string& staffNumber, Account* account, bool* found, std::string* error);
// Saves the account (the password in the user's file).
bool saveAccount(MYSQL* connection, const Account& account, std::string* error);
// The staff numbers that have an account.
bool accountStaff(MYSQL* connection, std::vector<std::string>* staff, std::string* error);

// The password file (for the tests and the docs).
QString passwordFilePath();

}  // namespace caldav
