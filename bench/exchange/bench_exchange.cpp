// Export and import of 10,000 entries (unless told otherwise) on the test
// server, each against its floor measured in the same run:
// - export to CSV, iCalendar and Excel (exchange::exportStaffEntries: the
//   staff check, the read, the ordering, the format, the temporary file
//   flushed to the disk and renamed) against a bare client that reads the
//   same rows on its own connection (every field) and writes the same bytes
//   to a file;
// - import of the exported iCalendar file into another staff member
//   (exchange::importCalendar: reading and parsing the file, the rows, one
//   change-log row per entry, the UIDs, one transaction) against one bare
//   multi-row insert of the same rows.
// Each figure is the best of five rounds (of eleven for the exports, with
// their medians); module and floor rounds alternate. For Excel also what
// libxlsxwriter alone takes for the same cells (no database, every text
// converted before the clock starts): the library's own floor, printed
// beside the figure. Beside the import, what its change-log and UID rows
// cost on their own as bare multi-row inserts. Also the peak memory of the
// process after each step, and, before the timed steps, the peak memory of
// the export as a user runs it (`oa-host --export` of every entry to CSV, a
// process of its own) against the stock client reading the export's
// statement (`mariadb --batch`), both measured by /usr/bin/time -v. Prints
// figures; fails nothing.
//
// The bare inserts are split into statements that fit the server's
// max_allowed_packet, read from the server (at 16 MB the change-log rows of
// some 50,000 entries no longer fit one); more than one run in one
// transaction. The files go to a temporary folder that is removed however
// the bench ends: at the end, on a failure, and on SIGINT, SIGTERM, SIGHUP
// or SIGQUIT.
//
//   source tools/db-server.sh; db_start /tmp/db-bench
//   build/bin/bench_exchange [entries=10000] [memory]   ("memory": that figure alone)
#include "forms/stored_forms.h"
#include "bench/support/bench_support.h"
#include "hostapp/database/database.h"
#include "hostapp/exchange/entry.h"
#include "hostapp/exchange/exchange.h"
#include "hostapp/exchange/ical_reader.h"
#include "hostapp/exchange/writers.h"
#include "hostapp/exchange/xlsx_sheet.h"
#include "platform/text/gbk.h"

#include <mysql.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kDatabase = "bench_exchange";

// The folder the files are written to, removed however the bench ends: by
// fail(), by the signal watcher, and at the end of main.
class ScratchFolder {
public:
    // A new folder under the temporary path; "" when it cannot be made.
    std::string create() {
        std::string pattern = QFile::encodeName(QDir::tempPath()).toStdString() + "/bench_exchange-XXXXXX";
        std::lock_guard lock(guard_);
        if (!mkdtemp(pattern.data())) return {};
        path_ = pattern;
        return path_;
    }
    // Removes the folder and everything in it (again while a file still
    // appears in it: the bench may be writing when a signal comes).
    void remove() {
        std::lock_guard lock(guard_);
        if (path_.empty()) return;
        std::error_code ignored;
        for (int attempt = 0; attempt < 10 && std::filesystem::exists(path_, ignored); ++attempt)
            std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

private:
    std::mutex guard_;
    std::string path_;
};

ScratchFolder scratch;

using bench::fail;
using bench::milliseconds;

// The signals that end a run early (Ctrl-C, timeout(1), a closed terminal)
// are blocked in every thread and taken by a thread of their own, which
// removes the folder before the process ends. Call before any other thread
// starts, so that each inherits the blocked set.
void removeTheFolderOnSignals() {
    static sigset_t endings;
    sigemptyset(&endings);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&endings, s);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    std::thread([] {
        int received = 0;
        while (sigwait(&endings, &received) != 0) {
        }
        scratch.remove();
        const char* text = "bench_exchange: stopped by a signal; the temporary folder is removed\n";
        (void)!::write(STDERR_FILENO, text, std::strlen(text));
        _exit(128 + received);
    }).detach();
}

