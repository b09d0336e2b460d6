/*
 * Gives tests a throwaway database, a handle on a test cluster, recorders for message boxes, trace
 * lines and paints, and a driver for modal windows. Problems are mostly reported through
 * ADD_FAILURE while the helper returns an empty or null value, so a test runs on after a failed
 * helper unless it checks. SQL and texts are UTF-8 on the test's side and GBK on the connection,
 * and the conversion happens here at the edge. Environment variables, the window action queue, the
 * installed message box recorder and the loaded module are shared by the whole process. A window
 * action has to be queued before the call that opens its window, because that call may block in a
 * nested event loop.
 */
#include "tests/support/support.h"

#include "hostapp/database/database.h"
#include "platform/text/gbk.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <random>
#include <sstream>
#include <pwd.h>
#include <unistd.h>

namespace testsupport {
namespace {

// An unset variable and one set to nothing both come back as "", so callers test with empty().
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Goes by the effective user id, and falls back to "root" when that id has no passwd entry.
std::string osUser() {
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_name ? entry->pw_name : "root";
}

// When no server is configured the address comes back with the database name alone; the failure is
// already recorded by then, and the caller still gets a value to go on with.
hostdb::ServerAddress testServer(const std::string& database, const std::string& socket = "") {
    hostdb::ServerAddress address;
    address.database = database;
    if (!socket.empty()) {  // a cluster node: the OS user logs in over its socket
        address.socket = socket;
        address.user = osUser();
        return address;
    }
    const char* testSocket = std::getenv("OA_TEST_SOCKET");
    if (!testSocket || !*testSocket) {
        ADD_FAILURE() << "OA_TEST_SOCKET is not set: run the tests through tools/test";
        return address;
    }
    address.socket = testSocket;
    address.user = "root";
    return address;
}

// The counter separates names within a process, the pid separates processes running side by side,
// and the salt, drawn once per process, separates a later process that gets the same pid. With pid
// 4321 and salt 777, "t_" gives t_4321_777_0, then t_4321_777_1.
std::string uniqueName(const char* prefix) {
    static std::atomic<int> counter{0};
    static const unsigned salt = std::random_device{}() % 100000;
    std::ostringstream name;
    name << prefix << getpid() << "_" << salt << "_" << counter++;
    return name.str();
}

// Takes GBK SQL and returns the fields as raw bytes. A failed query, a statement without a result
// set and an empty result all return no rows; only the first is recorded as a failure here. A NULL
// field becomes "".
std::vector<std::vector<std::string>> runQuery(MYSQL* connection, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << "query failed: " << mysql_error(connection) << "\n  " << gbk::toUtf8(sql);
        return rows;
    }
    // Fetches the whole result at once, which leaves the connection free for the next statement.
    // It is null for a statement such as INSERT that has no result set.
    MYSQL_RES* result = mysql_store_result(connection);
    if (!result) return rows;
    const unsigned n = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths belong to the row just fetched, so they are asked for again in each round.
        // Using them keeps fields that contain zero bytes whole.
        unsigned long* lengths = mysql_fetch_lengths(result);
        std::vector<std::string> r;
        for (unsigned i = 0; i < n; ++i) r.emplace_back(row[i] ? std::string(row[i], lengths[i]) : std::string());
        rows.push_back(std::move(r));
    }
    mysql_free_result(result);
    return rows;
}

}  // namespace

// ---------------------------------------------------------------- cluster

