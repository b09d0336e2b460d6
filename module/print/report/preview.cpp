// The preview run: settings to report table to the open preview, and the
// timer that ends the PreviewProgressWindow once the preview has gone.
#include "print/report/preview.h"

#include "context/context.h"
#include "pager/all_rows.h"
#include "pager/paged_list.h"
#include "platform/report/report.h"
#include "platform/text/gbk.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"
#include "platform/user32/user32.h"
#include "print/report/preview_internal.h"
#include "print/report/progress_window.h"
#include "print/report/report_build.h"
#include "print/report/report_layout.h"
#include "print/report/report_request.h"
#include "store/run.h"
#include "store/statements.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QTreeWidget>
#include <map>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

using namespace gbk::literals;

namespace print {
namespace {

constexpr int kWatchInterval = 200;  // milliseconds

// The one PreviewProgressWindow of the module, null when there is none.
QPointer<QDialog>& progressWindow() {
    static QPointer<QDialog> window;
    return window;
}

std::string& templatePathOverride() {
    static std::string path;
    return path;
}

// A run started while an earlier preview is open closes that preview first:
// the new table is built in the source the open preview shows.
void closeOpenPreview(ProgressParts& parts) {
    parts.timer()->stop();
    if (parts.preview) {
        QPrintPreviewDialog* open = parts.preview;
        open->close();
        delete open;
    }
    module::context().PreviewHandle = 0;
}

void WatchPreview() {
    module::ModuleContext& c = module::context();
    if (c.PreviewHandle != 0) FindPreviewWindow();
    if (c.PreviewHandle == 0) {
        QPointer<QDialog> window = progressWindow();
        progressWindow() = nullptr;  // a run from now on builds a new one
        if (!window) return;
        if (ProgressParts* parts = partsOf(window)) parts->timer()->stop();
        window->deleteLater();  // the tick runs inside the window's timer
    }
}

// The staff names of entries, for the staff-name column a search adds to the
// list (it is not in the result the host pages): the staff numbers by id in
// batches, each distinct number's name once. Not logged: the print reads
// what the list already showed of its listing.
std::map<std::intptr_t, std::string> staffNamesOf(const std::vector<std::intptr_t>& ids) {
    static const std::string staffNumberColumn = "职工编号"_gbk, nameField = "姓名"_gbk;
    std::map<std::intptr_t, std::string> numbers, names;
    std::map<std::string, std::string> nameOfNumber;
    constexpr std::size_t kBatch = 500;
    for (std::size_t from = 0; from < ids.size(); from += kBatch) {
        const std::vector<std::intptr_t> batch(ids.begin() + from, ids.begin() + std::min(ids.size(), from + kBatch));
        for (store::Rows rows = store::runRows(store::StaffNumbersOfEntries(batch)); rows.valid() && rows.atRow();
             rows.next())
            numbers[static_cast<std::intptr_t>(text::integerValue(rows.text("id")))] = rows.text(staffNumberColumn.c_str());
    }
    for (const auto& [id, number] : numbers) {
        if (number.empty()) continue;
        auto known = nameOfNumber.find(number);
        if (known == nameOfNumber.end())
            known = nameOfNumber.emplace(number, store::runSingle(store::StaffNameByNumber(number), nameField.c_str())).first;
        names[id] = known->second;
    }
    return names;
}

// The list's rows replaced by every entry of the schedule list's listing or
// search, in the list's order, read by the host in one statement
// (pager::fetchAllRows). A progress window with 取消 shows for a long fetch.
// False when it was cancelled or failed (a failure is said).
bool takeAllRecords(SourceList& list, QWidget* parent) {
    module::ModuleContext& c = module::context();
    const pager::PagedList* paged = c.browserPagedList.get();
    QTreeWidget* shown = c.PrintSourceList.data();
    if (!paged || !shown) return false;

    pager::ListedRows all;
    if (!pager::fetchAllRowsShowingProgress(*paged, ui::handleOf(shown), parent, "打印全部记录", "PrintAllProgress", &all))
        return false;

    // Each column of the shown list by the result column it shows; a column
    // without one (the staff names of a search) by the entry's staff.
    const int columns = ui::reportlist::columnCount(shown);
    std::vector<int> fetchedColumn(columns, -1);
    bool names = false;
    for (int k = 0; k < columns; ++k) {
        const std::string field = ui::reportlist::columnField(shown, k);
        for (std::size_t f = 0; f < all.fields.size() && !field.empty(); ++f)
            if (all.fields[f] == field) fetchedColumn[k] = int(f);
        names = names || (field.empty() && ui::reportlist::columnTitle(shown, k) == "职工名称"_gbk);
    }
    std::map<std::intptr_t, std::string> staffNames;
    if (names) {
        std::vector<std::intptr_t> ids;
        for (const auto& row : all.rows) ids.push_back(row.value);
        staffNames = staffNamesOf(ids);
    }
    list.rows.clear();
    list.rows.reserve(all.rows.size());
    for (const auto& row : all.rows) {
        std::vector<std::string> cells(columns);
        for (int k = 0; k < columns; ++k) {
            if (fetchedColumn[k] >= 0 && fetchedColumn[k] < int(row.cells.size()))
                cells[k] = row.cells[fetchedColumn[k]];
            else if (names && ui::reportlist::columnTitle(shown, k) == "职工名称"_gbk)
                cells[k] = staffNames[row.value];
        }
        list.rows.push_back(std::move(cells));
    }
    // Every entry is printed: ticks on the page shown choose nothing here.
    list.checkBoxes = false;
    list.ticked.clear();
    return true;
}

}  // namespace

void FindPreviewWindow() {
    const std::string wanted = "打印预览"_gbk;
    user32::HWND found = 0;
    for (user32::HWND window = user32::FindWindowExA(0, 0, nullptr, nullptr); window != 0;
         window = user32::FindWindowExA(0, window, nullptr, nullptr)) {
        const int length = user32::GetWindowTextLengthA(window);
        if (length < 1) continue;
        std::string title(std::size_t(length) + 1, '\0');
        const int copied = user32::GetWindowTextA(window, title.data(), length + 1);
        title.resize(std::size_t(copied));
        if (title == wanted) {
            found = window;
            break;
        }
    }
    module::context().PreviewHandle = found;
}

QDialog* currentProgressWindow() { return progressWindow(); }

void setTemplatePathForRuns(const std::string& path) { templatePathOverride() = path; }

void RunPreview(QDialog* settingsDialog) {
    module::ModuleContext& c = module::context();
    QPointer<QDialog> dialog = settingsDialog;

    // 1. The request and the list; the settings dialog hides.
    SourceList list = readSourceList(c.PrintSourceList);
    const ReportRequest request = CollectRequest(settingsDialog, list, c.FormulaColumnList);

    if (dialog) dialog->hide();

    // 2. Only a list with columns can be printed.
    if (!list.reportView) {
        ui::messageBox("非报表型列表框，不能预览"_gbk, "提示"_gbk, ui::Icon::Information);
        if (dialog) dialog->close();
        return;
    }

    // 3. The progress window, new or the hidden one of an earlier run.
    if (!progressWindow()) {
        progressWindow() = createProgressWindow();
        QObject::connect(partsOf(progressWindow())->timer(), &QTimer::timeout, [] { WatchPreview(); });
    }
    QDialog* progress = progressWindow();
    ProgressParts* parts = partsOf(progress);
    closeOpenPreview(*parts);
    progress->show();
    std::optional<ui::BusyPointer> busy;
    busy.emplace();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);  // let it paint

    // 3a. Every entry of the listing, when asked; cancelled or failed, the
    // settings dialog comes back as it was.
    if (request.allRecords && !takeAllRecords(list, progress)) {
        progress->hide();
        if (dialog) dialog->show();
        return;
    }

    // 4. The table, then its layout and page set-up; Cancel to the fit
    // question goes back to the settings.
    const std::string templatePath =
        templatePathOverride().empty() ? report::DataSource::defaultTemplatePath() : templatePathOverride();
    if (!BuildReportTable(request, list, parts->source(), parts, templatePath)) {
        if (dialog) dialog->close();
        progress->hide();
        return;
    }

    if (LayoutReport(request, parts->source(), {progress, dialog}) == LayoutOutcome::BackToSettings) {
        progress->hide();
        return;
    }

    // 5. The preview replaces the settings dialog and the progress window.
    if (dialog) dialog->close();
    progress->hide();
    parts->preview = report::openPreview(parts->source());
    busy.reset();

    // 6. The watch on the preview.
    FindPreviewWindow();
    parts->timer()->start(kWatchInterval);
}

}  // namespace print
