/*
 * Turns list schemes into rows of the host's MySQL tables and back, and runs a caller's statement
 * on the server a page at a time or as a count. A scheme is one header row plus one row per
 * column; save writes both in a transaction and load reads them back with one join. defaultFor
 * ties these together: it looks for a usable scheme, may build and save the standard one, and
 * records its answer through setDefault. Nothing is cached here, so each call goes to the database
 * with the connection it is given.
 */
#include "hostapp/services/svc_pick/scheme_store.h"

#include "hostapp/database/standard_scheme.h"
#include "hostapp/services/support/support.h"
#include "platform/text/gbk.h"
#include "platform/text/number.h"

using namespace gbk::literals;

namespace pick {
namespace {

// A stored number, or the fallback when the column is empty.
int numberOr(const std::string& text, int fallback) {
    return text.empty() ? fallback : static_cast<int>(text::integerValue(text));
}

// The standard layout of the schedule list "008_001", shared by all operators.
Scheme standardScheduleScheme() {
    // The number stays 0 and the owner stays empty, so save inserts this as a new scheme and the
    // owner filters treat it as shared.
    Scheme s;
    s.listKey = hostdb::kStandardSchemeListKey;
    s.name = gbk::fromUtf8(hostdb::kStandardSchemeName);
    s.pageSize = hostdb::kStandardSchemePageSize;
    for (const hostdb::StandardSchemeColumn& c : hostdb::kStandardSchemeColumns)
        s.columns.push_back({gbk::fromUtf8(c.field), gbk::fromUtf8(c.title), c.width, c.alignment});
    return s;
}

}  // namespace

std::string trimStatement(const std::string& statement) {
    // The end is cut first and then bounds the search from the front, so a text of only blanks and
    // semicolons gives an empty string. " SELECT 1 ; " becomes "SELECT 1"; a semicolon at the
    // front is kept.
    std::size_t end = statement.size();
    while (end > 0 && (statement[end - 1] == ';' || statement[end - 1] == ' ' || statement[end - 1] == '\t' ||
                       statement[end - 1] == '\r' || statement[end - 1] == '\n'))
        --end;
    std::size_t begin = 0;
    while (begin < end && (statement[begin] == ' ' || statement[begin] == '\t' || statement[begin] == '\r' ||
                           statement[begin] == '\n'))
        ++begin;
    return statement.substr(begin, end - begin);
}

bool queryPage(MYSQL* db, const std::string& statement, long long limit, long long offset,
               std::vector<std::vector<std::string>>* rows, std::vector<std::string>* columns) {
    // A limit of 20 with an offset of 40 gives rows 41 to 60 of the result.
    const std::string range = " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
    // The line break ends a trailing "--" comment before the LIMIT.
    return svc::query(db, statement + "\n" + range, rows, columns) ||
           svc::query(db, "SELECT * FROM (" + statement + "\n) AS t" + range, rows, columns);
}

long long countRows(MYSQL* db, const std::string& statement) {
    if (!db || statement.empty()) return -1;
    std::vector<std::vector<std::string>> rows;
    // As a derived table the statement keeps its own LIMIT or grouping, so the count is of the
    // rows it would return. The line break keeps a trailing "--" comment from swallowing the
    // closing parenthesis.
    if (!svc::query(db, "SELECT COUNT(*) FROM (" + statement + "\n) AS t", &rows) || rows.empty()) return -1;
    return text::integerValue(rows[0][0]);
}

bool load(MYSQL* db, long long number, Scheme* scheme) {
    if (!db || number <= 0) return false;
    // One statement: the scheme's row joined with its columns in order.
    std::vector<std::vector<std::string>> rows;
    // The LEFT JOIN gives a scheme without columns one row, with its column part NULL, so it is
    // told apart from a scheme that does not exist, which gives no row.
    const std::string statement =
        "SELECT s.list_key, s.scheme_name, s.owner_employee, s.page_size, c.field_name, c.title, c.width, "
        "c.alignment, c.scheme_number FROM host_list_schemes s LEFT JOIN host_list_scheme_columns c "
        "ON c.scheme_number = s.scheme_number WHERE s.scheme_number = " +
        std::to_string(number) + " ORDER BY c.position";
    if (!svc::query(db, statement, &rows) || rows.empty()) return false;
    // Filled locally and moved out at the end, so the caller's scheme is untouched when loading
    // fails.
    Scheme s;
    s.number = number;
    s.listKey = rows[0][0];
    s.name = rows[0][1];
    s.owner = rows[0][2];
    s.pageSize = numberOr(rows[0][3], kDefaultPageSize);
    // Page counts divide by the page size, so a stored zero or negative value must not get
    // through.
    if (s.pageSize < 1) s.pageSize = kDefaultPageSize;
    for (const auto& r : rows) {
        if (r[8].empty()) continue;  // a scheme without columns
        s.columns.push_back({r[4], r[5], numberOr(r[6], 80), r[7].empty() ? "left" : r[7]});
    }
    *scheme = std::move(s);
    return true;
}

std::vector<Scheme> available(MYSQL* db, const std::string& listKey, const std::string& employee) {
    std::vector<Scheme> out;
    std::vector<std::vector<std::string>> rows;
    // The comparison in ORDER BY is 0 for shared schemes and 1 for owned ones, which puts the
    // shared ones first. With an empty employee both owner conditions are the same and only shared
    // schemes match.
    const std::string statement =
        "SELECT scheme_number, scheme_name, owner_employee, page_size FROM host_list_schemes WHERE list_key = " +
        svc::quote(db, listKey) + " AND (owner_employee = '' OR owner_employee = " + svc::quote(db, employee) +
        ") ORDER BY owner_employee <> '', scheme_number";
    if (!db || !svc::query(db, statement, &rows)) return out;
    for (const auto& r : rows) {
        Scheme s;
        s.number = text::integerValue(r[0]);
        s.listKey = listKey;
        s.name = r[1];
        s.owner = r[2];
        s.pageSize = numberOr(r[3], kDefaultPageSize);
        out.push_back(std::move(s));
    }
    return out;
}

bool save(MYSQL* db, Scheme* scheme) {
    if (!db || !scheme) return false;
    // MySQL commits a transaction already open on the connection when a new one starts, so a
    // caller must not count on rolling back its own earlier work after this.
    if (!svc::execute(db, "START TRANSACTION")) return false;
    long long number = scheme->number;
    bool ok;
    if (number == 0) {
        ok = svc::execute(db, "INSERT INTO host_list_schemes (list_key, scheme_name, owner_employee, page_size) "
                              "VALUES (" +
                                  svc::quote(db, scheme->listKey) + ", " + svc::quote(db, scheme->name) + ", " +
                                  svc::quote(db, scheme->owner) + ", " + std::to_string(scheme->pageSize) + ")");
        // The new number has to be read before the next statement on this connection, since the
        // DELETE below resets it.
        if (ok) number = static_cast<long long>(mysql_insert_id(db));
    } else {
        // Only the name and page size change; the list key and owner remain as first inserted.
        ok = svc::execute(db, "UPDATE host_list_schemes SET scheme_name = " + svc::quote(db, scheme->name) +
                                  ", page_size = " + std::to_string(scheme->pageSize) +
                                  " WHERE scheme_number = " + std::to_string(number));
    }
    // The columns are replaced as a whole, so removed or reordered ones need no comparison with
    // what was stored.
    ok = ok && number > 0 &&
         svc::execute(db, "DELETE FROM host_list_scheme_columns WHERE scheme_number = " + std::to_string(number));
    // An INSERT with nothing after VALUES would be a syntax error, so a scheme without columns
    // skips it.
    if (ok && !scheme->columns.empty()) {
        std::string insert =
            "INSERT INTO host_list_scheme_columns (scheme_number, position, field_name, title, width, alignment) "
            "VALUES ";
        // Positions follow the vector's order from 1, and load sorts by them to restore it.
        int position = 1;
        for (const auto& c : scheme->columns) {
            if (position > 1) insert += ", ";
            insert += "(" + std::to_string(number) + ", " + std::to_string(position++) + ", " +
                      svc::quote(db, c.field) + ", " + svc::quote(db, c.title) + ", " + std::to_string(c.width) +
                      ", " + svc::quote(db, c.alignment) + ")";
        }
        ok = svc::execute(db, insert);
    }
    if (!ok || !svc::execute(db, "COMMIT")) {
        svc::execute(db, "ROLLBACK");
        return false;
    }
    // Set only after the commit: a new scheme whose save failed keeps number 0 and can be saved
    // again as new.
    scheme->number = number;
    return true;
}

// Existence and ownership of the scheme are not checked here; defaultFor checks both when it reads
// the row back.
bool setDefault(MYSQL* db, const std::string& listKey, const std::string& employee, long long number) {
    return db && number > 0 &&
           svc::execute(db, "INSERT INTO host_default_schemes (list_key, employee_number, scheme_number) VALUES (" +
                                svc::quote(db, listKey) + ", " + svc::quote(db, employee) + ", " +
                                std::to_string(number) +
                                ") ON DUPLICATE KEY UPDATE scheme_number = VALUES(scheme_number)");
}

long long defaultFor(MYSQL* db, const std::string& listKey, const std::string& employee) {
    if (!db) return 0;
    const std::string key = svc::quote(db, listKey);
    // A remembered default counts only while its scheme exists, belongs to the
    // same list and is shared or the operator's own. The operator's own row
    // comes first, then the host-wide row (employee '') that the host seeds.
    auto remembered = [&](const std::string& who) {
        return text::integerValue(svc::scalar(
            db, "SELECT d.scheme_number FROM host_default_schemes d JOIN host_list_schemes s "
                "ON s.scheme_number = d.scheme_number AND s.list_key = d.list_key "
                "WHERE d.list_key = " +
                    key + " AND d.employee_number = " + svc::quote(db, who) +
                    " AND (s.owner_employee = '' OR s.owner_employee = " + svc::quote(db, employee) + ")"));
    };
    long long number = remembered(employee);
    if (number > 0) return number;
    // For an empty employee the first lookup already read the host-wide row.
    if (!employee.empty()) number = remembered(std::string());

    if (number == 0)
        number = text::integerValue(svc::scalar(db, "SELECT scheme_number FROM host_list_schemes WHERE list_key = " + key +
                                                 " AND owner_employee = '' ORDER BY scheme_number LIMIT 1"));
    if (number == 0 && listKey == "008_001") {
        Scheme standard = standardScheduleScheme();
        if (save(db, &standard)) number = standard.number;
    }
    // A fallback found above becomes the operator's own row, so a later change to the host-wide
    // row does not reach that operator while the remembered scheme stays usable. The result is
    // ignored: if storing fails, the number is still returned and the next call searches again.
    if (number > 0) setDefault(db, listKey, employee, number);
    return number;
}

}  // namespace pick
