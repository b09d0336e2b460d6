#pragma once
// The ViewDialog: one entry read-only, with "删除" and "关闭". Its controller
// lives for the module's lifetime and is attached to each new window.
#include "platform/ui/ui.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <memory>
#include <span>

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
    // The controls below and their names: attach and detach go through it.
    static std::span<const ui::ControlBinding<ViewController>> controls();

    QPointer<QDialog> window_;
    QPointer<QFrame> header_;
    QPointer<QFrame> body_;
    QPointer<QFrame> footer_;
    QPointer<QLabel> time_;
    QPointer<QLabel> staff_;
    QPointer<QLabel> title_;
    QPointer<QLabel> content_;
    QPointer<QLabel> series_;  // the series in words, empty for an entry of none
    std::function<void()> reload_;
    bool closeRequested_ = false;
};

// Builds a new ViewDialog from its control table; owned by the caller.
std::unique_ptr<QDialog> buildViewWindow();
// The one place where the window's events reach the controller.
void connectViewEvents(ViewController& controller, QDialog* window);

}  // namespace dialogs
