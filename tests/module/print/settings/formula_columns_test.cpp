// Formula columns: the FormulaAddDialog and the FormulaEditDialog opened from
// the settings dialog as a user opens them, the formula check, and the three
// changes to 自定义列表框 and the FormulaColumnList.
#include "print/settings/formula_dialog.h"
#include "tests/module/print/settings/fixture.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

using namespace printtest;
using testsupport::findControl;
using testsupport::g;
using testsupport::u;

namespace {

// A formula is judged by its form alone, so a reference to an unknown column passes. "[数量]*[单价]"
// is judged like 5*5 and is valid; "[数量]+" is judged like 5+ and lacks an operand. Brackets must
// pair up without nesting, and an empty formula or a bare column name is refused.
TEST(FormulaCheck, ReferencesCountAsFiveAndTheRestMustBeArithmetic) {
    struct Case {
        const char* formula;
        bool valid;
    } cases[] = {
        {"[数量]*[单价]", true},
        {"[数量]+", false},
        {"[数量][数量]", false},  // two 5s with only a blank between them
        {"[不存在的列]*2", true},
        {"(1+2)*3", true},
        {"([数量]+[单价])/(14-3)-[数量]", true},
        {"[数量]/0", true},  // not finite, still a valid expression
        {"]数量[*2", false},
        {"[数量*2", false},
        {"[数量]*2]", false},
        {"[[数量]]", false},
        {"[竇]*2", true},  // the second byte of 竇 is the byte of "]"
        {"[]*2", true},
        {"", false},
        {"数量*2", false},
    };
    for (const Case& c : cases) EXPECT_EQ(print::formulaIsValid(g(c.formula)), c.valid) << c.formula;
}

// Adds the user's steps on formula columns to the fixture: add() and modify() run a whole dialog,
// menu() triggers a command of the context menu, and rows() and columns() read the result back.
// rows() reads the widget and columns() the context's list, so a test that compares both with one
// expected value shows that they stay in step.
class FormulaColumns : public PrintSettings {
protected:
    // Leaves 日期 and 标题 unchecked. Later tests rely on this: only 数量 and 单价 are offered as
    // references, and 日期 serves as the name of a print column that is not printed.
    void SetUp() override {
        PrintSettings::SetUp();
        open();
        check(printColumns(), "数量");
        check(printColumns(), "单价");
    }
    // Looked up on each call, so it follows the dialog member when a test deletes the dialog and
    // opens another.
    QTreeWidget* formulaList() { return c<QTreeWidget>("自定义列表框"); }
    std::vector<std::pair<std::string, std::string>> rows() {
        std::vector<std::pair<std::string, std::string>> shown;
        for (int row = 0; row < ui::reportlist::rowCount(formulaList()); ++row)
            shown.emplace_back(u(ui::reportlist::cellText(formulaList(), row, 0)),
                               u(ui::reportlist::cellText(formulaList(), row, 1)));
        return shown;
    }
    std::vector<std::pair<std::string, std::string>> columns() {
        std::vector<std::pair<std::string, std::string>> list;
        for (const module::FormulaColumn& column : module::context().FormulaColumnList)
            list.emplace_back(u(column.name), u(column.formula));
        return list;
    }
    // Opens the add dialog, fills it and confirms; the action sees the dialog
    // after the confirmation (still open when it was refused) and closes it.
    void add(const std::string& name, const std::string& formula,
             const std::function<void(QWidget*)>& after = nullptr) {
        // Registered before the click, because the dialog is modal and the click does not return
        // until it has closed. That is also why the lambda may capture the arguments by reference.
        testsupport::whenWindowShown("FormulaAddDialog", [&](QWidget* d) {
            findControl<QLineEdit>(d, "新列名编辑框")->setText(QString::fromStdString(name));
            findControl<QLineEdit>(d, "公式编辑框")->setText(QString::fromStdString(formula));
            findControl<QAbstractButton>(d, "确定")->click();
            if (after) after(d);
            // A refused dialog is still open here and would keep the click below from returning,
            // so it is cancelled. An accepted one is already hidden and is left alone.
            if (d->isVisible()) findControl<QAbstractButton>(d, "取消")->click();
        });
        click("添加");
    }
    // Triggers the action directly without showing the menu. The text must match exactly; an
    // unknown command fails the test instead of passing unnoticed.
    void menu(const char* command) {
        auto* popup = dialog->findChild<QMenu*>("右键菜单");
        ASSERT_TRUE(popup);
        for (QAction* action : popup->actions())
            if (action->text().toStdString() == command) return action->trigger();
        ADD_FAILURE() << "no menu command " << command;
    }
    // A negative row only clears the selection. Otherwise the row is made both current and
    // selected, because Qt keeps these as two separate states and clearing the selection does not
    // reset the current item.
    void selectRow(int row) {
        formulaList()->clearSelection();
        if (row >= 0) ui::reportlist::setCurrentRow(formulaList(), row);
        if (row >= 0) formulaList()->topLevelItem(row)->setSelected(true);
    }
    void modify(int row, const std::string& name, const std::string& formula,
                const std::function<void(QWidget*)>& after = nullptr) {
        // The edit command works on the selected row, so the selection has to be made before the
        // menu is triggered.
        selectRow(row);
        testsupport::whenWindowShown("FormulaEditDialog", [&](QWidget* d) {
            findControl<QLineEdit>(d, "新列名编辑框")->setText(QString::fromStdString(name));
            findControl<QLineEdit>(d, "公式编辑框")->setText(QString::fromStdString(formula));
            findControl<QAbstractButton>(d, "确定")->click();
            if (after) after(d);
            if (d->isVisible()) findControl<QAbstractButton>(d, "取消")->click();
        });
        menu("修改");
    }
};

TEST_F(FormulaColumns, BothDialogsShowTheirControlsModallyOverTheSettings) {
    struct Control {
        const char* name;
        QRect geometry;
        // A null text means that only the geometry is compared, as for the input fields.
        const char* text;
    } controls[] = {
        {"标签4", {26, 17, 51, 16}, "新增列名:"},
        {"新列名编辑框", {82, 13, 133, 17}, nullptr},
        {"标签1", {13, 41, 65, 16}, "相关计算列:"},
        {"列内容", {82, 38, 134, 20}, nullptr},
        {"标签2", {48, 64, 27, 16}, "公式:"},
        {"公式编辑框", {82, 64, 238, 34}, nullptr},
        {"标签5", {23, 106, 315, 15}, "运算符号说明:“+”、“-”、“*”、“/”、括号嵌套。"},
        {"标签3", {23, 120, 264, 16}, "公式样式:[第一列]*12(52+13)/(14-3)-[第三列]"},
        {"确定", {326, 9, 70, 22}, "确定"},
        {"取消", {326, 39, 70, 22}, "取消"},
    };
    // Shared by both dialogs, which differ only in their caption here. It has to run while the
    // dialog is open, since the modal state and the focus are gone afterwards.
    auto inspect = [&](QWidget* d, const char* caption) {
        EXPECT_EQ(d->windowTitle().toStdString(), caption);
        // 413 x 168 is the size with the window frame; QWidget::size() leaves the frame out, so
        // the frame constants are subtracted.
        EXPECT_EQ(d->size(), QSize(413 - ui::kFrameWidth, 168 - ui::kFrameHeight));
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        EXPECT_EQ(d->parentWidget(), dialog);
        for (const Control& control : controls) {
            QWidget* w = findControl(d, control.name);
            // Skips a missing control so that the null pointer is not used and the rest of the
            // table is still compared.
            if (!w) continue;
            EXPECT_EQ(w->geometry(), control.geometry) << control.name;
            if (control.text) {
                EXPECT_EQ(u(ui::text(w)), control.text) << control.name;
            }
        }
        auto* references = findControl<QComboBox>(d, "列内容");
        std::vector<std::string> items;
        for (int i = 0; i < references->count(); ++i) items.push_back(references->itemText(i).toStdString());
        EXPECT_EQ(items, (std::vector<std::string>{"数量", "单价"})) << "the checked print columns";
        EXPECT_EQ(d->focusWidget(), findControl(d, "新列名编辑框"));
    };
    // Expectations inside a lambda that never runs cannot fail, so this flag shows that the dialog
    // really appeared.
    bool shown = false;
    testsupport::whenWindowShown("FormulaAddDialog", [&](QWidget* d) {
        shown = true;
        inspect(d, "公式设置");
        EXPECT_EQ(findControl<QLineEdit>(d, "新列名编辑框")->text(), "");
        // Name and formula are filled with input that would be accepted, so the empty list
        // afterwards is due to the cancel and not to a refusal.
        findControl<QLineEdit>(d, "新列名编辑框")->setText("金额");
        findControl<QLineEdit>(d, "公式编辑框")->setText("[数量]*[单价]");
        findControl<QAbstractButton>(d, "取消")->click();
    });
    click("添加");
    EXPECT_TRUE(shown);
    EXPECT_TRUE(rows().empty()) << "cancel changes nothing";

    add("金额", "[数量]*[单价]");
    // Reset, or the value left by the add dialog would hide an edit dialog that never opened.
    shown = false;
    selectRow(0);
    testsupport::whenWindowShown("FormulaEditDialog", [&](QWidget* d) {
        shown = true;
        inspect(d, "修改公式设置");
        EXPECT_EQ(findControl<QLineEdit>(d, "新列名编辑框")->text(), "金额");
        EXPECT_EQ(findControl<QLineEdit>(d, "公式编辑框")->text(), "[数量]*[单价]");
        // Opening the edit dialog records the name the column has before the change.
        EXPECT_EQ(u(module::context().previousFormulaName), "金额");
        findControl<QAbstractButton>(d, "取消")->click();
    });
    menu("修改");
    EXPECT_TRUE(shown);
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{"金额", "[数量]*[单价]"}}));
    EXPECT_TRUE(messages.boxes().empty());
}

