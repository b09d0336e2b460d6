#pragma once
// The SyncSettingsDialog (同步设置): a staff member's CalDAV account (the
// collection or server URL, the user name, the password, kept by the host)
// and one sync pass now, run by the host beside the window (docs/sync.md).
#include <string>

namespace dialogs {

// Opens the dialog modally for the staff member (GBK number and name); the
// caller has checked the operator's rights. `employee` is the operator, whose
// name the change log of the pass carries.
void openSyncSettings(const std::string& staffNumber, const std::string& staffName, const std::string& employee);

}  // namespace dialogs
