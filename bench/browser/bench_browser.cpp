// The BrowserWindow through the real module (lib008_02.so loaded by file name,
// as the host loads it) and the real host libraries, against floors measured
// in the same run: the least work that gives the user the same screen, done by
// a bare client (the MySQL C API on a connection of its own):
//   - start-up with 5,000 staff in 300 departments, against AllStaff, one
//     department lookup per distinct department and a plain QTreeWidget
//     filled with the same rows; and the statements of a second start-up on
//     unchanged data (recorded by interposing the client library's query
//     functions), which must hold no full count;
//   - over 1,000,000 entries: a fuzzy search and a search with an empty box,
//     each against one COUNT(*) of its statement and its first page (LIMIT
//     20), another connection changing one entry before every round so that
//     no remembered count is measured; 下页 on each result against the page
//     alone; the memory before and after the empty-box search; a month
//     listing of one staff member against its count and first page.
//   Every timed click runs to the first paint of the list's viewport on the
//   exposed window (an event filter on it); the floors put the same cells
//   into a plain QTreeWidget of the same size and paint it once.
// Prints each figure as a ratio; fails nothing.
//
//   source tools/db-server.sh; db_start /tmp/db-bench
//   QT_QPA_PLATFORM=offscreen build/bin/bench_browser [entries=1000000] [rounds=5]
#include "hostapi/host_api.h"
#include "bench/support/bench_support.h"
#include "hostapp/database/database.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <dlfcn.h>
#include <mysql.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QWindow>
#include <QComboBox>
#include <QSpinBox>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::Clock;
using bench::connectTo;
using bench::fail;
using bench::msSince;
using bench::peakResidentKb;
using OpenFunction = hostapi::Pointer<hostapi::外部接口_日程后台管理>;

// Runs a statement, stores its result and reads every field, as a client that
// shows the rows would.
std::size_t runAndRead(MYSQL* db, const std::string& statement) {
    if (mysql_real_query(db, statement.data(), statement.size()) != 0)
        fail(gbk::toUtf8(std::string(mysql_error(db)) + " in: " + statement));
    std::size_t bytes = 0;
    if (MYSQL_RES* r = mysql_store_result(db)) {
        const unsigned fields = mysql_num_fields(r);
        while (MYSQL_ROW row = mysql_fetch_row(r)) {
            unsigned long* lengths = mysql_fetch_lengths(r);
            for (unsigned i = 0; i < fields; ++i) bytes += row[i] ? lengths[i] : 0;
        }
        mysql_free_result(r);
    }
    return bytes;
}

// Statements sent on the watched connection, recorded by the interposed
// mysql_real_query and mysql_query below (the module and the host libraries
// resolve both to this program's definitions).
MYSQL* watchedConnection = nullptr;
std::vector<std::string>* recorded = nullptr;
bool insideQuery = false;

void record(MYSQL* db, const char* statement, unsigned long length) {
    if (recorded && db == watchedConnection && !insideQuery) recorded->emplace_back(statement, length);
}

// The statements sent on one connection while `action` ran.
std::vector<std::string> capture(MYSQL* watched, const std::function<void()>& action) {
    std::vector<std::string> statements;
    watchedConnection = watched;
    recorded = &statements;
    action();
    recorded = nullptr;
    watchedConnection = nullptr;
    return statements;
}

// Where the module's time goes: the statements it sent, replayed one by one
// on the bare connection, each with its time; a run of statements that begin
// alike (the name lookups, the log rows) is one line.
void replay(MYSQL* bare, const std::vector<std::string>& sent) {
    double replayed = 0;
    std::string runStart;
    int runLength = 0;
    double runMs = 0;
    auto flush = [&] {
        std::replace(runStart.begin(), runStart.end(), '\n', ' ');
        // Cut by whole GBK characters before the text is converted.
        const std::string shown = gbk::toUtf8(std::string(gbk::prefixWithin(runStart, 80)));
        if (runLength == 1)
            std::printf("      %7.2f ms  %s\n", runMs, shown.c_str());
        else if (runLength > 1)
            std::printf("      %7.2f ms  %d x %s\n", runMs, runLength, shown.c_str());
        runLength = 0;
        runMs = 0;
    };
    for (const std::string& statement : sent) {
        const auto start = Clock::now();
        runAndRead(bare, statement);
        const double ms = msSince(start);
        replayed += ms;
        if (runLength > 0 && statement.compare(0, 40, runStart, 0, 40) != 0) flush();
        if (runLength == 0) runStart = statement;
        ++runLength;
        runMs += ms;
    }
    flush();
    std::printf("    %zu statements, replayed %.2f ms\n", sent.size(), replayed);
}

