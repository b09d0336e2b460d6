// oa-host --print-week on the test server, through the real module (the
// flag "外部接口_打印周程"): every exit code, no file where it fails, and the
// PDFs read back by pdftotext (the text, and with -bbox where the title, the
// days' headings and the entries stand).
#include "platform/text/gbk.h"
#include "print/settings/settings_store.h"
#include "tests/module/week/pdf_text.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <map>
#include <string>
#include <vector>

namespace {

using weektest::run;
using weektest::squeezed;

// A status of -1 stands for a run that timed out or did not end normally. The tests expect 0 to 3,
// so such a run cannot pass as an expected failure.
struct HostRun {
    int status = -1;
    std::string out, err;
};

// The y values grow downwards, so a word stands above another when its yMax is less than the
// other's yMin. Pages count from 1.
struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
    int page;
};

// Every word of the PDF with its box (points from the page's top left).
std::vector<Word> words(const QString& pdf) {
    std::vector<Word> found;
    // pdftotext parts words at blanks, so a printed line with a gap in it comes back as several
    // words. With no output the reader stops on its error and the list stays empty.
    QXmlStreamReader xml(run("pdftotext", {"-bbox", pdf, "-"}));
    int page = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // End tags carry names too; without this check each page would be counted twice.
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("page")) ++page;
        if (xml.name() != QLatin1String("word")) continue;
        const auto a = xml.attributes();
        Word w{{},
               a.value("xMin").toDouble(),
               a.value("yMin").toDouble(),
               a.value("xMax").toDouble(),
               a.value("yMax").toDouble(),
               page};
        // Reading the text moves the reader on to the end tag, so the attributes have to be taken
        // before it.
        w.text = xml.readElementText();
        found.push_back(w);
    }
    return found;
}

// The first word on the page that equals the text as a whole, or null, so callers assert before
// they use it. The pointer goes into the caller's vector: keep that vector in a variable and
// unchanged while the pointer is in use.
const Word* wordOf(const std::vector<Word>& all, const char* text, int page = 1) {
    for (const Word& w : all)
        if (w.page == page && w.text == QString::fromUtf8(text)) return &w;
    return nullptr;
}

// Each test has its own database and folder. The rows go in first, then oa-host runs as a separate
// process that is given both, and the test judges it by its exit code, its output and the file it
// leaves.
class PrintWeekCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // 技术部 hangs below 总公司 while 分公司 stands apart, so a print for 01 must take in e2 and leave
        // out e3.
        db.exec("insert into personmanage_sort (`类别编号`,`类别名称`,`上级编号`) values ('01','总公司',''),"
                "('0101','技术部','01'),('02','分公司','')");
        db.addStaff("e1", "王建国", "0065", "01");
        db.addStaff("e2", "李四", "0065", "0101");
        db.addStaff("e3", "孙八", "0066", "02");
        // The viewer holds 02 and 05 but not 04, the right whose lack must end a print with exit
        // code 3.
        db.exec("insert into host_operator_rights (employee_number, menu_number, rights_text) values "
                "('viewer','001','02,05')");
        // 2027-W02 runs from January 11 to 17. The entries touch its first and last day, and 下周的
        // falls on the Monday after, just outside. The month is stored both as 1月 and as 01月, and
        // both forms must be found.
        entry("e1", "2027年1月11日", "09:00", "10:00", "0", "部门例会");
        entry("e1", "2027年01月13日", "14:00", "15:30", "1", "看牙");
        entry("e1", "2027年1月17日", "23:00", "23:30", "0", "夜车");
        entry("e2", "2027年1月11日", "10:00", "11:00", "0", "技术评审");
        entry("e3", "2027年1月12日", "08:00", "09:00", "0", "分公司的");
        entry("e1", "2027年1月18日", "09:00", "10:00", "0", "下周的");
    }
    // The values are put into the statement as they are, so they must not contain a single quote.
    // Kind "1" is the one printed with （个人） after the title.
    void entry(const char* staff, const char* date, const char* start, const char* end, const char* kind,
               const char* title) {
        db.exec(std::string("insert into zg_rc "
                            "(`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否关注`) "
                            "values ('") +
                staff + "','" + date + "','" + start + "','" + end + "','" + kind + "','" + title + "','','假')");
    }
    QString file(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
    // Runs oa-host to its end with the connection and operator options in front of the test's own
    // arguments. It does not judge the exit code, since some tests want a failure.
    HostRun host(QStringList arguments, const char* operatorNumber = "demo") {
        arguments = QStringList{"--socket",   QString::fromLocal8Bit(std::getenv("OA_TEST_SOCKET")),
                                "--database", QString::fromStdString(db.name()),
                                "--operator", operatorNumber} +
                    arguments;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", folder.path());  // no stored print settings of the user's
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(testsupport::buildLibraryFolder() + "/../bin/oa-host"), arguments);
        HostRun r;
        // This is also false when the program could not be started. A run that hangs is killed and
        // waited for, so that the process object is not destroyed while its program still runs.
        if (!process.waitForFinished(120000)) {
            ADD_FAILURE() << "oa-host did not end";
            process.kill();
            process.waitForFinished();
            return r;
        }
        // The exit code means something only after a normal exit; a crash is reported as -1.
        r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = process.readAllStandardOutput().toStdString();
        r.err = process.readAllStandardError().toStdString();
        return r;
    }

    testsupport::TestDatabase db;
    QTemporaryDir folder;
};

