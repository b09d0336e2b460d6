#pragma once
// The private MariaDB server that oa-host runs when it is given no server of
// the user's: a data directory (by default in the user's data directory) that
// holds the folder "server", which the host creates with mode 0700 and in
// which the server's data, logs and Unix socket live; no network port. The
// data directory itself keeps its mode; a "server" folder that is not private
// is refused. Only the operating-system user who owns the server can log in
// (unix-socket authentication, no password-less account). The first
// start initialises the directory and fills database "oa" with the host's
// schema and seed rows, and with demo data only when asked; later starts
// reuse what is there. The server is stopped when the object dies.
#include "hostapp/database/database.h"

#include <sys/types.h>

#include <string>

namespace hostdb {

class PrivateServer {
public:
    // ~/.local/share/oa-host/mariadb (the user's data directory, through
    // QStandardPaths::GenericDataLocation).
    static std::string defaultDataDirectory();

    // Whether a start fills demo data into an empty staff table. A user's
    // real first server starts empty; oa-host fills only on --demo-data.
    enum class DemoData { Skip, FillWhenEmpty };

    // `dataDirectory` is a local file path; empty = the default.
    explicit PrivateServer(std::string dataDirectory = std::string(), DemoData demoData = DemoData::Skip);
    ~PrivateServer();  // stop()
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Initialises the directory when it holds no server data yet, starts the
    // server, waits until it answers and prepares database "oa" (schema and
    // seed always; with DemoData::FillWhenEmpty, demo data when the staff
    // table is empty). False and a GBK
    // message (with the tail of the server's log) when it fails; no server is
    // left running then.
    bool start(std::string* error);
    // After start, when a connection to it was lost: true when the server
    // answers. A server that has ended, or is ending (its socket closes before
    // its process can be reaped), is waited for and started again on the
    // same folder, and waited for until it answers. False and a GBK message
    // (with the tail of its log when it could not start) when it cannot, or
    // when a server that still runs has not answered within the answer
    // timeout.
    bool restartIfStopped(std::string* error);
    // How long restartIfStopped waits for a running server to answer or to
    // end (the connection's --timeout); default kDefaultIoTimeoutSeconds.
    void setAnswerTimeout(unsigned seconds) { answerTimeoutSeconds_ = seconds; }
    // SIGTERM, then waits for the server to shut down (SIGKILL after a minute).
    void stop();
    bool running() const { return pid_ > 0; }

    // Where to connect while it runs: the socket, the owner's account,
    // database "oa".
    ServerAddress address() const;
    // The database account of the operating-system user running the host.
    static std::string ownerAccount();
    const std::string& dataDirectory() const { return directory_; }
    std::string serverDirectory() const;  // <data directory>/server, mode 0700
    std::string temporaryDirectory() const;  // <server directory>/tmp, mode 0700
    const std::string& socketPath() const { return socket_; }
    std::string errorLogPath() const;

    // What the last start did: created the directory's server data, filled
    // the demo data.
    bool initialisedNow() const { return initialisedNow_; }
    bool demoFilledNow() const { return demoFilledNow_; }

private:
    bool preparePrivateFolder(std::string* error);
    MYSQL* connectAsOwner(std::string* error, unsigned connectTimeoutSeconds = 10) const;
    bool answers(unsigned connectTimeoutSeconds) const;
    bool secureAccounts(std::string* error);
    bool initialise(std::string* error);
    bool launch(std::string* error);
    bool waitUntilAnswering(std::string* error);
    bool prepareDatabase(std::string* error);

    std::string directory_;
    std::string socket_;
    std::string shortSocketDirectory_;  // when the directory's path is too long for a socket
    pid_t pid_ = -1;
    int lockFile_ = -1;       // flock on <directory>/oa-host.lock while started
    long long logStart_ = 0;  // size of the error log before this start
    unsigned answerTimeoutSeconds_ = kDefaultIoTimeoutSeconds;
    bool initialisedNow_ = false;
    bool demoFilledNow_ = false;
    DemoData demoData_;
};

}  // namespace hostdb
