// Browser start-up with the operator's rights, the toolbar commands, the
// search key and the filter command.
#include "browser/browser_controller.h"
#include "browser/exchange_commands.h"
#include "browser/entry_commands.h"
#include "browser/internal.h"
#include "host/svc_about.h"
#include "host/svc_common.h"
#include "host/svc_guide.h"
#include "host/svc_pick.h"
#include "host/trace.h"
#include "context/codes.h"
#include "context/context.h"
#include "pager/paged_list.h"
#include "pager/paging_strip.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "print/print.h"
#include "store/run.h"
#include "store/statements.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

namespace browser {
namespace {

using namespace gbk::literals;

constexpr const char* kListKey = "008_001";

// The host's server time text, "yyyy-MM-dd HH:mm:ss". A text that reads as
// no date-time is invalid: the clock stands in, so the status bar and the date
// preset still show a real date.
QDateTime parseServerTime(const std::string& text) {
    const QString value = QString::fromLatin1(text.c_str()).trimmed();
    QDateTime parsed = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!parsed.isValid()) parsed = QDateTime::fromString(value, Qt::ISODate);
    if (!parsed.isValid()) parsed = QDateTime(QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return parsed;
}

std::string decimal(int value) { return std::to_string(value); }

}  // namespace

void BrowserController::StartBrowser() {
    module::ModuleContext& c = module::context();
    host::trace(codes::site::kStartBrowser);
    if (!window_) return;

    c.rightsText = host::common::rights(c.connection, c.employeeNumber, c.menuNumber);

    // A fresh paged list for this opening, bound to the paging strip.
    c.browserPagedList.reset();
    c.browserPagedList = std::make_unique<pager::PagedList>();
    pager::bindToPagingStrip(*c.browserPagedList, window_, "超级列表框_列表");

    if (c.rightsText.empty()) {
        closeWindow();
        return;
    }
    if (!hasRight(codes::right::kUse)) {
        host::message(codes::message::kNoUseRight);
        host::trace(codes::site::kStartBrowser);
        closeWindow();
        return;
    }
    if (!hasRight(codes::right::kFilter)) {
        host::trace(codes::site::kStartBrowser);
        filterButton_->setEnabled(false);
    }
    if (!hasRight(codes::right::kPrint)) {
        host::trace(codes::site::kStartBrowser);
        toolBar_->setButtonState(kPrintButton, 8);
        toolBar_->setButtonState(kExportButton, 8);
    }
    if (!hasRight(codes::right::kSearch)) {
        host::trace(codes::site::kStartBrowser);
        searchButton_->setEnabled(false);
    }

    c.serverTime = {};
    c.serverTime.sync(parseServerTime(host::common::serverTime(c.connection)));
    const QDate today = c.serverTime.now().date();

    host::trace(codes::site::kStartBrowser);
    const std::string name = store::runSingle(store::OperatorName(c.employeeNumber), "姓名"_gbk.c_str());
    statusBar_->setPanelText(0, "操作员： "_gbk + name);
    showCurrentDate();

    c.schemeNumber = host::pick::defaultSchemeNumber(c.connection, kListKey, c.employeeNumber);
    c.browserPagedList->Refresh(c.connection, c.schemeNumber, store::InitialListing(), 0, c.employeeNumber);

    host::trace(codes::site::kStartBrowser);
    fillTreeLevel(departmentTree_, -1);

    host::trace(codes::site::kStartBrowser);
    // Selecting item 0 fills the staff list; when it is selected already no
    // selection change comes, so the list is filled here.
    if (ui::treeview::selectedIndex(departmentTree_) == 0)
        FillStaffList();
    else
        ui::treeview::select(departmentTree_, 0);

    // The month preset does not list by itself; the year preset that follows
    // does, through the year box's change.
    ui::combo::setCurrentIndex(monthBox_, today.month());
    presetYear(today.year());
}

// Sets the year so that the change always reaches DateFilterChanged, also when
// the box already shows that year.
void BrowserController::presetYear(int year) {
    {
        QSignalBlocker quiet(yearBox_);
        yearBox_->setValue(year == yearBox_->minimum() ? yearBox_->maximum() : yearBox_->minimum());
    }
    yearBox_->setValue(year);
}

void BrowserController::RunToolbarCommand(int buttonIndex) {
    module::ModuleContext& c = module::context();
    host::trace(codes::site::kRunToolbarCommand);
    if (!toolBar_) return;
    const std::string caption = toolBar_->caption(buttonIndex);

    if (caption == "查看日程"_gbk) {
        ViewEntry(*this);
    } else if (caption == "修改日程"_gbk) {
        ModifyEntry(*this);
    } else if (caption == "删除日程"_gbk) {
        DeleteCommand(*this);
    } else if (caption == "新增日程"_gbk) {
        newEntry(*this);
    } else if (caption == "打印"_gbk) {
        if (hasRight(codes::right::kPrint)) {
            c.PrintSourceList = scheduleList_;
            print::openPrintSettingsDialog();
            host::trace(codes::site::kRunToolbarCommand);
        } else {
            toolBar_->setButtonState(kPrintButton, 8);
            host::message(codes::message::kNoRight);
        }
    } else if (caption == "周视图"_gbk) {
        openWeekView(*this);
    } else if (caption == "部门周程"_gbk) {
        openDepartmentWeek(*this);
    } else if (caption == "导出"_gbk) {
        exportListed(*this);
    } else if (caption == "导入"_gbk) {
        importCalendar(*this);
    } else if (caption == "同步设置"_gbk) {
        syncSettings(*this);
    } else if (caption == "帮助"_gbk) {
        host::guide::help(c.connection, c.employeeNumber, c.menuNumber, module::kModuleNumber);
    } else if (caption == "关于"_gbk) {
        host::about::about(c.connection, windowTitle(), module::kModuleVersion);
    } else if (caption == "退出"_gbk) {
        closeWindow();
    }
    // Any other caption (the separator has none): nothing.
}

void BrowserController::SearchBoxKey(int keyCode) {
    host::trace(codes::site::kSearchBoxKey);
    if (hasRight(codes::right::kSearch) && keyCode == 13) Search();
}

void BrowserController::ApplyFilter() {
    module::ModuleContext& c = module::context();
    host::trace(codes::site::kApplyFilter);
    if (!hasRight(codes::right::kFilter)) {
        host::message(codes::message::kNoRight);
        return;
    }
    const std::string scheme = host::pick::filter(c.connection, kListKey, c.employeeNumber, store::FilterBase());
    if (scheme.empty()) return;
    c.schemeNumber = scheme;
    if (c.browserPagedList)
        c.browserPagedList->Refresh(c.connection, c.schemeNumber, c.currentStatement, 1, c.employeeNumber);
}

// The status bar's date, read again at the next midnight (and at least every
// minute, so that a clock set meanwhile is followed) while the window is open.
void BrowserController::showCurrentDate() {
    if (!statusBar_ || !window_) return;
    const QDateTime now = module::context().serverTime.now();
    const QDate today = now.date();
    statusBar_->setPanelText(2, "当前时间：   "_gbk + decimal(today.year()) + "年"_gbk + decimal(today.month()) +
                                    "月"_gbk + decimal(today.day()) + "日  "_gbk);
    if (!dateTimer_) {
        dateTimer_ = new QTimer(window_);
        dateTimer_->setSingleShot(true);
        QObject::connect(dateTimer_, &QTimer::timeout, window_, [this] { showCurrentDate(); });
    }
    constexpr qint64 kAtMost = 60 * 1000;
    dateTimer_->start(static_cast<int>(std::min(oa::clock::msecsToNextMidnight(now) + 20, kAtMost)));
}

}  // namespace browser
