#pragma once
// What both week windows share: 上一周 / 本周 / 下一周, the typed week
// (编辑框_周, Enter), 打印, F5, the change counter, the title, and opening an
// entry in the view dialog.
#include "platform/ui/window.h"
#include "week/week_model.h"

#include <QDate>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QTimer;

namespace week {

// The row both windows begin with, the controls WeekWindowBase looks up by
// name; each window joins its own after it (ui::joinedControls), from the
// title 标签_周标题 on.
inline constexpr ui::ControlSpec kWeekNavigation[] = {
    {ui::Kind::ImageButton, "超级按钮_上一周", nullptr, 8, 8, 70, 22, "上一周"},
    {ui::Kind::ImageButton, "超级按钮_本周", nullptr, 82, 8, 70, 22, "本周"},
    {ui::Kind::ImageButton, "超级按钮_下一周", nullptr, 156, 8, 70, 22, "下一周"},
    {ui::Kind::EditBox, "编辑框_周", nullptr, 236, 9, 110, 20, nullptr},
    {ui::Kind::ImageButton, "超级按钮_打印", nullptr, 356, 8, 70, 22, "打印"},
};

class WeekWindowBase : public QObject {
public:
    explicit WeekWindowBase(QDialog* window);
    ~WeekWindowBase() override;

    // Shows the week from `monday` and starts following changes.
    void start(const QDate& monday);
    QDate monday() const { return monday_; }
    void showWeek(const QDate& monday);
    // The view dialog on the entry; the week is read again after it closed.
    void openEntry(std::intptr_t id);
    QDialog* window() const { return window_; }

    // Reads the week again: F5, the change counter, after the view dialog.
    virtual void read() = 0;
    virtual void print() = 0;
    virtual void layout() = 0;

protected:
    void setTitle(const QString& title);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followChanges();

    QPointer<QDialog> window_;
    QPointer<QLabel> title_;
    QPointer<QLineEdit> weekBox_;
    QPointer<QTimer> changes_;
    std::string changeCount_;
    QDate monday_;
};

// Print through the report component to its preview (week_print.cpp).
void printPersonWeek(const std::string& staffNumber, const std::string& staffName, const QDate& monday);
void printDepartmentWeek(const std::string& departmentName, const std::vector<StaffRow>& staff, const QDate& monday);

}  // namespace week
