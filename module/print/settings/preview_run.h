#pragma once
// What the settings dialog's Preview request hands over to once its checks
// have passed and the settings are saved: the preview run of print/report,
// which print/print.cpp puts in place (tests put an observer there).
#include <functional>

class QDialog;

namespace print {

using PreviewRun = std::function<void(QDialog* settingsDialog)>;

}  // namespace print
