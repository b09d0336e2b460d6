// A host process without a QApplication of its own: loads the module, opens
// the schedule management window as operator "demo" on menu "001" and closes
// it from the window's own event loop.
//   module_bare_host MODULE_PATH SOCKET DATABASE
// Prints "closed N application-left M" and exits 0 when the call returned.
#include <mysql.h>

#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: module_bare_host MODULE_PATH SOCKET DATABASE\n");
        return 2;
    }
    MYSQL* mysql = mysql_init(nullptr);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "gbk");
    if (!mysql_real_connect(mysql, nullptr, "root", nullptr, argv[3], 0, argv[2], 0)) {
        std::fprintf(stderr, "cannot connect: %s\n", mysql_error(mysql));
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    using Open = void (*)(std::intptr_t, const char*, const char*);
    auto open = module ? reinterpret_cast<Open>(dlsym(module, "外部接口_日程后台管理")) : nullptr;
    if (!open) {
        std::fprintf(stderr, "cannot load the module: %s\n", dlerror());
        return 2;
    }

    // Once the module has made an application, post a closer into its loop
    // until a BrowserWindow was closed. The closer waits for this thread to
    // end before it closes anything, so no post can race the application's
    // destruction.
    std::atomic<int> closedWindows = 0;
    std::atomic<bool> stop = false;
    std::thread poster;
    poster = std::thread([&] {
        while (!stop) {
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app,
                    [&] {
                        if (stop) return;
                        bool browser = false;
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (w->isVisible() && w->objectName() == "BrowserWindow") browser = true;
                        if (!browser) return;
                        stop = true;
                        poster.join();
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (w->isVisible()) {
                                if (w->objectName() == "BrowserWindow") ++closedWindows;
                                w->close();
                            }
                    },
                    Qt::QueuedConnection);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    open(reinterpret_cast<std::intptr_t>(mysql), "demo", "001");
    if (!stop) {  // the window never opened
        stop = true;
        poster.join();
    }
    std::printf("closed %d application-left %d\n", closedWindows.load(), QCoreApplication::instance() ? 1 : 0);
    mysql_close(mysql);
    return 0;
}
