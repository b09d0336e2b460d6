/*
 * Drives what the week windows have in common: every way of choosing a week ends in showWeek,
 * which keeps the Monday and calls the derived window's read. A timer compares a change counter
 * from the database with the last one seen and reads again when it differs. start must be called
 * once the derived window is complete, since it calls read and only then starts the timer.
 */
#include "week/week_window.h"

#include "context/codes.h"
#include "context/context.h"
#include "dialogs/dialogs.h"
#include "host/svc_common.h"
#include "host/trace.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "store/run.h"
#include "store/statements.h"
#include "week/week_model.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>

namespace week {

using namespace gbk::literals;

namespace {
// How often the change counter is looked at while a week window is open.
constexpr int kChangePollMilliseconds = 2000;

std::string readChangeCount() {
    store::Rows rows = store::runDirect(store::EntriesChangeCount());
    // Empty when the statement fails or gives no row; followChanges takes that as no news.
    return rows.valid() && rows.atRow() ? rows.text("change_count") : std::string();
}

bool hasPrintRight() { return host::common::hasRight(module::context().rightsText, codes::right::kPrint); }
}  // namespace

WeekWindowBase::WeekWindowBase(QDialog* window) : QObject(window), window_(window) {
    title_ = ui::control<QLabel>(window, "标签_周标题");
    weekBox_ = ui::control<QLineEdit>(window, "编辑框_周");
    window->installEventFilter(this);
    auto button = [window](const char* name) { return ui::control<QAbstractButton>(window, name); };
    if (auto* b = button("超级按钮_上一周"))
        connect(b, &QAbstractButton::clicked, this, [this] { showWeek(monday_.addDays(-7)); });
    if (auto* b = button("超级按钮_下一周"))
        connect(b, &QAbstractButton::clicked, this, [this] { showWeek(monday_.addDays(7)); });
    if (auto* b = button("超级按钮_本周"))
        connect(b, &QAbstractButton::clicked, this,
                [this] { showWeek(mondayOf(module::context().serverTime.now().date())); });
    if (auto* b = button("超级按钮_打印")) {
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (hasPrintRight())
                print();
            else
                host::message(codes::message::kNoRight);
        });
    }
    if (weekBox_) {
        connect(weekBox_, &QLineEdit::returnPressed, this, [this] {
            if (const std::optional<QDate> typed = parseWeek(weekBox_->text()))
                showWeek(*typed);
            else
                ui::messageBox("请按“2027年第2周”的样式输入周。"_gbk, "提示"_gbk, ui::Icon::Information);
        });
    }
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), window);
    connect(refresh, &QShortcut::activated, this, [this] { read(); });
    changes_ = new QTimer(this);
    changes_->setInterval(kChangePollMilliseconds);
    connect(changes_, &QTimer::timeout, this, [this] { followChanges(); });
}

WeekWindowBase::~WeekWindowBase() = default;

void WeekWindowBase::start(const QDate& monday) {
    // The counter is read before the week: a change made between the two is then caught at the
    // next poll, where the other order would miss it.
    changeCount_ = readChangeCount();
    showWeek(monday);
    changes_->start();
}

void WeekWindowBase::showWeek(const QDate& monday) {
    // An invalid date leaves the shown week as it is.
    if (!monday.isValid()) return;
    monday_ = monday;
    // Rewrites what was typed in the standard form: "2027-W02" becomes "2027年第2周".
    if (weekBox_) weekBox_->setText(weekText(monday));
    ui::BusyPointer busy;
    read();
}

void WeekWindowBase::followChanges() {
    const std::string count = readChangeCount();
    // A failed reading keeps the old count, so a change during the failure is still noticed later.
    if (count.empty() || count == changeCount_) return;
    changeCount_ = count;
    read();
}

void WeekWindowBase::openEntry(std::intptr_t id) {
    if (id <= 0) return;
    module::context().SelectedEntryId = id;
    dialogs::openViewDialog([] {});
    // Taking the count here keeps a change made in the dialog from causing a second read at the
    // next poll. The week is read even when nothing was changed.
    changeCount_ = readChangeCount();
    read();
}

void WeekWindowBase::setTitle(const QString& title) {
    if (title_) ui::setText(title_, gbk::fromQString(title));
}

bool WeekWindowBase::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only observed; the event still goes on to the window.
    if (watched == window_ && event->type() == QEvent::Resize) layout();
    return QObject::eventFilter(watched, event);
}

}  // namespace week
