// The schedule window's 导出 and 导入 through the real module, the host's
// svc_exchange and the test server: what the list shows goes to the file the
// user picks, in the list's order; an iCalendar file comes into the schedule
// of the staff member chosen in the staff list, which then lists it.
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <string>
#include <vector>

using testsupport::g;
using testsupport::u;

namespace {

// The fixture seeds two staff members and 23 March entries for S1, then stands in for the user.
// Texts queued in answers are handed out one per file dialog, chooserCalls records what each
// dialog was asked, and messages answers the questions. A test opens the listing, clicks toolbar
// buttons inside the callback, and compares the recorded dialogs and texts, the written file and
// the table.
class ExchangeCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        db.exec("INSERT INTO personmanage_sort (`类别编号`,`类别名称`,`上级编号`) VALUES ('01','总公司','')");
        db.exec("INSERT INTO personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) VALUES "
                "('S1','张三','0065','01'),('S2','李四','0066','01')");
        // The server assigns the ids, so they are read back. The staff list carries the same ids
        // as its row values, which is how a test finds 李四's row.
        first = std::stoll(db.scalar("SELECT id FROM personnel_file WHERE `员工编号`='S1'"));
        second = std::stoll(db.scalar("SELECT id FROM personnel_file WHERE `员工编号`='S2'"));
        // 23 entries: more than the page of 20 the list shows.
        for (int i = 1; i <= 23; ++i)
            db.exec("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
                    "`是否提醒`,`是否关注`) VALUES ('S1','2006年3月" + std::to_string(i) + "日','09:00','10:30','" +
                    std::to_string(i % 2) + "','会议," + std::to_string(i) + "','内容\n縗 " + std::to_string(i) + "','" +
                    (i % 3 ? "假" : "真") + "','" + (i % 4 ? "假" : "真") + "')");
        ui::setFileChooserRecorder([this](const ui::FileChooserCall& call) {
            chooserCalls.push_back(call);
            // An empty queue gives an empty path, which stands for a user who cancels the file
            // dialog.
            if (answers.empty()) return std::string();
            const std::string answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    }
    // The recorder holds this fixture's pointer, so it has to go before the fixture does.
    void TearDown() override { ui::setFileChooserRecorder({}); }

    // File dialog answers are GBK texts, while Qt gives the folder path as UTF-8 here.
    std::string path(const char* name) const { return g(folder.filePath(QString::fromUtf8(name)).toStdString()); }

    static void click(QWidget* window, const char* caption) {
        auto* toolBar = testsupport::findControl<ui::ToolBar>(window, "工具条");
        for (int i = 0; i < toolBar->buttonCount(); ++i)
            if (toolBar->caption(i) == g(caption)) return toolBar->click(i);
        // Without this failure a renamed button would make the click a silent no-op, and checks
        // that expect nothing to happen would still pass.
        ADD_FAILURE() << "no toolbar button " << caption;
    }

    // Row values are entry ids, so the result gives both which entries are listed and their order.
    static std::vector<long long> listedIds(QWidget* window) {
        auto* list = testsupport::findControl<QTreeWidget>(window, "超级列表框_列表");
        std::vector<long long> ids;
        for (int row = 0; row < ui::reportlist::rowCount(list); ++row) ids.push_back(ui::reportlist::rowValue(list, row));
        return ids;
    }

    std::vector<std::string> entriesOf(const char* staff) { return db.entriesOf(staff); }

    testsupport::TestDatabase db;
    testsupport::MessageRecorder messages;
    QTemporaryDir folder;
    long long first = 0, second = 0;
    std::vector<ui::FileChooserCall> chooserCalls;
    std::vector<std::string> answers;
};

// Reads the first column of the records, in file order. Contents hold line breaks, so one record
// can span two lines. The second begins with 縗, not a digit, and is passed over, as is the header.
// A file that can't be opened gives an empty list.
std::vector<long long> csvIds(const QString& file) {
    QFile csv(file);
    if (!csv.open(QIODevice::ReadOnly)) return {};
    std::vector<long long> ids;
    for (const QByteArray& line : csv.readAll().split('\n').mid(1))
        if (!line.isEmpty() && line.at(0) >= '0' && line.at(0) <= '9') ids.push_back(line.split(',').at(0).toLongLong());
    return ids;
}

// A listing longer than its page asks: all of it (in the list's order), the
// page shown, or nothing.
TEST_F(ExchangeCommands, ExportWritesThePageShownOrTheWholeListingInTheListsOrder) {
    std::vector<long long> all;
    for (const auto& row : db.query("SELECT id FROM zg_rc ORDER BY id")) all.push_back(std::stoll(row[0]));
    struct Case {
        const char* name;
        int answer;
        std::size_t written;  // 0: no file
    } cases[] = {{"the whole listing", ui::kYes, 23}, {"the page shown", ui::kNo, 20}, {"cancelled", ui::kCancel, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer's number names the file, so each case has its own and the cancelled case
        // can't find one left by another.
        const QString file = folder.filePath(QStringLiteral("%1.csv").arg(c.answer));
        answers = {g(file.toStdString())};
        chooserCalls.clear();
        messages.answerNext(c.answer);
        std::vector<long long> shown;
        std::vector<std::string> texts;
        testsupport::openBrowserListing(db, first, 2006, 3, [&](QWidget* w) {
            shown = listedIds(w);
            // Drops what opening the listing recorded, so that texts[0] is the export's own
            // question.
            messages.take();
            messages.answerNext(c.answer);
            click(w, "导出");
            texts = messages.takeTexts();
        });
        ASSERT_EQ(shown.size(), 20u);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], "当前列表共有 23 条日程。导出全部吗？\n选“是”导出全部，选“否”只导出本页的 20 条。");
        // Cancelling the question must end the export before the file dialog: no chooser call and
        // no file.
        if (c.written == 0) {
            EXPECT_TRUE(chooserCalls.empty());
            EXPECT_FALSE(QFile::exists(file));
            continue;
        }
        ASSERT_EQ(chooserCalls.size(), 1u);
        EXPECT_EQ(chooserCalls[0].kind, ui::FileChoice::Save);
        // The proposed name ends in .xlsx but the answer ends in .csv, and csvIds then reads the
        // result as CSV text.
        EXPECT_TRUE(u(chooserCalls[0].proposed).ends_with("/张三 2006年3月.xlsx")) << u(chooserCalls[0].proposed);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1], "导出 " + std::to_string(c.written) + " 条日程到 " + file.toStdString() + "。");
        const std::vector<long long> written = csvIds(file);
        // Both vectors are compared in order, so the right entries in the wrong order fail as
        // well.
        EXPECT_EQ(written, c.written == 20 ? shown : all);
    }
}