QWidget* browserWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "BrowserWindow" && w->isVisible()) return w;
    return nullptr;
}

// Opens the BrowserWindow through the module and runs `inside` once its modal
// loop runs (start-up is complete by then); returns the milliseconds from the
// call to that moment.
double openAndRun(OpenFunction open, MYSQL* db, const std::function<void(QWidget*)>& inside) {
    double shownAfter = -1;
    const auto start = Clock::now();
    QTimer::singleShot(0, [&] {
        shownAfter = msSince(start);
        QWidget* w = browserWindow();
        if (!w) fail("the BrowserWindow did not open");
        inside(w);
        w->close();
    });
    open(reinterpret_cast<std::intptr_t>(db), "demo", "001");
    if (shownAfter < 0) fail("the BrowserWindow closed before its loop ran");
    return shownAfter;
}

// A paint of a widget, seen by an event filter on it: a timed click ends when
// the event loop has run the paint pass that painted the list's viewport on
// an exposed window, which is when the user sees the new rows.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* watched) : watched_(watched) { watched_->installEventFilter(this); }
    ~PaintWatch() override {
        if (watched_) watched_->removeEventFilter(this);
    }
    // Runs the event loop until the watched widget was painted.
    void waitForPaint() {
        QElapsedTimer waited;
        waited.start();
        while (!painted_) {
            if (waited.elapsed() > 10000) fail("the list was not painted within 10 s");
            QApplication::processEvents(QEventLoop::AllEvents);
        }
        painted_ = false;
    }
    void reset() { painted_ = false; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == watched_ && event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    QPointer<QWidget> watched_;
    bool painted_ = false;
};

// Which widgets paint in the passes after `action` (until the watched one
// has): the repaint a click causes, by class and name.
std::string paintedBy(PaintWatch& watch, const std::function<void()>& action) {
    struct Counter : QObject {
        std::map<std::string, std::pair<int, QRect>> painted;  // times, the area painted
        bool eventFilter(QObject* object, QEvent* event) override {
            if (event->type() == QEvent::Paint && object->isWidgetType()) {
                std::string name = object->metaObject()->className();
                const QString objectName = object->objectName();
                if (!objectName.isEmpty()) name += " " + objectName.toStdString();
                else if (object->parent() && !object->parent()->objectName().isEmpty())
                    name += " in " + object->parent()->objectName().toStdString();
                auto& [times, area] = painted[name];
                ++times;
                area |= static_cast<QPaintEvent*>(event)->rect();
            }
            return false;
        }
    } counter;
    QApplication::instance()->installEventFilter(&counter);
    action();
    watch.waitForPaint();
    QApplication::instance()->removeEventFilter(&counter);
    std::string text;
    for (const auto& [name, painted] : counter.painted)
        text += (text.empty() ? "" : ", ") + name + (painted.first > 1 ? " x" + std::to_string(painted.first) : "") +
                " " + std::to_string(painted.second.width()) + "x" + std::to_string(painted.second.height());
    return text;
}

// Waits until the window is exposed and has been painted once.
void waitUntilExposed(QWidget* window, QWidget* painted) {
    QElapsedTimer waited;
    waited.start();
    window->show();
    while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        if (waited.elapsed() > 10000) fail("the window was not exposed within 10 s");
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    PaintWatch watch(painted);
    painted->update();
    watch.waitForPaint();
}

