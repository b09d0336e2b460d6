// The user32 functions over the controls of platform/ui.
#include "user32.h"

#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cstring>

namespace user32 {
namespace {

// Exact match ignoring the case of ASCII letters, as the Windows combo box
// compares; other characters must be equal.
bool sameTextIgnoringAsciiCase(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x < 128 && y < 128) {
            if (x >= 'A' && x <= 'Z') x = char16_t(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = char16_t(y - 'A' + 'a');
        }
        if (x != y) return false;
    }
    return true;
}

LRESULT comboMessage(QComboBox* box, unsigned message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case CB_RESETCONTENT:
            box->clear();
            return 0;
        case CB_ADDSTRING: {
            if (!lParam) return CB_ERR;
            box->addItem(gbk::toQString(reinterpret_cast<const char*>(lParam)));
            return box->count() - 1;
        }
        case CB_FINDSTRINGEXACT: {
            if (!lParam) return CB_ERR;
            const QString wanted = gbk::toQString(reinterpret_cast<const char*>(lParam));
            const int count = box->count();
            if (count == 0) return CB_ERR;
            // Page numbers are unique, so where the search starts cannot matter.
            if (const std::optional<int> page = ui::combo::pageNumberIndex(box, wanted)) return *page < 0 ? CB_ERR : *page;
            // The search starts after item wParam and wraps round to it.
            const int start = (wParam < 0 || wParam >= count) ? 0 : int(wParam) + 1;
            for (int i = 0; i < count; ++i) {
                int index = (start + i) % count;
                if (sameTextIgnoringAsciiCase(box->itemText(index), wanted)) return index;
            }
            return CB_ERR;
        }
        case CB_SETCURSEL: {
            // An index outside the items (or -1) clears the selection.
            if (wParam < 0 || wParam >= box->count()) {
                box->setCurrentIndex(-1);
                return CB_ERR;
            }
            box->setCurrentIndex(int(wParam));
            return wParam;
        }
        default:
            return 0;
    }
}

QString titleOf(HWND window) {
    QWidget* w = ui::liveControl(window);
    if (!w) {
        // Top-level windows not built by platform/ui (a print preview, a
        // message box) are found through the window order only.
        for (QWidget* candidate : ui::topLevelWindowsInOrder())
            if (ui::handleOf(candidate) == window) return candidate->windowTitle();
        return QString();
    }
    return w->windowTitle();
}

}  // namespace

LRESULT SendMessageA(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    auto* box = qobject_cast<QComboBox*>(ui::liveControl(window, ui::Kind::ComboBox));
    if (!box) return CB_ERR;
    return comboMessage(box, message, wParam, lParam);
}

HWND FindWindowExA(HWND parent, HWND childAfter, const char* className, const char* windowName) {
    if (parent != 0) return 0;
    const std::vector<QWidget*> windows = ui::topLevelWindowsInOrder();
    auto it = windows.begin();
    if (childAfter != 0) {
        it = std::find_if(windows.begin(), windows.end(),
                          [childAfter](QWidget* w) { return ui::handleOf(w) == childAfter; });
        if (it == windows.end()) return 0;
        ++it;
    }
    const QString wantedClass = className ? QString::fromUtf8(className) : QString();
    const QString wantedTitle = windowName ? gbk::toQString(windowName) : QString();
    for (; it != windows.end(); ++it) {
        QWidget* w = *it;
        if (className && w->objectName() != wantedClass && QString::fromLatin1(w->metaObject()->className()) != wantedClass)
            continue;
        if (windowName && w->windowTitle() != wantedTitle) continue;
        return ui::handleOf(w);
    }
    return 0;
}

int GetWindowTextLengthA(HWND window) {
    return int(gbk::fromQString(titleOf(window)).size());
}

int GetWindowTextA(HWND window, char* buffer, int bufferSize) {
    if (!buffer || bufferSize <= 0) return 0;
    const std::string title = gbk::fromQString(titleOf(window));
    // Never cut a double-byte character in two.
    std::string_view copied = gbk::prefixWithin(title, std::size_t(bufferSize - 1));
    std::memcpy(buffer, copied.data(), copied.size());
    buffer[copied.size()] = '\0';
    return int(copied.size());
}

}  // namespace user32
