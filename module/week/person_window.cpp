// The WeekWindow: one staff member's week, seven day columns (Monday first)
// by the hours of the day; each entry a block at its time, overlapping
// entries side by side, entries whose time cannot be read listed above the
// grid.
#include "context/context.h"
#include "dialogs/dialogs.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "week/week.h"
#include "week/week_model.h"
#include "week/week_window.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <array>
#include <vector>

namespace week {
namespace {

using ui::Kind;
using namespace gbk::literals;

// One hour in pixels. Minutes become pixels as minutes * kHourHeight / 60, so 90 minutes take 66;
// the hour lines and placeBlocks both use this value and stay aligned.
constexpr int kHourHeight = 44;
constexpr int kTimeColumn = 48;
constexpr int kHeadingHeight = 24;

// The names are keys: PersonWeek finds the label and the panel again through ui::control by these
// exact texts, so a rename here must be made there too.
constexpr ui::ControlSpec kPersonOwnControls[] = {
    {Kind::Label, "标签_周标题", nullptr, 436, 9, 440, 20, nullptr},
    {Kind::Label, "标签_未能读取", nullptr, 8, 36, 868, 20, nullptr},
    {Kind::Panel, "面板_周网格", nullptr, 8, 60, 868, 538, nullptr},
};
constexpr auto kPersonControls = ui::joinedControls(kWeekNavigation, kPersonOwnControls);

// One entry on the grid: its colour says the kind, a red bar and a star
// 关注; the texts are painted as plain text.
class EntryBlock : public QFrame {
public:
    // The entry is copied into the block, so the block does not depend on the grid's entries_,
    // which the next show() replaces while old blocks still await deletion.
    EntryBlock(QWidget* parent, const WeekEntry& entry, std::function<void(std::intptr_t)> open)
        : QFrame(parent), entry_(entry), open_(std::move(open)) {
        setObjectName(QStringLiteral("日程块"));
        setFocusPolicy(Qt::StrongFocus);
        text_ = (entry.attention ? QStringLiteral("★") : QString()) + timeRangeText(entry) + QLatin1Char('\n') +
                gbk::toQString(entry.title);
        setProperty("entryId", qlonglong(entry.id));
        // 0 for Monday to 6 for Sunday, as Qt counts the days from 1.
        setProperty("dayIndex", entry.day.dayOfWeek() - 1);
        setProperty("blockText", text_);
        setProperty("personal", entry.personal);
        setProperty("attention", entry.attention);
        setToolTip(text_);
    }
    std::intptr_t id() const { return entry_.id; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor fill = entry_.personal ? QColor(209, 239, 205) : QColor(204, 224, 255);
        const QColor edge = entry_.personal ? QColor(70, 150, 80) : QColor(60, 110, 190);
        p.fillRect(rect(), fill);
        // The frame is thicker with the keyboard focus. Since painting reads hasFocus(), both
        // focus handlers below ask for a repaint.
        p.setPen(QPen(edge, hasFocus() ? 3 : 1));
        // A one pixel pen draws the right and bottom edges one pixel outside the rectangle given,
        // so it is made smaller by one to keep them within the block.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (entry_.attention) p.fillRect(QRect(0, 0, 4, height()), QColor(210, 40, 40));
        p.setPen(Qt::black);
        // The text begins at x = 6, clear of the 4 pixel wide attention bar.
        p.drawText(rect().adjusted(6, 2, -3, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { open_(entry_.id); }
    void keyPressEvent(QKeyEvent* event) override {
        // Return and Enter stop here, so they do not travel on to the dialog, where they could
        // press a default button. Other keys go to the base class, which passes them to the
        // parent.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            open_(entry_.id);
            return;
        }
        QFrame::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* e) override {
        QFrame::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QFrame::focusOutEvent(e);
        update();
    }

private:
    WeekEntry entry_;
    std::function<void(std::intptr_t)> open_;
    QString text_;
};

// The hours of the seven days, with the day headings at the top; the blocks
// are its children, placed again at every size change.
class WeekGrid : public QWidget {
public:
    explicit WeekGrid(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("周视图_网格"));
        setMinimumHeight(kHeadingHeight + 24 * kHourHeight);
        setAutoFillBackground(true);
        setPalette(QPalette(Qt::white));
    }
    // Hides QWidget::show() by name: called on a WeekGrid, show means this loading of a week,
    // while block->show() below is still the widget's own. Entries and blocks are replaced
    // together, since blocks_[i] belongs to entries_[i].
    void show(const QDate& monday, const std::vector<WeekEntry>& entries, std::function<void(std::intptr_t)> open) {
        monday_ = monday;
        headings_.clear();
        // An invalid Monday gives no headings at all; dayHeading picks the weekday's name by
        // dayOfWeek() and needs a valid date.
        for (int d = 0; d < 7 && monday_.isValid(); ++d) headings_.push_back(dayHeading(monday_.addDays(d)));
        // Later: the block whose double-click or Enter read the week again is still in its handler.
        for (EntryBlock* block : blocks_) {
            // Deletion waits for the event loop, so the old block is hidden at once, and its name
            // is emptied so that a search by object name finds just the new blocks.
            block->hide();
            block->setObjectName(QString());
            block->deleteLater();
        }
        blocks_.clear();
        entries_.clear();
        // Only entries with a read time can be placed; PersonWeek::read lists the others in the
        // label above.
        for (const WeekEntry& e : entries)
            if (e.timeRead()) entries_.push_back(e);
        for (const WeekEntry& e : entries_) {
            auto* block = new EntryBlock(this, e, open);
            // A child created after its parent became visible stays hidden until it is shown
            // explicitly.
            block->show();
            blocks_.push_back(block);
        }
        // Needed here as well as in resizeEvent: new entries do not change the grid's size, so no
        // resize would place them.
        placeBlocks();
        update();
    }
    // Shared by painting and placing, so lines and blocks agree. At a width of 868 a day gets (868
    // - 48) / 7 = 117 pixels; the remainder stays empty at the right.
    int dayWidth() const { return std::max(20, (width() - kTimeColumn) / 7); }

protected:
    void resizeEvent(QResizeEvent*) override { placeBlocks(); }
    // Scrolling exposes a strip: the hours' texts outside it are left out.
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const int w = dayWidth();
        p.setPen(QColor(200, 200, 200));
        for (int h = 0; h <= 24; ++h) {
            const int y = kHeadingHeight + h * kHourHeight;
            p.drawLine(kTimeColumn, y, kTimeColumn + 7 * w, y);
        }
        for (int d = 0; d <= 7; ++d) p.drawLine(kTimeColumn + d * w, 0, kTimeColumn + d * w, height());
        p.setPen(Qt::black);
        // Built once, at the first paint, and reused, since scrolling repaints often.
        static const std::array<QString, 24> hours = [] {
            std::array<QString, 24> texts;
            for (int h = 0; h < 24; ++h)
                texts[std::size_t(h)] = QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
            return texts;
        }();
        for (int h = 0; h < 24; ++h) {
            const QRect hour(0, kHeadingHeight + h * kHourHeight, kTimeColumn - 4, 16);
            if (event->rect().intersects(hour)) p.drawText(hour, Qt::AlignRight, hours[std::size_t(h)]);
        }
        // The day comes from the context's server time, not from this computer's clock.
        const QDate today = module::context().serverTime.now().date();
        for (int d = 0; d < int(headings_.size()); ++d) {
            // Filled before the heading is drawn, or the colour would cover the text; starting one
            // pixel to the right keeps the column's line visible.
            if (monday_.addDays(d) == today)
                p.fillRect(QRect(kTimeColumn + d * w + 1, 0, w - 1, kHeadingHeight), QColor(255, 240, 190));
            p.drawText(QRect(kTimeColumn + d * w, 0, w, kHeadingHeight), Qt::AlignCenter, headings_[std::size_t(d)]);
        }
    }

private:
    // Sorts the entries into day columns and sets each block's geometry. day, blocks and lanes run
    // in parallel: index i means the same entry in all three. The pointers into entries_ hold
    // because nothing changes that vector during the call.
    void placeBlocks() {
        const int w = dayWidth();
        for (int d = 0; d < 7; ++d) {
            std::vector<const WeekEntry*> day;
            std::vector<EntryBlock*> blocks;
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (entries_[i].day.dayOfWeek() - 1 == d) {
                    day.push_back(&entries_[i]);
                    blocks.push_back(blocks_[i]);
                }
            const std::vector<Lane> lanes = laneLayout(day);
            for (std::size_t i = 0; i < day.size(); ++i) {
                // Two lanes in a 117 pixel day get (117 - 3) / 2 = 57 pixels each, and the block
                // is drawn one narrower to leave a gap. laneLayout gives each entry a lane count
                // of at least 1, so the division is defined.
                const int laneWidth = std::max(8, (w - 3) / lanes[i].lanes);
                // 09:30 is minute 570, so top = 24 + 570 * 44 / 60 = 442; an end at 10:00 gives
                // bottom = 464 and a height of 21. An entry from 10:00 to 10:10 would be 6 high
                // and is raised to 14. Multiplying before dividing keeps the precision of the
                // integer arithmetic.
                const int top = kHeadingHeight + day[i]->start * kHourHeight / 60;
                const int bottom = kHeadingHeight + day[i]->shownEnd() * kHourHeight / 60;
                blocks[i]->setGeometry(kTimeColumn + d * w + 2 + lanes[i].lane * laneWidth, top + 1, laneWidth - 1,
                                       std::max(14, bottom - top - 1));
            }
        }
    }

