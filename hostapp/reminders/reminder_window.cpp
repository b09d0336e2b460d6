#include "hostapp/reminders/reminder_window.h"

#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace reminders {

// Uses the stored texts as they are, not parsed values, so an entry with an unusual end time still
// shows what was entered.
QString timeLine(const Entry& entry) {
    return gbk::toQString(entry.date) + QStringLiteral("  ") + gbk::toQString(entry.start) + QChar(0x2014) +
           gbk::toQString(entry.end);
}

namespace {

// The name is read as UTF-8, which keeps the Chinese object names in this source intact.
QLabel* label(const char* name, const QString& text, QWidget* parent) {
    QLabel* l = ui::plainLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    return l;
}

QFrame* panel(const char* name, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromUtf8(name));
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

}  // namespace

ReminderWindow::ReminderWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("ReminderWindow"));
    setWindowTitle(QStringLiteral("日程提醒"));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The header of the view dialog: icon, caption, whose reminders.
    QFrame* header = panel("外形框1", this);
    auto* headerRow = new QHBoxLayout(header);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("图片框1"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(17, 18));
    headerRow->addWidget(icon);
    headerRow->addWidget(label("透明标签1", QStringLiteral("日程提醒"), header));
    headerRow->addStretch();
    headerRow->addWidget(label("透明标签2", QStringLiteral("员工："), header));
    staff_ = label("透明标签_员工", QString(), header);
    headerRow->addWidget(staff_);
    outer->addWidget(header);
    header_ = header;

    // The body: one panel per reminder, scrolling when there are many.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("外形框2"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    list_ = new QVBoxLayout(body);
    list_->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    body_ = body;
    resize(kWidth, neededHeight());
    // The native window now, so that it hears when a modal window would block it.
    create();
    if (QWindow* own = windowHandle()) own->installEventFilter(this);
}

int ReminderWindow::neededHeight() const {
    QLayout* rows = body_->layout();
    const int bodyHeight =
        rows->hasHeightForWidth() ? rows->totalHeightForWidth(width()) : rows->totalSizeHint().height();
    return header_->sizeHint().height() + bodyHeight;
}

// As high as its reminders need, inside the screen's available area; the
// first time at the area's bottom right, later where the user put it.
void ReminderWindow::fit() {
    resize(width(), neededHeight());
    if (!placed_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().bottomRight());
    }
    ui::placeInsideScreen(this);
}

void ReminderWindow::showEvent(QShowEvent* event) {
    placed_ = true;
    QWidget::showEvent(event);
}

// A modal window (the schedule window, a box over it) would block every
// window that is not its own: as a transient child of the modal window that
// blocks it, this one stays answerable, as the print preview does, without
// being owned by it. When that window hides, the tie ends; a modal window
// still open below it then blocks, and ties, again.
bool ReminderWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::WindowBlocked) followModalWindow();
    return QWidget::eventFilter(watched, event);
}

