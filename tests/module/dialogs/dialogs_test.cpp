// The ViewDialog and the EditDialog opened directly, on the real server through
// the real host libraries, driven by their control names. The browser's reload
// is a counter here; the commands that open the dialogs from the browser are
// tested in entry_commands_test.cpp through the real module.
#include "dialogs/byte_limit.h"
#include "dialogs/dialogs.h"
#include "host/trace.h"
#include "context/context.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <optional>
#include <string>
#include <vector>

using testsupport::findControl;
using testsupport::g;
using testsupport::u;

namespace {

// Types text into a control key by key, as a user would.
void type(QWidget* control, const QString& text) {
    // The key code is 0, so the control has only the event's text to go by. sendEvent delivers
    // directly, so the whole text has been handled when this returns. It goes QChar by QChar, so a
    // character outside the BMP would arrive as two halves.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(control, &release);
    }
}

// click() emits the button's signal before it returns, so callers can read the dialog's state
// right afterwards. Qt ignores it on a disabled button.
void click(QWidget* window, const char* button) {
    if (auto* b = findControl<QAbstractButton>(window, button)) b->click();
}

// A label that is not there yields "(missing)", so an expectation of "" cannot pass merely because
// the control is absent.
std::string labelText(QWidget* window, const char* name) {
    auto* label = findControl<QLabel>(window, name);
    return label ? label->text().toStdString() : std::string("(missing)");
}

// Keeps a missing box apart from an empty one, as labelText does.
std::string comboText(QWidget* window, const char* name) {
    auto* box = findControl<QComboBox>(window, name);
    return box ? box->currentText().toStdString() : std::string("(missing)");
}

// An entry as the tests write it, texts in UTF-8.
struct Entry {
    // The member order matters: stored() fills an Entry by position from its select list, and the
    // designated initializers in the tests have to follow it. E001 is the staff number SetUp adds
    // as 张三.
    std::string staff = "E001";
    std::string date = "2006年1月5日";
    std::string start = "09:30";
    std::string end = "11:00";
    // The dialog shows "1" as 个人事务 and "0" as 工作事务.
    std::string kind = "1";
    std::string title = "部门例会";
    std::string content = "讨论第一季度计划";
    // Flags are stored as the words 真 and 假, not as numbers.
    std::string remind = "真";
    std::string attention = "假";
};

// Builds an SQL string literal by doubling quotes and backslashes: 它's becomes '它''s'. Going byte
// by byte is right for UTF-8, where the bytes of a multi-byte character are all 0x80 or above. It
// would not be for GBK, where a second byte can be a backslash.
std::string quoted(const std::string& utf8) {
    std::string out = "'";
    for (char c : utf8) out += c == '\'' ? std::string("''") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out + "'";
}

// Fixture that drives the dialogs from outside. A test stores an entry, queues an action for the
// dialog, opens it through openView or openEdit, and then compares the row, the message boxes, the
// change log, the trace and the reload count. The take functions hand over what has gathered since
// the last call, so where a test calls them decides which steps its expected list covers.
class DialogsOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        module::ModuleContext& c = module::context();
        c.connection = db.handle();
        c.employeeNumber = "demo";
        c.serverTime = {};  // the clock below stands in for the server's
        // A fixed day and time unlike those of the sample entry, so the reset test can tell
        // today's date (2007-03-14) from the stored one (2006-01-05).
        oa::clock::setNow(QDateTime(QDate(2007, 3, 14), QTime(10, 20, 30)));
        c.SelectedEntryId = 0;
        // As the module's start-up does.
        dialogs::createViewController();
        dialogs::createEditController();
        db.addStaff("E001", "张三");
        // Drops what the setup itself logged and traced, so that tests can compare whole lists.
        db.takeLog();
        trace.take();
    }
    void TearDown() override {
        // An action still queued here belongs to a window that did not show. The expectations
        // inside it did not run, and the test would otherwise pass without them.
        EXPECT_EQ(testsupport::pendingWindowActions(), 0) << "a dialog did not open";
        // The context outlives the fixture, while db goes away with it; the handle must not stay
        // behind for the next test.
        module::context().connection = 0;
        oa::clock::reset();
    }

    // Inserts the row by plain SQL, past the dialogs, so a test can store forms the dialogs would
    // not write themselves, such as " 1 " or "25:61". Returns the new row's id.
    std::intptr_t addEntry(const Entry& e) {
        db.exec("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
                "`查看密码`,`是否提醒`,`是否关注`) values (" +
                quoted(e.staff) + "," + quoted(e.date) + "," + quoted(e.start) + "," + quoted(e.end) + "," +
                quoted(e.kind) + "," + quoted(e.title) + "," + quoted(e.content) + ",''," + quoted(e.remind) + "," +
                quoted(e.attention) + ")");
        // last_insert_id() belongs to the connection in MySQL, so this has to run on the one that
        // made the insert and directly after it.
        return std::stoll(db.scalar("select last_insert_id()"));
    }
    // The stored entry in the order of Entry, or nothing when it is gone.
    std::optional<Entry> stored(std::intptr_t id) {
        // The columns must stay in the order of Entry's members, because the row is copied over by
        // position below.
        auto rows = db.query("select `职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
                             "`是否提醒`,`是否关注` from zg_rc where id=" + std::to_string(id));
        if (rows.empty()) return std::nullopt;
        const auto& r = rows[0];
        return Entry{r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]};
    }
    std::string messageText(const std::string& code, const std::string& extra = "") { return db.messageText(code, extra); }
    std::vector<std::string> boxTexts() { return messages.takeTexts(); }
    std::vector<std::string> logLines() { return db.takeLogLines(); }

    // The action must be queued before the dialog opens, and it has to see to it that the dialog
    // closes: the tests check their results straight after this call.
    void openView(std::intptr_t id, std::function<void(QWidget*)> action) {
        module::context().SelectedEntryId = id;
        testsupport::whenWindowShown("ViewDialog", std::move(action));
        dialogs::openViewDialog([this] { ++reloads; });
    }
    void openEdit(std::intptr_t id, std::function<void(QWidget*)> action) {
        // The dialog takes the entry from the context, so the id is set first. The series is
        // passed as an argument and is therefore looked up before the dialog opens.
        module::context().SelectedEntryId = id;
        // An empty action queues nothing, which would otherwise count as pending in TearDown.
        if (action) testsupport::whenWindowShown("EditDialog", std::move(action));
        dialogs::openEditDialog([this] { ++reloads; }, host::exchange::seriesOf(module::context().connection, id));
    }

    // Declared first, so it is destroyed last, after the trace and message helpers.
    testsupport::TestDatabase db;
    testsupport::TraceFile trace;
    testsupport::MessageRecorder messages;
    // Counts calls of the reload callback. Tests that run several cases set it back to 0 for each
    // one.
    int reloads = 0;
};

