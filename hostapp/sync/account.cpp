#include "hostapp/sync/account.h"

#include "hostapp/database/database.h"
#include "hostapp/database/query.h"
#include "hostapp/exchange/schedule_store.h"
#include "platform/text/gbk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace gbk::literals;

namespace caldav {
namespace {

// The key of a password: the database and the staff member.
QByteArray keyOf(MYSQL* connection, const std::string& staffNumber, std::string* error) {
    std::string id;
    if (!exchange::databaseId(connection, &id, error)) return {};
    return QCryptographicHash::hash(QByteArray::fromStdString(id + "|" + staffNumber), QCryptographicHash::Sha1).toHex();
}

// The lines "key<TAB>base64 password".
QList<QByteArray> passwordLines() {
    QFile file(passwordFilePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().split('\n');
}

}  // namespace

QString passwordFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/oa-host/caldav-passwords";
}

bool readAccount(MYSQL* connection, const std::string& staffNumber, Account* account, bool* found, std::string* error) {
    *found = false;
    const std::string sql = "SELECT collection_url, user_name FROM host_sync_accounts WHERE staff_number = '" +
                            hostdb::escape(connection, staffNumber) + "'";
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
        *error = "无法读取同步帐户："_gbk + mysql_error(connection);
        return false;
    }
    const hostdb::Result result(mysql_store_result(connection));
    MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
    if (!row) return true;
    account->staffNumber = staffNumber;
    account->url = gbk::toQString(row[0] ? row[0] : "");
    account->user = gbk::toQString(row[1] ? row[1] : "");
    const QByteArray key = keyOf(connection, staffNumber, error);
    if (key.isEmpty()) return false;
    for (const QByteArray& line : passwordLines())
        if (line.startsWith(key + '\t'))
            account->password = QString::fromUtf8(QByteArray::fromBase64(line.mid(key.size() + 1)));
    *found = true;
    return true;
}

bool saveAccount(MYSQL* connection, const Account& account, std::string* error) {
    const QByteArray key = keyOf(connection, account.staffNumber, error);
    if (key.isEmpty()) return false;
    const QString path = passwordFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray text;
    for (const QByteArray& line : passwordLines())
        if (!line.isEmpty() && !line.startsWith(key + '\t')) text += line + '\n';
    text += key + '\t' + account.password.toUtf8().toBase64() + '\n';
    // Written readable by the user alone from its first byte.
    const mode_t old = ::umask(077);
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    ::umask(old);
    text.fill('\0');
    if (!written || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
        *error = "无法保存同步密码："_gbk + gbk::fromQString(path);
        return false;
    }
    const std::string sql = "REPLACE INTO host_sync_accounts (staff_number, collection_url, user_name) VALUES ('" +
                            hostdb::escape(connection, account.staffNumber) + "', '" +
                            hostdb::escape(connection, gbk::fromQString(account.url)) + "', '" +
                            hostdb::escape(connection, gbk::fromQString(account.user)) + "')";
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
        *error = "无法保存同步帐户："_gbk + mysql_error(connection);
        return false;
    }
    return true;
}

bool accountStaff(MYSQL* connection, std::vector<std::string>* staff, std::string* error) {
    const std::string sql = "SELECT staff_number FROM host_sync_accounts ORDER BY staff_number";
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
        *error = "无法读取同步帐户："_gbk + mysql_error(connection);
        return false;
    }
    const hostdb::Result result(mysql_store_result(connection));
    while (MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr) staff->emplace_back(row[0] ? row[0] : "");
    return true;
}

}  // namespace caldav
