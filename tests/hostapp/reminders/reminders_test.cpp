// The reminders of oa-host on the real server: the service with a clock the
// test sets (due times with leads, snooze, close, restart, two hosts at
// once, changed, deleted and unflagged entries, missed entries, midnight, a
// lost connection, a start time that is not HH:MM), the desktop notification
// through a real session bus with a small notification server of the test's,
// and `oa-host --reminders` as scripts use it.
#include "forms/stored_forms.h"
#include "hostapp/database/database.h"
#include "hostapp/reminders/notifications.h"
#include "hostapp/reminders/service.h"
#include "hostapp/reminders/store.h"
#include "hostapp/reminders/tray.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

using reminders::Key;
using testsupport::u;

// "Now" as the test sets it; setting it is a jump the service looks at.
class TestClock final : public reminders::Clock {
public:
    // Takes the starting time without emitting jumped(), as nothing listens yet. A service built
    // on this clock reads its first "now" through now().
    explicit TestClock(QDateTime now) : now_(std::move(now)) {}
    QDateTime now() override { return now_; }
    // The new time is stored before the signal goes out, so a slot that asks now() while handling
    // jumped() already sees it. Clock and service live in one thread, so the slots run inside
    // set(), and the tests can check the window on the very next line without waiting.
    void set(const QDateTime& now) {
        now_ = now;
        emit jumped();
    }
    // Changes the time of day and keeps the date, so this overload cannot cross midnight: from
    // 23:50, set("00:01") would go back to the start of the same day. A test that needs the next
    // day passes a whole QDateTime, as MidnightReadsTheNewDay does.
    void set(const QString& time) { set(QDateTime(now_.date(), QTime::fromString(time, QStringLiteral("HH:mm")))); }

private:
    QDateTime now_;
};

// A fixed day, so due times and the texts checked below do not depend on when the tests run.
// Entries and clocks default to it; neighbouring days are written as kDay.addDays(1) or
// addDays(-1).
const QDate kDay(2026, 12, 28);
QDateTime at(const char* time, const QDate& day = kDay) {
    return QDateTime(day, QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm")));
}

// forms::storedDate gives the text in GBK, the encoding of the entry fields; the statements in
// these tests are written in UTF-8, hence the conversion. For kDay the result is 2026年12月28日.
std::string storedDate(const QDate& day) { return gbk::toUtf8(forms::storedDate(day)); }

// The operator "demo" (王建国) and his entries.
struct Fixture {
    // Hosts open their own connections from this database object, so the entries a test writes and
    // the states a service stores meet in the same tables.
    testsupport::TestDatabase db;
    Fixture() { db.exec("INSERT INTO personnel_file (`员工编号`,`姓名`) VALUES ('demo','王建国'),('E0001','李四')"); }

    // Every entry ends at 23:59 unless a test updates it, so one shown late in the day has not
    // ended by accident. The texts go into the statement unescaped and must not contain an
    // apostrophe. The defaults give a flagged entry (真) of the operator the hosts run for.
    long long addEntry(const std::string& start, const std::string& title, const QDate& day = kDay,
                       const std::string& remind = "真", const std::string& owner = "demo") {
        db.exec("INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`日志标题`,`日志内容`,`是否提醒`) VALUES ('" +
                owner + "','" + storedDate(day) + "','" + start + "','23:59','" + title + "','" + title + "的内容','" +
                remind + "')");
        // LAST_INSERT_ID() belongs to the connection that did the insert, so it is asked through
        // the same db object right after it. Inserts made by a running service on its own
        // connection cannot disturb the answer.
        return std::stoll(db.scalar("SELECT LAST_INSERT_ID()"));
    }
    // A reminder's row is found by entry and day together. The day here is in ISO form,
    // 2026-12-28, unlike the text date in zg_rc. For an entry dated tomorrow the caller must pass
    // tomorrow, even when the reminder was shown today.
    std::string state(long long id, const QDate& day = kDay) {
        return db.scalar("SELECT state FROM host_reminders WHERE entry_id=" + std::to_string(id) + " AND entry_day='" +
                         day.toString(Qt::ISODate).toStdString() + "'");
    }
};

// One running host's reminder service on a connection of its own.
struct Host {
    // The order of the members matters: the service is built from the connection and the address
    // of the clock, so both come before it. On destruction the service goes first, while the clock
    // it points to still exists.
    MYSQL* connection;
    TestClock clock;
    reminders::Service service;
    std::vector<QString> notices;
    // Starts the service at once, so reminders already due at `now` are in the window when the
    // constructor returns. `lead` is the number of minutes before the start that applies to
    // entries without a lead of their own.
    Host(Fixture& f, const QDateTime& now, int lead = 5, const char* employee = "demo")
        : connection(f.db.openAnotherConnection()), clock(now), service(connection, employee, &clock, lead) {
        // Connected before start(), so that a notice given during the start is caught too. start()
        // is checked with EXPECT because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        QObject::connect(&service, &reminders::Service::notice, [this](const QString& text) { notices.push_back(text); });
        std::string error;
        EXPECT_TRUE(service.start(&error)) << gbk::toUtf8(error);
    }
    // The entry ids the reminder window lists, in its order.
    std::vector<long long> shown() {
        // A hidden window counts as showing nothing, whatever keys it may still hold. Comparing
        // with an empty list therefore checks that the user sees no reminder.
        std::vector<long long> ids;
        if (!service.window()->isVisible()) return ids;
        for (const Key& key : service.window()->keys()) ids.push_back(key.entryId);
        return ids;
    }
    // Each reminder's panel carries its entry id in the object name, for example 提醒_17. The result
    // is null when the window holds no panel for that id, which click() and snooze() check before
    // using it.
    QWidget* panel(long long id) {
        return service.window()->findChild<QWidget*>(QStringLiteral("提醒_%1").arg(id));
    }
    // Presses the button in this reminder's own panel; the names repeat from panel to panel, so a
    // search from the window could find another reminder's. A failed ASSERT leaves this helper,
    // not the test that called it. click() runs the button's slots before it returns.
    void click(long long id, const char* button) {
        QWidget* p = panel(id);
        ASSERT_NE(p, nullptr) << "no reminder " << id;
        p->findChild<QAbstractButton*>(QString::fromUtf8(button))->click();
    }
    // Triggers the menu's action directly, without opening the menu, which would wait for a user.
    // An item has its minutes in its name, so `minutes` must be a choice the menu offers; the
    // tests use 5, 10, 30 and 60.
    void snooze(long long id, int minutes) {
        QWidget* p = panel(id);
        ASSERT_NE(p, nullptr) << "no reminder " << id;
        auto* menu = p->findChild<QMenu*>(QStringLiteral("菜单_稍后提醒"));
        menu->findChild<QAction*>(QStringLiteral("菜单项_稍后%1").arg(minutes))->trigger();
    }
};

using Ids = std::vector<long long>;

// Checks both sides of the due minute: nothing one minute before, the reminder at the minute
// itself. An entry's own lead replaces the service's, also when it is zero or negative.
TEST(ReminderService, RemindsAtTheStartLessTheLead) {
    struct Case {
        int lead;
        const char* start;
        const char* before;  // nothing shown yet
        const char* due;     // shown from here
        // Null means that no host_entry_details row is written and the service's lead applies. It
        // is text because it goes into the statement as it is.
        const char* own = nullptr;  // the entry's own lead (from a calendar file), host_entry_details
    };
    // Due is start less lead. With 10:00, lead 5 and own 30 it is 09:30, not 09:55; with lead 30
    // and own 0 it is 10:00. An own lead of -15 moves 09:00 to 09:15. For 00:03 with lead 5 the
    // due time falls on the previous day, at 23:58.
    const Case cases[] = {
        {5, "09:30", "09:24", "09:25"},
        {0, "09:30", "09:29", "09:30"},
        {30, "10:00", "09:29", "09:30"},
        {5, "00:03", "23:57", "23:58"},  // dated the next day: due before midnight
        {5, "10:00", "09:29", "09:30", "30"},
        {30, "10:00", "09:59", "10:00", "0"},
        {5, "09:00", "08:59", "09:00", "1440"},  // a day before: the entry is tomorrow's
        {5, "09:00", "09:14", "09:15", "-15"},   // after the start, as an alarm related to the end can be
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " lead " + std::to_string(c.lead) + " own " + (c.own ? c.own : "-"));
        Fixture f;
        // Times written HH:MM sort as text the way they sort as times, so a start smaller than
        // `before` belongs to the next day: "00:03" < "23:57". That test would be wrong for the
        // own lead of -15, where "09:00" < "09:14" on the same day, so cases with an own lead go
        // by the 1440 alone.
        const bool nextDay = c.own ? std::string(c.own) == "1440" : std::string(c.start) < c.before;
        const long long id = f.addEntry(c.start, "例会", nextDay ? kDay.addDays(1) : kDay);
        if (c.own)
            f.db.exec("INSERT INTO host_entry_details (entry_id, remind_lead_minutes) VALUES (" + std::to_string(id) +
                      "," + c.own + ")");
        // Starts at 08:00, before the earliest due time in the table, so the first check proves
        // that the start itself shows nothing early.
        Host host(f, at("08:00"), c.lead);
        EXPECT_EQ(host.shown(), Ids{});
        host.clock.set(QString::fromLatin1(c.before));
        EXPECT_EQ(host.shown(), Ids{});
        host.clock.set(QString::fromLatin1(c.due));
        EXPECT_EQ(host.shown(), Ids{id});
        // The state is stored under the entry's date, not the day on which it was shown. The 00:03
        // entry appears at 23:58 on kDay, yet its row is looked up under the day after.
        EXPECT_EQ(f.state(id, nextDay ? kDay.addDays(1) : kDay), "shown");
    }
}

