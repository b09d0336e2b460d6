// The settings store: the hive file, its lock, and the GBK interface.
#include "registry.h"

#include "hive.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace gbk::literals;

namespace registry {
namespace {

std::string configHome() {
    // XDG: a relative XDG_CONFIG_HOME is to be ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.config";
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return std::string(user->pw_dir) + "/.config";
    return "/tmp";
}

std::string hiveFolder() { return configHome() + "/oa-host"; }

// Paths are file-system bytes (UTF-8); messages want GBK.
std::string shown(const std::string& path) { return gbk::fromUtf8(path); }

// Told once for each file moved aside (it is then gone from the hive's place),
// and once per process for a file that had to stay where it is. `reason`
// (GBK, may be empty) says why it could not be read.
void tellUnreadable(const std::string& path, const std::string& keptAs, const std::string& reason) {
    static std::atomic<bool> toldUnmoved{false};
    if (keptAs.empty() && toldUnmoved.exchange(true)) return;
    std::string text = "设置文件无法读取，已按空白设置处理：\n"_gbk + shown(path);
    if (!reason.empty()) text += "\n" + reason;
    if (!keptAs.empty())
        text += "\n原文件已另存为：\n"_gbk + shown(keptAs);
    else
        text += "\n该文件原样保留，未被改动。"_gbk;
    ui::messageBox(text, "错误"_gbk, ui::Icon::Warning);
}

void tellNotWritten(const std::string& path, const std::string& reason) {
    ui::messageBox("设置无法保存：\n"_gbk + shown(path) + "\n" + reason, "错误"_gbk, ui::Icon::Error);
}

std::string lastError() { return gbk::fromUtf8(std::strerror(errno)); }

// The advisory lock that every access of the hive holds from its read to its
// rename. It is a file of its own beside the hive, because the hive itself is
// replaced by each write. It is opened without following a symbolic link and
// must be a regular file: a link could make the store create or lock a file
// elsewhere, a FIFO or device could block it.
class HiveLock {
public:
    explicit HiveLock(const std::string& hivePath) {
        fd_ = ::open((hivePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd_ < 0) {
            reason_ = errno == ELOOP ? "锁文件是符号链接，设置文件不经链接使用。"_gbk : lastError();
            return;
        }
        struct stat info;
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            reason_ = "锁文件不是普通文件。"_gbk;
            ::close(fd_);
            fd_ = -1;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                reason_ = lastError();
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~HiveLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    bool held() const { return fd_ >= 0; }
    const std::string& reason() const { return reason_; }  // GBK, when not held

private:
    int fd_ = -1;
    std::string reason_;
};

// A settings file is small; anything beyond this is no hive of ours (a
// runaway file, a link to a device) and is treated as damaged.
constexpr std::size_t kMaxHiveBytes = 16u << 20;

enum class FileState { Missing, Read, Unreadable };

// Reads the hive: only a regular file, never through a symbolic link (a link
// would copy another file's values into the user's hive), never a FIFO or
// device (which could block or never end), at most kMaxHiveBytes. `reason`
// (GBK) says why a file that is there could not be read.
FileState readFile(const std::string& path, std::string& bytes, std::string& reason) {
    bytes.clear();
    reason.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return FileState::Missing;
        reason = errno == ELOOP ? "它是指向另一个文件的符号链接，设置不经链接读取。"_gbk : lastError();
        return FileState::Unreadable;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "它不是普通文件（可能是目录、管道或设备）。"_gbk;
        ::close(fd);
        return FileState::Unreadable;
    }
    auto tooLarge = [&] {
        reason = "它大于 16 MB，不是本程序的设置文件。"_gbk;
        ::close(fd);
        bytes.clear();
        return FileState::Unreadable;
    };
    if (std::uint64_t(info.st_size) > kMaxHiveBytes) return tooLarge();
    bytes.reserve(std::size_t(info.st_size));
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = lastError();
            ::close(fd);
            return FileState::Unreadable;
        }
        if (n == 0) break;
        bytes.append(buffer, std::size_t(n));
        if (bytes.size() > kMaxHiveBytes) return tooLarge();  // it grew while being read
    }
    ::close(fd);
    return FileState::Read;
}

// A save that was killed between creating its temporary file and renaming it
// leaves "<hive>.XXXXXX" behind. Under the lock no other save is writing one,
// so every such file of this hive is stale and goes.
void removeStaleTemporaries(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash);
    const std::string prefix = path.substr(slash + 1) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name(item->d_name);
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
        const std::string_view suffix = name.substr(prefix.size());
        bool generated = suffix != "broken";
        for (char c : suffix) generated = generated && std::isalnum(static_cast<unsigned char>(c));
        if (!generated) continue;
        struct stat info;
        const std::string full = folder + "/" + std::string(name);
        if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(full.c_str());
    }
    ::closedir(dir);
}

// Moves a hive that cannot be read out of the way, to a name that no other
// file has: "<hive>.broken", "<hive>.broken.2", ... Empty when it cannot.
std::string keepAside(const std::string& path) {
    for (int n = 1; n < 1000; ++n) {
        std::string side = path + ".broken" + (n == 1 ? std::string() : "." + std::to_string(n));
        struct stat info;
        if (::lstat(side.c_str(), &info) == 0 || errno != ENOENT) continue;
        // Under the hive lock no other cooperating process creates side files.
        if (::rename(path.c_str(), side.c_str()) == 0) return side;
        return {};
    }
    return {};
}

