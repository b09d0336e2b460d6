#pragma once
// The reminder window: a small top-level window in the look of the schedule
// view dialog, on top of the others and not modal, listing every reminder
// that is due; each with its date and time, title and content and its own
// buttons 稍后提醒 (5, 10, 30 minutes, 1 hour), 关闭 and 查看. Stored text is
// shown as plain text. A modal window of the application (the schedule
// window runs as one) does not block it: it answers while that one is open.
// Its height follows its reminders, up to the screen's available height
// (scrolling beyond that), and it stays inside the screen's available area. objectName "ReminderWindow"; each reminder is a panel
// "提醒_<entry id>" holding the controls named in the .cpp.
#include "hostapp/reminders/reminder.h"
#include "hostapp/reminders/store.h"

#include <QWidget>

#include <map>

class QLabel;
class QVBoxLayout;

namespace reminders {

class ReminderWindow : public QWidget {
    Q_OBJECT
public:
    explicit ReminderWindow(QWidget* parent = nullptr);

    // Shows (or updates) a reminder; `overdue` marks it 已过时.
    void add(const Key& key, const Entry& entry, bool overdue);
    void remove(const Key& key);
    bool holds(const Key& key) const { return panels_.count(key) != 0; }
    std::vector<Key> keys() const;
    void setOperatorName(const QString& name);

    // The snooze choices of 稍后提醒, in minutes.
    static constexpr int kSnoozeMinutes[] = {5, 10, 30, 60};

signals:
    void snoozeAsked(const reminders::Key& key, int minutes);
    void closeAsked(const reminders::Key& key);
    void viewAsked(long long entryId);

public:
    // The client height its reminders need at its width (without the
    // limit of the screen).
    int neededHeight() const;

    static constexpr int kWidth = 380;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void untieFromHiddenWindow();

private:
    void fit();
    void followModalWindow();

    QWidget* header_ = nullptr;
    QWidget* body_ = nullptr;
    bool placed_ = false;  // placed once, at its first show; then where the user put it
    QLabel* staff_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    std::map<Key, QWidget*> panels_;
};

// The time line of the view dialog: 2026年12月26日  09:30—11:00 (QString).
QString timeLine(const Entry& entry);

}  // namespace reminders