TEST_F(PrintWeekCommand, APersonsWeekIsWrittenWithItsTitleDaysAndEntriesInPlace) {
    const QString pdf = file("王建国.pdf");
    const HostRun r = host({"--print-week", "2027-W02", "--staff", "e1", "--pdf", pdf});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("王建国.pdf"), std::string::npos) << r.out;
    // Blanks depend on the column widths, so they are taken out and the expected texts below are
    // written without them.
    const QString text = squeezed(run("pdftotext", {"-layout", pdf, "-"}));
    for (const char* expected :
         {"王建国2027年第2周（1月11日—1月17日）日程", "周一1月11日", "周三1月13日", "周日1月17日",
          "09:00–10:00部门例会", "14:00–15:30看牙（个人）", "23:00–23:30夜车", "第1页共1页"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The first is the same person in another week, the second another person in the same week:
    // the print must be limited by both.
    EXPECT_FALSE(text.contains(QStringLiteral("下周的")));
    EXPECT_FALSE(text.contains(QStringLiteral("技术评审")));
    // Where they stand: the title above the headings, centred on a landscape
    // page; Monday's heading left of Sunday's; an entry below its day's heading.
    const std::vector<Word> all = words(pdf);
    // The name in front of the title is parted from it by a gap and so is a word of its own; the
    // text looked for starts at the year.
    const Word* title = wordOf(all, "2027年第2周（1月11日—1月17日）日程");
    const Word* monday = wordOf(all, "1月11日");
    const Word* sunday = wordOf(all, "1月17日");
    const Word* meeting = wordOf(all, "部门例会");
    ASSERT_TRUE(title && monday && sunday && meeting) << run("pdftotext", {"-bbox", pdf, "-"}).toStdString();
    EXPECT_LT(title->yMax, monday->yMin);
    EXPECT_LT(monday->xMax, sunday->xMin);
    EXPECT_GT(meeting->yMin, monday->yMax);
    EXPECT_LT(meeting->xMin, monday->xMax + 1);  // in Monday's column, not Tuesday's
    // With the line before, this holds the entry near Monday's heading from both sides: it may not
    // start right of the heading's end, nor end more than 60 points left of its start.
    EXPECT_GT(meeting->xMax, monday->xMin - 60);
    const QString info = run("pdfinfo", {pdf});
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // In points, 297 mm / 25.4 * 72 = 841.9 and 210 mm gives 595.3.
    EXPECT_NEAR(size.captured(1).toDouble(), 841.9, 2);  // A4 landscape
    EXPECT_NEAR(size.captured(2).toDouble(), 595.3, 2);
    // The word measured lacks the name before it, so its middle lies somewhat right of the whole
    // title's; the 60 points leave room for that.
    EXPECT_NEAR((title->xMin + title->xMax) / 2, 841.9 / 2, 60);
}

TEST_F(PrintWeekCommand, ADepartmentsWeekRunsOverPagesWithNamesEveryEntryAndTotals) {
    // 70 more people in 技术部, below 总公司, each with two entries in 2026-W53.
    db.exec(
        "insert into personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) "
        "select concat('p', lpad(seq, 2, '0')), concat('职员', lpad(seq, 2, '0')), '0065', '0101' from seq_1_to_70");
    // One hour on the week's Monday and a personal half hour on its Sunday, which already lies in
    // 2027. The totals checked below rest on these lengths.
    db.exec(
        "insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否关注`) "
        "select concat('p', lpad(seq, 2, '0')), '2026年12月28日', '09:00', '10:00', '0', concat('年末会', seq), '', "
        "'假' "
        "from seq_1_to_70 union all "
        "select concat('p', lpad(seq, 2, '0')), '2027年1月3日', '15:00', '15:30', '1', concat('新年', seq), '', '假' "
        "from seq_1_to_70");
    entry("e3", "2026年12月29日", "08:00", "09:00", "0", "分公司年末");  // another department
    const QString pdf = file("总公司.pdf");
    // The week is given here in its Chinese form, where the other tests write 2027-W02.
    const HostRun r = host({"--print-week", "2026年第53周", "--department", "01", "--pdf", pdf});
    ASSERT_EQ(r.status, 0) << r.err;
    const QStringList pages = weektest::pdfPages(pdf);
    ASSERT_GE(pages.size(), 2);
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const QString page = squeezed(pages[p]);
        EXPECT_TRUE(page.contains(QStringLiteral("总公司2026年第53周部门周程")));
        EXPECT_TRUE(page.contains(QStringLiteral("周一12月28日")));
        EXPECT_TRUE(page.contains(QStringLiteral("周日1月3日")));
        EXPECT_TRUE(page.contains(QStringLiteral("姓名")));
        EXPECT_TRUE(page.contains(QStringLiteral("本周合计")));
        EXPECT_TRUE(page.contains(QStringLiteral("第%1页共%2页").arg(p + 1).arg(pages.size())));
    }
    const QString all = squeezed(pages.join(QString()));
    EXPECT_TRUE(all.contains(QStringLiteral("王建国")));
    EXPECT_TRUE(all.contains(QStringLiteral("李四")));
    EXPECT_FALSE(all.contains(QStringLiteral("孙八")));
    EXPECT_FALSE(all.contains(QStringLiteral("分公司年末")));
    for (int i = 1; i <= 70; ++i) {
        // Names are padded to two digits as lpad made them (职员01), while the titles carry the bare
        // number (年末会1).
        EXPECT_TRUE(all.contains(QStringLiteral("职员%1").arg(i, 2, 10, QLatin1Char('0')))) << i;
        EXPECT_TRUE(all.contains(QStringLiteral("09:00年末会%1").arg(i))) << i;
        EXPECT_TRUE(all.contains(QStringLiteral("15:00新年%1（个人）").arg(i))) << i;
    }
    // Each person's week (two entries, an hour and a half), and the days' totals at the end.
    EXPECT_EQ(all.count(QStringLiteral("2项")), 70);
    // 1 hour + 0.5 hour = 1.5 for each of the 70. 王建国 and 李四 have no entries in this week and do
    // not add to the count of 2项.
    EXPECT_GE(all.count(QStringLiteral("1.5小时")), 70);
    const QString last = squeezed(pages.back());
    EXPECT_TRUE(last.contains(QStringLiteral("合计")));
    // 70 entries of 1 hour make 70.0, 70 of half an hour make 35.0; together 140 entries and 105.0
    // hours.
    EXPECT_TRUE(last.contains(QStringLiteral("70项70.0小时"))) << last.toStdString();  // Monday
    EXPECT_TRUE(last.contains(QStringLiteral("70项35.0小时")));                        // Sunday
    EXPECT_TRUE(last.contains(QStringLiteral("140项")));
    EXPECT_TRUE(last.contains(QStringLiteral("105.0小时")));
    // The heading's place on a later page: the names' column stays left of the days.
    const std::vector<Word> all2 = words(pdf);
    // Page 2 is sure to be there, since fewer than two pages ended the test above.
    const Word* name = wordOf(all2, "姓名", 2);
    const Word* monday = wordOf(all2, "12月28日", 2);
    ASSERT_TRUE(name && monday);
    EXPECT_LT(name->xMax, monday->xMin);
    // Nearly equal tops mean that both headings stand in the same row.
    EXPECT_NEAR(name->yMin, monday->yMin, 3);
}