    QDate monday_;
    std::vector<QString> headings_;  // the days' headings of the week shown
    std::vector<WeekEntry> entries_;
    std::vector<EntryBlock*> blocks_;
};

// Fills the window that openPersonWeek builds and keeps it in step with the week chosen. Qt's
// parents own the widgets; this object holds only guarded pointers to them, and the blocks call
// back into it through the function given to the grid.
class PersonWeek : public WeekWindowBase {
public:
    PersonWeek(QDialog* window, std::string staffNumber, std::string staffName)
        : WeekWindowBase(window), staffNumber_(std::move(staffNumber)), staffName_(std::move(staffName)) {
        QWidget* panel = ui::control<QWidget>(window, "面板_周网格");
        scroll_ = new QScrollArea(panel);
        scroll_->setObjectName(QStringLiteral("周视图_滚动"));
        // The grid follows the viewport's width, which sets the day width, while its minimum
        // height of 1080 pixels makes the area scroll vertically.
        scroll_->setWidgetResizable(true);
        grid_ = new WeekGrid(scroll_);
        scroll_->setWidget(grid_);
        unreadable_ = ui::control<QLabel>(window, "标签_未能读取");
        if (unreadable_) unreadable_->setWordWrap(true);
    }

    void read() override {
        std::vector<WeekEntry> entries;
        // On failure only the title changes; the grid and the label keep what they last showed.
        if (!readWeek({staffNumber_}, monday(), entries)) {
            setTitle(QStringLiteral("未能读取"));
            return;
        }
        setTitle(gbk::toQString(staffName_) + QLatin1Char(' ') + weekText(monday()) + dayRangeText(monday()));
        // The blocks keep copies of this function, which captures this, so the view must live as
        // long as a block can still be activated.
        grid_->show(monday(), entries, [this](std::intptr_t id) { openEntry(id); });
        QStringList lines;
        for (const WeekEntry& e : entries)
            if (!e.timeRead())
                lines << dayHeading(e.day) + QLatin1Char(' ') + timeRangeText(e) + QLatin1Char(' ') +
                             gbk::toQString(e.title);
        if (unreadable_) {
            unreadable_->setText(lines.isEmpty() ? QString() : QStringLiteral("时间无法识别：") + lines.join(QStringLiteral("；")));
            unreadable_->setVisible(!lines.isEmpty());
        }
        // The label may have appeared, vanished or changed its height, which moves the grid's
        // panel.
        layout();
    }

