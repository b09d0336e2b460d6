#include "hostapp/database/private_server.h"

#include "platform/text/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <ctime>
#include <unistd.h>
#include <vector>

using namespace gbk::literals;

namespace hostdb {
namespace {

using gbk::fromUtf8;
using namespace std::chrono_literals;

QString q(const std::string& path) { return QFile::decodeName(path.c_str()); }
std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }
// A local path as part of a GBK message.
std::string shown(const std::string& path) { return gbk::fromQString(q(path)); }

std::string currentUser() {
    if (const passwd* entry = getpwuid(geteuid())) return entry->pw_name;
    return std::to_string(geteuid());
}

// The first of the names found in the given folders, then on PATH.
std::string findProgram(const QStringList& names, const QStringList& folders) {
    for (const QString& name : names) {
        QString found = QStandardPaths::findExecutable(name, folders);
        if (found.isEmpty()) found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return local(found);
    }
    return {};
}

// Starts a program with its output appended to `logPath`; -1 on failure.
// With `dieWithParent` the child gets SIGTERM when this thread ends, so that a
// crashed oa-host leaves no server behind.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& logPath, bool dieWithParent) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (input < 0 || output < 0) {
        if (input >= 0) close(input);
        if (output >= 0) close(output);
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        if (dieWithParent) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
        }
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        close_range(3, ~0U, 0);  // no connection or file of ours leaks into the child
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(input);
    close(output);
    return child;
}

// Waits for a child; its exit code, or -1 when it did not exit normally.
int waitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The last lines of a text file from byte `from` on.
std::string tail(const std::string& path, qint64 from, int lines) {
    QFile file(q(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (from > 0 && from <= file.size()) file.seek(from);
    const QStringList all = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    return gbk::fromQString(all.mid(std::max<qsizetype>(0, all.size() - lines)).join('\n'));
}

qint64 fileSize(const std::string& path) { return QFileInfo(q(path)).size(); }

// The mode bits as the user reads them ("0755").
std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Creates the missing folders of `path` with mode 0700; folders that exist
// keep their modes. False and a message when one cannot be made.
bool makeFolders(const std::string& path, std::string* error) {
    std::string sofar;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        sofar = path.substr(0, slash);
        from = slash + 1;
        if (sofar.empty()) continue;
        if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = fromUtf8("无法建立目录 ") + shown(sofar) + fromUtf8("：") + gbk::fromUtf8(std::strerror(errno));
            return false;
        }
    }
    return true;
}

// A folder only this user may enter: a real directory (no symbolic link),
// owned by the user, without any right for group or others. The host created
// it with mode 0700; one that is not like that now is refused, never changed.
bool isPrivateFolder(const std::string& path, std::string* error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (error) *error = fromUtf8("数据库服务器的目录 ") + shown(path) + fromUtf8(" 不是目录。");
        return false;
    }
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        if (error)
            *error = fromUtf8("数据库服务器的目录 ") + shown(path) + fromUtf8(" 不是私有的（权限 ") +
                     octal(info.st_mode) + fromUtf8("，所有者编号 ") + std::to_string(info.st_uid) +
                     fromUtf8("）：其他用户可能进入它。为保护数据，oa-host 不使用它；请把它的权限改为 0700 或另选数据目录（--data-dir）。");
        return false;
    }
    return true;
}

// True when a shell script may use the path unquoted: no blank to split it
// at, no wildcard to expand.
bool isPlainPath(const std::string& path) {
    for (char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && !std::isalnum(byte) && !std::strchr("/._-+,=@%:", c)) return false;
    }
    return true;
}

