// The EditDialog's end date and 重复 choices, and the RRULE they make.
#include "dialogs/repeat_panel.h"

#include "platform/text/gbk.h"
#include "platform/text/number.h"

#include <QDateTime>
#include <QObject>

#include <algorithm>
#include <QTimeZone>

namespace dialogs {

using namespace gbk::literals;

namespace {

// Lays out the repeat controls, keeps them consistent with one another and turns their state into
// an RRULE text. attach() finds the controls by name in a new window and ties the two combo boxes
// to updateEnabled(). reset() sets the defaults for a day, and showSeries() after it locks the
// repeat choice for an entry of a series. dateChanged() drags the end date along, and rule() reads
// the boxes when the text is needed. shownDay_ and inSeries_ carry the state between these calls.
constexpr int kTop = RepeatPanel::kTop;
const char* const kWeekdayNames[] = {"选择框_周一", "选择框_周二", "选择框_周三", "选择框_周四",
                                     "选择框_周五", "选择框_周六", "选择框_周日"};
// Same index as kWeekdayNames and weekdays_, with Monday at 0, whereas QDate::dayOfWeek() counts
// Monday as 1.
const char* const kWeekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// The items of 组合框_重复 must stay in the order of enum Repeat, because repeat() casts the index.
// Those of 组合框_重复结束 are tested by position too: 1 is the date, 2 the count.
const ui::ControlSpec kControls[] = {
    {ui::Kind::Label, "标签_结束日期", nullptr, 8, kTop, 60, 20, "结束日期："},
    {ui::Kind::DatePicker, "日期框_结束日期", nullptr, 73, kTop, 131, 21, nullptr},
    {ui::Kind::Label, "标签_重复", nullptr, 212, kTop, 60, 20, "重　　复："},
    {ui::Kind::ComboBox, "组合框_重复", nullptr, 277, kTop, 131, 20,
     "不重复\n每天\n每个工作日\n每周\n每月（同一日）\n每月（同一星期）\n每年"},
    {ui::Kind::Label, "标签_每隔", nullptr, 8, kTop + 25, 60, 20, "每　　隔："},
    {ui::Kind::EditBox, "编辑框_重复间隔", nullptr, 73, kTop + 25, 40, 20, "1"},
    {ui::Kind::Label, "标签_重复单位", nullptr, 118, kTop + 25, 80, 20, "天"},
    {ui::Kind::Label, "标签_重复结束", nullptr, 212, kTop + 25, 60, 20, "结　　束："},
    {ui::Kind::ComboBox, "组合框_重复结束", nullptr, 277, kTop + 25, 131, 20, "不结束\n到某日\n共 N 次"},
    {ui::Kind::CheckBox, "选择框_周一", nullptr, 8, kTop + 50, 50, 18, "周一"},
    {ui::Kind::CheckBox, "选择框_周二", nullptr, 65, kTop + 50, 50, 18, "周二"},
    {ui::Kind::CheckBox, "选择框_周三", nullptr, 122, kTop + 50, 50, 18, "周三"},
    {ui::Kind::CheckBox, "选择框_周四", nullptr, 179, kTop + 50, 50, 18, "周四"},
    {ui::Kind::CheckBox, "选择框_周五", nullptr, 236, kTop + 50, 50, 18, "周五"},
    {ui::Kind::CheckBox, "选择框_周六", nullptr, 293, kTop + 50, 50, 18, "周六"},
    {ui::Kind::CheckBox, "选择框_周日", nullptr, 350, kTop + 50, 50, 18, "周日"},
    {ui::Kind::Label, "标签_重复截止", nullptr, 8, kTop + 74, 60, 20, "到　　期："},
    {ui::Kind::DatePicker, "日期框_重复截止", nullptr, 73, kTop + 74, 131, 21, nullptr},
    {ui::Kind::Label, "标签_重复次数", nullptr, 212, kTop + 74, 60, 20, "次　　数："},
    {ui::Kind::EditBox, "编辑框_重复次数", nullptr, 277, kTop + 74, 60, 20, "10"},
};

// Gives 0 for a missing box, empty text, a sign or other non-digit, or more than four characters,
// so a caller's lower bound of 1 rejects them all. " 12 " gives 12, while "1.5" and "12345" give
// 0.
int positiveNumber(const QLineEdit* box) {
    if (!box) return 0;
    const std::string text = box->text().trimmed().toStdString();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 4) return 0;
    return static_cast<int>(text::integerValue(text));
}

}  // namespace

std::span<const ui::ControlSpec> RepeatPanel::controls() { return kControls; }

