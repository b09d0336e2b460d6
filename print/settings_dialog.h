#pragma once
// The PrintSettingsDialog ("打印预览设置"): its control table, its controller
// and its event wiring. The controller lives for the module's lifetime and is
// attached to each new window.
#include "print/print.h"

#include <QFont>
#include <QPointer>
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

class SettingsController {
public:
    // Takes the controls of a newly built window; the controller lets go of
    // them when the window is destroyed.
    void attach(QDialog* window);
    void detach();
    QDialog* window() const { return window_; }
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

    QPointer<QDialog> window_;
    QTabWidget* tabs_ = nullptr;             // 选择夹1
    QLineEdit* title_ = nullptr;             // 标题
    QLineEdit* header_ = nullptr;            // 页眉
    QLineEdit* footer_ = nullptr;            // 页脚
    QLineEdit* remark_ = nullptr;            // 备注
    QComboBox* paper_ = nullptr;             // 纸张
    QRadioButton* portrait_ = nullptr;       // 纸张方向0
    QRadioButton* landscape_ = nullptr;      // 纸张方向1
    QComboBox* pageNumberPosition_ = nullptr;  // 页号位置
    QLineEdit* rowsPerPage_ = nullptr;       // 行数
    QLineEdit* fontSize_ = nullptr;          // 字体大小
    QCheckBox* centred_ = nullptr;           // 居中打印
    QListWidget* printColumns_ = nullptr;    // 显示列表框
    QCheckBox* allPrintColumns_ = nullptr;   // 打印列全选
    QCheckBox* sequenceNumber_ = nullptr;    // 序号
    QTreeWidget* formulaList_ = nullptr;     // 自定义列表框
    QLineEdit* formulaDecimals_ = nullptr;   // 新增列保留位数
    QRadioButton* statisticsRow_ = nullptr;  // 打统计
    QListWidget* statisticsColumns_ = nullptr;   // 统计列表框
    QCheckBox* allStatisticsColumns_ = nullptr;  // 统计列全选
    QLineEdit* summaryDecimals_ = nullptr;       // 统计行保留位数
    QCheckBox* defaultColours_ = nullptr;    // 默认色
    QCheckBox* builtInColours_ = nullptr;    // 自配色
    QCheckBox* rowColours_ = nullptr;        // 自定义行
    QCheckBox* columnColours_ = nullptr;     // 自定义列
    ui::ColourPicker* rowPickers_[3] = {};     // 标题颜色, 奇行色, 偶行色
    ui::ColourPicker* columnPickers_[3] = {};  // 标题颜色1, 奇列色, 偶列色
    QCheckBox* saveSettings_ = nullptr;      // 保存配置
    QFontDialog* fontDialog_ = nullptr;      // 选择字体对话框

    FormulaController* addController_ = nullptr;
    FormulaController* editController_ = nullptr;
    PreviewRun previewRun_;
};

// Builds a new PrintSettingsDialog from its control table; the caller owns it.
QDialog* buildSettingsWindow();
// The one place where the window's events reach the controller.
void connectSettingsEvents(SettingsController& controller, QDialog* window);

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
