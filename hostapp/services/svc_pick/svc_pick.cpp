// svc_pick: list schemes, the filter dialog, row counts, the filling of
// paged report lists and the reading of a whole listing. Statements the
// caller hands in to be counted, paged or read are the caller's own and are
// run as given (wrapped, limited or ordered on the server); every other text
// that enters a statement is escaped.
#include "forms/stored_forms.h"
#include "hostapp/services/support/support.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "hostapp/services/svc_pick/filter_dialog.h"
#include "hostapp/services/svc_pick/list_order.h"
#include "hostapp/services/svc_pick/row_counts.h"
#include "hostapp/services/svc_pick/scheme_store.h"
#include "platform/text/gbk.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"

#include <QTreeWidget>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace gbk::literals;

namespace {

std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

// Column names compare as the server compares them: ASCII letters without case.
bool sameField(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

int indexOfField(const std::vector<std::string>& fields, const std::string& name) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (sameField(fields[i], name)) return static_cast<int>(i);
    return -1;
}

Qt::Alignment alignmentOf(const std::string& text) {
    if (text == "center") return Qt::AlignHCenter;
    if (text == "right") return Qt::AlignRight;
    return Qt::AlignLeft;
}

// The kind of matter is stored as "0"/"1"; the list shows its name.
const std::string& kindField() {
    static const std::string field = "事务类型"_gbk;
    return field;
}

std::string shownValue(const std::string& field, const std::string& value) {
    return field == kindField() ? std::string(forms::kindNameOf(value)) : value;
}

// The list's order: by the result column whose heading shows Qt's sort
// indicator, else date order (list_order.h says what each means).
pick::ListOrder orderOfList(QTreeWidget* view) {
    if (const ui::reportlist::SortOrder sorted = ui::reportlist::sortOrder(view); sorted.column >= 0)
        return {ui::reportlist::columnField(view, sorted.column), sorted.descending};
    return {};
}

// The columns a list shows of a result: the scheme's columns that the result
// has, in the scheme's order; when it has none of them, every result column
// under its own name.
struct ListedColumns {
    std::vector<int> shown;  // the result column of each
    std::vector<ui::reportlist::Column> columns;
    int idColumn = -1;  // the result column of the row value, -1 when none
};

ListedColumns listedColumns(const pick::Scheme& layout, const std::vector<std::string>& fields) {
    ListedColumns listed;
    for (const auto& c : layout.columns) {
        const int at = indexOfField(fields, c.field);
        if (at < 0) continue;
        listed.shown.push_back(at);
        listed.columns.push_back({c.title.empty() ? c.field : c.title, c.width, alignmentOf(c.alignment)});
    }
    if (listed.shown.empty())
        for (std::size_t i = 0; i < fields.size(); ++i) {
            listed.shown.push_back(static_cast<int>(i));
            listed.columns.push_back({fields[i], 80, Qt::AlignLeft});
        }
    listed.idColumn = indexOfField(fields, "id");
    return listed;
}

}  // namespace

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
OA_CHECK_EXPORT(外部接口_取库版本);

// The operator's default scheme number for a list key, as text; "" when the
// key has no scheme at all.
OA_EXPORT const char* OA_STDCALL 外部接口_取默认方案编号(std::intptr_t handle, const char* listKey,
                                                         const char* employee) {
    return hostapi::guardExport(hostapi::外部接口_取默认方案编号::kName, "", [&]() -> const char* {
        thread_local std::string slot;
        const long long number = pick::defaultFor(svc::mysqlOf(handle), textOf(listKey), textOf(employee));
        return svc::returnText(slot, number > 0 ? std::to_string(number) : std::string());
    });
}
OA_CHECK_EXPORT(外部接口_取默认方案编号);

// The filter dialog; the chosen scheme number, or "" when cancelled.
OA_EXPORT const char* OA_STDCALL 外部接口_筛选(std::intptr_t handle, const char* listKey, const char* employee,
                                               const char* baseStatement) {
    return hostapi::guardExport(hostapi::外部接口_筛选::kName, "", [&]() -> const char* {
        thread_local std::string slot;
        MYSQL* db = svc::mysqlOf(handle);
        if (!db) return svc::returnText(slot, std::string());
        std::string chosen = pick::runFilterDialog(db, textOf(listKey), textOf(employee), textOf(baseStatement));
        return svc::returnText(slot, std::move(chosen));
    });
}
OA_CHECK_EXPORT(外部接口_筛选);

