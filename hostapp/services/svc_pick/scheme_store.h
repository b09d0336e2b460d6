#pragma once
// The host's list schemes: which columns a report list shows, with titles,
// widths and alignment, and how many rows make a page. Stored in
// host_list_schemes / host_list_scheme_columns; each operator's default scheme
// per list key in host_default_schemes. Texts are GBK.
#include <mysql.h>

#include <string>
#include <vector>

namespace pick {

inline constexpr int kDefaultPageSize = 20;

struct SchemeColumn {
    std::string field;  // column name in the statement's result
    std::string title;
    int width = 80;
    std::string alignment = "left";  // "left" | "center" | "right"
};

struct Scheme {
    long long number = 0;  // 0 = not stored yet
    std::string listKey, name;
    std::string owner;  // "" = shared
    int pageSize = kDefaultPageSize;
    std::vector<SchemeColumn> columns;  // in display order
};

// A statement as the caller hands it, without trailing blanks and semicolons,
// so that it can be wrapped or have a LIMIT appended.
std::string trimStatement(const std::string& statement);

// Rows limit..offset of a statement, run on the server: the statement with
// LIMIT appended (so its own ORDER BY holds), or, when the server refuses that
// (the statement has a LIMIT of its own, say), wrapped as a derived table.
// Column names come in `columns` even when there are no rows.
bool queryPage(MYSQL* db, const std::string& statement, long long limit, long long offset,
               std::vector<std::vector<std::string>>* rows, std::vector<std::string>* columns);

// The row count of a statement, counted on the server; -1 when it fails.
long long countRows(MYSQL* db, const std::string& statement);

// Loads a scheme with its columns; false when there is no such scheme.
bool load(MYSQL* db, long long number, Scheme* scheme);

// The schemes of a list key that an operator may use: the shared ones, then
// the operator's own; columns not loaded.
std::vector<Scheme> available(MYSQL* db, const std::string& listKey, const std::string& employee);

// Stores a scheme with its columns in one transaction: a new one when its
// number is 0 (the number is set), else the stored one is replaced. False when
// nothing was written.
bool save(MYSQL* db, Scheme* scheme);

// The operator's default scheme for the list key: the remembered one while it
// exists and the operator may use it, else the first shared scheme of the key
// (for "008_001" the standard scheme is created when there is none), which is
// then remembered. 0 when there is none.
long long defaultFor(MYSQL* db, const std::string& listKey, const std::string& employee);

bool setDefault(MYSQL* db, const std::string& listKey, const std::string& employee, long long number);

}  // namespace pick