TEST(ReminderService, WindowShowsTheEntryAsTheViewDialogDoesAndAsPlainText) {
    Fixture f;
    const long long id = f.addEntry("09:30", "<b>评审</b>");
    // 09:26 lies between the due time 09:25 and the start 09:30: late enough to be listed at the
    // start, early enough not to be marked 已过时.
    Host host(f, at("09:26"));
    ASSERT_EQ(host.shown(), Ids{id});
    QWidget* window = host.service.window();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(testsupport::findControl<QLabel>(window, "透明标签_员工")->text(), QStringLiteral("王建国"));
    QWidget* panel = host.panel(id);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("透明标签_时间"))->text(),
              QStringLiteral("2026年12月28日  09:30—23:59"));
    // A QLabel guesses the format of its text by default and would render the tags as bold type.
    // The text, the format and what is really shown are checked apart, since text() returns the
    // tags in either case.
    auto* title = panel->findChild<QLabel*>(QStringLiteral("透明标签_提醒标题"));
    EXPECT_EQ(title->text(), QStringLiteral("<b>评审</b>"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(testsupport::shownText(title), "<b>评审</b>");
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("透明标签_提醒内容"))->text(), QStringLiteral("<b>评审</b>的内容"));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("标签_已过时")), nullptr);
    // No place: no row for it, nor a line in the notification.
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("透明标签_提醒地点")), nullptr);
    // body() needs no database, so the entry is filled by hand. Its fields hold GBK; the times are
    // plain ASCII and the same in both encodings, while the place has to be converted.
    reminders::Entry entry;
    entry.date = forms::storedDate(kDay);
    entry.start = "09:30";
    entry.end = "23:59";
    EXPECT_EQ(reminders::DesktopNotifications::body(entry).count(QStringLiteral("地点")), 0);
    entry.location = gbk::fromUtf8("三楼会议室");
    EXPECT_TRUE(reminders::DesktopNotifications::body(entry).endsWith(QStringLiteral("\n地点：三楼会议室")));
}

// An entry from a calendar file shows the place it names, as plain text.
TEST(ReminderService, WindowShowsTheEntrysPlace) {
    // The details row names a place and no lead. The reminder must still come as usual, so a row
    // without remind_lead_minutes does not hold it back.
    Fixture f;
    const long long id = f.addEntry("09:30", "例会");
    f.db.exec("INSERT INTO host_entry_details (entry_id, location) VALUES (" + std::to_string(id) +
              ",'<i>三楼会议室</i>')");
    Host host(f, at("09:26"));
    ASSERT_EQ(host.shown(), Ids{id});
    auto* place = host.panel(id)->findChild<QLabel*>(QStringLiteral("透明标签_提醒地点"));
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->text(), QStringLiteral("<i>三楼会议室</i>"));
    EXPECT_EQ(place->textFormat(), Qt::PlainText);
}