// Rows of the statement's result, counted on the server; -1 on failure. The
// count does not depend on the scheme, and it is remembered while the tables
// the statement reads are unchanged (row_counts.h). Right after a list
// refresh of the same statement, in the same action, the counters that
// refresh read serve: the total is the one of the page shown.
OA_EXPORT int OA_STDCALL 外部接口_取记录总数(std::intptr_t handle, const char* statement, const char* scheme) {
    return hostapi::guardExport(hostapi::外部接口_取记录总数::kName, -1, [&]() -> int {
        MYSQL* db = svc::mysqlOf(handle);
        const std::string sql = pick::trimStatement(textOf(statement));
        const std::optional<pick::ChangeCounters> counters = pick::countersOfThisAction(db, sql);
        const long long total =
            counters ? pick::rememberedRowCount(db, sql, *counters) : pick::rememberedRowCount(db, sql);
        return total < 0 ? -1 : static_cast<int>(std::min<long long>(total, INT32_MAX));
    });
}
OA_CHECK_EXPORT(外部接口_取记录总数);

// Fills a report list with page `page` (1-based; below 1 counts as 1) of the
// statement under the scheme's columns and returns the page count: 0 when the
// result is empty, -1 when the statement fails, 0 when `list` is no live
// report list. A failure leaves the list as it was (an emptied list would
// read as "nothing matched"): the caller decides what it shows. The count
// flag and the employee are not needed here: the page count is always known
// (counted, or remembered as 外部接口_取记录总数 remembers it), and the scheme
// number says which layout to use. The rows come in date order, or ordered by the
// column whose heading shows Qt's sort indicator (list_order.h); each
// heading keeps the result column it shows. An unknown scheme, or one none of whose columns is
// in the result, shows every result column under its own name, 20 rows a page.
OA_EXPORT int OA_STDCALL 外部接口_刷新超表(std::intptr_t handle, std::intptr_t list, const char* scheme,
                                           const char* statement, int countFlag, int page, const char* employee) {
    return hostapi::guardExport(hostapi::外部接口_刷新超表::kName, -1, [&]() -> int {
        auto* view = qobject_cast<QTreeWidget*>(ui::liveControl(list, ui::Kind::ReportList));
        if (!view) return 0;
        MYSQL* db = svc::mysqlOf(handle);
        const std::string sql = pick::trimStatement(textOf(statement));

        // One statement reads the change counters, for the count and the
        // layout alike.
        const pick::ChangeCounters counters = pick::ChangeCounters::read(db);

        const long long total = pick::rememberedRowCount(db, sql, counters);
        if (total < 0) return -1;
        pick::Scheme layout;
        pick::rememberedScheme(db, text::integerValue(textOf(scheme)), counters, &layout);
        const long long pageSize = layout.pageSize;
        const long long pages = (total + pageSize - 1) / pageSize;
        const long long offset = (std::max(page, 1) - 1LL) * pageSize;

        // In date order, or by the column whose heading shows the sort
        // indicator (list_order.h); the count above is the statement's own.
        const pick::ListOrder order = orderOfList(view);
        const std::string paged = pick::orderedStatement(db, sql, order);
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> fields;
        if (!pick::queryPage(db, paged, pageSize, offset, &rows, &fields) &&
            (paged == sql || !pick::queryPage(db, sql, pageSize, offset, &rows, &fields)))
            return -1;
        pick::keepForThisAction(db, sql, counters);

        const ListedColumns layoutShown = listedColumns(layout, fields);
        const std::vector<int>& shown = layoutShown.shown;
        const int idColumn = layoutShown.idColumn;

        ui::reportlist::setColumns(view, layoutShown.columns);
        for (std::size_t k = 0; k < shown.size(); ++k)
            ui::reportlist::setColumnField(view, static_cast<int>(k), fields[shown[k]]);
        // The indicator stays on the column of its field, wherever the new
        // header has it.
        if (!order.field.empty()) {
            int at = -1;
            for (std::size_t k = 0; k < shown.size() && at < 0; ++k)
                if (fields[shown[k]] == order.field) at = static_cast<int>(k);
            ui::reportlist::setSortOrder(view, {at, order.descending});
        }
        std::vector<ui::reportlist::Row> listed(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            listed[r].cells.resize(shown.size());
            for (std::size_t k = 0; k < shown.size(); ++k)
                listed[r].cells[k] = shownValue(fields[shown[k]], rows[r][shown[k]]);
            if (idColumn >= 0) listed[r].value = static_cast<std::intptr_t>(text::integerValue(rows[r][idColumn]));
        }
        ui::reportlist::replaceRows(view, listed);
        return static_cast<int>(std::min<long long>(pages, INT32_MAX));
    });
}
OA_CHECK_EXPORT(外部接口_刷新超表);

