// The one plain message box of the module and the host, and its recorder.
#include "platform/text/gbk.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace ui {
namespace {

MessageBoxRecorder& recorder() {
    static auto* current = new MessageBoxRecorder;
    return *current;
}

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
        case Icon::Information: return QMessageBox::Information;
        case Icon::Warning: return QMessageBox::Warning;
        case Icon::Error: return QMessageBox::Critical;
        case Icon::Question: return QMessageBox::Question;
        case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void setMessageBoxRecorder(MessageBoxRecorder newRecorder) { recorder() = std::move(newRecorder); }

int messageBox(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) {
    if (recorder()) {
        // A copy: the recorder may replace itself while it answers.
        MessageBoxRecorder answer = recorder();
        return answer(MessageBoxCall{text, caption, icon, buttons});
    }

    ApplicationGuard application;
    QMessageBox box(qtIcon(icon), gbk::toQString(caption), gbk::toQString(text));
    box.setTextFormat(Qt::PlainText);  // stored texts and extra texts are never markup
    // Closing the box without a button counts as the most cautious answer.
    int closed = kOk;
    switch (buttons) {
        case Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            closed = kOk;
            break;
        case Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            closed = kCancel;
            break;
        case Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            closed = kNo;
            break;
        case Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            closed = kCancel;
            break;
    }
    // The buttons speak the system's language, whatever Qt's translation.
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}};
    for (const auto& [standard, caption] : captions)
        if (QAbstractButton* button = box.button(standard)) button->setText(QString::fromUtf8(caption));
    // A box shown while the window waits (the busy pointer is on) has the
    // ordinary pointer, so the user sees that it wants an answer.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok: return kOk;
        case QMessageBox::Cancel: return kCancel;
        case QMessageBox::Yes: return kYes;
        case QMessageBox::No: return kNo;
        default: return closed;
    }
}

}  // namespace ui
