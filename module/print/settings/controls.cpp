/*
 * Reads the ticked entries of a list widget and lets the Enter key press a window's button.
 * checkedPositions does the walk and checkedTexts looks up the texts at its positions, so both
 * give the same entries in the same order.
 */
#include "print/settings/controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>

namespace print {
namespace {

class EnterPresses : public QObject {
public:
    EnterPresses(QWidget* window, QAbstractButton* button) : QObject(window), button_(button) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is allowed. Auto-repeat is left
        // out so that a held key clicks once.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat() ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (!button_) return false;
        auto* focused = qobject_cast<QAbstractButton*>(button_->window()->focusWidget());
        // Check boxes and radio buttons are abstract buttons too; with one of them focused, Enter
        // presses button_ instead of toggling it.
        const bool pushButton = focused && !qobject_cast<QCheckBox*>(focused) && !qobject_cast<QRadioButton*>(focused);
        QAbstractButton* pressed = pushButton ? focused : button_.data();
        if (pressed && pressed->isEnabled()) pressed->click();
        return true;
    }

private:
    QPointer<QAbstractButton> button_;
};

}  // namespace

void pressOnEnter(QWidget* window, QAbstractButton* button) {
    // The window is the filter's parent and deletes it.
    if (window && button) window->installEventFilter(new EnterPresses(window, button));
}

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
