#pragma once
// Commit markers: every transaction the host libraries commit writes, just
// before its COMMIT and inside it, one row of host_commit_markers named by a
// random token. When the answer to the COMMIT is lost with the connection,
// the restored connection looks for that row: there means committed, absent
// means not (see svc::sendQuery, and the import). The host's database
// creates the table (hostdb::createSchema); rows older than a day are removed
// now and then by the commits themselves. Names are ASCII.
#include <mysql.h>

#include <cstdint>
#include <random>
#include <string>

namespace hostdb {

inline constexpr const char* kCommitMarkerTable = "host_commit_markers";

// The table, with the options of every host table appended by its creator.
// The primary key replicates it on a cluster; made_at orders the removal.
inline constexpr const char* kCommitMarkerTableDefinition =
    "CREATE TABLE IF NOT EXISTS host_commit_markers ("
    " token CHAR(32) NOT NULL PRIMARY KEY,"
    " made_at DATETIME NOT NULL,"
    " INDEX idx_made_at (made_at))";

// 128 random bits as 32 lower-case hexadecimal digits.
inline std::string newCommitToken() {
    static thread_local std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    token.reserve(32);
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = device();
        for (int i = 0; i < 8; ++i, bits >>= 4) token += digits[bits & 0xF];
    }
    return token;
}

inline std::string commitMarkerInsert(const std::string& token) {
    return "INSERT INTO host_commit_markers (token, made_at) VALUES ('" + token + "', NOW())";
}

// Whether the marker is there. A locking read: on the same server it waits
// (at most the given seconds) until the transaction that wrote the marker has
// ended, so a commit still under way is not taken for one that never came.
inline std::string commitMarkerCheck(const std::string& token, unsigned lockWaitSeconds) {
    return "SET STATEMENT innodb_lock_wait_timeout=" + std::to_string(lockWaitSeconds) +
           " FOR SELECT COUNT(*) FROM host_commit_markers WHERE token = '" + token + "' LOCK IN SHARE MODE";
}

inline std::string commitMarkerDelete(const std::string& token) {
    return "DELETE FROM host_commit_markers WHERE token = '" + token + "'";
}

// How long the check waits for a transaction of the same server that still
// holds the marker (a commit under way) to end: 5 s, never more than the
// connection's read timeout.
inline unsigned commitMarkerLockWaitSeconds(MYSQL* connection) {
    unsigned readTimeout = 0;
    mysql_get_optionv(connection, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    constexpr unsigned kWait = 5;
    return readTimeout == 0 ? kWait : readTimeout < kWait ? readTimeout : kWait;
}

enum class CommitOutcome { Saved, NotSaved, Unknown };

// On the connection restored after the loss: did the marker's transaction
// commit? A cluster node first waits until it has applied every write of the
// cluster (the host's connections set wsrep_sync_wait), so a commit made on
// a lost node is seen here. A marker found has done its work and is deleted.
// Unknown when the check fails; `serverError` then says why ("1205 Lock wait
// timeout exceeded ...", empty when the server said nothing).
inline CommitOutcome commitMarkerOutcome(MYSQL* connection, const std::string& token, std::string* serverError) {
    const std::string check = commitMarkerCheck(token, commitMarkerLockWaitSeconds(connection));
    std::string count;
    if (mysql_real_query(connection, check.data(), check.size()) == 0) {
        if (MYSQL_RES* result = mysql_store_result(connection)) {
            if (MYSQL_ROW row = mysql_fetch_row(result); row && row[0]) count = row[0];
            mysql_free_result(result);
        }
    }
    if (count != "0" && count != "1") {
        serverError->clear();
        if (mysql_errno(connection) != 0)
            *serverError = std::to_string(mysql_errno(connection)) + " " + mysql_error(connection);
        return CommitOutcome::Unknown;
    }
    if (count == "0") return CommitOutcome::NotSaved;
    // A failure here leaves the marker to the purge.
    const std::string remove = commitMarkerDelete(token);
    if (mysql_real_query(connection, remove.data(), remove.size()) == 0)
        if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
    return CommitOutcome::Saved;
}

inline constexpr const char* kCommitMarkerPurge =
    "DELETE FROM host_commit_markers WHERE made_at < NOW() - INTERVAL 1 DAY";

}  // namespace hostdb
