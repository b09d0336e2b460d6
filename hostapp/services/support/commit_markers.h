#pragma once
// Commit markers: every transaction the host libraries commit writes, just
// before its COMMIT and inside it, one row of host_commit_markers named by a
// random token. When the answer to the COMMIT is lost with the connection,
// the restored connection looks for that row: there means committed, absent
// means not (see svc::sendQuery). The host's database creates the table
// (hostdb::createSchema); rows older than a day are removed now and then by
// the commits themselves. Names are ASCII.
#include <cstdint>
#include <random>
#include <string>

namespace svc {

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

inline constexpr const char* kCommitMarkerPurge =
    "DELETE FROM host_commit_markers WHERE made_at < NOW() - INTERVAL 1 DAY";

}  // namespace svc