// ---------------------------------------------------------------- title limit

TEST(TitleLimit, TypedInputStopsAtThirtyBytesWithoutCuttingACharacter) {
    // The limit counts bytes, two for a Chinese character. 29 letters and 日 would make 31, so 日 is
    // left out. 27 letters and 日 make 29, and 本 would make 31, so the paste ends after 日. The
    // twenty-character text is 40 bytes and may stand only because the program set it.
    struct Case {
        const char* name;
        QString whole;       // set by the program first
        bool selectAll;
        QString typed;       // key by key
        QString pasted;      // in one piece
        QString expected;
    } cases[] = {
        {"typing stops at 30", "", false, QString(40, 'a'), "", QString(30, 'a')},
        {"a double-byte character that does not fit is left out", QString(29, 'a'), false, QStringLiteral("日"), "",
         QString(29, 'a')},
        {"a paste is cut to whole characters", QString(27, 'a'), false, "", QStringLiteral("日本语"),
         QString(27, 'a') + QStringLiteral("日")},
        {"a longer text set by the program stays whole", QStringLiteral("一二三四五六七八九十一二三四五六七八九十"),
         false, "x", "", QStringLiteral("一二三四五六七八九十一二三四五六七八九十")},
        {"replacing a long text takes typed input again", QStringLiteral("一二三四五六七八九十一二三四五六七八九十"),
         true, QStringLiteral("新的标题"), "", QStringLiteral("新的标题")},
    };
    for (const Case& c : cases) {
        QLineEdit edit;
        auto* limit = new dialogs::ByteLimit(&edit, 30);
        limit->setWhole(c.whole);
        // With all selected, the first typed character replaces the 40 bytes, and the four new
        // characters need only 8.
        if (c.selectAll) edit.selectAll();
        type(&edit, c.typed);
        // insert() makes one change of the whole text, unlike type(). It would delete a selection
        // even when given an empty string, hence the check.
        if (!c.pasted.isEmpty()) edit.insert(c.pasted);
        EXPECT_EQ(edit.text(), c.expected) << c.name;
    }
    // Deleting from a long text set by the program works.
    QLineEdit edit;
    auto* limit = new dialogs::ByteLimit(&edit, 30);
    limit->setWhole(QStringLiteral("一二三四五六七八九十一二三四五六七八九十"));
    // One character less leaves 38 bytes, still above 30: a change that shortens the text has to
    // be let through even while the result is too long.
    edit.backspace();
    EXPECT_EQ(edit.text(), QStringLiteral("一二三四五六七八九十一二三四五六七八九"));
}

// ---------------------------------------------------------------- ViewDialog

TEST_F(DialogsOnServer, ViewShowsTheStoredEntryAndLogsBothQueries) {
    const std::intptr_t id = addEntry({});
    const std::string n = std::to_string(id);
    openView(id, [&](QWidget* w) {
        EXPECT_EQ(u(gbk::fromQString(w->windowTitle())), "查看职工日程安排");
        EXPECT_EQ(labelText(w, "透明标签_时间"), "2006年1月5日  09:30—11:00");
        EXPECT_EQ(labelText(w, "透明标签_提醒标题"), "部门例会");
        EXPECT_EQ(labelText(w, "透明标签_提醒内容"), "讨论第一季度计划");
        EXPECT_EQ(labelText(w, "透明标签_员工"), "张三");
        EXPECT_EQ(labelText(w, "透明标签_系列"), "");  // an entry of no series
        // Three panels over the client area, overlapping by one pixel.
        const QWidget* footer = findControl(w, "外形框3");
        const QWidget* body = findControl(w, "外形框2");
        EXPECT_EQ(footer->y() + footer->height(), w->height());
        // The 40 and 24 are the heights of the other two panels. Each of the two seams overlaps by
        // one pixel, which gives 2 back: a window 300 high has a body of 238.
        EXPECT_EQ(body->height(), w->height() - 40 - 24 + 2);
        EXPECT_EQ(footer->width(), w->width());
        EXPECT_EQ(w->focusWidget(), findControl(w, "超级按钮_关闭"));
        click(w, "超级按钮_关闭");
    });
    // The second query depends on the first, since the staff number comes from the entry's row.
    // The statements are compared literally: this dialog puts the id in quotes, whereas the edit
    // dialog's load writes it bare.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "00007 zg_rc|select * from zg_rc where `id`='" + n + "'",
                              "00007 personnel_file|select `姓名` from personnel_file where `员工编号`='E001'",
                          }));
    EXPECT_EQ(trace.takeSiteCodes(),
              (std::vector<std::string>{"008_2002_001", "008_1002_001", "008_1002_002", "008_2002_003"}));
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(DialogsOnServer, ViewOfAMissingEntryOrStaffMemberLeavesItsLabelsEmpty) {
    // A staff number without a personnel row: the name lookup still runs and finds nothing, so two
    // queries are logged and only the name stays empty.
    const std::intptr_t orphan = addEntry({.staff = "NOBODY"});
    openView(orphan, [&](QWidget* w) {
        EXPECT_EQ(labelText(w, "透明标签_员工"), "");
        EXPECT_EQ(labelText(w, "透明标签_提醒标题"), "部门例会");
        click(w, "超级按钮_关闭");
    });
    EXPECT_EQ(logLines().size(), 2u);

    // An id well past the one just inserted, so no row has it.
    openView(orphan + 1000, [&](QWidget* w) {
        for (const char* label : {"透明标签_时间", "透明标签_员工", "透明标签_提醒标题", "透明标签_提醒内容", "透明标签_系列"})
            EXPECT_EQ(labelText(w, label), "") << label;
        click(w, "超级按钮_关闭");
    });
    // No row: the name lookup does not run.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"00007 zg_rc|select * from zg_rc where `id`='" +
                                                    std::to_string(orphan + 1000) + "'"}));
}

