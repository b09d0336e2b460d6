#pragma once
// The parts of the preview run that tests and benchmarks reach directly.
#include <string>

class QDialog;

namespace print {

// Walks the top-level windows in window order and sets
// ModuleContext::PreviewHandle to the first one titled exactly "打印预览", or 0.
void FindPreviewWindow();

// The module's PreviewProgressWindow, null when there is none.
QDialog* currentProgressWindow();

// Runs read the template from path instead of the installed one; an empty
// path puts the installed one back.
void setTemplatePathForRuns(const std::string& path);

}  // namespace print
