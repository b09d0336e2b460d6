// The EditDialog: its control table, its controller and its event wiring.
#include "dialogs/edit_dialog.h"

#include "forms/stored_forms.h"
#include "dialogs/byte_limit.h"
#include "dialogs/repeat_panel.h"
#include "dialogs/window_place.h"
#include "host/image_buttons.h"
#include "host/svc_base.h"
#include "host/svc_common.h"
#include "host/svc_exchange.h"
#include "host/svc_skin.h"
#include "host/trace.h"
#include "context/codes.h"
#include "context/context.h"
#include "platform/text/gbk.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"
#include "store/run.h"
#include "store/statements.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include <QTimeZone>

namespace dialogs {

using namespace gbk::literals;

namespace {

// "00\n01\n...": the items of an hour or minute box; item index = value.
const char* twoDigitItems(int count) {
    // The control table keeps only the returned pointer, so the text has to outlive this call. A
    // static map does that: its nodes do not move when another count is added, so the pointer for
    // 24 stays valid after the text for 60 is built. Each text is built once and must not be
    // changed afterwards.
    static std::map<int, std::string> items;
    std::string& text = items[count];
    if (text.empty()) {
        for (int i = 0; i < count; ++i) {
            if (i) text += '\n';
            text += char('0' + i / 10);
            text += char('0' + i % 10);
        }
    }
    return text.c_str();
}

// Whether the entry is still in the table. An update that matched no row runs
// without error, and the host's connection does not count matched rows, so
// the row is looked for after the update. Unknown (the check itself failed)
// counts as present: the update did run.
bool entryExists(std::intptr_t id) {
    // Three outcomes: a failed query gives true, a found row gives true, and a query that ran but
    // found no row gives false. Only the last makes SaveChanges roll back.
    store::Rows rows = store::runDirect(store::EntryExists(id));
    return !rows.valid() || rows.atRow();
}

}  // namespace

// Builds the window from the fixed rows plus those of RepeatPanel. The buttons' top and the
// window's height both include RepeatPanel::kHeight, so a taller panel pushes the buttons down and
// keeps the 60 units between their top and the window's lower edge. The control names are the keys
// by which controls(), Open() and connectEditEvents() find the controls again; a name changed here
// has to change there too.
std::unique_ptr<QDialog> buildEditWindow() {
    using ui::Kind;
    const ui::ControlSpec controls[] = {
        {Kind::Label, "标签7", nullptr, 8, 8, 60, 20, "日程日期："},
        {Kind::DatePicker, "日期框_日程日期", nullptr, 73, 8, 131, 21, nullptr},
        {Kind::Label, "标签5", nullptr, 212, 9, 60, 20, "事务类型："},
        {Kind::ComboBox, "组合框_类型", nullptr, 277, 9, 131, 20, forms::kindItemsUtf8()},
        {Kind::Label, "标签1", nullptr, 8, 33, 60, 20, "开始时间："},
        {Kind::ComboBox, "组合框_开始_小时", nullptr, 73, 33, 60, 20, twoDigitItems(24)},
        {Kind::Label, "标签2", nullptr, 136, 33, 16, 24, "："},
        {Kind::ComboBox, "组合框_开始_分钟", nullptr, 147, 33, 57, 20, twoDigitItems(60)},
        {Kind::Label, "标签3", nullptr, 212, 33, 60, 20, "结束时间："},
        {Kind::ComboBox, "组合框_结束_小时", nullptr, 277, 33, 60, 20, twoDigitItems(24)},
        {Kind::Label, "标签4", nullptr, 340, 33, 16, 24, "："},
        {Kind::ComboBox, "组合框_结束_分钟", nullptr, 351, 33, 57, 20, twoDigitItems(60)},
        {Kind::Label, "标签8", nullptr, 8, 58, 60, 20, "日程标题："},
        {Kind::EditBox, "编辑框_日程标题", nullptr, 73, 58, 334, 20, nullptr},
        {Kind::Label, "标签6", nullptr, 8, 82, 60, 20, "日程内容："},
        {Kind::MultiLineEdit, "编辑框_日程内容", nullptr, 73, 82, 335, 97, nullptr},
        {Kind::CheckBox, "选择框_是否提醒", nullptr, 72, 183, 208, 17, "使用弹出窗口提醒自己"},
        {Kind::CheckBox, "选择框_是否关注", nullptr, 253, 183, 80, 16, "关注此日程"},
        {Kind::ImageButton, "超级按钮_确定", nullptr, 154, 214 + RepeatPanel::kHeight, 80, 20, "确  定"},
        {Kind::ImageButton, "超级按钮_重填", nullptr, 240, 214 + RepeatPanel::kHeight, 80, 20, "重  填"},
        {Kind::ImageButton, "超级按钮_关闭", nullptr, 326, 214 + RepeatPanel::kHeight, 80, 20, "关  闭"},
    };
    // The end date and 重复 stand between the check boxes and the buttons.
    std::vector<ui::ControlSpec> all(std::begin(controls), std::end(controls));
    // The position counts back over the three button rows, so those must remain the last three of
    // the table. A fourth button added at the end would put the panel's rows after the first
    // button.
    all.insert(all.end() - 3, RepeatPanel::controls().begin(), RepeatPanel::controls().end());
    std::unique_ptr<QDialog> window(
        ui::buildWindow("EditDialog", 0, 0, 420, 274 + RepeatPanel::kHeight, "", all));
    // No owner is stored because the validator makes itself a child of the edit box and dies with
    // it. attach() later finds it again through the box's validator.
    if (auto* title = ui::control<QLineEdit>(window.get(), "编辑框_日程标题"))
        new ByteLimit(title, static_cast<int>(forms::kTitleBytes));
    if (auto* content = ui::control<QPlainTextEdit>(window.get(), "编辑框_日程内容"))
        content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    placeOverActiveWindow(window.get());
    return window;
}

// Wires the three buttons to the controller. The event's code is traced before the operation runs,
// so it precedes the codes the operation traces itself.
void connectEditEvents(EditController& c, QDialog* window) {
    struct Button {
        const char* name;
        const char* siteCode;
        void (EditController::*operation)();
    };
    const Button buttons[] = {
        {"超级按钮_确定", codes::site::kEditConfirmClicked, &EditController::Confirm},
        {"超级按钮_重填", codes::site::kEditResetClicked, &EditController::Reset},
        {"超级按钮_关闭", codes::site::kEditCloseClicked, &EditController::Close},
    };
    for (const Button& b : buttons) {
        auto* button = ui::control<ui::ImageButton>(window, b.name);
        if (!button) continue;
        // The row is captured by value because the table is a local array that is gone when the
        // click arrives. The controller can be captured by reference: it outlives the window, and
        // the window as context object ends the connection when it is destroyed.
        QObject::connect(button, &QAbstractButton::clicked, window, [&c, b] {
            host::trace(b.siteCode);
            (c.*b.operation)();
        });
    }
}

// ---------------------------------------------------------------- controller

EditController::EditController() { host::trace(codes::site::kBindEdit); }

// Pairs control names with the fields that hold them; attach() fills the fields from this table
// and detach() goes through the same one, so a field added here takes part in both. The row
// without a name is the one for the window itself. The table is static, which keeps the returned
// span valid after the call.
std::span<const ui::ControlBinding<EditController>> EditController::controls() {
    static constexpr ui::ControlBinding<EditController> table[] = {
        ui::bindControl<&EditController::date_>("日期框_日程日期"),
        ui::bindControl<&EditController::startHour_>("组合框_开始_小时"),
        ui::bindControl<&EditController::startMinute_>("组合框_开始_分钟"),
        ui::bindControl<&EditController::endHour_>("组合框_结束_小时"),
        ui::bindControl<&EditController::endMinute_>("组合框_结束_分钟"),
        ui::bindControl<&EditController::kind_>("组合框_类型"),
        ui::bindControl<&EditController::title_>("编辑框_日程标题"),
        ui::bindControl<&EditController::content_>("编辑框_日程内容"),
        ui::bindControl<&EditController::remind_>("选择框_是否提醒"),
        ui::bindControl<&EditController::attention_>("选择框_是否关注"),
        ui::bindControl<&EditController::confirm_>("超级按钮_确定"),
        ui::bindControl<&EditController::reset_>("超级按钮_重填"),
        ui::bindControl<&EditController::window_>(nullptr),
    };
    return table;
}

// Prepares the controller, which is reused from one opening to the next, for a new window, and
// drops the texts, series and close request of the last one. It has to run before setSeries(),
// whose values it would otherwise wipe out, and before Open(), which needs the bound fields.
void EditController::attach(QDialog* window, std::function<void()> reloadScheduleList) {
    ui::attachControls(*this, window, controls());
    // QLineEdit hands its validator out as const, while setWhole() changes it, hence the cast.
    // When the box has another validator or none, the result is null and LoadEntry() falls back to
    // setText().
    titleLimit_ = title_ ? qobject_cast<ByteLimit*>(const_cast<QValidator*>(title_->validator())) : nullptr;
    loadedTitle_.clear();
    loadedContent_.clear();
    shownTitle_.clear();
    shownContent_.clear();
    reload_ = std::move(reloadScheduleList);
    closeRequested_ = false;
    repeat_.attach(window);
    series_ = host::exchange::SeriesOf();
    scope_ = 0;
    // This also fires when the program changes the date, not just the user. LoadEntry() and
    // setUpForNew() therefore set the date first and reset the repeat panel afterwards, so the
    // panel ends in its reset state.
    if (date_) QObject::connect(date_, &QDateEdit::dateChanged, window, [this](const QDate& d) { repeat_.dateChanged(d); });
}

// Switches the coming opening to a new entry. It belongs between attach() and Open(), which reads
// newEntry_ to choose its path; detach() takes the switch back, so the next opening edits an
// existing entry unless this is called again.
void EditController::prepareNewEntry(const std::string& staffNumber, std::function<void(std::intptr_t, const QDate&)> saved) {
    newEntry_ = true;
    newStaffNumber_ = staffNumber;
    newSaved_ = std::move(saved);
}

// Runs after the modal loop but before the window is destroyed, so no field is left pointing at a
// dead control. runDialog refuses to open while window() is set, which makes this call the
// condition for the next opening.
void EditController::detach() {
    ui::detachControls(*this, controls());
    repeat_.detach();
    titleLimit_ = nullptr;
    reload_ = nullptr;
    newEntry_ = false;
    newStaffNumber_.clear();
    newSaved_ = nullptr;
}

// The flag is needed besides reject() because Open() runs before the modal loop starts. A load
// that fails there has no loop to end; runDialog reads the flag and skips exec(), so the window
// never appears.
void EditController::closeWindow() {
    closeRequested_ = true;
    if (window_) window_->reject();
}

// Colours the window, sets the button pictures, then fills the fields for a new entry or from the
// stored one. The labels and the close button are looked up by name because they have no field in
// the binding table.
void EditController::Open() {
    if (!window_) return;
    const int colour = host::skin::backgroundColour();
    ui::setBackgroundColour(window_, colour);
    for (const char* name : {"标签1", "标签2", "标签3", "标签4", "标签5", "标签6", "标签7", "标签8"})
        ui::setBackgroundColour(ui::control(window_, name), colour);
    ui::setBackgroundColour(remind_, colour);
    ui::setBackgroundColour(attention_, colour);

    host::SetImageButtonPictures(confirm_, 18, 19, 20);
    host::SetImageButtonPictures(reset_, 87, 88, 89);
    host::SetImageButtonPictures(ui::control<ui::ImageButton>(window_, "超级按钮_关闭"), 96, 97, 98);

    if (newEntry_) {
        setUpForNew();
        return;
    }
    SetUpForModify();
    LoadEntry();
}

// Reset() comes first because it empties the texts and check boxes but also sets today and 08:00
// to 17:00; the lines after it replace that date and those times.
void EditController::setUpForNew() {
    ui::setText(window_, "新增日程"_gbk);
    ui::setText(confirm_, "确  定"_gbk);
    Reset();
    // Today and the next half hour (at 23:30 and after: tomorrow 00:00), an
    // hour long, within the day.
    const QDateTime now = module::context().serverTime.now();
    // Integer division rounds down to the half hour, then 30 is added, so the start always lies
    // after now. At 14:10 that is 850 / 30 * 30 + 30 = 870, or 14:30; at exactly 14:30 it is 900,
    // or 15:00.
    int start = (now.time().hour() * 60 + now.time().minute()) / 30 * 30 + 30;
    QDate day = now.date();
    if (start >= 24 * 60) {
        start = 0;
        day = day.addDays(1);
    }
    if (date_) date_->setDate(day);
    repeat_.reset(day);
    // The cap keeps the end on the same day, since the hour box has no 24. A start of 23:30 is
    // 1410, an hour later would be 1470, and the end becomes 1439, which is 23:59.
    const int end = std::min(start + 60, 23 * 60 + 59);
    ui::combo::setCurrentIndex(startHour_, start / 60);
    ui::combo::setCurrentIndex(startMinute_, start % 60);
    ui::combo::setCurrentIndex(endHour_, end / 60);
    ui::combo::setCurrentIndex(endMinute_, end % 60);
    ui::combo::setCurrentIndex(kind_, 0);
    if (title_) title_->setFocus();
}

// Writes a single new entry. Success needs the whole chain: begin, insert, a readable id above 0,
// the log row, commit. The && operators stop at the first step that fails, so the log row is not
// written for an insert that did not run.
void EditController::saveNewEntry(const store::EntryValues& values) {
    const std::intptr_t connection = module::context().connection;
    const std::string statement = store::NewEntryInsert(values, newStaffNumber_);
    ui::BusyPointer busy;
    // The insert and its log row commit together or not at all; the id is
    // read before the log row, whose own insert would give another.
    std::intptr_t id = 0;
    bool saved = host::base::beginTransaction(connection, store::kTableEntries) && store::runDirectChange(statement);
    if (saved) {
        store::Rows rows = store::runDirect(store::LastInsertedId());
        bool ok = false;
        // ok starts false and is set only by the column read, so a failed query, an empty result
        // and an unreadable id all end in the same rollback.
        if (rows.valid() && rows.atRow()) id = static_cast<std::intptr_t>(text::integerValue(rows.text("id", &ok)));
        saved = ok && id > 0;
    }
    saved = saved && store::logStatement(store::kLogInsertOk, store::kTableEntries, statement) &&
            host::base::commitTransaction(connection, store::kTableEntries);
    if (!saved) {
        host::base::rollbackTransaction(connection, store::kTableEntries);
        // Written after the rollback so that this row is not undone along with the insert.
        store::logStatement(store::kLogInsertFailed, store::kTableEntries, statement);
        host::message(codes::message::kSaveFailed, "执行SQL语句失败。"_gbk);
        return;  // the dialog stays open with the user's input
    }
    host::message(codes::message::kSaved);
    // The callback and the day are read before the window is asked to close. closeWindow() merely
    // ends the modal loop: the callback still runs inside the click handler, and runDialog
    // detaches and destroys the window after that handler has returned.
    const std::function<void(std::intptr_t, const QDate&)> done = newSaved_;
    const QDate day = date_ ? date_->date() : QDate();
    closeWindow();
    if (done) done(id, day);
}

// Saves everything that is more than one plain entry. An entry already in a series goes to
// changeSeries, which is not given the rule, so the repeat itself stays as it was. Otherwise
// newSeries creates a series, either from nothing or in place of the selected entry.
void EditController::saveSeries(const store::EntryValues& values, const std::string& rule, const QDate& day,
                                const QDate& lastDay) {
    const std::intptr_t connection = module::context().connection;
    const std::string employee = module::context().employeeNumber;
    host::exchange::SeriesValues v{day.toString("yyyy-MM-dd").toStdString(), lastDay.toString("yyyy-MM-dd").toStdString(),
                                   values.startTime, values.endTime, values.kind, values.title, values.content,
                                   values.remind, values.attention};
    ui::BusyPointer busy;
    // A series spanning several days is changed as a whole whatever scope was asked: span gives 3.
    // Otherwise the scope counts, and an unset one falls back to this entry alone: 0 gives 1,
    // while 2 stays 2.
    if (series_.found) {
        // An entry of a series, in the scope asked before the dialog opened.
        const int changed = host::exchange::changeSeries(connection, employee, module::context().SelectedEntryId,
                                                         series_.span ? 3 : (scope_ ? scope_ : 1), v);
        // The two calls are judged differently: here only a negative result is a failure and 0
        // passes, whereas newSeries below returns the id of the first entry, so 0 counts as
        // failure there.
        if (changed < 0) {
            host::message(codes::message::kSaveFailed, "执行SQL语句失败。"_gbk);
            return;
        }
        host::message(codes::message::kSaved);
        closeWindow();
        if (reload_) reload_();
        return;
    }
    // An id of 0 tells newSeries that there is no entry to replace. SelectedEntryId must not be
    // passed for a new entry, because it may still hold the id of a row chosen earlier.
    const std::intptr_t replaced = newEntry_ ? 0 : module::context().SelectedEntryId;
    const int first = host::exchange::newSeries(connection, employee, newEntry_ ? newStaffNumber_ : std::string(),
                                                replaced, rule, QTimeZone::systemTimeZoneId().toStdString(), v);
    if (first <= 0) {
        host::message(codes::message::kSaveFailed, "执行SQL语句失败。"_gbk);
        return;  // the dialog stays open with the user's input
    }
    // What a cut leaves out is said with the saved message.
    const host::exchange::SeriesOf made = host::exchange::seriesOf(connection, first);
    host::message(codes::message::kSaved, made.words.find("（"_gbk) != std::string::npos ? made.words : std::string());
    const std::function<void(std::intptr_t, const QDate&)> done = newSaved_;
    const bool wasNew = newEntry_;
    closeWindow();
    // A new entry reports its id and day to the caller, a changed one has the list reloaded. Both
    // callbacks may be empty and are tested before the call.
    if (wasNew && done) done(first, day);
    else if (!wasNew && reload_) reload_();
}

void EditController::SetUpForModify() {
    host::trace(codes::site::kSetUpForModify);
    ui::setText(window_, "修改日程"_gbk);
    ui::setText(confirm_, "修  改"_gbk);
}

// Reads the selected row, checks all of it that can make the entry uneditable, and only then fills
// the controls. Every early return closes the window first; as this runs from Open(), a refused
// entry never shows a half-filled dialog.
void EditController::LoadEntry() {
    host::trace(codes::site::kLoadEditedEntry);
    ui::BusyPointer busy;
    const std::string statement = store::EditLoad(module::context().SelectedEntryId);
    store::Rows rows = store::runRows(statement);
    host::trace(codes::site::kLoadEditedEntry);
    store::logStatement(store::kLogQuery, store::kTableEntries, statement);

    if (!rows.valid()) {
        closeWindow();
        return;
    }
    if (!rows.atRow()) {
        host::message(codes::message::kEntryGone);
        closeWindow();
        return;
    }

    // The order must match the names bound to the array further down. All eight are strings, so
    // swapping two columns would still compile and put one field's text into another's control.
    const char* columns[] = {"日志日期", "开始时间", "结束时间", "事务类型", "日志标题", "日志内容", "是否提醒", "是否关注"};
    std::array<std::string, 8> field;
    for (std::size_t i = 0; i < field.size(); ++i) {
        bool ok = false;
        field[i] = rows.text(gbk::fromUtf8(columns[i]).c_str(), &ok);
        if (!ok) {
            host::message(codes::message::kRowWithoutEntry);
            closeWindow();
            return;
        }
    }
    const auto& [date, start, end, kind, title, content, remind, attention] = field;

    // A date text that does not read back as a date the picker can show
    // cannot be edited faithfully: the dialog refuses it like an unreadable
    // field rather than save another date.
    const QDate day = forms::readQDate(date);
    // The null test on date_ also covers the later setDate calls in this method, which use the
    // pointer without asking again.
    if (!day.isValid() || !date_ || day < date_->minimumDate() || day > date_->maximumDate()) {
        host::message(codes::message::kRowWithoutEntry);
        closeWindow();
        return;
    }
    date_->setDate(day);

    // The stored time into the hour and minute boxes; a text that is no time
    // (forms::readTime) leaves both boxes as they are, and so does a value
    // beyond a box's items, so that damaged data never selects a
    // non-existent item.
    auto showTime = [](const std::string& time, QComboBox* hour, QComboBox* minute) {
        const std::optional<int> minutes = forms::readTime(time);
        // Both parts are checked before either box is touched, so hour and minute never come from
        // different sources. 545 minutes give items 9 and 5; 1440 would need item 24 of a box that
        // ends at 23 and is ignored.
        if (!minutes || *minutes / 60 >= ui::combo::count(hour) || *minutes % 60 >= ui::combo::count(minute)) return;
        ui::combo::setCurrentIndex(hour, *minutes / 60);
        ui::combo::setCurrentIndex(minute, *minutes % 60);
    };
    showTime(start, startHour_, startMinute_);
    showTime(end, endHour_, endMinute_);
    if (const std::optional<forms::Kind> k = forms::readKind(kind); k && static_cast<int>(*k) < ui::combo::count(kind_))
        ui::combo::setCurrentIndex(kind_, static_cast<int>(*k));

    // The stored title is shown whole, even beyond the box's limit for typing.
    loadedTitle_ = title;
    loadedContent_ = content;
    // Two forms of each text are kept: the stored bytes and what the box shows. titleForSave() and
    // contentForSave() compare the box with the shown form to decide whether the stored bytes can
    // go back untouched.
    shownTitle_ = gbk::toQString(title);
    shownContent_ = gbk::toQString(content);
    // A plain setText() would pass through the validator and be cut to the limit, so merely
    // opening and saving an entry would shorten a long title.
    if (titleLimit_) titleLimit_->setWhole(shownTitle_);
    else if (title_) title_->setText(shownTitle_);
    if (content_) content_->setPlainText(shownContent_);
    // The box turns line breaks into its own form, so the text is read back from it. Compared with
    // the text before that, content stored with CR LF would look edited although nobody touched
    // it.
    shownContent_ = content_ ? content_->toPlainText() : shownContent_;  // as the box holds it (line breaks)

    if (remind_) remind_->setChecked(forms::readFlag(remind));
    if (attention_) attention_->setChecked(forms::readFlag(attention));

    // An entry of a series: its repeat stays; a span shows from its first
    // day's start to its last day's end, and is changed as one.
    repeat_.reset(day);
    if (series_.found) {
        const QDateTime first = QDateTime::fromString(QString::fromStdString(series_.firstStart), "yyyy-MM-dd HH:mm");
        const QDateTime last = QDateTime::fromString(QString::fromStdString(series_.lastEnd), "yyyy-MM-dd HH:mm");
        // Replaces the date and times taken from the selected row. For a span from 09:00 on the
        // first day to 17:00 on the third, opening the second day's row shows the first day as the
        // date, 09:00 and 17:00 as the times and the third day as the end date.
        if (series_.span && first.isValid() && last.isValid()) {
            date_->setDate(first.date());
            ui::combo::setCurrentIndex(startHour_, first.time().hour());
            ui::combo::setCurrentIndex(startMinute_, first.time().minute());
            ui::combo::setCurrentIndex(endHour_, last.time().hour());
            ui::combo::setCurrentIndex(endMinute_, last.time().minute());
        }
        repeat_.showSeries(series_.span, last.isValid() ? last.date() : day);
    }
}

// Has to be called after attach(), which empties both values, and before Open(), because
// LoadEntry() reads the series to fill the repeat panel.
void EditController::setSeries(const host::exchange::SeriesOf& series, int scope) {
    series_ = series;
    scope_ = scope;
}

// Returns the loaded bytes when the shown title was not changed, so that a character lost in the
// conversion to QString and back does not alter stored data. If nothing could be shown, the box is
// converted as it stands, and an empty result makes SaveChanges() refuse the entry instead of
// saving a title the user never saw.
std::string EditController::titleForSave() const {
    if (!title_) return std::string();
    return title_->text() == shownTitle_ && !shownTitle_.isEmpty() ? loadedTitle_ : gbk::fromQString(title_->text());
}

// Same rule as titleForSave(), with the comparison made against the text as the box returned it
// after loading.
std::string EditController::contentForSave() const {
    if (!content_) return std::string();
    const QString text = content_->toPlainText();
    return text == shownContent_ && !shownContent_.isEmpty() ? loadedContent_ : gbk::fromQString(text);
}

void EditController::Confirm() {
    host::trace(codes::site::kConfirmEdit);
    SaveChanges();
}

// Checks the input in the order texts, end date, repeat rule, times, and stops at the first fault
// with the dialog still open. Nothing is written before all checks have passed. The values then go
// one of three ways: saveSeries(), saveNewEntry(), or the update of the selected entry below.
void EditController::SaveChanges() {
    host::trace(codes::site::kSaveChanges);
    const std::string title = titleForSave();
    const std::string content = contentForSave();
    if (title.empty() || content.empty()) {
        host::message(codes::message::kInputNotValid, "日程标题或日程内容。"_gbk);
        return;
    }
    const int sh = ui::combo::currentIndex(startHour_), sm = ui::combo::currentIndex(startMinute_);
    const int eh = ui::combo::currentIndex(endHour_), em = ui::combo::currentIndex(endMinute_);
    const QDate day = date_ ? date_->date() : QDate();
    const QDate lastDay = repeat_.endDate(day);
    if (lastDay < day) {
        host::message(codes::message::kInputNotValid, "结束日期不能早于日程日期。"_gbk);
        return;
    }
    const bool severalDays = lastDay > day;
    std::string rule, ruleError;
    if (!repeat_.rule(day, &rule, &ruleError)) {
        host::message(codes::message::kInputNotValid, ruleError);
        return;
    }
    // The times are compared only when the entry stays within one day. 09:00 to 09:00 is refused
    // because 540 is not above 540, while 22:00 to 06:00 is accepted if the end date is a later
    // day.
    if (!severalDays && !(eh * 60 + em > sh * 60 + sm)) {
        host::message(codes::message::kInputNotValid, "结束时间必须大于开始时间。"_gbk);
        return;
    }

    store::EntryValues values;
    values.date = forms::storedDate(date_ ? date_->date() : QDate());
    values.startTime = forms::storedTime(sh, sm);
    values.endTime = forms::storedTime(eh, em);
    // Any selection other than Personal is stored as Work, including a box with nothing selected.
    values.kind = forms::storedKind(ui::combo::currentIndex(kind_) == static_cast<int>(forms::Kind::Personal)
                                        ? forms::Kind::Personal
                                        : forms::Kind::Work);
    values.title = title;
    values.content = content;
    values.remind = forms::storedFlag(remind_ && remind_->isChecked());
    values.attention = forms::storedFlag(attention_ && attention_->isChecked());
    // Comes before the test for a new entry because saveSeries() handles new and existing entries
    // alike. A single existing entry also goes there as soon as it gets a repeat rule or a later
    // end date.
    if (series_.found || !rule.empty() || severalDays) {
        saveSeries(values, rule, day, lastDay);
        return;
    }
    if (newEntry_) {
        saveNewEntry(values);
        return;
    }
    const std::intptr_t id = module::context().SelectedEntryId;
    const std::string statement = store::EditUpdate(values, id);
    ui::BusyPointer busy;  // a box shown meanwhile has the ordinary pointer

    // The update and its log row are one transaction: begin, update, check,
    // log, commit. Any step that fails rolls the whole back, so no change is
    // committed without its log row and none is reported saved that the
    // server did not commit. The failure is logged after the rollback so that
    // the rollback does not take that row with it.
    const std::intptr_t connection = module::context().connection;
    // Shared by all three ways the update can fail, so that rollback and failure log always come
    // in the same order. The messages stay outside because they differ.
    auto fail = [&] {
        host::base::rollbackTransaction(connection, store::kTableEntries);
        store::logStatement(store::kLogUpdateFailed, store::kTableEntries, statement);
    };
    if (!host::base::beginTransaction(connection, store::kTableEntries) || !store::runExecute(statement)) {
        fail();
        host::message(codes::message::kSaveFailed, "执行SQL语句失败。"_gbk);
        return;
    }
    host::trace(codes::site::kSaveChanges);
    // Someone else deleted the entry after it was loaded: the update matched
    // no row, which is no success.
    if (!entryExists(id)) {
        fail();
        host::message(codes::message::kEntryGone);
        closeWindow();
        return;
    }
    if (!store::logStatement(store::kLogUpdateOk, store::kTableEntries, statement) ||
        !host::base::commitTransaction(connection, store::kTableEntries)) {
        fail();
        host::message(codes::message::kSaveFailed, "执行SQL语句失败。"_gbk);
        return;
    }
    host::message(codes::message::kSaved);
    closeWindow();
    // reload_ is still set here although the window has been told to close, because detach()
    // clears it only after the modal loop has returned.
    if (reload_) reload_();
}

// Changes the controls only. The selected entry stays selected, so confirming after a reset still
// updates it, and the emptied title and content have to be filled in first or SaveChanges()
// refuses them.
void EditController::Reset() {
    host::trace(codes::site::kResetEdit);
    // The defaults of a new entry, not the loaded values.
    if (date_) date_->setDate(module::context().serverTime.now().date());
    ui::combo::setCurrentIndex(kind_, 0);
    ui::combo::setCurrentIndex(startHour_, 8);
    ui::combo::setCurrentIndex(startMinute_, 0);
    ui::combo::setCurrentIndex(endHour_, 17);
    ui::combo::setCurrentIndex(endMinute_, 0);
    if (title_) title_->clear();
    if (content_) content_->clear();
    if (remind_) remind_->setChecked(false);
    if (attention_) attention_->setChecked(false);
    // For an entry of a series the repeat panel is left alone, since its repeat is not changed
    // from this dialog.
    if (!series_.found) repeat_.reset(date_ ? date_->date() : module::context().serverTime.now().date());
}

// Closes without asking and without saving; what the user typed is dropped, and neither callback
// runs.
void EditController::Close() { closeWindow(); }

}  // namespace dialogs