namespace cluster {

// Checks only the folder and the host list; the port and the password are taken as given by the
// functions that use them.
bool available() {
    if (!environment("OA_TEST_CLUSTER_DIR").empty() && !environment("OA_TEST_CLUSTER_HOSTS").empty()) return true;
    ADD_FAILURE() << "no test cluster: run the tests through tools/test (or leave the cluster tests out with "
                     "ctest -LE cluster)";
    return false;
}

std::string socket(int node) { return environment("OA_TEST_CLUSTER_DIR") + "/node" + std::to_string(node) + "/mysql.sock"; }

// The variable holds a base that the node number is added to: with a base of 4000, node 2 listens
// on 4002.
unsigned port(int node) {
    return static_cast<unsigned>(std::atoi(environment("OA_TEST_CLUSTER_PORT").c_str()) + node);
}

std::string hosts() { return environment("OA_TEST_CLUSTER_HOSTS"); }
std::string tcpUser() { return "oa"; }
std::string tcpPassword() { return environment("OA_TEST_CLUSTER_PASSWORD"); }

// Runs the script through the shell. The arguments stand unquoted so that "kill 1" arrives as two
// words, followed by the cluster folder as the last one; the folder is in single quotes and so
// must not contain one. Error output is merged in, to appear in the failure message.
bool tool(const std::string& arguments) {
    const std::string command = "OA_CLUSTER_PORT=" + environment("OA_TEST_CLUSTER_PORT") + " '" OA_SOURCE_DIR
                                "/tools/cluster' " + arguments + " '" + environment("OA_TEST_CLUSTER_DIR") + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        // The output has been read to its end before this, so the script cannot hang on a full
        // pipe. pclose gives the wait status, which is 0 only for a normal exit with code 0.
        if (pclose(pipe) == 0) return true;
    }
    ADD_FAILURE() << "tools/cluster " << arguments << " failed:\n" << output;
    return false;
}

// Asks again every 200 ms. Running out of time only returns false and records no failure, so the
// caller must check the result. The limit is looked at before each round, so 0 seconds asks
// nothing.
bool waitForPrimary(int node, bool primary, int seconds) {
    // Opens a connection of its own for each variable, so a node that went down or came back
    // between two questions is seen as it is now. The value is "" when the node cannot be reached
    // or does not know the variable.
    auto status = [node](const char* name) {
        std::string value;
        const char* user = std::getenv("USER");
        MYSQL* mysql = mysql_init(nullptr);
        if (mysql_real_connect(mysql, "localhost", user && *user ? user : "root", nullptr, nullptr, 0,
                               socket(node).c_str(), 0) &&
            mysql_query(mysql, (std::string("SHOW STATUS LIKE '") + name + "'").c_str()) == 0) {
            if (MYSQL_RES* r = mysql_store_result(mysql)) {
                if (MYSQL_ROW row = mysql_fetch_row(r); row && row[1]) value = row[1];
                mysql_free_result(r);
            }
        }
        // Also needed after a failed connect, since the handle from mysql_init is freed only here.
        mysql_close(mysql);
        return value;
    };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < seconds * 1000LL) {
        const std::string cluster = status("wsrep_cluster_status"), state = status("wsrep_local_state_comment");
        // Having left the Primary component must be said by the node itself: "non-Primary" counts,
        // while "" from a node that does not answer keeps the wait going. For the other direction
        // "Primary" alone is not enough, because a node still catching up is not yet "Synced".
        if (primary ? cluster == "Primary" && state == "Synced" : !cluster.empty() && cluster != "Primary") return true;
        usleep(200 * 1000);
    }
    return false;
}

}  // namespace cluster

// ---------------------------------------------------------------- TestDatabase

TestDatabase::TestDatabase() : TestDatabase(Options{}) {}

