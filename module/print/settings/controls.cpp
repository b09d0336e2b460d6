#include "print/settings/controls.h"

#include <QListWidget>

namespace print {

QStringList checkedTexts(const QListWidget* list) {
    QStringList texts;
    for (int i : checkedPositions(list)) texts << list->item(i)->text();
    return texts;
}

std::vector<int> checkedPositions(const QListWidget* list) {
    std::vector<int> positions;
    if (list)
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) positions.push_back(i);
    return positions;
}

}  // namespace print
