#pragma once
// "Now" for the whole system. Every reading of the time of day, in the module
// and in the host, goes through here, so that a test can set the clock (to
// 23:45, to 31 December) and nothing else reads the machine's clock.
//
// The clock runs on from what it was set to with the machine's clock. At
// start the environment variable OA_NOW ("2027-01-04T23:45:00", local time)
// sets it, for a whole process and the processes it starts; tests call
// setNow(). A server's clock is carried on from one reading by the machine's
// clock (ServerTime); while the clock is set, the set time stands for the
// server's too, so that what a test sets is what every part sees.
#include <QDateTime>
#include <QtGlobal>

namespace oa::clock {

// Now, local time.
QDateTime now();
qint64 nowMSecsSinceEpoch();

// From here on the clock reads `at`, running on with the machine's clock.
void setNow(const QDateTime& at);
// Back to the machine's clock.
void reset();
// Whether the clock was set (setNow or OA_NOW).
bool isSet();

// A server's clock as seen from here: its reading at one moment, carried on
// by the machine's clock. Before a reading (or after a failed one), and while
// the clock is set, it is the clock above.
class ServerTime {
public:
    // `serverReading` is the server's time at this moment; invalid: unknown.
    void sync(const QDateTime& serverReading);
    QDateTime now() const;
    bool synced() const { return synced_; }

private:
    qint64 offsetMSecs_ = 0;  // the server's clock minus the machine's
    bool synced_ = false;
};

// Milliseconds from `from` to the next local midnight after it (at least 1).
qint64 msecsToNextMidnight(const QDateTime& from);

}  // namespace oa::clock