// Multi-row inserts of rows given one by one, each statement at most
// `limit` bytes, so that every one fits the server's max_allowed_packet.
class InsertStatements {
public:
    InsertStatements(std::string head, std::size_t limit) : head_(std::move(head)), limit_(limit) {}
    void add(const std::string& row) {
        if (head_.size() + row.size() > limit_)
            fail("one row of " + std::to_string(row.size()) + " bytes does not fit the server's packet size");
        if (statements_.empty() || statements_.back().size() + 1 + row.size() > limit_) {
            statements_.push_back(head_);
        } else {
            statements_.back() += ',';
        }
        statements_.back() += row;
    }
    const std::vector<std::string>& statements() const { return statements_; }
    std::size_t bytes() const {
        std::size_t n = 0;
        for (const std::string& s : statements_) n += s.size();
        return n;
    }

private:
    std::string head_;
    std::size_t limit_;
    std::vector<std::string> statements_;
};

void run(MYSQL* db, const std::string& statement) {
    if (mysql_real_query(db, statement.data(), statement.size()) != 0) fail(mysql_error(db));
    if (MYSQL_RES* r = mysql_store_result(db)) mysql_free_result(r);
}

// The statements one after the other; more than one in one transaction, as
// one statement would be.
void runAll(MYSQL* db, const InsertStatements& inserts) {
    const std::vector<std::string>& statements = inserts.statements();
    if (statements.size() == 1) return run(db, statements.front());
    run(db, "START TRANSACTION");
    for (const std::string& statement : statements) run(db, statement);
    run(db, "COMMIT");
}

// The largest statement the server takes (its max_allowed_packet), less room
// for the packet's own bytes.
std::size_t statementLimit(MYSQL* db) {
    const std::string q = "SELECT @@max_allowed_packet";
    if (mysql_real_query(db, q.data(), q.size()) != 0) fail(mysql_error(db));
    MYSQL_RES* r = mysql_store_result(db);
    MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
    const long long packet = row && row[0] ? std::atoll(row[0]) : 0;
    if (r) mysql_free_result(r);
    if (packet < 64 * 1024) fail("the server's max_allowed_packet could not be read");
    return static_cast<std::size_t>(packet) - 1024;
}

MYSQL* connectTo(const char* database) { return bench::connectAsHost(bench::testSocket(), database); }

QByteArray contentsOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail("cannot read " + path.toStdString());
    return f.readAll();
}

// The bare client: every field of the staff member's rows, read.
void bareRead(MYSQL* db) {
    const std::string statement = gbk::fromUtf8(
        "select `id`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,`是否关注` from zg_rc "
        "where `职工编号`='B1'");
    if (mysql_real_query(db, statement.data(), statement.size()) != 0) fail(mysql_error(db));
    MYSQL_RES* r = mysql_store_result(db);
    std::size_t bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        const unsigned long* lengths = mysql_fetch_lengths(r);
        for (unsigned i = 0; i < mysql_num_fields(r); ++i) bytes += row[i] ? lengths[i] : 0;
    }
    mysql_free_result(r);
    if (bytes == 0) fail("no rows read");
}

// The same bytes written to a file.
void bareWrite(const QByteArray& bytes, const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write " + path);
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n <= 0) fail("cannot write " + path);
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

struct Figure {
    double module = 1e100, floor = 1e100;
};

// The cells of the sheet an export writes, worked out from a bare read.
struct SheetRow {
    double id;
    bool dated;
    lxw_datetime day;
    int start, end;  // minutes, -1 when not a time
    std::string date, startText, endText, kind, title, content;  // UTF-8
    bool remind, attention;
};

std::vector<SheetRow> sheetRows(MYSQL* db) {
    const std::string statement = gbk::fromUtf8(
        "select `id`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,`是否关注` from zg_rc "
        "where `职工编号`='B1'");
    if (mysql_real_query(db, statement.data(), statement.size()) != 0) fail(mysql_error(db));
    MYSQL_RES* r = mysql_store_result(db);
    std::vector<SheetRow> rows;
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        const auto text = [&](int i) { return std::string(row[i] ? row[i] : ""); };
        SheetRow s{};
        s.id = std::atof(text(0).c_str());
        const std::optional<forms::Date> day = forms::readDate(text(1));
        s.dated = day.has_value();
        s.day = day ? lxw_datetime{day->year, day->month, day->day, 0, 0, 0} : lxw_datetime{};
        s.start = forms::readTime(text(2)).value_or(-1);
        s.end = forms::readTime(text(3)).value_or(-1);
        s.date = gbk::toUtf8(text(1));
        s.startText = gbk::toUtf8(text(2));
        s.endText = gbk::toUtf8(text(3));
        s.kind = gbk::toUtf8(forms::kindNameOf(text(4)));
        s.title = gbk::toUtf8(text(5));
        s.content = gbk::toUtf8(text(6));
        s.remind = forms::readFlag(text(7));
        s.attention = forms::readFlag(text(8));
        rows.push_back(std::move(s));
    }
    mysql_free_result(r);
    return rows;
}

