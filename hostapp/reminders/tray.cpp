/*
 * Shows the reminder service in the system tray: a tooltip with the next reminder, a menu, and a
 * window listing the day's reminders with what became of each. The service's signals lead to
 * update(), which builds both texts anew from the service, so no copy of the entries is kept here.
 * The list window is made on demand and deleted when closed.
 */
#include "hostapp/reminders/tray.h"

#include "platform/text/gbk.h"
#include "platform/ui/window.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace reminders {

namespace {

// The row is looked up by entry and day, so an entry moved to another date does not carry over the
// mark of the earlier one.
QString answerMark(const Service& service, const Entry& entry) {
    const std::optional<Row> row = service.row(Key{entry.id, entry.day()});
    if (!row) return QString();
    switch (row->state) {
        case State::Closed:
            return QStringLiteral("（已关闭）");
        case State::Snoozed:
            return QStringLiteral("（稍后提醒，%1 再提醒）").arg(row->snoozedUntil.toString(QStringLiteral("HH:mm")));
        case State::Shown:
            return QStringLiteral("（已提醒）");
    }
    return QString();
}

}  // namespace

// The listing line is read as UTF-8 here, unlike the GBK fields that nextText converts.
QString todayText(const Service& service) {
    QString text;
    for (const Entry& entry : service.today())
        text += QString::fromStdString(listingLine(entry)).replace(QLatin1Char('\t'), QStringLiteral("  ")) +
                answerMark(service, entry) + QLatin1Char('\n');
    return text.isEmpty() ? QStringLiteral("今天没有要提醒的日程。") : text;
}

QString nextText(const Service& service) {
    const std::optional<Entry> next = service.next();
    if (!next) return QStringLiteral("日程提醒：今天没有更多的提醒");
    // The next one may be tomorrow's (a lead over midnight): its day is said.
    QString when = gbk::toQString(next->start);
    // addDays crosses month and year ends: when the service's day is 12-31, an entry of 01-01 at
    // 00:10 reads 明天 00:10.
    const QDate day = next->day();
    if (day == service.day().addDays(1))
        when = QStringLiteral("明天 ") + when;
    else if (day != service.day())
        when = QStringLiteral("%1月%2日 ").arg(day.month()).arg(day.day()) + when;
    // Both values go into one arg call, so a title that itself contains %1 or %2 is shown as
    // written.
    return QStringLiteral("日程提醒：下一个 %1 %2").arg(when, gbk::toQString(next->title));
}

Tray::Tray(Service* service) : QObject(service), service_(service) {
    // Without a tray nothing is connected and no icon is made, which is why update() tests icon_.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    // setContextMenu does not take ownership of the menu, so the tray object holds it.
    menu_ = std::make_unique<QMenu>();
    menu_->setObjectName(QStringLiteral("菜单_提醒"));
    QAction* today = menu_->addAction(QStringLiteral("今日提醒"));
    today->setObjectName(QStringLiteral("菜单项_今日提醒"));
    connect(today, &QAction::triggered, this, [this] { showToday(); });
    QAction* quit = menu_->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("菜单项_退出"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    icon_ = new QSystemTrayIcon(qApp->style()->standardIcon(QStyle::SP_MessageBoxInformation), this);
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) showToday();
    });
    connect(service_, &Service::dayChanged, this, &Tray::update);
    connect(service_, &Service::reminded, this, &Tray::update);
    connect(service_, &Service::answered, this, &Tray::update);
    // The notice replaces the next reminder in the tooltip until the following update() overwrites
    // it.
    connect(service_, &Service::notice, this, [this](const QString& text) { icon_->setToolTip(text); });
    update();
    icon_->show();
}

// The window has no parent that would delete it, so one still open is deleted here.
Tray::~Tray() { delete today_; }

void Tray::update() {
    if (icon_) icon_->setToolTip(nextText(*service_));
    if (today_) today_->findChild<QPlainTextEdit*>()->setPlainText(todayText(*service_));
}

QDialog* Tray::showToday() {
    if (!today_) {
        today_ = new QDialog(nullptr, Qt::Window);
        today_->setObjectName(QStringLiteral("TodayRemindersWindow"));
        today_->setWindowTitle(QStringLiteral("今日提醒"));
        // Closing destroys the dialog, and the tests of today_ rely on it reading null afterwards.
        today_->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(today_);
        auto* text = new QPlainTextEdit(today_);
        text->setObjectName(QStringLiteral("编辑框_今日提醒"));
        text->setReadOnly(true);
        layout->addWidget(text);
        today_->resize(420, 260);
        ui::placeInsideScreen(today_, service_->window()->isVisible() ? service_->window() : nullptr);
    }
    // Fills a new window and refreshes one that is already open, so it has to come after the text
    // box exists.
    update();
    today_->show();
    today_->raise();
    return today_;
}

}  // namespace reminders