TEST_F(ExchangeCommands, ImportAddsTheCalendarToTheChosenStaffMemberAndListsIt) {
    // One path for the export and two for the imports, taken in that order. Naming the same file
    // makes the window read back what it wrote.
    answers = {path("张三.ics"), path("张三.ics"), path("张三.ics")};
    messages.setDefaultAnswer(ui::kNo);  // the page shown
    std::vector<std::string> texts;
    std::vector<long long> shown;
    testsupport::openBrowserListing(db, first, 2006, 3, [&](QWidget* w) {
        shown = listedIds(w);
        click(w, "导出");
        auto* staffList = testsupport::findControl<QTreeWidget>(w, "超级列表框_职工列表");
        for (int row = 0; row < ui::reportlist::rowCount(staffList); ++row)
            if (ui::reportlist::rowValue(staffList, row) == second) ui::reportlist::setCurrentRow(staffList, row);
        // 李四 has no entries yet, so an empty list shows that choosing the row reloaded the
        // listing.
        EXPECT_TRUE(listedIds(w).empty());
        messages.take();
        click(w, "导入");
        texts = messages.takeTexts();
        EXPECT_EQ(listedIds(w).size(), 20u);  // the new entries of 李四, page 1
        click(w, "导入");                      // once more: nothing twice
        const std::vector<std::string> again = messages.takeTexts();
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0], "导入 0 条日程，跳过 20 条：已导入过或已在日程中 20 条。");
    });
    EXPECT_EQ(texts, std::vector<std::string>{"导入 20 条日程，跳过 0 条。"});
    ASSERT_EQ(chooserCalls.size(), 3u);
    EXPECT_EQ(chooserCalls[1].kind, ui::FileChoice::Open);
    EXPECT_EQ(u(chooserCalls[1].caption), "把日历导入 李四 的日程");
    // The same dates, times, texts and flags as the entries of the page shown.
    std::string ids;
    // Builds the list for the IN clause: ids 1, 2 and 3 give "1,2,3". It needs at least one id,
    // since IN () is not valid SQL.
    for (long long id : shown) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    std::vector<std::string> shownPage;
    for (const auto& row : db.query("SELECT `日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,"
                                    "`是否关注` FROM zg_rc WHERE id IN (" + ids + ")")) {
        std::string line;
        for (const std::string& field : row) line += field + "|";
        shownPage.push_back(line);
    }
    // The query names no order, so the lines are sorted before the comparison. Both sides must use
    // the same field order and end each field with a bar.
    std::sort(shownPage.begin(), shownPage.end());
    const std::vector<std::string> imported = entriesOf("S2");
    EXPECT_EQ(imported, shownPage);
}

