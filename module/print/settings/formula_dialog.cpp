// The two formula dialogs: their control table, their controller and their
// event wiring.
#include "print/settings/formula_dialog.h"

#include "context/context.h"
#include "platform/evaluator/evaluator.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "print/settings/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

namespace print {

using namespace gbk::literals;

namespace {

enum FormulaListColumn { kNameColumn = 0, kFormulaColumn = 1 };

// The selected row of the formula list, -1 when none.
int selectedRow(const QTreeWidget* list) {
    // With several rows selected, the first one in the returned order counts.
    const std::vector<int> rows = ui::reportlist::selectedRows(list);
    return rows.empty() ? -1 : rows.front();
}

}  // namespace

// Tests a formula by calculating it once with every column reference replaced by a number:
// "[A]*2+[A]" becomes " 5*2+ 5". An empty result from the evaluator means the formula is invalid.
// Whether the named columns exist is not checked here.
bool formulaIsValid(std::string_view formula) {
    // Worked on as characters, not bytes: the second byte of a Chinese
    // character in a column title may be the byte of "[" or "]".
    QString copy = gbk::toQString(formula);
    // Each pass removes at least one "[" and puts none back, so the loop ends.
    while (copy.contains(QLatin1Char('['))) {
        const qsizetype open = copy.indexOf(QLatin1Char('['));
        const qsizetype close = copy.indexOf(QLatin1Char(']'));
        if (close < open) return false;  // no "]", or the first "]" before the first "["
        const QString reference = copy.mid(open, close - open + 1);
        // Replaces every occurrence of this reference at once. The space keeps the 5 apart from a
        // digit in front of it: "2[A]" becomes "2 5", not "25".
        copy.replace(reference, QStringLiteral(" 5"), Qt::CaseSensitive);
    }
    return !evaluator::evaluate(gbk::fromQString(copy)).empty();
}

// Both modes share one layout and differ only in object name and title. The control names in the
// table are the ones connectFormulaEvents and FormulaController::controls look up, so a name has
// to be changed in all these places together.
QDialog* buildFormulaWindow(FormulaController::Mode mode) {
    using ui::Kind;
    static const ui::ControlSpec controls[] = {
        {Kind::Label, "标签4", nullptr, 26, 17, 51, 16, "新增列名:"},
        {Kind::EditBox, "新列名编辑框", nullptr, 82, 13, 133, 17, nullptr},
        {Kind::Label, "标签1", nullptr, 13, 41, 65, 16, "相关计算列:"},
        {Kind::ComboBox, "列内容", nullptr, 82, 38, 134, 20, nullptr},
        {Kind::Label, "标签2", nullptr, 48, 64, 27, 16, "公式:"},
        {Kind::EditBox, "公式编辑框", nullptr, 82, 64, 238, 34, nullptr},
        {Kind::Label, "标签5", nullptr, 23, 106, 315, 15, "运算符号说明:“+”、“-”、“*”、“/”、括号嵌套。"},
        {Kind::Label, "标签3", nullptr, 23, 120, 264, 16, "公式样式:[第一列]*12(52+13)/(14-3)-[第三列]"},
        {Kind::ImageButton, "确定", nullptr, 326, 9, 70, 22, "确定"},
        {Kind::ImageButton, "取消", nullptr, 326, 39, 70, 22, "取消"},
    };
    const bool add = mode == FormulaController::Mode::Add;
    QDialog* window = ui::buildWindow(add ? "FormulaAddDialog" : "FormulaEditDialog", 0, 0, 413, 168,
                                      add ? "公式设置" : "修改公式设置", controls);
    window->setFixedSize(window->size());
    return window;
}

namespace {

// A closed combo box chooses an item on a wheel step, an arrow key or a typed
// letter, and reports it as activated; here only a click or Enter on an item
// of its open list chooses one.
class ExplicitChoiceOnly : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the event before the combo box sees it; returning false lets it
    // through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) return true;
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::AltModifier) return false;  // Alt+Down opens the list
        switch (key->key()) {
            case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
            case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Left: case Qt::Key_Right:
                return true;
            case Qt::Key_Space: case Qt::Key_F4: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
                return false;
            default:
                // Keys that produce no text, such as a lone Shift, still pass.
                return !key->text().isEmpty();  // the keyboard search
        }
    }
};

}  // namespace

