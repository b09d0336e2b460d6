// The print settings' life: one controller per window class for the time the
// module is loaded, and a new settings window at every opening.
#include "print/print.h"

#include "context/context.h"
#include "print/settings/formula_dialog.h"
#include "print/report/preview.h"
#include "print/settings/settings_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QTreeWidget>
#include <memory>

namespace print {
namespace {

struct Controllers {
    SettingsController settings;
    FormulaController add{FormulaController::Mode::Add};
    FormulaController edit{FormulaController::Mode::Edit};
};
std::unique_ptr<Controllers> instance;
PreviewRun previewRun;

PreviewRun currentPreviewRun() {
    if (previewRun) return previewRun;
    return [](QDialog* settingsDialog) { RunPreview(settingsDialog); };
}

}  // namespace

void createControllers() {
    instance = std::make_unique<Controllers>();
    instance->settings.setFormulaControllers(&instance->add, &instance->edit);
    instance->settings.setPreviewRun(currentPreviewRun());
}

void releaseControllers() { instance.reset(); }

void setPreviewRun(PreviewRun run) {
    previewRun = std::move(run);
    if (instance) instance->settings.setPreviewRun(currentPreviewRun());
}

QDialog* settingsDialog() { return instance ? instance->settings.window() : nullptr; }

void openPrintSettingsDialog() {
    if (!instance || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    SettingsController& controller = instance->settings;
    // One settings window at a time: the formula column list is the open
    // window's, so an earlier window goes before the new one starts up.
    delete controller.window();
    controller.detach();

    // A window that is not a child of the active modal window (the schedule
    // window) would take no input while that one is open; as a child window
    // of it, still without modality, both stay usable.
    QTreeWidget* source = module::context().PrintSourceList.data();
    QWidget* owner = source ? source->window() : QApplication::activeModalWidget();
    QDialog* window = buildSettingsWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (owner) {
        window->setParent(owner, window->windowFlags() | Qt::Dialog);
        const QRect over = owner->frameGeometry();
        window->move(over.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->setWindowModality(Qt::NonModal);

    controller.attach(window);
    connectSettingsEvents(controller, window);
    controller.StartUp();
    window->show();
    window->activateWindow();
}

}  // namespace print
