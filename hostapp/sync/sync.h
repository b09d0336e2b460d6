#pragma once
// Two-way sync of one staff member's schedule with a CalDAV collection
// (docs/sync.md). One pass: what changed on the server (sync-collection, else
// a comparison of ETags), what changed here (each entry's fields against the
// hash kept when it was last synced), both applied; a conflict keeps both
// sides. The entries written here go in one transaction with their
// change-log rows; the mapping, ETags and sync token are host tables, so a
// pass cut off anywhere is completed by the next without duplicates.
#include <mysql.h>

#include <QString>
#include <QUrl>

#include <string>

namespace caldav {

// Change-log operation codes of the entries a sync writes (module "008").
inline constexpr const char* kSyncAddedCode = "00011";    // an entry added from the server
inline constexpr const char* kSyncChangedCode = "00012";  // an entry changed from the server
inline constexpr const char* kSyncDeletedCode = "00013";  // an entry deleted from the server

// The title prefix of the side of a conflict that lost.
inline constexpr const char* kConflictPrefixUtf8 = "（同步冲突）";

struct PassRequest {
    std::string staffNumber;     // GBK
    std::string operatorNumber;  // GBK, the change log's employee
    QUrl url;                    // the collection, or a principal or server address to find it from
    QString user, password;
    int timeoutSeconds = 60;
};

struct PassResult {
    enum class Status { Done, Failed, NoAccount };
    Status status = Status::Failed;
    std::string message;    // GBK: the summary line, or why the pass failed
    std::string staffName;  // GBK
    int uploaded = 0, downloaded = 0, deleted = 0, conflicts = 0;
    int requests = 0;  // HTTP requests the pass made
};

// Runs one pass. Two passes for one staff member and collection (two
// processes, two hosts) take turns on a server lock.
PassResult runPass(MYSQL* connection, const PassRequest& request);

// "同步 王建国：上传 N，下载 M，删除 K，冲突 C" (GBK).
std::string summaryLine(const PassResult& result);

}  // namespace caldav