// The hive as the file holds it. A file that cannot be read or parsed reads
// as an empty hive: with the lock held it is moved aside and the user is told
// once. False when it could not be moved aside (so it must not be replaced).
bool load(const std::string& path, bool locked, hive::Hive& hive) {
    hive = {};
    std::string bytes;
    std::string reason;
    FileState state = readFile(path, bytes, reason);
    if (state == FileState::Missing) return true;
    if (state == FileState::Read) {
        if (std::optional<hive::Hive> parsed = hive::parse(bytes)) {
            hive = std::move(*parsed);
            return true;
        }
    }
    std::string side = locked ? keepAside(path) : std::string();
    tellUnreadable(path, side, reason);
    return !side.empty();
}

bool makeFolder(const std::string& folder) {
    // Creates the config home too when it does not exist yet.
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes the whole hive to a temporary file beside it, flushes it to disk and
// renames it over the hive, so a reader sees the old file or the new one,
// never a part. Empty on success, else the reason.
std::string replaceFile(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return lastError();
    std::string reason;
    for (std::size_t done = 0; done < bytes.size() && reason.empty();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) reason = lastError();
        else done += std::size_t(n);
    }
    if (reason.empty() && ::fsync(fd) != 0) reason = lastError();
    if (::close(fd) != 0 && reason.empty()) reason = lastError();
    if (reason.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) reason = lastError();
    if (!reason.empty()) {
        ::unlink(temporary.c_str());
        return reason;
    }
    // The rename itself reaches the disk with the folder.
    int folder = ::open(hiveFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

bool hasControlCharacter(std::string_view s) {
    for (char c : s)
        if ((unsigned char)c < 0x20 || c == 0x7F) return true;
    return false;
}

std::optional<Value> lookUp(std::string_view keyPath, std::string_view name) {
    std::string path = hivePath();
    hive::Hive hive;
    struct stat info;
    if (::stat(hiveFolder().c_str(), &info) != 0) return std::nullopt;  // nothing stored yet
    {
        // Without a lock (a folder we may not write) the file is still whole:
        // writers replace it by rename.
        HiveLock lock(path);
        load(path, lock.held(), hive);
    }
    hive::Key* key = hive::findKey(hive, gbk::toUtf8(keyPath));
    if (!key) return std::nullopt;
    hive::Entry* entry = hive::findEntry(*key, gbk::toUtf8(name));
    if (!entry) return std::nullopt;
    std::optional<Value> value;
    if (entry->type == hive::Entry::Type::Integer) value.emplace(std::in_place_type<std::int32_t>, entry->integer);
    if (entry->type == hive::Entry::Type::Text) value.emplace(std::in_place_type<std::string>, gbk::fromUtf8(entry->text));
    return value;  // nullopt for the types this store does not use
}

}  // namespace

std::string hivePath() { return hiveFolder() + "/HKEY_CURRENT_USER.reg"; }

std::optional<Value> read(std::string_view keyPath, std::string_view name) { return lookUp(keyPath, name); }

std::int32_t readInteger(std::string_view keyPath, std::string_view name) {
    std::optional<Value> value = read(keyPath, name);
    const std::int32_t* integer = value ? std::get_if<std::int32_t>(&*value) : nullptr;
    return integer ? *integer : 0;
}

std::string readText(std::string_view keyPath, std::string_view name) {
    std::optional<Value> value = read(keyPath, name);
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    return text ? *text : std::string();
}

bool write(std::string_view keyPath, const std::vector<NamedValue>& values) {
    std::string path = hivePath();
    std::string utf8Path = gbk::toUtf8(keyPath);
    bool namesFit = !hasControlCharacter(utf8Path);
    for (const NamedValue& value : values) namesFit = namesFit && !hasControlCharacter(value.name);
    if (!namesFit) {
        tellNotWritten(path, "键名或值名含有控制字符。"_gbk);
        return false;
    }
    if (!makeFolder(hiveFolder())) {
        tellNotWritten(path, lastError());
        return false;
    }
    HiveLock lock(path);
    if (!lock.held()) {
        tellNotWritten(path, lock.reason());
        return false;
    }
    removeStaleTemporaries(path);
    hive::Hive hive;
    if (!load(path, true, hive)) {
        tellNotWritten(path, "原文件无法读取，也无法另存。"_gbk);
        return false;
    }

    hive::Key& key = hive::keyFor(hive, utf8Path);
    for (const NamedValue& value : values) {
        hive::Entry entry;
        entry.name = gbk::toUtf8(value.name);
        if (const std::int32_t* integer = std::get_if<std::int32_t>(&value.value)) {
            entry.type = hive::Entry::Type::Integer;
            entry.integer = *integer;
        } else {
            entry.type = hive::Entry::Type::Text;
            entry.text = gbk::toUtf8(std::get<std::string>(value.value));
        }
        hive::setEntry(key, std::move(entry));  // a name keeps the spelling it was first written with
    }

    std::string reason = replaceFile(path, hive::serialize(hive));
    if (!reason.empty()) {
        tellNotWritten(path, reason);
        return false;
    }
    return true;
}

}  // namespace registry