std::span<const ui::ControlBinding<RepeatPanel>> RepeatPanel::bindings() {
    // Static, so the returned span stays valid after the call. The seven weekday boxes are not in
    // it; attach() and detach() loop over them separately.
    static constexpr ui::ControlBinding<RepeatPanel> table[] = {
        ui::bindControl<&RepeatPanel::endDate_>("日期框_结束日期"),
        ui::bindControl<&RepeatPanel::repeat_>("组合框_重复"),
        ui::bindControl<&RepeatPanel::interval_>("编辑框_重复间隔"),
        ui::bindControl<&RepeatPanel::unit_>("标签_重复单位"),
        ui::bindControl<&RepeatPanel::end_>("组合框_重复结束"),
        ui::bindControl<&RepeatPanel::until_>("日期框_重复截止"),
        ui::bindControl<&RepeatPanel::count_>("编辑框_重复次数"),
    };
    return table;
}

void RepeatPanel::attach(QDialog* window) {
    ui::attachControls(*this, window, bindings());
    for (int i = 0; i < 7; ++i) weekdays_[i] = ui::control<QCheckBox>(window, kWeekdayNames[i]);
    // The panel outlives its windows, so the lock of an earlier series entry must go before the
    // new controls are enabled.
    inSeries_ = false;
    // The window is the context object of the connection, which therefore ends with the window and
    // not with the panel.
    if (repeat_)
        QObject::connect(repeat_, qOverload<int>(&QComboBox::currentIndexChanged), window, [this] { updateEnabled(); });
    if (end_)
        QObject::connect(end_, qOverload<int>(&QComboBox::currentIndexChanged), window, [this] { updateEnabled(); });
    updateEnabled();
}

void RepeatPanel::detach() {
    ui::detachControls(*this, bindings());
    for (auto& box : weekdays_) box = nullptr;
}

void RepeatPanel::reset(const QDate& day) {
    inSeries_ = false;
    // The base from which dateChanged() later measures the span.
    shownDay_ = day;
    if (endDate_) endDate_->setDate(day);
    ui::combo::setCurrentIndex(repeat_, 0);
    if (interval_) interval_->setText("1");
    ui::combo::setCurrentIndex(end_, 0);
    if (until_) until_->setDate(day.addMonths(3));
    if (count_) count_->setText("10");
    for (int i = 0; i < 7; ++i)
        if (weekdays_[i]) weekdays_[i]->setChecked(i + 1 == day.dayOfWeek());
    // Called outright because a combo box already at index 0 emits no change signal.
    updateEnabled();
}

// Needs shownDay_ from an earlier reset() or dateChanged(), since an entry that is no span gets
// that day as its end date.
void RepeatPanel::showSeries(bool span, const QDate& lastDay) {
    inSeries_ = true;
    if (span && endDate_) endDate_->setDate(lastDay);
    if (!span && endDate_) endDate_->setDate(shownDay_);
    ui::combo::setCurrentIndex(repeat_, 0);
    updateEnabled();
    // Has to follow updateEnabled(), which enables the end date whenever no repeat is being set
    // up, as in a series.
    if (endDate_) endDate_->setEnabled(span);
}

void RepeatPanel::dateChanged(const QDate& day) {
    // The end date moves with the date, as many days after it as before.
    if (endDate_) {
        // With the 5th shown and the 7th as end, a change to the 10th moves the end to the 12th.
        // An end before the shown day, or no shown day yet, counts as 0 days.
        const qint64 days = shownDay_.isValid() ? std::max<qint64>(0, shownDay_.daysTo(endDate_->date())) : 0;
        endDate_->setDate(day.addDays(days));
    }
    shownDay_ = day;
    // A weekly choice of days belongs to the user and is kept, so the new date may fall outside
    // it; rule() then refuses. In the other modes the ticks follow the date.
    if (repeat() != Repeat::Weekly)
        for (int i = 0; i < 7; ++i)
            if (weekdays_[i]) weekdays_[i]->setChecked(i + 1 == day.dayOfWeek());
}

Repeat RepeatPanel::repeat() const {
    const int index = ui::combo::currentIndex(repeat_);
    // No selection (-1) or an index past the last enumerator counts as no repeat, so the cast
    // yields a named value.
    return index < 0 || index > static_cast<int>(Repeat::Yearly) ? Repeat::None : static_cast<Repeat>(index);
}

QDate RepeatPanel::endDate(const QDate& day) const { return endDate_ ? endDate_->date() : day; }