TEST_F(FormulaColumns, ChoosingAColumnAppendsItsReference) {
    testsupport::whenWindowShown("FormulaAddDialog", [&](QWidget* d) {
        auto* references = findControl<QComboBox>(d, "列内容");
        auto* formula = findControl<QLineEdit>(d, "公式编辑框");
        findControl<QLineEdit>(d, "新列名编辑框")->setText("两倍");
        formula->setText("2*");
        // The caret is put at the start and the focus moved to the name field, so that the
        // expectations below can tell appending from inserting and notice both the caret and the
        // focus moving.
        formula->setCursorPosition(0);
        findControl(d, "新列名编辑框")->setFocus();
        // Emits the signal of a user's choice directly. Index 0 is 数量, the first checked print
        // column, so "2*" becomes "2*[数量]".
        emit references->activated(0);
        EXPECT_EQ(formula->text().toStdString(), "2*[数量]") << "appended at the end, not at the caret";
        EXPECT_EQ(formula->cursorPosition(), formula->text().size());
        EXPECT_EQ(d->focusWidget(), formula);
        formula->setText("");
        // Choosing the same item twice must append twice. The result has no operator between its
        // references, so the confirmation is refused and the dialog has to be cancelled to let the
        // click return.
        emit references->activated(0);
        emit references->activated(0);
        EXPECT_EQ(formula->text().toStdString(), "[数量][数量]");
        findControl<QAbstractButton>(d, "确定")->click();
        EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"公式设置有误！"});
        findControl<QAbstractButton>(d, "取消")->click();
    });
    click("添加");
    EXPECT_TRUE(rows().empty());
}

