#pragma once
// The user32 functions the module uses, over the controls of platform/ui:
// combo-box messages by window handle, and top-level windows by title.
#include <cstdint>

namespace user32 {

using HWND = std::intptr_t;
using WPARAM = std::intptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr unsigned CB_ADDSTRING = 0x0143;
inline constexpr unsigned CB_RESETCONTENT = 0x014B;
inline constexpr unsigned CB_SETCURSEL = 0x014E;
inline constexpr unsigned CB_FINDSTRINGEXACT = 0x0158;
inline constexpr LRESULT CB_ERR = -1;

// On a combo box (lParam of CB_ADDSTRING and CB_FINDSTRINGEXACT: the address
// of a zero-terminated GBK text). CB_ADDSTRING returns the new index,
// CB_FINDSTRINGEXACT the index found or CB_ERR, CB_SETCURSEL the index or
// CB_ERR. A handle that is no live combo box gives CB_ERR.
LRESULT SendMessageA(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

// Top-level windows in window order (most recently shown or activated first).
// parent must be 0; childAfter 0 starts at the first window; className is
// ignored when null; windowName (GBK) matches the title exactly when not null.
HWND FindWindowExA(HWND parent, HWND childAfter, const char* className, const char* windowName);
int GetWindowTextLengthA(HWND window);  // GBK bytes of the title
int GetWindowTextA(HWND window, char* buffer, int bufferSize);  // copies at most bufferSize-1 bytes and a zero

}  // namespace user32