void RepeatPanel::updateEnabled() {
    const Repeat r = repeat();
    const bool repeating = r != Repeat::None && !inSeries_;
    if (repeat_) repeat_->setEnabled(!inSeries_);
    // Spanning days and repeating exclude each other here: choosing a repeat greys out the end
    // date but leaves its value as it is.
    if (endDate_) endDate_->setEnabled(!repeating);
    if (interval_) interval_->setEnabled(repeating && r != Repeat::Workdays);
    for (auto& box : weekdays_)
        if (box) box->setEnabled(repeating && r == Repeat::Weekly);
    if (end_) end_->setEnabled(repeating);
    const int end = ui::combo::currentIndex(end_);
    // At most one of the two end boxes is enabled, and neither for 不结束.
    if (until_) until_->setEnabled(repeating && end == 1);
    if (count_) count_->setEnabled(repeating && end == 2);
    const char* unit = r == Repeat::Daily ? "天" : r == Repeat::Weekly ? "周" : r == Repeat::Yearly ? "年"
                       : r == Repeat::MonthlyByDay || r == Repeat::MonthlyByWeekday ? "个月" : "";
    if (unit_) unit_->setText(QString::fromUtf8(unit));
}

// Builds the text in a local and assigns it at the end, so after a failure *rule is empty. *error
// is written on failure alone. An entry already in a series also yields true with an empty rule.
bool RepeatPanel::rule(const QDate& first, std::string* rule, std::string* error) const {
    rule->clear();
    const Repeat r = repeat();
    if (r == Repeat::None || inSeries_) return true;
    const int interval = positiveNumber(interval_);
    if (interval < 1 || interval > 999) {
        *error = "每隔的数目（1 到 999）。"_gbk;
        return false;
    }
    std::string text;
    switch (r) {
        case Repeat::None: break;
        case Repeat::Daily: text = "FREQ=DAILY"; break;
        case Repeat::Workdays: text = "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"; break;
        case Repeat::Weekly: {
            std::string days;
            bool startDay = false;
            for (int i = 0; i < 7; ++i)
                if (weekdays_[i] && weekdays_[i]->isChecked()) {
                    days += (days.empty() ? "" : ",") + std::string(kWeekdayCodes[i]);
                    // Remembers whether the first date falls on a ticked day; a first date outside
                    // BYDAY would not fit its own rule.
                    startDay = startDay || i + 1 == first.dayOfWeek();
                }
            if (days.empty()) {
                *error = "每周重复的星期（至少选一天）。"_gbk;
                return false;
            }
            if (!startDay) {
                *error = "日程日期必须是所选的星期之一。"_gbk;
                return false;
            }
            text = "FREQ=WEEKLY;BYDAY=" + days;
            break;
        }
        case Repeat::MonthlyByDay: text = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(first.day()); break;
        case Repeat::MonthlyByWeekday: {
            // The same weekday of the month: the last one when the date is in
            // the month's last seven days past the fourth.
            const int nth = (first.day() - 1) / 7 + 1;
            // The 15th gives 14 / 7 + 1 = 3, so a Wednesday becomes BYDAY=3WE. The 28th still
            // gives 4, and the 29th gives 5 and so -1.
            const std::string position = nth >= 5 ? "-1" : std::to_string(nth);
            text = "FREQ=MONTHLY;BYDAY=" + position + kWeekdayCodes[first.dayOfWeek() - 1];
            break;
        }
        case Repeat::Yearly: text = "FREQ=YEARLY"; break;
    }
    // An interval of 1 is the RRULE default and is left out. For workdays the interval box is
    // disabled, so its number is not used.
    if (interval > 1 && r != Repeat::Workdays) text += ";INTERVAL=" + std::to_string(interval);
    switch (ui::combo::currentIndex(end_)) {
        case 1: {
            const QDate until = until_ ? until_->date() : QDate();
            // An end on the first date itself is accepted.
            if (!until.isValid() || until < first) {
                *error = "重复的到期日不能早于日程日期。"_gbk;
                return false;
            }
            // The end of that day here, in UTC as RFC 5545 has it for a start in a zone.
            const QDateTime end = QDateTime(until, QTime(23, 59, 59), QTimeZone::systemTimeZone()).toUTC();
            // In a zone eight hours ahead of UTC, 10 March 2024 becomes 20240310T155959Z. Midnight
            // at the start of that day would cut off an entry later on it.
            text += ";UNTIL=" + end.toString("yyyyMMdd'T'HHmmss'Z'").toStdString();
            break;
        }
        case 2: {
            const int count = positiveNumber(count_);
            if (count < 1 || count > 1000) {
                *error = "重复的次数（1 到 1000）。"_gbk;
                return false;
            }
            text += ";COUNT=" + std::to_string(count);
            break;
        }
        default: break;
    }
    *rule = text;
    return true;
}

}  // namespace dialogs
