// The preview run: the entry that the report driver fills. Until it does,
// the settings dialog's hand-over ends here without a preview.
#include "print/preview.h"

namespace print {

void RunPreview(QDialog* settingsDialog) { (void)settingsDialog; }

}  // namespace print
