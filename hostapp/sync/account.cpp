/*
 * Keeps a staff member's CalDAV account in two parts: URL and user name in the MySQL table
 * host_sync_accounts, the password in the desktop's secret store or, when that does not take it,
 * in a file of the user's. Both password places are keyed by database id and staff number, so
 * accounts of different databases stay apart. Reading asks the store first and then lets a line in
 * the file override it, which is why a save to the store must also remove that line. Failures come
 * back as false with a GBK message; store and file hold UTF-8.
 */
#include "hostapp/sync/account.h"

// libsecret (GLib) before Qt's keywords can reach its headers.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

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

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace gbk::literals;

namespace caldav {
namespace {

// ---------------------------------------------------------------- the file

// The key of a password in the file: the database and the staff member.
QByteArray keyOf(MYSQL* connection, const std::string& staffNumber, std::string* error) {
    std::string id;
    // An empty key means failure, with the message in `error`; callers test for it before going
    // on.
    if (!exchange::databaseId(connection, &id, error)) return {};
    // The hash makes the key 40 hex digits whatever the staff number holds, so no tab or line
    // break can get into the file's line format.
    return QCryptographicHash::hash(QByteArray::fromStdString(id + "|" + staffNumber), QCryptographicHash::Sha1).toHex();
}

// The lines "key<TAB>base64 password".
QList<QByteArray> passwordLines() {
    QFile file(passwordFilePath());
    // A file that does not exist yet simply holds no passwords.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The text ends in a line break, so the last element is empty; writePasswordFile skips it.
    return file.readAll().split('\n');
}

bool fileHasLine(const QByteArray& key) {
    // The tab belongs to the comparison, so that only a whole key matches and not the start of a
    // longer one.
    for (const QByteArray& line : passwordLines())
        if (line.startsWith(key + '\t')) return true;
    return false;
}

// Writes the file again without the line of `key`, and with `password` as its
// line unless it is null. Readable by the user alone from its first byte.
bool writePasswordFile(const QByteArray& key, const QString* password, std::string* error) {
    const QString path = passwordFilePath();
    QByteArray text;
    // Lines of other keys are carried over unchanged: one file serves several staff members and
    // databases.
    for (const QByteArray& line : passwordLines())
        if (!line.isEmpty() && !line.startsWith(key + '\t')) text += line + '\n';
    if (password) text += key + '\t' + password->toUtf8().toBase64() + '\n';
    // Nothing to remove and no file yet: do not create an empty one.
    if (!password && text.isEmpty() && !QFile::exists(path)) return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const mode_t old = ::umask(077);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the old one at commit, so a failed write
    // leaves the earlier passwords in place.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    ::umask(old);
    // The buffer held the passwords in base64, which is readable text, so it is overwritten before
    // it is freed.
    text.fill('\0');
    if (!written || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
        *error = "无法保存同步密码："_gbk + gbk::fromQString(path);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the secret store

const SecretSchema* schema() {
    // The attribute names must match those passed in storeLookup, storeSave and storeClear, and
    // the null name ends the list. After a change of schema name or attributes, passwords stored
    // earlier are no longer found.
    static const SecretSchema kSchema = {
        "org.oa-host.CalDAV",
        SECRET_SCHEMA_NONE,
        {
            {"database", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"staff", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &kSchema;
}

// A secret store that does not answer (a service stopped, a prompt no one
// sees) holds a call up this long at most; then the call is cancelled and
// the file is used.
constexpr auto kStoreDeadline = std::chrono::seconds(5);

// Runs `call` with a cancellable that is cancelled at the deadline.
template <typename Call>
auto withDeadline(Call call) {
    // `call` runs on the calling thread while a second thread watches the clock. It must pass the
    // cancellable on to its blocking function, or the deadline has no effect, and it must not
    // throw, as destroying an unjoined std::thread ends the program.
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watch([&] {
        std::unique_lock lock(mutex);
        // The predicate covers a call that finishes before this wait begins, and spurious
        // wake-ups. A call answered after 1 second ends the wait then; one still running after 5
        // is cancelled.
        if (!finished.wait_for(lock, kStoreDeadline, [&] { return done; })) g_cancellable_cancel(cancellable);
    });
    auto result = call(cancellable);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    // The watcher uses the cancellable and the locals above, so it has to end before they go.
    watch.join();
    g_object_unref(cancellable);
    return result;
}

// The attributes of a staff member's password (UTF-8).
struct StoreKey {
    std::string database, staff;
};

// Unlike keyOf, this leaves the two values in plain form, as the store looks them up by attribute.
bool storeKeyOf(MYSQL* connection, const std::string& staffNumber, StoreKey* key, std::string* error) {
    if (!exchange::databaseId(connection, &key->database, error)) return false;
    key->staff = gbk::toUtf8(staffNumber);
    return true;
}

// The stored password; false when the store has none or cannot be asked.
bool storeLookup(const StoreKey& key, QString* password) {
    // Without a session bus the store cannot be reached, so the deadline's wait is spared.
    if (!sessionHasBus()) return false;
    gchar* found = withDeadline([&](GCancellable* cancellable) {
        GError* failure = nullptr;
        // The attributes are pairs of name and value, and the closing nullptr ends them; the call
        // reads past its arguments without it.
        gchar* value = secret_password_lookup_sync(schema(), cancellable, &failure, "database", key.database.c_str(),
                                                   "staff", key.staff.c_str(), nullptr);
        // The reason is dropped: a failed lookup and a missing password both give null, and the
        // caller goes on to the file.
        if (failure) g_error_free(failure);
        return value;
    });
    if (!found) return false;
    *password = QString::fromUtf8(found);
    // Memory from libsecret goes back through its own function, which also wipes the password.
    secret_password_free(found);
    return true;
}

// False means not stored, for whatever reason; saveAccount then turns to the file.
bool storeSave(const StoreKey& key, const QString& password) {
    if (!sessionHasBus()) return false;
    QByteArray secret = password.toUtf8();
    const std::string label = "oa-host CalDAV (" + key.staff + ")";
    const bool saved = withDeadline([&](GCancellable* cancellable) {
        GError* failure = nullptr;
        const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       secret.constData(), cancellable, &failure, "database",
                                                       key.database.c_str(), "staff", key.staff.c_str(), nullptr);
        if (failure) g_error_free(failure);
        return ok != FALSE;
    });
    secret.fill('\0');
    return saved;
}

// Reports no result: a store that is absent or does not answer does not stop the save or removal
// that called it.
void storeClear(const StoreKey& key) {
    if (!sessionHasBus()) return;
    withDeadline([&](GCancellable* cancellable) {
        GError* failure = nullptr;
        const gboolean cleared = secret_password_clear_sync(schema(), cancellable, &failure, "database",
                                                            key.database.c_str(), "staff", key.staff.c_str(), nullptr);
        if (failure) g_error_free(failure);
        return cleared;
    });
}

// `what` is the GBK start of the message, and the server's own text is added to it.
bool runStatement(MYSQL* connection, const std::string& sql, const std::string& what, std::string* error) {
    if (mysql_real_query(connection, sql.data(), sql.size()) == 0) return true;
    *error = what + mysql_error(connection);
    return false;
}

}  // namespace

QString passwordFilePath() {
    // GenericConfigLocation does not contain the application's name, so programs of the same user
    // with different names share one file.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/oa-host/caldav-passwords";
}

bool sessionHasBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A variable that is set but empty counts as no bus.
    return address && *address;
}

bool checkedUrl(const QString& text, QUrl* url, std::string* message) {
    *url = QUrl(text.trimmed(), QUrl::StrictMode);
    // A user name or password inside the URL is refused, since the URL is stored in the table and
    // shown in messages.
    if (url->isValid() && (url->scheme() == "http" || url->scheme() == "https") && !url->host().isEmpty() &&
        url->userInfo().isEmpty())
        return true;
    *message = "CalDAV 地址不正确（应为 http:// 或 https:// 地址，不含用户名和密码）："_gbk +
               gbk::fromQString(url->toDisplayString(QUrl::RemoveUserInfo));
    return false;
}

// Returns true with `found` false when there is no such account; false is kept for failures, with
// the reason in `error`.
bool readAccount(MYSQL* connection, const std::string& staffNumber, Account* account, bool* found, std::string* error) {
    *found = false;
    const std::string sql = "SELECT collection_url, user_name FROM host_sync_accounts WHERE staff_number = '" +
                            hostdb::escape(connection, staffNumber) + "'";
    if (!runStatement(connection, sql, "无法读取同步帐户："_gbk, error)) return false;
    const hostdb::Result result(mysql_store_result(connection));
    MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
    if (!row) return true;
    account->staffNumber = staffNumber;
    account->url = gbk::toQString(row[0] ? row[0] : "");
    account->user = gbk::toQString(row[1] ? row[1] : "");
    // Clears what the caller's Account may still hold, so that None really goes with an empty
    // password.
    account->password.clear();
    account->passwordPlace = PasswordPlace::None;
    StoreKey storeKey;
    const QByteArray key = keyOf(connection, staffNumber, error);
    if (key.isEmpty() || !storeKeyOf(connection, staffNumber, &storeKey, error)) return false;
    if (storeLookup(storeKey, &account->password)) account->passwordPlace = PasswordPlace::SecretStore;
    // The file after the store. A line there beside a password in the store
    // is the newer one: a save to the store removes the line (or fails), a
    // save to the file that could not clear the store leaves the store's.
    for (const QByteArray& line : passwordLines())
        if (line.startsWith(key + '\t')) {
            account->password.fill(QChar(' '));
            // The key takes positions 0 to 39 and the tab 40, so the base64 text starts at 41,
            // which is key.size() + 1.
            account->password = QString::fromUtf8(QByteArray::fromBase64(line.mid(key.size() + 1)));
            account->passwordPlace = PasswordPlace::File;
        }
    *found = true;
    return true;
}

bool saveAccount(MYSQL* connection, const Account& account, std::string* error, bool keepPassword) {
    // The password goes first: if it cannot be stored, the function returns before the table is
    // touched and the old URL and user stay. With keepPassword, account.password is ignored.
    if (!keepPassword) {
        const QByteArray key = keyOf(connection, account.staffNumber, error);
        StoreKey storeKey;
        if (key.isEmpty() || !storeKeyOf(connection, account.staffNumber, &storeKey, error)) return false;
        // An empty password without keepPassword means "have none", so both places are cleared.
        if (account.password.isEmpty()) {
            storeClear(storeKey);
            if (!writePasswordFile(key, nullptr, error)) return false;
        } else if (storeSave(storeKey, account.password)) {
            // Moved to the store: no stale line is left behind in the file.
            if (fileHasLine(key) && !writePasswordFile(key, nullptr, error)) return false;
        } else {
            // No store, or it refused: the file, and no older password of
            // the store that reading would take first.
            storeClear(storeKey);
            if (!writePasswordFile(key, &account.password, error)) return false;
        }
    }
    const std::string sql = "REPLACE INTO host_sync_accounts (staff_number, collection_url, user_name) VALUES ('" +
                            hostdb::escape(connection, account.staffNumber) + "', '" +
                            hostdb::escape(connection, gbk::fromQString(account.url)) + "', '" +
                            hostdb::escape(connection, gbk::fromQString(account.user)) + "')";
    return runStatement(connection, sql, "无法保存同步帐户："_gbk, error);
}

bool removeAccount(MYSQL* connection, const std::string& staffNumber, bool* removed, std::string* error) {
    *removed = false;
    // Both keys are made before the DELETE, so a database id that cannot be read leaves the
    // account whole.
    const QByteArray key = keyOf(connection, staffNumber, error);
    StoreKey storeKey;
    if (key.isEmpty() || !storeKeyOf(connection, staffNumber, &storeKey, error)) return false;
    const std::string sql =
        "DELETE FROM host_sync_accounts WHERE staff_number = '" + hostdb::escape(connection, staffNumber) + "'";
    if (!runStatement(connection, sql, "无法删除同步帐户："_gbk, error)) return false;
    *removed = mysql_affected_rows(connection) > 0;
    storeClear(storeKey);
    // A file without this key's line is not rewritten. If the rewrite fails, the result is false
    // although the row is gone and `removed` may be true.
    return !fileHasLine(key) || writePasswordFile(key, nullptr, error);
}

// Adds to `staff` without emptying it first; the numbers are in the order of the query.
bool accountStaff(MYSQL* connection, std::vector<std::string>* staff, std::string* error) {
    const std::string sql = "SELECT staff_number FROM host_sync_accounts ORDER BY staff_number";
    if (!runStatement(connection, sql, "无法读取同步帐户："_gbk, error)) return false;
    const hostdb::Result result(mysql_store_result(connection));
    while (MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr) staff->emplace_back(row[0] ? row[0] : "");
    return true;
}

}  // namespace caldav
