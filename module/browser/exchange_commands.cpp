/*
 * Runs the browser's export, import and sync-settings commands. Each one first traces its call,
 * then stops early with a message when a right or a needed choice is missing. Import and sync take
 * the staff member from chosenStaff; export instead collects entry ids from the schedule list, or
 * from the whole paged listing, and uses the staff name only to suggest a file name. Reading and
 * writing the files is left to host::exchange, and the sync account to a dialog.
 */
#include "browser/exchange_commands.h"

#include "browser/browser_controller.h"
#include "browser/internal.h"
#include "context/codes.h"
#include "context/context.h"
#include "host/svc_common.h"
#include "host/svc_exchange.h"
#include "dialogs/sync_dialog.h"
#include "host/trace.h"
#include "pager/all_rows.h"
#include "pager/paged_list.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "store/run.h"
#include "store/statements.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTreeWidget>

#include <string>

namespace browser {

using namespace gbk::literals;

namespace {}  // namespace

// Reads the number from the database by the row's id and the name from the row's first cell. The
// early returns leave both empty, so callers can test the number alone for "nobody chosen".
ChosenStaff chosenStaff(BrowserController& c) {
    ChosenStaff staff;
    QTreeWidget* list = c.staffList();
    const int row = list ? ui::reportlist::currentRow(list) : -1;
    if (row < 0) return staff;
    const std::intptr_t id = ui::reportlist::rowValue(list, row);
    if (id == 0) return staff;
    store::Rows rows = store::runDirect(store::StaffNumberById(id));
    // Returning before the name is set keeps a failed lookup from giving a name without a number.
    if (!rows.valid() || !rows.atRow()) return staff;
    staff.number = rows.text("员工编号"_gbk.c_str());
    staff.name = ui::reportlist::cellText(list, row, 0);
    return staff;
}

namespace {

// "王建国 2026年12月": who and which year or month the list shows.
std::string listedName(BrowserController& c) {
    std::string name = chosenStaff(c).name;
    if (name.empty()) name = "日程"_gbk;
    if (c.yearBox()) {
        name += " "_gbk + std::to_string(c.yearBox()->value()) + "年"_gbk;
        // Index 0 of the month box stands for the whole year, as in ListEntries, so 2026 with
        // index 0 gives "2026年" and with index 12 "2026年12月". The day box is not read: a single
        // day's listing gets its month's name.
        const int month = c.monthBox() ? ui::combo::currentIndex(c.monthBox()) : 0;
        if (month >= 1) name += std::to_string(month) + "月"_gbk;
    }
    return name;
}

// Every entry of the listing or search, in the list's order, read by the
// host in one statement; only the ids are kept. A progress window with 取消
// shows for a long one. False when cancelled or failed (a failure is said).
bool allListedIds(BrowserController& c, std::string* ids) {
    const pager::PagedList* paged = module::context().browserPagedList.get();
    if (!paged || !c.scheduleList()) return false;
    pager::ListedRows headings;
    // Collected apart from the caller's string, which is replaced only after a complete read; a
    // cancelled read leaves it untouched.
    std::string read;
    if (!pager::readAllRowsShowingProgress(*paged, ui::handleOf(c.scheduleList()), c.window(), "导出",
                                           "ExportAllProgress", &headings, [&](const pager::RowsPage& page) {
                                               for (int r = 0; r < page.rows; ++r) {
                                                   // Only positive values are entry ids: 12, 0, 15
                                                   // becomes "12,15".
                                                   if (page.values[r] <= 0) continue;
                                                   if (!read.empty()) read += ',';
                                                   read += std::to_string(page.values[r]);
                                               }
                                               return true;
                                           }))
        return false;
    *ids = std::move(read);
    return true;
}

// The user's documents folder when it exists, else the home folder: a file
// dialog starts in a folder that is there.
std::string documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    return gbk::fromQString(QDir::toNativeSeparators(folder));
}

}  // namespace

