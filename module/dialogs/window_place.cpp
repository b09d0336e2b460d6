/*
 * Centres a dialog by its frame size, leaving it where it is when neither another active window
 * nor a screen gives a usable area.
 */
#include "dialogs/window_place.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>

namespace dialogs {

void placeOverActiveWindow(QDialog* dialog) {
    if (!dialog) return;
    QRect area;
    if (QWidget* active = QApplication::activeWindow(); active && active != dialog) {
        area = active->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isEmpty()) return;
    const QSize size = dialog->frameGeometry().size();
    // An 800 by 600 frame starts 400 left of and 300 above the centre.
    dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

}  // namespace dialogs