// The floor's list: a plain QTreeWidget of the same size and font as the
// module's, in a window of its own, exposed; each page's rows are put in and
// painted once. It shows the cells the module's list shows: the columns that
// list has when the page is shown (their number and widths), each holding
// the result field that list's column shows, so that both paint the same
// cells; a plain list of fewer columns would paint less than the user sees.
class PlainList {
public:
    explicit PlainList(const QTreeWidget* like) : like_(like) {
        window_.resize(like->size());
        tree_ = new QTreeWidget(&window_);
        tree_->resize(like->size());
        tree_->setFont(like->font());
        tree_->setRootIsDecorated(false);
        tree_->setUniformRowHeights(true);
        waitUntilExposed(&window_, tree_->viewport());
        watch_ = std::make_unique<PaintWatch>(tree_->viewport());
    }
    // The rows of a stored result put in as texts (GBK to Qt) and painted.
    void show(MYSQL_RES* result) {
        const unsigned fields = mysql_num_fields(result);
        const MYSQL_FIELD* names = mysql_fetch_fields(result);
        const int columns = like_->columnCount();
        if (tree_->columnCount() != columns) tree_->setColumnCount(columns);
        std::vector<int> shown(std::size_t(columns), -1);  // the result field of each column
        for (int c = 0; c < columns; ++c) {
            if (tree_->columnWidth(c) != like_->columnWidth(c)) tree_->setColumnWidth(c, like_->columnWidth(c));
            const std::string field = ui::reportlist::columnField(like_, c);
            for (unsigned i = 0; i < fields && shown[std::size_t(c)] < 0; ++i)
                if (field == names[i].name) shown[std::size_t(c)] = int(i);
        }
        QList<QTreeWidgetItem*> items;
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            QStringList texts;
            for (const int i : shown) texts.append(i >= 0 && row[i] ? gbk::toQString(row[i]) : QString());
            items.append(new QTreeWidgetItem(texts));
        }
        watch_->reset();  // a paint before the new rows does not count
        tree_->clear();
        tree_->addTopLevelItems(items);
        watch_->waitForPaint();
    }
    QWidget* viewport() const { return tree_->viewport(); }

private:
    const QTreeWidget* like_;
    QWidget window_;
    QTreeWidget* tree_ = nullptr;
    std::unique_ptr<PaintWatch> watch_;
};

double median(std::vector<double> v);

// The median of 20 immediate repaints of a widget: what painting it costs.
double repaintMs(QWidget* widget) {
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        widget->repaint();
        times.push_back(msSince(start));
    }
    return median(times);
}

std::string databaseName(const char* what) { return std::string("bench_browser_") + what + "_" + std::to_string(getpid()); }

MYSQL* createDatabase(MYSQL* admin, const char* socket, const std::string& name, const hostdb::DemoSize& size) {
    runAndRead(admin, "CREATE DATABASE `" + name + "` CHARACTER SET gbk");
    MYSQL* db = connectTo(socket, name.c_str());
    std::string error;
    if (!hostdb::createSchema(db, &error) || !hostdb::seedHostData(db, &error) ||
        !hostdb::fillDemoData(db, size, &error) || !hostdb::addChangeCounters(db, &error) ||
        !hostdb::addDateOrder(db, &error) ||
        !hostdb::setRights(db, "demo", "001", "02,03,04,05", &error))
        fail(gbk::toUtf8(error));
    return db;
}

void printRatio(const char* name, double module, double floor) {
    std::printf("%s: module %.2f ms, floor %.2f ms, ratio %.2f\n", name, module, floor, floor > 0 ? module / floor : 0.0);
    std::fflush(stdout);
}

// Lists of entries show them in date order: the floor's pages are ordered
// the same way, by the sortable date column oa-host adds (addDateOrder) and
// its indexes.
const std::string kDateOrder = gbk::fromUtf8("\n ORDER BY `日志日期序`, `开始时间`, `id`");

// A page of a statement read by the bare client and shown in a plain list.
void pageShown(MYSQL* bare, PlainList& plain, const std::string& statement) {
    if (mysql_real_query(bare, statement.data(), statement.size()) != 0) fail(mysql_error(bare));
    MYSQL_RES* result = mysql_store_result(bare);
    if (!result) fail(mysql_error(bare));
    plain.show(result);
    mysql_free_result(result);
}

