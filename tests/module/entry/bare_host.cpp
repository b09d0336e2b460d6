// A host process without a QApplication of its own: loads the module, opens
// the schedule management window as operator "demo" on menu "001" and closes
// it from the window's own event loop.
//   module_bare_host MODULE_PATH SOCKET DATABASE
// Prints "closed N application-left M" and exits 0 when the call returned.
#include "hostapi/host_api.h"

#include <mysql.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>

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
    using Open = hostapi::外部接口_日程后台管理;
    auto open = module ? reinterpret_cast<hostapi::Pointer<Open>>(dlsym(module, Open::kName)) : nullptr;
    if (!open) {
        std::fprintf(stderr, "cannot load the module: %s\n", dlerror());
        return 2;
    }

    // When the module makes its application, a timer of that application
    // closes the BrowserWindow once it shows; it runs in the window's own
    // loop and dies with the application.
    static int closedWindows = 0;
    qAddPreRoutine([] {
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == "BrowserWindow") {
                    ++closedWindows;
                    w->close();
                }
        });
        timer->start(50);
    });

    open(reinterpret_cast<std::intptr_t>(mysql), "demo", "001");
    std::printf("closed %d application-left %d\n", closedWindows, QCoreApplication::instance() ? 1 : 0);
    mysql_close(mysql);
    return 0;
}