// The steps build on each other, so a failed connection or schema ends the setup early. After a
// schema failure connection_ stays set, and the destructor still drops whatever was created.
TestDatabase::TestDatabase(const Options& options)
    : name_(uniqueName("t_")), socket_(options.socket), moreSockets_(options.moreSockets) {
    std::string error;
    hostdb::ServerAddress address = testServer(name_, socket_);
    for (const std::string& socket : moreSockets_) address.moreNodes.push_back({"", 0, socket});
    connection_ = hostdb::connect(address, &error);
    if (!connection_) {
        ADD_FAILURE() << "cannot connect to the test server: " << gbk::toUtf8(error);
        return;
    }
    if (!hostdb::createSchema(connection_, &error) || !hostdb::seedHostData(connection_, &error)) {
        ADD_FAILURE() << "cannot create the host schema: " << gbk::toUtf8(error);
        return;
    }
    if (options.demoData &&
        !hostdb::fillDemoData(connection_, {options.categories, options.staff, options.entries}, &error)) {
        ADD_FAILURE() << "cannot fill demo data: " << gbk::toUtf8(error);
    }
    // As oa-host does on every server it may change.
    const hostdb::ListAdditions refused = hostdb::addListAdditions(connection_);
    // Each member holds the error text of one addition and is empty when that one worked. The
    // three are checked apart, so that one refusal does not hide another.
    if (!refused.changeCounters.empty())
        ADD_FAILURE() << "cannot add the change counters: " << gbk::toUtf8(refused.changeCounters);
    if (!refused.dateOrder.empty()) ADD_FAILURE() << "cannot add the date order: " << gbk::toUtf8(refused.dateOrder);
    if (!refused.entryLinks.empty())
        ADD_FAILURE() << "cannot add the series trigger: " << gbk::toUtf8(refused.entryLinks);
    if (!hostdb::setRights(connection_, "demo", "001", "02,03,04,05", &error))
        ADD_FAILURE() << "cannot grant rights: " << gbk::toUtf8(error);
    // Has to come last: the highest id now in the log becomes the starting point of takeLog, which
    // keeps rows written during the setup out of the test's view. COALESCE turns the NULL of an
    // empty table into 0.
    const auto last = runQuery(connection_, "SELECT COALESCE(MAX(id), 0) FROM host_change_log");
    if (!last.empty()) lastLogId_ = std::atoll(last[0][0].c_str());
}

TestDatabase::~TestDatabase() {
    // The other connections go first, because a transaction left open on one of them could hold a
    // lock on a table and make the DROP wait.
    for (MYSQL* other : others_) hostdb::disconnect(other);
    if (connection_) {
        const std::string drop = "DROP DATABASE IF EXISTS `" + name_ + "`";
        mysql_real_query(connection_, drop.data(), drop.size());
        hostdb::disconnect(connection_);
    }
}

// The TestDatabase owns the connection, so the caller must not close it. It is opened without the
// further cluster nodes, on the first socket alone.
MYSQL* TestDatabase::openAnotherConnection() {
    std::string error;
    MYSQL* other = hostdb::connect(testServer(name_, socket_), &error);
    if (!other) {
        ADD_FAILURE() << "cannot open a second connection: " << gbk::toUtf8(error);
        return nullptr;
    }
    others_.push_back(other);
    return other;
}

void TestDatabase::exec(const std::string& sqlUtf8) { execGbk(gbk::fromUtf8(sqlUtf8)); }

void TestDatabase::execGbk(const std::string& sqlGbk) {
    if (mysql_real_query(connection_, sqlGbk.data(), sqlGbk.size()) != 0) {
        ADD_FAILURE() << "statement failed: " << mysql_error(connection_) << "\n  " << gbk::toUtf8(sqlGbk);
        return;
    }
    // A statement that yields rows must have them collected, or the next command on this
    // connection fails as out of sync.
    if (MYSQL_RES* r = mysql_store_result(connection_)) mysql_free_result(r);
}

std::vector<std::vector<std::string>> TestDatabase::query(const std::string& sqlUtf8) {
    auto rows = queryGbk(gbk::fromUtf8(sqlUtf8));
    for (auto& row : rows)
        for (auto& field : row) field = gbk::toUtf8(field);
    return rows;
}

std::vector<std::vector<std::string>> TestDatabase::queryGbk(const std::string& sqlGbk) {
    return runQuery(connection_, sqlGbk);
}

