// The week views of a department against floors measured in the same run:
//   - opening the DepartmentWeekWindow on a department of 300 staff with
//     2,000 entries in the week (their numbers in one statement, the week in
//     one more, the grid shown and its rows in view painted), against one
//     bare read of the same rows (the MySQL C API on a connection of its own,
//     the same two statements, every field read) plus a plain widget of the
//     same size painting the same cells ("09:00 title" per entry, the rows in
//     view);
//   - printing that week to a PDF (buildDepartmentReport, pagination and the
//     PDF), against the report component's own floor for the same cells
//     (bench/report/floor.h: the same texts and rectangles on the same pages,
//     one font, drawn onto a PDF writer).
// Each figure is the best of its rounds, module and floor alternating.
// Prints the ratios; fails nothing.
//
//   source tools/db-server.sh; db_start /tmp/db-bench
//   QT_QPA_PLATFORM=offscreen build/bin/bench_week [staff=300] [entries=2000] [rounds=7]
#include "../report/floor.h"
#include "context/context.h"
#include "bench/support/bench_support.h"
#include "hostapp/database/database.h"
#include "platform/report/report.h"
#include "platform/text/gbk.h"
#include "store/statements.h"
#include "week/week.h"
#include "week/week_model.h"
#include "week/week_print.h"

#include <mysql.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::connectTo;
using bench::fail;
using bench::loadAverage;
using bench::msSince;
using namespace gbk::literals;

void run(MYSQL* db, const std::string& statement) {
    if (mysql_real_query(db, statement.data(), statement.size()) != 0) fail(mysql_error(db) + (": " + statement));
    if (MYSQL_RES* r = mysql_store_result(db)) mysql_free_result(r);
}

// Every row with every field, as a client that shows them reads them.
std::vector<std::vector<std::string>> readAll(MYSQL* db, const std::string& statement) {
    if (mysql_real_query(db, statement.data(), statement.size()) != 0) fail(mysql_error(db));
    MYSQL_RES* r = mysql_store_result(db);
    if (!r) fail(mysql_error(db));
    std::vector<std::vector<std::string>> rows;
    const unsigned n = mysql_num_fields(r);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        const unsigned long* lengths = mysql_fetch_lengths(r);
        std::vector<std::string> fields;
        for (unsigned i = 0; i < n; ++i) fields.emplace_back(row[i] ? row[i] : "", row[i] ? lengths[i] : 0);
        rows.push_back(std::move(fields));
    }
    mysql_free_result(r);
    return rows;
}

// Waits for the first paint of a widget named `viewportName` (the event after
// it has been handled), then runs `done`.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString viewportName) : name_(std::move(viewportName)) { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    std::function<void(QWidget*)> done;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!fired_ && event->type() == QEvent::Paint && watched->objectName() == name_) {
            fired_ = true;
            auto* w = static_cast<QWidget*>(watched);
            QTimer::singleShot(0, this, [this, w] { done(w); });
        }
        return false;
    }

private:
    QString name_;
    bool fired_ = false;
};

