/*
 * Creating either controller only leaves a trace; releasing and opening do nothing, and the
 * callbacks passed in are not called.
 */
#include "dialogs/dialogs.h"

#include "module/context/context.h"

// Placeholder until the dialogs land.
namespace dialogs {
void createViewController() { module::trace("008_1002_004"); }
void releaseViewController() {}
void createEditController() { module::trace("008_1003_001"); }
void releaseEditController() {}
void openViewDialog(const std::function<void()>&) {}
void openEditDialog(const std::function<void()>&) {}
}  // namespace dialogs