// libxlsxwriter alone: the workbook an export writes, with the same options,
// formats and calls, from cells ready in memory.
void libraryWrite(const std::vector<SheetRow>& rows, const std::string& path) {
    exchange::XlsxSheet xlsx = exchange::openXlsxSheet(path.c_str());
    if (!xlsx.book) fail("cannot write " + path);
    lxw_worksheet* sheet = xlsx.sheet;
    lxw_row_t row = 1;
    for (const SheetRow& s : rows) {
        worksheet_write_number(sheet, row, 0, s.id, nullptr);
        if (s.dated) worksheet_write_datetime(sheet, row, 1, const_cast<lxw_datetime*>(&s.day), xlsx.date);
        else worksheet_write_string(sheet, row, 1, s.date.c_str(), nullptr);
        for (const auto& [column, minutes, text] : {std::tuple{2, s.start, &s.startText}, std::tuple{3, s.end, &s.endText}}) {
            if (minutes >= 0) {
                lxw_datetime at{0, 0, 0, minutes / 60, minutes % 60, 0};
                worksheet_write_datetime(sheet, row, lxw_col_t(column), &at, xlsx.time);
            } else {
                worksheet_write_string(sheet, row, lxw_col_t(column), text->c_str(), nullptr);
            }
        }
        worksheet_write_string(sheet, row, 4, s.kind.c_str(), nullptr);
        worksheet_write_string(sheet, row, 5, s.title.c_str(), nullptr);
        worksheet_write_string(sheet, row, 6, s.content.c_str(), xlsx.wrapped);
        worksheet_write_string(sheet, row, 7, s.remind ? "真" : "假", nullptr);
        worksheet_write_string(sheet, row, 8, s.attention ? "真" : "假", nullptr);
        ++row;
    }
    if (exchange::closeXlsxSheet(xlsx, row - 1) != LXW_NO_ERROR) fail("cannot write " + path);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const char* name, const Figure& f, double goal) {
    std::printf("%-28s module %8.1f ms, floor %8.1f ms, ratio %5.2f (goal %.0fx), peak memory %ld MB\n", name, f.module,
                f.floor, f.module / f.floor, goal, bench::peakResidentKb() / 1024);
    std::fflush(stdout);
}

// The peak resident memory in kB of a program run under /usr/bin/time -v, with
// `input` on its standard input and its output thrown away; fails the bench
// unless it ends well.
long peakOfRun(const QString& program, const QStringList& arguments, const std::string& input = std::string()) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start("/usr/bin/time", QStringList{"-v", program} + arguments);
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail("/usr/bin/time -v " + program.toStdString() + " failed: " + process.readAllStandardError().toStdString());
    const QRegularExpressionMatch peak = QRegularExpression("Maximum resident set size \\(kbytes\\): (\\d+)")
                                             .match(QString::fromLocal8Bit(process.readAllStandardError()));
    if (!peak.hasMatch()) fail("no peak memory from /usr/bin/time -v " + program.toStdString());
    return peak.captured(1).toLong();
}