// ---------------------------------------------------------------- stored text is shown as plain text

// Texts Qt would take for markup if it guessed: bold tags, an entity, a picture
// of the viewer's own disk.
const char* const kMarkupLikeTexts[] = {"<b>重要</b>会议", "a &lt; b", "<img src=\"/etc/hostname\">看图"};

TEST_F(DialogsOnServer, ViewShowsStoredTitleAndContentExactlyAsStored) {
    for (const std::string text : kMarkupLikeTexts) {
        // The line break is part of the check: read as markup it would collapse into a space.
        const std::string content = text + "\n第二行";
        openView(addEntry({.title = text, .content = content}), [&](QWidget* w) {
            // labelText would not do here: QLabel::text() returns the string that was set, whether
            // it is drawn as plain text or as markup.
            EXPECT_EQ(testsupport::shownText(findControl(w, "透明标签_提醒标题")), text);
            EXPECT_EQ(testsupport::shownText(findControl(w, "透明标签_提醒内容")), content);
            click(w, "超级按钮_关闭");
        });
    }
}

TEST_F(DialogsOnServer, HostMessageShowsItsTextAndExtraTextExactlyAsStored) {
    db.exec("insert into host_messages (message_code, icon, buttons, caption, text) values "
            "('009_9999_00001', 'information', 'ok', '<i>提示</i>', '<b>重要</b>会议')");
    // The entity and the picture tag go in through the extra text, the bold tag through the stored
    // one, so both ways into the box are covered.
    const std::string extra = std::string(kMarkupLikeTexts[1]) + "\n" + kMarkupLikeTexts[2];

    // The real box this time, read as it shows and closed with its button.
    ui::setMessageBoxRecorder({});
    std::string shown, caption;
    // The message box holds host::message until it is closed, so it has to be read and clicked
    // from a timer that runs in the box's own event loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // qt_msgbox_label is the object name Qt gives the text label inside a QMessageBox.
                shown = testsupport::shownText(box->findChild<QLabel*>("qt_msgbox_label"));
                caption = box->windowTitle().toStdString();
                // This ends the box and lets host::message return; without it the test would hang.
                box->buttons().first()->click();
            }
    });
    poll.start(10);
    host::message("009_9999_00001", g(extra));
    poll.stop();
    testsupport::failOnUnexpectedMessageBoxes();

    EXPECT_EQ(shown, std::string(kMarkupLikeTexts[0]) + "\n" + extra);
    EXPECT_EQ(caption, "<i>提示</i>");
}

