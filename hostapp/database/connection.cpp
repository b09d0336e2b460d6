// Opening, restoring and closing the host's connections. A connection lives
// in a block of ours (the MYSQL struct and its link), so that a restore can
// connect the very same struct again: the module and the host libraries keep
// the handle they hold.
#include "hostapp/database/database.h"
#include "hostapp/database/cluster.h"
#include "hostapp/database/link.h"

#include "platform/text/gbk.h"

#include <mysqld_error.h>

#include <algorithm>
#include <new>

namespace hostdb {
namespace {

using namespace gbk::literals;

void setError(std::string* error, const std::string& gbkText) {
    if (error) *error = gbkText;
}

// A backquoted identifier (backquotes inside doubled).
std::string identifier(const std::string& name) {
    std::string quoted = "`";
    for (char c : name) {
        quoted += c;
        if (c == '`') quoted += '`';
    }
    return quoted + "`";
}

class Link final : public ConnectionLink {
public:
    explicit Link(ServerAddress address) : address_(std::move(address)) {}

    MYSQL* mysql() { return &mysql_; }

    // Connects mysql_ to the first node that answers. When none does, mysql_
    // stays initialised but unconnected, so that statements on the handle fail
    // (and ask for a restore) instead of touching a closed struct, and texts
    // are still escaped by the rules of gbk.
    //
    // With several servers (a cluster) it starts at `first` and goes round;
    // a server that answers but is a cluster node out of sync is passed
    // over like one that does not answer. The message names every server
    // tried and why it was not used.
    bool open(std::string* error, std::size_t first = 0) {
        const std::vector<ServerNode> nodes = address_.nodes();
        std::string why;
        bool cutOff = false, usable = false;
        waitedInAction = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const std::size_t n = (first + i) % nodes.size();
            std::string reason;
            NodeState state;
            if (openOn(nodes[n], &reason, &state)) {
                current_ = n;
                nodeInUse = nodes.size() > 1 ? describe(nodes[n]) : std::string();
                clusterNode = state.clusterNode;
                noQuorum = false;
                return true;
            }
            // A node that answers but is in no Primary component: the
            // cluster has lost its quorum unless another node is usable.
            if (state.clusterNode && !state.status.empty() && state.status != "Primary") cutOff = true;
            else if (state.clusterNode) usable = true;
            why += (why.empty() ? "" : "\n") + reason;
        }
        noQuorum = cutOff && !usable;
        if (configure()) mysql_.charset = mariadb_get_charset_by_name("gbk");
        setError(error, why);
        return false;
    }

    // After a loss the next server is tried first: the one just lost is
    // likely down, and comes last.
    //
    // A restore connects with a short timeout: the user waits for it in the
    // middle of an action, and a node that does not answer within it is as
    // good as gone (on a LAN a live server answers in milliseconds).
    bool restore(std::string* error) override {
        if (before_ && !before_(error)) return false;
        mysql_close(&mysql_);  // our struct: frees what it holds, not the struct
        restoring_ = true;
        const bool opened = open(error, current_ + 1);
        restoring_ = false;
        return opened;
    }

    void setBefore(std::function<bool(std::string*)> before) { before_ = std::move(before); }

