// The DepartmentWeekWindow: a department's staff (rows, in the staff list's
// order) by the seven days (columns), each cell listing the person's entries
// of the day, each row as high as its fullest cell. The grid is painted, not
// built of widgets: only the rows in view are painted, so a department of
// hundreds stays quick to open and to scroll.
#include "context/context.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "week/week.h"
#include "week/week_model.h"
#include "week/week_window.h"

#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantList>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace week {
namespace {

using ui::Kind;
using namespace gbk::literals;

constexpr int kNameColumn = 96;
constexpr int kHeadingHeight = 24;
constexpr int kCellPadding = 3;

constexpr ui::ControlSpec kDepartmentOwnControls[] = {
    {Kind::Label, "标签_周标题", nullptr, 436, 9, 540, 20, nullptr},
    {Kind::Panel, "面板_部门周程", nullptr, 8, 36, 968, 562, nullptr},
};
constexpr auto kDepartmentControls = ui::joinedControls(kWeekNavigation, kDepartmentOwnControls);

// The staff by the days, painted where it is in view. Each entry is one line
// "09:00 部门例会", its colour the kind (关注 red); a line longer than its cell
// ends at the cell's edge, the whole line being its tool tip. "paintedRows"
// counts the rows the last paint painted; while the property "recordShown"
// is true (tests set it) the paint also keeps what it showed in
// "shownCells" (one text per painted cell with entries: "姓名|day|line\nline"),
// the rows' names in "rowNames" (set when the week is shown)
// and "shownEntries" (per painted entry: id, text and its rectangle in the
// viewport).
class DepartmentGrid : public QAbstractScrollArea {
public:
    explicit DepartmentGrid(QWidget* parent) : QAbstractScrollArea(parent) {
        setObjectName(QStringLiteral("部门周程_网格"));
        viewport()->setObjectName(QStringLiteral("部门周程_视区"));
        viewport()->setAutoFillBackground(true);
        viewport()->setPalette(QPalette(Qt::white));
        viewport()->setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        verticalScrollBar()->setSingleStep(lineHeight());
    }

    void show(const QDate& monday, const std::vector<StaffRow>& staff, std::vector<WeekEntry> entries,
              std::function<void(std::intptr_t)> open) {
        monday_ = monday;
        headings_.clear();
        for (int d = 0; d < 7 && monday_.isValid(); ++d) headings_.push_back(dayHeading(monday_.addDays(d)));
        entries_ = std::move(entries);
        open_ = std::move(open);
        rows_.clear();
        rows_.reserve(staff.size());
        lines_.assign(entries_.size(), QString());
        std::unordered_map<std::string, std::size_t> rowOf;
        for (const StaffRow& person : staff) {
            rowOf.emplace(person.number, rows_.size());  // a number listed twice: its entries in the first row
            rows_.push_back({gbk::toQString(person.name), {}, 0, 0});
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const auto row = rowOf.find(entries_[i].staffNumber);
            if (row == rowOf.end()) continue;
            rows_[row->second].days[std::size_t(entries_[i].day.dayOfWeek() - 1)].push_back(i);
        }
        int top = 0;
        for (Row& r : rows_) {
            std::size_t most = 1;
            for (const auto& day : r.days) most = std::max(most, day.size());
            r.top = top;
            r.height = int(most) * lineHeight() + 2 * kCellPadding;
            top += r.height;
        }
        totalHeight_ = top;
        setProperty("rowCount", int(rows_.size()));
        if (property("recordShown").toBool()) {
            QStringList names;
            for (const Row& r : rows_) names << r.name;
            setProperty("rowNames", names);
        }
        updateScrollRange();
        viewport()->update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        updateScrollRange();
    }