// Goes through the refusals and then two accepted columns. An empty formula is also an invalid
// one, yet it brings the message about missing input, which shows that the check for empty fields
// comes before the formula check.
TEST_F(FormulaColumns, ConfirmAddChecksInOrder) {
    add("金额", "[数量]*[单价]");
    ASSERT_EQ(rows().size(), 1u);
    struct Case {
        const char* name;
        const char* formula;
        const char* text;  // nullptr: appended
        ui::Icon icon;
        const char* caption;
        // False means that the focus is not examined, not that it must be somewhere else.
        bool focusOnFormula;
    } cases[] = {
        {"", "1+1", "自定义列标题或者公式填写错误！", ui::Icon::Error, "提示", false},
        {"税额", "", "自定义列标题或者公式填写错误！", ui::Icon::Error, "提示", false},
        {"税额", "[数量]+", "公式设置有误！", ui::Icon::Information, "提示", true},
        {"日期", "[数量]*2", "存在同名列！", ui::Icon::Error, "错误", false},  // an unchecked print column
        {"数量", "[数量]*2", "存在同名列！", ui::Icon::Error, "错误", false},
        {"金额", "[数量]*2", "存在同名列！", ui::Icon::Error, "错误", false},  // another formula column
        {"税额", "[金额]*0.17", nullptr, ui::Icon::None, "", false},
        {"备用", "[不存在的列]*2", nullptr, ui::Icon::None, "", false},
    };
    // Starts with the 金额 row added above and grows only when a case is accepted, so each refusal
    // is also checked to have left the widget and the context's list unchanged.
    std::vector<std::pair<std::string, std::string>> expected = rows();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " = " + k.formula);
        bool open = false;
        add(k.name, k.formula, [&](QWidget* d) {
            // Taken after the confirmation but before add() cancels a refused dialog, so true
            // means refused and false means accepted. Read later, it would be false in both cases.
            open = d->isVisible();
            if (k.focusOnFormula) {
                EXPECT_EQ(d->focusWidget(), findControl(d, "公式编辑框"));
            }
            // The input stays for the user to correct.
            EXPECT_EQ(findControl<QLineEdit>(d, "新列名编辑框")->text().toStdString(), k.name);
        });
        const auto boxes = messages.take();
        if (k.text) {
            EXPECT_TRUE(open);
            // Asserted because boxes[0] is read next; exactly one message per refusal is expected.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, k.text);
            EXPECT_EQ(boxes[0].icon, k.icon);
            EXPECT_EQ(boxes[0].caption, k.caption);
        } else {
            EXPECT_FALSE(open) << "the dialog closes";
            EXPECT_TRUE(boxes.empty());
            expected.emplace_back(k.name, k.formula);
        }
        EXPECT_EQ(rows(), expected);
        EXPECT_EQ(columns(), expected);
    }
    // The statistics list picks the new names up at its next rebuild.
    EXPECT_TRUE(itemTexts(statistics()).empty());
    // Changing to this tab rebuilds the list: first the two checked print columns, then the
    // formula columns in the order they were added, 金额, 税额 and 备用.
    c<QTabWidget>("选择夹1")->setCurrentIndex(2);
    EXPECT_EQ(itemTexts(statistics()), (std::vector<std::string>{"数量", "单价", "金额", "税额", "备用"}));
}

