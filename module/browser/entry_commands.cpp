// View, modify and delete on the browser's schedule list. Every row of the list
// carries its entry's id as its row value; a value of 0 or less stands for no
// entry.
#include "browser/entry_commands.h"

#include "browser/browser_controller.h"
#include "dialogs/dialogs.h"
#include "dialogs/scope_dialog.h"
#include "host/svc_base.h"
#include "host/svc_common.h"
#include "host/svc_exchange.h"
#include "host/trace.h"
#include "context/codes.h"
#include "context/context.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "store/run.h"
#include "store/statements.h"
#include "week/week.h"

#include <QTreeWidget>
#include <cstdint>
#include <string>
#include <vector>

namespace browser {

using namespace gbk::literals;

namespace {

// The current row's entry id: 0 after the message when there is none.
std::intptr_t currentEntry(BrowserController& c, const char* noRowMessage) {
    QTreeWidget* list = c.scheduleList();
    const int row = list ? ui::reportlist::currentRow(list) : -1;
    if (row < 0) {
        host::message(noRowMessage);
        return 0;
    }
    const std::intptr_t id = ui::reportlist::rowValue(list, row);
    if (id <= 0) {
        host::message(codes::message::kRowWithoutEntry);
        return 0;
    }
    return id;
}

}  // namespace

void ViewEntry(BrowserController& c) {
    host::trace(codes::site::kViewEntry);
    const std::intptr_t id = currentEntry(c, codes::message::kNoRowToView);
    if (id <= 0) return;
    host::trace(codes::site::kViewEntry);
    module::context().SelectedEntryId = id;
    // The dialog reloads the list itself after a delete.
    dialogs::openViewDialog([&c] { c.ListEntries(); });
}

void ModifyEntry(BrowserController& c) {
    host::trace(codes::site::kModifyEntry);
    const std::intptr_t id = currentEntry(c, codes::message::kNoRowToModify);
    if (id <= 0) return;
    host::trace(codes::site::kModifyEntry);
    module::context().SelectedEntryId = id;
    // An entry of a recurring series: which of its entries the change is for.
    // (An entry over several days is changed as one.)
    int scope = 0;
    const host::exchange::SeriesOf series = host::exchange::seriesOf(module::context().connection, id);
    if (series.found && !series.span && (scope = dialogs::askSeriesScope(false)) == 0) return;
    // After a save the dialog has the list listed again (the listing replaces
    // the rows, or shows that it could not read them).
    dialogs::openEditDialog([&c] { c.ListEntries(); }, series, scope);
}

void DeleteCommand(BrowserController& c) {
    host::trace(codes::site::kDeleteCommand);
    QTreeWidget* list = c.scheduleList();
    if (!list || ui::reportlist::currentRow(list) < 0) {
        host::message(codes::message::kNoRowToDelete);
        return;
    }
    // One entry of a series: the series' own delete, in the scope asked (an
    // entry over several days as a whole).
    if (const std::vector<int> selected = ui::reportlist::selectedRows(list); selected.size() == 1) {
        const std::intptr_t id = ui::reportlist::rowValue(list, selected.front());
        const host::exchange::SeriesOf series = host::exchange::seriesOf(module::context().connection, id);
        if (series.found) {
            int scope = 3;
            if (series.span ? host::message(codes::message::kConfirmDelete) != host::common::kYes
                            : (scope = dialogs::askSeriesScope(true)) == 0)
                return;
            if (host::exchange::deleteSeries(module::context().connection, module::context().employeeNumber, id, scope) >=
                0) {
                c.ListEntries();
                host::message(codes::message::kDeleted);
            } else {
                host::message(codes::message::kDeleteFailed, "执行SQL语句失败！"_gbk);
            }
            return;
        }
    }
    if (host::message(codes::message::kConfirmDelete) != host::common::kYes) return;
    if (DeleteSelectedRows(c)) {
        c.ListEntries();
        host::message(codes::message::kDeleted);
    } else {
        host::message(codes::message::kDeleteFailed, "执行SQL语句失败！"_gbk);
    }
}

void newEntry(BrowserController& c) {
    const std::string staffNumber = c.currentStaffNumber();
    if (staffNumber.empty()) {
        ui::messageBox("请先在职工列表中选择要新增日程的职工。"_gbk, "提示"_gbk, ui::Icon::Information);
        return;
    }
    dialogs::openNewEntryDialog(staffNumber, [&c](std::intptr_t id, const QDate& day) { c.showDay(day, id); });
}

void openWeekView(BrowserController& c) {
    const std::string staffNumber = c.currentStaffNumber();
    QTreeWidget* staff = c.staffList();
    if (staffNumber.empty() || !staff) {
        ui::messageBox("请先在职工列表中选择要查看周视图的职工。"_gbk, "提示"_gbk, ui::Icon::Information);
        return;
    }
    const std::string name = ui::reportlist::cellText(staff, ui::reportlist::currentRow(staff), 0);
    week::openPersonWeek(staffNumber, name, module::context().serverTime.now().date());
    // The week window may have deleted an entry the list shows.
    c.listAgain();
}

void openDepartmentWeek(BrowserController& c) {
    QTreeWidget* tree = c.departmentTree();
    QTreeWidget* staff = c.staffList();
    const int chosen = tree ? ui::treeview::selectedIndex(tree) : -1;
    if (chosen < 0 || !staff) {
        ui::messageBox("请先在职工部门中选择要查看部门周程的部门。"_gbk, "提示"_gbk, ui::Icon::Information);
        return;
    }
    std::vector<week::StaffRecord> records;
    const int rows = ui::reportlist::rowCount(staff);
    records.reserve(std::size_t(std::max(0, rows)));
    for (int row = 0; row < rows; ++row)
        records.push_back({ui::reportlist::rowValue(staff, row), ui::reportlist::cellText(staff, row, 0)});
    week::openDepartmentWeek(ui::treeview::itemText(tree, chosen), records, module::context().serverTime.now().date());
    // The week window may have deleted an entry the list shows.
    c.listAgain();
}

bool DeleteSelectedRows(BrowserController& c) {
    host::trace(codes::site::kDeleteSelectedRows);
    ui::BusyPointer busy;
    const std::intptr_t connection = module::context().connection;

    std::vector<std::intptr_t> ids;
    if (QTreeWidget* list = c.scheduleList())
        for (int row : ui::reportlist::selectedRows(list)) ids.push_back(ui::reportlist::rowValue(list, row));
    // No selected row gives the empty statement, which fails.
    const std::string statement = store::DeleteSelected(ids);

    // Each step must succeed or nothing of the delete stays: the log row is
    // written inside the transaction and commits with the delete, so no delete
    // is committed without it; a delete the server rolled back (a deadlock, a
    // lost connection) is never reported as done. Nothing runs outside a
    // transaction that did not begin.
    if (host::base::beginTransaction(connection, store::kTableEntries) && store::runDirectChange(statement) &&
        store::logStatement(store::kLogDeleteOk, store::kTableEntries, statement) &&
        host::base::commitTransaction(connection, store::kTableEntries))
        return true;
    // The failure is logged after the rollback so that the rollback does not
    // take the log row with it.
    host::base::rollbackTransaction(connection, store::kTableEntries);
    store::logStatement(store::kLogDeleteFailed, store::kTableEntries, statement);
    return false;
}

}  // namespace browser