// A path without such characters that leads to `folder`: `folder` itself, or
// a link to it in a private temporary folder (mode 0700), which `cleanUp`
// removes again. Empty when the link cannot be made.
class PlainPath {
public:
    explicit PlainPath(const std::string& folder) {
        if (isPlainPath(folder)) {
            path_ = folder;
            return;
        }
        char name[] = "/tmp/oa-host-XXXXXX";
        if (!mkdtemp(name)) return;
        linkFolder_ = name;
        if (symlink(folder.c_str(), (linkFolder_ + "/server").c_str()) == 0) path_ = linkFolder_ + "/server";
    }
    ~PlainPath() {
        if (linkFolder_.empty()) return;
        unlink((linkFolder_ + "/server").c_str());
        rmdir(linkFolder_.c_str());
    }
    PlainPath(const PlainPath&) = delete;
    PlainPath& operator=(const PlainPath&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string linkFolder_;
};

// Async-signal-safe helpers: the guardian process (below) runs after a fork
// of a multi-threaded program, where only such calls may be made.

long long monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void pause(long milliseconds) {
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// A process as /proc/<pid>/stat tells ("pid (name) S ppid ..."): its state
// letter ('R', 'S', 'T', 'Z', …; 0 when there is no such process) and its
// parent (-1 when not known).
struct ProcessStat {
    char state = 0;
    pid_t parent = -1;
};

ProcessStat processStat(pid_t pid) {
    char path[32] = "/proc/";
    char digits[16];
    int length = 0;
    for (unsigned long value = static_cast<unsigned long>(pid); value > 0 || length == 0; value /= 10)
        digits[length++] = static_cast<char>('0' + value % 10);
    int at = 6;
    while (length > 0) path[at++] = digits[--length];
    for (const char* rest = "/stat"; *rest;) path[at++] = *rest++;
    path[at] = 0;
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    char text[512];
    const ssize_t got = read(file, text, sizeof text);
    close(file);
    // The name may hold blanks and parentheses: the last ')' ends it.
    ssize_t name = got - 1;
    while (name > 0 && text[name] != ')') --name;
    if (name <= 0 || name + 2 >= got) return {};
    ProcessStat stat;
    stat.state = text[name + 2];
    ssize_t digit = name + 4;
    if (digit < got && text[digit] >= '0' && text[digit] <= '9') {
        stat.parent = 0;
        for (; digit < got && text[digit] >= '0' && text[digit] <= '9'; ++digit)
            stat.parent = stat.parent * 10 + (text[digit] - '0');
    }
    return stat;
}

char processState(pid_t pid) { return processStat(pid).state; }

// Whether the process has ended (also when it waits, dead, to be reaped).
bool ended(pid_t pid) {
    const char state = processState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

bool stopped(pid_t pid) {
    const char state = processState(pid);
    return state == 'T' || state == 't';
}

// Ends a server: SIGTERM and a wait for the clean shutdown; SIGKILL after a
// minute, or once the process has been stopped (SIGSTOP, a debugger) for
// `stoppedLimitSeconds`, since a stopped server can do no shutdown.
// Async-signal-safe.
void endServer(pid_t server, unsigned stoppedLimitSeconds) {
    if (server <= 0) return;
    kill(server, SIGTERM);
    const long long start = monotonicMilliseconds();
    long long stoppedSince = -1;
    bool killed = false;
    while (!ended(server)) {
        const long long now = monotonicMilliseconds();
        if (stopped(server)) {
            if (stoppedSince < 0) stoppedSince = now;
        } else {
            stoppedSince = -1;
        }
        if (!killed &&
            (now - start >= 60000 || (stoppedSince >= 0 && now - stoppedSince >= 1000LL * stoppedLimitSeconds))) {
            kill(server, SIGKILL);
            killed = true;
        }
        if (killed && now - start >= 120000) return;  // not even SIGKILL ends it (a dead disk)
        pause(20);
    }
}

// What the guardian needs, prepared before the fork.
struct GuardianPlan {
    std::vector<std::string> arguments;  // the server's command line
    std::string controlPath, lifetimePath, socketPath, socketFolder;
    unsigned stoppedLimitSeconds = 60;
};

// The guardian: the parent of the server, in a session of its own, so that
// the server outlives the oa-host that started it and a terminal's signals
// to that oa-host do not reach it. It writes the server's process id to fd 3
// and then watches: when the server ends, it ends too; when no user holds
// the lifetime lock any more (every user was killed), it stops the server
// under the control lock, as the last user would, and ends. The server gets
// SIGTERM when the guardian dies. Runs in the child of a fork: only
// async-signal-safe calls.
[[noreturn]] void runGuardian(const GuardianPlan& plan, char* const* argv, int input, int output, int report) {
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaction(signal, &standard, nullptr);
    if (chdir("/") != 0) {
    }
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    dup2(report, 3);
    close_range(4, ~0U, 0);  // no connection or lock of the starter's stays open here
    const int control = open(plan.controlPath.c_str(), O_RDWR | O_CLOEXEC);
    const int lifetime = open(plan.lifetimePath.c_str(), O_RDWR | O_CLOEXEC);
    const pid_t guardian = getpid();
    const pid_t server = fork();
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != guardian) _exit(127);
        close_range(3, ~0U, 0);
        execv(argv[0], argv);
        _exit(127);
    }
    const pid_t told = server > 0 ? server : -1;
    if (write(3, &told, sizeof told) != static_cast<ssize_t>(sizeof told)) {
    }
    close(3);
    if (server <= 0 || control < 0 || lifetime < 0) {
        if (server > 0) endServer(server, plan.stoppedLimitSeconds);
        _exit(1);
    }
    for (;;) {
        int status = 0;
        if (waitpid(server, &status, WNOHANG) == server) _exit(0);
        if (flock(control, LOCK_EX | LOCK_NB) == 0) {
            if (flock(lifetime, LOCK_EX | LOCK_NB) == 0) {
                endServer(server, plan.stoppedLimitSeconds);
                waitpid(server, &status, WNOHANG);
                if (!plan.socketFolder.empty()) {
                    unlink(plan.socketPath.c_str());
                    rmdir(plan.socketFolder.c_str());
                }
                _exit(0);
            }
            flock(control, LOCK_UN);
        }
        pause(100);
    }
}

// Takes a lock, trying again every few milliseconds until `limit` has passed.
bool lockWithin(int file, int operation, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (flock(file, operation | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// How long a start, restore or stop waits for another user's decision: a
// first start initialises the folder and waits up to two minutes for its
// server.
constexpr std::chrono::seconds kDecisionWait{180};

}  // namespace

std::string PrivateServer::defaultDataDirectory() {
    return local(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/oa-host/mariadb");
}

PrivateServer::PrivateServer(std::string dataDirectory, DemoData demoData)
    : directory_(dataDirectory.empty() ? defaultDataDirectory() : std::move(dataDirectory)), demoData_(demoData) {
    directory_ = local(QDir::cleanPath(QDir(q(directory_)).absolutePath()));
}

PrivateServer::~PrivateServer() { stop(); }

std::string PrivateServer::serverDirectory() const { return directory_ + "/server"; }

std::string PrivateServer::errorLogPath() const { return serverDirectory() + "/error.log"; }

std::string PrivateServer::ownerAccount() { return currentUser(); }

ServerAddress PrivateServer::address() const {
    ServerAddress address;
    address.socket = socket_;
    address.user = ownerAccount();  // unix-socket authentication: no password
    address.database = "oa";
    return address;
}

bool PrivateServer::preparePrivateFolder(std::string* error) {
    const std::string server = serverDirectory();
    if (!makeFolders(server, error) || !isPrivateFolder(server, error)) return false;
    // Earlier releases kept the server's data beside the user's files in the
    // data folder itself: it moves into the private folder once.
    const std::string old = directory_ + "/data";
    if (!QFileInfo::exists(q(server + "/data")) && QFileInfo::exists(q(old + "/mysql"))) {
        if (std::rename(old.c_str(), (server + "/data").c_str()) != 0) {
            if (error)
                *error = fromUtf8("无法把数据库数据 ") + shown(old) + fromUtf8(" 移入私有目录 ") + shown(server) +
                         fromUtf8("：") + gbk::fromUtf8(std::strerror(errno));
            return false;
        }
        for (const char* file : {"error.log", "install.log", "server.out", "mariadbd.pid"})
            std::rename((directory_ + "/" + file).c_str(), (server + "/" + file).c_str());
        std::fprintf(stderr, "oa-host: 已把数据库服务器的数据移入 %s\n", server.c_str());
    }
    return true;
}

bool PrivateServer::lockControl(std::string* error) {
    if (controlLock_ >= 0 && lockWithin(controlLock_, LOCK_EX, kDecisionWait)) return true;
    if (error)
        *error = "数据目录 "_gbk + shown(directory_) + " 的私有数据库服务器正由另一个 oa-host 启动或停止，等了 "_gbk +
                 std::to_string(kDecisionWait.count()) + " 秒仍未完成；请稍后再试。"_gbk;
    return false;
}

void PrivateServer::unlockControl() {
    if (controlLock_ >= 0) flock(controlLock_, LOCK_UN);
}

bool PrivateServer::start(std::string* error) {
    initialisedNow_ = demoFilledNow_ = false;
    if (running()) return true;
    // The server's files and socket live in a folder the host creates itself
    // with mode 0700 inside the data folder; the data folder keeps its mode.
    const std::string server = serverDirectory();
    if (!makeFolders(server, error) || !isPrivateFolder(server, error)) return false;
    // Every user holds oa-host.lock shared while it uses the server; what to
    // start or stop is decided under oa-host.control.lock, held exclusively.
    const int lifetime = open((server + "/oa-host.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    controlLock_ = open((server + "/oa-host.control.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    auto fail = [&] {
        if (lifetime >= 0) close(lifetime);
        if (controlLock_ >= 0) close(controlLock_);
        controlLock_ = -1;
        reapGuardians(false);
        return false;
    };
    if (lifetime < 0 || controlLock_ < 0) {
        if (error) *error = "无法打开 "_gbk + shown(server) + " 中的锁文件："_gbk + gbk::fromUtf8(std::strerror(errno));
        return fail();
    }
    if (!lockControl(error)) return fail();
    // Taken exclusively only by an earlier release, which ran one oa-host
    // per folder.
    if (flock(lifetime, LOCK_SH | LOCK_NB) != 0) {
        if (error)
            *error = "数据目录 "_gbk + shown(directory_) +
                     " 正被另一个 oa-host 使用；请先关闭它，或用 --data-dir 另选数据目录。"_gbk;
        return fail();
    }
    if (!preparePrivateFolder(error) || !chooseSocket(error) || !useOrLaunch(error)) {
        // Nobody else uses the folder and no server runs: the socket folder
        // made for this start goes again.
        if (flock(lifetime, LOCK_EX | LOCK_NB) == 0 && serverProcess() <= 0) removeSocketFolder();
        return fail();
    }
    lifetimeLock_ = lifetime;
    unlockControl();
    return true;
}

// Under the control lock: the socket in the server's folder; when that path
// is too long for a socket, in a private temporary folder that every user
// of the folder finds named in <server>/socket.path, made by the first.
bool PrivateServer::chooseSocket(std::string* error) {
    socket_ = serverDirectory() + "/mysql.sock";
    if (socket_.size() < sizeof(sockaddr_un{}.sun_path) - 1) return true;
    const std::string record = serverDirectory() + "/socket.path";
    QFile named(q(record));
    if (named.open(QIODevice::ReadOnly)) {
        const std::string folder = named.readAll().trimmed().toStdString();
        std::string ignored;
        if (folder.rfind("/tmp/oa-host-", 0) == 0 && isPrivateFolder(folder, &ignored)) {
            socket_ = folder + "/mysql.sock";
            return true;
        }
    }
    char name[] = "/tmp/oa-host-XXXXXX";
    if (!mkdtemp(name)) {
        if (error) *error = "无法建立数据库套接字的临时目录。"_gbk;
        return false;
    }
    QFile file(q(record));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(name) < 0 || !file.flush()) {
        rmdir(name);
        if (error) *error = "无法写入 "_gbk + shown(record) + "。"_gbk;
        return false;
    }
    socket_ = std::string(name) + "/mysql.sock";
    return true;
}

// Under the control lock: the socket folder of a server that has ended for
// good, and its record.
void PrivateServer::removeSocketFolder() {
    const std::string own = serverDirectory() + "/mysql.sock";
    if (socket_.empty() || socket_ == own) return;
    ::unlink(socket_.c_str());
    ::rmdir(socket_.substr(0, socket_.size() - std::strlen("/mysql.sock")).c_str());
    ::unlink((serverDirectory() + "/socket.path").c_str());
}

// Under the control lock: joins the server that runs on the folder, or
// starts one.
bool PrivateServer::useOrLaunch(std::string* error) {
    const pid_t running = serverProcess();
    if (running > 0 && !awaitAnswerOrEnd(running, error)) return false;
    if (running > 0 && serverProcess() == running) return prepareDatabase(error);  // one that answers
    if (!initialise(error) || !launch(error)) {
        endLaunched();
        return false;
    }
    if (!waitUntilAnswering(error) || !secureAccounts(error) || !prepareDatabase(error)) {
        endLaunched();
        return false;
    }
    return true;
}

// A server of the folder that does not answer at once is starting (its
// starter was killed) or ending (its guardian was): waited for until it
// answers or has ended, at most two minutes; one stopped by SIGSTOP for the
// answer timeout is killed, and a new one starts after it as after a crash.
bool PrivateServer::awaitAnswerOrEnd(pid_t server, std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    auto stoppedSince = std::chrono::steady_clock::time_point::max();
    while (!ended(server)) {
        if (answers(2)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (!stopped(server)) {
            stoppedSince = std::chrono::steady_clock::time_point::max();
        } else if (stoppedSince == std::chrono::steady_clock::time_point::max()) {
            stoppedSince = now;
        } else if (now - stoppedSince >= std::chrono::seconds(answerTimeoutSeconds_)) {
            std::fprintf(stderr, "oa-host: 私有数据库服务器已被暂停，没有应答；结束它，再重新启动\n");
            kill(server, SIGKILL);
            for (int i = 0; i < 500 && !ended(server); ++i) std::this_thread::sleep_for(20ms);
            continue;
        }
        if (now >= deadline) {
            if (error)
                *error =
                    "数据目录 "_gbk + shown(directory_) +
                    " 的私有数据库服务器仍在运行，但在两分钟内没有应答。服务器日志的最后几行：\n"_gbk +
                    tail(errorLogPath(), fileSize(errorLogPath()) > 4096 ? fileSize(errorLogPath()) - 4096 : 0, 20);
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Ends the server this object launched, when it still runs: a child of one
// of its guardians (a number that its guardian has reaped may be another
// process's by now).
void PrivateServer::endLaunched() {
    if (launched_ > 0 &&
        std::find(guardians_.begin(), guardians_.end(), processStat(launched_).parent) != guardians_.end())
        endServer(launched_, answerTimeoutSeconds_);
    launched_ = -1;
    reapGuardians(true);
}

void PrivateServer::reapGuardians(bool waitBriefly) {
    const auto deadline = std::chrono::steady_clock::now() + (waitBriefly ? 2s : 0s);
    for (;;) {
        std::erase_if(guardians_, [](pid_t guardian) {
            int status = 0;
            const pid_t done = waitpid(guardian, &status, WNOHANG);
            return done == guardian || (done < 0 && errno == ECHILD);
        });
        if (guardians_.empty() || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(10ms);
    }
}

pid_t PrivateServer::serverProcess() const {
    QFile file(q(serverDirectory() + "/mariadbd.pid"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const pid_t pid = file.readAll().trimmed().toInt(&ok);
    if (!ok || pid <= 0 || ended(pid)) return -1;
    // A pid file left by a killed server may name a process that has taken
    // its number since: the server works in its data folder.
    struct stat working {
    }, data{};
    const std::string cwd = "/proc/" + std::to_string(pid) + "/cwd";
    if (stat(cwd.c_str(), &working) != 0 || stat((serverDirectory() + "/data").c_str(), &data) != 0 ||
        working.st_dev != data.st_dev || working.st_ino != data.st_ino)
        return -1;
    return pid;
}

// The server's temporary folder inside its own (private) folder, created
// when missing.
std::string PrivateServer::temporaryDirectory() const {
    const std::string temporary = serverDirectory() + "/tmp";
    ::mkdir(temporary.c_str(), 0700);
    return temporary;
}

bool PrivateServer::initialise(std::string* error) {
    const std::string data = serverDirectory() + "/data";
    if (QFileInfo::exists(q(data + "/mysql"))) return true;
    if (QFileInfo::exists(q(data)) && !QDir(q(data)).isEmpty()) {
        if (error)
            *error = "数据目录 "_gbk + shown(data) +
                     " 已有内容，但不是数据库服务器的数据；请另选数据目录（--data-dir）或移走它。"_gbk;
        return false;
    }
    const std::string installer =
        findProgram({"mariadb-install-db", "mysql_install_db"}, {"/usr/bin", "/usr/local/bin", "/usr/sbin"});
    if (installer.empty()) {
        if (error) *error = "找不到 mariadb-install-db：请安装 MariaDB 服务器（tools/install-deps）。"_gbk;
        return false;
    }
    // Into a folder of its own first, so that an interrupted first run leaves
    // no half-made data directory behind.
    const std::string fresh = serverDirectory() + "/data.new";
    QDir(q(fresh)).removeRecursively();
    QDir(q(data)).removeRecursively();  // empty, see above
    const std::string log = serverDirectory() + "/install.log";
    QFile::remove(q(log));
    // Temporary files in the server's own folder, not in the /tmp that other
    // servers (and other users) share: temporary names there can collide.
    temporaryDirectory();
    // The installer is a shell script that splits its paths at blanks: it
    // reaches the folder through a plain path (the folder's own, or a link).
    const PlainPath plain(serverDirectory());
    if (plain.path().empty()) {
        if (error) *error = "无法建立数据库安装程序的临时目录："_gbk + gbk::fromUtf8(std::strerror(errno));
        return false;
    }
    const pid_t child = spawn({installer, "--no-defaults", "--datadir=" + plain.path() + "/data.new",
                               "--tmpdir=" + plain.path() + "/tmp",
                               "--auth-root-authentication-method=socket",
                               "--auth-root-socket-user=" + currentUser(), "--skip-test-db", "--user=" + currentUser()},
                              log, true);
    const int status = child > 0 ? waitFor(child) : -1;
    if (status != 0 || !QFileInfo::exists(q(fresh + "/mysql")) || !QDir().rename(q(fresh), q(data))) {
        if (error)
            *error = "无法初始化数据目录 "_gbk + shown(directory_) + "。安装程序的输出：\n"_gbk +
                     tail(log, 0, 20);
        QDir(q(fresh)).removeRecursively();
        return false;
    }
    initialisedNow_ = true;
    return true;
}

bool PrivateServer::launch(std::string* error) {
    const std::string program = findProgram({"mariadbd", "mysqld"}, {"/usr/sbin", "/usr/local/sbin", "/usr/libexec"});
    if (program.empty()) {
        if (error) *error = "找不到 mariadbd：请安装 MariaDB 服务器（tools/install-deps）。"_gbk;
        return false;
    }
    logStart_ = fileSize(errorLogPath());
    GuardianPlan plan;
    plan.arguments = {program,
                      "--no-defaults",
                      "--datadir=" + serverDirectory() + "/data",
                      "--tmpdir=" + temporaryDirectory(),
                      "--socket=" + socket_,
                      "--skip-networking",
                      "--pid-file=" + serverDirectory() + "/mariadbd.pid",
                      "--log-error=" + errorLogPath(),
                      "--user=" + currentUser(),
                      "--character-set-server=gbk",
                      "--collation-server=gbk_chinese_ci"};
    plan.controlPath = serverDirectory() + "/oa-host.control.lock";
    plan.lifetimePath = serverDirectory() + "/oa-host.lock";
    plan.socketPath = socket_;
    if (socket_ != serverDirectory() + "/mysql.sock")
        plan.socketFolder = socket_.substr(0, socket_.size() - std::strlen("/mysql.sock"));
    plan.stoppedLimitSeconds = answerTimeoutSeconds_;
    std::vector<char*> argv;
    for (const std::string& argument : plan.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output =
        open((serverDirectory() + "/server.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int report[2] = {-1, -1};
    const bool ready = input >= 0 && output >= 0 && pipe2(report, O_CLOEXEC) == 0;
    const pid_t guardian = ready ? fork() : -1;
    if (guardian == 0) runGuardian(plan, argv.data(), input, output, report[1]);
    for (int file : {input, output, report[1]})
        if (file >= 0) close(file);
    pid_t server = -1;
    if (guardian > 0) {
        guardians_.push_back(guardian);
        ssize_t got = 0;
        while ((got = read(report[0], &server, sizeof server)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof server)) server = -1;
    }
    if (report[0] >= 0) close(report[0]);
    if (server <= 0) {
        reapGuardians(true);
        if (error) *error = "无法启动 "_gbk + shown(program) + "。"_gbk;
        return false;
    }
    launched_ = server;
    return true;
}

// The owner's account; for data made by an earlier release, which gave root
// an empty password instead, root until secureAccounts has run.
MYSQL* PrivateServer::connectAsOwner(std::string* error, unsigned connectTimeoutSeconds) const {
    ServerAddress owner = address();
    owner.database.clear();
    owner.connectTimeoutSeconds = connectTimeoutSeconds;
    // A server stopped meanwhile holds a statement no longer than --timeout.
    owner.readTimeoutSeconds = owner.writeTimeoutSeconds = answerTimeoutSeconds_;
    if (MYSQL* connection = connect(owner, error)) return connection;
    ServerAddress legacy = owner;
    legacy.user = "root";
    std::string ignored;
    return legacy.user != owner.user ? connect(legacy, &ignored) : nullptr;
}

// Only the operating-system user who owns the server may log in: the owner's
// account (and root) accept unix-socket authentication alone, and every other
// account that would take an empty password is locked. Runs on every start,
// so data made before this rule is brought under it too.
bool PrivateServer::secureAccounts(std::string* error) {
    MYSQL* connection = connectAsOwner(error);
    if (!connection) return false;
    auto run = [&](const std::string& statement) {
        if (mysql_real_query(connection, statement.data(), statement.size()) == 0) {
            if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
            return true;
        }
        if (error) *error = fromUtf8("无法设置数据库服务器的账户：") + mysql_error(connection);
        return false;
    };
    const std::string owner = "'" + escape(connection, ownerAccount()) + "'@'localhost'";
    bool ok = run("CREATE USER IF NOT EXISTS " + owner + " IDENTIFIED VIA unix_socket") &&
              run("ALTER USER " + owner + " IDENTIFIED VIA unix_socket") &&
              run("GRANT ALL PRIVILEGES ON *.* TO " + owner + " WITH GRANT OPTION") &&
              run("ALTER USER 'root'@'localhost' IDENTIFIED VIA unix_socket");
    // Accounts left that take a password that is empty (or none at all).
    std::vector<std::pair<std::string, std::string>> open;
    const char* find =
        "SELECT User, Host FROM mysql.global_priv WHERE NOT (User = 'root' AND Host = 'localhost') "
        "AND IFNULL(JSON_VALUE(Priv, '$.plugin'), 'mysql_native_password') IN ('mysql_native_password', 'mysql_old_password', '') "
        "AND IFNULL(JSON_VALUE(Priv, '$.authentication_string'), '') = '' "
        "AND IFNULL(JSON_EXTRACT(Priv, '$.account_locked'), 'false') <> 'true'";
    if (ok && mysql_query(connection, find) != 0) {
        ok = false;
        if (error) *error = fromUtf8("无法读取数据库服务器的账户：") + mysql_error(connection);
    } else if (ok) {
        if (MYSQL_RES* result = mysql_store_result(connection)) {
            while (MYSQL_ROW row = mysql_fetch_row(result)) open.emplace_back(row[0] ? row[0] : "", row[1] ? row[1] : "");
            mysql_free_result(result);
        }
    }
    for (const auto& [user, host] : open) {
        if (!ok) break;
        if (user == ownerAccount() && host == "localhost") continue;
        ok = run("ALTER USER '" + escape(connection, user) + "'@'" + escape(connection, host) + "' ACCOUNT LOCK");
    }
    ok = ok && run("FLUSH PRIVILEGES");
    disconnect(connection);
    return ok;
}

bool PrivateServer::waitUntilAnswering(std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ended(launched_)) {
            launched_ = -1;
            if (error)
                *error = "数据库服务器启动失败。服务器日志（"_gbk + shown(errorLogPath()) + "）的最后几行：\n"_gbk +
                         tail(errorLogPath(), logStart_, 20);
            return false;
        }
        std::string ignored;
        if (QFileInfo::exists(q(socket_))) {
            if (MYSQL* connection = connectAsOwner(&ignored)) {
                disconnect(connection);
                return true;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    if (error)
        *error = "数据库服务器在两分钟内没有应答。服务器日志的最后几行：\n"_gbk + tail(errorLogPath(), logStart_, 20);
    return false;
}

bool PrivateServer::prepareDatabase(std::string* error) {
    ServerAddress owner = address();
    owner.readTimeoutSeconds = owner.writeTimeoutSeconds = answerTimeoutSeconds_;
    MYSQL* connection = connect(owner, error);
    if (!connection) return false;
    bool missing = false;
    bool ok = createSchema(connection, error) && seedHostData(connection, error) &&
              (demoData_ == DemoData::Skip || isDemoDataMissing(connection, &missing, error));
    if (ok && missing) {
        ok = fillDemoData(connection, DemoSize{}, error);
        demoFilledNow_ = ok;
    }
    disconnect(connection);
    return ok;
}

bool PrivateServer::answers(unsigned connectTimeoutSeconds) const {
    std::string ignored;
    MYSQL* connection = QFileInfo::exists(q(socket_)) ? connectAsOwner(&ignored, connectTimeoutSeconds) : nullptr;
    disconnect(connection);
    return connection != nullptr;
}

bool PrivateServer::restartIfStopped(std::string* error) {
    if (!running()) {
        if (error) *error = "私有数据库服务器没有启动。"_gbk;
        return false;
    }
    // Several users may restore at once: the first to decide starts the
    // server, the others find it answering when their turn comes.
    if (!lockControl(error)) return false;
    reapGuardians(false);
    // The connection was lost. A dying server closes its socket before it can
    // be reaped, so "its process is there" is no proof that it runs: it must
    // answer, or it is waited for until it ends, within the answer timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(answerTimeoutSeconds_);
    while (serverProcess() > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            unlockControl();
            if (error)
                *error = "私有数据库服务器仍在运行，但在 "_gbk + std::to_string(answerTimeoutSeconds_) +
                         " 秒内没有应答（它可能已被暂停或正在关闭）。"_gbk;
            return false;
        }
        if (answers(static_cast<unsigned>(std::min<long long>(left.count(), 2)))) {
            unlockControl();
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    std::fprintf(stderr, "oa-host: 私有数据库服务器已经停止，正在重新启动它\n");
    std::string why;
    const bool ok = launch(&why) && waitUntilAnswering(&why);
    if (!ok) endLaunched();
    unlockControl();
    if (!ok && error) *error = "私有数据库服务器已停止，无法重新启动："_gbk + why;
    return ok;
}

void PrivateServer::stop() {
    if (lifetimeLock_ >= 0) {
        // The last user (it can take the lifetime lock exclusively) stops the
        // server; the others leave it running. When the decision cannot be
        // taken in time, the guardian stops the server once nobody uses it.
        std::string ignored;
        if (lockControl(&ignored)) {
            if (flock(lifetimeLock_, LOCK_EX | LOCK_NB) == 0) {
                endServer(serverProcess(), answerTimeoutSeconds_);
                removeSocketFolder();
            }
            launched_ = -1;
        }
        close(lifetimeLock_);  // releases the lock
        lifetimeLock_ = -1;
    }
    if (controlLock_ >= 0) {
        close(controlLock_);
        controlLock_ = -1;
    }
    reapGuardians(true);
}

}  // namespace hostdb