// Lets the event loop finish, untimed, what the last timed step left behind
// once its list was painted (a second paint pass, a deferred layout, the rest
// of the window), so that it is not billed to the step timed next.
void settle() {
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents(QEventLoop::AllEvents);
}

// The least work that shows a listing on screen: the count, the first page,
// and its rows in a plain list, painted once.
void countAndFirstPageShown(MYSQL* bare, PlainList& plain, const std::string& statement) {
    runAndRead(bare, "SELECT COUNT(*) FROM (" + statement + "\n) AS t");
    pageShown(bare, plain, statement + kDateOrder + "\n LIMIT 20");
}

// How the server reads an ordered page: each table's access, key, rows and
// extra ("Using filesort" would mean a sort of everything it matched).
void printPlan(MYSQL* bare, const char* name, const std::string& statement) {
    const std::string explain = "EXPLAIN " + statement;
    if (mysql_real_query(bare, explain.data(), explain.size()) != 0) fail(mysql_error(bare));
    MYSQL_RES* result = mysql_store_result(bare);
    if (!result) fail(mysql_error(bare));
    const unsigned fields = mysql_num_fields(result);
    MYSQL_FIELD* names = mysql_fetch_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        std::printf("    EXPLAIN %s:", name);
        for (unsigned i = 0; i < fields; ++i) {
            const std::string field = names[i].name;
            if (field == "type" || field == "key" || field == "rows" || field == "Extra")
                std::printf(" %s=%s", field.c_str(), row[i] ? gbk::toUtf8(row[i]).c_str() : "NULL");
        }
        std::printf("\n");
    }
    mysql_free_result(result);
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Resident memory now (not the peak), from /proc.
double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024.0) / 1024.0;
}

// Another user changes one entry, so that the next listing cannot use a
// remembered count.
struct OtherUser {
    MYSQL* db;
    long long next = 1;
    void changeOneRow() {
        runAndRead(db, gbk::fromUtf8("UPDATE zg_rc SET `是否关注` = IF(`是否关注` = '真', '假', '真') WHERE id = ") +
                           std::to_string(next++));
    }
};

bool isFullCount(const std::string& statement) { return statement.rfind("SELECT COUNT(*) FROM (", 0) == 0; }