// The cases fix the meaning of the codes: 2 for arguments that do not fit, 1 for a number not
// found or a file that cannot be written, 3 for a right the operator lacks.
TEST_F(PrintWeekCommand, EveryFailureHasItsExitCodeAndWritesNoFile) {
    struct Case {
        const char* what;
        QStringList arguments;
        const char* operatorNumber;
        int status;
        const char* said;
    };
    const QString pdf = file("不该有.pdf");
    // The number with quotes must be looked up as plain text. As part of a statement its or
    // '1'='1' would match staff that are there, and the run would not end as an unknown number.
    const std::vector<Case> cases = {
        {"a week the year lacks", {"--print-week", "2027-W54", "--staff", "e1", "--pdf", pdf}, "demo", 2, "周不正确"},
        {"no week at all", {"--print-week", "下周", "--staff", "e1", "--pdf", pdf}, "demo", 2, "周不正确"},
        {"neither staff nor department", {"--print-week", "2027-W02", "--pdf", pdf}, "demo", 2, "--staff"},
        {"both",
         {"--print-week", "2027-W02", "--staff", "e1", "--department", "01", "--pdf", pdf},
         "demo",
         2,
         "只用一个"},
        {"no file", {"--print-week", "2027-W02", "--staff", "e1"}, "demo", 2, "--pdf"},
        {"an unknown staff member",
         {"--print-week", "2027-W02", "--staff", "nobody", "--pdf", pdf},
         "demo",
         1,
         "没有编号为“nobody”的职工"},
        {"an unknown department",
         {"--print-week", "2027-W02", "--department", "99", "--pdf", pdf},
         "demo",
         1,
         "没有编号为“99”的部门"},
        {"a quote in the number",
         {"--print-week", "2027-W02", "--staff", "e1' or '1'='1", "--pdf", pdf},
         "demo",
         1,
         "的职工"},
        {"no print right", {"--print-week", "2027-W02", "--staff", "e1", "--pdf", pdf}, "viewer", 3, "权限 04"},
        {"a folder that is not there",
         {"--print-week", "2027-W02", "--staff", "e1", "--pdf", file("没有的文件夹/周.pdf")},
         "demo",
         1,
         "无法保存 PDF 文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HostRun r = host(c.arguments, c.operatorNumber);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // The cases share this path, so a file left by one would also fail those after it.
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_FALSE(QFile::exists(file("没有的文件夹/周.pdf")));
    }
}

// A department that is there but whose departments below it cannot be read
// (the statement fails): the database failure is said as one, not as a
// department that is not there, and no file is written.
TEST_F(PrintWeekCommand, ADepartmentThatCannotBeReadIsNotCalledUnknown) {
    // Rows and department numbers stay, so 01 can still be found, but a statement that names 上级编号
    // now fails.
    db.exec("alter table personmanage_sort change `上级编号` `上级` varchar(32) default ''");
    const QString pdf = file("不该有.pdf");
    const HostRun r = host({"--print-week", "2027-W02", "--department", "01", "--pdf", pdf});
    // An unknown department ends with 1 as well, so the message has to tell the two apart.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("未能读取职工"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("的部门"), std::string::npos) << r.err;
    EXPECT_FALSE(QFile::exists(pdf));
}

// The stored print settings, marked to be loaded, give their paper and font
// size; the orientation stays landscape.
TEST_F(PrintWeekCommand, TheStoredPrintSettingsGiveThePaperAndTheFontSize) {
    const QString plain = file("默认.pdf"), stored = file("设置.pdf");
    // The plain print has to come before the settings are saved: both runs read the same folder,
    // and this one is the measure for the other.
    ASSERT_EQ(host({"--print-week", "2027-W02", "--staff", "e1", "--pdf", plain}).status, 0);
    // The settings store of this run's user: the folder oa-host is given.
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    // The settings are saved by the test's own process, not by oa-host, so its environment must
    // point to the folder for that moment.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    print::StoredPrintSettings settings;
    settings.paper = 1;  // A3纸
    settings.fontSize = "40";
    settings.orientation = 0;  // portrait: not taken
    const bool saved = print::saveStoredSettings(settings);
    // Put back before the assertion, which would otherwise leave the test with the variable still
    // changed for the tests that follow.
    qputenv("XDG_CONFIG_HOME", before);
    ASSERT_TRUE(saved);
    const HostRun r = host({"--print-week", "2027-W02", "--staff", "e1", "--pdf", stored});
    ASSERT_EQ(r.status, 0) << r.err;
    const QRegularExpression sizeLine(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)"));
    const QRegularExpressionMatch size = sizeLine.match(run("pdfinfo", {stored}));
    ASSERT_TRUE(size.hasMatch());
    EXPECT_NEAR(size.captured(1).toDouble(), 1190.6, 2);  // A3 landscape
    EXPECT_NEAR(size.captured(2).toDouble(), 841.9, 2);
    const std::vector<Word> plainWords = words(plain), storedWords = words(stored);
    const Word* small = wordOf(plainWords, "部门例会");
    const Word* large = wordOf(storedWords, "部门例会");
    ASSERT_TRUE(small && large);
    // The height of a word's box grows with the font size, whatever the paper. Size 40 against a
    // plain 30 gives 1.33, accepted from about 1.23 to 1.43.
    EXPECT_NEAR((large->yMax - large->yMin) / (small->yMax - small->yMin), 40.0 / 30.0, 0.1);
    // The larger font must not cost any of the entry's text.
    EXPECT_TRUE(squeezed(run("pdftotext", {"-layout", stored, "-"})).contains(QStringLiteral("09:00–10:00部门例会")));
}

}  // namespace
