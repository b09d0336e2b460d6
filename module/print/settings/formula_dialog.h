#pragma once
// The FormulaAddDialog ("公式设置") and the FormulaEditDialog ("修改公式设置"):
// one layout, one controller class with an instance per window class. Both
// open modally over the PrintSettingsDialog and change its list 自定义列表框
// together with ModuleContext::FormulaColumnList.
#include "platform/ui/ui.h"
#include "print/settings/settings_dialog.h"

#include <QPointer>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class QComboBox;
class QDialog;
class QLineEdit;
class QListWidget;
class QTreeWidget;

namespace print {

// The formula check: every bracketed reference counts as the value 5 and the
// rest must be a valid expression. References are not matched against
// columns. A "[" without a "]" after it makes the formula invalid. GBK text.
bool formulaIsValid(std::string_view formula);

class FormulaController {
public:
    enum class Mode { Add, Edit };
    explicit FormulaController(Mode mode) : mode_(mode) {}
    Mode mode() const { return mode_; }

    // Opens the dialog modally over the settings window, whose lists it reads
    // and changes; returns when it has closed. afterModify runs once a column
    // has been modified (the settings window rebuilds its statistics list).
    void run(QDialog* settingsWindow, const std::function<void()>& afterModify);
    QDialog* window() const { return window_; }

    void Open();                       // window created
    void InsertReference(int item);    // an item chosen in 列内容
    void Confirm();                    // 确定
    void Cancel();                     // 取消

private:
    bool nameTaken(const std::string& name) const;
    void closeWindow();

    // The controls below and their names: attach and detach go through it.
    static std::span<const ui::ControlBinding<FormulaController>> controls();

    Mode mode_;
    QPointer<QDialog> window_;
    QPointer<QLineEdit> name_;         // 新列名编辑框
    QPointer<QComboBox> references_;   // 列内容
    QPointer<QLineEdit> formula_;      // 公式编辑框
    // The settings window's lists 显示列表框 and 自定义列表框 are read from its
    // own binding.
    SettingsControls settings_;
    int row_ = -1;                     // the selected row the FormulaEditDialog changes
    std::function<void()> afterModify_;
    bool closeRequested_ = false;
};

QDialog* buildFormulaWindow(FormulaController::Mode mode);
void connectFormulaEvents(FormulaController& controller, QDialog* window);

}  // namespace print
