/*
 * Passes the service's reminders on to the desktop's notification server over D-Bus and turns
 * button presses there into calls on the service. The constructor asks the server what it can do;
 * reminders that arrive before the answer are queued, later ones are sent directly. The id the
 * server gives each notification is stored with the reminder's key, and both the server's signals
 * and the service's answers are matched through that map.
 */
#include "hostapp/reminders/notifications.h"

#include "platform/text/gbk.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace reminders {
namespace {

constexpr int kSnoozeFromNotification = 5;

QDBusMessage call(const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                                          QString::fromLatin1(kNotificationsService), QString::fromLatin1(method));
}

}  // namespace

DesktopNotifications::DesktopNotifications(Service* service, const QDBusConnection& bus)
    : QObject(service), service_(service), bus_(bus) {
    if (!bus_.isConnected() || !bus_.interface()) return;
    // Without a registered server the constructor ends before it connects to the service, so this
    // object then stays idle.
    const QDBusReply<bool> registered = bus_.interface()->isServiceRegistered(QString::fromLatin1(kNotificationsService));
    if (!registered.isValid() || !registered.value()) return;
    // Asked without waiting: the server may be slow, or live in this very
    // thread; reminders due meanwhile wait for its answer.
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        const QDBusPendingReply<QStringList> reply = *watcher;
        watcher->deleteLater();
        asking_ = false;
        available_ = reply.isValid();
        markup_ = available_ && reply.value().contains(QStringLiteral("body-markup"));
        std::vector<Waiting> waiting;
        // The queue is emptied even when the call failed; its entries are then dropped here.
        waiting.swap(waiting_);
        if (!available_) return;
        // Both signals are subscribed to before the queued reminders go out, so that an early
        // click on one of them is heard.
        bus_.connect(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                     QString::fromLatin1(kNotificationsService), QStringLiteral("ActionInvoked"), this,
                     SLOT(actionInvoked(uint, QString)));
        bus_.connect(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                     QString::fromLatin1(kNotificationsService), QStringLiteral("NotificationClosed"), this,
                     SLOT(notificationClosed(uint, uint)));
        for (const Waiting& w : waiting) notify(w.key, w.entry, w.overdue);
    });
    connect(service_, &Service::reminded, this, [this](const Key& key, const Entry& entry, bool overdue) {
        if (asking_)
            waiting_.push_back({key, entry, overdue});
        else if (available_)
            notify(key, entry, overdue);
    });
    connect(service_, &Service::answered, this, &DesktopNotifications::withdraw);
}

QString DesktopNotifications::summary(const Entry& entry, bool overdue) {
    // Both texts go in through one arg call, so a title that itself contains %1 or %2 is not
    // filled in again.
    return QStringLiteral("日程提醒%1：%2").arg(overdue ? QStringLiteral("（已过时）") : QString(), gbk::toQString(entry.title));
}

QString DesktopNotifications::body(const Entry& entry) {
    if (entry.location.empty()) return timeLine(entry);
    return timeLine(entry) + QStringLiteral("\n地点：") + gbk::toQString(entry.location);
}

void DesktopNotifications::notify(const Key& key, const Entry& entry, bool overdue) {
    QDBusMessage message = call("Notify");
    QString text = body(entry);
    // Only the body is escaped: "A<B" goes out as "A&lt;B" to a server that reads markup, and
    // unchanged to one that would show the entity literally.
    if (markup_) text = text.toHtmlEscaped();
    // Pairs of action key and button label; the key is what actionInvoked gets back.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("查看"),  QStringLiteral("snooze"),
                              QStringLiteral("稍后提醒"), QStringLiteral("close"), QStringLiteral("关闭")};
    QVariantMap hints;
    hints.insert(QStringLiteral("category"), QStringLiteral("x-oa-host.reminder"));
    // The argument order and types are the signature of Notify, hence the explicit casts: 0
    // replaces no earlier notification, -1 leaves the expiry time to the server.
    message << QStringLiteral("oa-host") << uint(0) << QStringLiteral("appointment-soon") << summary(entry, overdue)
            << text << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key] {
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isValid()) shown_[reply.value()] = key;
        watcher->deleteLater();
    });
}

void DesktopNotifications::withdraw(const Key& key) {
    for (auto it = shown_.begin(); it != shown_.end(); ++it) {
        // The map is ordered by server id, so finding a reminder's key takes a walk through it.
        if (!(it->second == key)) continue;
        QDBusMessage message = call("CloseNotification");
        message << it->first;
        bus_.asyncCall(message);
        shown_.erase(it);
        return;
    }
}

void DesktopNotifications::actionInvoked(uint id, const QString& action) {
    const auto it = shown_.find(id);
    if (it == shown_.end()) return;  // another program's, or already answered
    // A copy, not a reference: snooze and close emit answered when they succeed, and withdraw then
    // erases this map element while the key is still in use.
    const Key key = it->second;
    if (action == QLatin1String("snooze")) {
        service_->snooze(key, kSnoozeFromNotification);
    } else if (action == QLatin1String("close")) {
        service_->close(key);
    } else {
        ReminderWindow* window = service_->window();
        window->show();
        window->raise();
        window->activateWindow();
    }
}

// Only the id is forgotten; the reminder stays unanswered in the service. An unknown id changes
// nothing.
void DesktopNotifications::notificationClosed(uint id, uint) { shown_.erase(id); }

}  // namespace reminders