TEST_F(DialogsOnServer, ViewDeleteAsksThenDeletesLogsReloadsAndCloses) {
    // Once confirmed, the dialog closes and the browser reloads even when the delete fails, and
    // only the log code tells the outcome: 00005 for deleted, 00006 for refused. Declining is the
    // one answer that leaves the dialog open and the log untouched.
    struct Case {
        const char* name;
        int answer;
        bool failing;  // the server refuses the delete
        bool entryKept;
        const char* logCode;  // nullptr = nothing logged
        int reloads;
        bool logRefused = false;  // the server refuses the delete's log row: the delete is rolled back
    } cases[] = {
        {"declined", ui::kNo, false, true, nullptr, 0},
        {"confirmed", ui::kYes, false, false, "00005", 1},
        {"confirmed but refused by the server", ui::kYes, true, true, "00006", 1},
        {"confirmed but its log row refused", ui::kYes, false, true, "00006", 1, true},
    };
    for (const Case& c : cases) {
        const std::intptr_t id = addEntry({});
        const std::string n = std::to_string(id);
        // The trigger is tied to this one id, so other rows can still be deleted.
        if (c.failing)
            db.exec("create trigger keep_entry before delete on zg_rc for each row begin if old.id = " + n +
                    " then signal sqlstate '45000' set message_text = 'kept'; end if; end");
        // Only the success code 00005 is refused. The failure row 00006 can still be written, and
        // the case expects it.
        if (c.logRefused)
            db.exec("create trigger refuse_log before insert on host_change_log for each row begin "
                    "if new.operation_code = '00005' then signal sqlstate '45000' set message_text = 'no log'; end if; end");
        db.takeLog();
        reloads = 0;
        bool openAfterDelete = false;
        openView(id, [&](QWidget* w) {
            // The question is asked inside the click below, so its answer must be waiting
            // beforehand.
            messages.answerNext(c.answer);
            click(w, "超级按钮_知道");
            // Read inside the action and kept in a local, because the dialog is not to be used
            // once openView has returned.
            openAfterDelete = w->isVisible();
            if (openAfterDelete) click(w, "超级按钮_关闭");
        });
        EXPECT_EQ(openAfterDelete, c.answer != ui::kYes) << c.name;
        EXPECT_EQ(stored(id).has_value(), c.entryKept) << c.name;
        EXPECT_EQ(reloads, c.reloads) << c.name;
        // Only the confirmation: success and failure show no message.
        EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00026")}) << c.name;
        auto log = logLines();
        // Two lines come from the view's own queries; a confirmed delete adds a third.
        ASSERT_EQ(log.size(), c.logCode ? 3u : 2u) << c.name;
        if (c.logCode) {
            // The two blanks after "from" belong to the logged statement, which is compared
            // character by character.
            EXPECT_EQ(log[2], std::string(c.logCode) + " zg_rc|delete from  zg_rc where `id`=" + n) << c.name;
        }
        if (c.failing) db.exec("drop trigger keep_entry");
        if (c.logRefused) db.exec("drop trigger refuse_log");
    }
}

// ---------------------------------------------------------------- EditDialog

// The dialog reads the stored forms as every other part does
// (forms::readDate, readTime, readKind, readFlag): blanks around a text,
// a one-digit hour; a time that cannot be read leaves both of its boxes as
// the window was built (00:00), a kind that names none leaves 工作事务.
TEST_F(DialogsOnServer, EditReadsTheStoredFormsAsEveryPartDoes) {
    // The second case sets the borders. "9:5" fails because the minute needs two digits, though
    // "9:30" shows that the hour may have one. "25:30" fails on the hour and takes its valid
    // minute down with it, giving 00:00 and not 00:30. " 1 " loses its blanks and is a kind, "01"
    // is none.
    struct Case {
        Entry entry;
        QDate day;
        const char *startHour, *startMinute, *endHour, *endMinute, *kind;
        bool remind;
    } cases[] = {
        {{.date = " 2006年1月5日 ", .start = "9:30", .end = " 11:00 ", .kind = " 1 ", .remind = " 真"},
         QDate(2006, 1, 5), "09", "30", "11", "00", "个人事务", true},
        {{.date = "2006年01月05日", .start = "9:5", .end = "25:30", .kind = "01", .remind = "假"},
         QDate(2006, 1, 5), "00", "00", "00", "00", "工作事务", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.date + " " + c.entry.start);
        const std::intptr_t id = addEntry(c.entry);
        openEdit(id, [&](QWidget* w) {
            EXPECT_EQ(findControl<QDateEdit>(w, "日期框_日程日期")->date(), c.day);
            EXPECT_EQ(comboText(w, "组合框_开始_小时"), c.startHour);
            EXPECT_EQ(comboText(w, "组合框_开始_分钟"), c.startMinute);
            EXPECT_EQ(comboText(w, "组合框_结束_小时"), c.endHour);
            EXPECT_EQ(comboText(w, "组合框_结束_分钟"), c.endMinute);
            EXPECT_EQ(comboText(w, "组合框_类型"), c.kind);
            EXPECT_EQ(findControl<QCheckBox>(w, "选择框_是否提醒")->isChecked(), c.remind);
            click(w, "超级按钮_关闭");
        });
    }
}

TEST_F(DialogsOnServer, EditLoadsEveryFieldAndSavesUnchangedValuesBack) {
    // Minute 05 shows whether the leading zero survives the way through the combo box and back
    // into the table.
    const Entry original{.start = "09:05", .end = "17:45", .kind = "1", .remind = "真", .attention = "假"};
    const std::intptr_t id = addEntry(original);
    const std::string n = std::to_string(id);
    openEdit(id, [&](QWidget* w) {
        EXPECT_EQ(u(gbk::fromQString(w->windowTitle())), "修改日程");
        EXPECT_EQ(findControl<QAbstractButton>(w, "超级按钮_确定")->text().toStdString(), "修  改");
        EXPECT_EQ(findControl<QDateEdit>(w, "日期框_日程日期")->date(), QDate(2006, 1, 5));
        EXPECT_EQ(comboText(w, "组合框_开始_小时"), "09");
        EXPECT_EQ(comboText(w, "组合框_开始_分钟"), "05");
        EXPECT_EQ(comboText(w, "组合框_结束_小时"), "17");
        EXPECT_EQ(comboText(w, "组合框_结束_分钟"), "45");
        EXPECT_EQ(comboText(w, "组合框_类型"), "个人事务");
        EXPECT_EQ(findControl<QLineEdit>(w, "编辑框_日程标题")->text().toStdString(), "部门例会");
        EXPECT_EQ(findControl<QPlainTextEdit>(w, "编辑框_日程内容")->toPlainText().toStdString(), "讨论第一季度计划");
        EXPECT_TRUE(findControl<QCheckBox>(w, "选择框_是否提醒")->isChecked());
        EXPECT_FALSE(findControl<QCheckBox>(w, "选择框_是否关注")->isChecked());
        // Drops the steps of opening, so the site codes compared at the end are those of the save
        // alone.
        trace.take();
        click(w, "超级按钮_确定");
        EXPECT_FALSE(w->isVisible());
    });
    const auto after = stored(id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->start, "09:05");
    EXPECT_EQ(after->end, "17:45");
    EXPECT_EQ(after->date, "2006年1月5日");
    EXPECT_EQ(after->kind, "1");
    EXPECT_EQ(after->remind, "真");
    EXPECT_EQ(after->attention, "假");
    // Nothing changed, but the row matched: a success.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00022")});
    // MySQL by default counts an update that writes identical values as 0 affected rows, so a
    // count of 0 must not be taken for a missing entry. Compare
    // EditOfAnEntryDeletedMeanwhileReportsItGone, where no row matches.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{
                  "00007 zg_rc|select * from zg_rc where `id`=" + n,
                  "00003 zg_rc|update zg_rc set `日志日期`='2006年1月5日',`开始时间`='09:05',`结束时间`='17:45',"
                  "`事务类型`='1',`日志标题`='部门例会',`日志内容`='讨论第一季度计划',`是否提醒`='真',`是否关注`='假' "
                  "where `id`='" + n + "'",
              }));
    EXPECT_EQ(trace.takeSiteCodes(),
              (std::vector<std::string>{"008_2004_003", "008_1003_007", "008_1003_005", "001_pagerlib_2001_003",
                                        "001_pagerlib_2001_003", "008_1003_005"}));
}

