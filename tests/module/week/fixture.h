#pragma once
// What the tests of both week windows share: a test database with the clock
// on Wednesday of 2027-W02, entries added as stored, the schedule window
// opened and a week window opened from it, the typed week and the labels.
#include "platform/clock/clock.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>

namespace weektest {

inline std::string labelText(QWidget* w, const char* name) {
    return testsupport::findControl<QLabel>(w, name)->text().toStdString();
}

// The week typed into 编辑框_周, then Enter.
inline void typeWeek(QWidget* w, const char* text) {
    auto* box = testsupport::findControl<QLineEdit>(w, "编辑框_周");
    box->setText(QString::fromUtf8(text));
    QTest::keyClick(box, Qt::Key_Return);
}

class WeekWindowTest : public ::testing::Test {
protected:
    // Wednesday of 2027-W02, a working morning, whatever the hour of the run.
    WeekWindowTest() { oa::clock::setNow(QDateTime(QDate(2027, 1, 13), QTime(10, 14, 30))); }
    void TearDown() override {
        EXPECT_EQ(testsupport::pendingWindowActions(), 0) << "a window did not open";
        oa::clock::reset();
    }
    // An entry of zg_rc (texts UTF-8, as stored); its id.
    long long addEntry(const std::string& staffNumber, const std::string& date, const std::string& start,
                       const std::string& end, const std::string& kind, const std::string& title,
                       const std::string& attention = "假") {
        db.exec("insert into zg_rc "
                "(`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否关注`) "
                "values ('" +
                staffNumber + "','" + date + "','" + start + "','" + end + "','" + kind + "','" + title + "','内容','" +
                attention + "')");
        return std::stoll(db.scalar("select last_insert_id()"));
    }
    // Opens the schedule window on staff record `staff`, then the week window
    // `windowName` by `open`, and runs `action` in it.
    void inWeekWindow(const char* windowName, const std::function<void(QWidget*)>& open,
                      const std::function<void(QWidget*)>& action) {
        testsupport::openBrowserListing(db, staff, 2027, 0, [&](QWidget* w) {
            bool shown = false;
            testsupport::whenWindowShown(windowName, [&](QWidget* week) {
                shown = true;
                action(week);
                week->close();
            });
            open(w);
            EXPECT_TRUE(shown);
        });
    }

    testsupport::TestDatabase db;
    testsupport::MessageRecorder messages;
    long long staff = 0;
};

}  // namespace weektest
