/*
 * Keeps the paging state of one listing and draws it on a strip of buttons, labels and a jump
 * list. Bind stores the control handles and has to come first, because loadPage passes the report
 * list's handle to the host. Refresh and Reload share one routine that stores the listing, loads
 * page 1 and fills the jump list. The paging commands load a page through loadPage, move
 * currentPage_ only when that succeeds, and end in ShowState, which redraws the strip from the
 * fields alone and the row count of the list.
 */
#include "pager/paged_list.h"

#include "host/svc_base.h"
#include "host/svc_common.h"
#include "host/svc_pick.h"
#include "context/codes.h"
#include "platform/text/gbk.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"
#include "platform/user32/user32.h"
#include "store/run.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace pager {

namespace {

constexpr const char* kBind = "001_pagerlib_1001_001";
constexpr const char* kRefresh = "001_pagerlib_1001_002";  // also CountRecords
constexpr const char* kShowState = "001_pagerlib_1001_004";
constexpr const char* kCurrentStatement = "001_pagerlib_1001_005";
constexpr const char* kFirstPage = "001_pagerlib_1001_006";
constexpr const char* kLastPage = "001_pagerlib_1001_007";
constexpr const char* kPreviousPage = "001_pagerlib_1001_008";
constexpr const char* kNextPage = "001_pagerlib_1001_009";
constexpr const char* kJumpToSelectedPage = "001_pagerlib_1001_010";

void trace(const char* siteCode) { host::base::componentErrorReport(siteCode); }

bool isLabel(std::intptr_t handle) {
    return ui::isLive(handle, ui::Kind::Label) || ui::isLive(handle, ui::Kind::TransparentLabel);
}

// The controls belong to the owning window and may be gone by the time the
// component is used again, so each is looked up as a live control on use.
void setEnabled(std::intptr_t button, bool enabled) {
    if (QWidget* w = ui::liveControl(button, ui::Kind::ImageButton)) w->setEnabled(enabled);
}

void setLabel(std::intptr_t label, const std::string& text) {
    if (!isLabel(label)) return;
    if (QWidget* w = ui::liveControl(label)) ui::setText(w, text);
}

user32::LRESULT sendText(std::intptr_t combo, unsigned message, const std::string& text) {
    // The -1 is the entry to start after, so CB_FINDSTRINGEXACT searches from the first entry.
    return user32::SendMessageA(combo, message, -1, reinterpret_cast<user32::LPARAM>(text.c_str()));
}

}  // namespace

PagedList::PagedList() = default;
// A copy holds the same control handles, not new controls, so both objects would draw on one
// strip. refresh uses such a copy as its snapshot.
PagedList::PagedList(const PagedList&) = default;
PagedList& PagedList::operator=(const PagedList&) = default;

PagedList::~PagedList() {
    pageCount_ = 0;
    currentPage_ = 0;
    recordTotal_ = 0;
    connection_ = 0;
    countFlag_ = 0;
    schemeNumber_.clear();
    statement_.clear();
    // The texts are released by their own destructors.
}

void PagedList::Bind(std::intptr_t firstButton, std::intptr_t lastButton, std::intptr_t previousButton,
                     std::intptr_t nextButton, std::intptr_t jumpCombo, std::intptr_t rowLabel,
                     std::intptr_t pageLabel, std::intptr_t reportList) {
    trace(kBind);
    const bool ok = ui::isLive(firstButton, ui::Kind::ImageButton) && ui::isLive(lastButton, ui::Kind::ImageButton) &&
                    ui::isLive(previousButton, ui::Kind::ImageButton) &&
                    ui::isLive(nextButton, ui::Kind::ImageButton) && ui::isLive(jumpCombo, ui::Kind::ComboBox) &&
                    isLabel(rowLabel) && isLabel(pageLabel) && ui::isLive(reportList, ui::Kind::ReportList);
    // One wrong handle rejects the whole set, and an earlier binding stays in force.
    if (!ok) return;
    firstButton_ = firstButton;
    lastButton_ = lastButton;
    previousButton_ = previousButton;
    nextButton_ = nextButton;
    jumpCombo_ = jumpCombo;
    rowLabel_ = rowLabel;
    pageLabel_ = pageLabel;
    reportList_ = reportList;
    // Before the first listing pageCount_ is 0, so this puts the strip into its "0/0" state with
    // the buttons disabled.
    ShowState();
}

bool PagedList::Refresh(std::intptr_t connection, const std::string& schemeNumber, const std::string& statement,
                        int countFlag, const std::string& employeeNumber) {
    return refresh(connection, schemeNumber, statement, countFlag, employeeNumber, false);
}

bool PagedList::Reload(std::intptr_t connection, const std::string& schemeNumber, const std::string& statement,
                       int countFlag, const std::string& employeeNumber) {
    return refresh(connection, schemeNumber, statement, countFlag, employeeNumber, true);
}

