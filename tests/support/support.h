#pragma once
// What the tests share: a fresh database per test on the test server, the
// module library loaded as the host loads it, a recorder that answers every
// message box, readers for the host's trace file and change log, a helper
// that drives modal windows and the end of an oa-host run. The test main (main.cpp) creates a QApplication
// on the platform given by QT_QPA_PLATFORM (tools/test sets "offscreen").
#include "hostapi/host_api.h"
#include "platform/loader/loader.h"
#include "platform/ui/ui.h"

#include <mysql.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <QObject>
#include <QProcess>
#include <QRegion>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A database of its own on the server of OA_TEST_SOCKET, dropped when the
// object dies. It holds the host schema and the host's seed rows (messages,
// titles, configuration defaults, standard scheme), the three module tables
// (empty unless demo data is asked for) and the operator "demo" with rights
// 02, 03, 04, 05 on menu "001". The connection uses character set gbk.
class TestDatabase {
public:
    struct Options {
        bool demoData = false;          // fill demo departments, staff and entries
        int categories = 30, staff = 300, entries = 30000;
        std::string socket{};           // the server's socket; empty = OA_TEST_SOCKET
        std::vector<std::string> moreSockets{};  // further nodes of a cluster the connection moves to
    };
    TestDatabase();
    explicit TestDatabase(const Options& options);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    MYSQL* mysql() const { return connection_; }
    std::intptr_t handle() const { return reinterpret_cast<std::intptr_t>(connection_); }
    const std::string& name() const { return name_; }

    // A new connection to the same database (character set gbk); closed with
    // the TestDatabase.
    MYSQL* openAnotherConnection();

    // Statements and results in UTF-8 (converted to and from GBK here);
    // exec fails the running test on an error.
    void exec(const std::string& sqlUtf8);
    std::vector<std::vector<std::string>> query(const std::string& sqlUtf8);
    std::string scalar(const std::string& sqlUtf8);  // first field of the first row, "" when none
    // A staff member's schedule entries as sorted "date|start|end|kind|title|
    // content|remind|attention|" lines (UTF-8): the entries compared whole.
    std::vector<std::string> entriesOf(const std::string& staffNumber);
    // Raw GBK versions.
    void execGbk(const std::string& sqlGbk);
    std::vector<std::vector<std::string>> queryGbk(const std::string& sqlGbk);

    // Change-log rows written since the last call of this (or since creation),
    // oldest first, texts in UTF-8.
    struct LogRow {
        std::string employeeNumber, moduleCode, operationCode, detail;
    };
    std::vector<LogRow> takeLog();
    // The same as "operation-code detail" lines.
    std::vector<std::string> takeLogLines();

    // Adds a staff member to personnel_file (texts UTF-8 without quotes; sex
    // "0065" male,
    // "0066" female; the department's category code) and returns its id.
    long long addStaff(const std::string& number, const std::string& name, const std::string& sex = "0065",
                       const std::string& department = "01");

    // The host's text for a MessageCode as its message box shows it: the
    // seeded text, and the extra text on a new line when there is one.
    std::string messageText(const std::string& code, const std::string& extra = std::string());

private:
    std::string name_;
    std::string socket_;
    std::vector<std::string> moreSockets_;
    MYSQL* connection_ = nullptr;
    std::vector<MYSQL*> others_;
    long long lastLogId_ = 0;
};

// The three-node Galera cluster that tools/test starts for the tests labelled
// "cluster" (OA_TEST_CLUSTER_DIR, OA_TEST_CLUSTER_PORT, OA_TEST_CLUSTER_HOSTS,
// OA_TEST_CLUSTER_PASSWORD). Nodes are numbered 1 to 3.
namespace cluster {
// False, and the running test fails with a hint, when no cluster was started.
bool available();
std::string socket(int node);  // the node's Unix socket (the OS user logs in without a password)
unsigned port(int node);       // its SQL port on 127.0.0.1
std::string hosts();           // "127.0.0.1:p1,127.0.0.1:p2,127.0.0.1:p3"
std::string tcpUser();         // the account for TCP clients, and its password
std::string tcpPassword();
// tools/cluster on the test cluster: "kill 1", "start-node 1", "status".
// False (and the test fails with the tool's output) when it fails.
bool tool(const std::string& arguments);
// Waits (at most `seconds`) until the node is in its cluster's Primary
// component and synced, or (primary false) until it has left it; false when
// that does not come. Asked by a bare client: the host's own connect refuses
// a node out of its cluster.
bool waitForPrimary(int node, bool primary, int seconds);
}  // namespace cluster

// A configuration folder of its own (XDG_CONFIG_HOME, where the settings hive
// lives) for the object's lifetime, in a new temporary folder; the variable's
// earlier value comes back at the end.
class ConfigFolder {
public:
    ConfigFolder();
    ~ConfigFolder();
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;
    bool isValid() const { return folder_.isValid(); }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    std::optional<std::string> earlier_;
};

// The bytes of a text as hexadecimal digits, two per byte: "e4b8ad", or
// "E4B8AD" in upper case as the server's HEX() writes them.
std::string hexDump(const std::string& bytes, bool upperCase = false);

// The host's trace file: the fixture points OA_HOST_TRACE at a fresh file.
class TraceFile {
public:
    TraceFile();   // sets OA_HOST_TRACE to a new empty file
    ~TraceFile();  // unsets it and removes the file
    struct Line {
        std::string time, siteCode, who, version;  // UTF-8
    };
    std::vector<Line> lines() const;                // every line so far
    std::vector<Line> take();                       // lines since the last take
    std::vector<std::string> takeSiteCodes();        // site codes since the last take
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::size_t taken_ = 0;
};