// The lambdas hold the controller by reference, so it must outlive the window. The window is the
// context object of the connections, which end when it is destroyed.
void connectFormulaEvents(FormulaController& c, QDialog* window) {
    if (auto* references = ui::control<QComboBox>(window, "列内容")) {
        references->installEventFilter(new ExplicitChoiceOnly(references));
        QObject::connect(references, &QComboBox::activated, window, [&c](int item) { c.InsertReference(item); });
    }
    if (auto* confirm = ui::control<QAbstractButton>(window, "确定")) {
        QObject::connect(confirm, &QAbstractButton::clicked, window, [&c] { c.Confirm(); });
        pressOnEnter(window, confirm);
    }
    if (auto* cancel = ui::control<QAbstractButton>(window, "取消"))
        QObject::connect(cancel, &QAbstractButton::clicked, window, [&c] { c.Cancel(); });
}

// ---------------------------------------------------------------- controller

std::span<const ui::ControlBinding<FormulaController>> FormulaController::controls() {
    static constexpr ui::ControlBinding<FormulaController> table[] = {
        ui::bindControl<&FormulaController::window_>(nullptr),
        ui::bindControl<&FormulaController::name_>("新列名编辑框"),
        ui::bindControl<&FormulaController::references_>("列内容"),
        ui::bindControl<&FormulaController::formula_>("公式编辑框"),
    };
    return table;
}

// Runs one dialog from building to deletion and returns when it is closed. A second call while
// window_ is set does nothing. The controls are attached before the events are connected and
// before Open, because Open and the handlers work on the attached members.
void FormulaController::run(QDialog* settingsWindow, const std::function<void()>& afterModify) {
    if (window_ || !settingsWindow) return;
    // Owned by the settings window as its child, and deleted here when closed.
    QPointer<QDialog> window = buildFormulaWindow(mode_);
    // The flags are passed again because setParent without them would turn the dialog into a plain
    // child widget inside the settings window.
    window->setParent(settingsWindow, window->windowFlags() | Qt::Dialog);
    window->setWindowModality(Qt::ApplicationModal);
    // Centred over the settings window.
    const QRect over = settingsWindow->frameGeometry();
    window->move(over.center() - QPoint(window->width() / 2, window->height() / 2));

    ui::attachControls(*this, window, controls());
    settings_.attach(settingsWindow);
    afterModify_ = afterModify;
    // Cleared before Open, which may already ask to close.
    closeRequested_ = false;
    row_ = -1;
    connectFormulaEvents(*this, window);

    Open();
    // A reject before exec would not stop exec from showing the window, so the flag decides
    // whether it is shown at all.
    if (!closeRequested_ && window) window->exec();
    delete window.data();  // unless it went with the settings window

    ui::detachControls(*this, controls());
    settings_.detach();
    // Drops the callback together with whatever it has captured.
    afterModify_ = nullptr;
}

void FormulaController::closeWindow() {
    closeRequested_ = true;
    if (window_) window_->reject();
}

// Fills the window before it is shown. In Edit mode a selected formula row is required; without
// one the window is closed before it appears.
void FormulaController::Open() {
    if (!window_ || !name_ || !references_ || !formula_ || !settings_.printColumns || !settings_.formulaList) return;
    if (mode_ == Mode::Edit) {
        row_ = selectedRow(settings_.formulaList);
        if (row_ < 0) {
            closeWindow();
            return;
        }
    }
    ui::combo::clear(references_);
    // Only columns ticked for printing are offered as references.
    references_->addItems(checkedTexts(settings_.printColumns));
    if (mode_ == Mode::Edit) {
        const std::string name = ui::reportlist::cellText(settings_.formulaList, row_, kNameColumn);
        ui::setText(name_, name);
        ui::setText(formula_, ui::reportlist::cellText(settings_.formulaList, row_, kFormulaColumn));
        // Confirm compares with this name to tell a rename from an edit that keeps the name.
        module::context().previousFormulaName = name;
    }
    name_->setFocus();
}