// Without a documents folder the file dialogs start in the home folder: the
// export with its proposed file name, the import with no name (a missing
// folder's name is never proposed as the file's).
TEST_F(ExchangeCommands, FileDialogsStartInAFolderThatExists) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    messages.setDefaultAnswer(ui::kNo);  // the page shown
    testsupport::openBrowserListing(db, first, 2006, 3, [&](QWidget* w) {
        click(w, "导出");
        click(w, "导入");
    });
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    ASSERT_EQ(chooserCalls.size(), 2u);
    EXPECT_EQ(u(chooserCalls[0].proposed), home.path().toStdString() + "/张三 2006年3月.xlsx");
    EXPECT_EQ(u(chooserCalls[1].proposed), home.path().toStdString() + "/");
    for (const ui::FileChooserCall& call : chooserCalls)
        EXPECT_TRUE(QFileInfo(QFileInfo(gbk::toQString(call.proposed)).path()).isDir()) << u(call.proposed);
}

TEST_F(ExchangeCommands, CancelledChoicesAndMissingChoicesDoNothing) {
    testsupport::openBrowserListing(db, first, 2006, 3, [&](QWidget* w) {
        messages.take();
        messages.setDefaultAnswer(ui::kNo);  // the page shown
        // The queue of paths is empty in this test, so both file dialogs come back cancelled.
        click(w, "导出");                      // then the user cancels the file dialog
        click(w, "导入");
        EXPECT_EQ(messages.take().size(), 1u);  // the question only
        // No staff member chosen: a clear message, no file dialog.
        auto* staffList = testsupport::findControl<QTreeWidget>(w, "超级列表框_职工列表");
        staffList->setCurrentItem(nullptr);
        click(w, "导入");
        EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"请先在职工列表中选择要导入日程的职工。"});
        // An empty list: nothing to export.
        auto* month = testsupport::findControl<QComboBox>(w, "组合框_月份");
        messages.take();
        month->setCurrentIndex(4);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand. The seeded entries are all in March, so another month lists
        // none.
        emit month->activated(4);
        click(w, "导出");
        EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"列表中没有可以导出的日程。"});
    });
    // The two calls are the cancelled export and the cancelled import. The later clicks must stop
    // at their message.
    EXPECT_EQ(chooserCalls.size(), 2u);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc"), "23");
}

}  // namespace