// Several due at once: one window, each reminder with its own buttons.
// With OA_REMINDER_PICTURE set the window is saved there as a PNG (the
// picture in docs/reminders.md).
TEST(ReminderService, SeveralDueAtOnceShareOneWindowEachWithItsButtons) {
    Fixture f;
    const long long missed = f.addEntry("08:30", "部门例会"), review = f.addEntry("10:00", "季度计划评审"),
                    call = f.addEntry("10:00", "给华东销售区回电话");
    // The rows are changed before the host starts, so its first reading already has these ends and
    // contents. At 09:56 the first entry has begun and ended, and the other two have been due
    // since 09:55.
    f.db.exec("UPDATE zg_rc SET `结束时间`='09:00', `日志内容`='三楼会议室，带上周报。' WHERE id=" + std::to_string(missed));
    f.db.exec("UPDATE zg_rc SET `结束时间`='11:30', `日志内容`='请先看过预算表。' WHERE id=" + std::to_string(review));
    f.db.exec("UPDATE zg_rc SET `结束时间`='10:15', `日志内容`='确认下月的订货数量。' WHERE id=" + std::to_string(call));
    Host host(f, at("09:56"));
    // The window lists by start time; the two entries at 10:00 follow in the order in which they
    // were added.
    ASSERT_EQ(host.shown(), (Ids{missed, review, call}));
    for (const long long id : {missed, review, call}) {
        for (const char* button : {"按钮_稍后提醒", "按钮_关闭", "按钮_查看"})
            EXPECT_NE(host.panel(id)->findChild<QAbstractButton*>(QString::fromUtf8(button)), nullptr) << id << button;
    }
    EXPECT_NE(host.panel(missed)->findChild<QLabel*>(QStringLiteral("标签_已过时")), nullptr);
    // Showing and laying out go through the event loop, so it runs for a moment before the window
    // is grabbed. Without the variable this step is skipped and the test goes on with the same
    // window.
    if (const QString file = qEnvironmentVariable("OA_REMINDER_PICTURE"); !file.isEmpty()) {
        QWidget* window = host.service.window();  // as high as its reminders need
        testsupport::processEvents(200);
        EXPECT_TRUE(window->grab().save(file));
    }
    // onView hands the entry's id to whoever opens it. Viewing is no answer: the reminder stays
    // listed and its state stays "shown", as the checks at the end confirm. Snoozing takes away
    // just the one it was chosen for.
    std::vector<long long> viewed;
    host.service.onView = [&viewed](long long id) { viewed.push_back(id); };
    host.click(review, "按钮_查看");
    EXPECT_EQ(viewed, Ids{review});
    host.snooze(call, 60);
    EXPECT_EQ(host.shown(), (Ids{missed, review}));
    EXPECT_EQ(f.state(call), "snoozed");
    EXPECT_EQ(f.state(review), "shown");
}

TEST(ReminderService, SnoozeRemindsAgainOnceAndCloseEndsIt) {
    Fixture f;
    const long long id = f.addEntry("09:30", "例会");
    Host host(f, at("09:25"));
    ASSERT_EQ(host.shown(), Ids{id});
    // A snooze counts from the moment it is chosen, not from the entry's start: 09:25 and 10
    // minutes give 09:35, so 09:34 must still show nothing.
    host.snooze(id, 10);
    EXPECT_EQ(host.shown(), Ids{});
    EXPECT_EQ(f.state(id), "snoozed");
    host.clock.set("09:34");
    EXPECT_EQ(host.shown(), Ids{});
    host.clock.set("09:35");
    EXPECT_EQ(host.shown(), Ids{id});
    host.click(id, "按钮_关闭");
    EXPECT_EQ(host.shown(), Ids{});
    EXPECT_EQ(f.state(id), "closed");
    // An hour later, well past both the due time and the old snooze, a closed reminder has to stay
    // away.
    host.clock.set("10:30");
    EXPECT_EQ(host.shown(), Ids{});

    // The window's close box answers all it lists with 关闭.
    const long long a = f.addEntry("11:00", "甲"), b = f.addEntry("11:00", "乙");
    // Both entries were added while the service was running and are due at 10:55. One jump to
    // 10:56 has to bring in the new rows and show them.
    host.clock.set("10:56");
    EXPECT_EQ(host.shown(), (Ids{a, b}));
    // close() hides the window, so shown() would be empty even if nothing had been recorded. The
    // stored states are therefore what is checked.
    host.service.window()->close();
    EXPECT_EQ(f.state(a), "closed");
    EXPECT_EQ(f.state(b), "closed");
}

// 已过时 says a reminder was missed: one that comes back from a snooze at or
// after the start is not, until the entry has ended.
TEST(ReminderService, ASnoozeThatEndsAtTheStartIsNotOverdueUntilTheEnd) {
    struct Case {
        const char* start;
        const char* end;
        const char* now;
        bool snoozed;
        bool overdue;
    };
    // A first showing is measured against the start: 09:29 is in time and 09:31 is overdue. After
    // a snooze the end counts: 10:00 itself is not overdue, 10:01 is. An end earlier than the
    // start, 23:30 to 00:30, lies on the next day, so 23:59 has not passed it.
    const Case cases[] = {
        {"09:30", "10:00", "09:29", false, false}, {"09:30", "10:00", "09:31", false, true},
        {"09:30", "10:00", "09:30", true, false},  {"09:30", "10:00", "10:00", true, false},
        {"09:30", "10:00", "10:01", true, true},   {"23:30", "00:30", "23:59", true, false},  // ends after midnight
        {"09:30", "下班", "18:00", true, false},   // an end that cannot be read has not passed
        {"下午", "10:00", "18:00", false, false},  // nor has a start that cannot be read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + "—" + c.end + " at " + c.now + (c.snoozed ? " snoozed" : ""));
        reminders::Entry entry;
        entry.date = forms::storedDate(kDay);
        entry.start = testsupport::g(c.start);
        entry.end = testsupport::g(c.end);
        EXPECT_EQ(reminders::overdueAt(entry, at(c.now), c.snoozed), c.overdue);
    }

    // Through the service: snoozed up to the start, shown without the mark.
    Fixture f;
    // The end is moved from 23:59 to 10:00 so that the second snooze can run past it. 09:25 and 5
    // minutes give 09:30, the start, without the mark; 09:30 and 60 minutes give 10:30, after the
    // end, with it.
    const long long id = f.addEntry("09:30", "例会");
    f.db.exec("UPDATE zg_rc SET `结束时间`='10:00' WHERE id=" + std::to_string(id));
    Host host(f, at("09:25"));
    host.snooze(id, 5);
    host.clock.set("09:30");
    ASSERT_EQ(host.shown(), Ids{id});
    EXPECT_EQ(host.panel(id)->findChild<QLabel*>(QStringLiteral("标签_已过时")), nullptr);
    host.snooze(id, 60);
    host.clock.set("10:30");
    ASSERT_EQ(host.shown(), Ids{id});
    EXPECT_NE(host.panel(id)->findChild<QLabel*>(QStringLiteral("标签_已过时")), nullptr);
}