// The staff number is pasted between quotes as it is, so it must not contain one. A NULL field and
// an empty one look the same in the line.
std::vector<std::string> TestDatabase::entriesOf(const std::string& staffNumber) {
    std::vector<std::string> lines;
    for (const auto& row : query("SELECT `日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,"
                                 "`是否关注` FROM zg_rc WHERE `职工编号`='" + staffNumber + "'")) {
        std::string line;
        for (const std::string& field : row) line += field + "|";
        lines.push_back(line);
    }
    // The query sets no order, so sorting makes two sets of entries comparable however they were
    // stored. Equal entries stay in as separate lines.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// "" can mean no row, a NULL, an empty text or a failed query; the last of these also fails the
// test.
std::string TestDatabase::scalar(const std::string& sqlUtf8) {
    const auto rows = query(sqlUtf8);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

std::vector<TestDatabase::LogRow> TestDatabase::takeLog() {
    std::vector<LogRow> log;
    const auto rows = queryGbk("SELECT id, employee_number, module_code, operation_code, detail FROM host_change_log "
                               "WHERE id > " + std::to_string(lastLogId_) + " ORDER BY id");
    for (const auto& r : rows) {
        // The rows come in ascending id order, so this ends on the highest one. From 7, with new
        // rows 8 and 9, it ends at 9 and the next call asks for ids above 9; without new rows it
        // stays.
        lastLogId_ = std::atoll(r[0].c_str());
        log.push_back({gbk::toUtf8(r[1]), gbk::toUtf8(r[2]), gbk::toUtf8(r[3]), gbk::toUtf8(r[4])});
    }
    return log;
}

// Shares its position with takeLog, so rows taken through one are not seen again through the
// other.
std::vector<std::string> TestDatabase::takeLogLines() {
    std::vector<std::string> lines;
    for (const LogRow& row : takeLog()) lines.push_back(row.operationCode + " " + row.detail);
    return lines;
}

// An unknown code gives an empty text, to which the extra text is still added after a line break.
std::string TestDatabase::messageText(const std::string& code, const std::string& extra) {
    const std::string text =
        scalar("SELECT text FROM host_messages WHERE message_code = '" + code + "'");
    return extra.empty() ? text : text + "\n" + extra;
}

// ---------------------------------------------------------------- TraceFile

TraceFile::TraceFile() {
    // The file is created at once, so it exists and is empty before the first trace line.
    // OA_HOST_TRACE holds one path for the whole process, so only one TraceFile should live at a
    // time.
    path_ = "/tmp/" + uniqueName("oa-trace-") + ".log";
    std::ofstream(path_, std::ios::trunc).close();
    setenv("OA_HOST_TRACE", path_.c_str(), 1);
}

TraceFile::~TraceFile() {
    unsetenv("OA_HOST_TRACE");
    std::remove(path_.c_str());
}

// Reads the whole file again on every call. Lines and fields are split on the raw GBK bytes, which
// works because the second byte of a GBK character is at least 0x40 and so can never be a tab or a
// line feed.
std::vector<TraceFile::Line> TraceFile::lines() const {
    std::vector<Line> lines;
    std::ifstream in(path_, std::ios::binary);
    std::string raw;
    while (std::getline(in, raw)) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;) {
            auto tab = raw.find('\t', start);
            parts.push_back(raw.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // Makes the four accesses below valid for every line: "a", "b" and "c" between tabs get an
        // empty fourth field, and fields past the fourth are dropped.
        parts.resize(4);
        lines.push_back({parts[0], gbk::toUtf8(parts[1]), gbk::toUtf8(parts[2]), gbk::toUtf8(parts[3])});
    }
    return lines;
}

std::vector<TraceFile::Line> TraceFile::take() {
    auto all = lines();
    // The min covers a file that has become shorter: after 5 lines taken and 2 left, the range is
    // empty instead of starting past the end, and taken_ goes back to 2.
    std::vector<Line> fresh(all.begin() + static_cast<long>(std::min(taken_, all.size())), all.end());
    taken_ = all.size();
    return fresh;
}

std::vector<std::string> TraceFile::takeSiteCodes() {
    std::vector<std::string> codes;
    for (const auto& line : take()) codes.push_back(line.siteCode);
    return codes;
}

// ---------------------------------------------------------------- MessageRecorder

MessageRecorder::MessageRecorder() {
    // The callback keeps a pointer to this object, so the destructor has to replace it. With one
    // answer queued, the first box gets that answer and the second gets the default.
    ui::setMessageBoxRecorder([this](const ui::MessageBoxCall& call) {
        boxes_.push_back({gbk::toUtf8(call.text), gbk::toUtf8(call.caption), call.icon, call.buttons});
        if (!answers_.empty()) {
            int answer = answers_.front();
            answers_.pop_front();
            return answer;
        }
        return default_;
    });
}

// Puts the failing recorder in place, not whichever was there before, so an outer MessageRecorder
// does not resume after an inner one ends.
MessageRecorder::~MessageRecorder() { failOnUnexpectedMessageBoxes(); }

void failOnUnexpectedMessageBoxes() {
    ui::setMessageBoxRecorder([](const ui::MessageBoxCall& call) {
        ADD_FAILURE() << "unexpected message box: " << gbk::toUtf8(call.caption) << ": " << gbk::toUtf8(call.text);
        switch (call.buttons) {
        case ui::Buttons::Ok: return static_cast<int>(ui::kOk);
        case ui::Buttons::YesNo: return static_cast<int>(ui::kNo);
        default: return static_cast<int>(ui::kCancel);
        }
    });
}

// Only the recorded boxes are emptied; queued answers and the default stay in force.
std::vector<MessageRecorder::Box> MessageRecorder::take() {
    std::vector<Box> taken;
    taken.swap(boxes_);
    return taken;
}

std::vector<std::string> MessageRecorder::takeTexts() {
    std::vector<std::string> texts;
    for (const Box& box : take()) texts.push_back(box.text);
    return texts;
}

// ---------------------------------------------------------------- Module

std::string buildLibraryFolder() {
    const char* folder = std::getenv("OA_BUILD_LIB");
    return folder && *folder ? std::string(folder) : std::string(OA_BUILD_LIB_DIR);
}

// Found relative to the library folder, so it follows OA_BUILD_LIB: /x/lib leads to
// /x/lib/../bin/oa-host.
QString hostProgram() { return QString::fromStdString(buildLibraryFolder() + "/../bin/oa-host"); }

HostRun finishHost(QProcess& process) {
    HostRun run;
    // A process that was never started also lands here, since there is nothing to wait for.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "oa-host did not end";
        process.kill();
        // Waits for the killed process to be reaped, so that the caller's QProcess is not
        // destroyed while it still runs.
        process.waitForFinished();
        return run;
    }
    // exitCode means something only after a normal exit: an exit with 3 gives 3, while death by a
    // signal gives -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// A library that cannot be loaded leaves `loaded` false, so each later call tries again and fails
// its own test too. Pointers that were not found stay null in the result. The library is never
// closed, which keeps the pointers valid until the process ends.
const Module& module() {
    static Module m;
    static bool loaded = false;
    if (loaded) return m;
    const std::string path = buildLibraryFolder() + "/lib008_02.so";
    // RTLD_NOW makes an unresolved symbol show up here in dlerror instead of at some later call,
    // and RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        ADD_FAILURE() << "cannot load the module: " << dlerror();
        return m;
    }
    // The argument only carries the export's type, from which both the symbol name and the
    // function pointer type are taken.
    auto find = [library]<typename Export>(Export) {
        return reinterpret_cast<hostapi::Pointer<Export>>(dlsym(library, Export::kName));
    };
    m.callDll = find(hostapi::外部接口_调用dll{});
    m.openScheduleManagement = find(hostapi::外部接口_日程后台管理{});
    m.moduleInfo = find(hostapi::系统接口_取版本信息{});
    m.interfaceInfo = find(hostapi::系统接口_取接口信息{});
    if (!m.callDll || !m.openScheduleManagement || !m.moduleInfo || !m.interfaceInfo)
        ADD_FAILURE() << "the module lacks one of its four exports";
    loaded = true;
    return m;
}

// ---------------------------------------------------------------- windows

namespace {
struct WindowAction {
    std::string objectName;
    std::function<void(QWidget*)> action;
};
std::deque<WindowAction>& windowActions() {
    static std::deque<WindowAction> queue;
    return queue;
}
// True while a poll timer is pending, so that queuing several actions starts a single chain of
// timers.
bool polling = false;

// Each poll is a fresh single-shot timer, so that polling goes on inside the
// nested event loop of a modal window that an action opens.
void poll() {
    auto& queue = windowActions();
    if (queue.empty()) {
        polling = false;
        return;
    }
    QTimer::singleShot(15, poll);
    const QString name = QString::fromUtf8(queue.front().objectName.c_str());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            // The action leaves the queue before it runs. A nested poll then sees the next action
            // instead of running this one twice, and the action may queue more itself.
            auto action = std::move(queue.front().action);
            queue.pop_front();
            action(w);
            // One action per poll: it may have closed or deleted windows that are still in the
            // list being walked.
            return;
        }
    }
}

