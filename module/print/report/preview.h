#pragma once
// The print driver: from the settings dialog's "打印预览" to the open preview.
class QDialog;

namespace print {

// Runs one preview for the settings dialog's current controls, the module's
// PrintSourceList and FormulaColumnList. Called by the dialog once its checks
// have passed and its settings are saved.
void RunPreview(QDialog* settingsDialog);

}  // namespace print
