#pragma once
// "Now" for the reminders: the database server's time, so that a client
// clock that drifts or is set wrong does not matter. The server is asked once
// and its time carried on by the local clock (oa::clock); when the local clock jumps
// (suspend and resume, someone sets it) the server is asked again and the
// clock says so, so that whatever became due meanwhile is shown.
#include "platform/clock/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace reminders {

class Clock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QDateTime now() = 0;

signals:
    // Time moved otherwise than it runs: what is due must be looked at again.
    void jumped();
};

class ServerClock final : public Clock {
    Q_OBJECT
public:
    // `readServerTime` asks the server (false when it cannot).
    explicit ServerClock(std::function<bool(QDateTime*)> readServerTime, QObject* parent = nullptr);
    QDateTime now() override;

private:
    void sync();
    void check();

    std::function<bool(QDateTime*)> read_;
    oa::clock::ServerTime serverTime_;
    QElapsedTimer sinceCheck_;  // monotonic: stops while the machine sleeps
    qint64 wallAtCheck_ = 0;
    QTimer checkTimer_;
};

}  // namespace reminders
