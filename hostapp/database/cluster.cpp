/*
 * Turns a configured server list into nodes and decides whether an open connection may serve the
 * host. parseHostList cuts the text at commas and hands each trimmed item to parseItem, which
 * separates host and port. prepareForHost goes through readNodeState, which asks the server with
 * SHOW statements run by readPairs, then refuses a cluster node out of sync or sets
 * wsrep_sync_wait. That setting belongs to one session, so a connection opened again must pass
 * through prepareForHost again before it is used. No state is kept between calls.
 */
#include "hostapp/database/cluster.h"

#include "platform/text/gbk.h"

#include <cstdlib>

namespace hostdb {
namespace {

using namespace gbk::literals;

void setError(std::string* error, const std::string& gbkText) {
    if (error) *error = gbkText;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The length test comes before strtoul so that the number cannot overflow: five digits reach 99999
// at most, and the range test refuses what lies above 65535. Signs and blanks, which strtoul would
// accept, fail the digit test. *port is written only on success.
bool parsePort(const std::string& text, unsigned* port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 65535) return false;
    *port = static_cast<unsigned>(value);
    return true;
}

// On false, host may be partly filled and must be dropped. A colon with nothing after it, as in
// "db:", sets hasPort with an empty portText and fails instead of falling back to the default
// port.
bool parseItem(const std::string& item, unsigned defaultPort, ServerNode* host) {
    host->port = defaultPort;
    std::string portText;
    bool hasPort = false;
    if (!item.empty() && item.front() == '[') {
        const auto close = item.find(']');
        // close == 1 is "[]", brackets without an address.
        if (close == std::string::npos || close == 1) return false;
        host->host = item.substr(1, close - 1);
        const std::string rest = item.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            hasPort = true;
            portText = rest.substr(1);
        }
    } else {
        // "db:3307" has one colon and is split there; "::1" has a second one, so the whole text
        // becomes the host and keeps defaultPort.
        const auto colon = item.find(':');
        // More than one colon without brackets: an IPv6 address without a port.
        if (colon != std::string::npos && item.find(':', colon + 1) == std::string::npos) {
            host->host = item.substr(0, colon);
            hasPort = true;
            portText = item.substr(colon + 1);
        } else {
            host->host = item;
        }
    }
    if (host->host.empty()) return false;
    return !hasPort || parsePort(portText, &host->port);
}

// Every row of a two-column result as name -> value.
bool readPairs(MYSQL* connection, const char* sql, std::vector<std::pair<std::string, std::string>>* pairs) {
    if (mysql_query(connection, sql) != 0) return false;
    MYSQL_RES* result = mysql_store_result(connection);
    if (!result) return false;
    while (MYSQL_ROW row = mysql_fetch_row(result))
        if (mysql_num_fields(result) >= 2 && row[0]) pairs->emplace_back(row[0], row[1] ? row[1] : "");
    mysql_free_result(result);
    return true;
}

}  // namespace

bool parseHostList(const std::string& text, unsigned defaultPort, std::vector<ServerNode>* hosts, std::string* error) {
    hosts->clear();
    std::size_t start = 0;
    // Runs once per item and at least once, so an empty text is one empty item and is refused.
    // "a,b," fails on its empty third item, and the two hosts already parsed are cleared with it.
    while (true) {
        const auto comma = text.find(',', start);
        const std::string item = trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        ServerNode host;
        if (!parseItem(item, defaultPort, &host)) {
            setError(error, "服务器地址不正确：“"_gbk + item + "”（应为 主机[:端口]，多个用逗号隔开）"_gbk);
            hosts->clear();
            return false;
        }
        hosts->push_back(host);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool readNodeState(MYSQL* connection, NodeState* state, std::string* error) {
    *state = NodeState{};
    std::vector<std::pair<std::string, std::string>> pairs;
    // A server without Galera support (MySQL) does not know the variable: a plain server.
    if (!readPairs(connection, "SHOW GLOBAL VARIABLES LIKE 'wsrep_on'", &pairs)) {
        setError(error, "无法读取服务器的集群状态："_gbk + mysql_error(connection));
        return false;
    }
    for (const auto& [name, value] : pairs)
        if (name == "wsrep_on") state->clusterNode = value == "ON" || value == "1";
    // A plain server returns here with synced still false, so callers must test clusterNode before
    // they look at synced.
    if (!state->clusterNode) return true;
    pairs.clear();
    if (!readPairs(connection,
                   "SHOW GLOBAL STATUS WHERE Variable_name IN "
                   "('wsrep_ready', 'wsrep_local_state', 'wsrep_local_state_comment', 'wsrep_cluster_status')",
                   &pairs)) {
        setError(error, "无法读取服务器的集群状态："_gbk + mysql_error(connection));
        return false;
    }
    std::string localState;
    for (const auto& [name, value] : pairs) {
        if (name == "wsrep_ready") state->ready = value;
        else if (name == "wsrep_local_state") localState = value;
        else if (name == "wsrep_local_state_comment") state->state = value;
        else if (name == "wsrep_cluster_status") state->status = value;
    }
    // 4 = Synced; a node that is joining, a donor or desynced lags behind its cluster.
    state->synced = state->ready == "ON" && localState == "4" && state->status == "Primary";
    return true;
}

bool prepareForHost(MYSQL* connection, const std::string& where, std::string* error, NodeState* stateOut) {
    NodeState state;
    const bool read = readNodeState(connection, &state, error);
    // Handed out before any refusal, so that a caller trying several nodes can still see why this
    // one was turned down, for instance that it is outside the Primary component.
    if (stateOut) *stateOut = state;
    if (!read) return false;
    if (!state.clusterNode) return true;
    if (!state.synced) {
        setError(error, where + " 是集群节点，但没有与集群同步（wsrep_ready="_gbk + (state.ready.empty() ? "?" : state.ready) +
                            "，状态 "_gbk + (state.state.empty() ? "?" : state.state) + "，集群 "_gbk +
                            (state.status.empty() ? "?" : state.status) +
                            "），不能使用：它可能缺少其他节点保存的数据。"_gbk);
        return false;
    }
    const std::string sql = "SET SESSION wsrep_sync_wait = " + std::to_string(kSyncWait);
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
        setError(error, where + " 无法设置 wsrep_sync_wait："_gbk + mysql_error(connection));
        return false;
    }
    return true;
}

}  // namespace hostdb
