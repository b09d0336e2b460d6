// The registry of live controls, the window order of top-level windows, the
// busy pointer and the application guard.
#include "platform/ui/application.h"
#include "platform/ui/busy_pointer.h"
#include "platform/ui/registry.h"

#include "detail.h"
#include "translations.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <unordered_map>

namespace ui {
namespace {

// Never freed: controls may be destroyed after static destructors have run, and
// their destroyed() handlers still reach the map.
std::unordered_map<const QWidget*, Kind>& registry() {
    static auto* kinds = new std::unordered_map<const QWidget*, Kind>;
    return *kinds;
}

bool isTrackedWindowType(const QWidget* w) {
    switch (w->windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Drawer:
        case Qt::Tool:
            return true;
        default:
            return false;
    }
}

// Watches every widget of the application for Show and WindowActivate of
// top-level windows and keeps them most recent first.
class WindowOrder : public QObject {
public:
    std::vector<QPointer<QWidget>> order;

    void ensureInstalled() {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || app == installedOn_) return;
        installedOn_ = app;
        app->installEventFilter(this);
        // A later QApplication (after this one is gone) gets the filter again.
        QObject::connect(app, &QObject::destroyed, this, [this] { installedOn_ = nullptr; });
    }

    void bringToFront(QWidget* w) {
        auto found = std::find(order.begin(), order.end(), w);
        if (found != order.end()) order.erase(found);
        order.insert(order.begin(), QPointer<QWidget>(w));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::WindowActivate) {
            if (watched->isWidgetType()) {
                auto* w = static_cast<QWidget*>(watched);
                if (w->isWindow() && isTrackedWindowType(w)) bringToFront(w);
            }
        }
        return false;
    }

private:
    QCoreApplication* installedOn_ = nullptr;
};

WindowOrder& windowOrder() {
    static auto* order = new WindowOrder;
    return *order;
}

}  // namespace

void detail::trackWindowOrder() { windowOrder().ensureInstalled(); }

Handle handleOf(const QWidget* control) { return reinterpret_cast<Handle>(control); }

QWidget* liveControl(Handle handle) {
    // The handle is only compared as a key, never dereferenced, until found.
    auto* key = reinterpret_cast<const QWidget*>(handle);
    if (!key || !registry().count(key)) return nullptr;
    return const_cast<QWidget*>(key);
}

QWidget* liveControl(Handle handle, Kind kind) {
    auto* key = reinterpret_cast<const QWidget*>(handle);
    if (!key) return nullptr;
    auto found = registry().find(key);
    if (found == registry().end() || found->second != kind) return nullptr;
    return const_cast<QWidget*>(key);
}

bool isLive(Handle handle, Kind kind) { return liveControl(handle, kind) != nullptr; }

void registerControl(QWidget* control, Kind kind) {
    if (!control) return;
    auto [where, inserted] = registry().insert({control, kind});
    if (!inserted) {
        where->second = kind;
        return;
    }
    QObject::connect(control, &QObject::destroyed, [control] { registry().erase(control); });
    detail::trackWindowOrder();
}

bool kindOf(const QWidget* control, Kind* kind) {
    auto found = registry().find(control);
    if (found == registry().end()) return false;
    if (kind) *kind = found->second;
    return true;
}

std::vector<QWidget*> topLevelWindowsInOrder() {
    WindowOrder& tracker = windowOrder();
    tracker.ensureInstalled();
    std::vector<QWidget*> result;
    auto& order = tracker.order;
    order.erase(std::remove_if(order.begin(), order.end(), [](const QPointer<QWidget>& p) { return p.isNull(); }),
                order.end());
    for (const auto& w : order)
        if (w->isVisible() && w->isWindow()) result.push_back(w.data());
    // Windows shown before tracking began come after the tracked ones.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !isTrackedWindowType(w)) continue;
            if (std::find(result.begin(), result.end(), w) == result.end()) result.push_back(w);
        }
    }
    return result;
}

// ---------------------------------------------------------------- busy pointer
// The cursor is restored only when it was set, even if the application
// disappears in between.
namespace {
QPointer<QApplication>& busyApp() {
    static QPointer<QApplication> app;
    return app;
}
int busyDepth = 0;
}  // namespace

BusyPointer::BusyPointer() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return;
    if (busyApp() != app) {
        busyApp() = app;
        busyDepth = 0;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busyDepth;
}

BusyPointer::~BusyPointer() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || busyApp() != app || busyDepth == 0) return;
    QApplication::restoreOverrideCursor();
    --busyDepth;
}

// ---------------------------------------------------------------- application
namespace {
int guardArgc = 1;
char guardName[] = "oa-module";
char* guardArgv[] = {guardName, nullptr};
}  // namespace

ApplicationGuard::ApplicationGuard() {
    if (QCoreApplication::instance()) return;
    new QApplication(guardArgc, guardArgv);
    owned_ = true;
    installQtTranslations();
    detail::trackWindowOrder();
}

ApplicationGuard::~ApplicationGuard() {
    if (!owned_) return;
    delete QCoreApplication::instance();
    waitForEndedQtThreads();
}

}  // namespace ui
