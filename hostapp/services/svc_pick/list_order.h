#pragma once
// The order of the host's paged lists. A statement of the schedule table
// alone, without an order of its own, is paged in date order (the sortable
// form of `日志日期`, then start time, then id), or by the column the list's
// heading shows sorted, with date order after it. The caller's statement
// stays as it is: the order is appended to it, so its count (and the
// remembered count) is that of the statement as given. Texts are GBK.
#include <mysql.h>

#include <string>

namespace pick {

struct ListOrder {
    std::string field;  // a result column; "" = date order
    bool descending = false;
};

// The statement to page; `statement` itself when it cannot take an order
// (another table, an ORDER BY or LIMIT of its own); date order for a field
// that is no column of the table.
std::string orderedStatement(MYSQL* db, const std::string& statement, const ListOrder& order);

}  // namespace pick
