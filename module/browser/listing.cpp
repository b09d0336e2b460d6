// Listing a staff member's entries by year, month or day, the day box, the
// search over all entries and the staff-name column of a search result.
#include "browser/browser_controller.h"
#include "forms/stored_forms.h"
#include "host/trace.h"
#include "context/codes.h"
#include "context/context.h"
#include "pager/paged_list.h"
#include "platform/text/gbk.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"
#include "store/escape.h"
#include "store/run.h"
#include "store/statements.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace browser {
namespace {

using namespace gbk::literals;


bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int month, int year) {
    switch (month) {
        case 2: return isLeapYear(year) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        default: return 31;
    }
}

// True when the listing was read (the host has said why when it was not).
bool refreshPagedList(const std::string& statement) {
    module::ModuleContext& c = module::context();
    return c.browserPagedList &&
           c.browserPagedList->Refresh(c.connection, c.schemeNumber, statement, 1, c.employeeNumber);
}

void showStaffError() { ui::messageBox("取职工日程信息错误"_gbk, "错误"_gbk, ui::Icon::Error); }

}  // namespace

void BrowserController::DateFilterChanged() {
    host::trace(codes::site::kDateFilterChanged);
    FillDayBox();
    ListEntries();
}

void BrowserController::FillDayBox() {
    host::trace(codes::site::kFillDayBox);
    if (!dayBox_) return;
    ui::combo::clear(dayBox_);
    ui::combo::addItem(dayBox_, "全月"_gbk);
    const int month = ui::combo::currentIndex(monthBox_);
    if (month >= 1) {
        const int year = yearBox_->value();
        const int days = daysInMonth(month, year);
        for (int day = 1; day <= days; ++day) ui::combo::addItem(dayBox_, std::to_string(day) + "日"_gbk);
    }
    ui::combo::setCurrentIndex(dayBox_, 0);
}

void BrowserController::ListEntries() {
    host::trace(codes::site::kListEntries);
    if (!scheduleList_) return;
    ui::BusyPointer busy;
    module::ModuleContext& c = module::context();
    pager::PagedList* paged = c.browserPagedList.get();
    // The rows are replaced when the new page arrives (in place, only the
    // list's rows repainted), not emptied before. A listing that stops on
    // the way leaves no rows of the last choice under the new one: the strip
    // then says it could not be read, and the choice stays.
    auto failed = [&] {
        c.currentStatement.clear();
        searchListed_ = false;
        if (paged) paged->ShowFailed();
    };

    const int row = ui::reportlist::currentRow(staffList_);
    if (row < 0) {
        // No staff member chosen: nothing to list.
        ui::reportlist::clearRows(scheduleList_);
        if (paged) paged->ShowEmpty();
        return;
    }
    const std::intptr_t staffId = ui::reportlist::rowValue(staffList_, row);
    if (staffId == 0) {
        failed();
        showStaffError();
        return;
    }

    store::Rows rows = store::runDirect(store::StaffNumberById(staffId));
    // No result (the host has said why): stop. A result without a row reads
    // as an empty staff number.
    if (!rows.valid()) {
        failed();
        return;
    }
    const std::string staffNumber = rows.atRow() ? rows.text("员工编号"_gbk.c_str()) : std::string();
    if (staffNumber.empty()) {
        failed();
        showStaffError();
        return;
    }

    const std::string year = std::to_string(yearBox_->value());
    const int month = ui::combo::currentIndex(monthBox_);
    const int day = ui::combo::currentIndex(dayBox_);
    std::string statement;
    if (month <= 0)
        statement = store::ListByYear(year, staffNumber);
    else if (day <= 0)
        statement = store::ListByMonth(year, month, staffNumber);
    else
        statement = store::ListByDay(year, month, day, staffNumber);

    const bool listed = refreshPagedList(statement);
    c.currentStatement = statement;
    searchListed_ = false;
    // A refresh that stopped before asking the host (a missing part, said)
    // leaves the strip as it was: the failed state still holds.
    if (!listed && paged && !paged->failed()) paged->ShowFailed();
}

