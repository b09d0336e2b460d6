#pragma once
// The control layer: every window of the module and of the host is built from
// a table of controls on standard Qt widgets, so that tests and any Qt-aware
// tool find them by objectName (the control's name) and drive them. Texts that
// cross this interface are GBK byte strings (std::string); control tables and
// object names are UTF-8 source literals.
//
// A window handle is a control's address. The registry of live controls kept
// here lets a caller check that a handle is a live control of a given kind
// (the host fills lists and trees by handle). This library is shared so that
// the module and the host libraries in one process see one registry and one
// message-box recorder.
#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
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

// ---------------------------------------------------------------- registry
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

// ---------------------------------------------------------------- windows from a table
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

// A control of a window by its name, nullptr when missing.
template <typename T = QWidget>
T* control(const QWidget* window, const char* name) {
    return window ? window->findChild<T*>(QString::fromUtf8(name)) : nullptr;
}

// ---------------------------------------------------------------- controller bindings
// A controller keeps the controls of its window in QPointer members, so that a
// control destroyed with its window reads as null, and binds them through one
// table of (member, control name):
//   static constexpr ui::ControlBinding<ViewController> kControls[] = {
//       ui::bindControl<&ViewController::window_>(nullptr),  // the window itself
//       ui::bindControl<&ViewController::title_>("透明标签_提醒标题"), ...};
//   ui::attachControls(*this, window, kControls);  ...  ui::detachControls(*this, kControls);
// A control that is missing, or not of the member's type, binds as null.
template <typename Owner>
struct ControlBinding {
    const char* name;  // nullptr: the window itself
    void (*attach)(Owner& owner, QWidget* window, const char* name);
    void (*detach)(Owner& owner);
};

namespace binding_detail {
template <typename Member>
struct MemberOf;
template <typename Owner, typename Control>
struct MemberOf<QPointer<Control> Owner::*> {
    using OwnerType = Owner;
    using ControlType = Control;
};
}  // namespace binding_detail

template <auto member>
constexpr auto bindControl(const char* name) {
    using Of = binding_detail::MemberOf<decltype(member)>;
    using Owner = typename Of::OwnerType;
    using Control = typename Of::ControlType;
    return ControlBinding<Owner>{
        name,
        [](Owner& owner, QWidget* window, const char* controlName) {
            owner.*member = controlName ? window->findChild<Control*>(QString::fromUtf8(controlName))
                                        : qobject_cast<Control*>(window);
        },
        [](Owner& owner) { owner.*member = nullptr; }};
}

template <typename Owner>
void attachControls(Owner& owner, QWidget* window, std::span<const ControlBinding<Owner>> table) {
    for (const ControlBinding<Owner>& entry : table) entry.attach(owner, window, entry.name);
}
template <typename Owner>
void detachControls(Owner& owner, std::span<const ControlBinding<Owner>> table) {
    for (const ControlBinding<Owner>& entry : table) entry.detach(owner);
}

// ---------------------------------------------------------------- texts (GBK)
// Every control and message box here shows text exactly as given: plain text,
// never markup (a stored "<b>x</b>" shows its tags, "&lt;" stays "&lt;", line
// breaks stay). Labels made outside a window table come from plainLabel.
QLabel* plainLabel(const QString& text = QString(), QWidget* parent = nullptr);

// Caption of a window, label, button, check box, group box; text of an edit box.
// On a drop-down list (a combo box that is not editable) the text chooses the
// item with exactly that text; a text that is no item leaves the choice as it
// is, an empty one clears it. On a year box the text is its value.
void setText(QWidget* control, const std::string& text);
std::string text(const QWidget* control);

// Colours are Windows COLORREF values: 0x00BBGGRR.
QColor fromColorRef(int colorRef);
int toColorRef(const QColor& colour);
void setBackgroundColour(QWidget* control, int colorRef);
void setBorderColour(QWidget* control, int colorRef);  // group boxes and panels

// ---------------------------------------------------------------- pictures
// Formats shared with the host's skin library. A picture is the text
// "OAPIC1:" followed by the base64 of a PNG. An image group is "OAIG1" followed,
// for each picture, by ";", its index in decimal, ":" and the base64 of a PNG.
// Neither contains a zero byte, so both pass as texts.
std::string encodePicture(const QPixmap& picture);
QPixmap decodePicture(const std::string& text);  // null pixmap when broken
std::string encodeImageGroup(const std::map<int, QPixmap>& pictures);
std::map<int, QPixmap> decodeImageGroup(const std::string& text);  // empty when broken

void setPicture(QWidget* pictureBox, const std::string& pictureText);
// Image group of a tree view (item icons) or a toolbar (button images).
void setImageGroup(QWidget* control, const std::string& imageGroupText);

// ---------------------------------------------------------------- report list
namespace reportlist {
struct Column {
    std::string title;  // GBK
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft;
};
// Sets the header; a list that already shows exactly these columns (titles,
// alignments, widths) is left as it is.
void setColumns(QTreeWidget* list, const std::vector<Column>& columns);
void insertColumn(QTreeWidget* list, int position, const std::string& title, int width);
int columnCount(const QTreeWidget* list);
std::string columnTitle(const QTreeWidget* list, int column);
void clearRows(QTreeWidget* list);
int rowCount(const QTreeWidget* list);
int addRow(QTreeWidget* list, const std::vector<std::string>& cells, std::intptr_t value);  // returns the row index
struct Row {
    std::vector<std::string> cells;  // GBK
    std::intptr_t value = 0;
};
// Adds rows at the end in one insertion, as addRow one by one would.
void addRows(QTreeWidget* list, const std::vector<Row>& rows);
std::intptr_t rowValue(const QTreeWidget* list, int row);  // 0 when the row does not exist
void setRowValue(QTreeWidget* list, int row, std::intptr_t value);
std::string cellText(const QTreeWidget* list, int row, int column);
void setCellText(QTreeWidget* list, int row, int column, const std::string& text);  // no-op beyond the rows
int currentRow(const QTreeWidget* list);  // -1 when none
void setCurrentRow(QTreeWidget* list, int row);
std::vector<int> selectedRows(const QTreeWidget* list);  // in list order
}  // namespace reportlist

