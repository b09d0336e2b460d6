/*
 * Relays clients of a loopback port to a MySQL server and can cut a connection exactly before or
 * after a COMMIT. One thread accepts clients and starts a thread for each, which polls both
 * sockets, splits the client's bytes into packets and passes the server's bytes on unparsed. The
 * armed drop is shared by these threads, and the first to claim it at a COMMIT carries it out. The
 * destructor sets a stop flag that the loops check between polls, then joins the threads.
 */
#include "tests/support/lost_answer_proxy.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {
namespace {

// Bounds how long an idle thread waits before it looks at stopping_ again.
constexpr int kPollMilliseconds = 100;
constexpr unsigned char kComQuery = 0x03;

// send may take fewer bytes than offered, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// closed peer into a false result; otherwise SIGPIPE could end the whole test program.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A COM_QUERY whose text is COMMIT (any case, blanks around it).
bool isCommit(std::string_view payload) {
    if (payload.empty() || static_cast<unsigned char>(payload[0]) != kComQuery) return false;
    std::string_view text = payload.substr(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
        text.remove_suffix(1);
    // Rejects longer statements such as "COMMIT WORK" and keeps the loop below within both texts.
    if (text.size() != 6) return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != "COMMIT"[i]) return false;
    return true;
}

void closeBoth(int a, int b) {
    ::shutdown(a, SHUT_RDWR);
    ::shutdown(b, SHUT_RDWR);
    ::close(a);
    ::close(b);
}

}  // namespace

LostAnswerProxy::LostAnswerProxy(std::string serverSocket, unsigned serverPort)
    : serverSocket_(std::move(serverSocket)), serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "the proxy cannot listen: " << std::strerror(errno);
        return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptClients(); });
}

LostAnswerProxy::~LostAnswerProxy() {
    stopping_ = true;
    // The acceptor ends first, so serving_ can no longer grow while its threads are joined and the
    // listener is no longer polled when it is closed.
    if (acceptor_.joinable()) acceptor_.join();
    if (listener_ >= 0) ::close(listener_);
    std::lock_guard lock(servingMutex_);
    for (std::thread& t : serving_) t.join();
}

int LostAnswerProxy::connectToServer() const {
    if (serverPort_ != 0) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(serverPort_));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and its last byte is left out of the copy, so the path stays
    // terminated; a longer one is cut.
    std::strncpy(address.sun_path, serverSocket_.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

void LostAnswerProxy::acceptClients() {
    while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, kPollMilliseconds) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        if (refusing_) {
            ::close(client);
            continue;
        }
        std::lock_guard lock(servingMutex_);
        serving_.emplace_back([this, client] { serve(client); });
    }
}

void LostAnswerProxy::drop(int client, int server) {
    if (whenDropping_) whenDropping_();
    // Counted before the sockets close, so a client that sees its connection lost already finds
    // the new count.
    ++drops_;
    closeBoth(client, server);
}

void LostAnswerProxy::serve(int client) {
    const int server = connectToServer();
    if (server < 0) {
        ::close(client);
        return;
    }
    std::string pending;           // the client's bytes of a packet not yet whole
    bool awaitingAnswer = false;   // the COMMIT went on; its answer is to be lost
    char buffer[65536];
    while (!stopping_) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        const int n = ::poll(fds, 2, kPollMilliseconds);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        // The server's side is read before the client's, so bytes read in the round that forwards
        // the COMMIT are not taken for its answer. A hang-up also sets revents; read then gives 0
        // or less and ends the loop.
        if (fds[1].revents) {
            const ssize_t got = ::read(server, buffer, sizeof buffer);
            if (got <= 0) break;
            if (awaitingAnswer) {  // the server has answered: the commit is done, and its answer goes nowhere
                drop(client, server);
                return;
            }
            if (!writeAll(client, buffer, static_cast<std::size_t>(got))) break;
        }
        if (fds[0].revents) {
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(got));
            // Packets: a 3-byte little-endian length, a sequence number, the payload.
            std::size_t at = 0;
            bool ok = true;
            while (ok && pending.size() - at >= 4) {
                const auto byte = [&](std::size_t i) {
                    return static_cast<std::size_t>(static_cast<unsigned char>(pending[at + i]));
                };
                // For a plain COMMIT the bytes 07 00 00 give 7, the command byte and six letters,
                // so the whole packet has 11 bytes.
                const std::size_t length = byte(0) | byte(1) << 8 | byte(2) << 16;
                // An incomplete packet stays in pending until a later read brings the rest.
                if (pending.size() - at < 4 + length) break;
                Drop how = armed_.load();
                // Several clients may reach a COMMIT together. The exchange lets one thread take
                // the arming, and the others forward theirs as usual.
                if (how != Drop::Nothing && isCommit(std::string_view(pending).substr(at + 4, length)) &&
                    armed_.compare_exchange_strong(how, Drop::Nothing)) {
                    if (how == Drop::BeforeCommit) {
                        drop(client, server);
                        return;
                    }
                    awaitingAnswer = true;
                }
                ok = writeAll(server, pending.data() + at, 4 + length);
                at += 4 + length;
            }
            // Removes only the forwarded packets, leaving the start of an unfinished one at the
            // front.
            pending.erase(0, at);
            if (!ok) break;
        }
    }
    closeBoth(client, server);
}

}  // namespace testsupport