// The export as a user runs it against the stock client reading the same
// rows: each one process, its peak memory from /usr/bin/time -v; beside them
// each program's peak for almost nothing (its own libraries and start-up).
void exportMemory(const std::string& file) {
    const QString socket = QString::fromLocal8Bit(std::getenv("OA_TEST_SOCKET"));
    const QString host = QStringLiteral(OA_BENCH_BIN_DIR "/oa-host");
    const QStringList connection{"--socket", socket, "--database", kDatabase, "--operator", "bench"};
    const QStringList client{"--batch", "--socket=" + socket, "--user=root", "--default-character-set=gbk", kDatabase};
    // The export's own statement (hostapp/exchange/schedule_store.cpp), in
    // GBK on the client's standard input.
    const std::string statement =
        gbk::fromUtf8("select `id`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,"
                      "`是否关注`,d.location,d.remind_lead_minutes from zg_rc left join host_entry_details d on "
                      "d.entry_id = zg_rc.`id` where `职工编号`='B1';\n");
    const long exported =
        peakOfRun(host, connection + QStringList{"--export", QString::fromLocal8Bit(file.c_str()), "--staff", "B1"});
    const long read = peakOfRun("mariadb", client, statement);
    const long hostAlone =
        peakOfRun(host, connection + QStringList{"--export", QString::fromLocal8Bit(file.c_str()), "--staff", "B2"});
    const long clientAlone = peakOfRun("mariadb", client, "select 1;\n");
    std::printf("%-28s oa-host --export %7.1f MB, mariadb --batch %7.1f MB, ratio %5.2f (goal 1x)\n",
                "peak memory, export CSV", exported / 1024.0, read / 1024.0, double(exported) / read);
    std::printf("%-28s oa-host --export %7.1f MB, mariadb --batch %7.1f MB (no rows: a staff member without entries, "
                "select 1)\n",
                "  of it, start-up", hostAlone / 1024.0, clientAlone / 1024.0);
    std::fflush(stdout);
}

