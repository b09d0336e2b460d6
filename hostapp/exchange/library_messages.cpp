/*
 * Descriptor 2 is pointed at an in-memory file while a library call runs, then restored, and the
 * captured text is split line by line. The constructor takes the process-wide lock and swaps the
 * descriptor; end() swaps it back, sorts the lines and releases the lock. systemReason() then
 * searches the lines end() returned.
 */
#include "hostapp/exchange/library_messages.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace exchange {
namespace {

std::mutex& captureGuard() {
    static std::mutex guard;
    return guard;
}

// libxlsxwriter begins every message with one of these.
bool isLibraryLine(std::string_view line) { return line.starts_with("[ERROR]") || line.starts_with("[WARNING]"); }

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

LibraryMessages::LibraryMessages() : lock_(captureGuard()) {
    // Text still buffered from before must reach the real standard error, not the capture.
    std::fflush(stderr);
    // In memory: the disk the export fails on may be the one full.
    captured_ = ::memfd_create("library-messages", MFD_CLOEXEC);
    if (captured_ < 0) return;
    // The minimum of 3 keeps the saved copy off descriptors 0 to 2, even if one of them is closed.
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || ::dup2(captured_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) ::close(saved_);
        ::close(captured_);
        saved_ = captured_ = -1;
    }
}

LibraryMessages::~LibraryMessages() { end(); }

std::vector<std::string> LibraryMessages::end() {
    std::vector<std::string> library;
    // Either the capture never began or end() has already run, so the destructor may call it
    // again.
    if (saved_ < 0) {
        if (lock_.owns_lock()) lock_.unlock();
        return library;
    }
    const int kept = errno;  // a caller may still want the library's errno
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;

    std::string text;
    char buffer[4096];
    ::lseek(captured_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(captured_, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(captured_);
    captured_ = -1;

    std::string others;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // Without the npos case, end + 1 would wrap to 0 and the loop would never advance. From
        // "[ERROR] a\nb", "[ERROR] a" is kept and "b" passes on with no line break added.
        const std::string_view whole = end == std::string_view::npos ? rest : rest.substr(0, end + 1);
        if (isLibraryLine(line))
            library.emplace_back(line);
        else
            others.append(whole);
        rest.remove_prefix(whole.size());
    }
    // Done before unlocking, so that the next capture cannot swallow these lines.
    writeAll(STDERR_FILENO, others);
    lock_.unlock();
    errno = kept;
    return library;
}

std::string systemReason(const std::vector<std::string>& lines) {
    static constexpr std::string_view kSystemError = "System error = ";
    // The latest line wins; one with nothing after the marker is passed over for an earlier one.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (const std::size_t at = line->find(kSystemError); at != std::string::npos) {
            std::string reason = line->substr(at + kSystemError.size());
            while (!reason.empty() && (reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
            if (!reason.empty()) return reason;
        }
    return {};
}

}  // namespace exchange
