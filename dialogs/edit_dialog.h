#pragma once
// The EditDialog: changes one existing entry. Its controller lives for the
// module's lifetime and is attached to each new window.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDialog;
class QLineEdit;
class QPlainTextEdit;

namespace ui {
class ImageButton;
}

namespace dialogs {

class ByteLimit;

// The title box takes at most this many GBK bytes of typed input.
inline constexpr int kTitleBytes = 30;

class EditController {
public:
    EditController();  // binds: traces "008_1003_001"

    // Takes the controls of a newly built EditDialog and the browser's reload
    // (which empties the schedule list and lists it again).
    void attach(QDialog* window, std::function<void()> reloadScheduleList);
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

private:
    void closeWindow();
    // Title and content as the statement gets them: the stored bytes when the
    // box still shows what was loaded, else the box's text.
    std::string titleForSave() const;
    std::string contentForSave() const;

    // The members in their binding order.
    QDateEdit* date_ = nullptr;            // 日期框_日程日期
    QComboBox* startHour_ = nullptr;       // 组合框_开始_小时
    QComboBox* startMinute_ = nullptr;     // 组合框_开始_分钟
    QComboBox* endHour_ = nullptr;         // 组合框_结束_小时
    QComboBox* endMinute_ = nullptr;       // 组合框_结束_分钟
    QComboBox* kind_ = nullptr;            // 组合框_类型
    QLineEdit* title_ = nullptr;           // 编辑框_日程标题
    QPlainTextEdit* content_ = nullptr;    // 编辑框_日程内容
    QCheckBox* remind_ = nullptr;          // 选择框_是否提醒
    QCheckBox* attention_ = nullptr;       // 选择框_是否关注
    ui::ImageButton* confirm_ = nullptr;   // 超级按钮_确定
    ui::ImageButton* reset_ = nullptr;     // 超级按钮_重填
    QDialog* window_ = nullptr;
    ByteLimit* titleLimit_ = nullptr;

    // What Load put into the title and content boxes, and the stored bytes.
    std::string loadedTitle_, loadedContent_;
    QString shownTitle_, shownContent_;
    std::function<void()> reload_;
    bool closeRequested_ = false;
};

// Builds a new EditDialog from its control table; the caller owns it.
QDialog* buildEditWindow();
// The one place where the window's events reach the controller.
void connectEditEvents(EditController& controller, QDialog* window);

}  // namespace dialogs