bool PagedList::refresh(std::intptr_t connection, const std::string& schemeNumber, const std::string& statement,
                        int countFlag, const std::string& employeeNumber, bool keepOnFailure) {
    trace(kRefresh);
    // The first missing item decides the message: with neither connection nor statement, only
    // kNoConnection is shown. This return comes before any field changes, so the listing on screen
    // stays usable for Refresh as well as Reload.
    const char* missing = connection == 0          ? codes::message::kNoConnection
                          : schemeNumber.empty()   ? codes::message::kNoScheme
                          : statement.empty()      ? codes::message::kNoStatement
                                                   : nullptr;
    if (missing) {
        host::common::messageBox(connection, missing, "");
        trace(kRefresh);
        return false;
    }
    // The statement may hold escaped user text, which is only sound on a GBK
    // connection; the check shows its own message once per connection.
    if (!store::connectionIsGbk(connection)) return false;

    std::optional<PagedList> before;
    // The snapshot has to be taken before the assignments below, or a failed Reload would restore
    // the new listing's values instead of those on screen.
    if (keepOnFailure) before = *this;
    connection_ = connection;
    schemeNumber_ = schemeNumber;
    statement_ = statement;
    countFlag_ = countFlag;
    employeeNumber_ = employeeNumber;

    // A new listing comes in the host's date order: no heading sorts it.
    auto* list = qobject_cast<QTreeWidget*>(ui::liveControl(reportList_, ui::Kind::ReportList));
    const ui::reportlist::SortOrder sorted = list ? ui::reportlist::sortOrder(list) : ui::reportlist::SortOrder{};
    // Cleared before loadPage, not after, because the host orders the page it fetches by the
    // list's sort indicator.
    if (list) ui::reportlist::setSortOrder(list, {});

    // The host leaves the rows as they were when it cannot read the page.
    if (!loadPage(1, countFlag_)) {
        if (before) {
            *this = *before;
            // The snapshot brought back the earlier value of this flag, so the failure is recorded
            // again after the restore.
            lastPageRead_ = false;
            // The sort order lives in the list control and is not part of the snapshot, so it is
            // put back separately.
            if (list) ui::reportlist::setSortOrder(list, sorted);
            ShowState();
        } else {
            ShowFailed();
        }
        return false;
    }
    failed_ = false;
    if (countFlag_ == 1) CountRecords();
    if (pageCount_ < 1) {
        currentPage_ = 0;
    } else {
        currentPage_ = 1;
        // One refill in one step, not one signal or one combo-box message per
        // page: a result of 1,000,000 rows has 50,000 pages. The items are
        // those CB_RESETCONTENT and one CB_ADDSTRING per page would give,
        // each page number made when it is read rather than stored.
        // ShowState then selects the entry as usual.
        auto* box = qobject_cast<QComboBox*>(ui::liveControl(jumpCombo_, ui::Kind::ComboBox));
        // Keeps the combo box silent while its entries are replaced. The block ends with this
        // branch, before ShowState selects the entry.
        QSignalBlocker quiet(box);
        ui::combo::setPageNumbers(box, pageCount_);
    }
    ShowState();
    return true;
}

// Counts with the stored connection, scheme and statement and changes only recordTotal_; the row
// label follows at the next ShowState.
void PagedList::CountRecords() {
    trace(kRefresh);
    if (connection_ > 0 && !schemeNumber_.empty() && !statement_.empty()) {
        ui::BusyPointer busy;
        recordTotal_ = host::pick::recordTotal(connection_, statement_, schemeNumber_);
        // The host's failure value must not reach the row label, which prints recordTotal_ as it
        // stands.
        if (recordTotal_ == -1) recordTotal_ = 0;
    } else {
        recordTotal_ = 0;
    }
}

void PagedList::ShowState() {
    trace(kShowState);
    int rows = 0;
    if (auto* list = qobject_cast<QTreeWidget*>(ui::liveControl(reportList_, ui::Kind::ReportList)))
        rows = ui::reportlist::rowCount(list);

    // Tested before the page count, since a failed listing also has pageCount_ 0 and would
    // otherwise read "0/0" like an empty one.
    if (failed_) {
        user32::SendMessageA(jumpCombo_, user32::CB_RESETCONTENT, 0, 0);
        setLabel(pageLabel_, failedText());
        setLabel(rowLabel_, failedText());
        for (std::intptr_t b : {firstButton_, previousButton_, nextButton_, lastButton_}) setEnabled(b, false);
        return;
    }
    if (pageCount_ <= 0) {
        user32::SendMessageA(jumpCombo_, user32::CB_RESETCONTENT, 0, 0);
        // The single entry "0" is a placeholder, which JumpToSelectedPage ignores.
        user32::SendMessageA(jumpCombo_, user32::CB_ADDSTRING, 0, reinterpret_cast<user32::LPARAM>("0"));
        user32::SendMessageA(jumpCombo_, user32::CB_SETCURSEL, 0, 0);
        setLabel(pageLabel_, "0/0");
        setLabel(rowLabel_, "0/0");
        for (std::intptr_t b : {firstButton_, previousButton_, nextButton_, lastButton_}) setEnabled(b, false);
        return;
    }

    const std::string page = pageCount_ == 1 ? std::string("1") : std::to_string(currentPage_);
    // The exact search keeps page 1 from matching entry 10. Without a match the index is -1, and
    // CB_SETCURSEL then clears the selection.
    const user32::LRESULT index = sendText(jumpCombo_, user32::CB_FINDSTRINGEXACT, page);
    user32::SendMessageA(jumpCombo_, user32::CB_SETCURSEL, index, 0);

    if (pageCount_ == 1) {
        setLabel(pageLabel_, "1/1");
        // On a single page the rows in the list are the whole result, so recordTotal_ is not
        // needed here.
        setLabel(rowLabel_, std::to_string(rows) + "/" + std::to_string(rows));
        for (std::intptr_t b : {firstButton_, previousButton_, nextButton_, lastButton_}) setEnabled(b, false);
        return;
    }

    // For example, page 3 of 5 with 20 rows in the list and 93 counted gives "3/5" and "20/93"
    // with all four buttons enabled; on page 1 the first and previous buttons are disabled.
    setLabel(pageLabel_, std::to_string(currentPage_) + "/" + std::to_string(pageCount_));
    setLabel(rowLabel_, std::to_string(rows) + "/" + std::to_string(recordTotal_));
    const bool atFirst = currentPage_ == 1;
    const bool atLast = currentPage_ == pageCount_;
    setEnabled(firstButton_, !atFirst);
    setEnabled(previousButton_, !atFirst);
    setEnabled(nextButton_, !atLast);
    setEnabled(lastButton_, !atLast);
}

