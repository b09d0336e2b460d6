#pragma once
// Running the host's own statements: the helpers that the schema, the seed
// data and the demo data share. Texts are GBK unless a name says UTF-8.
#include <mysql.h>

#include <memory>
#include <string>

namespace hostdb {

// A result of mysql_store_result or mysql_use_result, freed when it goes.
struct ResultDeleter {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using Result = std::unique_ptr<MYSQL_RES, ResultDeleter>;

void setError(std::string* error, const std::string& gbkText);

// The server's message for the last failure, prefixed by what we were doing
// (UTF-8). The server's own text comes in the connection's character set.
void setServerError(std::string* error, MYSQL* connection, const char* whatUtf8);

// Runs a statement; results, if any, are dropped.
bool runGbk(MYSQL* connection, const std::string& sqlGbk, std::string* error, const char* whatUtf8);
// The same for a statement written in UTF-8 source.
bool runUtf8(MYSQL* connection, const std::string& sqlUtf8, std::string* error, const char* whatUtf8);

// First field of the first row of a GBK query; `ok` false when it failed.
std::string scalarGbk(MYSQL* connection, const std::string& sqlGbk, bool* ok = nullptr);

// '...' around an escaped GBK text.
std::string q(MYSQL* connection, const std::string& gbkText);
// The same for a UTF-8 source text.
std::string quoteUtf8(MYSQL* connection, const std::string& utf8Text);

}  // namespace hostdb
