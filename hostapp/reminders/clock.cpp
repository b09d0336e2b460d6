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
    // Until the server answers, the clock stands in (serverTime_ unsynced).
    QDateTime server;
    if (read_ && read_(&server)) serverTime_.sync(server);
    sinceCheck_.start();
    wallAtCheck_ = oa::clock::nowMSecsSinceEpoch();
}

QDateTime ServerClock::now() {
    if (!serverTime_.synced()) sync();
    return serverTime_.now();
}

void ServerClock::check() {
    const qint64 wallRan = oa::clock::nowMSecsSinceEpoch() - wallAtCheck_;
    const qint64 monotonicRan = sinceCheck_.elapsed();
    sinceCheck_.start();
    wallAtCheck_ = oa::clock::nowMSecsSinceEpoch();
    if (std::llabs(wallRan - monotonicRan) < kJumpMilliseconds) return;
    sync();
    emit jumped();
}

}  // namespace reminders
