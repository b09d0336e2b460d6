#pragma once
// An HTTP proxy between oa-host and a real CalDAV server on the loopback
// that notes every request (method, path, body) that passes, so that a test
// can count what a pass costs. On request it answers a sync-collection
// REPORT itself with 501, as a server without sync-collection does.
// Everything else is forwarded byte for byte, keep-alive included.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace synctest {

class CountingProxy {
public:
    struct Request {
        std::string method, path, body;
    };

    explicit CountingProxy(unsigned serverPort);
    ~CountingProxy();
    CountingProxy(const CountingProxy&) = delete;
    CountingProxy& operator=(const CountingProxy&) = delete;

    unsigned port() const { return port_; }
    std::vector<Request> requests();
    void clear();
    // Answers sync-collection with 501 from now on.
    void refuseSyncCollection(bool refuse) { refuseSync_ = refuse; }

private:
    void accept();
    void serve(int client);

    unsigned serverPort_;
    unsigned port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> refuseSync_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> clients_;
    std::vector<Request> requests_;
};

}  // namespace synctest