// A modal window that no queued action is waiting for would keep a broken
// test waiting for a user until CTest's time limit; after a minute it fails
// the test and is closed.
void watchModalWindows() {
    static int stuckSeconds = 0;
    QWidget* modal = QApplication::activeModalWidget();
    // Only the front action counts, because poll looks for no other; a window named further back
    // in the queue is not yet awaited.
    const bool awaited = modal && !windowActions().empty() &&
                         modal->objectName() == QString::fromUtf8(windowActions().front().objectName.c_str());
    if (!modal || awaited) {
        stuckSeconds = 0;
        return;
    }
    // One call comes per second, so the 60th in a row without a break goes on to fail the test.
    // The count is not tied to one window: it goes on when another unawaited one takes over
    // between two ticks.
    if (++stuckSeconds < 60) return;
    stuckSeconds = 0;
    ADD_FAILURE() << "the modal window " << modal->objectName().toStdString()
                  << " stayed open for a minute with no test action for it; closing it";
    modal->close();
}
}  // namespace

void installModalWindowWatch() {
    // Needs an existing QApplication, which owns the timer and deletes it. Being a timer, it also
    // fires inside the event loop of the modal window it watches.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, watchModalWindows);
    timer->start(1000);
}

void whenWindowShown(const char* objectName, std::function<void(QWidget*)> action) {
    windowActions().push_back({objectName, std::move(action)});
    if (!polling) {
        polling = true;
        QTimer::singleShot(15, poll);
    }
}

