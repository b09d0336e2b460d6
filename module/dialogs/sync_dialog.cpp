// The SyncSettingsDialog, built from its one control table. The host checks
// and stores the account (svc_sync); "立即同步" saves what is typed first, then
// has the host run the pass on its own connection and thread while the dialog
// polls for the outcome, so the window never waits for the server.
#include "dialogs/sync_dialog.h"

#include "context/context.h"
#include "dialogs/window_place.h"
#include "host/svc_sync.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <array>
#include <memory>

namespace dialogs {
namespace {

using namespace gbk::literals;
using ui::Kind;

// Lets the user edit, delete and try out one staff member's sync account. openSyncSettings()
// builds the window from this table and hangs a SyncSettings object on it, which loads the stored
// account and reacts to the buttons. stored_ holds the account as last loaded and decides whether
// a sync must save first. job_ is nonzero while a pass is being watched: syncNow() sets it, the
// timer polls it, and pollOutcome() or the destructor lets go of it.
constexpr ui::ControlSpec kSyncControls[] = {
    {Kind::Label, "标签_职工", nullptr, 12, 12, 396, 20, nullptr},
    {Kind::Label, "标签_地址", nullptr, 12, 42, 84, 20, "日历地址："},
    {Kind::EditBox, "编辑框_地址", nullptr, 96, 42, 312, 20, nullptr},
    {Kind::Label, "标签_地址说明", nullptr, 96, 64, 312, 18, "日历本身、帐户（principal）或服务器的 http(s) 地址"},
    {Kind::Label, "标签_用户", nullptr, 12, 90, 84, 20, "用户名："},
    {Kind::EditBox, "编辑框_用户", nullptr, 96, 90, 312, 20, nullptr},
    {Kind::Label, "标签_密码", nullptr, 12, 120, 84, 20, "密码："},
    {Kind::EditBox, "编辑框_密码", nullptr, 96, 120, 312, 20, nullptr},
    {Kind::Label, "标签_密码说明", nullptr, 96, 142, 312, 18, nullptr},
    {Kind::Label, "标签_同步结果", nullptr, 12, 168, 396, 36, nullptr},
    {Kind::ImageButton, "超级按钮_保存", nullptr, 12, 212, 90, 22, "保存"},
    {Kind::ImageButton, "超级按钮_删除帐户", nullptr, 110, 212, 90, 22, "删除帐户"},
    {Kind::ImageButton, "超级按钮_立即同步", nullptr, 208, 212, 90, 22, "立即同步"},
    {Kind::ImageButton, "超级按钮_关闭", nullptr, 318, 212, 90, 22, "关闭"},
};

// A child of the window, which deletes it; the raw control pointers are valid as long as the
// window's controls are.
class SyncSettings : public QObject {
public:
    // Uses the controls without null checks, so each name looked up here must exist in
    // kSyncControls with the matching kind.
    SyncSettings(QDialog* window, std::string staffNumber, std::string staffName, std::string employee)
        : QObject(window),
          window_(window),
          staffNumber_(std::move(staffNumber)),
          staffName_(std::move(staffName)),
          employee_(std::move(employee)) {
        url_ = ui::control<QLineEdit>(window, "编辑框_地址");
        user_ = ui::control<QLineEdit>(window, "编辑框_用户");
        password_ = ui::control<QLineEdit>(window, "编辑框_密码");
        passwordNote_ = ui::control<QLabel>(window, "标签_密码说明");
        outcome_ = ui::control<QLabel>(window, "标签_同步结果");
        password_->setEchoMode(QLineEdit::Password);
        outcome_->setWordWrap(true);
        // Plain text keeps Qt from reading a staff name or a host message that looks like markup
        // as rich text.
        for (QLabel* label : {passwordNote_, outcome_, ui::control<QLabel>(window, "标签_职工")})
            label->setTextFormat(Qt::PlainText);
        ui::control<QLabel>(window, "标签_职工")->setText(QStringLiteral("职工：") + gbk::toQString(staffName_));
        // The positions matter: index 1 is the delete button, which load() and pollOutcome()
        // enable separately. The close button is left out and so stays usable during a pass.
        buttons_ = {ui::control<QAbstractButton>(window, "超级按钮_保存"),
                    ui::control<QAbstractButton>(window, "超级按钮_删除帐户"),
                    ui::control<QAbstractButton>(window, "超级按钮_立即同步")};
        connect(buttons_[0], &QAbstractButton::clicked, this, [this] {
            if (save()) window_->accept();
        });
        connect(buttons_[1], &QAbstractButton::clicked, this, [this] { remove(); });
        connect(buttons_[2], &QAbstractButton::clicked, this, [this] { syncNow(); });
        connect(ui::control<QAbstractButton>(window, "超级按钮_关闭"), &QAbstractButton::clicked, window,
                &QDialog::reject);
        // Created stopped; syncNow() starts it once the host has accepted a job.
        poll_ = new QTimer(this);
        poll_->setInterval(100);
        connect(poll_, &QTimer::timeout, this, [this] { pollOutcome(); });
        load();
    }
    // Touches nothing but job_, because the window's controls may already be gone when its
    // children are deleted.
    ~SyncSettings() override {
        // Closed while the pass runs: the host finishes it without us.
        if (job_) host::sync::syncOutcome(job_, true);
    }

private:
    std::intptr_t connection() const { return module::context().connection; }