void exportListed(BrowserController& c) {
    module::ModuleContext& context = module::context();
    host::trace(codes::site::kExportListed);
    if (!hasRight(codes::right::kPrint)) {
        if (c.toolBar()) c.toolBar()->setButtonState(kExportButton, 8);
        host::message(codes::message::kNoRight);
        return;
    }
    QTreeWidget* list = c.scheduleList();
    // Starts as the ids of the page on screen. They are the final answer when the listing has one
    // page or the user picks 否, and are replaced when the user picks 是.
    std::string ids;
    const int rows = list ? ui::reportlist::rowCount(list) : 0;
    for (int row = 0; row < rows; ++row) {
        const std::intptr_t id = ui::reportlist::rowValue(list, row);
        if (id <= 0) continue;
        if (!ids.empty()) ids += ',';
        ids += std::to_string(id);
    }
    if (ids.empty()) {
        ui::messageBox("列表中没有可以导出的日程。"_gbk, "提示"_gbk, ui::Icon::Information);
        return;
    }
    // A listing of more than the page shown: all of it, or the page.
    const pager::PagedList* paged = context.browserPagedList.get();
    // With 120 records and 50 rows shown the user is asked; with 50 of 50 the page is already
    // everything.
    if (paged && paged->recordTotal() > rows) {
        const int answer = ui::messageBox("当前列表共有 "_gbk + std::to_string(paged->recordTotal()) +
                                              " 条日程。导出全部吗？\n选“是”导出全部，选“否”只导出本页的 "_gbk +
                                              std::to_string(rows) + " 条。"_gbk,
                                          "询问"_gbk, ui::Icon::Question, ui::Buttons::YesNoCancel);
        if (answer == ui::kCancel) return;
        // A false result ends the export without a further message, since the user cancelled or
        // has been told of the failure.
        if (answer == ui::kYes && !allListedIds(c, &ids)) return;
    }
    const std::string name = listedName(c);
    const std::string file =
        ui::chooseFile(ui::FileChoice::Save, "导出日程"_gbk, documentsFolder() + "/" + name + ".xlsx",
                       "Excel 工作簿 (*.xlsx);;CSV 逗号分隔 (*.csv);;iCalendar 日历 (*.ics)"_gbk);
    if (file.empty()) return;
    host::exchange::exportEntries(context.connection, context.employeeNumber, file, ids, name);
}

void importCalendar(BrowserController& c) {
    module::ModuleContext& context = module::context();
    host::trace(codes::site::kImportCalendar);
    if (!hasRight(codes::right::kUse)) {
        host::message(codes::message::kNoRight);
        return;
    }
    const ChosenStaff staff = chosenStaff(c);
    if (staff.number.empty()) {
        ui::messageBox("请先在职工列表中选择要导入日程的职工。"_gbk, "提示"_gbk, ui::Icon::Information);
        return;
    }
    // The staff member was read before the dialog opens, so the import goes to the person its
    // title names.
    const std::string file = ui::chooseFile(ui::FileChoice::Open, "把日历导入 "_gbk + staff.name + " 的日程"_gbk,
                                            documentsFolder() + "/", "iCalendar 日历 (*.ics);;所有文件 (*)"_gbk);
    if (file.empty()) return;
    // Lists again only when the host returns more than 0. ListEntries goes by the chosen staff
    // member and the date boxes, so a search result on screen gives way to that listing.
    if (host::exchange::importCalendar(context.connection, context.employeeNumber, staff.number, file) > 0)
        c.ListEntries();
}

void syncSettings(BrowserController& c) {
    module::ModuleContext& context = module::context();
    host::trace(codes::site::kSyncSettings);
    // The choice is read before the rights, because the rights needed depend on whose schedule it
    // is.
    const ChosenStaff staff = chosenStaff(c);
    if (staff.number.empty()) {
        ui::messageBox("请先在职工列表中选择要同步日程的职工。"_gbk, "提示"_gbk, ui::Icon::Information);
        return;
    }
    // As oa-host --sync: "02" for one's own schedule, "04" as well for another's.
    const bool own = staff.number == context.employeeNumber;
    if (!hasRight(codes::right::kUse) || (!own && !hasRight(codes::right::kPrint))) {
        host::message(codes::message::kNoRight);
        return;
    }
    dialogs::openSyncSettings(staff.number, staff.name, context.employeeNumber);
}

}  // namespace browser
