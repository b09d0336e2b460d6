// The ViewDialog: its control table, its controller and its event wiring.
#include "dialogs/view_dialog.h"

#include "dialogs/window_place.h"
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

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <memory>
#include <QPainter>
#include <QPixmap>

namespace dialogs {

using namespace gbk::literals;

namespace {

using ui::Kind;
constexpr ui::ControlSpec kViewControls[] = {
    {Kind::Panel, "外形框1", nullptr, 0, 0, 333, 40, nullptr},
    {Kind::PictureBox, "图片框1", "外形框1", 8, 11, 17, 18, nullptr},
    {Kind::TransparentLabel, "透明标签1", "外形框1", 40, 8, 136, 24, "查看日程安排"},
    {Kind::TransparentLabel, "透明标签2", "外形框1", 216, 11, 32, 24, "员工："},
    {Kind::TransparentLabel, "透明标签_员工", "外形框1", 256, 15, 64, 16, nullptr},
    {Kind::Panel, "外形框2", nullptr, 0, 39, 333, 158, nullptr},
    {Kind::TransparentLabel, "透明标签_时间", "外形框2", 7, 13, 319, 16, nullptr},
    {Kind::TransparentLabel, "透明标签3", "外形框2", 8, 46, 32, 16, "标题："},
    {Kind::TransparentLabel, "透明标签_提醒标题", "外形框2", 47, 46, 280, 16, nullptr},
    {Kind::TransparentLabel, "透明标签5", "外形框2", 8, 81, 32, 16, "内容："},
    {Kind::TransparentLabel, "透明标签_提醒内容", "外形框2", 47, 82, 279, 64, nullptr},
    // An entry of a series: the series in words ("每周一、三，共 10 次").
    {Kind::TransparentLabel, "透明标签_系列", "外形框2", 8, 152, 318, 32, nullptr},
    {Kind::Panel, "外形框3", nullptr, 0, 196, 333, 24, nullptr},
    {Kind::ImageButton, "超级按钮_知道", "外形框3", 225, 4, 46, 16, "删除"},
    {Kind::ImageButton, "超级按钮_关闭", "外形框3", 278, 4, 46, 16, "关闭"},
};

// The header's small icon: a page of a desk calendar.
QPixmap headerIcon() {
    // The size equals that of 图片框1 in the table, so the picture fills its box without scaling.
    QPixmap icon(17, 18);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    // With a one-pixel pen drawRect covers one pixel more than its width and height, here columns
    // 1 to 15 and rows 3 to 16. The red band below starts at 2, 4 and is 13 wide, so it stays
    // inside this outline.
    p.drawRect(1, 3, 14, 13);
    p.fillRect(2, 4, 13, 4, QColor(0xC8, 0x32, 0x32));
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawLine(5, 1, 5, 5);
    p.drawLine(11, 1, 11, 5);
    p.setPen(QColor(0x60, 0x60, 0x60));
    // Three rows (y 10, 12, 14) of three points (x 4, 7, 10) stand for the days.
    for (int y = 10; y <= 14; y += 2)
        for (int x = 4; x <= 12; x += 3) p.drawPoint(x, y);
    return icon;
}

}  // namespace

std::unique_ptr<QDialog> buildViewWindow() {
    std::unique_ptr<QDialog> window(ui::buildWindow("ViewDialog", 0, 0, 338, 251, "查看职工日程安排", kViewControls));
    if (auto* picture = ui::control<QLabel>(window.get(), "图片框1")) picture->setPixmap(headerIcon());
    if (auto* content = ui::control<QLabel>(window.get(), "透明标签_提醒内容")) {
        content->setWordWrap(true);
        content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    if (auto* series = ui::control<QLabel>(window.get(), "透明标签_系列")) {
        series->setWordWrap(true);
        series->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    placeOverActiveWindow(window.get());
    return window;
}

void connectViewEvents(ViewController& c, QDialog* window) {
    // Despite its name this button is captioned 删除 and deletes the entry. As the window is the
    // context object, the connection ends with it, while the controller is captured by reference
    // and must live longer.
    if (auto* remove = ui::control<ui::ImageButton>(window, "超级按钮_知道")) {
        QObject::connect(remove, &QAbstractButton::clicked, window, [&c] {
            host::trace(codes::site::kViewDeleteClicked);
            c.DeleteEntry();
        });
    }
    if (auto* close = ui::control<ui::ImageButton>(window, "超级按钮_关闭")) {
        QObject::connect(close, &QAbstractButton::clicked, window, [&c] {
            host::trace(codes::site::kViewCloseClicked);
            c.Close();
        });
    }
}

// ---------------------------------------------------------------- controller

ViewController::ViewController() { host::trace(codes::site::kBindView); }

std::span<const ui::ControlBinding<ViewController>> ViewController::controls() {
    static constexpr ui::ControlBinding<ViewController> table[] = {
        ui::bindControl<&ViewController::window_>(nullptr),
        ui::bindControl<&ViewController::header_>("外形框1"),
        ui::bindControl<&ViewController::body_>("外形框2"),
        ui::bindControl<&ViewController::footer_>("外形框3"),
        ui::bindControl<&ViewController::time_>("透明标签_时间"),
        ui::bindControl<&ViewController::staff_>("透明标签_员工"),
        ui::bindControl<&ViewController::title_>("透明标签_提醒标题"),
        ui::bindControl<&ViewController::content_>("透明标签_提醒内容"),
        ui::bindControl<&ViewController::series_>("透明标签_系列"),
    };
    return table;
}

void ViewController::attach(QDialog* window, std::function<void()> reloadScheduleList) {
    ui::attachControls(*this, window, controls());
    reload_ = std::move(reloadScheduleList);
    // runDialog reads this flag after Open to decide whether the modal loop starts, so a value
    // left from the last closing would keep the new window from showing.
    closeRequested_ = false;
}

void ViewController::detach() {
    ui::detachControls(*this, controls());
    reload_ = nullptr;
}

void ViewController::closeWindow() {
    closeRequested_ = true;
    if (window_) window_->reject();
}

void ViewController::Open() {
    host::trace(codes::site::kOpenView);
    // The layout needs all three panels, and without them the entry is not loaded either.
    if (!window_ || !header_ || !body_ || !footer_) return;
    // Three stacked panels over the whole client area, each overlapping the
    // next by one pixel.
    const int width = window_->width();
    const int height = window_->height();
    header_->resize(width, header_->height());
    body_->resize(width, body_->height());
    footer_->resize(width, footer_->height());
    footer_->move(footer_->x(), height - footer_->height());
    // The 2 adds one pixel of overlap at each seam. For a height of 251 the body gets 251 - 40 -
    // 24 + 2 = 189 and reaches from 39 to 228, while the footer starts at 227.
    body_->resize(body_->width(), height - header_->height() - footer_->height() + 2);

    LoadEntry();

    // The keyboard starts on the close button, so a key pressed at once does not set off a delete.
    if (QWidget* close = ui::control(window_, "超级按钮_关闭")) close->setFocus();
}

void ViewController::LoadEntry() {
    host::trace(codes::site::kLoadViewedEntry);
    ui::BusyPointer busy;
    const std::intptr_t id = module::context().SelectedEntryId;
    const std::string statement = store::ViewLoad(id);
    store::Rows rows = store::runRows(statement);
    store::logStatement(store::kLogQuery, store::kTableEntries, statement);
    if (!rows.valid()) return;

    // A row that is gone (or a field that cannot be read) leaves every label
    // with its empty design text.
    bool ok[6] = {};
    const std::string staffNumber = rows.text("职工编号"_gbk.c_str(), &ok[0]);
    const std::string date = rows.text("日志日期"_gbk.c_str(), &ok[1]);
    const std::string start = rows.text("开始时间"_gbk.c_str(), &ok[2]);
    const std::string end = rows.text("结束时间"_gbk.c_str(), &ok[3]);
    const std::string title = rows.text("日志标题"_gbk.c_str(), &ok[4]);
    const std::string content = rows.text("日志内容"_gbk.c_str(), &ok[5]);
    for (bool readable : ok)
        if (!readable) return;

    ui::setText(time_, date + "  " + start + "—"_gbk + end);
    ui::setText(title_, title);
    ui::setText(content_, content);

    const std::string nameStatement = store::StaffNameByNumber(staffNumber);
    const std::string name = store::runSingle(nameStatement, "姓名"_gbk.c_str());
    store::logStatement(store::kLogQuery, store::kTableStaff, nameStatement);
    ui::setText(staff_, name);

    // Under the fields, for an entry of a series, the series in words; an
    // entry of none (or a series that cannot be read) shows nothing there.
    const host::exchange::SeriesOf series = host::exchange::seriesOf(module::context().connection, id);
    ui::setText(series_, series.found ? series.words : std::string());
}

void ViewController::DeleteEntry() {
    host::trace(codes::site::kDeleteViewedEntry);
    const module::ModuleContext& c = module::context();
    // Asked before the busy pointer is set and the transaction begins, so that neither lasts while
    // the user decides.
    if (host::message(codes::message::kConfirmDelete) != host::common::kYes) return;

    ui::BusyPointer busy;
    // The text is built once and serves the delete and both log rows. The id is fixed in it before
    // reload_ runs, so a selection changed by the reload cannot affect it.
    const std::string statement = store::ViewDelete(c.SelectedEntryId);
    // The delete and its log row are one transaction (begin, delete, log,
    // commit); any failure rolls it back, and the failure is logged after
    // the rollback so that the rollback does not take that row with it.
    const bool deleted = host::base::beginTransaction(c.connection, store::kTableEntries) &&
                         store::runDirectChange(statement) &&
                         store::logStatement(store::kLogDeleteOk, store::kTableEntries, statement) &&
                         host::base::commitTransaction(c.connection, store::kTableEntries);
    // Reached from a failure at any step, a failed begin included, because the chain above stops
    // at the first one.
    if (!deleted) {
        host::base::rollbackTransaction(c.connection, store::kTableEntries);
        store::logStatement(store::kLogDeleteFailed, store::kTableEntries, statement);
    }
    // The list is reloaded and the dialog closes whether or not the delete
    // went through; a failure shows only in the change log.
    if (reload_) reload_();
    closeWindow();
}

void ViewController::Close() { closeWindow(); }

}  // namespace dialogs
