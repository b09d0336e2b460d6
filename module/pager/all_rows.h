#pragma once
// Every row of a paged list's current listing or search, in the list's
// order (date order, or the column its heading shows sorted), fetched through
// the host's list refresh page by page: what a print of all entries or an
// export needs. Only the host knows the order and pages the statement, so the
// rows come the way the list's own pages come, into a hidden list of the same
// kind, one page at a time; nothing is read by a statement of the module's
// own.
#include "pager/paged_list.h"

#include <cstdint>

class QWidget;
#include <functional>
#include <string>
#include <vector>

namespace pager {

struct ListedRows {
    std::vector<std::string> titles;  // the column headings, GBK
    std::vector<std::string> fields;  // per column, the result column it shows ("" = none)
    struct Row {
        std::intptr_t value = 0;         // the row value (the entry's id)
        std::vector<std::string> cells;  // GBK, one per column
    };
    std::vector<Row> rows;
};

// After each page: the rows fetched so far and the total the host counted;
// false stops the fetch.
using FetchProgress = std::function<bool(int done, int total)>;

// The rows of every page of `paged` (its connection, scheme, statement and
// employee) under the order `reportList` (the list it shows) says. False,
// with the rows fetched so far, when a page fails, the fetch is stopped, or
// `paged` has no statement yet.
bool fetchAllRows(const PagedList& paged, std::intptr_t reportList, const FetchProgress& progress, ListedRows* out);

// The same for a command of a window (print all, export all): a window-modal
// progress window (objectName `progressName`, titled `utf8Title`, with 取消)
// shows for a long fetch, and a failure is said in a box. False when it was
// cancelled or failed.
bool fetchAllRowsShowingProgress(const PagedList& paged, std::intptr_t reportList, QWidget* parent,
                                 const char* utf8Title, const char* progressName, ListedRows* out);

}  // namespace pager
