#pragma once
// A QApplication for the time a window is open, when the caller has none.

namespace ui {

// Makes sure a QApplication exists while a window is open: when the caller has
// none, one is created for the guard's lifetime.
class ApplicationGuard {
public:
    ApplicationGuard();
    ~ApplicationGuard();
    ApplicationGuard(const ApplicationGuard&) = delete;
    ApplicationGuard& operator=(const ApplicationGuard&) = delete;

private:
    bool owned_ = false;
};

}  // namespace ui
