/*
 * Anchors a dialog to the active window when there is another one, and otherwise works out a
 * centred position on the primary screen.
 */
#include "dialogs/window_place.h"

#include "platform/ui/window.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>

namespace dialogs {

void placeOverActiveWindow(QDialog* dialog) {
    if (!dialog) return;
    if (QWidget* active = QApplication::activeWindow(); active && active != dialog) {
        ui::placeInsideScreen(dialog, active);
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->availableGeometry().isEmpty()) return;
    const QSize size = dialog->frameGeometry().size();
    // A 338 by 251 frame on a 1920 by 1040 area at the origin goes to (790, 394).
    dialog->move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    ui::placeInsideScreen(dialog);  // a dialog larger than the screen's area
}

}  // namespace dialogs
