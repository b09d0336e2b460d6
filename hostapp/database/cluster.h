#pragma once
// The host on a MariaDB Galera cluster: the list of servers it may use, and
// the check that makes a freshly opened connection fit for the host. A plain
// server (no cluster) is always fit; a cluster node only while it is synced
// with its cluster, and then its reads wait until they see every write
// committed on any node (wsrep_sync_wait). Texts are GBK.
#include "hostapp/database/database.h"

#include <mysql.h>

#include <string>
#include <vector>

namespace hostdb {

// Parses a server list "a:port,b:port,c" (a host without a port gets
// defaultPort; an IPv6 address goes in brackets, "[::1]:3307"; blanks around
// the items are ignored). False and a GBK message naming the bad item when an
// item is empty or its port is not a number from 1 to 65535.
bool parseHostList(const std::string& text, unsigned defaultPort, std::vector<ServerNode>* hosts, std::string* error);

// What a server says about its place in a cluster.
struct NodeState {
    bool clusterNode = false;  // wsrep is on: the server is (meant to be) a cluster node
    bool synced = false;       // wsrep_ready ON and the local state Synced
    std::string ready;         // wsrep_ready ("ON", "OFF")
    std::string state;         // wsrep_local_state_comment ("Synced", "Donor/Desynced", "Initialized", ...)
    std::string status;        // wsrep_cluster_status ("Primary", "non-Primary", "Disconnected")
};

// Asks the server. False and a GBK message when it cannot be asked.
bool readNodeState(MYSQL* connection, NodeState* state, std::string* error);

// The session setting of wsrep_sync_wait on a cluster node: reads (and the
// start of a transaction) as well as updates and deletes first wait until the
// node has applied every write committed anywhere in the cluster, so that a
// list shows what another node saved a moment ago and a delete acts on the
// rows as they are now.
inline constexpr int kSyncWait = 3;

// Makes a connection just opened to `where` (a GBK text such as "服务器
// 127.0.0.1:4307") fit for the host: a plain server is left as it is; a
// synced cluster node gets wsrep_sync_wait. False and a GBK message naming
// the server and its state when it is a cluster node that is not synced
// (refused: it may miss writes of the cluster or refuse every statement).
// The state read comes in `state` when given.
bool prepareForHost(MYSQL* connection, const std::string& where, std::string* error, NodeState* state = nullptr);

}  // namespace hostdb
