#pragma once
// The checked entries of a check list box, as the print windows read them.
#include <QStringList>
#include <vector>

class QAbstractButton;
class QListWidget;
class QWidget;

namespace print {

// The texts and the positions of the checked entries, in list order; none for
// a null list.
QStringList checkedTexts(const QListWidget* list);
std::vector<int> checkedPositions(const QListWidget* list);

// Enter in the window presses `button` (the windows' buttons are image
// buttons, which no dialog presses by default): an Enter the focused control
// leaves unused reaches the window, and presses the focused button instead
// when one has the focus. Escape still closes the window.
void pressOnEnter(QWidget* window, QAbstractButton* button);

}  // namespace print