void BrowserController::Search() {
    host::trace(codes::site::kSearch);
    if (!searchBox_) return;
    ui::BusyPointer busy;  // the search and its staff names wait on the server
    const std::string text = ui::text(searchBox_);
    const store::EscapedText escaped = store::EscapeSqlText(text);

    host::trace(codes::site::kSearch);
    std::string statement;
    if (text.empty())
        statement = store::SearchAll();
    else if (fuzzyBox_->isChecked())
        statement = store::SearchFuzzy(escaped);
    else
        statement = store::SearchExact(escaped);

    const bool listed = refreshPagedList(statement);
    host::trace(codes::site::kSearch);
    module::context().currentStatement = statement;
    searchListed_ = true;
    // A search that could not be read (the host has said why) shows the
    // failed state, not the rows of what was listed before, and adds no
    // name column.
    if (!listed) {
        pager::PagedList* paged = module::context().browserPagedList.get();
        if (paged && !paged->failed()) paged->ShowFailed();
        return;
    }
    FillStaffNameColumn();
}

std::string BrowserController::currentStaffNumber() {
    const int row = staffList_ ? ui::reportlist::currentRow(staffList_) : -1;
    const std::intptr_t staffId = row < 0 ? 0 : ui::reportlist::rowValue(staffList_, row);
    if (staffId == 0) return std::string();
    store::Rows rows = store::runDirect(store::StaffNumberById(staffId));
    return rows.valid() && rows.atRow() ? rows.text("员工编号"_gbk.c_str()) : std::string();
}

void BrowserController::showDay(const QDate& day, std::intptr_t id) {
    if (!scheduleList_ || !yearBox_ || !monthBox_ || !day.isValid()) return;
    if (day.year() < yearBox_->minimum() || day.year() > yearBox_->maximum()) return;
    // The month as a user's choice of it would list it.
    ui::combo::setCurrentIndex(monthBox_, day.month());
    presetYear(day.year());
    pager::PagedList* paged = module::context().browserPagedList.get();
    static const std::string dateField = "日志日期"_gbk;
    auto wanted = [&](int row) {
        if (id > 0) return ui::reportlist::rowValue(scheduleList_, row) == id;
        for (int k = 0; k < ui::reportlist::columnCount(scheduleList_); ++k)
            if (ui::reportlist::columnField(scheduleList_, k) == dateField)
                return forms::readQDate(ui::reportlist::cellText(scheduleList_, row, k)) == day;
        return false;
    };
    for (int turn = 0; paged && turn <= paged->pageCount(); ++turn) {
        for (int row = 0; row < ui::reportlist::rowCount(scheduleList_); ++row)
            if (wanted(row)) {
                ui::reportlist::setCurrentRow(scheduleList_, row);
                scheduleList_->scrollToItem(scheduleList_->topLevelItem(row));
                return;
            }
        if (paged->currentPage() >= paged->pageCount()) return;
        paged->NextPage();
        if (!paged->lastPageRead()) return;  // the host has said why
    }
}

void BrowserController::showEntry(std::intptr_t id) {
    if (!staffList_ || !departmentTree_ || id <= 0) return;
    std::string staffNumber, date;
    {
        store::Rows rows = store::runDirect(store::ViewLoad(id));
        if (!rows.valid() || !rows.atRow()) return;  // deleted meanwhile: the window stays as it is
        staffNumber = rows.text("职工编号"_gbk.c_str());
        date = rows.text("日志日期"_gbk.c_str());
    }
    const QDate day = forms::readQDate(date);
    if (!day.isValid()) return;
    std::intptr_t staffId = 0;
    {
        store::Rows rows = store::runDirect(store::StaffRecordByNumber(staffNumber));
        if (rows.valid() && rows.atRow()) staffId = rows.integer("id");
    }
    if (staffId <= 0) return;
    auto rowOf = [&] {
        for (int row = 0; row < ui::reportlist::rowCount(staffList_); ++row)
            if (ui::reportlist::rowValue(staffList_, row) == staffId) return row;
        return -1;
    };
    int row = rowOf();
    if (row < 0) {
        // Item 0 of the tree stands for all staff.
        if (ui::treeview::selectedIndex(departmentTree_) == 0)
            FillStaffList();
        else
            ui::treeview::select(departmentTree_, 0);
        row = rowOf();
    }
    if (row < 0) return;
    // Choosing the staff member lists them, as a user's choice does.
    if (ui::reportlist::currentRow(staffList_) != row) ui::reportlist::setCurrentRow(staffList_, row);
    staffList_->scrollToItem(staffList_->topLevelItem(row));
    showDay(day, id);
}