// A page the host could not read leaves the page shown, its rows and the
// strip as they were (the host has said why): the listing is the same one.
void PagedList::FirstPage() {
    trace(kFirstPage);
    if (loadPage(1, 1)) {
        if (pageCount_ > 0) {
            currentPage_ = 1;
            // The only paging command that counts the rows again; the others keep the total
            // already held.
            CountRecords();
        } else {
            currentPage_ = 0;
        }
    }
    ShowState();
}

void PagedList::LastPage() {
    trace(kLastPage);
    if (loadPage(pageCount_, 1)) currentPage_ = pageCount_ >= 1 ? pageCount_ : 0;
    ShowState();
}

void PagedList::PreviousPage() {
    trace(kPreviousPage);
    // Expects a current page above 1, which ShowState maintains for the button by disabling it on
    // page 1. The number moves only after the load, so a failed load leaves the labels matching
    // the rows.
    if (loadPage(currentPage_ - 1, 1)) --currentPage_;
    ShowState();
}

void PagedList::NextPage() {
    trace(kNextPage);
    if (loadPage(currentPage_ + 1, 1)) ++currentPage_;
    ShowState();
}

void PagedList::JumpToSelectedPage() {
    trace(kJumpToSelectedPage);
    auto* combo = qobject_cast<QComboBox*>(ui::liveControl(jumpCombo_, ui::Kind::ComboBox));
    if (!combo) return;
    const int selected = ui::combo::currentIndex(combo);
    if (selected < 0) return;  // no entry chosen
    const std::string text = ui::combo::itemText(combo, selected);
    if (text == "0") return;
    const double number = std::trunc(text::numberValue(text));
    // Checked while still a double, because converting a value outside the int range is undefined.
    // The jump list is not refilled while paging, so if it was filled for 6 pages and the host now
    // reports 5, choosing 6 loads nothing.
    if (number < 0 || number > pageCount_) return;
    if (loadPage(static_cast<int>(number), 1)) currentPage_ = static_cast<int>(number);
    ShowState();
}

std::string PagedList::CurrentStatement() const {
    trace(kCurrentStatement);
    return statement_;
}

void PagedList::ShowEmpty() {
    pageCount_ = 0;
    currentPage_ = 0;
    recordTotal_ = 0;
    // Without this a listing that had failed before would still be drawn with the failure text.
    failed_ = false;
    ShowState();
}

void PagedList::ShowFailed() {
    if (auto* list = qobject_cast<QTreeWidget*>(ui::liveControl(reportList_, ui::Kind::ReportList)))
        ui::reportlist::clearRows(list);
    pageCount_ = 0;
    currentPage_ = 0;
    recordTotal_ = 0;
    // With no statement CountRecords yields 0 and fetchAllRows returns false.
    statement_.clear();
    failed_ = true;
    ShowState();
}

const std::string& PagedList::failedText() {
    // Converted once and kept for the life of the program, so the returned reference stays valid.
    static const std::string text = gbk::fromUtf8("未能读取");
    return text;
}

// Asks the host to fill the list and takes over the page count it reports, which may therefore
// change during paging. A count of 0 is a successful read of an empty result; only a negative one
// is a failure. currentPage_ is left to the caller.
bool PagedList::loadPage(int page, int flag) {
    ui::BusyPointer busy;  // the host counts and fetches on the server
    const int pages = host::pick::refreshList(connection_, reportList_, schemeNumber_, statement_, flag, page,
                                              employeeNumber_);
    lastPageRead_ = pages >= 0;
    if (pages >= 0) pageCount_ = pages;
    return lastPageRead_;
}

}  // namespace pager
