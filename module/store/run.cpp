// Running statements on the host's connection and reading their results.
//
// Escaping (escape.cpp) walks texts by GBK characters, which is sound only
// when the server parses the statement as GBK too. Every runner therefore
// first makes sure that the connection's character set is gbk, asks the
// server once per connection, and refuses to send anything otherwise.
#include "store/run.h"

#include "host/svc_base.h"
#include "host/svc_common.h"
#include "context/context.h"
#include "context/notice.h"
#include "platform/text/gbk.h"

#include <mysql.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace store {

using namespace gbk::literals;

namespace {

MYSQL* mysqlOf(std::intptr_t connection) { return reinterpret_cast<MYSQL*>(connection); }
MYSQL_RES* resultOf(std::intptr_t result) { return reinterpret_cast<MYSQL_RES*>(result); }

// A connection is known by its handle and the server's id for it, so that a
// new connection that happens to reuse a freed handle is asked again.
using ConnectionKey = std::pair<std::intptr_t, unsigned long>;

// A read on the connection itself, with its result stored. When it fails the
// read is handed to the host, which restores a connection that was lost (and
// says so) and runs it there.
MYSQL_RES* storedRead(std::intptr_t connection, const std::string& statement) {
    MYSQL* mysql = mysqlOf(connection);
    if (mysql_real_query(mysql, statement.data(), statement.size()) == 0) return mysql_store_result(mysql);
    return resultOf(host::common::multiQuery(connection, statement));
}

bool askServerIsGbk(std::intptr_t connection, bool* answered) {
    *answered = false;
    MYSQL_RES* result = storedRead(connection, "select @@character_set_client, @@character_set_connection");
    if (!result) return false;
    bool gbk = false;
    if (MYSQL_ROW row = mysql_fetch_row(result)) {
        *answered = true;
        gbk = row[0] && row[1] && std::strcmp(row[0], "gbk") == 0 && std::strcmp(row[1], "gbk") == 0;
    }
    mysql_free_result(result);
    return gbk;
}

// Runners refuse silently on a missing connection (nothing could run on it)
// and with one message per connection when it does not speak GBK.
bool mayRun(std::intptr_t connection) { return connection != 0 && connectionIsGbk(connection); }

}  // namespace

bool connectionIsGbk(std::intptr_t connection) {
    if (connection == 0) return false;
    MYSQL* mysql = mysqlOf(connection);
    static std::map<ConnectionKey, bool> known;
    static std::set<ConnectionKey> warned;
    const ConnectionKey key{connection, mysql_thread_id(mysql)};
    if (auto it = known.find(key); it != known.end()) return it->second;

    bool answered = false;
    const bool gbk = askServerIsGbk(connection, &answered);
    if (answered && mysql_thread_id(mysql) != key.second) return connectionIsGbk(connection);  // restored meanwhile
    if (!answered) return false;  // a broken connection: every statement fails anyway, ask again later
    known[key] = gbk;
    if (!gbk && warned.insert(key).second) {
        module::showErrorNotice("数据库连接的字符集不是 gbk，为防止语句被错误解析，本模块不执行任何数据库语句。"
                                "请使用字符集 gbk 连接数据库。"_gbk,
                                "错误"_gbk);
    }
    return gbk;
}


// ---------------------------------------------------------------- Rows

Rows::Rows(std::intptr_t resultHandle) : result_(resultHandle) {
    if (result_) {
        row_ = mysql_fetch_row(resultOf(result_));
        lengths_ = row_ ? mysql_fetch_lengths(resultOf(result_)) : nullptr;
    }
}

Rows::Rows(Rows&& other) noexcept
    : result_(std::exchange(other.result_, 0)),
      row_(std::exchange(other.row_, nullptr)),
      lengths_(std::exchange(other.lengths_, nullptr)) {}

Rows& Rows::operator=(Rows&& other) noexcept {
    if (this != &other) {
        release();
        result_ = std::exchange(other.result_, 0);
        row_ = std::exchange(other.row_, nullptr);
        lengths_ = std::exchange(other.lengths_, nullptr);
    }
    return *this;
}

Rows::~Rows() { release(); }

std::uint64_t Rows::rowCount() const { return result_ ? mysql_num_rows(resultOf(result_)) : 0; }

bool Rows::atRow() const { return row_ != nullptr; }

bool Rows::next() {
    if (!result_ || !row_) return false;
    row_ = mysql_fetch_row(resultOf(result_));
    lengths_ = row_ ? mysql_fetch_lengths(resultOf(result_)) : nullptr;
    return row_ != nullptr;
}