TEST_F(DialogsOnServer, EditOpensWithSkinPicturesAndTracesItsSteps) {
    const std::intptr_t id = addEntry({});
    openEdit(id, [&](QWidget* w) {
        for (const char* button : {"超级按钮_确定", "超级按钮_重填", "超级按钮_关闭"}) {
            auto* b = findControl<ui::ImageButton>(w, button);
            // The picture is checked in all three button states, since a missing one would show
            // only when the button enters that state.
            for (int state = 0; state < 3; ++state) EXPECT_FALSE(b->picture(state).isNull()) << button << state;
        }
        click(w, "超级按钮_关闭");
    });
    EXPECT_EQ(trace.takeSiteCodes(),
              (std::vector<std::string>{"008_2004_001", "008_2003_004", "008_2003_004", "008_2003_004",
                                        "008_1003_002", "008_1003_003", "008_1003_003", "008_2004_005"}));
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(logLines().size(), 1u);  // the load only: Close writes nothing
}

TEST_F(DialogsOnServer, EditValidatesBeforeWriting) {
    // Times are compared as a whole: in 10:30 to 9:59 the end has the larger minute and is still
    // refused. Equal times are refused too, so one minute is the shortest entry. An empty title
    // and an empty content give the same message.
    struct Case {
        const char* name;
        int startHour, startMinute, endHour, endMinute;
        QString title, content;
        const char* extra;  // nullptr = accepted
    } cases[] = {
        {"equal times", 10, 0, 10, 0, "t", "c", "结束时间必须大于开始时间。"},
        {"end before start", 10, 30, 9, 59, "t", "c", "结束时间必须大于开始时间。"},
        {"empty title", 10, 0, 10, 1, "", "c", "日程标题或日程内容。"},
        {"empty content", 10, 0, 10, 1, "t", "", "日程标题或日程内容。"},
        {"one minute later", 10, 0, 10, 1, "t", "c", nullptr},
    };
    for (const Case& c : cases) {
        const std::intptr_t id = addEntry({});
        db.takeLog();
        reloads = 0;
        bool openAfterSave = false;
        openEdit(id, [&](QWidget* w) {
            // The boxes are set by index, which works because index n stands for hour or minute n:
            // 10 and 1 are stored as "10:01".
            findControl<QComboBox>(w, "组合框_开始_小时")->setCurrentIndex(c.startHour);
            findControl<QComboBox>(w, "组合框_开始_分钟")->setCurrentIndex(c.startMinute);
            findControl<QComboBox>(w, "组合框_结束_小时")->setCurrentIndex(c.endHour);
            findControl<QComboBox>(w, "组合框_结束_分钟")->setCurrentIndex(c.endMinute);
            findControl<QLineEdit>(w, "编辑框_日程标题")->setText(c.title);
            findControl<QPlainTextEdit>(w, "编辑框_日程内容")->setPlainText(c.content);
            click(w, "超级按钮_确定");
            openAfterSave = w->isVisible();
            if (openAfterSave) {
                // The user's input is kept.
                EXPECT_EQ(findControl<QComboBox>(w, "组合框_结束_分钟")->currentIndex(), c.endMinute) << c.name;
                EXPECT_EQ(findControl<QLineEdit>(w, "编辑框_日程标题")->text(), c.title) << c.name;
                // A refused save leaves the dialog open, and it has to be closed here for openEdit
                // to return.
                click(w, "超级按钮_关闭");
            }
        });
        const auto after = stored(id);
        ASSERT_TRUE(after) << c.name;
        if (c.extra) {
            EXPECT_TRUE(openAfterSave) << c.name;
            EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00060", c.extra)}) << c.name;
            EXPECT_EQ(logLines().size(), 1u) << c.name;  // the load only
            // None of the cases enters 09:30, so a write that slipped through would show.
            EXPECT_EQ(after->start, "09:30") << c.name;
            EXPECT_EQ(reloads, 0) << c.name;
        } else {
            EXPECT_FALSE(openAfterSave) << c.name;
            EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00022")}) << c.name;
            EXPECT_EQ(after->start, "10:00") << c.name;
            EXPECT_EQ(after->end, "10:01") << c.name;
            EXPECT_EQ(reloads, 1) << c.name;
        }
    }
}