void ReminderWindow::followModalWindow() {
    QWindow* own = windowHandle();
    QWindow* modal = QGuiApplication::modalWindow();
    if (!own || !modal || modal == own || own->transientParent() == modal) return;
    own->setTransientParent(modal);
    connect(modal, &QWindow::visibleChanged, this, &ReminderWindow::untieFromHiddenWindow,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void ReminderWindow::untieFromHiddenWindow() {
    QWindow* own = windowHandle();
    if (!own) return;
    if (QWindow* parent = own->transientParent(); parent && !parent->isVisible()) own->setTransientParent(nullptr);
}

void ReminderWindow::setOperatorName(const QString& name) { staff_->setText(name); }

// Returns a copy, so callers may remove panels while walking through the result.
std::vector<Key> ReminderWindow::keys() const {
    std::vector<Key> all;
    for (const auto& [key, panel] : panels_) all.push_back(key);
    return all;
}

void ReminderWindow::add(const Key& key, const Entry& entry, bool overdue) {
    remove(key);
    QWidget* body = list_->parentWidget();
    const std::string name = "提醒_" + std::to_string(entry.id);
    QFrame* box = panel(name.c_str(), body);
    auto* rows = new QVBoxLayout(box);

    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(label("透明标签_时间", timeLine(entry), box), 1);
    if (overdue) {
        QLabel* late = label("标签_已过时", QStringLiteral("已过时"), box);
        late->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
        timeRow->addWidget(late);
    }
    rows->addLayout(timeRow);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(label("透明标签3", QStringLiteral("标题："), box), 0, Qt::AlignTop);
    QLabel* title = label("透明标签_提醒标题", gbk::toQString(entry.title), box);
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    rows->addLayout(titleRow);

    auto* contentRow = new QHBoxLayout;
    contentRow->addWidget(label("透明标签5", QStringLiteral("内容："), box), 0, Qt::AlignTop);
    QLabel* content = label("透明标签_提醒内容", gbk::toQString(entry.content), box);
    content->setWordWrap(true);
    contentRow->addWidget(content, 1);
    rows->addLayout(contentRow);

    if (!entry.location.empty()) {
        // The place an entry from a calendar file names.
        auto* locationRow = new QHBoxLayout;
        locationRow->addWidget(label("透明标签_地点", QStringLiteral("地点："), box), 0, Qt::AlignTop);
        QLabel* location = label("透明标签_提醒地点", gbk::toQString(entry.location), box);
        location->setWordWrap(true);
        locationRow->addWidget(location, 1);
        rows->addLayout(locationRow);
    }

    // The footer with the reminder's own buttons.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* snooze = new QToolButton(box);
    snooze->setObjectName(QStringLiteral("按钮_稍后提醒"));
    snooze->setText(QStringLiteral("稍后提醒"));
    snooze->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(snooze);
    menu->setObjectName(QStringLiteral("菜单_稍后提醒"));
    for (const int minutes : kSnoozeMinutes) {
        QAction* action = menu->addAction(minutes < 60 ? QStringLiteral("%1 分钟").arg(minutes)
                                                       : QStringLiteral("%1 小时").arg(minutes / 60));
        action->setObjectName(QStringLiteral("菜单项_稍后%1").arg(minutes));
        connect(action, &QAction::triggered, this, [this, key, minutes] { emit snoozeAsked(key, minutes); });
    }
    snooze->setMenu(menu);
    buttons->addWidget(snooze);
    auto* close = new QPushButton(QStringLiteral("关闭"), box);
    close->setObjectName(QStringLiteral("按钮_关闭"));
    connect(close, &QPushButton::clicked, this, [this, key] { emit closeAsked(key); });
    buttons->addWidget(close);
    auto* view = new QPushButton(QStringLiteral("查看"), box);
    view->setObjectName(QStringLiteral("按钮_查看"));
    const long long id = entry.id;
    connect(view, &QPushButton::clicked, this, [this, id] { emit viewAsked(id); });
    buttons->addWidget(view);
    rows->addLayout(buttons);

    list_->insertWidget(list_->count() - 1, box);
    box->show();  // in a window already shown, a new panel counts only once shown
    panels_[key] = box;
    fit();
}

void ReminderWindow::remove(const Key& key) {
    const auto it = panels_.find(key);
    if (it == panels_.end()) return;
    it->second->hide();
    it->second->setObjectName(QString());  // gone for whoever looks it up by name
    it->second->deleteLater();
    panels_.erase(it);
    if (panels_.empty())
        hide();
    else
        fit();
}

// The close box answers every reminder the window lists with 关闭.
void ReminderWindow::closeEvent(QCloseEvent* event) {
    // Goes through a copy of the keys, since each closeAsked can come back as remove(), which
    // erases from panels_ during the loop.
    for (const Key& key : keys()) emit closeAsked(key);
    event->accept();
}

}  // namespace reminders