// The import as a user runs it (oa-host --import, a process of its own) of
// the whole export as an iCalendar file into a staff member without entries,
// against the import of a file of one event into another: the file is read a
// piece at a time and its UIDs looked up a batch at a time, so what the
// import holds does not grow with the file.
void importMemory(const std::string& file) {
    const QString socket = QString::fromLocal8Bit(std::getenv("OA_TEST_SOCKET"));
    const QString host = QStringLiteral(OA_BENCH_BIN_DIR "/oa-host");
    const QStringList connection{"--socket", socket, "--database", kDatabase, "--operator", "bench"};
    const QString calendar = QString::fromLocal8Bit((file + ".ics").c_str());
    peakOfRun(host, connection + QStringList{"--export", calendar, "--staff", "B1"});
    const QString one = QString::fromLocal8Bit((file + ".one.ics").c_str());
    {
        QFile f(one);
        if (!f.open(QIODevice::WriteOnly)) fail("cannot write " + one.toStdString());
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:one\r\nDTSTART:20260105T083000\r\n"
                "SUMMARY:one\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }
    const long whole = peakOfRun(host, connection + QStringList{"--import", calendar, "--staff", "B3"});
    const long single = peakOfRun(host, connection + QStringList{"--import", one, "--staff", "B4"});
    std::printf("%-28s oa-host --import %7.1f MB for a file of %.1f MB, %7.1f MB for one event, ratio %5.2f\n",
                "peak memory, import iCalendar", whole / 1024.0, QFileInfo(calendar).size() / 1048576.0,
                single / 1024.0, double(whole) / single);
    std::fflush(stdout);
}

int runBench(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    setenv("TZ", "Asia/Shanghai", 0);

    {
        MYSQL* admin = connectTo("");
        run(admin, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
        hostdb::disconnect(admin);
    }
    MYSQL* db = connectTo(kDatabase);
    const std::size_t limit = statementLimit(db);
    std::string error;
    if (!hostdb::createSchema(db, &error) || !hostdb::seedHostData(db, &error) || !hostdb::addChangeCounters(db, &error))
        fail(gbk::toUtf8(error));
    run(db, gbk::fromUtf8("INSERT INTO personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) VALUES "
                          "('B1','王建国','0065',''),('B2','陈晓静','0066',''),('B3','赵敏','0066',''),('B4','钱进','0065','')"));
    // The operator of oa-host's export, with the rights to use the module and to print.
    run(db,
        "INSERT INTO host_operator_rights (employee_number, menu_number, rights_text) VALUES ('bench','001','02,04')");
    // The entries: a year and more of working days, with realistic texts.
    const char* titles[] = {"部门例会", "拜访客户，讨论合同", "提交周报", "培训：\"安全生产\"", "=预算复核", "縗字测试"};
    const char* contents[] = {"会议室 301，请准时参加。\n带上上周的材料。", "路上注意安全；带齐资料。",
                              "整理本周工作完成情况，下班前提交部门负责人。如有变动请及时通知。", "内容\t带制表符"};
    std::string insert;
    for (int i = 0; i < entries; ++i) {
        if (insert.empty())
            insert = gbk::fromUtf8("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,"
                                   "`日志内容`,`是否提醒`,`是否关注`) VALUES ");
        else
            insert += ',';
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d", 8 + i % 9, (i * 7) % 60);
        char end[16];
        std::snprintf(end, sizeof end, "%02d:%02d", 9 + i % 9, (i * 7) % 60);
        insert += "('B1','" + std::to_string(2000 + i / 336) + gbk::fromUtf8("年") + std::to_string(1 + (i / 28) % 12) +
                  gbk::fromUtf8("月") + std::to_string(1 + i % 28) + gbk::fromUtf8("日") + "','" + time + "','" + end +
                  "','" + std::to_string(i % 2) + "','" + hostdb::escape(db, gbk::fromUtf8(titles[i % 6])) + "','" +
                  hostdb::escape(db, gbk::fromUtf8(contents[i % 4])) + "','" + gbk::fromUtf8(i % 3 ? "假" : "真") + "','" +
                  gbk::fromUtf8(i % 5 ? "假" : "真") + "')";
        if (insert.size() > std::min<std::size_t>(500000, limit / 2) || i + 1 == entries) {
            run(db, insert);
            insert.clear();
        }
    }
    MYSQL* bare = connectTo(kDatabase);
    // The exports run on a connection of their own, opened after the setup
    // as oa-host's is: the setup's connection, which sent the rows in large
    // statements, reads them back measurably slower than a fresh one.
    MYSQL* exporting = connectTo(kDatabase);
    const std::string folder = scratch.create();
    if (folder.empty()) fail("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    const std::string out = folder + "/out";
    std::printf("bench_exchange: %d entries, files in %s, statements of at most %zu bytes\n", entries, folder.c_str(),
                limit);

    exportMemory(out + ".memory.csv");
    importMemory(out + ".memory");
    if (argc > 2 && std::string(argv[2]) == "memory") return 0;

    struct Format {
        const char* name;
        const char* extension;
        double goal;
    } formats[] = {{"export CSV", ".csv", 2}, {"export iCalendar", ".ics", 2}, {"export Excel", ".xlsx", 3}};
    for (const Format& format : formats) {
        const std::string file = out + format.extension;
        exchange::Outcome outcome = exchange::exportStaffEntries(exporting, file, "B1", 0, 0);  // warm up, and the bytes
        if (!outcome.ok || outcome.count != entries) fail(gbk::toUtf8(outcome.message));
        const QByteArray bytes = contentsOf(QString::fromLocal8Bit(file.c_str()));
        std::vector<double> module, floor, library;
        for (int round = 0; round < 11; ++round) {
            module.push_back(milliseconds([&] {
                if (!exchange::exportStaffEntries(exporting, file, "B1", 0, 0).ok) fail("export failed");
            }));
            floor.push_back(milliseconds([&] {
                bareRead(bare);
                bareWrite(bytes, out + ".bare");
            }));
        }
        Figure f;
        f.module = *std::min_element(module.begin(), module.end());
        f.floor = *std::min_element(floor.begin(), floor.end());
        print(format.name, f, format.goal);
        std::printf("%-28s module %8.1f ms, floor %8.1f ms, ratio %5.2f\n", "  median of 11", median(module),
                    median(floor), median(module) / median(floor));
        if (std::string(format.extension) == ".xlsx") {
            // After the module's figure and its peak memory: the cells ready in
            // memory are the bench's, not the module's.
            const std::vector<SheetRow> cells = sheetRows(bare);
            for (int round = 0; round < 11; ++round)
                library.push_back(milliseconds([&] { libraryWrite(cells, out + ".library.xlsx"); }));
            const double alone = *std::min_element(library.begin(), library.end());
            std::printf("%-28s %8.1f ms for the same cells (median %.1f); the module takes %.2fx of floor + library\n",
                        "  libxlsxwriter alone", alone, median(library), f.module / (f.floor + alone));
        }
        std::fflush(stdout);
    }

    // Import: the exported calendar into B2's schedule, emptied before each
    // round; the floor inserts the same rows in one statement (in as few as
    // fit the server's packet size, in one transaction).
    const std::string calendar = out + ".ics";
    // An import reads a calendar of any size, a piece at a time.
    {
        // The floor's statements: the rows as values, built once from the table.
        InsertStatements values(
            gbk::fromUtf8("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,"
                          "`日志标题`,`日志内容`,`是否提醒`,`是否关注`) VALUES "),
            limit);
        {
            const std::string select =
                gbk::fromUtf8("select `日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
                              "`是否提醒`,`是否关注` from zg_rc where `职工编号`='B1'");
            if (mysql_real_query(bare, select.data(), select.size()) != 0) fail(mysql_error(bare));
            MYSQL_RES* r = mysql_use_result(bare);
            if (!r) fail(mysql_error(bare));
            std::string one;
            while (MYSQL_ROW row = mysql_fetch_row(r)) {
                one = "('B3'";
                for (int i = 0; i < 8; ++i) one += ",'" + hostdb::escape(bare, row[i] ? row[i] : "") + "'";
                one += ')';
                values.add(one);
            }
            mysql_free_result(r);
        }
        Figure f;
        for (int round = 0; round < 5; ++round) {
            run(db, gbk::fromUtf8("DELETE FROM zg_rc WHERE `职工编号` IN ('B2','B3')"));
            run(db, "DELETE FROM host_imported_events");
            f.module = std::min(f.module, milliseconds([&] {
                                    const exchange::Outcome outcome =
                                        exchange::importCalendar(db, calendar, "demo", "B2");
                                    if (!outcome.ok || outcome.count != entries) fail(gbk::toUtf8(outcome.message));
                                }));
            f.floor = std::min(f.floor, milliseconds([&] { runAll(bare, values); }));
        }
        print("import iCalendar", f, 2);
        std::printf("%-28s the floor's %zu statement(s) of %.1f MB are part of that peak\n", "",
                    values.statements().size(), static_cast<double>(values.bytes()) / (1024 * 1024));

        // What the rows an import must add beside the entries cost on their own:
        // the same change-log rows and UID rows as the last import's, each table's
        // in one bare multi-row insert, in one transaction.
        InsertStatements logRows(
            "INSERT INTO host_change_log (logged_at, employee_number, module_code, operation_code, detail) VALUES ",
            limit);
        InsertStatements uidRows("INSERT INTO host_imported_events (staff_number, uid_hash, uid) VALUES ", limit);
        {
            const std::string select =
                "SELECT detail FROM host_change_log WHERE operation_code = '00010' ORDER BY id DESC LIMIT " +
                std::to_string(entries);
            if (mysql_real_query(bare, select.data(), select.size()) != 0) fail(mysql_error(bare));
            MYSQL_RES* r = mysql_use_result(bare);
            if (!r) fail(mysql_error(bare));
            while (MYSQL_ROW row = mysql_fetch_row(r))
                logRows.add("(NOW(3),'bench','008','00010','" + hostdb::escape(bare, row[0] ? row[0] : "") + "')");
            mysql_free_result(r);
            const std::string uids = "SELECT uid_hash, uid FROM host_imported_events WHERE staff_number = 'B2'";
            if (mysql_real_query(bare, uids.data(), uids.size()) != 0) fail(mysql_error(bare));
            r = mysql_use_result(bare);
            if (!r) fail(mysql_error(bare));
            while (MYSQL_ROW row = mysql_fetch_row(r))
                uidRows.add("('B4','" + std::string(row[0] ? row[0] : "") + "','" +
                            hostdb::escape(bare, row[1] ? row[1] : "") + "')");
            mysql_free_result(r);
        }
        double extra = 1e100;
        for (int round = 0; round < 5; ++round) {
            run(bare, "DELETE FROM host_change_log WHERE employee_number = 'bench'");
            run(bare, "DELETE FROM host_imported_events WHERE staff_number = 'B4'");
            extra = std::min(extra, milliseconds([&] {
                                 run(bare, "START TRANSACTION");
                                 for (const InsertStatements* rows : {&logRows, &uidRows})
                                     for (const std::string& statement : rows->statements()) run(bare, statement);
                                 run(bare, "COMMIT");
                             }));
        }
        std::printf("%-28s bare inserts %8.1f ms; floor + these %8.1f ms, module %5.2fx of that\n",
                    "  change-log and UID rows", extra, f.floor + extra, f.module / (f.floor + extra));
    }

    hostdb::disconnect(exporting);
    hostdb::disconnect(bare);
    run(db, std::string("DROP DATABASE ") + kDatabase);
    hostdb::disconnect(db);
    scratch.remove();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::onFailure([] { scratch.remove(); });
    removeTheFolderOnSignals();
    try {
        return runBench(argc, argv);
    } catch (const std::exception& e) {
        fail(std::string("stopped: ") + e.what());
    }
}
