// The printed weeks read back from real PDFs: the titles, the days' dates,
// the names on every page, every entry whole, the totals and page numbers.
#include "platform/report/report.h"
#include "platform/text/gbk.h"
#include "tests/module/week/pdf_text.h"
#include "week/week_print.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

using weektest::squeezed;

week::WeekEntry entry(long long id, const std::string& staff, const QDate& day, int start, int end,
                      const char* title, bool personal = false) {
    week::WeekEntry e;
    e.id = id;
    e.staffNumber = staff;
    e.day = day;
    e.start = start;
    e.end = end;
    e.personal = personal;
    e.title = gbk::fromUtf8(title);
    return e;
}

// The pages of the PDF written from the report, as pdftotext reads them.
QStringList printedPages(const report::DataSource& source) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("周程.pdf"));
    std::string error;
    EXPECT_TRUE(report::writePdf(source, report::paginate(source), QFile::encodeName(path).toStdString(), &error))
        << error;
    return weektest::pdfPages(path);
}

TEST(PrintedWeek, APersonsWeekHasItsTitleDaysAndEveryEntry) {
    const QDate monday(2027, 1, 11);
    std::vector<week::WeekEntry> entries = {
        entry(1, "e1", monday, 9 * 60, 10 * 60, "部门例会"),
        entry(2, "e1", monday, 9 * 60 + 30, 11 * 60, "看牙", true),
        entry(3, "e1", monday.addDays(6), 23 * 60, 23 * 60 + 30, "夜车"),
    };
    week::WeekEntry unreadable = entry(4, "e1", monday.addDays(2), -1, 10 * 60, "时间坏了");
    unreadable.startText = gbk::fromUtf8("9点");
    entries.push_back(unreadable);
    report::DataSource source;
    week::buildPersonReport(source, gbk::fromUtf8("王建国"), monday, entries);
    const QStringList pages = printedPages(source);
    ASSERT_EQ(pages.size(), 1);
    const QString page = squeezed(pages[0]);
    for (const char* expected : {"王建国2027年第2周（1月11日—1月17日）日程", "周一1月11日", "周日1月17日", "09:00–10:00部门例会",
                                 "09:30–11:00看牙（个人）", "23:00–23:30夜车", "时间无法识别", "9点–10:00时间坏了",
                                 "第1页共1页"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected << "\n" << pages[0].toStdString();
    // Landscape: wider than high.
    EXPECT_GT(source.paperWidth(), source.paperHeight());
}

TEST(PrintedWeek, ADepartmentsWeekRunsOverPagesWithHeadingsNamesAndTotals) {
    const QDate monday(2026, 12, 28);  // 2026-W53, into the new year
    std::vector<week::StaffRow> staff;
    std::vector<week::WeekEntry> entries;
    long long id = 0;
    for (int i = 0; i < 60; ++i) {
        const std::string number = "s" + std::to_string(i);
        staff.push_back({number, gbk::fromUtf8("职员") + std::to_string(i)});
        entries.push_back(entry(++id, number, monday.addDays(i % 7), 9 * 60, 10 * 60, "例会"));
    }
    // One person with more entries on a day than a page holds: the row goes on over the next page.
    for (int k = 0; k < 60; ++k) entries.push_back(entry(++id, "s0", monday.addDays(2), 8 * 60, 8 * 60 + 30, "长长的一天"));
    report::DataSource source;
    week::buildDepartmentReport(source, gbk::fromUtf8("总公司"), monday, staff, entries);
    const QStringList pages = printedPages(source);
    ASSERT_GE(pages.size(), 3);
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const QString page = squeezed(pages[p]);
        EXPECT_TRUE(page.contains(QStringLiteral("总公司2026年第53周部门周程")));
        EXPECT_TRUE(page.contains(QStringLiteral("周一12月28日")));
        EXPECT_TRUE(page.contains(QStringLiteral("周日1月3日")));
        EXPECT_TRUE(page.contains(QStringLiteral("第%1页共%2页").arg(p + 1).arg(pages.size())));
    }
    const QString all = squeezed(pages.join(QString()));
    for (int i = 0; i < 60; ++i) EXPECT_TRUE(all.contains(QStringLiteral("职员%1").arg(i))) << i;
    EXPECT_EQ(all.count(QStringLiteral("长长的一天")), 60);
    EXPECT_EQ(all.count(QStringLiteral("09:00例会")), 60);
    EXPECT_TRUE(all.contains(QStringLiteral("职员0（续）")));
    // Totals: per day (Wednesday: 9 例会 of an hour, 60 of half an hour), per person, and all.
    EXPECT_TRUE(all.contains(QStringLiteral("合计")));
    EXPECT_TRUE(all.contains(QStringLiteral("69项39.0小时"))) << all.toStdString();
    // (pdftotext reads the total column's two lines between the day's entries)
    EXPECT_TRUE(squeezed(pages[0]).contains(QStringLiteral("61项"))) << pages[0].toStdString();
    EXPECT_TRUE(squeezed(pages[0]).contains(QStringLiteral("31.0小时")));
    EXPECT_TRUE(all.contains(QStringLiteral("120项90.0小时")));
    // The total row comes last.
    EXPECT_TRUE(squeezed(pages.back()).contains(QStringLiteral("120项90.0小时")));
}

}  // namespace
