#pragma once
// The ViewDialog: one entry read-only, with "删除" and "关闭". Its controller
// lives for the module's lifetime and is attached to each new window.
#include <functional>

class QDialog;
class QFrame;
class QLabel;

namespace dialogs {

class ViewController {
public:
    ViewController();  // binds: traces "008_1002_004"

    // Takes the controls of a newly built ViewDialog and the browser's reload.
    void attach(QDialog* window, std::function<void()> reloadScheduleList);
    void detach();
    QDialog* window() const { return window_; }
    bool closeRequested() const { return closeRequested_; }

    void Open();         // "008_1002_001" (after the event "008_2002_001")
    void LoadEntry();    // "008_1002_002"
    void DeleteEntry();  // "008_1002_003" (after the event "008_2002_004")
    void Close();        // after the event "008_2002_003"

private:
    void closeWindow();

    QDialog* window_ = nullptr;
    QFrame* header_ = nullptr;   // 外形框1
    QFrame* body_ = nullptr;     // 外形框2
    QFrame* footer_ = nullptr;   // 外形框3
    QLabel* time_ = nullptr;     // 透明标签_时间
    QLabel* staff_ = nullptr;    // 透明标签_员工
    QLabel* title_ = nullptr;    // 透明标签_提醒标题
    QLabel* content_ = nullptr;  // 透明标签_提醒内容
    std::function<void()> reload_;
    bool closeRequested_ = false;
};

// Builds a new ViewDialog from its control table; the caller owns it.
QDialog* buildViewWindow();
// The one place where the window's events reach the controller.
void connectViewEvents(ViewController& controller, QDialog* window);

}  // namespace dialogs
