#pragma once
// How statements run on the host's connection (ModuleContext::connection):
// Single and Rows and Execute through the host's query operations, Direct on
// the connection itself with the MySQL client library; and the change log.
#include <cstdint>
#include <string>
#include <vector>

namespace store {

// A stored MySQL result, read from its first row on and released when the
// object dies. Fields are read by column name.
class Rows {
public:
    Rows() = default;
    explicit Rows(std::intptr_t resultHandle);  // takes ownership of a MYSQL_RES*
    Rows(Rows&& other) noexcept;
    Rows& operator=(Rows&& other) noexcept;
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    ~Rows();

    bool valid() const { return result_ != 0; }  // false: no result handle
    std::uint64_t rowCount() const;
    bool atRow() const;  // a current row exists
    bool next();         // moves to the next row; false past the last
    // A NULL value or a missing column cannot be read: ok becomes false.
    std::string text(const char* column, bool* ok = nullptr) const;
    std::intptr_t integer(const char* column, bool* ok = nullptr) const;  // `id` columns
    void release();

private:
    int columnIndex(const char* column) const;
    std::intptr_t result_ = 0;
    char** row_ = nullptr;
    unsigned long* lengths_ = nullptr;
};

// Single: the text of one field of the first result row ("" when none).
std::string runSingle(const std::string& statement, const char* field);
// Rows: the host's multi-row query; an invalid Rows when it gives no handle.
Rows runRows(const std::string& statement);
// Execute: the host's statement execution; false when it failed.
bool runExecute(const std::string& statement);
// Direct: run on the connection and take the stored result; an invalid Rows
// when the run fails. A statement without a result (a delete) gives an
// invalid Rows too: use runDirectChange for those.
Rows runDirect(const std::string& statement);
// Direct for a statement that changes data; false when it failed. When given,
// affectedRows receives the number of rows changed.
bool runDirectChange(const std::string& statement, std::uint64_t* affectedRows = nullptr);

// The change log: the host's log report with the module code "008", the
// operation code and the detail text (table, "|", statement as run).
inline constexpr const char* kLogUpdateOk = "00003";
inline constexpr const char* kLogUpdateFailed = "00004";
inline constexpr const char* kLogDeleteOk = "00005";
inline constexpr const char* kLogDeleteFailed = "00006";
inline constexpr const char* kLogQuery = "00007";
inline constexpr const char* kLogInsertOk = "00008";      // 新增日程 saved
inline constexpr const char* kLogInsertFailed = "00009";  // 新增日程 not saved
// True when the host wrote the row.
bool logChange(const char* operationCode, const std::string& detail);
bool logStatement(const char* operationCode, const char* table, const std::string& statement);
// Several rows of one operation, in order, written in one transaction so that
// a cluster certifies and replicates them once rather than once a row. When
// the transaction cannot be had or fails, each row is written on its own as
// logStatement writes it. True when every row was written.
struct LoggedStatement {
    const char* table;
    std::string statement;
};
bool logStatements(const char* operationCode, const std::vector<LoggedStatement>& statements);

// Table names as the change log writes them. The staff-name lookup after a
// search has always been logged with one blank before the table name
// (" personnel_file|..."); the view dialog's lookup is logged without it.
inline constexpr const char* kTableEntries = "zg_rc";
inline constexpr const char* kTableStaff = "personnel_file";
inline constexpr const char* kTableStaffAfterSearch = " personnel_file";
inline constexpr const char* kTableDepartments = "personmanage_sort";

// True when the connection's character set is gbk. Statements are refused
// (with one clear message per connection) when it is not, since escaping
// relies on it; a handle of 0 gives false without a message. The answer is
// asked of the server once per connection and kept.
bool connectionIsGbk(std::intptr_t connection);

}  // namespace store