    // The stored account as the host gives it; never its password.
    void load() {
        const host::sync::Account account = host::sync::account(connection(), staffNumber_);
        // The baseline that edited() compares with, so it has to be renewed after a save or
        // removal, which both call load().
        stored_ = account;
        url_->setText(gbk::toQString(account.url));
        user_->setText(gbk::toQString(account.user));
        // The box stays empty even when a password is stored; the note beside it tells the user
        // so, and any text in it counts as a new password.
        password_->clear();
        QString note;
        if (!account.readable)
            note = QStringLiteral("无法读取同步帐户。");
        else if (account.passwordPlace == host::sync::PasswordPlace::SecretStore)
            note = QStringLiteral("已保存密码（在桌面的密钥环中）；留空则不变。");
        else if (account.passwordPlace == host::sync::PasswordPlace::File)
            note = QStringLiteral("已保存密码（在只有本用户能读的文件中）；留空则不变。");
        else if (account.found)
            note = QStringLiteral("没有保存密码。");
        passwordNote_->setText(note);
        buttons_[1]->setEnabled(account.found);
    }

    // Without a stored account this is true even for untouched boxes, so a first sync goes through
    // save(). Addresses and names are compared in GBK, the form the host gives them in.
    bool edited() const {
        return !stored_.found || gbk::fromQString(url_->text()) != stored_.url ||
               gbk::fromQString(user_->text()) != stored_.user || !password_->text().isEmpty();
    }

    // False (the host has said why) leaves the dialog open with the input.
    bool save() {
        QString typed = password_->text();
        std::string password = gbk::fromQString(typed);
        const int saved = host::sync::saveAccount(connection(), staffNumber_, gbk::fromQString(url_->text()),
                                                  gbk::fromQString(user_->text()), password);
        password.assign(password.size(), ' ');
        typed.fill(QChar(' '));
        // Any result but 1 counts as not saved. Returning before load() matters, since load()
        // would overwrite the typed text with the stored account.
        if (saved != 1) return false;
        // Empties the password box and refreshes stored_, so a sync right after this save does not
        // save again.
        load();
        return true;
    }

    void remove() {
        if (ui::messageBox("删除 "_gbk + staffName_ + " 的同步帐户和密码吗？"_gbk, "同步设置"_gbk, ui::Icon::Question,
                           ui::Buttons::YesNo) != ui::kYes)
            return;
        const int removed = host::sync::removeAccount(connection(), staffNumber_);
        // A negative result leaves the boxes and the stored state as they were; 0 is treated like
        // a removal.
        if (removed < 0) return;
        load();
        outcome_->setText(QStringLiteral("已删除同步帐户。"));
    }

    // Returns while the pass is still running; the result arrives through pollOutcome(). A failed
    // save stops here, so no pass runs with settings other than those on screen.
    void syncNow() {
        if (edited() && !save()) return;
        job_ = host::sync::startSync(connection(), employee_, staffNumber_);
        // Zero means no job was started, and the buttons stay enabled for another try.
        if (!job_) return;
        // Prevents a second job from replacing job_, and the account from being changed or deleted
        // from this dialog during the pass.
        for (QAbstractButton* button : buttons_) button->setEnabled(false);
        outcome_->setText(QStringLiteral("正在同步 %1……").arg(gbk::toQString(staffName_)));
        poll_->start();
    }

    void pollOutcome() {
        const host::sync::SyncOutcome outcome = host::sync::syncOutcome(job_);
        if (!outcome.finished) return;
        // Cleared once the outcome is in, so the destructor does not hand a finished job back to
        // the host.
        job_ = 0;
        poll_->stop();
        outcome_->setText(gbk::toQString(outcome.text));
        for (QAbstractButton* button : buttons_) button->setEnabled(true);
        // The loop above enables all three, so the delete button is set again: without a stored
        // account it must stay grey.
        buttons_[1]->setEnabled(stored_.found);
    }

    QDialog* window_;
    std::string staffNumber_, staffName_, employee_;
    QLineEdit *url_ = nullptr, *user_ = nullptr, *password_ = nullptr;
    QLabel *passwordNote_ = nullptr, *outcome_ = nullptr;
    std::array<QAbstractButton*, 3> buttons_{};
    QTimer* poll_ = nullptr;
    host::sync::Account stored_;
    std::intptr_t job_ = 0;
};

}  // namespace

// Modal: returns when the dialog is closed. The SyncSettings object needs no delete here, since it
// goes with the window when the unique_ptr ends, and a pass still running is released then.
void openSyncSettings(const std::string& staffNumber, const std::string& staffName, const std::string& employee) {
    std::unique_ptr<QDialog> window(ui::buildWindow("SyncSettingsDialog", 0, 0, 426, 282, "同步设置", kSyncControls));
    new SyncSettings(window.get(), staffNumber, staffName, employee);
    placeOverActiveWindow(window.get());
    window->exec();
}

}  // namespace dialogs