// Start-up with 5,000 staff in 300 departments: from the open call to the
// window's running modal loop, against a bare client that runs AllStaff, one
// DepartmentName per distinct department and fills a plain QTreeWidget with
// the same rows. Also: a second start-up on unchanged data counts nothing in full.
void benchStartUp(OpenFunction open, MYSQL* admin, const char* socket, int rounds) {
    using namespace gbk::literals;
    const hostdb::DemoSize size{300, 5000, 30000};
    const std::string database = databaseName("start");
    std::printf("start-up: %d categories, %d staff, %d entries\n", size.categories, size.staff, size.entries);
    MYSQL* db = createDatabase(admin, socket, database, size);
    MYSQL* bare = connectTo(socket, database.c_str());

    int staffShown = 0;
    auto checkComplete = [&](QWidget* w) {
        staffShown = ui::reportlist::rowCount(ui::control<QTreeWidget>(w, "超级列表框_职工列表"));
    };
    openAndRun(open, db, checkComplete);  // the first start-up of the process: counts and remembers
    const std::vector<std::string> second = capture(db, [&] { openAndRun(open, db, checkComplete); });
    const auto fullCounts = std::count_if(second.begin(), second.end(), isFullCount);
    std::printf("  the staff list holds %d rows; a second start-up on unchanged data sends %zu statements, %ld of "
                "them full counts\n",
                staffShown, second.size(), static_cast<long>(fullCounts));

    auto floor = [&] {
        QTreeWidget plain;
        plain.setColumnCount(3);
        std::vector<std::vector<std::string>> staff;
        if (mysql_real_query(bare, "select `id`,`姓名`,`性别`,`所属部门` from personnel_file "_gbk.c_str(),
                             "select `id`,`姓名`,`性别`,`所属部门` from personnel_file "_gbk.size()) != 0)
            fail(mysql_error(bare));
        MYSQL_RES* r = mysql_store_result(bare);
        while (MYSQL_ROW row = mysql_fetch_row(r))
            staff.push_back({row[0] ? row[0] : "", row[1] ? row[1] : "", row[2] ? row[2] : "", row[3] ? row[3] : ""});
        mysql_free_result(r);
        std::map<std::string, QString> names;
        for (const auto& s : staff)
            if (!s[3].empty() && !names.count(s[3])) {
                const std::string q = "select `类别名称` from personmanage_sort where `类别编号`='"_gbk + s[3] + "'";
                if (mysql_real_query(bare, q.data(), q.size()) != 0) fail(mysql_error(bare));
                MYSQL_RES* n = mysql_store_result(bare);
                MYSQL_ROW row = mysql_fetch_row(n);
                names[s[3]] = gbk::toQString(row && row[0] ? row[0] : "");
                mysql_free_result(n);
            }
        for (const auto& s : staff) {
            auto* item = new QTreeWidgetItem(&plain);
            item->setText(0, gbk::toQString(s[1]));
            item->setText(1, s[2] == "0065" ? QStringLiteral("男") : QStringLiteral("女"));
            item->setText(2, s[3].empty() ? QString() : names[s[3]]);
            item->setData(0, Qt::UserRole, QString::fromStdString(s[0]).toLongLong());
        }
    };
    double bestModule = 1e300, bestFloor = 1e300;
    for (int round = 0; round < rounds; ++round) {
        bestModule = std::min(bestModule, openAndRun(open, db, checkComplete));
        const auto start = Clock::now();
        floor();
        bestFloor = std::min(bestFloor, msSince(start));
    }
    printRatio("  start-up to a complete state (goal 1.5)", bestModule, bestFloor);

    mysql_close(bare);
    mysql_close(db);
    runAndRead(admin, "DROP DATABASE `" + database + "`");
}