TEST_F(DialogsOnServer, EditStoresTypedTextsExactly) {
    // Quotes, backslashes and a character whose second byte is a backslash
    // byte (誠 is D5 5C in GBK) reach the table unchanged.
    const std::vector<std::string> titles = {"它's 会议", "C:\\路径\\", "誠實'\\"};
    for (const std::string& title : titles) {
        const std::intptr_t id = addEntry({});
        openEdit(id, [&](QWidget* w) {
            auto* box = findControl<QLineEdit>(w, "编辑框_日程标题");
            // The first key then replaces the stored title; otherwise the new text would be added
            // to 部门例会. The titles are short enough for the limit not to interfere.
            box->selectAll();
            type(box, QString::fromStdString(title));
            findControl<QPlainTextEdit>(w, "编辑框_日程内容")->setPlainText(QString::fromStdString("内容 " + title));
            click(w, "超级按钮_确定");
        });
        const auto after = stored(id);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->title, title);
        EXPECT_EQ(after->content, "内容 " + title);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00022")});
    }
}

TEST_F(DialogsOnServer, EditWritesStoredTextsBackUnchangedUnlessTheUserChangesThem) {
    const std::string longTitle = "关于二零零六年第一季度全体员工培训计划的通知";  // 44 bytes in GBK
    ASSERT_GT(g(longTitle).size(), 30u);
    const std::string windowsLines = "第一行\r\n第二行";  // CR LF, as Windows clients store them
    const std::intptr_t id = addEntry({.title = longTitle, .content = windowsLines});
    openEdit(id, [&](QWidget* w) {
        auto* box = findControl<QLineEdit>(w, "编辑框_日程标题");
        EXPECT_EQ(box->text().toStdString(), longTitle);
        // Moves the cursor to the end without selecting. With a selection the "x" would replace
        // text and so be accepted.
        box->end(false);
        type(box, "x");  // no room to type into
        EXPECT_EQ(box->text().toStdString(), longTitle);
        click(w, "超级按钮_确定");
    });
    EXPECT_EQ(stored(id)->title, longTitle);
    // QPlainTextEdit gives its line breaks back as a bare LF, so the CR LF cannot come from the
    // box; an untouched content has to keep its stored form.
    EXPECT_EQ(stored(id)->content, "第一行\r\n第二行");
}

TEST_F(DialogsOnServer, EditResetGivesTheDefaultsOfANewEntryWhichSaveThenWrites) {
    const std::intptr_t id = addEntry({.kind = "1", .remind = "真", .attention = "真"});
    openEdit(id, [&](QWidget* w) {
        click(w, "超级按钮_重填");
        // The day is today's by the clock set in SetUp, but the times expected below are fixed
        // ones and do not follow its 10:20.
        EXPECT_EQ(findControl<QDateEdit>(w, "日期框_日程日期")->date(), QDate(2007, 3, 14));
        EXPECT_EQ(comboText(w, "组合框_类型"), "工作事务");
        EXPECT_EQ(comboText(w, "组合框_开始_小时") + ":" + comboText(w, "组合框_开始_分钟"), "08:00");
        EXPECT_EQ(comboText(w, "组合框_结束_小时") + ":" + comboText(w, "组合框_结束_分钟"), "17:00");
        EXPECT_TRUE(findControl<QLineEdit>(w, "编辑框_日程标题")->text().isEmpty());
        EXPECT_TRUE(findControl<QPlainTextEdit>(w, "编辑框_日程内容")->toPlainText().isEmpty());
        EXPECT_FALSE(findControl<QCheckBox>(w, "选择框_是否提醒")->isChecked());
        EXPECT_FALSE(findControl<QCheckBox>(w, "选择框_是否关注")->isChecked());
        // Empty texts are refused, so the user types new ones.
        type(findControl(w, "编辑框_日程标题"), QStringLiteral("新日程"));
        findControl<QPlainTextEdit>(w, "编辑框_日程内容")->setPlainText(QStringLiteral("新内容"));
        click(w, "超级按钮_确定");
    });
    const auto after = stored(id);
    ASSERT_TRUE(after);
    // Saved without leading zeros: 3月, not 03月.
    EXPECT_EQ(after->date, "2007年3月14日");
    EXPECT_EQ(after->start + "-" + after->end, "08:00-17:00");
    EXPECT_EQ(after->kind, "0");
    EXPECT_EQ(after->title, "新日程");
    // The entry began with both flags set, so this shows that the reset's cleared boxes were
    // written and not skipped.
    EXPECT_EQ(after->remind + after->attention, "假假");
}

