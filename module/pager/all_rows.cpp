/*
 * Collects the rows of a whole listing by having the host refill a hidden copy of the shown list,
 * one page after another. Each page's cells are copied into the result before the next refill
 * replaces them. The second function runs the first under a progress dialog, whose callback both
 * reports the count and carries a cancel back as false. The result is cleared at the start, and
 * rows read before a stop stay in it.
 */
#include "pager/all_rows.h"

#include "host/svc_pick.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QProgressDialog>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

namespace pager {

bool fetchAllRows(const PagedList& paged, std::intptr_t reportList, const FetchProgress& progress, ListedRows* out) {
    *out = ListedRows{};
    auto* shown = qobject_cast<QTreeWidget*>(ui::liveControl(reportList, ui::Kind::ReportList));
    const std::string statement = paged.statement();
    if (!shown || paged.connection() == 0 || statement.empty()) return false;

    // A hidden list beside the shown one, with its headings (the result
    // column each shows) and its sort indicator: the host orders each page
    // by them, as it orders the shown list's pages.
    std::unique_ptr<QTreeWidget> hidden(new QTreeWidget(shown->parentWidget()));
    hidden->hide();
    ui::registerControl(hidden.get(), ui::Kind::ReportList);
    hidden->setHeaderItem(shown->headerItem()->clone());
    hidden->setColumnCount(shown->columnCount());
    ui::reportlist::setSortOrder(hidden.get(), ui::reportlist::sortOrder(shown));
    const std::intptr_t handle = ui::handleOf(hidden.get());

    // A failed count gives -1 and does not stop the fetch: the page count from refreshList ends
    // the loop, and the total only feeds the progress callback.
    const int total = host::pick::recordTotal(paged.connection(), statement, paged.schemeNumber());
    ui::BusyPointer busy;
    for (int page = 1;; ++page) {
        const int pages = host::pick::refreshList(paged.connection(), handle, paged.schemeNumber(), statement, 1, page,
                                                  paged.employeeNumber());
        if (pages < 0) return false;
        if (page == 1) {
            for (int c = 0; c < ui::reportlist::columnCount(hidden.get()); ++c) {
                out->titles.push_back(ui::reportlist::columnTitle(hidden.get(), c));
                out->fields.push_back(ui::reportlist::columnField(hidden.get(), c));
            }
        }
        const int rows = ui::reportlist::rowCount(hidden.get());
        for (int r = 0; r < rows; ++r) {
            ListedRows::Row row;
            row.value = ui::reportlist::rowValue(hidden.get(), r);
            for (std::size_t c = 0; c < out->titles.size(); ++c)
                row.cells.push_back(ui::reportlist::cellText(hidden.get(), r, static_cast<int>(c)));
            out->rows.push_back(std::move(row));
        }
        if (progress && !progress(static_cast<int>(out->rows.size()), total)) return false;
        // With 45 rows at 20 a page, pages is 3 and the loop ends after page 3. An empty listing
        // ends at page 1 with true, the headings and no rows.
        if (page >= pages || rows == 0) return true;
    }
}

bool fetchAllRowsShowingProgress(const PagedList& paged, std::intptr_t reportList, QWidget* parent,
                                 const char* utf8Title, const char* progressName, ListedRows* out) {
    QProgressDialog progress(QString::fromUtf8("正在读取全部记录……"), QString::fromUtf8("取消"), 0, 0, parent);
    progress.setObjectName(QString::fromUtf8(progressName));
    progress.setWindowTitle(QString::fromUtf8(utf8Title));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // QProgressDialog would otherwise reset and hide itself once the value reaches the maximum,
    // which with a total of -1 already happens after page 1.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const bool fetched = fetchAllRows(paged, reportList, [&](int done, int total) {
        progress.setMaximum(std::max(total, done));
        // On a modal dialog setValue processes events, so a click on cancel is seen by wasCanceled
        // right after it.
        progress.setValue(done);
        return !progress.wasCanceled();
    }, out);
    if (!fetched && !progress.wasCanceled())
        ui::messageBox(gbk::fromUtf8("读取全部记录失败。"), gbk::fromUtf8("错误"), ui::Icon::Error);
    return fetched;
}

}  // namespace pager
