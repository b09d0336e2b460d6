#pragma once
// The schedule browser: its controller lives for the module's lifetime; the
// window is created anew at every opening.
namespace browser {

// Creates the BrowserWindow controller and binds it (traces "008_1001_001").
void createController();
void releaseController();

// Opens the BrowserWindow modally, without an owner; returns when it has closed.
void openBrowserWindow();

}  // namespace browser
