#include "platform/clock/clock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace oa::clock {
namespace {

// What the clock reads minus what the machine's clock reads.
std::atomic<qint64> setOffset{0};
std::atomic<bool> set{false};

qint64 machineMSecs() { return QDateTime::currentMSecsSinceEpoch(); }

// OA_NOW sets the clock for the whole process: read once, as the library
// loads, not at every reading.
[[maybe_unused]] const bool environmentRead = [] {
    const char* value = std::getenv("OA_NOW");
    if (!value || !*value) return false;
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
    if (!at.isValid()) return false;
    setOffset = at.toMSecsSinceEpoch() - machineMSecs();
    set = true;
    return true;
}();

}  // namespace

qint64 nowMSecsSinceEpoch() { return machineMSecs() + setOffset.load(); }

QDateTime now() { return QDateTime::fromMSecsSinceEpoch(nowMSecsSinceEpoch()); }

void setNow(const QDateTime& at) {
    setOffset = at.toMSecsSinceEpoch() - machineMSecs();
    set = true;
}

void reset() {
    setOffset = 0;
    set = false;
}

bool isSet() { return set; }

void ServerTime::sync(const QDateTime& serverReading) {
    if (!serverReading.isValid()) return;
    // Against the machine's clock: the server and this machine keep real time.
    offsetMSecs_ = serverReading.toMSecsSinceEpoch() - machineMSecs();
    synced_ = true;
}

QDateTime ServerTime::now() const {
    if (!synced_ || isSet()) return clock::now();
    return QDateTime::fromMSecsSinceEpoch(machineMSecs() + offsetMSecs_);
}

qint64 msecsToNextMidnight(const QDateTime& from) {
    const QDateTime midnight(from.date().addDays(1), QTime(0, 0));
    return std::max<qint64>(1, from.msecsTo(midnight));
}

}  // namespace oa::clock