void BrowserController::showToday() {
    showDay(module::context().serverTime.now().date(), 0);
}

void BrowserController::sortByColumn(int column) {
    pager::PagedList* paged = module::context().browserPagedList.get();
    if (!scheduleList_ || !paged || paged->pageCount() <= 0) return;
    // Only a column the host filled from the result can be sorted (not the
    // staff names a search adds).
    if (ui::reportlist::columnField(scheduleList_, column).empty()) return;
    static const std::string nameTitle = "职工名称"_gbk;
    const bool named = ui::reportlist::columnCount(scheduleList_) > 1 &&
                       ui::reportlist::columnField(scheduleList_, 1).empty() &&
                       ui::reportlist::columnTitle(scheduleList_, 1) == nameTitle;
    const ui::reportlist::SortOrder now = ui::reportlist::sortOrder(scheduleList_);
    ui::reportlist::setSortOrder(scheduleList_, {column, now.column == column && !now.descending});
    paged->FirstPage();
    // Not read (the host has said why): the rows are as they were, and so is
    // the order their heading shows.
    if (!paged->lastPageRead()) {
        ui::reportlist::setSortOrder(scheduleList_, now);
        return;
    }
    // The refill took the search's name column away: the new page 1 gets it again.
    if (named && paged->pageCount() > 0) FillStaffNameColumn();
}

void BrowserController::FillStaffNameColumn() {
    static const std::string staffNumberColumn = "职工编号"_gbk, nameField = "姓名"_gbk;
    module::ModuleContext& c = module::context();
    host::trace(codes::site::kFillStaffNameColumn);
    if (!scheduleList_) return;
    ui::reportlist::insertColumn(scheduleList_, 1, "职工名称"_gbk, 70);

    // Only the rows the list shows (page 1) are named, each by its own id:
    // the host orders the page, so the list's rows are not the first rows of
    // the statement. The change log still records the listing's own
    // statement. The log rows (the listing's statement, then each lookup) are
    // written together at the end: one commit instead of one a row, which on
    // a cluster is a replication round each.
    const int shown = ui::reportlist::rowCount(scheduleList_);
    std::vector<std::intptr_t> ids;
    for (int k = 0; k < shown; ++k) ids.push_back(ui::reportlist::rowValue(scheduleList_, k));
    std::map<std::intptr_t, std::string> staffOf;
    if (!ids.empty()) {
        store::Rows rows = store::runRows(store::StaffNumbersOfEntries(ids));
        for (; rows.valid() && rows.atRow(); rows.next())
            staffOf[static_cast<std::intptr_t>(text::integerValue(rows.text("id")))] = rows.text(staffNumberColumn.c_str());
    }
    std::vector<store::LoggedStatement> logged{{store::kTableEntries, c.currentStatement}};
    host::trace(codes::site::kStartBrowser);
    for (int k = 0; k < shown; ++k) {
        const std::string& staffNumber = staffOf[ids[k]];
        std::string name;
        if (!staffNumber.empty()) {
            std::string statement = store::StaffNameByNumber(staffNumber);
            name = store::runSingle(statement, nameField.c_str());
            host::trace(codes::site::kFillStaffNameColumn);
            logged.push_back({store::kTableStaffAfterSearch, std::move(statement)});
        }
        ui::reportlist::setCellText(scheduleList_, k, 1, name);
    }
    store::logStatements(store::kLogQuery, logged);
}

}  // namespace browser