// The window is as high as its reminders need, up to the screen's available
// height (then it scrolls), and inside that area; no button is cut off.
TEST(ReminderService, TheWindowsHeightFollowsItsReminders) {
    Fixture f;
    std::vector<long long> ids;
    // Starts run from 10:00 to 10:11, the minute padded to two digits, so with a lead of five
    // minutes one more reminder falls due each minute from 09:55 to 10:06.
    for (int i = 0; i < 12; ++i)
        ids.push_back(f.addEntry(QStringLiteral("10:%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), "会议"));
    // One longer text wraps onto several lines, so the panels differ in height. A window height
    // worked out as a count times one fixed height would not pass.
    f.db.exec(
        "UPDATE zg_rc SET `日志内容`='一段较长的内容，在窗口里要折成几行才能放下，所以提醒的高度各不相同。' WHERE id=" +
        std::to_string(ids[1]));
    Host host(f, at("09:00"));
    QWidget* window = host.service.window();
    const QRect area = window->screen()->availableGeometry();
    int previousHeight = 0;
    for (std::size_t shown = 1; shown <= ids.size(); ++shown) {
        SCOPED_TRACE(std::to_string(shown) + " shown");
        // For `shown` reminders the clock stands at 09:55 plus shown - 1 minutes: 09:55 for the
        // first, 10:06 for the twelfth. The window grows by one reminder per round and is measured
        // each time.
        host.clock.set(QTime(9, 55).addSecs(60 * (static_cast<int>(shown) - 1)).toString(QStringLiteral("HH:mm")));
        ASSERT_EQ(host.shown().size(), shown);
        // Lets pending layout and resize events run; before that, the geometry read below could
        // still be that of the previous round.
        testsupport::processEvents(20);
        EXPECT_TRUE(area.contains(window->frameGeometry())) << "outside the screen's available area";
        auto* scroll = testsupport::findControl<QScrollArea>(window, "外形框2");
        // The height of the title bar and borders. neededHeight() is compared with the window's
        // inner height, but the screen has to hold the whole frame, so this part is added before
        // comparing with the area.
        const int frame = window->frameGeometry().height() - window->height();
        if (static_cast<reminders::ReminderWindow*>(window)->neededHeight() + frame <= area.height()) {
            EXPECT_EQ(window->height(), static_cast<reminders::ReminderWindow*>(window)->neededHeight());
            EXPECT_GT(window->height(), previousHeight);
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            // Every button of every reminder is whole in the window.
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
                // Hidden buttons, such as those a scroll bar or other control keeps in reserve,
                // have no place the user could see, so their position is not checked.
                if (!button->isVisible()) continue;
                // A button's own coordinates start at its parent, several levels down; mapTo()
                // brings its corner into the window's coordinates, where it can be compared with
                // the window's rectangle.
                const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
                EXPECT_TRUE(window->rect().contains(at)) << button->objectName().toStdString() << " cut off";
            }
        } else {
            // Once the reminders need more than the area, the whole frame, not the inner window,
            // is exactly as high as the area, and the rest is reached by scrolling.
            EXPECT_EQ(window->frameGeometry().height(), area.height()) << "as high as the screen's area";
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "beyond the screen it scrolls";
        }
        previousHeight = window->height();
    }
    // Makes sure that the scrolling branch above was really taken. On a screen tall enough for
    // twelve reminders the loop would pass without having tested it.
    EXPECT_TRUE(static_cast<reminders::ReminderWindow*>(window)->neededHeight() > area.height())
        << "twelve reminders are higher than the test's screen";
    // Answered down to one, it shrinks again.
    for (std::size_t i = 1; i < ids.size(); ++i) host.click(ids[i], "按钮_关闭");
    // Eleven of the twelve have been closed. After the events have run, the window must have left
    // the full-screen height and fit the one that remains.
    testsupport::processEvents(20);
    EXPECT_EQ(window->height(), static_cast<reminders::ReminderWindow*>(window)->neededHeight());
    EXPECT_LT(window->height(), 260);
}

// The tray's tooltip names the day of a next reminder that is not today's;
// 今日提醒 marks what became of each reminder.
TEST(ReminderTray, NamesTheDayOfTheNextReminderAndMarksTheAnswered) {
    Fixture f;
    const long long closed = f.addEntry("09:00", "晨会"), snoozed = f.addEntry("09:10", "电话"),
                    shown = f.addEntry("09:20", "报告"), later = f.addEntry("15:00", "评审");
    f.addEntry("00:03", "早班", kDay.addDays(1));
    // At 09:16 the first three are due, at 08:55, 09:05 and 09:15. The entry at 15:00 is still to
    // come, and the one at 00:03 belongs to tomorrow, so it is missing from the day's list.
    Host host(f, at("09:16"));
    ASSERT_EQ(host.shown(), (Ids{closed, snoozed, shown}));
    host.click(closed, "按钮_关闭");
    host.snooze(snoozed, 30);
    const QStringList lines = reminders::todayText(host.service).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each line has the start, the entry id, the title and, where there is one, the answer. The
    // snooze of 30 minutes taken at 09:16 is shown with the time it ends, 09:46; an entry not yet
    // reminded has no remark.
    const QStringList expected = {
        QStringLiteral("09:00  %1  晨会（已关闭）").arg(closed),
        QStringLiteral("09:10  %1  电话（稍后提醒，09:46 再提醒）").arg(snoozed),
        QStringLiteral("09:20  %1  报告（已提醒）").arg(shown),
        QStringLiteral("15:00  %1  评审").arg(later),
    };
    EXPECT_EQ(lines, expected);
    // The snoozed reminder will return at 09:46, before this one, yet the tooltip names the next
    // entry not reminded so far. At 23:00 the 15:00 entry has had its turn, and what is left is
    // tomorrow's, due at 23:58 tonight.
    EXPECT_EQ(reminders::nextText(host.service), QStringLiteral("日程提醒：下一个 15:00 评审"));
    host.clock.set("23:00");
    EXPECT_EQ(reminders::nextText(host.service), QStringLiteral("日程提醒：下一个 明天 00:03 早班"));
}

TEST(ReminderService, ARestartRepeatsNothingButASnoozeStillComes) {
    Fixture f;
    const long long closed = f.addEntry("09:30", "例会"), snoozed = f.addEntry("09:30", "电话"),
                    open = f.addEntry("09:30", "报告");
    {
        // The inner block ends the first host before the second starts. What the second knows of
        // the answers can then come only from the database, not from a window still open.
        Host host(f, at("09:25"));
        ASSERT_EQ(host.shown(), (Ids{closed, snoozed, open}));
        host.click(closed, "按钮_关闭");
        host.snooze(snoozed, 30);
    }  // oa-host ends with one reminder still in its window
    // 09:40 is past the due time of all three but before the snooze ends, 09:25 and 30 minutes
    // making 09:55. The reminder left unanswered is not shown again either: having been shown is
    // enough.
    Host again(f, at("09:40"));
    EXPECT_EQ(again.shown(), Ids{});
    again.clock.set("09:55");
    EXPECT_EQ(again.shown(), Ids{snoozed});
}

TEST(ReminderService, TwoHostsAtOnceShowEachReminderOnce) {
    Fixture f;
    const long long id = f.addEntry("09:30", "例会");
    // Two services for the same operator, each with its own connection, clock and window. They
    // share nothing but the database, so that is where it has to be settled which of them shows
    // the reminder.
    Host one(f, at("09:00")), two(f, at("09:00"));
    // Both come due at the same moment.
    one.clock.set("09:25");
    two.clock.set("09:25");
    // Which host wins is left open; the sum over both must be one. Zero would be a lost reminder,
    // two a repeated one.
    const std::size_t windows = one.shown().size() + two.shown().size();
    EXPECT_EQ(windows, 1u);
    // The snooze has to be chosen in the window that has the reminder, so that host is looked up
    // first. The snooze ends at 09:30, and by 09:31 either host may be the one to show it again.
    Host& showing = one.shown().empty() ? two : one;
    Host& other = one.shown().empty() ? one : two;
    // A snooze taken on one comes back on one of them, once.
    showing.snooze(id, 5);
    one.clock.set("09:31");
    two.clock.set("09:31");
    EXPECT_EQ(one.shown().size() + two.shown().size(), 1u);
    (void)other;
}

TEST(ReminderService, AnEntryIsRemindedAsItIsJustBeforeItIsShown) {
    // `title` is what the panel must show and is read only where `shown` is true; the other cases
    // leave it null.
    struct Case {
        const char* what;
        std::string change;  // UTF-8 statement with {id}
        bool shown;
        const char* title;
    };
    // In the cases not shown the service read a valid entry at 09:00 and it no longer holds at
    // 09:25. An entry retitled but still due must appear with the new title, not the one read at
    // the start.
    const Case cases[] = {
        {"unchanged", "", true, "例会"},
        {"retitled", "UPDATE zg_rc SET `日志标题`='改过的例会' WHERE id={id}", true, "改过的例会"},
        {"moved later", "UPDATE zg_rc SET `开始时间`='11:00' WHERE id={id}", false, nullptr},
        {"unflagged", "UPDATE zg_rc SET `是否提醒`='假' WHERE id={id}", false, nullptr},
        {"deleted", "DELETE FROM zg_rc WHERE id={id}", false, nullptr},
        {"given away", "UPDATE zg_rc SET `职工编号`='E0001' WHERE id={id}", false, nullptr},
        {"moved to tomorrow", "UPDATE zg_rc SET `日志日期`='" + storedDate(kDay.addDays(1)) + "' WHERE id={id}", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const long long id = f.addEntry("09:30", "例会");
        Host host(f, at("09:00"));
        if (!c.change.empty()) {
            std::string statement = c.change;
            // Replaces the first {id} only, so a statement in the table may contain it once. The
            // unchanged case has no statement and skips this, as find() would have nothing to
            // point to.
            statement.replace(statement.find("{id}"), 4, std::to_string(id));
            f.db.exec(statement);
        }
        // Changed right before it falls due: the minute's look at the
        // counters has not come yet.
        host.clock.set("09:25");
        EXPECT_EQ(host.shown(), c.shown ? Ids{id} : Ids{});
        if (c.shown) {
            EXPECT_EQ(host.panel(id)->findChild<QLabel*>(QStringLiteral("透明标签_提醒标题"))->text(),
                      QString::fromUtf8(c.title));
        }
    }
    // Moved later, it is reminded at its new time.
    Fixture f;
    const long long id = f.addEntry("09:30", "例会");
    Host host(f, at("09:00"));
    // At 09:25, the old due time, the service must neither show the entry nor count it as
    // reminded; otherwise nothing would come at 10:55, five minutes before the new start.
    f.db.exec("UPDATE zg_rc SET `开始时间`='11:00' WHERE id=" + std::to_string(id));
    host.clock.set("09:25");
    host.clock.set("10:55");
    EXPECT_EQ(host.shown(), Ids{id});
}

TEST(ReminderService, NewAndSnoozedEntriesDeletedMeanwhileAreHandled) {
    Fixture f;
    Host host(f, at("09:00"));
    // Added while the service runs: the change counter brings it in.
    const long long added = f.addEntry("09:30", "新日程");
    // This turn gives the service a chance to notice the new row before it is due; the next one,
    // at 09:25, is the due minute.
    host.clock.set("09:01");
    host.clock.set("09:25");
    EXPECT_EQ(host.shown(), Ids{added});
    host.snooze(added, 5);
    // The entry goes while its reminder is asleep. When the snooze ends at 09:30 there is nothing
    // left to show, and the stored state must become "closed" instead of staying "snoozed".
    f.db.exec("DELETE FROM zg_rc WHERE id=" + std::to_string(added));
    host.clock.set("09:31");
    EXPECT_EQ(host.shown(), Ids{});
    EXPECT_EQ(f.state(added), "closed");
}

TEST(ReminderService, MissedRemindersAreShownAtStartOnceMarkedOverdue) {
    Fixture f;
    const long long begun = f.addEntry("08:00", "早会"), soon = f.addEntry("10:03", "马上开始"),
                    later = f.addEntry("15:00", "下午"), yesterday = f.addEntry("08:00", "昨天", kDay.addDays(-1)),
                    unflagged = f.addEntry("08:00", "不提醒", kDay, "假");
    (void)yesterday, (void)unflagged;
    {
        // At 10:00 two are due: 08:00 since 07:55, and 10:03 since 09:58. The second has not
        // begun, so it carries no mark. Yesterday's entry is not made up for, and one without the
        // flag is left out.
        Host host(f, at("10:00"));
        EXPECT_EQ(host.shown(), (Ids{begun, soon}));
        EXPECT_NE(host.panel(begun)->findChild<QLabel*>(QStringLiteral("标签_已过时")), nullptr);
        EXPECT_EQ(host.panel(soon)->findChild<QLabel*>(QStringLiteral("标签_已过时")), nullptr);
    }
    Host again(f, at("10:10"));
    EXPECT_EQ(again.shown(), Ids{});
    // The second host repeats neither of the two shown before, but an entry that was not yet due
    // then still comes at 14:55.
    again.clock.set("14:55");
    EXPECT_EQ(again.shown(), Ids{later});
}

TEST(ReminderService, AClockJumpShowsWhatBecameDueOnce) {
    Fixture f;
    const long long a = f.addEntry("09:30", "甲"), b = f.addEntry("11:00", "乙"), c = f.addEntry("16:00", "丙");
    Host host(f, at("09:00"));
    // Jumps over two due times at once, 09:25 and 10:55; the third, 15:55, is still ahead. Both
    // must be shown, in the order of their starts.
    host.clock.set("12:00");  // resumed after a long sleep
    EXPECT_EQ(host.shown(), (Ids{a, b}));
    // Setting the same time again and waking the service by hand both make it look once more.
    // Neither may add a second panel or row; the count of 2 also shows that the entry still to
    // come has no row yet.
    host.clock.set("12:00");
    host.service.wake();
    EXPECT_EQ(host.shown(), (Ids{a, b}));
    EXPECT_EQ(f.db.scalar("SELECT COUNT(*) FROM host_reminders"), "2");
    (void)c;
}

TEST(ReminderService, MidnightReadsTheNewDay) {
    Fixture f;
    const QDate tomorrow = kDay.addDays(1);
    const long long next = f.addEntry("08:00", "明天的会", tomorrow);
    Host host(f, at("23:50"));
    EXPECT_EQ(host.shown(), Ids{});
    // today() holds the entries of the clock's day alone, so at 23:50 tomorrow's meeting is not in
    // it, and its due time, 07:55, is still hours away.
    EXPECT_TRUE(host.service.today().empty());
    // The date has to change as well, so the whole date and time is set. The list must then be
    // read afresh, without a restart.
    host.clock.set(at("00:01", tomorrow));
    ASSERT_EQ(host.service.today().size(), 1u);
    EXPECT_EQ(host.service.today()[0].id, next);
    host.clock.set(at("07:55", tomorrow));
    EXPECT_EQ(host.shown(), Ids{next});
    EXPECT_EQ(f.state(next, tomorrow), "shown");
}

TEST(ReminderService, AStartTimeThatIsNotHoursAndMinutesIsListedWithANote) {
    Fixture f;
    const long long bad = f.addEntry("9点半", "坏时间"), good = f.addEntry("09:30", "好时间"), blank = f.addEntry("", "空");
    Host host(f, at("09:00"));
    host.clock.set("09:25");
    EXPECT_EQ(host.shown(), Ids{good});
    // Entries with a readable start come first, the others after them. They are kept in the list
    // so that the user can see why no reminder will come.
    const std::vector<reminders::Entry> today = host.service.today();
    ASSERT_EQ(today.size(), 3u);
    EXPECT_EQ(today[0].id, good);
    EXPECT_EQ(today[1].id, bad);
    EXPECT_EQ(today[2].id, blank);
    const QString text = reminders::todayText(host.service);
    EXPECT_TRUE(text.contains(QStringLiteral("开始时间“9点半”不是“时:分”，不会提醒"))) << text.toStdString();
    // Late in the evening, when any start of this day would be past, the two unreadable ones have
    // still not been shown: a bad time is not treated as midnight or as already due.
    host.clock.set("23:00");
    EXPECT_EQ(host.shown(), Ids{good});
}

// Dates and start times are read as everywhere else (forms::readDate,
// forms::readTime): blanks around them, a leading zero, a one-digit hour; a
// text that names no day is not reminded even where the date key takes it for one.
TEST(ReminderService, DatesAndStartsAreReadInTheirStoredForms) {
    struct Case {
        const char* date;
        const char* start;
        bool reminded;
    };
    // Blanks around date or time are ignored and 9:30 equals 09:30, but the minutes need two
    // digits, so 9:3 is no time. 028日 and a trailing x make the date unreadable. The last case is
    // a proper date, only of the next day.
    const Case cases[] = {
        {"2026年12月28日", "09:30", true},   {" 2026年12月28日", "09:30", true}, {"2026年12月28日 ", "09:30", true},
        {"2026年12月028日", "09:30", false}, {"2026年12月28日", "9:30", true},   {"2026年12月28日", " 09:30 ", true},
        {"2026年12月28日x", "09:30", false}, {"2026年12月28日", "9:3", false},   {"2026年12月29日", "09:30", false},
    };
    Fixture f;
    Ids expected;
    for (const Case& c : cases) {
        // addEntry() writes dates from a QDate and could not produce these texts, so the rows are
        // inserted directly with the date as given.
        f.db.exec(
            std::string(
                "INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`日志标题`,`日志内容`,`是否提醒`) "
                "VALUES ('demo','") +
            c.date + "','" + c.start + "','23:59','例会','内容','真')");
        if (c.reminded) expected.push_back(std::stoll(f.db.scalar("SELECT LAST_INSERT_ID()")));
    }
    Host host(f, at("09:00"));
    host.clock.set("09:25");
    Ids shown = host.shown();
    // What matters here is which entries are reminded, not their order in the window. The expected
    // ids were collected in the order of insertion and so are ascending.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
}

TEST(ReminderService, ALostConnectionIsRestoredQuietlyAndSaidOnce) {
    Fixture f;
    const long long a = f.addEntry("09:30", "甲"), b = f.addEntry("10:30", "乙");
    Host host(f, at("09:00"));
    // The server ends the service's connection (a restart, a timeout).
    const std::string thread = f.db.scalar(
        "SELECT id FROM information_schema.processlist WHERE db=DATABASE() AND id<>CONNECTION_ID() ORDER BY id DESC LIMIT 1");
    ASSERT_FALSE(thread.empty());
    // Ends every other connection to this database, the service's among them; the test's own is
    // left out by CONNECTION_ID(), or it could not go on.
    for (const auto& row : f.db.query("SELECT id FROM information_schema.processlist WHERE db=DATABASE() AND id<>CONNECTION_ID()"))
        f.db.exec("KILL " + row[0]);
    // The service finds out when it next uses the connection. In this same turn it has to restore
    // it and show the reminder that is due, with one notice about the interruption.
    host.clock.set("09:25");
    EXPECT_EQ(host.shown(), Ids{a});
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_TRUE(host.notices[0].contains(QStringLiteral("中断"))) << host.notices[0].toStdString();
    host.clock.set("10:25");
    EXPECT_EQ(host.shown(), (Ids{a, b}));
    EXPECT_EQ(host.notices.size(), 1u);

    // A server that stays away for a while: said once, retried quietly at
    // every turn, said once more when it is back, and what came due meanwhile
    // is shown then.
    const long long c = f.addEntry("11:30", "丙");
    // The hook is asked before a restore; false refuses it, with the reason in GBK. Three refusals
    // meet the three times in the loop below, one per turn, so the fourth turn, at 11:27, gets
    // through.
    int refusals = 3;
    hostdb::setBeforeRestore(host.connection, [&refusals](std::string* why) {
        if (refusals-- <= 0) return true;
        *why = gbk::fromUtf8("服务器还没有回来");
        return false;
    });
    // Empties the list so that the counts below are those of this second interruption alone.
    host.notices.clear();
    // The id is asked for now and not reused from above: the connection was restored since, and
    // the server numbers a new connection anew.
    f.db.exec("KILL " + std::to_string(mysql_thread_id(host.connection)));
    for (const char* time : {"11:00", "11:25", "11:26"}) {
        host.clock.set(QString::fromLatin1(time));
        EXPECT_EQ(host.shown(), (Ids{a, b})) << time;
    }
    // Three failed turns, one notice. The entry at 11:30 became due at 11:25, during the outage,
    // and has to appear with the turn that succeeds.
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_TRUE(host.notices[0].contains(QStringLiteral("服务器还没有回来"))) << host.notices[0].toStdString();
    host.clock.set("11:27");
    EXPECT_EQ(host.shown(), (Ids{a, b, c}));
    ASSERT_EQ(host.notices.size(), 2u);
    EXPECT_TRUE(host.notices[1].contains(QStringLiteral("已恢复"))) << host.notices[1].toStdString();
}

// The server is away when the service starts (it died a moment after oa-host
// came up): the service does not give up for the session. It says so once,
// asks again by itself, sooner at first, and reminds once the server answers.
TEST(ReminderService, AStartWhileTheServerIsAwayIsTriedAgainUntilItAnswers) {
    Fixture f;
    const long long a = f.addEntry("09:30", "甲");
    // Host is not used here: it opens the connection and starts the service in one step, while
    // this test has to set the hook and end the connection in between.
    MYSQL* connection = f.db.openAnotherConnection();
    int refusals = 2;
    hostdb::setBeforeRestore(connection, [&refusals](std::string* why) {
        if (refusals-- <= 0) return true;
        *why = gbk::fromUtf8("服务器还没有回来");
        return false;
    });
    f.db.exec("KILL " + std::to_string(mysql_thread_id(connection)));
    TestClock clock(at("09:26"));
    reminders::Service service(connection, "demo", &clock, 5);
    std::vector<QString> notices;
    QObject::connect(&service, &reminders::Service::notice, [&notices](const QString& text) { notices.push_back(text); });
    std::string error;
    // start() reports success although the server does not answer; the trouble is told through
    // notice() instead. A caller that took it for a failure would give up the reminders for the
    // session.
    EXPECT_TRUE(service.start(&error)) << gbk::toUtf8(error);
    EXPECT_FALSE(service.window()->isVisible());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].contains(QStringLiteral("服务器还没有回来"))) << notices[0].toStdString();
    // No clock set, no fixed wait: the service's own timer tries again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.window()->isVisible(); }, 20000));
    // The wait above runs the event loop, which the service's timer needs. The clock stayed at
    // 09:26 throughout, so the reminder came from the retry and not from a jump.
    std::vector<long long> shown;
    for (const Key& key : service.window()->keys()) shown.push_back(key.entryId);
    EXPECT_EQ(shown, Ids{a});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[1].contains(QStringLiteral("已恢复"))) << notices[1].toStdString();
    EXPECT_EQ(f.state(a), "shown");
}

