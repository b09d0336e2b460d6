#pragma once
// A TCP proxy between the host's code and a real server that loses the
// answer to a COMMIT, placed exactly: it reads the client's packets, and at
// the client's COM_QUERY "COMMIT" (once armed) it either drops both sides
// before the server has seen the COMMIT, or forwards it, waits for the
// server's answer (so the commit has happened) and drops both sides without
// passing that answer on. Everything else is forwarded byte for byte.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LostAnswerProxy {
public:
    enum class Drop {
        Nothing,             // a plain proxy
        BeforeCommit,        // the server never receives the COMMIT
        AfterCommitAnswer,   // the server commits; its answer is lost
    };

    // Listens on 127.0.0.1 (a free port) and connects each client to the
    // server's Unix socket, or to 127.0.0.1:serverPort when that is not 0.
    explicit LostAnswerProxy(std::string serverSocket, unsigned serverPort = 0);
    ~LostAnswerProxy();
    LostAnswerProxy(const LostAnswerProxy&) = delete;
    LostAnswerProxy& operator=(const LostAnswerProxy&) = delete;

    unsigned port() const { return port_; }

    // Drops the connection at the next COMMIT of any client, once.
    void dropAtNextCommit(Drop how) { armed_ = how; }
    // Refuses new clients from then on (closes them at once) while set.
    void refuseClients(bool refuse) { refusing_ = refuse; }
    // Runs (on the proxy's thread) at each drop, before both sides are
    // closed: e.g. to kill the server before the client can restore.
    void whenDropping(std::function<void()> action) { whenDropping_ = std::move(action); }
    // How many COMMITs it has dropped so far.
    int drops() const { return drops_; }

private:
    void acceptClients();
    void serve(int client);
    void drop(int client, int server);
    int connectToServer() const;

    std::string serverSocket_;
    unsigned serverPort_ = 0;
    int listener_ = -1;
    unsigned port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<Drop> armed_{Drop::Nothing};
    std::atomic<bool> refusing_{false};
    std::atomic<int> drops_{0};
    std::function<void()> whenDropping_;
    std::thread acceptor_;
    std::mutex servingMutex_;
    std::vector<std::thread> serving_;
};

}  // namespace testsupport
