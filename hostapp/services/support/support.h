#pragma once
// What every host service library shares: the export macro, the texts it
// hands back, and safe statement building on the connection it is given.
#include "oa/versions.h"
#include "platform/loader/stdcall.h"

#include <mysql.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Marks a host export: C linkage, default visibility, the host's convention.
#define OA_EXPORT extern "C" __attribute__((visibility("default")))

// The version every host library of this release reports.
inline constexpr const char* kHostLibraryVersion = oa::kHostVersion;

namespace svc {

// The connection behind a handle; nullptr for 0.
inline MYSQL* mysqlOf(std::intptr_t handle) { return reinterpret_cast<MYSQL*>(handle); }

// A text handed back to the caller stays valid until the next call that
// returns through the same slot (one slot per export and thread).
const char* returnText(std::string& slot, std::string value);

// A text that goes into a statement the host builds: escaped by the server's
// rules for the connection's character set (gbk), so double-byte characters
// stay whole. Wrap the result in single quotes.
std::string quote(MYSQL* connection, const std::string& value);

// Sends a statement like mysql_real_query (0 when it ran), with the busy
// pointer while the server works. Every statement of the host libraries goes
// through here. When the connection turns out to be lost, it is restored once
// (the same handle, character set gbk again) and the user is told once, in
// one host message, whether it was restored. The statement is sent again only
// when that cannot do it twice: a read, or one the server never received,
// and never one of a transaction that was open at the loss: that transaction
// is reported failed, and until it is ended (a commit fails, a rollback
// succeeds) no statement runs on the new connection in its place. A COMMIT
// whose answer was lost is looked up by its marker row (commit_markers.h):
// it succeeds when the transaction committed, and the message says which.
int sendQuery(MYSQL* connection, const std::string& statement);

// Why the last statement on the connection failed ("2006 MySQL server has gone
// away"), also when the connection was lost and could not be restored.
std::string lastError(MYSQL* connection);

// True for the error codes of a connection that is gone (2006, 2013, a
// connection killed on the server, a server shutting down).
bool isConnectionLost(unsigned errorCode);

// Runs a statement that returns no rows; false on failure.
bool execute(MYSQL* connection, const std::string& statement);

// Runs a query and returns all rows as texts (NULL becomes ""); false on
// failure. Column names come in `columns` when given.
bool query(MYSQL* connection, const std::string& statement, std::vector<std::vector<std::string>>* rows,
           std::vector<std::string>* columns = nullptr);

// How a streamed query ended.
enum class Streamed {
    Done,     // every row was handed over
    Refused,  // the statement failed: no row was handed over
    Broken,   // the reading failed, or `row` stopped it, after it began
};

// Runs a query and hands its rows over one at a time as the server sends
// them (mysql_use_result), so that nothing of the result is held here
// however long it is: `begin` gets the column names before the first row,
// `row` each row's fields (null for NULL) and their lengths. Either stops the
// reading by returning false; the rest of the result is then read and
// dropped, so the connection stays usable. No other statement may run on
// the connection until this returns.
Streamed streamQuery(MYSQL* connection, const std::string& statement,
                     const std::function<bool(const std::vector<std::string>& columns)>& begin,
                     const std::function<bool(MYSQL_ROW row, const unsigned long* lengths)>& row);

// The first field of the first row, or `fallback`.
std::string scalar(MYSQL* connection, const std::string& statement, const std::string& fallback = std::string());

}  // namespace svc