// Every row of the statement, in the order 外部接口_刷新超表 pages it under
// `list`'s sort indicator, through one statement whose rows are handed to
// the receiver as the server sends them (a page of the scheme at a time,
// under the scheme's columns, each cell as the list shows it); the list is
// not changed. Returns the number of rows handed over; -1 when `list` is no
// live report list, the statement fails (also without the order), the
// reading breaks off or the receiver stops it.
OA_EXPORT int OA_STDCALL 外部接口_读全部记录(std::intptr_t handle, std::intptr_t list, const char* scheme,
                                             const char* statement, std::intptr_t receiver) {
    return hostapi::guardExport(hostapi::外部接口_读全部记录::kName, -1, [&]() -> int {
        auto* view = qobject_cast<QTreeWidget*>(ui::liveControl(list, ui::Kind::ReportList));
        const auto* to = reinterpret_cast<const hostapi::RowReceiver*>(receiver);
        MYSQL* db = svc::mysqlOf(handle);
        const std::string sql = pick::trimStatement(textOf(statement));
        if (!view || !to || !to->columns || !to->rows || !db || sql.empty()) return -1;

        pick::Scheme layout;
        pick::rememberedScheme(db, text::integerValue(textOf(scheme)), pick::ChangeCounters::read(db), &layout);
        const std::size_t pageSize = static_cast<std::size_t>(std::max(layout.pageSize, 1));
        const std::string ordered = pick::orderedStatement(db, sql, orderOfList(view));

        ListedColumns listed;
        std::vector<char> isKind;  // per listed column: the kind of matter, shown by its name
        std::vector<std::string> cells;
        std::vector<hostapi::Text> texts;
        std::vector<hostapi::Handle> values;
        std::size_t inPage = 0;
        long long handed = 0;
        auto begin = [&](const std::vector<std::string>& fields) {
            listed = listedColumns(layout, fields);
            isKind.clear();
            std::vector<hostapi::Text> titles, shownFields;
            for (std::size_t k = 0; k < listed.shown.size(); ++k) {
                titles.push_back(listed.columns[k].title.c_str());
                shownFields.push_back(fields[listed.shown[k]].c_str());
                isKind.push_back(fields[listed.shown[k]] == kindField());
            }
            cells.assign(pageSize * listed.shown.size(), std::string());
            texts.assign(cells.size(), nullptr);
            values.assign(pageSize, 0);
            return to->columns(to->context, static_cast<int>(titles.size()), titles.data(), shownFields.data()) != 0;
        };
        auto handOver = [&] {
            if (inPage == 0) return true;
            for (std::size_t i = 0; i < inPage * listed.shown.size(); ++i) texts[i] = cells[i].c_str();
            const int count = static_cast<int>(inPage);
            handed += count;
            inPage = 0;
            return to->rows(to->context, count, static_cast<int>(listed.shown.size()), texts.data(), values.data()) !=
                   0;
        };
        auto row = [&](MYSQL_ROW fields, const unsigned long* lengths) {
            std::string* out = &cells[inPage * listed.shown.size()];
            for (std::size_t k = 0; k < listed.shown.size(); ++k) {
                const int at = listed.shown[k];
                if (!fields[at])
                    out[k].clear();
                else if (isKind[k])
                    out[k] = forms::kindNameOf(std::string_view(fields[at], lengths[at]));
                else
                    out[k].assign(fields[at], lengths[at]);
            }
            const int id = listed.idColumn;
            values[inPage] =
                id >= 0 && fields[id]
                    ? static_cast<hostapi::Handle>(text::integerValue(std::string_view(fields[id], lengths[id])))
                    : 0;
            return ++inPage < pageSize || handOver();
        };
        svc::Streamed read = svc::streamQuery(db, ordered, begin, row);
        if (read == svc::Streamed::Refused && ordered != sql) read = svc::streamQuery(db, sql, begin, row);
        if (read != svc::Streamed::Done || !handOver()) return -1;
        return static_cast<int>(std::min<long long>(handed, INT32_MAX));
    });
}
OA_CHECK_EXPORT(外部接口_读全部记录);
