#pragma once
// The BrowserWindow from its control table, and the one place where its
// events are wired to the controller.
#include <QDialog>
#include <memory>

namespace browser {

class BrowserController;

// Builds a new BrowserWindow (1000 x 600 at 50, 50) with every control of its
// table, the toolbar buttons, the status-bar panels, the staff-list columns
// and the design states (fuzzy search checked). The caller owns it.
std::unique_ptr<QDialog> buildBrowserWindow();

// Connects every event of the window to the controller's handlers.
void connectBrowserEvents(BrowserController& controller, QDialog* window);

}  // namespace browser
