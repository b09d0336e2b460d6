#pragma once
// The one plain message box of the module and the host, and the recorder that
// tests put in its place.
#include <functional>
#include <string>

namespace ui {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
// Answers, numbered as the Windows message box numbers its buttons.
enum Answer { kOk = 1, kCancel = 2, kYes = 6, kNo = 7 };

struct MessageBoxCall {
    std::string text;     // GBK
    std::string caption;  // GBK
    Icon icon;
    Buttons buttons;
};
// One function for every plain message box of the module and the host. Without
// a recorder it shows a real modal QMessageBox and returns the answer.
int messageBox(const std::string& text, const std::string& caption, Icon icon, Buttons buttons = Buttons::Ok);

// A recorder sees every box instead of the user and returns the answer. An
// empty function puts real boxes back.
using MessageBoxRecorder = std::function<int(const MessageBoxCall&)>;
void setMessageBoxRecorder(MessageBoxRecorder recorder);

}  // namespace ui
