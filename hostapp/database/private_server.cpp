#include "hostapp/database/private_server.h"

#include "platform/text/gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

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
        std::fprintf(stderr, "oa-host: moved the server data into %s\n", server.c_str());
    }
    return true;
}

bool PrivateServer::start(std::string* error) {
    initialisedNow_ = demoFilledNow_ = false;
    if (running()) return true;
    // The server's files and socket live in a folder the host creates itself
    // with mode 0700 inside the data folder; the data folder keeps its mode.
    if (!preparePrivateFolder(error)) return false;
    socket_ = serverDirectory() + "/mysql.sock";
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
    lockFile_ = open((serverDirectory() + "/oa-host.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
    if (!waitUntilAnswering(error) || !secureAccounts(error) || !prepareDatabase(error)) {
        stop();
        return false;
    }
    return true;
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
    const std::string server = findProgram({"mariadbd", "mysqld"}, {"/usr/sbin", "/usr/local/sbin", "/usr/libexec"});
    if (server.empty()) {
        if (error) *error = "找不到 mariadbd：请安装 MariaDB 服务器（tools/install-deps）。"_gbk;
        return false;
    }
    logStart_ = fileSize(errorLogPath());
    pid_ = spawn({server, "--no-defaults", "--datadir=" + serverDirectory() + "/data", "--tmpdir=" + temporaryDirectory(),
                  "--socket=" + socket_,
                  "--skip-networking", "--pid-file=" + serverDirectory() + "/mariadbd.pid", "--log-error=" + errorLogPath(),
                  "--user=" + currentUser(), "--character-set-server=gbk", "--collation-server=gbk_chinese_ci"},
                 serverDirectory() + "/server.out", true);
    if (pid_ <= 0) {
        pid_ = -1;
        if (error) *error = "无法启动 "_gbk + shown(server) + "。"_gbk;
        return false;
    }
    return true;
}

// The owner's account; for data made by an earlier release, which gave root
// an empty password instead, root until secureAccounts has run.
MYSQL* PrivateServer::connectAsOwner(std::string* error, unsigned connectTimeoutSeconds) const {
    ServerAddress owner = address();
    owner.database.clear();
    owner.connectTimeoutSeconds = connectTimeoutSeconds;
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
    MYSQL* connection = connect(address(), error);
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
    if (lockFile_ < 0) {
        if (error) *error = "私有数据库服务器没有启动。"_gbk;
        return false;
    }
    // The connection was lost. A dying server closes its socket before it can
    // be reaped, so "not reaped yet" is no proof that it runs: it must answer,
    // or it is waited for until it ends, within the answer timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(answerTimeoutSeconds_);
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno == ECHILD)) {
            pid_ = -1;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (error)
                *error = "私有数据库服务器仍在运行，但在 "_gbk + std::to_string(answerTimeoutSeconds_) +
                         " 秒内没有应答（它可能已被暂停或正在关闭）。"_gbk;
            return false;
        }
        if (answers(static_cast<unsigned>(std::min<long long>(left.count(), 2)))) return true;
        std::this_thread::sleep_for(20ms);
    }
    std::fprintf(stderr, "oa-host: the private database server had stopped; starting it again\n");
    std::string why;
    if (!launch(&why) || !waitUntilAnswering(&why)) {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitFor(pid_);
            pid_ = -1;
        }
        if (error) *error = "私有数据库服务器已停止，无法重新启动："_gbk + why;
        return false;
    }
    return true;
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