// ---------------------------------------------------------------- tree view
namespace treeview {
// Items are addressed by their index in pre-order over all items.
QTreeWidgetItem* item(const QTreeWidget* tree, int index);
int indexOf(const QTreeWidget* tree, const QTreeWidgetItem* item);  // -1 when not in the tree
int itemCount(const QTreeWidget* tree);
// Adds an item under the item with index parent (-1 = top level) and returns
// its new index. An item marked hasChildren shows an expander before its
// children are added.
int addItem(QTreeWidget* tree, int parent, const std::string& text, std::intptr_t value, bool hasChildren,
            int imageIndex = -1);
void removeChildren(QTreeWidget* tree, int index);
std::intptr_t itemValue(const QTreeWidget* tree, int index);
std::string itemText(const QTreeWidget* tree, int index);
int selectedIndex(const QTreeWidget* tree);  // -1 when none
void select(QTreeWidget* tree, int index);
}  // namespace treeview

// ---------------------------------------------------------------- combo box
namespace combo {
void clear(QComboBox* box);
int addItem(QComboBox* box, const std::string& text);
int count(const QComboBox* box);
std::string itemText(const QComboBox* box, int index);
int currentIndex(const QComboBox* box);  // -1 when none
void setCurrentIndex(QComboBox* box, int index);
// Replaces every item with `texts`, in order, in one step: the same items as
// clear() and one addItem() per text, without a model signal per item (a
// paging strip's jump box holds one entry per page, 50,000 on a large result).
// The first item is current afterwards (none when `texts` is empty), as
// after clear() and the additions.
void setItems(QComboBox* box, const QStringList& texts);
}  // namespace combo

// ---------------------------------------------------------------- image button
// A button with a caption and three pictures: normal, mouse-over, pressed.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);
    void setPictures(const QPixmap& normal, const QPixmap& mouseOver, const QPixmap& pressed);
    QPixmap picture(int state) const;  // 0 normal, 1 mouse-over, 2 pressed
    void setBackgroundColour(const QColor& colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QPixmap pictures_[3];
    QColor background_;
    bool hover_ = false;
};

// ---------------------------------------------------------------- split bar
// A thin bar the user drags; on release it reports the position it was moved
// to (left for a vertical bar, top for a horizontal one, in its parent's
// coordinates). The bar does not move itself: the reaction places it.
class SplitBar : public QWidget {
    Q_OBJECT
public:
    explicit SplitBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    Qt::Orientation orientation() const { return orientation_; }
    // Reports a move to position as a drag would (for scripts and tests).
    void moveTo(int position) { emit moved(position); }

signals:
    void moved(int position);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int dragPosition(const QPointF& pointerInBar) const;

    Qt::Orientation orientation_;
    bool dragging_ = false;
    int grabOffset_ = 0;
    QWidget* feedback_ = nullptr;  // a line in the parent that follows the pointer while dragging
};

// ---------------------------------------------------------------- toolbar
class ToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit ToolBar(QWidget* parent = nullptr);
    // Buttons in index order; a separator is a button without caption.
    int addButton(const std::string& caption, const std::string& tooltip, int imageIndex);
    int addSeparator();
    int buttonCount() const;
    std::string caption(int index) const;
    std::string tooltip(int index) const;
    int imageIndex(int index) const;
    // Button state as the host knows it: 0 normal, 8 hidden (and not enabled).
    void setButtonState(int index, int state);
    int buttonState(int index) const;
    bool isButtonVisible(int index) const;
    void setImages(const std::map<int, QPixmap>& images);  // shows the new images at once
    void setListStyle(bool captionsBesideImages);
    QAction* action(int index) const;
    // Clicks button index as a user would (for scripts and tests).
    void click(int index);

signals:
    void buttonClicked(int index);

private:
    struct Button {
        QAction* action;
        int imageIndex;
        int state;
    };
    std::vector<Button> buttons_;
    std::map<int, QPixmap> images_;
};

// ---------------------------------------------------------------- status bar
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    void setPanels(const std::vector<std::pair<std::string, int>>& textAndWidth);
    int panelCount() const;
    void setPanelText(int index, const std::string& text);
    std::string panelText(int index) const;
    void setPanelWidth(int index, int width);
    int panelWidth(int index) const;

private:
    std::vector<QWidget*> panels_;  // QLabels, children of the bar
};

// ---------------------------------------------------------------- colour picker
// Shows its colour (and its caption, when it has one, left of the colour).
// colourChanged is emitted when the user picks a new colour, not by setColorRef.
class ColourPicker : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColourPicker(QWidget* parent = nullptr);
    int colorRef() const { return colorRef_; }
    void setColorRef(int colorRef);

signals:
    void colourChanged(int colorRef);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int colorRef_ = 0xFFFFFF;
};

// ---------------------------------------------------------------- message boxes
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

// ---------------------------------------------------------------- busy pointer
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// ---------------------------------------------------------------- application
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
