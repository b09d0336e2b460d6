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
// reuse what is there.
//
// Any number of PrivateServer objects (in one oa-host or in several) may use
// one folder at once: the first start launches the server, the later ones
// use it, and the server runs while any of them does. Each object holds a
// shared flock on <server>/oa-host.lock while it is started; every start,
// restart and stop is decided under an exclusive flock on
// <server>/oa-host.control.lock. The object that leaves last (it can take
// oa-host.lock exclusively) stops the server. The server runs under a small
// guardian process, its parent, which stops it too when every user has gone
// without stopping it (killed). A killed process's locks vanish with it, so
// no crash leaves the folder unusable.
#include "hostapp/database/database.h"

#include <sys/types.h>

#include <string>
#include <vector>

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

    // Uses the folder's server when one answers (waiting for one that is
    // starting or ending); otherwise initialises the directory when it holds
    // no server data yet, starts the server and waits until it answers. Then
    // prepares database "oa" (schema and seed always; with
    // DemoData::FillWhenEmpty, demo data when the staff table is empty).
    // False and a GBK message (with the tail of the server's log) when it
    // fails; no server of this start is left running then.
    bool start(std::string* error);
    // After start, when a connection to it was lost: true when the server
    // answers. A server that has ended, or is ending (its socket closes before
    // its process can be reaped), is waited for and started again on the
    // same folder, and waited for until it answers; of several users that
    // restore at once one starts it, the others wait for it. False and a GBK
    // message (with the tail of its log when it could not start) when it
    // cannot, or when a server that still runs has not answered within the
    // answer timeout.
    bool restartIfStopped(std::string* error);
    // How long restartIfStopped waits for a running server to answer or to
    // end (the connection's --timeout), and how long a stopped (SIGSTOP)
    // server is given to shut down before it is killed; default
    // kDefaultIoTimeoutSeconds.
    void setAnswerTimeout(unsigned seconds) { answerTimeoutSeconds_ = seconds; }
    // Leaves the server. The last user stops it: SIGTERM, then a wait for the
    // clean shutdown (SIGKILL after a minute, or once it has been stopped by
    // SIGSTOP for the answer timeout).
    void stop();
    // Between a successful start and stop.
    bool running() const { return lifetimeLock_ >= 0; }
    // The process id of the server running on this folder (whoever started
    // it), from its pid file; -1 when none runs.
    pid_t serverProcess() const;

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
    bool chooseSocket(std::string* error);
    bool launch(std::string* error);
    bool waitUntilAnswering(std::string* error);
    bool prepareDatabase(std::string* error);
    bool lockControl(std::string* error);
    void unlockControl();
    bool useOrLaunch(std::string* error);
    bool awaitAnswerOrEnd(pid_t server, std::string* error);
    void endLaunched();
    void reapGuardians(bool waitBriefly);
    void removeSocketFolder();

    std::string directory_;
    std::string socket_;
    pid_t launched_ = -1;           // the server this object launched last, while it may run
    std::vector<pid_t> guardians_;  // the guardians this object launched (its children), until reaped
    int lifetimeLock_ = -1;         // shared flock on <server>/oa-host.lock while started
    int controlLock_ = -1;          // <server>/oa-host.control.lock, held exclusively while deciding
    long long logStart_ = 0;  // size of the error log before this start
    unsigned answerTimeoutSeconds_ = kDefaultIoTimeoutSeconds;
    bool initialisedNow_ = false;
    bool demoFilledNow_ = false;
    DemoData demoData_;
};

}  // namespace hostdb
