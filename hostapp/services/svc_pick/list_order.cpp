#include "hostapp/services/svc_pick/list_order.h"

#include "forms/date_order.h"
#include "hostapp/services/support/support.h"
#include "hostapp/services/svc_pick/statement_tables.h"
#include "platform/text/gbk.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

using namespace gbk::literals;

namespace pick {
namespace {

const std::string kTable = "zg_rc";

// The schedule table's columns as one connection saw them: read once per
// connection, since a column is only ever added by oa-host at its start.
struct TableColumns {
    MYSQL* db;
    unsigned long thread;
    std::vector<std::string> names;
};

std::vector<std::string> columnsOf(MYSQL* db) {
    static std::mutex guard;
    static std::list<TableColumns> known;  // most recently used first
    const unsigned long thread = mysql_thread_id(db);
    {
        std::lock_guard lock(guard);
        for (auto it = known.begin(); it != known.end(); ++it)
            if (it->db == db && it->thread == thread) {
                known.splice(known.begin(), known, it);
                return known.front().names;
            }
    }
    std::vector<std::vector<std::string>> rows;
    if (!svc::query(db,
                    "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = '" + kTable + "'",
                    &rows))
        return {};  // tried again next time
    std::vector<std::string> names;
    for (auto& row : rows) names.push_back(std::move(row[0]));
    std::lock_guard lock(guard);
    known.push_front({db, thread, names});
    if (known.size() > 16) known.pop_back();
    return names;
}

std::string quoted(const std::string& name) {
    std::string out = "`";
    for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
    return out + "`";
}

}  // namespace

std::string orderedStatement(MYSQL* db, const std::string& statement, const ListOrder& order) {
    if (!db || !takesAnOrder(statement, kTable)) return statement;
    const std::vector<std::string> columns = columnsOf(db);
    auto has = [&](const std::string& name) {
        // Column names compare without case, as the server compares them.
        return std::any_of(columns.begin(), columns.end(), [&](const std::string& c) {
            return c.size() == name.size() && std::equal(c.begin(), c.end(), name.begin(), [](char a, char b) {
                       auto lower = [](char x) { return x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x; };
                       return lower(a) == lower(b);
                   });
        });
    };
    static const std::string dateColumn = "日志日期"_gbk;
    static const std::string startColumn = "开始时间"_gbk;
    static const std::string keyColumn = gbk::fromUtf8(forms::kDateOrderColumnUtf8);
    static const std::string keyExpression = gbk::fromUtf8(forms::dateOrderKeyUtf8("`日志日期`"));
    if (!has(dateColumn) || !has(startColumn) || !has("id")) return statement;

    const std::string key = has(keyColumn) ? quoted(keyColumn) : keyExpression;
    const std::string direction = order.descending ? " DESC" : "";
    std::string by;
    // A field that is no column of the table (a heading of another list)
    // leaves date order.
    if (order.field.empty() || !has(order.field) || order.field == keyColumn) {
        by = key + ", " + quoted(startColumn) + ", `id`";
    } else if (order.field == dateColumn) {
        by = key + direction + ", " + quoted(startColumn) + direction + ", `id`" + direction;
    } else {
        by = quoted(order.field) + direction + ", " + key + ", " + quoted(startColumn) + ", `id`";
    }
    // The line break ends a trailing "--" comment of the statement.
    return statement + "\nORDER BY " + by;
}

}  // namespace pick