int Rows::columnIndex(const char* column) const {
    if (!result_ || !column) return -1;
    MYSQL_RES* result = resultOf(result_);
    const unsigned count = mysql_num_fields(result);
    MYSQL_FIELD* fields = mysql_fetch_fields(result);
    for (unsigned i = 0; i < count; ++i)
        if (fields[i].name && std::strcmp(fields[i].name, column) == 0) return static_cast<int>(i);
    return -1;
}

std::string Rows::text(const char* column, bool* ok) const {
    const int i = row_ ? columnIndex(column) : -1;
    if (i < 0 || !row_[i]) {
        if (ok) *ok = false;
        return std::string();
    }
    if (ok) *ok = true;
    return std::string(row_[i], lengths_ ? lengths_[i] : std::strlen(row_[i]));
}

std::intptr_t Rows::integer(const char* column, bool* ok) const {
    bool readable = false;
    const std::string value = text(column, &readable);
    long long number = 0;
    if (readable) {
        char* end = nullptr;
        errno = 0;
        number = std::strtoll(value.c_str(), &end, 10);
        readable = !value.empty() && end && *end == '\0' && errno == 0;
    }
    if (ok) *ok = readable;
    return readable ? static_cast<std::intptr_t>(number) : 0;
}

void Rows::release() {
    if (result_) mysql_free_result(resultOf(result_));
    result_ = 0;
    row_ = nullptr;
    lengths_ = nullptr;
}

// ---------------------------------------------------------------- runners

std::string runSingle(const std::string& statement, const char* field) {
    const std::intptr_t connection = module::context().connection;
    if (!mayRun(connection)) return std::string();
    return host::common::singleQuery(connection, statement, field ? field : "");
}

Rows runRows(const std::string& statement) {
    const std::intptr_t connection = module::context().connection;
    if (!mayRun(connection)) return Rows();
    return Rows(host::common::multiQuery(connection, statement));
}

bool runExecute(const std::string& statement) {
    const std::intptr_t connection = module::context().connection;
    if (!mayRun(connection)) return false;
    return host::common::executeStatement(connection, statement) != 0;
}

Rows runDirect(const std::string& statement) {
    const std::intptr_t connection = module::context().connection;
    if (!mayRun(connection)) return Rows();
    // A stored result stays readable while further statements run, which the
    // recursive department walk needs.
    return Rows(reinterpret_cast<std::intptr_t>(storedRead(connection, statement)));
}

bool runDirectChange(const std::string& statement, std::uint64_t* affectedRows) {
    if (affectedRows) *affectedRows = 0;
    const std::intptr_t connection = module::context().connection;
    if (!mayRun(connection)) return false;
    MYSQL* mysql = mysqlOf(connection);
    if (mysql_real_query(mysql, statement.data(), statement.size()) != 0) return false;
    if (affectedRows) {
        const my_ulonglong n = mysql_affected_rows(mysql);
        *affectedRows = n == static_cast<my_ulonglong>(-1) ? 0 : n;
    }
    // A statement that does give rows must not leave them pending on the connection.
    if (mysql_field_count(mysql) > 0)
        if (MYSQL_RES* stray = mysql_store_result(mysql)) mysql_free_result(stray);
    return true;
}

// ---------------------------------------------------------------- change log

bool logChange(const char* operationCode, const std::string& detail) {
    const module::ModuleContext& c = module::context();
    return host::base::logReport(c.connection, c.employeeNumber, module::kModuleCode, operationCode, detail);
}

bool logStatement(const char* operationCode, const char* table, const std::string& statement) {
    return logChange(operationCode, std::string(table ? table : "") + "|" + statement);
}

bool logStatements(const char* operationCode, const std::vector<LoggedStatement>& statements) {
    if (statements.size() == 1) return logStatement(operationCode, statements[0].table, statements[0].statement);
    if (statements.empty()) return true;
    static const char* const kLogTable = "host_change_log";
    const std::intptr_t connection = module::context().connection;
    if (host::base::beginTransaction(connection, kLogTable)) {
        bool written = true;
        for (const LoggedStatement& s : statements)
            if (!(written = logStatement(operationCode, s.table, s.statement))) break;
        if (written && host::base::commitTransaction(connection, kLogTable)) return true;
        host::base::rollbackTransaction(connection, kLogTable);
    }
    bool all = true;
    for (const LoggedStatement& s : statements) all = logStatement(operationCode, s.table, s.statement) && all;
    return all;
}

}  // namespace store