// Answers every message box (the module's plain ones and the host's message
// boxes by code) while it lives. Answers are taken from the queue, then the
// default. Texts recorded in UTF-8.
class MessageRecorder {
public:
    struct Box {
        std::string text, caption;
        ui::Icon icon;
        ui::Buttons buttons;
    };
    MessageRecorder();
    ~MessageRecorder();
    void answerNext(int answer) { answers_.push_back(answer); }
    void setDefaultAnswer(int answer) { default_ = answer; }
    const std::vector<Box>& boxes() const { return boxes_; }
    std::vector<Box> take();  // boxes since the last take
    std::vector<std::string> takeTexts();  // their texts
    void clear() { boxes_.clear(); }

private:
    std::vector<Box> boxes_;
    std::deque<int> answers_;
    int default_ = ui::kOk;
};

// Outside a MessageRecorder every message box is unexpected: it fails the
// running test and is answered with Cancel (or No, or OK when that is the
// only button) instead of waiting for a user who is not there. The test main
// installs this; a MessageRecorder puts it back when it dies.
void failOnUnexpectedMessageBoxes();

// The build's library folder (build/lib), where the module and the host
// libraries are; OA_BUILD_LIB overrides it.
std::string buildLibraryFolder();

// oa-host of this build (build/bin/oa-host, beside the library folder).
QString hostProgram();

// What a run of oa-host gave.
struct HostRun {
    int status = -1;       // its exit code; -1 when it crashed or did not end
    std::string out, err;  // its standard output and error (UTF-8)
};
// Waits (at most two minutes) for an oa-host started on `process` to end and
// takes its exit code and output; one that does not end fails the running
// test and is killed.
HostRun finishHost(QProcess& process);

// The module library as the host loads it (build/lib/lib008_02.so), with its
// four exports.
struct Module {
    hostapi::Pointer<hostapi::外部接口_调用dll> callDll = nullptr;
    hostapi::Pointer<hostapi::外部接口_日程后台管理> openScheduleManagement = nullptr;
    hostapi::Pointer<hostapi::系统接口_取版本信息> moduleInfo = nullptr;
    hostapi::Pointer<hostapi::系统接口_取接口信息> interfaceInfo = nullptr;
};

// Loads the module once per process (fails the test when it cannot).
const Module& module();

// Drives modal windows: runs `action` with the first top-level widget whose
// objectName is `objectName` once it is visible, from the event loop that the
// modal window runs. Actions queue up and run in order; each waits for its
// window. Call before the call that opens the window.
void whenWindowShown(const char* objectName, std::function<void(QWidget*)> action);
// Fails the running test and closes a modal window that stays open for a
// minute with no queued action for it (the test main installs this).
void installModalWindowWatch();

// Drops queued actions that never ran (returns how many); tests check it is 0.
int pendingWindowActions();

// Opens the BrowserWindow as the host opens it (the module's
// 外部接口_日程后台管理 on `db`, operator "demo", menu "001"), makes the staff
// member of personnel_file id `staffId` current, lists the year's entries of
// the month at `monthIndex` of "组合框_月份" (0 = "全年") and runs `action`
// with the window; then closes it. Fails the test when the window never shows.
void openBrowserListing(TestDatabase& db, long long staffId, int year, int monthIndex,
                        const std::function<void(QWidget*)>& action);

// Finds a control of a window by objectName (UTF-8), failing the test when
// missing.
QWidget* findControl(QWidget* window, const char* name);
template <typename T>
T* findControl(QWidget* window, const char* name) {
    return qobject_cast<T*>(findControl(window, name));
}

// The text a control shows (UTF-8), as an accessibility tool reads it: for a
// label that took its text as markup this is the rendered text, tags gone.
std::string shownText(const QWidget* control);

// Lets the event loop run for a while (deferred deletes, timers).
void processEvents(int milliseconds = 0);
// Lets the event loop run until `condition` holds, at most `timeoutMilliseconds`;
// returns whether it holds. Use it instead of a fixed wait wherever there is
// something to wait for.
bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

// A process of this machine as /proc/<pid>/stat tells: its state letter
// ('R', 'S', 'T' when stopped, 'Z' when ended and waiting to be reaped, ...),
// 0 when there is no such process.
char processState(pid_t pid);
// Whether it has ended (also when it waits, a zombie, to be reaped).
bool processGone(pid_t pid);
// Whether it is stopped (SIGSTOP).
bool processStopped(pid_t pid);

// Records every widget paint of the application while it lives: how often
// each object was painted and the region it painted. For tests that a change
// repaints what changed and nothing else (on an exposed window).
class PaintRecorder : public QObject {
public:
    PaintRecorder();
    ~PaintRecorder() override;
    void stop();  // records nothing more
    std::map<QObject*, int> painted;       // paint events per object
    std::map<QObject*, QRegion> regions;   // the region each object painted

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

// UTF-8 <-> GBK shorthands for assertions.
std::string g(const std::string& utf8);  // to GBK
std::string u(const std::string& gbk);   // to UTF-8

// The host's exports as the module binds them: by library file name and the
// export's name and signature in the host API. A missing one fails the running
// test and leaves `complete` false. Each test's fixture lists the exports it
// drives as members: `hostapi::Pointer<hostapi::外部接口_信息框> box = bind<hostapi::外部接口_信息框>("svc_common");`
// Header only: a test program that uses it links platform_loader; the others
// keep the host libraries unloaded until they load them themselves.
class HostExports {
public:
    bool complete = true;
    template <typename Export>
    hostapi::Pointer<Export> bind(const char* library) {
        std::string why;
        void* address = loader::findExport(library, Export::kName, &why);
        if (!address) {
            complete = false;
            ADD_FAILURE() << u(why);
        }
        return reinterpret_cast<hostapi::Pointer<Export>>(address);
    }
};

}  // namespace testsupport
