#pragma once
// The schedule browser: its controller lives for the module's lifetime; the
// window is created anew at every opening.
#include <cstdint>

namespace browser {

// Creates the BrowserWindow controller and binds it (traces "008_1001_001").
void createController();
void releaseController();

// Opens the BrowserWindow modally, without an owner, inside the screen's
// available area; returns when it has closed. With `showEntryId` the window
// opens on that entry (BrowserController::showEntry).
void openBrowserWindow(std::intptr_t showEntryId = 0);

// Brings the open BrowserWindow to entry `id` and raises it; false when no
// window is open.
bool showEntryInOpenWindow(std::intptr_t id);

}  // namespace browser
