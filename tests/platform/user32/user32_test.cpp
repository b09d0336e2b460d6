// user32 over the controls of platform/ui: combo messages by handle and
// top-level windows by title.
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "platform/user32/user32.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QStringList>
#include <memory>
#include <vector>

using namespace gbk::literals;
using namespace user32;

namespace {

// The result points into the string's own buffer, so that string must live until the message call
// returns. A temporary such as std::to_string(i) written inside the call does, since it lasts to
// the end of the full expression.
LPARAM textParam(const std::string& text) { return reinterpret_cast<LPARAM>(text.c_str()); }

// Takes one combo box through its life: clear, fill, search, select, then a message to the
// destroyed box. The edit box in the table serves only as a control of the wrong kind near the
// end.
TEST(User32Combo, ComboMessagesWithoutUserActivation) {
    const ui::ControlSpec table[] = {
        {ui::Kind::ComboBox, "组合框_跳到", nullptr, 0, 0, 56, 20, nullptr},
        {ui::Kind::EditBox, "编辑框_查询", nullptr, 0, 30, 56, 20, nullptr},
    };
    std::unique_ptr<QDialog> window(ui::buildWindow("W", 0, 0, 200, 100, "", table));
    auto* box = ui::control<QComboBox>(window.get(), "组合框_跳到");
    const HWND handle = ui::handleOf(box);
    // QComboBox emits these two signals for a user's choice and not for a change made by code.
    // Both spies must still be empty after the selections below, or a mere message would set off
    // the handlers of a user's choice.
    QSignalSpy activated(box, &QComboBox::activated);
    QSignalSpy textActivated(box, &QComboBox::textActivated);

    box->addItem("old");
    EXPECT_EQ(SendMessageA(handle, CB_RESETCONTENT, 0, 0), 0);
    EXPECT_EQ(box->count(), 0);
    // -1 turns into the largest WPARAM and asks for a search from the first item. An empty box has
    // none, so the answer is CB_ERR.
    EXPECT_EQ(SendMessageA(handle, CB_FINDSTRINGEXACT, -1, textParam("1")), CB_ERR);

    // GBK 丄 (81 41) and 乤 (81 61) differ only by a trail byte that is an
    // ASCII letter: ignoring ASCII case must not make them equal.
    const std::string items[] = {"1", "2", "Abc", "\x81\x41", "10", "abc", "第3页"_gbk};
    // The box keeps the order of adding, so each CB_ADDSTRING must answer with the loop index, for
    // example 4 for "10".
    for (int i = 0; i < int(std::size(items)); ++i)
        EXPECT_EQ(SendMessageA(handle, CB_ADDSTRING, 0, textParam(items[i])), i);
    EXPECT_EQ(box->itemText(6), "第3页");

    // after is the index behind which the search starts, with -1 for the very start; expected is
    // the index found or CB_ERR.
    struct Find {
        WPARAM after;
        std::string text;
        LRESULT expected;
    };
    // A match takes the whole text and ignores ASCII case: "3" does not find "第3页", while "ABC"
    // finds "Abc" at 2. With after = 2 the search begins at 3 and reaches "abc" at 5; with after =
    // 5 it looks at 6, goes back to 0 and stops at 2. An index out of range, 99, still finds "1"
    // at 0.
    const Find finds[] = {
        {-1, "1", 0},         {-1, "10", 4},       {-1, "ABC", 2},        {2, "abc", 5},  // after 2: the next one
        {5, "abc", 2},                                                                     // wraps round
        {-1, "\x81\x61", CB_ERR}, {-1, "\x81\x41", 3}, {-1, "第3页"_gbk, 6}, {-1, "3", CB_ERR}, {-1, "", CB_ERR},
        {99, "1", 0},
    };
    for (const Find& f : finds)
        EXPECT_EQ(SendMessageA(handle, CB_FINDSTRINGEXACT, f.after, textParam(f.text)), f.expected)
            << f.after << " " << f.text;

    EXPECT_EQ(SendMessageA(handle, CB_SETCURSEL, 4, 0), 4);
    EXPECT_EQ(box->currentIndex(), 4);
    // Seven items have the indices 0 to 6, so 7 is the first one out of range. The failed call
    // must also clear the selection of item 4.
    EXPECT_EQ(SendMessageA(handle, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(SendMessageA(handle, CB_SETCURSEL, 1, 0), 1);
    // CB_ERR is the normal answer to clearing the selection. Item 1 is selected just before so
    // that the change to -1 can be seen.
    EXPECT_EQ(SendMessageA(handle, CB_SETCURSEL, WPARAM(-1), 0), CB_ERR);
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(textActivated.count(), 0);

    // Handles that are no live combo box.
    EXPECT_EQ(SendMessageA(ui::handleOf(ui::control(window.get(), "编辑框_查询")), CB_ADDSTRING, 0, textParam("x")),
              CB_ERR);
    // The handle value outlives its widget, and a message sent to it from here on must be answered
    // with CB_ERR.
    window.reset();
    EXPECT_EQ(SendMessageA(handle, CB_ADDSTRING, 0, textParam("x")), CB_ERR);
}

// The paging strip fills its jump box in one step (ui::combo::setItems); the
// combo messages must then see exactly what CB_RESETCONTENT and one
// CB_ADDSTRING per item give, on a first fill, a refill and an empty fill.
TEST(User32Combo, OneStepFillAnswersAsMessageFill) {
    const ui::ControlSpec table[] = {
        {ui::Kind::ComboBox, "组合框_消息", nullptr, 0, 0, 56, 20, nullptr},
        {ui::Kind::ComboBox, "组合框_一次", nullptr, 0, 30, 56, 20, nullptr},
    };
    std::unique_ptr<QDialog> window(ui::buildWindow("W", 0, 0, 200, 100, "", table));
    window->show();
    auto* byMessages = ui::control<QComboBox>(window.get(), "组合框_消息");
    auto* inOneStep = ui::control<QComboBox>(window.get(), "组合框_一次");
    const HWND messages = ui::handleOf(byMessages), oneStep = ui::handleOf(inOneStep);
    byMessages->addItem("old");
    inOneStep->addItem("old");

    // Each fill replaces the one before, so the boxes shrink from five items to two and to none,
    // then grow to three. The checks after the loop count on three items in the last fill.
    const std::vector<std::vector<std::string>> fills = {
        {"1", "2", "3", "Abc", "第3页"_gbk}, {"1", "2"}, {}, {"7", "abc", "10"}};
    for (const auto& items : fills) {
        SCOPED_TRACE(items.size());
        SendMessageA(messages, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : items) SendMessageA(messages, CB_ADDSTRING, 0, textParam(item));
        QStringList texts;
        for (const std::string& item : items) texts.append(gbk::toQString(item));
        ui::combo::setItems(inOneStep, texts);

        ASSERT_EQ(inOneStep->count(), byMessages->count());
        for (int i = 0; i < byMessages->count(); ++i) EXPECT_EQ(inOneStep->itemText(i), byMessages->itemText(i));
        EXPECT_EQ(inOneStep->currentIndex(), byMessages->currentIndex());
        EXPECT_EQ(inOneStep->currentText(), byMessages->currentText());
        // "ABC" must be found as "Abc" in the first fill and as "abc" in the last, while "9" is in
        // no fill.
        for (const char* wanted : {"1", "ABC", "10", "第3页", "9"}) {
            const std::string text = gbk::fromQString(QString::fromUtf8(wanted));
            EXPECT_EQ(SendMessageA(oneStep, CB_FINDSTRINGEXACT, -1, textParam(text)),
                      SendMessageA(messages, CB_FINDSTRINGEXACT, -1, textParam(text)))
                << wanted;
        }
        // 1 is valid in the filled boxes but not in the empty one, -1 clears the selection and 99
        // is out of range.
        for (WPARAM index : {WPARAM(1), WPARAM(-1), WPARAM(99)}) {
            EXPECT_EQ(SendMessageA(oneStep, CB_SETCURSEL, index, 0), SendMessageA(messages, CB_SETCURSEL, index, 0));
            EXPECT_EQ(inOneStep->currentIndex(), byMessages->currentIndex());
        }
    }
    // Messages still work on a box filled in one step.
    EXPECT_EQ(SendMessageA(oneStep, CB_ADDSTRING, 0, textParam("11")), 3);
    // The last fill took the indices 0 to 2, so the added item lands at 3.
    EXPECT_EQ(inOneStep->itemText(3), "11");
    EXPECT_EQ(SendMessageA(oneStep, CB_FINDSTRINGEXACT, -1, textParam("11")), 3);
    EXPECT_EQ(SendMessageA(oneStep, CB_RESETCONTENT, 0, 0), 0);
    EXPECT_EQ(inOneStep->count(), 0);
    EXPECT_EQ(SendMessageA(oneStep, CB_ADDSTRING, 0, textParam("1")), 0);
    // The first item added to an emptied box becomes the current one, though no CB_SETCURSEL was
    // sent.
    EXPECT_EQ(inOneStep->currentIndex(), 0);
}

// A jump box of page numbers made when read (ui::combo::setPageNumbers)
// answers every message and read as a box filled with those texts by
// messages: for no, one and several pages, after another fill, and when
// items are then added, changed, taken away or all cleared.
TEST(User32Combo, PageNumbersAnswerAsStoredNumbers) {
    const ui::ControlSpec table[] = {
        {ui::Kind::ComboBox, "组合框_消息", nullptr, 0, 0, 56, 20, nullptr},
        {ui::Kind::ComboBox, "组合框_页码", nullptr, 0, 30, 56, 20, nullptr},
    };
    std::unique_ptr<QDialog> window(ui::buildWindow("W", 0, 0, 200, 100, "", table));
    window->show();
    auto* byMessages = ui::control<QComboBox>(window.get(), "组合框_消息");
    auto* pages = ui::control<QComboBox>(window.get(), "组合框_页码");
    const HWND messages = ui::handleOf(byMessages), numbers = ui::handleOf(pages);
    // The ASSERT inside leaves only this lambda, so after a differing count the test still goes on
    // with its next step.
    auto same = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(pages->count(), byMessages->count());
        for (int i = 0; i < byMessages->count(); ++i) EXPECT_EQ(pages->itemText(i), byMessages->itemText(i)) << i;
        EXPECT_EQ(pages->currentIndex(), byMessages->currentIndex());
        EXPECT_EQ(pages->currentText(), byMessages->currentText());
        // Several of these read as numbers without being the text of a page: "01", "+1" and "1 "
        // must not find page 1, and "99999999999" does not fit in 32 bits. "13" lies just past the
        // largest fill.
        for (const char* wanted : {"1", "2", "12", "13", "0", "01", "+1", "1 ", "", "abc", "99999999999", "第1页"}) {
            const std::string text = gbk::fromUtf8(wanted);
            // A search that starts after 0 reaches "1" only by wrapping round, and 5 lies outside
            // the smaller boxes.
            for (WPARAM start : {WPARAM(-1), WPARAM(0), WPARAM(5)})
                EXPECT_EQ(SendMessageA(numbers, CB_FINDSTRINGEXACT, start, textParam(text)),
                          SendMessageA(messages, CB_FINDSTRINGEXACT, start, textParam(text)))
                    << "'" << wanted << "' from " << start;
        }
    };
    byMessages->addItem("old");
    pages->addItem("old");
    for (int count : {3, 0, 1, 12}) {
        SCOPED_TRACE(count);
        SendMessageA(messages, CB_RESETCONTENT, 0, 0);
        for (int i = 1; i <= count; ++i) SendMessageA(messages, CB_ADDSTRING, 0, textParam(std::to_string(i)));
        ui::combo::setPageNumbers(pages, count);
        same("filled");
        // 11 is the last index of twelve pages and out of range for the smaller counts; 1 is
        // already out of range for a single page.
        for (WPARAM index : {WPARAM(1), WPARAM(-1), WPARAM(11), WPARAM(99)}) {
            EXPECT_EQ(SendMessageA(numbers, CB_SETCURSEL, index, 0), SendMessageA(messages, CB_SETCURSEL, index, 0));
            EXPECT_EQ(pages->currentIndex(), byMessages->currentIndex());
        }
    }
    // Other calls on the box go on as on stored texts.
    for (QComboBox* box : {byMessages, pages}) box->addItem(QString::fromUtf8("第13页"));
    same("an item added");
    for (QComboBox* box : {byMessages, pages}) box->setItemText(0, "首");
    same("an item changed");
    // Index 5 holds "6", and taking it away moves "7" to that place. A text worked out from the
    // index alone would be wrong from here on.
    for (QComboBox* box : {byMessages, pages}) box->removeItem(5);
    same("an item taken away");
    // A new page fill must also discard the edits just made, such as the changed first item and
    // the missing "6".
    ui::combo::setPageNumbers(pages, 12);
    SendMessageA(messages, CB_RESETCONTENT, 0, 0);
    for (int i = 1; i <= 12; ++i) SendMessageA(messages, CB_ADDSTRING, 0, textParam(std::to_string(i)));
    for (HWND box : {messages, numbers}) {
        SendMessageA(box, CB_RESETCONTENT, 0, 0);
        // Pages count from 1, so "0" is no page's text and the emptied box must take it as an item
        // of its own.
        SendMessageA(box, CB_ADDSTRING, 0, textParam("0"));
        SendMessageA(box, CB_SETCURSEL, 0, 0);
    }
    same("emptied and given the empty state's item");
}

class User32Windows : public ::testing::Test {
protected:
    // The caller owns the window, which is not shown yet; walk() lists it only after show().
    std::unique_ptr<QDialog> make(const char* className, const char* title) {
        return std::unique_ptr<QDialog>(ui::buildWindow(className, 0, 0, 300, 200, title, {}));
    }
    // Titles in walking order, as the preview driver walks them.
    static std::vector<std::string> walk() {
        std::vector<std::string> titles;
        for (HWND w = FindWindowExA(0, 0, nullptr, nullptr); w; w = FindWindowExA(0, w, nullptr, nullptr)) {
            // The length leaves out the closing null, so the buffer needs one byte more.
            std::string title(std::size_t(GetWindowTextLengthA(w)), '\0');
            std::vector<char> buffer(title.size() + 1);
            GetWindowTextA(w, buffer.data(), int(buffer.size()));
            titles.emplace_back(buffer.data());
        }
        return titles;
    }
};

TEST_F(User32Windows, WalkInWindowOrderWithGbkTitles) {
    auto browser = make("BrowserWindow", "日程管理");
    auto settings = make("PrintSettingsDialog", "打印设置");
    auto hidden = make("ViewDialog", "查看日程");
    browser->show();
    settings->show();
    QCoreApplication::processEvents();
    // The front window comes first: settings was shown last, and the third window is missing
    // because it was never shown.
    EXPECT_EQ(walk(), (std::vector<std::string>{"打印设置"_gbk, "日程管理"_gbk}));

    // Activating a window brings it to the front.
    browser->activateWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(walk().front(), "日程管理"_gbk);
    // Showing a window again also brings it to the front, here without a round of events in
    // between.
    settings->hide();
    settings->show();
    EXPECT_EQ(walk().front(), "打印设置"_gbk);

    EXPECT_EQ(FindWindowExA(0, 0, nullptr, "日程管理"_gbk.c_str()), ui::handleOf(browser.get()));
    EXPECT_EQ(FindWindowExA(0, 0, nullptr, "查看日程"_gbk.c_str()), 0);  // not shown
    EXPECT_EQ(FindWindowExA(0, 0, "PrintSettingsDialog", nullptr), ui::handleOf(settings.get()));
    // With a window given as parent, the search must not fall back to the top-level windows.
    EXPECT_EQ(FindWindowExA(ui::handleOf(browser.get()), 0, nullptr, nullptr), 0);

    // A short buffer never cuts a GBK character in two.
    const HWND w = ui::handleOf(browser.get());
    EXPECT_EQ(GetWindowTextLengthA(w), 8);
    char buffer[4];
    // Four bytes leave three for text beside the closing null. The first character takes two and
    // the second would need the third and fourth, so it is left out whole and the answer is 2.
    EXPECT_EQ(GetWindowTextA(w, buffer, 4), 2);
    EXPECT_EQ(std::string(buffer), "日"_gbk);

    settings.reset();  // a destroyed window drops out of the walk
    EXPECT_EQ(walk(), (std::vector<std::string>{"日程管理"_gbk}));
}

}  // namespace
