#include "entry/module.h"

#include "browser/browser.h"
#include "dialogs/dialogs.h"
#include "host/svc_common.h"
#include "host/trace.h"
#include "context/codes.h"
#include "context/context.h"
#include "context/notice.h"
#include "entry/texts.h"
#include "pager/paged_list.h"
#include "platform/ui/ui.h"
#include "platform/text/gbk.h"
#include "print/print.h"
#include "week/week.h"

#include <mutex>
#include <vector>

namespace module {
namespace {

using namespace gbk::literals;

// True while a BrowserWindow runs inside an open call. The module has one
// browser controller and one paged-list holder, so a second window at the
// same time (a host re-entering from the first window's loop) is refused.
bool browserWindowOpen = false;

// Runs ModuleShutDown when the library is unloaded (or the process ends). It
// is created at the end of ModuleStartUp, after every static that start-up
// touched, so it is destroyed before them and finds them alive.
struct ShutDownAtUnload {
    ~ShutDownAtUnload() { ModuleShutDown(); }
};

template <typename T>
void release(T& value) {
    T().swap(value);
}

}  // namespace

void ensureStarted() {
    static std::once_flag started;
    std::call_once(started, ModuleStartUp);
}

void ModuleStartUp() {
    ModuleContext& c = context();
    // The store and the host bindings report their faults through this box.
    setErrorNotice([](const std::string& text, const std::string& caption) {
        ui::messageBox(text, caption, ui::Icon::Error);
    });
    browser::createController();
    c.browserPagedList.reset();  // the empty holder; browser start-up puts a PagedList in it
    c.FormulaColumnList.clear();
    dialogs::createViewController();
    dialogs::createEditController();
    print::createControllers();
    static ShutDownAtUnload atUnload;
}

void ModuleShutDown() {
    ModuleContext& c = context();
    release(c.employeeNumber);
    release(c.menuNumber);
    browser::releaseController();
    c.browserPagedList.reset();
    release(c.rightsText);
    release(c.returnedModuleInfo);
    release(c.returnedInterfaceInfo);
    release(c.schemeNumber);
    release(c.currentStatement);
    release(c.previousFormulaName);
    release(c.FormulaColumnList);
    dialogs::releaseViewController();
    dialogs::releaseEditController();
    print::releaseControllers();
}

namespace {

void open(std::intptr_t connection, const std::string& employeeNumber, const std::string& menuNumber,
          std::intptr_t entryId) {
    // A caller without a QApplication gets one for the whole call: the host's
    // version check may show its own message box before the window opens.
    ui::ApplicationGuard application;
    ModuleContext& c = context();
    host::trace(codes::site::kOpenModule);  // with the employee number of the previous open
    if (browserWindowOpen) {
        if (entryId > 0 && connection == c.connection && employeeNumber == c.employeeNumber)
            browser::showEntryInOpenWindow(entryId);
        return;
    }
    c.connection = connection;
    if (connection == 0) return;
    if (host::common::versionRequirementCheck(c.connection, RequiredLibraryList()) == 0) return;
    c.employeeNumber = employeeNumber;
    c.menuNumber = menuNumber;

    browserWindowOpen = true;
    struct Reset {
        ~Reset() { browserWindowOpen = false; }
    } reset;
    browser::openBrowserWindow(entryId);
}

}  // namespace

void PrintWeek(std::intptr_t connection, const std::string& employeeNumber, const std::string& menuNumber,
               const std::vector<std::string>& extraTexts, char* resultSlot) {
    ModuleContext& c = context();
    host::trace(codes::site::kOpenModule);
    auto result = [resultSlot](week::PrintOutcome outcome) {
        if (resultSlot) *resultSlot = char('0' + int(outcome));
    };
    const std::optional<PrintWeekRequest> request = PrintWeekRequestOf(extraTexts);
    std::string why;
    week::PrintOutcome outcome = week::PrintOutcome::Failed;
    if (connection == 0 || !request) {
        why = "打印周程需要连接和七项附加参数。"_gbk;
    } else if (browserWindowOpen && connection != c.connection) {
        // The open window's connection stays its own.
        why = "日程后台管理正在另一个连接上使用，周程没有打印。"_gbk;
    } else {
        c.connection = connection;
        const std::string rights = host::common::rights(connection, employeeNumber, menuNumber);
        outcome = week::printWeekToPdf(rights, request->week, request->staffNumber, request->departmentCode,
                                       request->path, &why);
    }
    result(outcome);
    if (outcome != week::PrintOutcome::Written) ui::messageBox(why, "打印周程"_gbk, ui::Icon::Error);
}

void OpenScheduleManagement(std::intptr_t connection, const std::string& employeeNumber,
                            const std::string& menuNumber) {
    open(connection, employeeNumber, menuNumber, 0);
}

void ShowScheduleEntry(std::intptr_t connection, const std::string& employeeNumber, const std::string& menuNumber,
                       std::intptr_t entryId) {
    open(connection, employeeNumber, menuNumber, entryId);
}

}  // namespace module
