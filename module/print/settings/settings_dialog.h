#pragma once
// The PrintSettingsDialog ("打印预览设置"): its control table, its controller
// and its event wiring. The controller lives for the module's lifetime and is
// attached to each new window.
#include "print/settings/preview_run.h"

#include <QFont>
#include <QPointer>
#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QDialog;
class QFontDialog;
class QLineEdit;
class QListWidget;
class QMenu;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace ui {
class ColourPicker;
}

namespace print {

class FormulaController;
struct StoredPrintSettings;

// The title of the report preview window; a settings window opened while it
// is the topmost window keeps its design state.
inline constexpr const char* kPreviewWindowTitle = "打印预览";

// The controls of one PrintSettingsDialog, bound by name through one table:
// the controller keeps them, and the preview request reads them. A control
// destroyed with its window reads as null.
struct SettingsControls {
    void attach(QDialog* window);
    void detach();
    // The three pickers of a colour scheme: heading, odd, even.
    std::array<ui::ColourPicker*, 3> rowPickers() const { return {rowTitleColour, oddRowColour, evenRowColour}; }
    std::array<ui::ColourPicker*, 3> columnPickers() const {
        return {columnTitleColour, oddColumnColour, evenColumnColour};
    }

    QPointer<QDialog> window;
    QPointer<QTabWidget> tabs;               // 选择夹1
    QPointer<QLineEdit> title;               // 标题
    QPointer<QLineEdit> header;              // 页眉
    QPointer<QLineEdit> footer;              // 页脚
    QPointer<QLineEdit> remark;              // 备注
    QPointer<QComboBox> paper;               // 纸张
    QPointer<QRadioButton> portrait;         // 纸张方向0
    QPointer<QRadioButton> landscape;        // 纸张方向1
    QPointer<QRadioButton> lineStyle1;       // 线型1
    QPointer<QRadioButton> lineStyle2;       // 类别2
    QPointer<QRadioButton> lineStyle3;       // 线型3
    QPointer<QRadioButton> lineStyle4;       // 线型4
    QPointer<QComboBox> pageNumberPosition;  // 页号位置
    QPointer<QLineEdit> rowsPerPage;         // 行数
    QPointer<QLineEdit> fontSize;            // 字体大小
    QPointer<QCheckBox> centred;             // 居中打印
    QPointer<QListWidget> printColumns;      // 显示列表框
    QPointer<QCheckBox> allPrintColumns;     // 打印列全选
    QPointer<QCheckBox> sequenceNumber;      // 序号
    QPointer<QTreeWidget> formulaList;       // 自定义列表框
    QPointer<QLineEdit> formulaDecimals;     // 新增列保留位数
    QPointer<QCheckBox> formulaThousands;    // 列千分符选择框
    QPointer<QRadioButton> totalRow;         // 打合计
    QPointer<QRadioButton> statisticsRow;    // 打统计
    QPointer<QListWidget> statisticsColumns;     // 统计列表框
    QPointer<QCheckBox> allStatisticsColumns;    // 统计列全选
    QPointer<QLineEdit> summaryDecimals;         // 统计行保留位数
    QPointer<QCheckBox> summaryThousands;        // 统计千分符选择框
    QPointer<QCheckBox> defaultColours;      // 默认色
    QPointer<QCheckBox> builtInColours;      // 自配色
    QPointer<QCheckBox> rowColours;          // 自定义行
    QPointer<QCheckBox> columnColours;       // 自定义列
    QPointer<ui::ColourPicker> rowTitleColour;     // 标题颜色
    QPointer<ui::ColourPicker> oddRowColour;       // 奇行色
    QPointer<ui::ColourPicker> evenRowColour;      // 偶行色
    QPointer<ui::ColourPicker> columnTitleColour;  // 标题颜色1
    QPointer<ui::ColourPicker> oddColumnColour;    // 奇列色
    QPointer<ui::ColourPicker> evenColumnColour;   // 偶列色
    QPointer<QCheckBox> saveSettings;        // 保存配置
    QPointer<QCheckBox> printAll;            // 打印全部记录
    QPointer<QFontDialog> fontDialog;        // 选择字体对话框
};

class SettingsController {
public:
    // Takes the controls of a newly built window; the controller lets go of
    // them when the window is destroyed.
    void attach(QDialog* window) { c_.attach(window); }
    void detach() { c_.detach(); }
    QDialog* window() const { return c_.window; }
    void setFormulaControllers(FormulaController* add, FormulaController* edit) {
        addController_ = add;
        editController_ = edit;
    }
    void setPreviewRun(PreviewRun run) { previewRun_ = std::move(run); }

    void StartUp();                         // window created
    void ColourSchemeRule(QCheckBox* box);  // after a click on one of the four colour-scheme boxes
    void SummaryModeRule();                 // after a click on 不打合计, 打合计 or 打统计
    void SelectAllPrintColumns();           // 打印列全选
    void SelectAllStatisticsColumns();      // 统计列全选
    void RebuildStatisticsList();           // tab 2 shown; after a formula column is modified
    void ChooseTitleFont();                 // 字体
    void AddCustomColumn();                 // 添加: the FormulaAddDialog
    void ModifyCustomColumn();              // menu "修改": the FormulaEditDialog
    void DeleteCustomColumn();              // menu "删除"
    void Cancel();                          // 取消
    void PreviewRequest();                  // 打印预览

private:
    void applyStored(const StoredPrintSettings& stored);
    StoredPrintSettings storedFromControls() const;
    // A failed check: its box, the tab to show and the control to focus.
    void refuse(const char* utf8Text, bool error, int tab, QWidget* focus);

    SettingsControls c_;
    FormulaController* addController_ = nullptr;
    FormulaController* editController_ = nullptr;
    PreviewRun previewRun_;
    bool loadedStored_ = false;  // start-up read the stored set (not opened over the preview)
};

// Builds a new PrintSettingsDialog from its control table; the caller owns it.
QDialog* buildSettingsWindow();
// The one place where the window's events reach the controller.
void connectSettingsEvents(SettingsController& controller, QDialog* window);


// The font last accepted in 选择字体对话框; the dialog's own current font
// follows the families that are installed, the chosen one keeps its name.
inline constexpr const char* kChosenFontProperty = "chosenFont";

// The design font of the title, "宋体" at 12 points, as 选择字体对话框 starts
// with it.
QFont initialTitleFont();

// The title font of a settings window: the font last accepted in its
// 选择字体对话框, or the initial font when the user never chose one (the
// family stays "宋体" even where no face of that name is installed). The font
// dialog picks no colour, so the title colour is black (0).
QFont titleFont(const QDialog* settingsDialog);
int titleFontColour(const QDialog* settingsDialog);

}  // namespace print