// Runs the same checks as adding, with one difference: a column may keep its own name, as the
// first case does with 金额, while the name of another formula column is refused. The cases build on
// each other, since an accepted change stays for the next one.
TEST_F(FormulaColumns, ConfirmModifyChangesTheSelectedColumn) {
    add("金额", "[数量]*[单价]");
    add("税额", "[金额]*0.17");
    add("备注列", "1");
    struct Case {
        const char* what;
        int row;
        const char* name;
        const char* formula;
        const char* text;  // nullptr: changed
    } cases[] = {
        {"same name, new formula", 0, "金额", "[数量]*[单价]*2", nullptr},
        {"another formula column's name", 0, "税额", "1", "存在同名列！"},
        {"an unchecked print column's name", 1, "日期", "1", "存在同名列！"},
        {"empty name", 1, "", "1", "自定义列标题或者公式填写错误！"},
        {"invalid formula", 1, "税率", "*0.17", "公式设置有误！"},
        {"a new name", 1, "税款", "[金额]*0.13", nullptr},
    };
    std::vector<std::pair<std::string, std::string>> expected = rows();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c<QTabWidget>("选择夹1")->setCurrentIndex(2);
        click("打统计");
        // Serves as a marker: the check survives if the statistics list is left alone and
        // disappears if it is rebuilt, which tells a refused change from an accepted one.
        check(statistics(), "数量");  // a check the rebuild drops
        c<QTabWidget>("选择夹1")->setCurrentIndex(1);
        bool open = false;
        modify(k.row, k.name, k.formula, [&](QWidget* d) { open = d->isVisible(); });
        const auto texts = messages.takeTexts();
        if (k.text) {
            EXPECT_TRUE(open);
            EXPECT_EQ(texts, std::vector<std::string>{k.text});
            EXPECT_EQ(itemTexts(statistics(), true), std::vector<std::string>{"数量"}) << "no rebuild";
        } else {
            EXPECT_FALSE(open);
            EXPECT_TRUE(texts.empty());
            // The changed column keeps its position. After the last case row 1 reads 税款 with
            // "[金额]*0.13", between 金额 and 备注列.
            expected[k.row] = {k.name, k.formula};
            std::vector<std::string> statisticsNames = {"数量", "单价"};
            // Expected names are the checked print columns followed by all formula columns, so a
            // renamed column must show up here without another tab change.
            for (const auto& row : expected) statisticsNames.push_back(row.first);
            EXPECT_EQ(itemTexts(statistics()), statisticsNames) << "rebuilt";
            EXPECT_TRUE(itemTexts(statistics(), true).empty());
        }
        EXPECT_EQ(rows(), expected);
        EXPECT_EQ(columns(), expected);
    }
}

