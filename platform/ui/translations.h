#pragma once

namespace ui {

// Installs Qt's own translations (qtbase) for the system locale into the
// running application, so that Qt's standard windows (print preview, print,
// file, font and colour dialogs) speak the user's language. Called by oa-host
// and by the module when it makes its own application; once per application.
// False when no application runs or no translation exists for the locale
// (an English locale, or the translations are not installed).
bool installQtTranslations();

}  // namespace ui
