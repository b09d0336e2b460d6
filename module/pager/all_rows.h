#pragma once
// Every row of a paged list's current listing or search, in the list's
// order (date order, or the column its heading shows sorted): what a print
// of all entries or an export needs. Only the host knows the order, so the
// host reads them, in one ordered statement whose rows it hands over as the
// server sends them, a page of the list at a time, each cell as the list
// shows it; nothing is read by a statement of the module's own.
#include "pager/paged_list.h"

#include <cstdint>

class QWidget;
#include <functional>
#include <string>
#include <string_view>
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

// One page of rows as the host hands it over, valid during the call only.
struct RowsPage {
    int rows = 0, columns = 0;
    const char* const* cells = nullptr;     // GBK, cells[row * columns + column]
    const std::intptr_t* values = nullptr;  // each row's value (the entry's id)

    std::string_view cell(int row, int column) const {
        const char* text = cells[static_cast<std::size_t>(row) * columns + column];
        return text ? std::string_view(text) : std::string_view();
    }
};

// Each page in turn; false stops the reading.
using PageReader = std::function<bool(const RowsPage& page)>;

// After each page: the rows fetched so far and the rows the listing had when
// it was last counted; false stops the fetch.
using FetchProgress = std::function<bool(int done, int total)>;

// The rows of `paged`'s listing (its connection, scheme and statement) under
// the order `reportList` (the list it shows) says, page by page to
// `eachPage`, after the headings (titles and fields of `headings`; its rows
// are left alone). False when the host could not read them, the reading was
// stopped, `paged` has no statement yet or `reportList` is no live list.
bool readAllRows(const PagedList& paged, std::intptr_t reportList, ListedRows* headings, const PageReader& eachPage);

// The same, every row kept in `out`: false, with the rows fetched so far,
// when the reading fails or is stopped.
bool fetchAllRows(const PagedList& paged, std::intptr_t reportList, const FetchProgress& progress, ListedRows* out);

// The same for a command of a window (print all, export all): an
// application-modal progress window (objectName `progressName`, titled `utf8Title`, with 取消)
// shows for a long reading, and a failure is said in a box. False when it
// was cancelled or failed.
bool readAllRowsShowingProgress(const PagedList& paged, std::intptr_t reportList, QWidget* parent,
                                const char* utf8Title, const char* progressName, ListedRows* headings,
                                const PageReader& eachPage);
bool fetchAllRowsShowingProgress(const PagedList& paged, std::intptr_t reportList, QWidget* parent,
                                 const char* utf8Title, const char* progressName, ListedRows* out);

}  // namespace pager
