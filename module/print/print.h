#pragma once
// The print settings: the PrintSettingsDialog and the two formula dialogs.
// Their controllers live for the module's lifetime; the windows are created
// anew at every opening.
#include "print/settings/preview_run.h"

class QDialog;

namespace print {

// Creates the controllers of the PrintSettingsDialog, the FormulaAddDialog and
// the FormulaEditDialog (at module start-up), and releases them (at shut-down).
void createControllers();
void releaseControllers();

// Opens a new PrintSettingsDialog without modality over the report list in
// ModuleContext::PrintSourceList and returns at once. The window is a child
// window of the active modal window (the schedule window), so that window
// does not block it; a settings window still open from an earlier opening is
// closed first. Nothing happens without a QApplication or before start-up.
void openPrintSettingsDialog();

// The open PrintSettingsDialog, nullptr when there is none.
QDialog* settingsDialog();

// What the Preview request hands over to once its checks have passed and the
// settings are saved: print::RunPreview unless replaced. An empty function
// puts RunPreview back. For tests that observe the hand-over.
void setPreviewRun(PreviewRun run);

}  // namespace print
