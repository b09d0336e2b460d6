#pragma once
// The tray icon of the reminder service, where the desktop has a tray: the
// day's next reminder in its tooltip, and a menu with 今日提醒 (the day's
// reminders in a small window) and 退出 (ends oa-host). Also that small
// window, objectName "TodayRemindersWindow", which lists the day's reminders
// as `oa-host --reminders` does, the notes on start times that are not HH:MM
// included.
#include "hostapp/reminders/service.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QDialog;
class QMenu;
class QSystemTrayIcon;

namespace reminders {

// The text of the today window and the tray tooltip (plain text). The
// today window marks each reminder that was shown (已提醒), snoozed (稍后提醒,
// with the time it comes again) or closed (已关闭).
QString todayText(const Service& service);
QString nextText(const Service& service);

class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(Service* service);
    ~Tray() override;

    // Opens (or raises) the today window.
    QDialog* showToday();

private:
    void update();

    Service* service_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    QPointer<QDialog> today_;
};

}  // namespace reminders