int pendingWindowActions() {
    const int n = static_cast<int>(windowActions().size());
    // A poll that is still scheduled finds the queue empty and clears `polling`, after which
    // whenWindowShown starts a new chain.
    windowActions().clear();
    return n;
}

void openBrowserListing(TestDatabase& db, long long staffId, int year, int monthIndex,
                        const std::function<void(QWidget*)>& action) {
    bool shown = false;
    // The lambda holds references to locals of this function. The code counts on
    // openScheduleManagement returning only once the window has closed, which is also why `shown`
    // can be read right after it.
    whenWindowShown("BrowserWindow", [&](QWidget* w) {
        shown = true;
        QTreeWidget* staffList = findControl<QTreeWidget>(w, "超级列表框_职工列表");
        for (int row = 0; row < ui::reportlist::rowCount(staffList); ++row)
            if (ui::reportlist::rowValue(staffList, row) == staffId) ui::reportlist::setCurrentRow(staffList, row);
        // The year is set before the month, so that it is in place when the month's signal is
        // sent.
        findControl<QSpinBox>(w, "编辑框_年份")->setValue(year);
        auto* month = findControl<QComboBox>(w, "组合框_月份");
        month->setCurrentIndex(monthIndex);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
        // sent by hand.
        emit month->activated(monthIndex);
        action(w);
        w->close();
    });
    module().openScheduleManagement(db.handle(), "demo", "001");
    EXPECT_TRUE(shown) << "the BrowserWindow did not open";
}