TEST_F(FormulaColumns, ModifyWithoutASelectedRowOpensNothing) {
    add("金额", "[数量]*[单价]");
    selectRow(-1);
    menu("修改");  // returns at once: no dialog waits for the user
    // topLevelWidgets() also returns hidden windows, so the name alone would not prove that a
    // dialog is open.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "FormulaEditDialog" && w->isVisible());
    EXPECT_TRUE(messages.boxes().empty());
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(FormulaColumns, DeleteRemovesTheSelectedColumnEverywhere) {
    add("金额", "[数量]*[单价]");
    add("税额", "[金额]*0.17");
    add("合计额", "[金额]+[税额]");
    // Builds the statistics list before the delete; the tab is not changed again, so the shorter
    // list expected further down comes from the delete itself.
    c<QTabWidget>("选择夹1")->setCurrentIndex(2);
    ASSERT_EQ(itemTexts(statistics()), (std::vector<std::string>{"数量", "单价", "金额", "税额", "合计额"}));

    selectRow(-1);
    menu("删除");
    EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"没有选择任何要删除的列名！"});
    EXPECT_EQ(rows().size(), 3u);

    // Row 1 is 税额. The formula of 合计额 still refers to it afterwards: deleting a column neither
    // rewrites nor removes the formulas that use it.
    selectRow(1);
    menu("删除");
    EXPECT_TRUE(messages.boxes().empty()) << "no confirmation";
    const std::vector<std::pair<std::string, std::string>> left = {{"金额", "[数量]*[单价]"}, {"合计额", "[金额]+[税额]"}};
    EXPECT_EQ(rows(), left);
    EXPECT_EQ(columns(), left);
    EXPECT_EQ(itemTexts(statistics()), (std::vector<std::string>{"数量", "单价", "金额", "合计额"}));

    // Nothing is selected after a delete: a second 删除 asks for a row
    // instead of removing the one Qt moved the selection to.
    EXPECT_TRUE(ui::reportlist::selectedRows(formulaList()).empty());
    menu("删除");
    EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"没有选择任何要删除的列名！"});
    EXPECT_EQ(rows(), left);
}

// 序号 is the name of the sequence column while that column is printed.
TEST_F(FormulaColumns, SequenceColumnNameIsTakenWhileItIsPrinted) {
    struct Case {
        const char* name;
        bool sequenceColumn;
        bool refused;
    } cases[] = {{"序号", true, true}, {"序号", false, false}, {"序号2", true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + (k.sequenceColumn ? " with" : " without") + " the sequence column");
        // Removes what the previous case added, always from the top. Without this the second case
        // would find a list that is not empty and the row counts below would not hold.
        while (!rows().empty()) {
            selectRow(0);
            menu("删除");
        }
        // setChecked() reaches the wanted state whatever the previous case left, where a click
        // would only toggle it.
        c<QCheckBox>("序号")->setChecked(k.sequenceColumn);
        add(k.name, "[数量]*2");
        EXPECT_EQ(messages.takeTexts(), k.refused ? std::vector<std::string>{"存在同名列！"} : std::vector<std::string>{});
        EXPECT_EQ(rows().size(), k.refused ? 0u : 1u);
    }
    // Renamed to 序号 in the edit dialog: refused the same way.
    c<QCheckBox>("序号")->setChecked(true);
    // Relies on the last case having left 序号2 as the only row. The expected rows show that the
    // refused rename kept both its name and its formula.
    modify(0, "序号", "[数量]*3");
    EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"存在同名列！"});
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{"序号2", "[数量]*2"}}));
}

