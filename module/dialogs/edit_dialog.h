#pragma once
// The EditDialog: changes one existing entry. Its controller lives for the
// module's lifetime and is attached to each new window.
#include "dialogs/byte_limit.h"
#include "dialogs/repeat_panel.h"
#include "host/svc_exchange.h"
#include "platform/ui/ui.h"
#include "store/statements.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace dialogs {

class EditController {
public:
    EditController();  // binds: traces "008_1003_001"

    // Takes the controls of a newly built EditDialog and the browser's reload
    // (which empties the schedule list and lists it again).
    void attach(QDialog* window, std::function<void()> reloadScheduleList);
    // The next opening makes a new entry of this staff member instead of
    // changing one; `saved` gets the new entry's id after its save.
    void prepareNewEntry(const std::string& staffNumber, std::function<void(std::intptr_t, const QDate&)> saved);
    void detach();
    QDialog* window() const { return window_; }
    bool closeRequested() const { return closeRequested_; }

    void Open();            // after the event "008_2004_001"
    void SetUpForModify();  // "008_1003_002"
    void LoadEntry();       // "008_1003_003", twice
    void Confirm();         // "008_1003_007" (after the event "008_2004_003")
    void SaveChanges();     // "008_1003_005", again after a successful statement
    void Reset();           // "008_1003_006" (after the event "008_2004_002")
    void Close();           // after the event "008_2004_005"
    void setUpForNew();     // 新增日程: caption, today, the next half hour, 工作事务
    // The series of the entry to change, as the caller read it, and for an
    // entry of a series the scope of the next save (1 this entry, 2 this and
    // the following, 3 the whole series), asked before opening.
    void setSeries(const host::exchange::SeriesOf& series, int scope);

private:
    void closeWindow();
    // Title and content as the statement gets them: the stored bytes when the
    // box still shows what was loaded, else the box's text.
    std::string titleForSave() const;
    std::string contentForSave() const;

    // The controls below and their names: attach and detach go through it.
    static std::span<const ui::ControlBinding<EditController>> controls();

    // The members in their binding order.
    QPointer<QDateEdit> date_;
    QPointer<QComboBox> startHour_;
    QPointer<QComboBox> startMinute_;
    QPointer<QComboBox> endHour_;
    QPointer<QComboBox> endMinute_;
    QPointer<QComboBox> kind_;
    QPointer<QLineEdit> title_;
    QPointer<QPlainTextEdit> content_;
    QPointer<QCheckBox> remind_;
    QPointer<QCheckBox> attention_;
    QPointer<ui::ImageButton> confirm_;
    QPointer<ui::ImageButton> reset_;
    QPointer<QDialog> window_;
    QPointer<ByteLimit> titleLimit_;  // the title box's validator

    // What Load put into the title and content boxes, and the stored bytes.
    std::string loadedTitle_, loadedContent_;
    QString shownTitle_, shownContent_;
    std::function<void()> reload_;
    bool newEntry_ = false;  // this opening makes a new entry
    std::string newStaffNumber_;
    std::function<void(std::intptr_t, const QDate&)> newSaved_;
    void saveNewEntry(const store::EntryValues& values);
    // A new series, an entry made into one, or an entry of a series changed.
    void saveSeries(const store::EntryValues& values, const std::string& rule, const QDate& day, const QDate& lastDay);
    RepeatPanel repeat_;
    host::exchange::SeriesOf series_;
    int scope_ = 0;
    bool closeRequested_ = false;
};

// Builds a new EditDialog from its control table; owned by the caller.
std::unique_ptr<QDialog> buildEditWindow();
// The one place where the window's events reach the controller.
void connectEditEvents(EditController& controller, QDialog* window);

}  // namespace dialogs