// Searches all descendants, not just direct children. A null window fails like a missing control.
// The typed overload returns null without a further message when the control exists but has
// another type.
QWidget* findControl(QWidget* window, const char* name) {
    QWidget* found = window ? window->findChild<QWidget*>(QString::fromUtf8(name)) : nullptr;
    if (!found) ADD_FAILURE() << "no control named " << name;
    return found;
}

void processEvents(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do {
        // processEvents leaves out objects waiting after deleteLater when it is called outside a
        // nested loop, so their deletion is sent explicitly. The do loop makes one such round even
        // for 0 milliseconds.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (timer.elapsed() < milliseconds);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events, even with a timeout of 0.
    while (!condition()) {
        if (timer.elapsed() >= timeoutMilliseconds) return false;
        processEvents(10);
    }
    return true;
}

char processState(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    // "pid (name) S ...": the name may hold blanks and parentheses.
    const QByteArray text = stat.readAll();
    // For "42 (a) b) S 1" the last parenthesis is at index 8 and the state at 10, 'S'; the first
    // one, at 5, would lead to 'b'. The length check covers a process that vanished between open
    // and read.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text[close + 2] : 0;
}

bool processGone(pid_t pid) {
    const char state = processState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

// 'T' alone counts; a process held by a tracer shows a small 't' and does not.
bool processStopped(pid_t pid) { return processState(pid) == 'T'; }

long long TestDatabase::addStaff(const std::string& number, const std::string& name, const std::string& sex,
                                 const std::string& department) {
    const std::string quoted = "'" + number + "','" + name + "','" + sex + "','" + department + "'";
    exec("insert into personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) values (" + quoted + ")");
    // last_insert_id() is kept per connection, so it must be asked on the one that did the insert,
    // before any other insert there.
    return std::stoll(scalar("select last_insert_id()"));
}

ConfigFolder::ConfigFolder() {
    // The value is copied because setenv may invalidate the pointer. Leaving earlier_ without a
    // value records that the variable was unset, which the destructor treats differently from an
    // empty one.
    if (const char* earlier = std::getenv("XDG_CONFIG_HOME")) earlier_ = earlier;
    if (folder_.isValid()) setenv("XDG_CONFIG_HOME", folder_.path().toLocal8Bit().constData(), 1);
}

ConfigFolder::~ConfigFolder() {
    if (earlier_) setenv("XDG_CONFIG_HOME", earlier_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

std::string hexDump(const std::string& bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes are taken as unsigned, since a negative char would give a negative index. 0xE4
    // splits into 14 and 4, "e4".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string g(const std::string& utf8) { return gbk::fromUtf8(utf8); }
std::string u(const std::string& text) { return gbk::toUtf8(text); }

std::string shownText(const QWidget* control) {
    // The const_cast is there because the Qt call takes a non-const object. A missing control
    // gives a text of its own, which cannot be mistaken for an empty label.
    QAccessibleInterface* shown = control ? QAccessible::queryAccessibleInterface(const_cast<QWidget*>(control)) : nullptr;
    return shown ? shown->text(QAccessible::Name).toStdString() : std::string("(no control)");
}

// A filter on the application object sees the events of every widget before the widget does.
PaintRecorder::PaintRecorder() { qApp->installEventFilter(this); }

PaintRecorder::~PaintRecorder() { stop(); }

void PaintRecorder::stop() {
    // qApp is null once the application is gone, which a recorder that outlives it would meet.
    // Removing the filter twice does nothing, so the destructor may follow an explicit stop().
    if (qApp) qApp->removeEventFilter(this);
}

bool PaintRecorder::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++painted[object];
        // Regions are united: painting the same area twice raises the count to 2 but leaves the
        // region as it was. The objects serve only as keys and are not dereferenced, so an entry
        // may outlast its widget.
        regions[object] += static_cast<QPaintEvent*>(event)->region();
    }
    // Returning true would swallow the event, and the widget would not be painted.
    return false;
}

}  // namespace testsupport
