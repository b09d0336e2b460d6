#pragma once
// Windows built from a table of controls on standard Qt widgets, so that tests
// and any Qt-aware tool find them by objectName (the control's name). Control
// tables and object names are UTF-8 source literals.
#include "platform/ui/registry.h"

#include <QDialog>
#include <QWidget>
#include <algorithm>
#include <array>
#include <span>

namespace ui {

struct ControlSpec {
    Kind kind;
    const char* name;    // objectName, UTF-8
    const char* parent;  // name of the parent control, nullptr or "" = the window
    int left, top, width, height;
    const char* text;    // fixed text (caption, items separated by '\n' for combo boxes), UTF-8, may be nullptr
};
// A tab control's text holds its tab captions separated by '\n'; its pages
// are named "<tab control name>.<page index>" ("选择夹1.0", "选择夹1.1", ...) and
// a table places a control on a page by giving that name as the parent (the
// tab control's own name means page 0). A check list box's text holds its
// items separated by '\n', all unchecked. A year box's text is its first value.

// Several tables as one, in order (a window made of shared parts).
template <std::size_t... N>
constexpr auto joinedControls(const ControlSpec (&... tables)[N]) {
    std::array<ControlSpec, (N + ...)> all{};
    std::size_t at = 0;
    ((std::copy(std::begin(tables), std::end(tables), all.begin() + at), at += N), ...);
    return all;
}

// A design size is the window's outer size; the client area is smaller by the
// frame: kFrameWidth across and kFrameHeight down (a caption and borders).
constexpr int kFrameWidth = 6;
constexpr int kFrameHeight = 31;

// Builds a window (a QDialog whose objectName is className) placed at
// left, top with the given outer design size, and every control of the table,
// in table order (a parent must come before its children). The window and all
// controls are registered. The caption is UTF-8. The window's font, which its
// controls inherit, is the design face: a CJK sans at 12 pixels.
QDialog* buildWindow(const char* className, int left, int top, int outerWidth, int outerHeight,
                     const char* caption, std::span<const ControlSpec> controls);

// Fits a top-level window into the available area of its screen (the one
// it is on or over, else the primary screen; the area leaves out panels and
// docks): centred over `over` when given, shrunk to the area when larger,
// then moved so that its frame lies inside the area. Before it shows, the
// frame may not be known yet: at least the design frame (kFrameWidth,
// kFrameHeight) is assumed. A window not shown nor moved yet that fits, with
// no window to centre over, keeps the window system's placement.
void placeInsideScreen(QWidget* window, const QWidget* over = nullptr);

// A control of a window by its name, nullptr when missing.
template <typename T = QWidget>
T* control(const QWidget* window, const char* name) {
    return window ? window->findChild<T*>(QString::fromUtf8(name)) : nullptr;
}

}  // namespace ui