TEST_F(DialogsOnServer, EditLoadBranches) {
    // A bad date and a bad time are treated differently: with a date that cannot be read the
    // dialog does not open and gives the message of an unreadable field, while a bad time only
    // shows as 00:00. Without a result set the dialog stays away too, but with no message of its
    // own.
    struct Case {
        const char* name;
        Entry entry;
        bool nullContent = false;  // an unreadable field
        bool gone = false;         // the id names no entry
        bool tableAway = false;    // the query fails: no result set
        const char* message = nullptr;  // nullptr = none
        bool opens = false;
        std::string startShown = "";    // when it opens
    } cases[] = {
        {"no result set", {}, false, false, true, nullptr},
        {"no row", {}, false, true, false, "001_008_00004"},
        {"unreadable field", {}, true, false, false, "001_008_00001"},
        {"date that is no date", {.date = "2006年2月30日"}, false, false, false, "001_008_00001"},
        {"date in another form", {.date = "2006-01-05"}, false, false, false, "001_008_00001"},
        {"date with leading zeros", {.date = "2006年01月05日"}, false, false, false, nullptr, true, "09:30"},
        {"start time without a colon", {.start = "0930"}, false, false, false, nullptr, true, "00:00"},
        {"start time out of range", {.start = "25:61"}, false, false, false, nullptr, true, "00:00"},
    };
    for (const Case& c : cases) {
        std::intptr_t id = addEntry(c.entry);
        if (c.nullContent) db.exec("update zg_rc set `日志内容`=NULL where id=" + std::to_string(id));
        // From here on id names no row; the expected log line below uses the shifted id as well.
        if (c.gone) id += 1000;
        // Only after the entry is inserted, and before the log is emptied, so the dialog's load is
        // the first statement to meet the missing table.
        if (c.tableAway) db.exec("rename table zg_rc to zg_rc_away");
        db.takeLog();
        bool opened = false;
        openEdit(id, [&](QWidget* w) {
            opened = true;
            EXPECT_EQ(comboText(w, "组合框_开始_小时") + ":" + comboText(w, "组合框_开始_分钟"), c.startShown)
                << c.name;
            // One day fits all the cases that open: their dates are 2006年1月5日 or the same day with
            // leading zeros.
            EXPECT_EQ(findControl<QDateEdit>(w, "日期框_日程日期")->date(), QDate(2006, 1, 5)) << c.name;
            click(w, "超级按钮_关闭");
        });
        // A dialog that closes during its load never shows: its action stays queued.
        EXPECT_EQ(testsupport::pendingWindowActions(), c.opens ? 0 : 1) << c.name;
        // The table must be back before the next case inserts its entry.
        if (c.tableAway) db.exec("rename table zg_rc_away to zg_rc");
        EXPECT_EQ(opened, c.opens) << c.name;
        std::vector<std::string> expected;
        if (c.message) expected.push_back(messageText(c.message));
        EXPECT_EQ(boxTexts(), expected) << c.name;
        const auto log = logLines();
        ASSERT_FALSE(log.empty()) << c.name;
        // The load is logged with the same code whether it finds a row, finds none or fails.
        EXPECT_EQ(log.front(), "00007 zg_rc|select * from zg_rc where `id`=" + std::to_string(id)) << c.name;
        EXPECT_EQ(reloads, 0) << c.name;
    }
}

