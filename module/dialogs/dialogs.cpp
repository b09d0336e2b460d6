// The schedule dialogs' life: one controller per dialog class for the time the
// module is loaded, and a new window at every opening, attached to it.
#include "dialogs/dialogs.h"

#include "dialogs/edit_dialog.h"
#include "dialogs/view_dialog.h"
#include "host/trace.h"
#include "context/codes.h"
#include "context/context.h"
#include "platform/ui/ui.h"

#include <QDialog>
#include <memory>

namespace dialogs {
namespace {
std::unique_ptr<ViewController> viewInstance;
std::unique_ptr<EditController> editInstance;

// Runs one opening: build, attach, the creation handler, the modal loop
// unless the handler already closed the window, detach. The window dies here.
template <typename Controller, typename Build, typename Connect, typename Created>
void runDialog(Controller& controller, Build build, Connect connect, Created created,
               const std::function<void()>& reload) {
    if (controller.window()) return;  // one window of a class at a time
    ui::ApplicationGuard application;
    std::unique_ptr<QDialog> window = build();
    controller.attach(window.get(), reload);
    connect(controller, window.get());
    created(controller);
    if (!controller.closeRequested()) window->exec();
    controller.detach();
}
}  // namespace

void createViewController() { viewInstance = std::make_unique<ViewController>(); }
void releaseViewController() { viewInstance.reset(); }
void createEditController() { editInstance = std::make_unique<EditController>(); }
void releaseEditController() { editInstance.reset(); }

void openViewDialog(const std::function<void()>& reloadScheduleList) {
    if (!viewInstance) return;  // the module is not started or already shut down
    runDialog(*viewInstance, buildViewWindow, connectViewEvents,
              [](ViewController& c) {
                  host::trace(codes::site::kViewCreated);
                  c.Open();
              },
              reloadScheduleList);
}

void openEditDialog(const std::function<void()>& reloadScheduleList, const host::exchange::SeriesOf& series,
                    int seriesScope) {
    if (!editInstance) return;
    runDialog(*editInstance, buildEditWindow, connectEditEvents,
              [&series, seriesScope](EditController& c) {
                  host::trace(codes::site::kEditCreated);
                  c.setSeries(series, seriesScope);
                  c.Open();
              },
              reloadScheduleList);
}

void openNewEntryDialog(const std::string& staffNumber, const std::function<void(std::intptr_t, const QDate&)>& saved) {
    if (!editInstance) return;
    runDialog(*editInstance, buildEditWindow, connectEditEvents,
              [&](EditController& c) {
                  host::trace(codes::site::kEditCreated);
                  c.prepareNewEntry(staffNumber, saved);
                  c.Open();
              },
              std::function<void()>());
}

}  // namespace dialogs
