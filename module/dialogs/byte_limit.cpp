#include "dialogs/byte_limit.h"

#include "platform/text/gbk.h"

#include <QLineEdit>
#include <algorithm>

namespace dialogs {

ByteLimit::ByteLimit(QLineEdit* edit, int maxBytes) : QValidator(edit), edit_(edit), maxBytes_(maxBytes) {
    previous_ = edit->text();
    QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { previous_ = text; });
    edit->setValidator(this);
}

void ByteLimit::setWhole(const QString& text) {
    // A text set by the program goes through the validator too, which lets
    // this one pass whole.
    whole_ = text;
    edit_->setText(text);
}

QValidator::State ByteLimit::validate(QString& input, int& pos) const {
    if (static_cast<int>(gbk::byteLength(input)) <= maxBytes_ || input == whole_) return Acceptable;

    // The edit replaced one stretch of the previous text: find it by the
    // common beginning and end of the two texts.
    const qsizetype shorter = std::min(input.size(), previous_.size());
    qsizetype head = 0;
    while (head < shorter && input[head] == previous_[head]) ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && input[input.size() - 1 - tail] == previous_[previous_.size() - 1 - tail]) ++tail;
    // Never split a surrogate pair at the seams.
    if (head > 0 && input[head - 1].isHighSurrogate()) --head;
    if (tail > 0 && input[input.size() - tail].isLowSurrogate()) --tail;

    const QString before = input.left(head);
    const QString after = input.right(tail);
    const QString inserted = input.mid(head, input.size() - head - tail);
    const int kept = static_cast<int>(gbk::byteLength(before) + gbk::byteLength(after));

    // As much of the inserted text as still fits, by whole characters.
    const QString fitting = kept < maxBytes_ ? gbk::prefixWithin(inserted, std::size_t(maxBytes_ - kept)) : QString();
    input = before + fitting + after;
    pos = static_cast<int>(before.size() + fitting.size());
    return Acceptable;
}

}  // namespace dialogs
