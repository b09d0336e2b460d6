#pragma once
// The desktop notification of a reminder, when the session bus has a
// notification server (org.freedesktop.Notifications): its title and time,
// with the actions 稍后提醒 (5 minutes) and 关闭; clicking it raises the
// reminder window. Without a bus or a server the reminder window alone
// reminds. A reminder answered in the window takes its notification away.
#include "hostapp/reminders/service.h"

#include <QDBusConnection>
#include <QObject>

#include <map>

namespace reminders {

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    // `bus`: the session bus outside tests.
    DesktopNotifications(Service* service, const QDBusConnection& bus);

    // Whether a notification server answered on the bus (asked once, at
    // once, without waiting for the answer).
    bool available() const { return available_; }
    bool asking() const { return asking_; }

    // The texts of one reminder's notification (plain text; escaped for a
    // server that reads markup).
    static QString summary(const Entry& entry, bool overdue);
    static QString body(const Entry& entry);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    void notify(const Key& key, const Entry& entry, bool overdue);
    void withdraw(const Key& key);

    Service* service_;
    QDBusConnection bus_;
    struct Waiting {
        Key key;
        Entry entry;
        bool overdue;
    };
    bool asking_ = false;
    std::vector<Waiting> waiting_;
    bool available_ = false;
    bool markup_ = false;
    std::map<uint, Key> shown_;
};

inline constexpr const char* kNotificationsService = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";

}  // namespace reminders