    void paintEvent(QPaintEvent* event) override {
        QPainter p(viewport());
        const QRect area = event->rect();
        const int w = dayWidth();
        const int scroll = verticalScrollBar()->value();
        const int lh = lineHeight();
        QStringList shownCells;
        QVariantList shownEntries;
        int painted = 0;
        const bool record = property("recordShown").toBool();
        // The first row reaching into view, by its top.
        auto first = std::upper_bound(rows_.begin(), rows_.end(), scroll + std::max(0, area.top() - kHeadingHeight),
                                      [](int y, const Row& r) { return y < r.top + r.height; });
        auto last = first;
        while (last != rows_.end() && kHeadingHeight + last->top - scroll <= area.bottom()) ++last;
        painted = int(last - first);
        for (auto it = first; it != last; ++it) {
            const int y = kHeadingHeight + it->top - scroll;
            p.setPen(QColor(215, 215, 215));
            p.drawLine(0, y + it->height - 1, kNameColumn + 7 * w, y + it->height - 1);
            p.setPen(Qt::black);
            p.drawText(QRect(4, y + kCellPadding, kNameColumn - 6, lh), Qt::AlignLeft | Qt::AlignVCenter, it->name);
        }
        const QPen attentionPen(QColor(190, 30, 30)), personalPen(QColor(40, 120, 50)), workPen(QColor(20, 60, 150));
        // Day by day, each column clipped to itself: a line longer than its
        // cell ends at the cell's edge (its tool tip holds all of it).
        for (int d = 0; d < 7; ++d) {
            p.setClipRect(QRect(kNameColumn + d * w + 1, kHeadingHeight, w - 3, viewport()->height()));
            for (auto it = first; it != last; ++it) {
                const auto& day = it->days[std::size_t(d)];
                if (day.empty()) continue;
                const int y = kHeadingHeight + it->top - scroll;
                QStringList cell;
                for (std::size_t k = 0; k < day.size(); ++k) {
                    const WeekEntry& e = entries_[day[k]];
                    const QRect line(kNameColumn + d * w + 4, y + kCellPadding + int(k) * lh, w - 7, lh);
                    const QString& text = lineOf(day[k]);
                    p.setPen(e.attention ? attentionPen : e.personal ? personalPen : workPen);
                    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
                    if (!record) continue;
                    cell << text;
                    shownEntries.push_back(QVariantMap{{QStringLiteral("id"), qlonglong(e.id)},
                                                       {QStringLiteral("text"), text},
                                                       {QStringLiteral("rect"), line}});
                }
                if (record)
                    shownCells << it->name + QLatin1Char('|') + QString::number(d) + QLatin1Char('|') +
                                      cell.join(QLatin1Char('\n'));
            }
        }
        p.setClipping(false);
        // The column lines and the name column's edge over the whole height.
        p.setPen(QColor(200, 200, 200));
        for (int d = 0; d <= 7; ++d) p.drawLine(kNameColumn + d * w, 0, kNameColumn + d * w, viewport()->height());
        // The heading stays at the top.
        p.fillRect(QRect(0, 0, viewport()->width(), kHeadingHeight), QColor(240, 240, 240));
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, kNameColumn, kHeadingHeight), Qt::AlignCenter, QStringLiteral("姓名"));
        const QDate today = module::context().serverTime.now().date();
        for (int d = 0; d < int(headings_.size()); ++d) {
            const QRect heading(kNameColumn + d * w, 0, w, kHeadingHeight);
            if (monday_.addDays(d) == today) p.fillRect(heading.adjusted(1, 0, 0, 0), QColor(255, 240, 190));
            p.drawText(heading, Qt::AlignCenter, headings_[std::size_t(d)]);
        }
        p.setPen(QColor(160, 160, 160));
        p.drawLine(0, kHeadingHeight - 1, kNameColumn + 7 * w, kHeadingHeight - 1);
        if (rows_.empty()) {
            p.setPen(Qt::darkGray);
            p.drawText(QRect(0, kHeadingHeight, viewport()->width(), 40), Qt::AlignCenter,
                       QStringLiteral("本部门没有职工"));
        }
        if (record) {
            setProperty("shownCells", shownCells);
            setProperty("shownEntries", shownEntries);
        }
        setProperty("paintedRows", painted);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        const std::optional<std::size_t> at = entryAt(event->position().toPoint());
        if (at && open_) open_(entries_[*at].id);
    }

    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (const std::optional<std::size_t> at = entryAt(help->pos()))
                QToolTip::showText(
                    help->globalPos(),
                    timeRangeText(entries_[*at]) + QLatin1Char(' ') + gbk::toQString(entries_[*at].title), viewport());
            else
                QToolTip::hideText();
            return true;
        }
        return QAbstractScrollArea::viewportEvent(event);
    }

