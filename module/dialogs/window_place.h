#pragma once
class QDialog;

namespace dialogs {
// Centres a dialog over the active window, or over the primary screen when no
// window is active; always inside the screen's available area.
void placeOverActiveWindow(QDialog* dialog);
}  // namespace dialogs
