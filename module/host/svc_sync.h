#pragma once
// Binding to the host's sync library svc_sync.dll: a staff member's CalDAV
// account and one sync pass run beside the window (docs/sync.md). The
// password goes to the host and never comes back.
#include <cstdint>
#include <string>

namespace host::sync {

// Where the host keeps a staff member's password.
enum class PasswordPlace { None, SecretStore, File };

struct Account {
    bool readable = false;  // false: the account could not be read (or the library is missing)
    bool found = false;
    std::string url, user;  // GBK
    PasswordPlace passwordPlace = PasswordPlace::None;
};
Account account(std::intptr_t handle, const std::string& staffNumber);

// 1 saved; -1 refused or failed, the host has shown why. An empty password
// keeps the stored one.
int saveAccount(std::intptr_t handle, const std::string& staffNumber, const std::string& url, const std::string& user,
                const std::string& password);
// 1 removed, 0 there was none, -1 failed (shown by the host).
int removeAccount(std::intptr_t handle, const std::string& staffNumber);

// A pass of the staff member's stored account in the host's own thread: the
// job, 0 when it could not start (shown by the host).
std::intptr_t startSync(std::intptr_t handle, const std::string& employee, const std::string& staffNumber);

struct SyncOutcome {
    bool finished = false;
    bool ok = false;
    std::string text;  // GBK: the summary line or why the pass failed
};
// The job's outcome; once finished the job is gone. `forget`: the outcome is
// not wanted, the job ends by itself.
SyncOutcome syncOutcome(std::intptr_t job, bool forget = false);

}  // namespace host::sync