private:
    struct Row {
        QString name;
        std::array<std::vector<std::size_t>, 7> days;  // indexes into entries_
        int top, height;
    };

    int lineHeight() const { return fontMetrics().height() + 2; }
    // An entry's line, made when it is first painted.
    const QString& lineOf(std::size_t entry) {
        QString& line = lines_[entry];
        if (line.isEmpty()) line = entryLine(entries_[entry], false);
        return line;
    }
    int dayWidth() const { return std::max(40, (viewport()->width() - kNameColumn) / 7); }

    void updateScrollRange() {
        const int page = std::max(1, viewport()->height() - kHeadingHeight);
        verticalScrollBar()->setPageStep(page);
        verticalScrollBar()->setRange(0, std::max(0, totalHeight_ - page));
    }

    // The entry whose line lies at `point` of the viewport.
    std::optional<std::size_t> entryAt(const QPoint& point) const {
        if (point.y() < kHeadingHeight || point.x() < kNameColumn) return std::nullopt;
        const int y = point.y() - kHeadingHeight + verticalScrollBar()->value();
        const auto row =
            std::upper_bound(rows_.begin(), rows_.end(), y, [](int v, const Row& r) { return v < r.top + r.height; });
        if (row == rows_.end() || y < row->top) return std::nullopt;
        const int d = (point.x() - kNameColumn) / dayWidth();
        if (d < 0 || d > 6) return std::nullopt;
        const int line = (y - row->top - kCellPadding) / lineHeight();
        const auto& day = row->days[std::size_t(d)];
        if (y - row->top < kCellPadding || line < 0 || line >= int(day.size())) return std::nullopt;
        return day[std::size_t(line)];
    }

    void scrollContentsBy(int, int) override { viewport()->update(); }

    QDate monday_;
    std::vector<QString> headings_;  // the days' headings of the week shown
    std::vector<WeekEntry> entries_;
    std::vector<QString> lines_;  // per entry, its line once painted
    std::vector<Row> rows_;
    int totalHeight_ = 0;
    std::function<void(std::intptr_t)> open_;
};

class DepartmentWeek : public WeekWindowBase {
public:
    DepartmentWeek(QDialog* window, std::string departmentName, std::vector<StaffRow> staff)
        : WeekWindowBase(window), departmentName_(std::move(departmentName)), staff_(std::move(staff)) {
        QWidget* panel = ui::control<QWidget>(window, "面板_部门周程");
        grid_ = new DepartmentGrid(panel);
    }

    void read() override {
        std::vector<WeekEntry> entries;
        if (!readWeek(staff_, monday(), entries)) {
            setTitle(QStringLiteral("未能读取"));
            return;
        }
        setTitle(gbk::toQString(departmentName_) + QLatin1Char(' ') + weekText(monday()) + dayRangeText(monday()) +
                 QStringLiteral(" 共%1人").arg(staff_.size()));
        grid_->show(monday(), staff_, std::move(entries), [this](std::intptr_t id) { openEntry(id); });
        layout();
    }

    void print() override { printDepartmentWeek(departmentName_, staff_, monday()); }

    void layout() override {
        QWidget* panel = ui::control<QWidget>(window(), "面板_部门周程");
        if (!panel || !grid_) return;
        panel->setGeometry(8, 36, window()->width() - 16, window()->height() - 44);
        grid_->setGeometry(0, 0, panel->width(), panel->height());
    }

private:
    std::string departmentName_;
    std::vector<StaffRow> staff_;
    QPointer<DepartmentGrid> grid_;
};

}  // namespace

void openDepartmentWeek(const std::string& departmentName, const std::vector<StaffRecord>& records, const QDate& day) {
    std::vector<StaffRow> staff;
    {
        ui::BusyPointer busy;
        if (!staffNumbers(records, staff)) return;  // the store has said why
    }
    std::unique_ptr<QDialog> window(
        ui::buildWindow("DepartmentWeekWindow", 40, 40, 990, 640, "部门周程", kDepartmentControls));
    DepartmentWeek view(window.get(), departmentName, std::move(staff));
    view.start(mondayOf(day));
    window->exec();
}

}  // namespace week
