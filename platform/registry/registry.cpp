// The settings store: the hive file, its lock, and the GBK interface.
#include "registry.h"

#include "hive.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
// and once per process for a file that had to stay where it is.
void tellUnreadable(const std::string& path, const std::string& keptAs) {
    static std::atomic<bool> toldUnmoved{false};
    if (keptAs.empty() && toldUnmoved.exchange(true)) return;
    std::string text = "设置文件无法读取，已按空白设置处理：\n"_gbk + shown(path);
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
// replaced by each write.
class HiveLock {
public:
    explicit HiveLock(const std::string& hivePath) {
        fd_ = ::open((hivePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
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

private:
    int fd_ = -1;
};

enum class FileState { Missing, Read, Unreadable };

FileState readFile(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
    bytes.clear();
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return FileState::Unreadable;
        }
        if (n == 0) break;
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return FileState::Read;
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
    FileState state = readFile(path, bytes);
    if (state == FileState::Missing) return true;
    if (state == FileState::Read) {
        if (std::optional<hive::Hive> parsed = hive::parse(bytes)) {
            hive = std::move(*parsed);
            return true;
        }
    }
    std::string side = locked ? keepAside(path) : std::string();
    tellUnreadable(path, side);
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
        tellNotWritten(path, lastError());
        return false;
    }
    hive::Hive hive;
    if (!load(path, true, hive)) {
        tellNotWritten(path, "原文件无法读取，也无法另存。"_gbk);
        return false;
    }

    hive::Key* key = hive::findKey(hive, utf8Path);
    if (!key) {
        hive.keys.push_back(hive::Key{hive::normalizedPath(utf8Path), {}});
        key = &hive.keys.back();
    }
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
        if (hive::Entry* existing = hive::findEntry(*key, entry.name)) {
            entry.name = existing->name;  // a name keeps the spelling it was first written with
            *existing = std::move(entry);
        } else {
            key->entries.push_back(std::move(entry));
        }
    }

    std::string reason = replaceFile(path, hive::serialize(hive));
    if (!reason.empty()) {
        tellNotWritten(path, reason);
        return false;
    }
    return true;
}

}  // namespace registry