TEST_F(DialogsOnServer, EditOfAnEntryDeletedMeanwhileReportsItGone) {
    const std::intptr_t id = addEntry({});
    openEdit(id, [&](QWidget* w) {
        // The row goes away between load and save, so the update runs without an error but matches
        // nothing. That gives the message of a missing entry, the failure code 00004 and a closed
        // dialog, since there is nothing left to save to.
        db.exec("delete from zg_rc where id=" + std::to_string(id));
        db.takeLog();
        click(w, "超级按钮_确定");
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_FALSE(stored(id));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_008_00004")});
    const auto log = logLines();
    ASSERT_EQ(log.size(), 1u);
    // rfind from position 0 tests for a prefix; the values in the rest of the statement are not
    // compared.
    EXPECT_EQ(log[0].rfind("00004 zg_rc|update zg_rc set ", 0), 0u) << log[0];
    EXPECT_EQ(reloads, 0);
}

// A save that fails keeps the input in the open dialog, changes nothing and
// logs and says the failure: the update refused, or its log row refused (the
// update and its log row commit together, so the update is rolled back).
// Each fault is placed by a trigger.
TEST_F(DialogsOnServer, EditWhoseSaveFailsStaysOpenWithTheInputAndSavesNothing) {
    // Both faults must look the same from outside: same message, one 00004 line, the old title in
    // the table. The log trigger refuses 00003 only, so the row that reports the failure can still
    // be written.
    struct Case {
        const char* what;
        const char* trigger;  // created before the save, dropped after it
        const char* name;
    };
    const Case cases[] = {
        {"the update refused",
         "create trigger refuse_update before update on zg_rc for each row "
         "signal sqlstate '45000' set message_text = 'refused'",
         "refuse_update"},
        {"its log row refused",
         "create trigger refuse_log before insert on host_change_log for each row begin "
         "if new.operation_code = '00003' then signal sqlstate '45000' set message_text = 'no log'; end if; end",
         "refuse_log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::intptr_t id = addEntry({});
        db.exec(c.trigger);
        bool openAfterSave = false;
        openEdit(id, [&](QWidget* w) {
            // Drops the line of the load, leaving just what the save logs.
            db.takeLog();
            findControl<QLineEdit>(w, "编辑框_日程标题")->setText(QStringLiteral("改过的标题"));
            click(w, "超级按钮_确定");
            openAfterSave = w->isVisible();
            EXPECT_EQ(findControl<QLineEdit>(w, "编辑框_日程标题")->text(), QStringLiteral("改过的标题"));
            click(w, "超级按钮_关闭");
        });
        // Before the next case: a leftover refuse_update would stop that save at the update, and
        // it would not reach the log row it is meant to fail on.
        db.exec(std::string("drop trigger ") + c.name);
        EXPECT_TRUE(openAfterSave);
        EXPECT_EQ(stored(id)->title, "部门例会");
        EXPECT_EQ(boxTexts(), std::vector<std::string>{messageText("001_1000_00023", "执行SQL语句失败。")});
        const auto log = logLines();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("00004 zg_rc|update zg_rc set ", 0), 0u) << log[0];
        EXPECT_EQ(reloads, 0);
    }
}

// The connection is lost while the change's log row is being written: a
// trigger holds that insert (SLEEP) and another connection kills the
// module's connection then, so the window between the change and its log row
// is hit every time. The server rolls the open transaction back: nothing of
// the change stays, and it is reported not saved.
class ConnectionLostWhileLogging {
public:
    // Takes the id of the connection as it is now, so the object must be built after any reconnect
    // and before the save or delete under test. The second connection is needed because the first
    // is busy inside the held insert.
    ConnectionLostWhileLogging(testsupport::TestDatabase& db, const char* operationCode)
        : db_(db), admin_(db.openAnotherConnection()), victim_(mysql_thread_id(db.mysql())) {
        // Only the given code is held, so the failure row written afterwards passes at once. The
        // 30 seconds are an upper bound; the kill ends the wait early.
        db_.exec(std::string("create trigger hold_log before insert on host_change_log for each row begin "
                             "if new.operation_code = '") +
                 operationCode + "' then set @held = sleep(30); end if; end");
        // Started after the trigger exists. While the thread runs, admin_ is its alone, because a
        // MYSQL handle must not be used by two threads at a time.
        killer_ = std::thread([this] {
            // "User sleep" is the state MySQL reports while SLEEP() runs. Seeing it on the victim
            // proves that the change has been made and its log row is pending.
            const std::string find = "select count(*) from information_schema.processlist where id = " +
                                     std::to_string(victim_) + " and state = 'User sleep'";
            // 3000 rounds of 10 ms give about 30 seconds plus the time of the queries. A query
            // that fails simply counts as a round.
            for (int i = 0; i < 3000 && !stop_; ++i) {
                if (mysql_query(admin_, find.c_str()) == 0) {
                    MYSQL_RES* result = mysql_store_result(admin_);
                    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
                    const bool holding = row && row[0] && std::string(row[0]) == "1";
                    if (result) mysql_free_result(result);
                    if (holding) {
                        killed_ = mysql_query(admin_, ("KILL " + std::to_string(victim_)).c_str()) == 0;
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~ConnectionLostWhileLogging() {
        // The thread must be joined before its members go, as destroying a joinable std::thread
        // ends the program. After that admin_ is free again to drop the trigger, which works
        // although the other connection was killed.
        stop_ = true;
        if (killer_.joinable()) killer_.join();
        mysql_query(admin_, "drop trigger hold_log");
    }
    // To be called after the click has returned: it stops the polling, so an earlier call could
    // end the thread before the insert is held. The join also waits for a KILL still being
    // answered. Calling it again is harmless, since the thread is then no longer joinable.
    bool killed() {
        stop_ = true;
        if (killer_.joinable()) killer_.join();
        return killed_;
    }

private:
    testsupport::TestDatabase& db_;
    MYSQL* admin_;
    unsigned long victim_;
    // Started in the constructor's body and not in the initializer list: stop_ and killed_ are
    // declared after it and must be initialized before the thread reads them.
    std::thread killer_;
    std::atomic<bool> stop_{false};
    // Written by the thread and read only after the join, so it needs no atomic.
    bool killed_ = false;
};

TEST_F(DialogsOnServer, EditWhoseConnectionIsLostBeforeItsLogRowSavesNothing) {
    const std::intptr_t id = addEntry({});
    bool openAfterSave = false;
    bool killed = false;
    openEdit(id, [&](QWidget* w) {
        db.takeLog();
        // Built once the dialog has loaded and destroyed with the action, so the trigger is gone
        // before the stored row is read.
        ConnectionLostWhileLogging loss(db, "00003");
        findControl<QLineEdit>(w, "编辑框_日程标题")->setText(QStringLiteral("改过的标题"));
        // Blocks in the held insert until the other thread kills the connection.
        click(w, "超级按钮_确定");
        killed = loss.killed();
        openAfterSave = w->isVisible();
        click(w, "超级按钮_关闭");
    });
    // Without a kill the save would have taken another course, and the checks below would say
    // nothing about a lost connection.
    ASSERT_TRUE(killed);
    EXPECT_TRUE(openAfterSave);
    EXPECT_EQ(stored(id)->title, "部门例会");
    const auto boxes = boxTexts();
    // First comes the notice about the lost connection, of which only the key phrase is checked,
    // then the same failure message as for any refused save.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("这次操作没有保存"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], messageText("001_1000_00023", "执行SQL语句失败。"));
    const auto log = logLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("00004 zg_rc|update zg_rc set ", 0), 0u) << log[0];
}

TEST_F(DialogsOnServer, ViewDeleteWhoseConnectionIsLostBeforeItsLogRowDeletesNothing) {
    const std::intptr_t id = addEntry({});
    bool killed = false;
    openView(id, [&](QWidget* w) {
        db.takeLog();
        ConnectionLostWhileLogging loss(db, "00005");
        // The confirmation comes first; the held insert is reached only after the answer is yes.
        messages.answerNext(ui::kYes);
        click(w, "超级按钮_知道");
        killed = loss.killed();
    });
    ASSERT_TRUE(killed);
    EXPECT_TRUE(stored(id).has_value());
    // A failed delete still reloads, as in ViewDeleteAsksThenDeletesLogsReloadsAndCloses, whereas
    // a failed save does not.
    EXPECT_EQ(reloads, 1);
    const auto log = logLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "00006 zg_rc|delete from  zg_rc where `id`=" + std::to_string(id));
    // The success row was part of the transaction that was rolled back, so no 00005 line may
    // remain beside the 00006 one.
    for (const std::string& line : log) EXPECT_NE(line.rfind("00005", 0), 0u) << line;
}

}  // namespace
