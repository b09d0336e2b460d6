#pragma once
// The EditDialog's part for series of entries (docs/series.md): the end date
// (an entry over several days) and 重复 (不重复, 每天, 每个工作日, 每周 on
// chosen weekdays, 每月 on the same day or the same weekday, 每年), 每隔 N and
// the end (不结束, 到某日, 共 N 次). Its controls join the dialog's table;
// it turns the choices into an RRULE.
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <array>
#include <span>
#include <string>

namespace dialogs {

// The items of 组合框_重复, in this order.
enum class Repeat { None, Daily, Workdays, Weekly, MonthlyByDay, MonthlyByWeekday, Yearly };

class RepeatPanel {
public:
    // The controls, placed below the dialog's own (the dialog grows by kHeight).
    static std::span<const ui::ControlSpec> controls();
    static constexpr int kTop = 206, kHeight = 100;

    void attach(QDialog* window);
    void detach();
    // The defaults for an entry on `day`: one day, 不重复, weekday of the day.
    void reset(const QDate& day);
    // An entry that already belongs to a series: its repeat cannot change;
    // a span shows its last day in the end date.
    void showSeries(bool span, const QDate& lastDay);
    // The dialog's date changed.
    void dateChanged(const QDate& day);

    Repeat repeat() const;
    QDate endDate(const QDate& day) const;  // the end date box, `day` without one
    // The rule for a first date, or "" for 不重复; false and `error` (GBK)
    // when the choices do not make one.
    bool rule(const QDate& first, std::string* rule, std::string* error) const;

private:
    static std::span<const ui::ControlBinding<RepeatPanel>> bindings();
    void updateEnabled();
    QPointer<QDateEdit> endDate_;
    QPointer<QComboBox> repeat_;
    QPointer<QLineEdit> interval_;
    QPointer<QLabel> unit_;
    QPointer<QComboBox> end_;
    QPointer<QDateEdit> until_;
    QPointer<QLineEdit> count_;
    std::array<QPointer<QCheckBox>, 7> weekdays_;  // Monday first
    bool inSeries_ = false;
    QDate shownDay_;  // the date the end date was last moved with
};

}  // namespace dialogs