// The desktop notification goes to the notification server of a private
// session bus; the server's actions reach the service.
class TestNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        uint id;
        QString summary, body;
        QStringList actions;
    };
    std::vector<Note> notes;
    // Ids the host asked to take away, in the order received.
    std::vector<uint> closed;

public slots:
    // Asked over the bus, so the answer reaches the host later. It says that buttons and markup in
    // the body are supported.
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body-markup")}; }
    // QtDBus derives the method's signature from the parameter types, so they must stay in this
    // order even where they are unused. The second one, the id of a note to replace, is ignored:
    // every call adds a new note.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        // Ids are the position plus one: 1, 2, 3. Notes are never removed, so an id is not given
        // twice and is never 0, which the notification protocol does not allow.
        notes.push_back({static_cast<uint>(notes.size() + 1), summary, body, actions});
        return notes.back().id;
    }
    void CloseNotification(uint id) { closed.push_back(id); }
    // QtDBus sends the return value first and then the non-const reference parameters as further
    // results, which gives the four texts the protocol asks for.
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
        vendor = QStringLiteral("test");
        version = protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("test");
    }
};

struct SessionBus {
    QProcess daemon;
    QString address;
    // Starts a bus of the test's own, apart from the user's session. Returns false where
    // dbus-daemon is missing or prints no address, and the tests then skip. --nofork keeps the
    // daemon a child of this process, so the destructor can end it.
    bool start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) return false;
        daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(10000)) return false;
        // The address is the first line of output. Waiting for a whole line, up to 100 times 100
        // ms, avoids reading half an address.
        for (int i = 0; i < 100 && !daemon.canReadLine(); ++i) daemon.waitForReadyRead(100);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~SessionBus() {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

// Messages over the bus arrive through the event loop, so the tests wait for a condition, at most
// five seconds, and not for a fixed time.
bool waitFor(const std::function<bool()>& condition) {
    return testsupport::waitUntil(condition, 5000);
}

TEST(ReminderNotification, GoesToTheSessionBusAndItsActionsAnswerTheReminder) {
    SessionBus bus;
    if (!bus.start()) GTEST_SKIP() << "no dbus-daemon here";
    // Two named connections, so that calls and signals really travel through the daemon as between
    // two programs.
    QDBusConnection serverSide = QDBusConnection::connectToBus(bus.address, QStringLiteral("test-notification-server"));
    QDBusConnection hostSide = QDBusConnection::connectToBus(bus.address, QStringLiteral("test-oa-host"));
    ASSERT_TRUE(serverSide.isConnected() && hostSide.isConnected());
    TestNotificationServer server;
    // The object is registered before the service name. Once the name is visible a client may call
    // at once, and the object must be there to answer.
    ASSERT_TRUE(serverSide.registerObject(QString::fromLatin1(reminders::kNotificationsPath), &server,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverSide.registerService(QString::fromLatin1(reminders::kNotificationsService)));

    Fixture f;
    const long long a = f.addEntry("09:30", "评审 <会>"), b = f.addEntry("09:30", "电话");
    Host host(f, at("09:00"));
    reminders::DesktopNotifications notifications(&host.service, hostSide);
    host.clock.set("09:25");  // due before the server has said what it can
    ASSERT_TRUE(waitFor([&] { return notifications.available(); }));
    // Both reminders became due before the server's answer was in, so they have to be sent
    // afterwards and not be lost.
    ASSERT_TRUE(waitFor([&] { return server.notes.size() == 2; })) << server.notes.size();
    EXPECT_EQ(server.notes[0].summary, QStringLiteral("日程提醒：评审 <会>"));
    EXPECT_EQ(server.notes[0].body, QStringLiteral("2026年12月28日  09:30—23:59"));
    EXPECT_TRUE(server.notes[0].actions.contains(QStringLiteral("稍后提醒")));
    EXPECT_TRUE(server.notes[0].actions.contains(QStringLiteral("关闭")));

    // Plays the user's click on a notification: the signal carries the note's id and the key of
    // the action, here "snooze", "close" or "default". It is sent from the server's connection,
    // the one that owns the service name.
    const auto invoke = [&](uint id, const char* action) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(reminders::kNotificationsPath),
                                                         QString::fromLatin1(reminders::kNotificationsService),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QString::fromLatin1(action);
        serverSide.send(signal);
    };
    invoke(server.notes[0].id, "snooze");
    ASSERT_TRUE(waitFor([&] { return f.state(a) == "snoozed"; }));
    invoke(server.notes[1].id, "close");
    ASSERT_TRUE(waitFor([&] { return f.state(b) == "closed"; }));
    EXPECT_EQ(host.shown(), Ids{});
    // The snoozed one comes back, and clicking it raises the window.
    host.clock.set("09:31");
    // Returning from a snooze makes a third note with a new id; notes[0] is the old one, whose id
    // no longer stands for what is on the screen.
    ASSERT_TRUE(waitFor([&] { return server.notes.size() == 3; }));
    // Hidden first, so that the window seen afterwards can only come from the click.
    host.service.window()->hide();
    invoke(server.notes[2].id, "default");
    ASSERT_TRUE(waitFor([&] { return host.service.window()->isVisible(); }));
    EXPECT_EQ(host.shown(), Ids{a});
    // Answered in the window, the notification is taken away.
    host.click(a, "按钮_关闭");
    // Notes answered earlier may have been taken away too, so the last id in the list is compared,
    // not the number of ids.
    ASSERT_TRUE(waitFor([&] { return !server.closed.empty() && server.closed.back() == server.notes[2].id; }));
}

TEST(ReminderNotification, WithoutANotificationServerTheWindowAloneReminds) {
    SessionBus bus;
    if (!bus.start()) GTEST_SKIP() << "no dbus-daemon here";
    QDBusConnection hostSide = QDBusConnection::connectToBus(bus.address, QStringLiteral("test-oa-host-alone"));
    Fixture f;
    const long long a = f.addEntry("09:30", "评审");
    // Already due at the start, so the window shows it before the notifications object exists.
    Host host(f, at("09:25"));
    reminders::DesktopNotifications notifications(&host.service, hostSide);
    // The bus is there but no one owns the notification service. That must be known as soon as the
    // object is built: nothing is being asked and nothing is available.
    EXPECT_FALSE(notifications.asking());
    EXPECT_FALSE(notifications.available());
    EXPECT_EQ(host.shown(), Ids{a});
}

// oa-host --reminders, as a script runs it.
struct HostRun {
    int exitCode;
    std::string out, err;
};
// Runs the built program to its end, at most 60 seconds, and returns its two outputs separately,
// as a script would see them. The offscreen platform lets it run without a display.
HostRun oaHost(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(testsupport::buildLibraryFolder() + "/../bin/oa-host"), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

TEST(RemindersCommand, ListsTheOperatorsRemindersOfTheDay) {
    Fixture f;
    const QString socket = qEnvironmentVariable("OA_TEST_SOCKET");
    const QString database = QString::fromStdString(f.db.name());
    // Added out of order, to show that the list is sorted by start. The tab inside the title comes
    // out as a blank, since tabs separate the columns of a line.
    const long long late = f.addEntry("14:00", "下午\t评审"), early = f.addEntry("08:30", "晨会"),
                    bad = f.addEntry("9点", "坏时间");
    // Three entries that must not be listed: one not flagged, one of another employee, one of
    // another day. Their start of 07:00 would put them at the top.
    f.addEntry("07:00", "不提醒", kDay, "假");
    f.addEntry("07:00", "别人的", kDay, "真", "E0001");
    f.addEntry("07:00", "别的日子", kDay.addDays(1));
    const QStringList connection{QStringLiteral("--socket"), socket, QStringLiteral("--database"), database};
    const std::string expected = "08:30\t" + std::to_string(early) + "\t晨会\n14:00\t" + std::to_string(late) +
                                 "\t下午 评审\n9点\t" + std::to_string(bad) + "\t坏时间\t开始时间“9点”不是“时:分”，不会提醒\n";
    struct Case {
        QStringList arguments;
        int exitCode;
        std::string out;
        const char* err;  // part of stderr
    };
    // --at takes a day with or without a time, and the time does not shorten the list: 08:30 is
    // still there at 09:00. A day without reminders is no error, it gives 0 and no output. A
    // malformed argument ends with 2, an unknown operator with 3.
    const Case cases[] = {
        {{QStringLiteral("--reminders"), QStringLiteral("--at"), QStringLiteral("2026-12-28 09:00")}, 0, expected, ""},
        {{QStringLiteral("--reminders"), QStringLiteral("--at"), QStringLiteral("2026-12-28")}, 0, expected, ""},
        {{QStringLiteral("--reminders"), QStringLiteral("--at"), QStringLiteral("2026-12-27 09:00")}, 0, "", ""},
        {{QStringLiteral("--reminders"), QStringLiteral("--at"), QStringLiteral("28.12.2026")}, 2, "", "时间不正确"},
        {{QStringLiteral("--reminders"), QStringLiteral("--operator"), QStringLiteral("nobody")}, 3, "", "没有这个操作员：nobody"},
        {{QStringLiteral("--reminders"), QStringLiteral("--remind-before"), QStringLiteral("-1")}, 2, "", "提前提醒的分钟数不正确"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const HostRun run = oaHost(connection + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.out);
        // An empty `err` is found in any text, so for the cases that succeed this asserts nothing
        // about stderr.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    // Without --at the day is the server's today.
    f.db.exec("UPDATE zg_rc SET `日志日期`=CONCAT(YEAR(NOW()),'年',MONTH(NOW()),'月',DAY(NOW()),'日') WHERE id=" +
              std::to_string(early));
    // The entry was just moved to the server's current date, which leaves it the only one listed;
    // those of kDay drop out when the day is not given.
    const HostRun today = oaHost(connection + QStringList{QStringLiteral("--reminders")});
    EXPECT_EQ(today.exitCode, 0) << today.err;
    EXPECT_EQ(today.out, "08:30\t" + std::to_string(early) + "\t晨会\n");
}

// oa-host --remind: the service alone reminds what is due by the server's
// clock; for an operator it does not know it ends with a message.
// oa-host --remind runs until it is ended; SIGTERM (a logout, systemd) ends
// it cleanly with 0. Its clock is set for the process (OA_NOW), so that the
// entry is due whatever the hour of the run.
TEST(RemindersCommand, RemindRunsTheServiceAloneUntilItIsEnded) {
    Fixture f;
    f.addEntry("10:00", "现在");
    const QStringList connection{QStringLiteral("--socket"), qEnvironmentVariable("OA_TEST_SOCKET"), QStringLiteral("--database"),
                                 QString::fromStdString(f.db.name())};
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // At 09:58:30 an entry at 10:00 is due with a lead of five minutes, since 09:55, and has not
    // begun. The time is handed over in ISO form.
    environment.insert(QStringLiteral("OA_NOW"), QDateTime(kDay, QTime(9, 58, 30)).toString(Qt::ISODate));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(testsupport::buildLibraryFolder() + "/../bin/oa-host"),
                  connection + QStringList{QStringLiteral("--remind")});
    ASSERT_TRUE(process.waitForStarted());
    std::string state;
    // Looks for the stored state for up to 300 times 100 ms. waitForFinished() serves as the pause
    // and also notices an early end of the process, which stops the loop at once. The fixture has
    // a single entry, so the query needs no condition.
    for (int i = 0; i < 300 && state.empty() && process.state() == QProcess::Running; ++i) {
        process.waitForFinished(100);
        state = f.db.scalar("SELECT state FROM host_reminders");
    }
    EXPECT_EQ(state, "shown") << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.state(), QProcess::Running) << "--remind ended by itself";
    // On Unix terminate() sends SIGTERM. A process killed by the signal would give CrashExit, so
    // NormalExit together with code 0 shows that it handled the signal and ended by itself.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const HostRun unknown = oaHost(connection + QStringList{QStringLiteral("--remind"), QStringLiteral("--operator"),
                                                            QStringLiteral("nobody")});
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_NE(unknown.err.find("没有这个操作员：nobody"), std::string::npos) << unknown.err;
}

TEST(RemindersCommand, WithoutAServerItFails) {
    QTemporaryDir folder;
    // The socket is named in a fresh, empty folder, so no server can answer there. Standard output
    // must stay empty, so that a script does not take the failure for a day without reminders.
    const HostRun run = oaHost({QStringLiteral("--socket"), folder.filePath(QStringLiteral("none.sock")), QStringLiteral("--reminders")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("oa-host: "), std::string::npos) << run.err;
}

}  // namespace

#include "reminders_test.moc"
