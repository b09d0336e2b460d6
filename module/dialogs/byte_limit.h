#pragma once
// A byte limit on what the user types into a single-line edit box, counted in
// GBK bytes. Typed or pasted input is cut to what still fits, never inside a
// character; deleting always works. A text the program puts into the box
// (setWhole) is kept whole even when it is longer than the limit, so that
// loading an entry never shortens stored data.
#include <QString>
#include <QValidator>

class QLineEdit;

namespace dialogs {

class ByteLimit : public QValidator {
    Q_OBJECT
public:
    // Installs itself on edit (which owns it).
    ByteLimit(QLineEdit* edit, int maxBytes);

    // Puts text into the box without cutting it.
    void setWhole(const QString& text);

    State validate(QString& input, int& pos) const override;

private:
    QLineEdit* edit_;
    int maxBytes_;
    QString previous_;  // the box's text before the edit being validated
    QString whole_;     // the last text set by the program (undo may bring it back)
};

}  // namespace dialogs
