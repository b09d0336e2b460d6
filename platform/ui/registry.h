#pragma once
// The registry of live controls: a window handle is a control's address, and
// the registry lets a caller check that a handle is a live control of a given
// kind (the host fills lists and trees by handle). One registry per process:
// platform_ui is a shared library.
#include <QWidget>
#include <cstdint>
#include <vector>

namespace ui {

using Handle = std::intptr_t;

enum class Kind {
    Window,            // QDialog
    ReportList,        // QTreeWidget, report style: columns, row value at Qt::UserRole of column 0;
                       // no current row until one is set or the user picks one (focus alone sets none)
    TreeView,          // QTreeWidget: item value at Qt::UserRole, item index = pre-order position
    ComboBox,          // QComboBox, drop-down list
    EditBox,           // QLineEdit
    MultiLineEdit,     // QPlainTextEdit
    YearBox,           // QSpinBox with read-only text; its arrows step within the range
    CheckBox,          // QCheckBox
    RadioButton,       // QRadioButton
    GroupBox,          // QGroupBox
    TabControl,        // QTabWidget
    Panel,             // QFrame
    PictureBox,        // QLabel showing a picture
    Label,             // QLabel, one line (a caller turns word wrap on for running text)
    TransparentLabel,  // QLabel without background, one line like Label
    ImageButton,       // ui::ImageButton
    SplitBar,          // ui::SplitBar (orientation from its shape: wider than high = horizontal)
    ToolBar,           // ui::ToolBar
    StatusBar,         // ui::StatusBar
    CheckListBox,      // QListWidget with checkable items
    ColourPicker,      // ui::ColourPicker
    DatePicker,        // QDateEdit
};

Handle handleOf(const QWidget* control);
// The live control behind a handle, or nullptr when the handle is no live
// control (of that kind, when a kind is given).
QWidget* liveControl(Handle handle);
QWidget* liveControl(Handle handle, Kind kind);
bool isLive(Handle handle, Kind kind);
// Adds a control to the registry; it leaves the registry when destroyed.
void registerControl(QWidget* control, Kind kind);
// Kind of a registered control; false when it is not registered.
bool kindOf(const QWidget* control, Kind* kind);

// Top-level windows in window order: the most recently shown or activated first.
std::vector<QWidget*> topLevelWindowsInOrder();

}  // namespace ui
