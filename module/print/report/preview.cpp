// The preview run: settings to report table to the open preview, and the
// timer that ends the PreviewProgressWindow once the preview has gone.
#include "print/report/preview.h"

#include "context/context.h"
#include "platform/report/report.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "platform/user32/user32.h"
#include "print/report/preview_internal.h"
#include "print/report/progress_window.h"
#include "print/report/report_build.h"
#include "print/report/report_layout.h"
#include "print/report/report_request.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QPrintPreviewDialog>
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
    const SourceList list = ReadSourceList(c.PrintSourceList);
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
