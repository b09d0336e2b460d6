// The PrintSettingsDialog's window: its control table, the title font it
// shows, and its event wiring.
#include "print/settings/settings_dialog.h"

#include "context/context.h"
#include "host/svc_pick.h"
#include "pager/paged_list.h"
#include "platform/text/gbk.h"
#include "platform/report/report.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"
#include "platform/user32/user32.h"
#include "print/settings/controls.h"
#include "print/settings/formula_dialog.h"
#include "print/settings/settings_store.h"
#include "print/settings/values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <cmath>

namespace print {

using namespace gbk::literals;

namespace {

using ui::Kind;

// The design colours of the pickers: a light heading, white and pale rows.
constexpr int kDesignTitleColour = 0xE6D8C8;  // a pale blue-grey (Windows colour: red lowest)
constexpr int kDesignOddColour = 0xFFFFFF;
constexpr int kDesignEvenColour = 0xF0F0F0;

// Rows per page, font size and the two decimal-place boxes take at most two
// characters.
constexpr int kShortBoxLength = 2;

// Each row gives kind, name, parent, x, y, width, height and text. A null parent is the window
// itself, and "选择夹1.0" is page 0 of the tab control. Positions count from the parent: 纸张 at (10,
// 22) in 分组框2 at (8, 116) lies at (18, 138) on its page. Parents stand before their children. The
// names are the keys for the lookups further down, which skip their step on a null result, so a
// renamed row needs its lookups renamed too.
constexpr ui::ControlSpec kSettingsControls[] = {
    {Kind::TabControl, "选择夹1", nullptr, 5, 7, 380, 305, "基本设置\n行列设置\n统计/颜色"},

    // Tab 0 "基本设置".
    {Kind::Label, "标签_标题", "选择夹1.0", 10, 13, 36, 16, "标题:"},
    {Kind::EditBox, "标题", "选择夹1.0", 48, 11, 226, 20, nullptr},
    {Kind::ImageButton, "字体", "选择夹1.0", 284, 10, 80, 22, "标题字体"},
    {Kind::Label, "标签_页眉", "选择夹1.0", 10, 39, 36, 16, "页眉:"},
    {Kind::EditBox, "页眉", "选择夹1.0", 48, 37, 226, 20, nullptr},
    {Kind::Label, "标签_页脚", "选择夹1.0", 10, 65, 36, 16, "页脚:"},
    {Kind::EditBox, "页脚", "选择夹1.0", 48, 63, 226, 20, nullptr},
    {Kind::Label, "标签_分隔说明", "选择夹1.0", 280, 37, 88, 46, "左中右各部分\n之间用“|”分隔"},
    {Kind::Label, "标签_备注", "选择夹1.0", 10, 91, 36, 16, "备注:"},
    {Kind::EditBox, "备注", "选择夹1.0", 48, 89, 316, 20, nullptr},
    {Kind::GroupBox, "分组框2", "选择夹1.0", 8, 116, 172, 82, "纸张设置:"},
    {Kind::ComboBox, "纸张", "分组框2", 10, 22, 152, 20,
     "默认纸\nA3纸(297x420毫米)\nA4纸(210x297毫米)\nA5纸(148x210毫米)\nB4纸(250x354毫米)\n"
     "B5纸(182x257毫米)\n四开(215x275毫米)\n十六开(146x215毫米)\n三十二开(97x151毫米)"},
    {Kind::RadioButton, "纸张方向0", "分组框2", 14, 52, 64, 20, "纵向"},
    {Kind::RadioButton, "纸张方向1", "分组框2", 90, 52, 64, 20, "横向"},
    {Kind::GroupBox, "分组框1", "选择夹1.0", 188, 116, 176, 82, "线条类别:"},
    {Kind::RadioButton, "线型1", "分组框1", 12, 20, 76, 26, nullptr},
    {Kind::RadioButton, "类别2", "分组框1", 92, 20, 76, 26, nullptr},
    {Kind::RadioButton, "线型3", "分组框1", 12, 50, 76, 26, nullptr},
    {Kind::RadioButton, "线型4", "分组框1", 92, 50, 76, 26, nullptr},
    {Kind::Label, "标签_页号位置", "选择夹1.0", 10, 209, 60, 16, "页号位置:"},
    {Kind::ComboBox, "页号位置", "选择夹1.0", 70, 207, 110, 20, "无页号\n上左\n上中\n上右\n下左\n下中\n下右"},
    {Kind::CheckBox, "居中打印", "选择夹1.0", 196, 208, 100, 18, "居中打印"},
    {Kind::Label, "标签_行数", "选择夹1.0", 10, 239, 60, 16, "每页行数:"},
    {Kind::EditBox, "行数", "选择夹1.0", 70, 237, 30, 20, nullptr},
    {Kind::Label, "标签_自动分页", "选择夹1.0", 104, 239, 90, 16, "(空为自动分页)"},
    {Kind::Label, "标签_字体大小", "选择夹1.0", 196, 239, 60, 16, "字体大小:"},
    {Kind::EditBox, "字体大小", "选择夹1.0", 256, 237, 30, 20, nullptr},
    {Kind::Label, "标签_可为空", "选择夹1.0", 290, 239, 70, 16, "(可为空)"},

    // Tab 1 "行列设置".
    {Kind::GroupBox, "分组框5", "选择夹1.1", 6, 6, 140, 266, "打印列"},
    {Kind::CheckListBox, "显示列表框", "分组框5", 8, 20, 124, 194, nullptr},
    {Kind::CheckBox, "打印列全选", "分组框5", 8, 220, 110, 18, "全选"},
    {Kind::CheckBox, "序号", "分组框5", 8, 242, 110, 18, "增加序号列"},
    {Kind::GroupBox, "分组框6", "选择夹1.1", 152, 6, 214, 266, "自定义列"},
    {Kind::ReportList, "自定义列表框", "分组框6", 8, 20, 198, 150, nullptr},
    {Kind::ImageButton, "添加", "分组框6", 8, 176, 56, 22, "添加"},
    {Kind::Label, "标签_新增列位数", "分组框6", 72, 179, 52, 16, "保留位数:"},
    {Kind::EditBox, "新增列保留位数", "分组框6", 126, 177, 28, 20, "2"},
    {Kind::Label, "标签_新增列范围", "分组框6", 158, 179, 52, 16, "( -3至3 )"},
    {Kind::CheckBox, "列千分符选择框", "分组框6", 8, 204, 110, 18, "千分位分隔"},
    {Kind::Label, "标签_右键提示", "分组框6", 8, 228, 198, 32, "提示:右键选择进行修改、删除操作。"},

    // Tab 2 "统计/颜色".
    {Kind::GroupBox, "分组框3", "选择夹1.2", 6, 6, 150, 266, "合计/统计行"},
    {Kind::RadioButton, "不打合计", "分组框3", 8, 18, 100, 18, "不打印"},
    {Kind::RadioButton, "打合计", "分组框3", 8, 38, 100, 18, "打印合计"},
    {Kind::RadioButton, "打统计", "分组框3", 8, 58, 100, 18, "打印统计"},
    {Kind::CheckListBox, "统计列表框", "分组框3", 8, 80, 134, 118, nullptr},
    {Kind::CheckBox, "统计列全选", "分组框3", 8, 202, 100, 18, "全选"},
    {Kind::Label, "标签_统计行位数", "分组框3", 8, 226, 52, 16, "保留位数:"},
    {Kind::EditBox, "统计行保留位数", "分组框3", 62, 224, 28, 20, "2"},
    {Kind::Label, "标签_统计行范围", "分组框3", 94, 226, 52, 16, "( -3至3 )"},
    {Kind::CheckBox, "统计千分符选择框", "分组框3", 8, 246, 110, 18, "千分位分隔"},
    {Kind::GroupBox, "分组框4", "选择夹1.2", 162, 6, 204, 266, "背景颜色设置"},
    {Kind::CheckBox, "默认色", "分组框4", 10, 20, 90, 18, "默认色"},
    {Kind::CheckBox, "自配色", "分组框4", 104, 20, 90, 18, "自带配色"},
    {Kind::CheckBox, "自定义行", "分组框4", 10, 42, 90, 18, "自定义行"},
    {Kind::CheckBox, "自定义列", "分组框4", 104, 42, 90, 18, "自定义列"},
    {Kind::Label, "标签_自定义行", "分组框4", 8, 68, 188, 16, "----- 自定义行 -----"},
    {Kind::ColourPicker, "标题颜色", "分组框4", 24, 86, 160, 20, "标题行颜色:"},
    {Kind::ColourPicker, "奇行色", "分组框4", 24, 108, 160, 20, "奇数行颜色:"},
    {Kind::ColourPicker, "偶行色", "分组框4", 24, 130, 160, 20, "偶数行颜色:"},
    {Kind::Label, "标签_自定义列", "分组框4", 8, 160, 188, 16, "------ 自定义列 ------"},
    {Kind::ColourPicker, "标题颜色1", "分组框4", 24, 178, 160, 20, "标题行颜色:"},
    {Kind::ColourPicker, "奇列色", "分组框4", 24, 200, 160, 20, "奇数列颜色:"},
    {Kind::ColourPicker, "偶列色", "分组框4", 24, 222, 160, 20, "偶数列颜色:"},

    // Below the tabs.
    {Kind::CheckBox, "保存配置", nullptr, 12, 324, 90, 18, "保存配置"},
    {Kind::CheckBox, "打印全部记录", nullptr, 12, 350, 370, 18, "打印全部记录"},
    {Kind::ImageButton, "打印预览", nullptr, 210, 320, 80, 24, "打印预览"},
    {Kind::ImageButton, "取消", nullptr, 300, 320, 80, 24, "取消"},
};

// The order heading, odd, even is shared with the column names below: buildSettingsWindow uses one
// index for both arrays and for the design colour.
constexpr const char* kRowPickerNames[3] = {"标题颜色", "奇行色", "偶行色"};
constexpr const char* kColumnPickerNames[3] = {"标题颜色1", "奇列色", "偶列色"};

// The picture of a line style: a small table of 3 columns, a heading row and
// three data rows, with the lines the style prints.
QPixmap lineStylePicture(int style) {
    // Integer arithmetic lays out the picture. The frame starts at (1, 1) and is 37 by 19;
    // drawRect puts its right and bottom lines at x = 38 and y = 20, so one blank pixel remains on
    // every side.
    constexpr int w = 40, h = 22, columns = 3, rows = 4;
    QPixmap picture(w, h);
    // A new QPixmap has undefined contents, so it must be filled before anything is drawn.
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setPen(QColor(0x20, 0x20, 0x20));
    const QRect frame(1, 1, w - 3, h - 3);
    p.fillRect(QRect(frame.left(), frame.top(), frame.width(), frame.height() / rows), QColor(0xD8, 0xD8, 0xD8));
    p.drawRect(frame);
    auto columnX = [&](int c) { return frame.left() + frame.width() * c / columns; };
    // Multiplying before dividing spreads the rounding: the lines fall at y = 5, 10 and 15.
    // Dividing first would give 5, 9 and 13 and leave the last row clearly taller.
    auto rowY = [&](int r) { return frame.top() + frame.height() * r / rows; };
    // Style 1 draws the full grid, 3 only the horizontal lines and 4 only the vertical ones. Style
    // 2 has neither set and gets a single line under the heading from the loop below. The outer
    // frame and the grey heading band are common to all four.
    const bool verticals = style == 1 || style == 4;
    const bool horizontals = style == 1 || style == 3;
    if (verticals)
        for (int c = 1; c < columns; ++c) p.drawLine(columnX(c), frame.top(), columnX(c), frame.bottom());
    for (int r = 1; r < rows; ++r)
        if (horizontals || (style == 2 && r == 1)) p.drawLine(frame.left(), rowY(r), frame.right(), rowY(r));
    return picture;
}

}  // namespace

// Serves both as the font dialog's starting value and as the fallback of titleFont, so the two
// cannot drift apart.
QFont initialTitleFont() {
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(12);
    return font;
}

// Reads the font recorded as a property on the font dialog, not the font currently highlighted in
// it. A null window, a missing font dialog or an unset property all lead to the initial font,
// because an invalid QVariant does not convert to QFont.
QFont titleFont(const QDialog* settingsDialog) {
    const auto* fontDialog =
        settingsDialog ? settingsDialog->findChild<QFontDialog*>(QStringLiteral("选择字体对话框")) : nullptr;
    const QVariant chosen = fontDialog ? fontDialog->property(kChosenFontProperty) : QVariant();
    return chosen.canConvert<QFont>() ? chosen.value<QFont>() : initialTitleFont();
}

// Follows the same path as titleFont. An absent dialog or property gives 0, which is black.
int titleFontColour(const QDialog* settingsDialog) {
    const auto* fontDialog =
        settingsDialog ? settingsDialog->findChild<QFontDialog*>(QStringLiteral("选择字体对话框")) : nullptr;
    return fontDialog ? fontDialog->property("colorRef").toInt() : 0;
}

// Creates the controls from the table, then sets the starting state that the table cannot express.
// No controller is connected yet, so these changes run none of its rules. connectSettingsEvents
// has to come afterwards, since it looks up the controls and the context menu made here.
QDialog* buildSettingsWindow() {
    // 390 high at design; 22 more give 打印全部记录 its row under 保存配置.
    QDialog* window = ui::buildWindow("PrintSettingsDialog", 0, 0, 398, 412, "打印预览设置", kSettingsControls);
    // The controls have fixed coordinates and would not follow a resize.
    window->setFixedSize(window->size());

    // Two characters are just enough for the lowest decimal setting, "-3", and limit the rows and
    // the font size to 99.
    for (const char* name : {"行数", "字体大小", "新增列保留位数", "统计行保留位数"})
        if (auto* box = ui::control<QLineEdit>(window, name)) box->setMaxLength(kShortBoxLength);
    if (auto* hint = ui::control<QLabel>(window, "标签_右键提示")) hint->setWordWrap(true);
    if (auto* hint = ui::control<QLabel>(window, "标签_分隔说明")) hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (const char* name : {"标签_自定义行", "标签_自定义列"})
        if (auto* heading = ui::control<QLabel>(window, name)) heading->setAlignment(Qt::AlignCenter);

    // Listed by style number, because the second name breaks the pattern and could not be composed
    // from it. Index 0 belongs to style 1, hence the i + 1 below.
    const char* lineStyles[] = {"线型1", "类别2", "线型3", "线型4"};
    for (int i = 0; i < 4; ++i) {
        if (auto* button = ui::control<QRadioButton>(window, lineStyles[i])) {
            const QPixmap picture = lineStylePicture(i + 1);
            button->setIcon(QIcon(picture));
            // Without this the button would shrink the 40 by 22 picture to its default icon size.
            button->setIconSize(picture.size());
        }
    }
    // Radio buttons exclude each other only within the same parent. The line styles and the
    // summary modes sit in different group boxes, so one of each can be checked.
    if (auto* first = ui::control<QRadioButton>(window, "线型1")) first->setChecked(true);
    if (auto* none = ui::control<QRadioButton>(window, "不打合计")) none->setChecked(true);
    if (auto* save = ui::control<QCheckBox>(window, "保存配置")) save->setChecked(true);
    // A combo box selects its first item when it is filled, so "none" has to be set explicitly.
    // The stored settings use the same -1.
    for (const char* name : {"纸张", "页号位置"})
        if (auto* box = ui::control<QComboBox>(window, name)) box->setCurrentIndex(-1);
    if (auto* size = ui::control<QLineEdit>(window, "字体大小")) size->setText(QStringLiteral("30"));

    if (auto* list = ui::control<QTreeWidget>(window, "自定义列表框")) {
        // The widths add up to 194 in a list 198 wide, which leaves a few pixels for the frame.
        ui::reportlist::setColumns(list, {{"列名"_gbk, 70}, {"公式"_gbk, 124}});
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        // The list emits customContextMenuRequested only under this policy; the menu would not
        // open without it.
        list->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    // The window owns the menu and deletes it. The object name is how connectSettingsEvents finds
    // it again.
    auto* menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("右键菜单"));
    // The actions carry object names so that the wiring can tell them apart without relying on the
    // visible text.
    menu->addAction(QStringLiteral("修改"))->setObjectName(QStringLiteral("修改"));
    menu->addAction(QStringLiteral("删除"))->setObjectName(QStringLiteral("删除"));

    // Row and column pickers with the same index get the same colour: heading, odd, even. All six
    // start disabled, matching the custom colour boxes, which start unchecked.
    for (int i = 0; i < 3; ++i) {
        const int design = i == 0 ? kDesignTitleColour : i == 1 ? kDesignOddColour : kDesignEvenColour;
        for (const char* name : {kRowPickerNames[i], kColumnPickerNames[i]})
            if (auto* picker = ui::control<ui::ColourPicker>(window, name)) {
                picker->setColorRef(design);
                picker->setEnabled(false);
            }
    }
    // Matches the starting choice 不打合计, under which no statistics are printed.
    for (const char* name : {"统计列表框", "统计列全选", "统计行保留位数"})
        if (QWidget* control = ui::control(window, name)) control->setEnabled(false);

    // The font dialog belongs to the window and keeps the chosen title font.
    auto* fontDialog = new QFontDialog(initialTitleFont(), window);
    // titleFont and titleFontColour search for exactly this name; with another one they would fall
    // back to their defaults.
    fontDialog->setObjectName(QStringLiteral("选择字体对话框"));
    fontDialog->setOption(QFontDialog::DontUseNativeDialog);
    // Records the starting font as the chosen one, so that titleFont has an answer before the user
    // has picked anything.
    fontDialog->setProperty(kChosenFontProperty, initialTitleFont());
    fontDialog->setProperty("colorRef", 0);  // it picks no colour: the title is black
    return window;
}

// Call this once for each window: a second call would connect everything again and run each
// handler twice. The lambdas hold the controller by reference, so it must live as long as the
// window can send events. With the window as context object, the connections end when it is
// destroyed.
void connectSettingsEvents(SettingsController& c, QDialog* window) {
    // clicked is sent for user clicks but not for setChecked, so code can change these boxes
    // without setting off the rule again. The box is passed along to tell the rule which of the
    // four was clicked.
    for (const char* name : {"默认色", "自配色", "自定义行", "自定义列"})
        if (auto* box = ui::control<QCheckBox>(window, name))
            QObject::connect(box, &QAbstractButton::clicked, window, [&c, box] { c.ColourSchemeRule(box); });
    // Clicking the button that is already checked sends clicked too, so the rule can run without a
    // change of mode.
    for (const char* name : {"不打合计", "打合计", "打统计"})
        if (auto* button = ui::control<QRadioButton>(window, name))
            QObject::connect(button, &QAbstractButton::clicked, window, [&c] { c.SummaryModeRule(); });
    if (auto* all = ui::control<QCheckBox>(window, "打印列全选"))
        QObject::connect(all, &QAbstractButton::clicked, window, [&c] { c.SelectAllPrintColumns(); });
    if (auto* all = ui::control<QCheckBox>(window, "统计列全选"))
        QObject::connect(all, &QAbstractButton::clicked, window, [&c] { c.SelectAllStatisticsColumns(); });
    if (auto* tabs = ui::control<QTabWidget>(window, "选择夹1"))
        QObject::connect(tabs, &QTabWidget::currentChanged, window, [&c](int tab) {
            // Index 2 is the tab 统计/颜色, counted from 0 in the order of the titles in the control
            // table. If the tabs are reordered, this number has to follow.
            if (tab == 2) c.RebuildStatisticsList();
        });
    if (auto* font = ui::control<QAbstractButton>(window, "字体"))
        QObject::connect(font, &QAbstractButton::clicked, window, [&c] { c.ChooseTitleFont(); });
    if (auto* add = ui::control<QAbstractButton>(window, "添加"))
        QObject::connect(add, &QAbstractButton::clicked, window, [&c] { c.AddCustomColumn(); });
    auto* list = ui::control<QTreeWidget>(window, "自定义列表框");
    auto* menu = window->findChild<QMenu*>(QStringLiteral("右键菜单"));
    if (list && menu) {
        QObject::connect(list, &QWidget::customContextMenuRequested, window, [list, menu](const QPoint& at) {
            // A scroll area reports this position relative to its viewport, so mapping from the
            // list itself would shift the menu by the frame and the header. popup returns at once;
            // the choice arrives later through triggered.
            menu->popup(list->viewport()->mapToGlobal(at));
        });
        for (QAction* action : menu->actions()) {
            // Every action not named 修改 is wired to deletion, so a further menu entry needs its
            // own branch here.
            if (action->objectName() == QStringLiteral("修改"))
                QObject::connect(action, &QAction::triggered, window, [&c] { c.ModifyCustomColumn(); });
            else
                QObject::connect(action, &QAction::triggered, window, [&c] { c.DeleteCustomColumn(); });
        }
    }
    if (auto* cancel = ui::control<QAbstractButton>(window, "取消"))
        QObject::connect(cancel, &QAbstractButton::clicked, window, [&c] { c.Cancel(); });
    if (auto* preview = ui::control<QAbstractButton>(window, "打印预览")) {
        QObject::connect(preview, &QAbstractButton::clicked, window, [&c] { c.PreviewRequest(); });
        pressOnEnter(window, preview);
    }
}

}  // namespace print
