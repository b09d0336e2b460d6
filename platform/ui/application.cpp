// The wait for the threads Qt has ended (application.h).
#include "platform/ui/application.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

namespace ui {
namespace {

// The names Qt gives the threads it ends and waits for with the application
// or with the object that started them (Linux keeps the first 15 bytes): a
// QThread is named after its objectName, or else its class.
constexpr const char* kQtThreadNames[] = {
    "Thread (pooled)",  // QThreadPool's threads
    "QFileInfoGather",  // QFileInfoGatherer, the file dialog's file-system reader
    "QXcbEventQueue",   // the X11 platform's event reader
};

bool anyQtThreadLeft() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return false;  // nothing to tell by: nothing to wait for
    bool left = false;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        if (!std::getline(comm, name)) continue;  // it has gone meanwhile
        for (const char* qtName : kQtThreadNames) left = left || name == qtName;
        if (left) break;
    }
    ::closedir(tasks);
    return left;
}

}  // namespace

bool waitForEndedQtThreads(std::chrono::milliseconds limit) {
    // waitForDone() ends the pool's idle threads as well; after the
    // application's end Qt has done it already (and has no pool any more).
    if (QCoreApplication::instance())
        if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (anyQtThreadLeft()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ui