// Searches, paging and a month listing over `entries` entries.
void benchEntries(OpenFunction open, MYSQL* admin, const char* socket, int entries, int rounds) {
    using namespace gbk::literals;
    const std::string database = databaseName("search");
    MYSQL* db = createDatabase(admin, socket, database, {30, 300, 0});
    const int matching = entries * 3 / 100;
    std::printf("entries: filling %d entries, %d of them matching the fuzzy search...\n", entries, matching);
    const auto fillStart = Clock::now();
    // Entries of the demo staff in turn; every entry whose number ends in 00
    // to 02 (3 in 100) carries the searched words in its title. The change
    // counters are added afterwards, as oa-host adds them to a filled server.
    // The fill goes faster without the insert trigger; addChangeCounters puts it back.
    runAndRead(db, "DROP TRIGGER IF EXISTS host_count_zg_rc_insert");
    runAndRead(db, gbk::fromUtf8(
                       "INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
                       "`是否提醒`,`是否关注`) SELECT p.`员工编号`, CONCAT(2000 + s.seq % 7, '年', 1 + s.seq % 12, '月', "
                       "1 + s.seq % 28, '日'), '08:00', '09:30', s.seq % 2, IF(s.seq % 100 < 3, CONCAT('季度评审会', "
                       "s.seq), CONCAT('日程', s.seq)), CONCAT('内容', s.seq, '：准备会议材料并通知相关人员'), '假', '真' "
                       "FROM seq_1_to_") +
                       std::to_string(entries) +
                       gbk::fromUtf8(" s JOIN (SELECT `员工编号`, ROW_NUMBER() OVER (ORDER BY id) - 1 AS k FROM "
                                     "personnel_file) p ON p.k = s.seq % 300"));
    std::string error;
    if (!hostdb::addChangeCounters(db, &error)) fail(gbk::toUtf8(error));
    runAndRead(db, "UPDATE host_table_changes SET change_count = change_count + 1 WHERE table_name = 'zg_rc'");
    std::printf("  filled in %.1f s\n", msSince(fillStart) / 1000);
    MYSQL* bare = connectTo(socket, database.c_str());
    OtherUser other{connectTo(socket, database.c_str())};
    const std::string text = "季度评审"_gbk;
    const std::string fuzzy = "select * from `zg_rc` where `日志标题` like '%"_gbk + text +
                              "%' or `日志内容` like '%"_gbk + text + "%' or `日志日期` like '%"_gbk + text + "%'";
    const std::string all = "select * from `zg_rc`";

    openAndRun(open, db, [&](QWidget* w) {
        auto* box = ui::control<QLineEdit>(w, "编辑框_查询");
        ui::control<QCheckBox>(w, "选择框_是否模糊")->setChecked(true);
        auto* search = ui::control<ui::ImageButton>(w, "超级按钮_查询");
        auto* next = ui::control<ui::ImageButton>(w, "超级按钮_下页");
        auto* first = ui::control<ui::ImageButton>(w, "超级按钮_首页");
        auto* list = ui::control<QTreeWidget>(w, "超级列表框_列表");
        // Every timed click runs until the event loop has painted the list's
        // viewport on the exposed window: what the user waits for.
        waitUntilExposed(w, list->viewport());
        PaintWatch listPainted(list->viewport());
        auto click = [&](ui::ImageButton* button) {
            listPainted.reset();
            button->click();
            listPainted.waitForPaint();
        };
        PlainList plain(list);

        // The search button, after another user's change, against count and
        // page 1 shown in the plain list.
        auto searchRounds = [&](const char* name, const std::string& boxText, const std::string& statement) {
            box->setText(gbk::toQString(boxText));
            other.changeOneRow();
            click(search);  // warm
            std::vector<double> module, floor;
            for (int round = 0; round < rounds; ++round) {
                other.changeOneRow();
                auto start = Clock::now();
                click(search);
                module.push_back(msSince(start));
                other.changeOneRow();
                start = Clock::now();
                countAndFirstPageShown(bare, plain, statement);
                floor.push_back(msSince(start));
            }
            printRatio(name, *std::min_element(module.begin(), module.end()),
                       *std::min_element(floor.begin(), floor.end()));
            printRatio("    medians of the same rounds", median(module), median(floor));
            other.changeOneRow();
            replay(bare, capture(db, [&] { click(search); }));
        };
        // 下页 on unchanged data, each click timed to its paint, against the
        // same pages read and shown in the plain list.
        auto pagingRounds = [&](const char* name, const std::string& statement) {
            // 10 clicks a round, fewer where the result has fewer pages: a
            // 下页 on the last page changes nothing and is never painted.
            const std::string count = "SELECT COUNT(*) FROM (" + statement + "\n) AS t";
            if (mysql_real_query(bare, count.data(), count.size()) != 0) fail(mysql_error(bare));
            MYSQL_RES* counted = mysql_store_result(bare);
            MYSQL_ROW countRow = counted ? mysql_fetch_row(counted) : nullptr;
            if (!countRow || !countRow[0]) fail(mysql_error(bare));
            const long long rows = std::atoll(countRow[0]);
            mysql_free_result(counted);
            const int clicks = int(std::min<long long>(10, (rows - 1) / 20));
            if (clicks < 1) {
                std::printf("%s: not timed, the result has one page\n", name);
                return;
            }
            std::vector<double> module, floor, perClickModule, perClickFloor, handled;
            for (int round = 0; round < rounds; ++round) {
                click(first);
                double roundMs = 0;
                for (int i = 0; i < clicks; ++i) {
                    listPainted.reset();
                    const auto start = Clock::now();
                    next->click();
                    handled.push_back(msSince(start));
                    listPainted.waitForPaint();
                    perClickModule.push_back(msSince(start));
                    roundMs += perClickModule.back();
                }
                module.push_back(roundMs / clicks);
                roundMs = 0;
                for (int page = 2; page < 2 + clicks; ++page) {
                    const auto start = Clock::now();
                    pageShown(bare, plain,
                              statement + kDateOrder + "\n LIMIT 20 OFFSET " + std::to_string((page - 1) * 20));
                    perClickFloor.push_back(msSince(start));
                    roundMs += perClickFloor.back();
                }
                floor.push_back(roundMs / clicks);
            }
            printRatio(name, *std::min_element(module.begin(), module.end()),
                       *std::min_element(floor.begin(), floor.end()));
            printRatio("    medians of every click", median(perClickModule), median(perClickFloor));
            // Where a click's time goes: the click's own work (the statements,
            // the rows put in, the labels) and one paint of the list's rows,
            // beside the plain list's paint of the same cells.
            std::printf("    of a click (medians): %.2f ms until the click returns; one repaint of the list's rows "
                        "%.2f ms, of the plain list's %.2f ms\n",
                        median(handled), repaintMs(list->viewport()), repaintMs(plain.viewport()));
            if (rows <= 60) return;  // no pages 3 and 4 to click to
            click(first);
            click(next);
            std::printf("    painted by one click (page 2 to 3): %s\n",
                        paintedBy(listPainted, [&] { next->click(); }).c_str());
            replay(bare, capture(db, [&] { click(next); }));
        };

        searchRounds("  fuzzy search, click to page 1 painted with the name column (goal 1.1)", text, fuzzy);
        std::printf("    %d rows on the first page, row label %s\n", ui::reportlist::rowCount(list),
                    gbk::toUtf8(ui::text(ui::control(w, "标签_行"))).c_str());
        pagingRounds("  下页 on the fuzzy search result (goal 1.2)", fuzzy);

        const long peakBefore = peakResidentKb();
        const double residentBefore = residentMb();
        searchRounds("  search with an empty box (goal 1.1)", std::string(), all);
        const long peakAfter = peakResidentKb();
        const double residentAfter = residentMb();
        std::printf("    resident memory before it %.1f MB, after it %.1f MB: %+.1f MB (goal within 20 MB)\n",
                    residentBefore, residentAfter, residentAfter - residentBefore);
        std::printf("    peak resident memory before it %.1f MB, after it %.1f MB: %+.1f MB\n", peakBefore / 1024.0,
                    peakAfter / 1024.0, (peakAfter - peakBefore) / 1024.0);
        pagingRounds("  下页 on the empty-box search result", all);
        // The ordered pages of everything as the host pages them, the first
        // and one far in: read in index order, no sort of the table.
        printPlan(bare, "empty-box page 1", all + kDateOrder + "\n LIMIT 20 OFFSET 0");
        printPlan(bare, "empty-box page 25000", all + kDateOrder + "\n LIMIT 20 OFFSET 499980");

        // One staff member's month: choose the staff member, then the month,
        // then (timed) the day box's "全月", which lists the month again.
        auto* staffList = ui::control<QTreeWidget>(w, "超级列表框_职工列表");
        std::printf("  the staff list holds %d rows\n", ui::reportlist::rowCount(staffList));
        ui::reportlist::setCurrentRow(staffList, 0);
        const std::string staffNumber = [&] {
            const std::string q = "select `员工编号` from personnel_file where id = "_gbk +
                                  std::to_string(ui::reportlist::rowValue(staffList, 0));
            mysql_real_query(bare, q.data(), q.size());
            MYSQL_RES* r = mysql_store_result(bare);
            MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
            std::string number = row && row[0] ? row[0] : "";
            if (r) mysql_free_result(r);
            return number;
        }();
        ui::control<QSpinBox>(w, "编辑框_年份")->setValue(2003);
        auto* month = ui::control<QComboBox>(w, "组合框_月份");
        month->setCurrentIndex(1);  // 一月: the first staff member has entries in January 2003
        emit month->activated(1);
        auto* day = ui::control<QComboBox>(w, "组合框_日");
        const std::string monthStatement = "select * from `zg_rc` where `日志日期` like '%2003年1月%' and `职工编号`='"_gbk +
                                           staffNumber + "'";
        printPlan(bare, "month listing page 1", monthStatement + kDateOrder + "\n LIMIT 20");
        // A listing takes a few milliseconds, so it gets twenty times the
        // rounds: the best of many is what the machine's noise leaves alone.
        // The first figure has another user change a row before every round
        // (on both sides), as the searches do; the second lists the same
        // month again on unchanged data, where the module uses its
        // remembered count and the bare client still counts.
        // Each prints the best of its rounds and, as a check on the noise of
        // so short a figure, the medians of the same rounds.
        auto listMonth = [&] {
            listPainted.reset();
            day->setCurrentIndex(0);
            emit day->activated(0);
            listPainted.waitForPaint();
        };
        auto monthRounds = [&](const char* name, bool changed) {
            std::vector<double> module, floor;
            for (int round = 0; round < 20 * rounds; ++round) {
                if (changed) other.changeOneRow();
                auto start = Clock::now();
                listMonth();
                module.push_back(msSince(start));
                settle();
                if (changed) other.changeOneRow();
                start = Clock::now();
                countAndFirstPageShown(bare, plain, monthStatement);
                floor.push_back(msSince(start));
                settle();
            }
            printRatio(name, *std::min_element(module.begin(), module.end()),
                       *std::min_element(floor.begin(), floor.end()));
            printRatio("    medians of the same rounds", median(module), median(floor));
        };
        monthRounds("  month listing of one staff member (goal 1.2)", true);
        std::printf("  month listing of %s: %s on the list\n", staffNumber.c_str(),
                    gbk::toUtf8(ui::text(ui::control(w, "标签_行"))).c_str());
        monthRounds("  the same month listed again on unchanged data (remembered count)", false);
        other.changeOneRow();
        replay(bare, capture(db, listMonth));
        other.changeOneRow();
        std::printf("    painted by one listing: %s\n", paintedBy(listPainted, [&] {
                        day->setCurrentIndex(0);
                        emit day->activated(0);
                    }).c_str());
    });

    mysql_close(other.db);
    mysql_close(bare);
    mysql_close(db);
    runAndRead(admin, "DROP DATABASE `" + database + "`");
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* socket = std::getenv("OA_TEST_SOCKET");
    if (!socket || !*socket) fail("OA_TEST_SOCKET is not set (source tools/db-server.sh; db_start DIR)");
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("OA_LIBRARY_PATH")) setenv("OA_LIBRARY_PATH", OA_BENCH_LIB_DIR, 1);
    QApplication app(argc, argv);

    // Any message box would stop the run: each is answered and counted.
    int boxes = 0;
    ui::setMessageBoxRecorder([&](const ui::MessageBoxCall& call) {
        ++boxes;
        std::printf("  message: %s\n", gbk::toUtf8(call.text).c_str());
        return int(ui::kOk);
    });

    const std::string modulePath = std::string(OA_BENCH_LIB_DIR) + "/lib008_02.so";
    void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) fail(dlerror());
    auto open = reinterpret_cast<OpenFunction>(dlsym(module, "外部接口_日程后台管理"));
    if (!open) fail("the module has no export 外部接口_日程后台管理");

    MYSQL* admin = connectTo(socket, nullptr);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("resident memory after loading: %.1f MB\n", usage.ru_maxrss / 1024.0);

    benchStartUp(open, admin, socket, rounds);
    benchEntries(open, admin, socket, entries, rounds);

    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory of the process: %.1f MB\n", usage.ru_maxrss / 1024.0);
    if (boxes) std::printf("%d message boxes were answered\n", boxes);
    mysql_close(admin);
    return 0;
}

extern "C" int mysql_real_query(MYSQL* db, const char* statement, unsigned long length) {
    using Real = int (*)(MYSQL*, const char*, unsigned long);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mysql_real_query"));
    record(db, statement, length);
    const bool outer = !insideQuery;
    insideQuery = true;
    const int result = real(db, statement, length);
    if (outer) insideQuery = false;
    return result;
}

extern "C" int mysql_query(MYSQL* db, const char* statement) {
    using Real = int (*)(MYSQL*, const char*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mysql_query"));
    record(db, statement, std::strlen(statement));
    const bool outer = !insideQuery;
    insideQuery = true;
    const int result = real(db, statement);
    if (outer) insideQuery = false;
    return result;
}