    void print() override { printPersonWeek(staffNumber_, staffName_, monday()); }

    void layout() override {
        QWidget* panel = ui::control<QWidget>(window(), "面板_周网格");
        if (!panel || !unreadable_) return;
        const int top = unreadable_->isVisible() ? unreadable_->y() + unreadable_->heightForWidth(unreadable_->width()) + 4
                                                 : unreadable_->y();
        panel->setGeometry(8, top, window()->width() - 16, window()->height() - top - 8);
        unreadable_->setFixedWidth(window()->width() - 16);
        unreadable_->setFixedHeight(std::max(20, unreadable_->heightForWidth(unreadable_->width())));
        // No Qt layout manages the scroll area, so it is fitted to the panel by hand; its new size
        // resizes the grid, whose resizeEvent places the blocks again.
        scroll_->setGeometry(0, 0, panel->width(), panel->height());
    }

    void scrollToMorning() {
        // 24 + 7 * 44 = 332 is the y of the 07:00 line in the grid; the scroll bar limits the
        // value to its own range.
        scroll_->verticalScrollBar()->setValue(kHeadingHeight + 7 * kHourHeight);
    }

private:
    std::string staffNumber_, staffName_;
    QPointer<QScrollArea> scroll_;
    QPointer<WeekGrid> grid_;
    QPointer<QLabel> unreadable_;
};

}  // namespace

void openPersonWeek(const std::string& staffNumber, const std::string& staffName, const QDate& day) {
    // Declared before the view, so it is destroyed after it: the view's members never outlive the
    // dialog they were built on, and exec() has returned before either goes.
    std::unique_ptr<QDialog> window(
        ui::buildWindow("WeekWindow", 60, 60, 890, 640, "周视图", kPersonControls));
    PersonWeek view(window.get(), staffNumber, staffName);
    view.start(mondayOf(day));
    view.scrollToMorning();
    window->exec();
}

}  // namespace week
