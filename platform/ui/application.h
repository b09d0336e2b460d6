#pragma once
// A QApplication for the time a window is open, when the caller has none; and
// the wait for the threads Qt has ended, before a process ends.
#include <chrono>

namespace ui {

// Makes sure a QApplication exists while a window is open: when the caller has
// none, one is created for the guard's lifetime. When the guard deletes the
// application it also waits for Qt's threads (waitForEndedQtThreads).
class ApplicationGuard {
public:
    ApplicationGuard();
    ~ApplicationGuard();
    ApplicationGuard(const ApplicationGuard&) = delete;
    ApplicationGuard& operator=(const ApplicationGuard&) = delete;

private:
    bool owned_ = false;
};

// Qt starts its threads detached, and QThread::wait() returns once the
// thread's run() has finished, before the thread has left the process: its
// per-thread data (QThreadData) is freed last, by the thread itself, as it
// exits. The application's end waits for the threads of Qt's global thread
// pool (which painting and image conversions use) that way, and a process
// that ends right after it can end while they are still leaving.
//
// Ends the global pool's threads when an application still exists, then
// waits, at most `limit`, until no thread that Qt names for its own threads
// (the pool's, the file dialog's file-system reader, the X11 event reader) is
// left in the process. True when none is.
bool waitForEndedQtThreads(std::chrono::milliseconds limit = std::chrono::seconds(10));

// Declared before the program's QApplication, so that it goes after it: its
// destructor waits as waitForEndedQtThreads does, on every way out of main.
class EndedQtThreadsWait {
public:
    EndedQtThreadsWait() = default;
    ~EndedQtThreadsWait() { waitForEndedQtThreads(); }
    EndedQtThreadsWait(const EndedQtThreadsWait&) = delete;
    EndedQtThreadsWait& operator=(const EndedQtThreadsWait&) = delete;
};

}  // namespace ui