// Only a click or Enter on an item of the open list inserts a reference;
// wheel steps, arrow keys and typed letters over the closed box do not.
TEST_F(FormulaColumns, OnlyAnExplicitChoiceInsertsAReference) {
    testsupport::whenWindowShown("FormulaAddDialog", [&](QWidget* d) {
        auto* references = findControl<QComboBox>(d, "列内容");
        auto* formula = findControl<QLineEdit>(d, "公式编辑框");
        ASSERT_EQ(references->count(), 2);
        references->setFocus();
        const QPoint centre = references->rect().center();
        // Each 120 is one notch of a usual wheel. Both directions are sent because a step past
        // either end of the list would change nothing and so prove nothing.
        for (int delta : {-120, 120, -120}) {
            QWheelEvent wheel(centre, references->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(references, &wheel);
        }
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_D}) QTest::keyClick(references, key);
        EXPECT_EQ(formula->text().toStdString(), "") << "nothing chosen yet";

        // Enter in the open list chooses its current item, a click another.
        references->showPopup();
        QAbstractItemView* view = references->view();
        // Makes 单价, the second item, current before Enter is pressed. Moving the current item
        // alone must not insert anything.
        view->setCurrentIndex(view->model()->index(1, 0));
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_EQ(formula->text().toStdString(), "[单价]");
        // Opened again because the choice above has closed the list.
        references->showPopup();
        // visualRect() answers in viewport coordinates, so the click goes to the viewport and not
        // to the view.
        const QRect item = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        EXPECT_EQ(formula->text().toStdString(), "[单价][数量]");
        findControl<QAbstractButton>(d, "取消")->click();
    });
    click("添加");
    EXPECT_TRUE(rows().empty());
}

// Enter confirms a formula dialog as 确定 does; Escape closes it unchanged.
TEST_F(FormulaColumns, EnterConfirmsAndEscapeCloses) {
    struct Case {
        const char* name;
        // Key_Return is the main Enter key and Key_Enter the one on the keypad; the cases cover
        // both.
        Qt::Key key;
        const char* focus;
        std::vector<std::pair<std::string, std::string>> rows;
    } cases[] = {
        {"Enter in the formula", Qt::Key_Return, "公式编辑框", {{"金额", "[数量]*[单价]"}}},
        {"Enter in the name", Qt::Key_Enter, "新列名编辑框", {{"金额", "[数量]*[单价]"}}},
        {"Escape", Qt::Key_Escape, "公式编辑框", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        while (!rows().empty()) {
            selectRow(0);
            menu("删除");
        }
        bool closed = false;
        testsupport::whenWindowShown("FormulaAddDialog", [&](QWidget* d) {
            findControl<QLineEdit>(d, "新列名编辑框")->setText("金额");
            findControl<QLineEdit>(d, "公式编辑框")->setText("[数量]*[单价]");
            QWidget* focus = findControl(d, k.focus);
            focus->setFocus();
            QTest::keyClick(focus, k.key);
            // Read right after the key press, before the fallback below can close the dialog, so
            // it is true only if the key itself did.
            closed = !d->isVisible();
            if (d->isVisible()) findControl<QAbstractButton>(d, "取消")->click();
        });
        click("添加");
        EXPECT_TRUE(closed);
        EXPECT_EQ(rows(), k.rows);
        EXPECT_TRUE(messages.boxes().empty());
    }
}

TEST_F(FormulaColumns, ThePreviewGetsTheColumnsInListOrder) {
    add("金额", "[数量]*[单价]");
    add("税额", "[金额]*0.17");
    preview();
    // Asserted before handOvers[0] is read, and it also shows that one press starts one preview
    // run.
    ASSERT_EQ(handOvers.size(), 1u);
    EXPECT_EQ(handOvers[0].formulaColumns,
              (std::vector<module::FormulaColumn>{{g("金额"), g("[数量]*[单价]")}, {g("税额"), g("[金额]*0.17")}}));
    // Deletes the dialog and opens a new one, which replaces the member. 税额 refers to 金额, itself a
    // formula column, so the order in which the columns come back matters as well.
    delete dialog;
    open();
    // The stored set brings them back, a formula over an earlier one included.
    EXPECT_EQ(module::context().FormulaColumnList,
              (std::vector<module::FormulaColumn>{{g("金额"), g("[数量]*[单价]")}, {g("税额"), g("[金额]*0.17")}}));
    // The lines above look at the context's list; this one makes sure that the widget of the new
    // dialog was filled too.
    EXPECT_EQ(rows().size(), 2u);
}

}  // namespace
