#pragma once
// What a connection the host opened carries for the host's service libraries,
// which see only its MYSQL* handle: how to restore it after it was lost, and
// the state of that loss that every library must share. The link is found on
// the handle itself (connector user data), so the libraries need no link to
// the host's database library and a handle opened by anyone else simply has
// no link.
#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace hostdb {

// True for the error codes of a connection that is gone (2006, 2013, a
// connection killed on the server, a server shutting down).
inline bool isConnectionLost(unsigned errorCode) {
    switch (errorCode) {
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_SERVER_LOST_EXTENDED:
        case ER_CONNECTION_KILLED:
        case ER_SERVER_SHUTDOWN: return true;
        default: return false;
    }
}

class ConnectionLink {
public:
    // Connects the same MYSQL struct again (the handle stays the same
    // pointer), with the same character set, database, timeouts and link.
    // False and a GBK message when the server cannot be reached.
    virtual bool restore(std::string* error) = 0;

    // The server the connection uses ("服务器 127.0.0.1:4308", GBK) when the
    // host was given several; empty with a single server.
    std::string nodeInUse;

    // The server in use is a Galera cluster node (its reads wait for the
    // cluster, wsrep_sync_wait).
    bool clusterNode = false;
    // The last restore found no node usable and at least one that answered
    // was cut off from a Primary component: the cluster has lost its quorum.
    bool noQuorum = false;
    // The user action (see the host libraries) in which a read on this
    // connection last waited for the cluster; 0 for none since it connected.
    std::uint64_t waitedInAction = 0;

    // A transaction was open when the connection was lost: until it is ended
    // (commit, which fails, or rollback) no statement may run in autocommit
    // on the new connection as if it belonged to it.
    bool transactionLost = false;
    // After a restore that failed the user has been told: statements fail at
    // once without a new attempt or message until then.
    std::chrono::steady_clock::time_point quietUntil{};
    // The same for the user action (see the host libraries) in which that
    // restore failed: the rest of it fails quietly, the next action tries again.
    std::uint64_t quietInAction = 0;
    // Why the connection was last lost and not restored ("2013 Lost
    // connection ..."), for messages; empty while it works.
    std::string unrestoredLoss;

    // Commit markers (the host libraries write one in each transaction they
    // commit, to learn after a lost answer whether it committed): off once
    // the server refused their table, and when old ones were last removed.
    bool commitMarkersRefused = false;
    std::chrono::steady_clock::time_point commitMarkersPurgedAt{};

protected:
    ~ConnectionLink() = default;
};

inline constexpr const char* kLinkKey = "oa-host.link";

// The link of a connection the host opened; nullptr for any other handle.
inline ConnectionLink* linkOf(MYSQL* connection) {
    if (!connection) return nullptr;
    void* link = nullptr;
    if (mysql_get_optionv(connection, MARIADB_OPT_USERDATA, const_cast<char*>(kLinkKey), &link) != 0) return nullptr;
    return static_cast<ConnectionLink*>(link);
}

// True when a statement's error means the server in use is lost to the host:
// the connection is gone, or a cluster node has left its Primary component
// (cut off, or the last one of a cluster without quorum) and refuses every
// statement with 1047. Either way the next node of the list takes over.
inline bool isNodeLost(const ConnectionLink* link, unsigned errorCode) {
    return isConnectionLost(errorCode) || (link && link->clusterNode && errorCode == ER_UNKNOWN_COM_ERROR);
}

// True when a statement that failed with `errorCode` on a lost server never
// ran there: the connection was gone before it was sent (2006), or a node
// out of its cluster refused it (1047). Sent again on the restored
// connection, it cannot be done twice.
inline bool neverRan(unsigned errorCode) {
    return errorCode == CR_SERVER_GONE_ERROR || errorCode == ER_UNKNOWN_COM_ERROR;
}

}  // namespace hostdb