void FormulaController::InsertReference(int item) {
    if (!references_ || !formula_ || item < 0 || item >= references_->count()) return;
    // The reference goes to the end of the formula, wherever the cursor was: "[A]*" and item B
    // give "[A]*[B]".
    formula_->setText(formula_->text() + QLatin1Char('[') + references_->itemText(item) + QLatin1Char(']'));
    formula_->setFocus();
    formula_->setCursorPosition(int(formula_->text().size()));
}

// Looks through the list's columns, ticked or not, and the existing formula columns. It does not
// test printColumns and formulaList for null, so the caller has to, as Confirm does.
bool FormulaController::nameTaken(const std::string& name) const {
    const QString wanted = gbk::toQString(name);
    // The sequence column is a column of the report too: its sum would
    // overwrite "统计" and its references would read the sequence number.
    if (settings_.sequenceNumber && settings_.sequenceNumber->isChecked() && wanted == QStringLiteral("序号"))
        return true;
    for (int i = 0; i < settings_.printColumns->count(); ++i)
        if (settings_.printColumns->item(i)->text() == wanted) return true;
    for (int row = 0; row < ui::reportlist::rowCount(settings_.formulaList); ++row)
        if (ui::reportlist::cellText(settings_.formulaList, row, kNameColumn) == name) return true;
    return false;
}

// Checks everything before it stores anything: a failed check shows a message and returns with the
// window still open and the input kept. The context's FormulaColumnList and the visible formula
// list hold the same entries, so both modes update the two together.
void FormulaController::Confirm() {
    if (!window_ || !name_ || !formula_ || !settings_.printColumns || !settings_.formulaList) return;
    const std::string name = ui::text(name_);
    const std::string formula = ui::text(formula_);
    if (name.empty() || formula.empty()) {
        ui::messageBox("自定义列标题或者公式填写错误！"_gbk, "提示"_gbk, ui::Icon::Error);
        return;
    }
    if (!formulaIsValid(formula)) {
        ui::messageBox("公式设置有误！"_gbk, "提示"_gbk, ui::Icon::Information);
        formula_->setFocus();
        return;
    }
    module::ModuleContext& c = module::context();
    if (mode_ == Mode::Add) {
        if (nameTaken(name)) {
            ui::messageBox("存在同名列！"_gbk, "错误"_gbk, ui::Icon::Error);
            return;
        }
        c.FormulaColumnList.push_back({name, formula});
        ui::reportlist::addRow(settings_.formulaList, {name, formula}, 0);
        closeWindow();
        return;
    }

    // An unchanged name skips the check, because nameTaken would find the edited row itself and
    // report a duplicate.
    if (name != c.previousFormulaName && nameTaken(name)) {
        ui::messageBox("存在同名列！"_gbk, "错误"_gbk, ui::Icon::Error);
        return;
    }
    // row_ dates from Open, so its range is checked again before the cells are used.
    if (row_ < 0 || row_ >= ui::reportlist::rowCount(settings_.formulaList)) return;
    // The entry in FormulaColumnList is found by the name still shown in the row, so this has to
    // be read before the cells are overwritten.
    const std::string rowName = ui::reportlist::cellText(settings_.formulaList, row_, kNameColumn);
    for (module::FormulaColumn& column : c.FormulaColumnList) {
        if (column.name == rowName) {
            column = {name, formula};
            break;
        }
    }
    ui::reportlist::setCellText(settings_.formulaList, row_, kNameColumn, name);
    ui::reportlist::setCellText(settings_.formulaList, row_, kFormulaColumn, formula);
    // Called once both lists hold the new values, so the callback sees the finished change. It may
    // be empty.
    if (afterModify_) afterModify_();
    closeWindow();
}

// Leaves the stored formulas as they were, since Confirm alone writes them.
void FormulaController::Cancel() { closeWindow(); }

}  // namespace print