    // A new link to the same servers, with the same restore step.
    Link* alike() const {
        auto* link = new (std::nothrow) Link(address_);
        if (link) link->before_ = before_;
        return link;
    }

private:
    // mysql_init on our struct with every option of the address.
    bool configure() {
        if (!mysql_init(&mysql_)) return false;
        mysql_options(&mysql_, MYSQL_SET_CHARSET_NAME, "gbk");
        unsigned timeout = address_.connectTimeoutSeconds;
        if (restoring_)
            timeout = std::max(1u, std::min({timeout, address_.readTimeoutSeconds, kRestoreConnectTimeoutSeconds}));
        mysql_options(&mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        mysql_options(&mysql_, MYSQL_OPT_READ_TIMEOUT, &address_.readTimeoutSeconds);
        mysql_options(&mysql_, MYSQL_OPT_WRITE_TIMEOUT, &address_.writeTimeoutSeconds);
        // Never restored behind our back: a restore is said and a statement of
        // a lost transaction is never sent again (see the host libraries).
        my_bool reconnect = 0;
        mysql_options(&mysql_, MYSQL_OPT_RECONNECT, &reconnect);
        mysql_optionsv(&mysql_, MARIADB_OPT_USERDATA, const_cast<char*>(kLinkKey),
                       static_cast<void*>(static_cast<ConnectionLink*>(this)));
        return true;
    }

    // Connects to one node; on failure mysql_ is closed again.
    bool openOn(const ServerNode& node, std::string* error, NodeState* state) {
        if (!configure()) {
            setError(error, "无法初始化数据库客户端（内存不足）。"_gbk);
            return false;
        }
        MYSQL* connection = &mysql_;
        const bool useSocket = !node.socket.empty() || node.host.empty();
        if (!useSocket) {
            unsigned protocol = MYSQL_PROTOCOL_TCP;
            mysql_options(connection, MYSQL_OPT_PROTOCOL, &protocol);
        }
        // Where we tried, for the message; the password is never part of it.
        const std::string where = describe(node);
        if (!mysql_real_connect(connection, useSocket ? "localhost" : node.host.c_str(), address_.user.c_str(),
                                address_.password.c_str(), nullptr, useSocket ? 0 : node.port,
                                node.socket.empty() ? nullptr : node.socket.c_str(), 0)) {
            setError(error, "无法连接数据库（"_gbk + where + "，用户 "_gbk + address_.user + "）："_gbk +
                                mysql_error(connection));
            mysql_close(connection);
            return false;
        }
        // A cluster node serves the host only while it is synced; nothing is
        // created on one that is not.
        if (!prepareForHost(connection, where, error, state)) {
            mysql_close(connection);
            return false;
        }
        const std::string& database = address_.database;
        if (!database.empty() && mysql_select_db(connection, database.c_str()) != 0) {
            const bool missing = mysql_errno(connection) == ER_BAD_DB_ERROR;
            const std::string create = "CREATE DATABASE IF NOT EXISTS " + identifier(database) +
                                       " DEFAULT CHARACTER SET gbk COLLATE gbk_chinese_ci";
            if (!missing || mysql_real_query(connection, create.data(), create.size()) != 0 ||
                mysql_select_db(connection, database.c_str()) != 0) {
                setError(error, "无法使用数据库 "_gbk + database + "："_gbk + mysql_error(connection));
                mysql_close(connection);
                return false;
            }
        }
        return true;
    }

    static std::string describe(const ServerNode& node) {
        if (!node.socket.empty() || node.host.empty())
            return "套接字 "_gbk + (node.socket.empty() ? "(默认)"_gbk : node.socket);
        return "服务器 "_gbk + node.host + ":" + std::to_string(node.port);
    }

    static constexpr unsigned kRestoreConnectTimeoutSeconds = 2;

    MYSQL mysql_{};
    std::size_t current_ = 0;  // the node connected last
    ServerAddress address_;  // the password stays here for restores; never shown
    std::function<bool(std::string*)> before_;
    bool restoring_ = false;  // connecting again after a loss
};

Link* ourLink(MYSQL* connection) { return static_cast<Link*>(linkOf(connection)); }

}  // namespace

namespace {

MYSQL* openLink(Link* link, std::string* error, bool keepUnconnected = false) {
    if (!link) {
        setError(error, "无法初始化数据库客户端（内存不足）。"_gbk);
        return nullptr;
    }
    if (!link->open(error)) {
        // Initialised, not connected: kept, its restore connects it.
        if (keepUnconnected && link->mysql()->charset) return link->mysql();
        mysql_close(link->mysql());
        delete link;
        return nullptr;
    }
    return link->mysql();
}

}  // namespace

MYSQL* connect(const ServerAddress& address, std::string* error) {
    return openLink(new (std::nothrow) Link(address), error);
}

MYSQL* connectAlike(MYSQL* connection, std::string* error) {
    const Link* link = ourLink(connection);
    if (!link) {
        setError(error, "这个连接不是宿主建立的"_gbk);
        return nullptr;
    }
    return openLink(link->alike(), error);
}

MYSQL* connectAlikeOrLater(MYSQL* connection, std::string* error) {
    const Link* link = ourLink(connection);
    if (!link) {
        setError(error, "这个连接不是宿主建立的"_gbk);
        return nullptr;
    }
    return openLink(link->alike(), error, true);
}

void disconnect(MYSQL* connection) {
    if (!connection) return;
    Link* link = ourLink(connection);
    mysql_close(connection);
    delete link;
}

void setBeforeRestore(MYSQL* connection, std::function<bool(std::string* error)> before) {
    if (Link* link = ourLink(connection)) link->setBefore(std::move(before));
}

}  // namespace hostdb
