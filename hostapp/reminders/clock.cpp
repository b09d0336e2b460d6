#include "hostapp/reminders/clock.h"

#include <cstdlib>

namespace reminders {
namespace {

// How often the local clock is compared with the monotonic one, and how far
// they may part before it counts as a jump.
constexpr int kCheckMilliseconds = 30 * 1000;
constexpr qint64 kJumpMilliseconds = 5 * 1000;

}  // namespace

ServerClock::ServerClock(std::function<bool(QDateTime*)> readServerTime, QObject* parent)
    : Clock(parent), read_(std::move(readServerTime)) {
    sync();
    checkTimer_.setInterval(kCheckMilliseconds);
    checkTimer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&checkTimer_, &QTimer::timeout, this, &ServerClock::check);
    checkTimer_.start();
}

void ServerClock::sync() {
    QDateTime server;
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    if (read_ && read_(&server)) {
        serverAtSync_ = server;
        wallAtSync_ = wall;
        synced_ = true;
    } else if (!synced_) {
        // Until the server answers, the local clock stands in.
        serverAtSync_ = QDateTime::currentDateTime();
        wallAtSync_ = wall;
    }
    sinceCheck_.start();
    wallAtCheck_ = wall;
}

QDateTime ServerClock::now() {
    if (!synced_) sync();
    return serverAtSync_.addMSecs(QDateTime::currentMSecsSinceEpoch() - wallAtSync_);
}

void ServerClock::check() {
    const qint64 wallRan = QDateTime::currentMSecsSinceEpoch() - wallAtCheck_;
    const qint64 monotonicRan = sinceCheck_.elapsed();
    sinceCheck_.start();
    wallAtCheck_ = QDateTime::currentMSecsSinceEpoch();
    if (std::llabs(wallRan - monotonicRan) < kJumpMilliseconds) return;
    sync();
    emit jumped();
}

}  // namespace reminders