// The floor's widget: the staff by the days, the rows in view painted, one
// line per entry.
class PlainGrid : public QWidget {
public:
    struct Row {
        QString name;
        std::array<QStringList, 7> days;
        int top = 0, height = 0;
    };
    std::vector<Row> rows;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int line = fontMetrics().height() + 2;
        const int dayWidth = (width() - 96) / 7;
        for (const Row& r : rows) {
            if (r.top > height()) break;
            p.drawText(QRect(4, r.top, 92, line), Qt::AlignLeft, r.name);
            for (int d = 0; d < 7; ++d)
                for (int k = 0; k < r.days[std::size_t(d)].size(); ++k)
                    p.drawText(QRect(96 + d * dayWidth + 4, r.top + 3 + k * line, dayWidth - 7, line), Qt::AlignLeft,
                               r.days[std::size_t(d)][k]);
            p.drawLine(0, r.top + r.height - 1, width(), r.top + r.height - 1);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settingsHome;  // no stored print settings of the user's
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int staffCount = argc > 1 ? std::atoi(argv[1]) : 300;
    const int entryCount = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    const char* socket = std::getenv("OA_TEST_SOCKET");
    if (!socket) fail("OA_TEST_SOCKET is not set (source tools/db-server.sh; db_start DIR)");

    const double loadAtStart = loadAverage();
    const std::string database = "bench_week_" + std::to_string(::getpid());
    MYSQL* admin = connectTo(socket, nullptr);
    run(admin, "CREATE DATABASE `" + database + "` CHARACTER SET gbk");
    MYSQL* db = connectTo(socket, database.c_str());
    std::string error;
    if (!hostdb::createSchema(db, &error) || !hostdb::seedHostData(db, &error)) fail(gbk::toUtf8(error));
    run(db, "insert into personmanage_sort (`类别编号`,`类别名称`,`上级编号`) values ('01','总公司','')"_gbk);
    run(db, "insert into personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) select concat('p', lpad(seq, 4, '0')), "
            "concat('职员', seq), '0065', '01' from seq_1_to_"_gbk +
                std::to_string(staffCount));
    // The week 2027-W02, spread over the staff, the days and the hours.
    run(db,
        "insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否关注`) "
        "select concat('p', lpad(1 + seq * 7 mod "_gbk +
            std::to_string(staffCount) +
            ", 4, '0')), concat('2027年1月', 11 + seq mod 7, '日'), "
            "concat(lpad(8 + seq mod 10, 2, '0'), ':00'), concat(lpad(9 + seq mod 10, 2, '0'), ':00'), "
            "seq mod 2, concat('事务', seq), '', '假' from seq_1_to_"_gbk +
            std::to_string(entryCount));
    module::context().connection = reinterpret_cast<std::intptr_t>(db);

    std::vector<week::StaffRecord> records;
    for (const auto& row : readAll(db, "select `id`,`姓名` from personnel_file"_gbk))
        records.push_back({std::atol(row[0].c_str()), row[1]});
    const QDate monday(2027, 1, 11);
    MYSQL* bare = connectTo(socket, database.c_str());

    // Opening: from the call to the first paint of the grid's rows.
    auto openModule = [&] {
        FirstPaint painted(QStringLiteral("部门周程_视区"));
        double ms = 0;
        const auto start = Clock::now();
        painted.done = [&](QWidget* viewport) {
            ms = msSince(start);
            viewport->window()->close();
        };
        week::openDepartmentWeek("总公司"_gbk, records, monday);
        return ms;
    };
    auto openFloor = [&] {
        FirstPaint painted(QStringLiteral("平面网格"));
        QDialog window;
        window.resize(990, 640);
        PlainGrid* grid = new PlainGrid;
        grid->setParent(&window);
        grid->setObjectName(QStringLiteral("平面网格"));
        grid->setGeometry(8, 36, 974, 596);
        double ms = 0;
        const auto start = Clock::now();
        std::vector<std::intptr_t> ids;
        for (const week::StaffRecord& r : records) ids.push_back(r.id);
        std::map<std::string, std::size_t> rowOf;
        std::vector<std::string> numbers;
        std::map<std::intptr_t, std::string> numberOf;
        for (const auto& row : readAll(bare, store::StaffNumbersByIds(ids)))
            numberOf[std::atol(row[0].c_str())] = row[1];
        for (const week::StaffRecord& r : records) {
            rowOf[numberOf[r.id]] = grid->rows.size();
            numbers.push_back(numberOf[r.id]);
            grid->rows.push_back({gbk::toQString(r.name), {}, 0, 0});
        }
        std::vector<std::string> days;
        for (int d = 0; d < 7; ++d)
            for (std::string& form : week::storedDayForms(monday.addDays(d))) days.push_back(form);
        for (const auto& row : readAll(bare, store::WeekEntries(numbers, days))) {
            const auto at = rowOf.find(row[1]);
            if (at == rowOf.end()) continue;
            const QString day = gbk::toQString(row[2]);
            const int d = day.section(QStringLiteral("月"), 1).section(QStringLiteral("日"), 0, 0).toInt() - 11;
            if (d < 0 || d > 6) continue;
            // The cell's text as the window shows it: ★ for 关注, （个人） for 个人事务.
            grid->rows[at->second].days[std::size_t(d)]
                << (row[7] == "真"_gbk ? QStringLiteral("★") : QString()) + gbk::toQString(row[3]) + QLatin1Char(' ') +
                       gbk::toQString(row[6]) + (row[5] == "1" ? QStringLiteral("（个人）") : QString());
        }
        const int line = grid->fontMetrics().height() + 2;
        int top = 0;
        for (PlainGrid::Row& r : grid->rows) {
            qsizetype most = 1;
            for (const QStringList& d : r.days) most = std::max(most, d.size());
            r.top = top;
            r.height = int(most) * line + 6;
            top += r.height;
        }
        painted.done = [&](QWidget*) {
            ms = msSince(start);
            window.close();
        };
        window.exec();
        return ms;
    };

    if (std::getenv("BENCH_WEEK_PARTS")) {
        for (int i = 0; i < 5; ++i) {
            auto t = Clock::now();
            std::vector<week::StaffRow> st;
            week::staffNumbers(records, st);
            const double a = msSince(t);
            t = Clock::now();
            std::vector<std::string> ns;
            for (auto& r : st) ns.push_back(r.number);
            std::vector<week::WeekEntry> es;
            week::readWeek(ns, monday, es);
            const double b = msSince(t);
            t = Clock::now();
            std::vector<std::intptr_t> ids;
            for (const week::StaffRecord& r : records) ids.push_back(r.id);
            readAll(bare, store::StaffNumbersByIds(ids));
            const double c = msSince(t);
            t = Clock::now();
            std::vector<std::string> days;
            for (int d = 0; d < 7; ++d)
                for (std::string& form : week::storedDayForms(monday.addDays(d))) days.push_back(form);
            readAll(bare, store::WeekEntries(ns, days));
            const double e = msSince(t);
            std::printf("parts: staffNumbers %.2f readWeek %.2f | bare numbers %.2f bare week %.2f\n", a, b, c, e);
        }
    }
    openModule();  // warm-up: fonts, the first window
    openFloor();
    double bestModule = 1e300, bestFloor = 1e300;
    for (int i = 0; i < rounds; ++i) {
        bestModule = std::min(bestModule, openModule());
        bestFloor = std::min(bestFloor, openFloor());
    }

    // Printing: the week read once, then the report built and written (module)
    // against the floor's drawing of the same cells on the same pages.
    std::vector<week::StaffRow> staff;
    if (!week::staffNumbers(records, staff)) fail("staff numbers");
    std::vector<week::WeekEntry> entries;
    if (!week::readWeek(staff, monday, entries)) fail("the week");
    QTemporaryDir pdfs;
    const std::string modulePdf = QFile::encodeName(pdfs.filePath(QStringLiteral("部门周程.pdf"))).toStdString();
    const QString floorPdf = pdfs.filePath(QStringLiteral("floor.pdf"));
    int pages = 0;
    auto printModule = [&] {
        const auto start = Clock::now();
        report::DataSource source;
        week::buildDepartmentReport(source, "总公司"_gbk, monday, staff, entries);
        std::string why;
        if (!week::writeWeekPdf(source, modulePdf, &why)) fail(gbk::toUtf8(why));
        return msSince(start);
    };
    report::DataSource reference;
    week::buildDepartmentReport(reference, "总公司"_gbk, monday, staff, entries);
    const report::Pagination pagination = report::paginate(reference);
    pages = int(pagination.pages.size());
    const benchreport::Floor floor(reference, pagination);
    auto printFloor = [&] {
        const auto start = Clock::now();
        floor.draw(floorPdf);
        return msSince(start);
    };
    if (std::getenv("BENCH_WEEK_PARTS"))
        for (int i = 0; i < 5; ++i) {
            auto t = Clock::now();
            report::DataSource source;
            week::buildDepartmentReport(source, "总公司"_gbk, monday, staff, entries);
            const double a = msSince(t);
            t = Clock::now();
            const report::Pagination pg = report::paginate(source);
            const double b = msSince(t);
            t = Clock::now();
            report::writePdf(source, pg, modulePdf);
            const double c = msSince(t);
            std::printf("print parts: build %.2f paginate %.2f pdf %.2f\n", a, b, c);
        }
    printModule();
    printFloor();
    double bestPrint = 1e300, bestPrintFloor = 1e300;
    for (int i = 0; i < rounds; ++i) {
        bestPrint = std::min(bestPrint, printModule());
        bestPrintFloor = std::min(bestPrintFloor, printFloor());
    }

    std::printf(
        "department's week, %d staff, %zu entries in the week, best of %d rounds, 1-minute load %.1f at the start, "
        "%.1f at the end\n",
        staffCount, entries.size(), rounds, loadAtStart, loadAverage());
    std::printf(
        "open to the first paint of the rows (goal 1.2): module %.1f ms, floor (bare read + plain widget) %.1f ms, "
        "ratio %.2f\n",
        bestModule, bestFloor, bestModule / bestFloor);
    std::printf("print to PDF, %d pages (goal 1.5): module %.1f ms, floor (the same cells drawn) %.1f ms, ratio %.2f\n",
                pages, bestPrint, bestPrintFloor, bestPrint / bestPrintFloor);

    mysql_close(bare);
    mysql_close(db);
    run(admin, "DROP DATABASE `" + database + "`");
    mysql_close(admin);
    return 0;
}
