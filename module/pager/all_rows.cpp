/*
 * Reads a whole listing through the host and hands it on page by page. readAllRows puts the
 * headings and the page callback in a Receiver on its stack, whose static functions the host calls
 * back during the read. The fetch functions collect the pages with keepRows, and the
 * ShowingProgress ones add a dialog that can cancel. A callback that returns false or throws ends
 * the read, and the result is then false.
 */
#include "pager/all_rows.h"

#include "host/svc_pick.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QProgressDialog>
#include <QTreeWidget>
#include <algorithm>

namespace pager {
namespace {

// The module's side of hostapi::RowReceiver: nothing thrown here reaches the
// host; a failure stops the reading.
struct Receiver {
    ListedRows* headings;
    const PageReader* eachPage;

    static int OA_STDCALL columns(hostapi::Handle context, int count, const hostapi::Text* titles,
                                  const hostapi::Text* fields) {
        try {
            auto* self = reinterpret_cast<Receiver*>(context);
            self->headings->titles.assign(titles, titles + count);
            self->headings->fields.assign(fields, fields + count);
            return 1;
        } catch (...) {
            return 0;
        }
    }

    static int OA_STDCALL rows(hostapi::Handle context, int count, int columnCount, const hostapi::Text* cells,
                               const hostapi::Handle* values) {
        try {
            auto* self = reinterpret_cast<Receiver*>(context);
            // The RowsPage is a temporary for this one call; a reader that wants the rows later
            // must copy them, as keepRows does.
            return (*self->eachPage)(RowsPage{count, columnCount, cells, values}) ? 1 : 0;
        } catch (...) {
            return 0;
        }
    }
};

// The page's rows appended to `out`.
void keepRows(const RowsPage& page, ListedRows* out) {
    for (int r = 0; r < page.rows; ++r) {
        ListedRows::Row row;
        row.value = page.values[r];
        row.cells.reserve(static_cast<std::size_t>(page.columns));
        for (int c = 0; c < page.columns; ++c) row.cells.emplace_back(page.cell(r, c));
        out->rows.push_back(std::move(row));
    }
}

}  // namespace

bool readAllRows(const PagedList& paged, std::intptr_t reportList, ListedRows* headings, const PageReader& eachPage) {
    // Cleared before the checks, so a refused read leaves no old headings behind. Rows are not
    // touched here; the fetch functions reset them.
    headings->titles.clear();
    headings->fields.clear();
    if (!ui::liveControl(reportList, ui::Kind::ReportList) || paged.connection() == 0 || paged.statement().empty())
        return false;
    ui::BusyPointer busy;
    Receiver receiver{headings, &eachPage};
    const hostapi::RowReceiver to{reinterpret_cast<hostapi::Handle>(&receiver), &Receiver::columns, &Receiver::rows};
    // 0 rows is a success; only a negative number is a failure or a stop.
    return host::pick::readAllRows(paged.connection(), reportList, paged.schemeNumber(), paged.statement(), to) >= 0;
}

bool fetchAllRows(const PagedList& paged, std::intptr_t reportList, const FetchProgress& progress, ListedRows* out) {
    *out = ListedRows{};
    const int total = paged.recordTotal();
    return readAllRows(paged, reportList, out, [&](const RowsPage& page) {
        keepRows(page, out);
        // Called after the page is appended, so a cancelled fetch returns false with the rows read
        // so far still in out.
        return !progress || progress(static_cast<int>(out->rows.size()), total);
    });
}

bool readAllRowsShowingProgress(const PagedList& paged, std::intptr_t reportList, QWidget* parent,
                                const char* utf8Title, const char* progressName, ListedRows* headings,
                                const PageReader& eachPage) {
    QProgressDialog progress(QString::fromUtf8("正在读取全部记录……"), QString::fromUtf8("取消"), 0, 0, parent);
    progress.setObjectName(QString::fromUtf8(progressName));
    progress.setWindowTitle(QString::fromUtf8(utf8Title));
    // While the rows come the host's connection is busy with them: no window
    // of the application takes input that could send a statement on it.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(500);
    // Otherwise the dialog would reset and hide on reaching its maximum, although more pages may
    // follow.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    const int total = paged.recordTotal();
    int done = 0;
    const bool read = readAllRows(paged, reportList, headings, [&](const RowsPage& page) {
        if (!eachPage(page)) return false;
        done += page.rows;
        // The total may be too low: with total 50 and pages of 40, the maximum goes from 50 to 80
        // and the bar never overruns.
        progress.setMaximum(std::max(total, done));
        // For a modal dialog Qt handles pending events in setValue, which lets a click on the
        // cancel button arrive before wasCanceled is asked.
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    // Cancelling stays silent; a stop by eachPage counts as a failure and shows the box.
    if (!read && !progress.wasCanceled())
        ui::messageBox(gbk::fromUtf8("读取全部记录失败。"), gbk::fromUtf8("错误"), ui::Icon::Error);
    return read;
}

bool fetchAllRowsShowingProgress(const PagedList& paged, std::intptr_t reportList, QWidget* parent,
                                 const char* utf8Title, const char* progressName, ListedRows* out) {
    *out = ListedRows{};
    // out is passed as the headings too, so titles, fields and rows end up in one object.
    return readAllRowsShowingProgress(paged, reportList, parent, utf8Title, progressName, out,
                                      [&](const RowsPage& page) {
                                          keepRows(page, out);
                                          return true;
                                      });
}

}  // namespace pager
