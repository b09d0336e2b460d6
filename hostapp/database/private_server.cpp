#include "hostapp/database/private_server.h"

#include "platform/text/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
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

}  // namespace

std::string PrivateServer::defaultDataDirectory() {
    return local(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/oa-host/mariadb");
}

PrivateServer::PrivateServer(std::string dataDirectory)
    : directory_(dataDirectory.empty() ? defaultDataDirectory() : std::move(dataDirectory)) {
    directory_ = local(QDir::cleanPath(QDir(q(directory_)).absolutePath()));
}

PrivateServer::~PrivateServer() { stop(); }

std::string PrivateServer::errorLogPath() const { return directory_ + "/error.log"; }

ServerAddress PrivateServer::address() const {
    ServerAddress address;
    address.socket = socket_;
    address.user = "root";
    address.database = "oa";
    return address;
}

bool PrivateServer::start(std::string* error) {
    initialisedNow_ = demoFilledNow_ = false;
    if (running()) return true;
    // The socket grants root access without a password: only the user may
    // reach it, so the directory is the user's alone (a folder the user named
    // that is not ours yet keeps its modes).
    const bool ours = !QFileInfo::exists(q(directory_)) || QFileInfo::exists(q(directory_ + "/data")) ||
                      QDir(q(directory_)).isEmpty();
    if (!QDir().mkpath(q(directory_)) || (ours && chmod(directory_.c_str(), 0700) != 0)) {
        if (error) *error = "无法建立数据目录 "_gbk + shown(directory_) + "。"_gbk;
        return false;
    }
    socket_ = directory_ + "/mysql.sock";
    if (socket_.size() >= sizeof(sockaddr_un{}.sun_path) - 1) {
        char name[] = "/tmp/oa-host-XXXXXX";
        if (!mkdtemp(name)) {
            if (error) *error = "无法建立数据库套接字的临时目录。"_gbk;
            return false;
        }
        shortSocketDirectory_ = name;
        socket_ = shortSocketDirectory_ + "/mysql.sock";
    }
    // One server per folder: a second oa-host on the same folder is told so
    // at once (the server itself would wait minutes for its files' locks).
    lockFile_ = open((directory_ + "/oa-host.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFile_ < 0 || flock(lockFile_, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = "数据目录 "_gbk + shown(directory_) +
                     " 正被另一个 oa-host 使用；请先关闭它，或用 --data-dir 另选数据目录。"_gbk;
        stop();
        return false;
    }
    if (!initialise(error) || !launch(error)) {
        stop();
        return false;
    }
    if (!waitUntilAnswering(error) || !prepareDatabase(error)) {
        stop();
        return false;
    }
    return true;
}

bool PrivateServer::initialise(std::string* error) {
    const std::string data = directory_ + "/data";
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
    const std::string fresh = directory_ + "/data.new";
    QDir(q(fresh)).removeRecursively();
    QDir(q(data)).removeRecursively();  // empty, see above
    const std::string log = directory_ + "/install.log";
    QFile::remove(q(log));
    const pid_t child = spawn({installer, "--no-defaults", "--datadir=" + fresh, "--auth-root-authentication-method=normal",
                               "--skip-test-db", "--user=" + currentUser()},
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
    const std::string server = findProgram({"mariadbd", "mysqld"}, {"/usr/sbin", "/usr/local/sbin", "/usr/libexec"});
    if (server.empty()) {
        if (error) *error = "找不到 mariadbd：请安装 MariaDB 服务器（tools/install-deps）。"_gbk;
        return false;
    }
    logStart_ = fileSize(errorLogPath());
    pid_ = spawn({server, "--no-defaults", "--datadir=" + directory_ + "/data", "--socket=" + socket_,
                  "--skip-networking", "--pid-file=" + directory_ + "/mariadbd.pid", "--log-error=" + errorLogPath(),
                  "--user=" + currentUser(), "--character-set-server=gbk", "--collation-server=gbk_chinese_ci"},
                 directory_ + "/server.out", true);
    if (pid_ <= 0) {
        pid_ = -1;
        if (error) *error = "无法启动 "_gbk + shown(server) + "。"_gbk;
        return false;
    }
    return true;
}

bool PrivateServer::waitUntilAnswering(std::string* error) {
    ServerAddress probe = address();
    probe.database.clear();
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (error)
                *error = "数据库服务器启动失败。服务器日志（"_gbk + shown(errorLogPath()) + "）的最后几行：\n"_gbk +
                         tail(errorLogPath(), logStart_, 20);
            return false;
        }
        std::string ignored;
        if (QFileInfo::exists(q(socket_))) {
            if (MYSQL* connection = connect(probe, &ignored)) {
                mysql_close(connection);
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
    MYSQL* connection = connect(address(), error);
    if (!connection) return false;
    bool missing = false;
    bool ok = createSchema(connection, error) && seedHostData(connection, error) &&
              isDemoDataMissing(connection, &missing, error);
    if (ok && missing) {
        ok = fillDemoData(connection, DemoSize{}, error);
        demoFilledNow_ = ok;
    }
    mysql_close(connection);
    return ok;
}

void PrivateServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        if (done == 0) {
            kill(pid_, SIGKILL);
            waitFor(pid_);
        }
        pid_ = -1;
    }
    if (lockFile_ >= 0) {
        close(lockFile_);  // releases the lock
        lockFile_ = -1;
    }
    if (!shortSocketDirectory_.empty()) {
        QDir(q(shortSocketDirectory_)).removeRecursively();
        shortSocketDirectory_.clear();
    }
}

}  // namespace hostdb
