#pragma once
// The checked entries of a check list box, as the print windows read them.
#include <QStringList>
#include <vector>

class QListWidget;

namespace print {

// The texts and the positions of the checked entries, in list order; none for
// a null list.
QStringList checkedTexts(const QListWidget* list);
std::vector<int> checkedPositions(const QListWidget* list);

}  // namespace print
