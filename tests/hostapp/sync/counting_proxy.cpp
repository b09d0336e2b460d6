/*
 * Relays HTTP between clients and a server on the loopback while keeping a log of the requests.
 * The constructor opens the listening socket and starts one accepting thread, which gives each
 * connection a thread of its own running serve(). That thread opens a matching connection to the
 * server, copies answers back unparsed, and cuts the client's bytes into whole requests before
 * passing them on. The mutex guards the request log and the list of client threads; the atomic
 * flags are read without it.
 */
#include "tests/hostapp/sync/counting_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace synctest {
namespace {

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The value of Content-Length in a request head; 0 without one.
std::size_t contentLength(const std::string& head) {
    const std::string low = lower(head);
    const std::size_t at = low.find("\r\ncontent-length:");
    // 17 is the length of the searched text, CR LF included. Lowercasing keeps the length, so the
    // offset found in low also fits head; strtoul skips the blank before the number.
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

CountingProxy::CountingProxy(unsigned serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel pick a free port, which getsockname reads back. If a step fails,
    // port_ stays 0 and no thread starts.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept(); });
}

CountingProxy::~CountingProxy() {
    stop_ = true;
    // The acceptor is joined first, so no client thread can be added after the swap below. The
    // clients are joined without the lock, because serve() takes it to log a request.
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> clients;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clients.swap(clients_);
    }
    for (std::thread& t : clients) t.join();
}

std::vector<CountingProxy::Request> CountingProxy::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void CountingProxy::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

void CountingProxy::accept() {
    while (!stop_) {
        pollfd wait{listener_, POLLIN, 0};
        // The 50 ms timeout bounds how long a set stop_ goes unnoticed.
        if (::poll(&wait, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        clients_.emplace_back([this, client] { serve(client); });
    }
}

void CountingProxy::serve(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(serverPort_));
    if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    std::string pending;  // the client's bytes not yet forwarded: a request read in part
    char buffer[65536];
    bool open = true;
    while (open && !stop_) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, 50) <= 0) continue;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
            if (got <= 0 || !sendAll(client, buffer, static_cast<std::size_t>(got))) open = false;
        }
        if (open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                open = false;
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            // Each whole request: noted, then forwarded (or answered here).
            for (;;) {
                const std::size_t headEnd = pending.find("\r\n\r\n");
                if (headEnd == std::string::npos) break;
                const std::string head = pending.substr(0, headEnd + 2);
                const std::size_t total = headEnd + 4 + contentLength(head);
                // With headEnd 100 and Content-Length 20, total is 124; with 110 bytes pending,
                // the loop waits for more.
                if (pending.size() < total) break;
                Request request;
                const std::size_t space = head.find(' ');
                request.method = head.substr(0, space);
                // For "GET /a HTTP/1.1" the blanks are at 3 and 6, so the path is the 2 characters
                // from 4.
                request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
                request.body = pending.substr(headEnd + 4, total - headEnd - 4);
                const bool refused = refuseSync_ && request.method == "REPORT" &&
                                     request.body.find("sync-collection") != std::string::npos;
                {
                    // Logged before forwarding, so a client that has its answer finds the request
                    // in requests().
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(request);
                }
                static const char kNotImplemented[] = "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\n\r\n";
                if (!(refused ? sendAll(client, kNotImplemented, sizeof kNotImplemented - 1)
                              : sendAll(server, pending.data(), total)))
                    open = false;
                // Bytes past this request stay, as the start of the next one on the same
                // connection.
                pending.erase(0, total);
            }
        }
    }
    ::close(server);
    ::close(client);
}

}  // namespace synctest
