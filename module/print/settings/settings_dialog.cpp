// The PrintSettingsDialog's controller: start-up, the stored settings, its
// rules and its requests. The window and its wiring are settings_window.cpp.
#include "print/settings/settings_dialog.h"

#include "context/context.h"
#include "host/svc_pick.h"
#include "pager/paged_list.h"
#include "platform/text/gbk.h"
#include "platform/report/report.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"
#include "platform/user32/user32.h"
#include "print/settings/controls.h"
#include "print/settings/formula_dialog.h"
#include "print/settings/settings_store.h"
#include "print/settings/values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

namespace print {

using namespace gbk::literals;

namespace {

// Only the ticked state counts here, not the highlighted row. An empty list has no ticked
// positions, so it gives false like a list with nothing ticked.
bool anyChecked(const QListWidget* list) { return !checkedPositions(list).empty(); }

// Constructing the item with the list as parent appends it and hands its ownership to the list, so
// nothing here deletes it. Setting a check state is what makes Qt draw the box, and an item
// without one would appear as plain text.
void addUnchecked(QListWidget* list, const QString& text) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

// An empty list is left as it is. Entries added later do not follow this call, so a caller that
// rebuilds a list has to tick it again, as RebuildStatisticsList does.
void setAllChecked(QListWidget* list, bool checked) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// A stored item index that the box cannot show reads as a missing value (0);
// -1 is the stored form of "none selected".
int applicableIndex(const QComboBox* box, int index) { return index >= -1 && index < box->count() ? index : 0; }

// A stored text longer than its box takes reads as a missing value (empty).
std::string applicableText(const QLineEdit* box, const std::string& text) {
    // The length is taken after conversion because maxLength counts Qt characters, not GBK bytes:
    // four Chinese characters are 8 bytes in GBK but count as 4. Dropping the whole text avoids
    // showing a shortened number, since a box limited to 3 would turn "12345" into "123".
    return gbk::toQString(text).size() <= box->maxLength() ? text : std::string();
}

// Both ends are allowed: 3 and -3 pass, while 4 and -3.5 are outside. PreviewRequest uses this for
// the decimals of the formula columns and of the summary row.
bool outsideDecimalRange(const QLineEdit* box) {
    const double value = text::numberValue(ui::text(box));
    return value > 3 || value < -3;
}

}  // namespace

namespace {

// Each row ties one member to the name its control carries in the window. The row without a name
// stands for the dialog itself. attach and detach both walk this table, so a control added to
// SettingsControls needs a row here or its pointer stays unset. The names are lookup keys and must
// match the window exactly, including those that do not follow their neighbours' pattern, such as
// 类别2.
constexpr ui::ControlBinding<SettingsControls> kSettingsBindings[] = {
    ui::bindControl<&SettingsControls::window>(nullptr),
    ui::bindControl<&SettingsControls::tabs>("选择夹1"),
    ui::bindControl<&SettingsControls::title>("标题"),
    ui::bindControl<&SettingsControls::header>("页眉"),
    ui::bindControl<&SettingsControls::footer>("页脚"),
    ui::bindControl<&SettingsControls::remark>("备注"),
    ui::bindControl<&SettingsControls::paper>("纸张"),
    ui::bindControl<&SettingsControls::portrait>("纸张方向0"),
    ui::bindControl<&SettingsControls::landscape>("纸张方向1"),
    ui::bindControl<&SettingsControls::lineStyle1>("线型1"),
    ui::bindControl<&SettingsControls::lineStyle2>("类别2"),
    ui::bindControl<&SettingsControls::lineStyle3>("线型3"),
    ui::bindControl<&SettingsControls::lineStyle4>("线型4"),
    ui::bindControl<&SettingsControls::pageNumberPosition>("页号位置"),
    ui::bindControl<&SettingsControls::rowsPerPage>("行数"),
    ui::bindControl<&SettingsControls::fontSize>("字体大小"),
    ui::bindControl<&SettingsControls::centred>("居中打印"),
    ui::bindControl<&SettingsControls::printColumns>("显示列表框"),
    ui::bindControl<&SettingsControls::allPrintColumns>("打印列全选"),
    ui::bindControl<&SettingsControls::sequenceNumber>("序号"),
    ui::bindControl<&SettingsControls::formulaList>("自定义列表框"),
    ui::bindControl<&SettingsControls::formulaDecimals>("新增列保留位数"),
    ui::bindControl<&SettingsControls::formulaThousands>("列千分符选择框"),
    ui::bindControl<&SettingsControls::totalRow>("打合计"),
    ui::bindControl<&SettingsControls::statisticsRow>("打统计"),
    ui::bindControl<&SettingsControls::statisticsColumns>("统计列表框"),
    ui::bindControl<&SettingsControls::allStatisticsColumns>("统计列全选"),
    ui::bindControl<&SettingsControls::summaryDecimals>("统计行保留位数"),
    ui::bindControl<&SettingsControls::summaryThousands>("统计千分符选择框"),
    ui::bindControl<&SettingsControls::defaultColours>("默认色"),
    ui::bindControl<&SettingsControls::builtInColours>("自配色"),
    ui::bindControl<&SettingsControls::rowColours>("自定义行"),
    ui::bindControl<&SettingsControls::columnColours>("自定义列"),
    ui::bindControl<&SettingsControls::rowTitleColour>("标题颜色"),
    ui::bindControl<&SettingsControls::oddRowColour>("奇行色"),
    ui::bindControl<&SettingsControls::evenRowColour>("偶行色"),
    ui::bindControl<&SettingsControls::columnTitleColour>("标题颜色1"),
    ui::bindControl<&SettingsControls::oddColumnColour>("奇列色"),
    ui::bindControl<&SettingsControls::evenColumnColour>("偶列色"),
    ui::bindControl<&SettingsControls::saveSettings>("保存配置"),
    ui::bindControl<&SettingsControls::printAll>("打印全部记录"),
    ui::bindControl<&SettingsControls::fontDialog>("选择字体对话框"),
};

}  // namespace

void SettingsControls::attach(QDialog* dialog) {
    ui::attachControls<SettingsControls>(*this, dialog, kSettingsBindings);
}
void SettingsControls::detach() { ui::detachControls<SettingsControls>(*this, kSettingsBindings); }

// The order matters. The formula columns are emptied first, then the preview test decides whether
// anything is loaded. The print columns and the state of 打印全部记录 must be ready before applyStored,
// which ticks only columns already in the list and restores 打印全部记录 only if that box is enabled.
void SettingsController::StartUp() {
    // Null pointers here mean that no window is attached, or that it has already been destroyed.
    if (!c_.window || !c_.printColumns || !c_.statisticsColumns || !c_.title) return;
    // The window's own list of formula columns starts empty, so the module's
    // list is emptied with it in every case: they change together.
    module::ModuleContext& c = module::context();
    c.FormulaColumnList.clear();

    // A settings window opened over the preview keeps its design state, and
    // since it has not loaded the stored values it never saves over them.
    loadedStored_ = false;
    // With no parent, class or title given, the search yields the first top-level window in Z
    // order, which is the topmost one.
    const user32::HWND topmost = user32::FindWindowExA(0, 0, nullptr, nullptr);
    if (topmost != 0) {
        // The buffer holds 63 bytes and the terminator. The preview title is four Chinese
        // characters, 8 bytes in GBK, so it fits whole, and a longer title that gets cut off
        // cannot match it by accident. Both sides of the comparison are GBK.
        char title[64] = {};
        user32::GetWindowTextA(topmost, title, sizeof title);
        if (std::string(title) == gbk::fromUtf8(kPreviewWindowTitle)) return;
    }
    // From here on PreviewRequest may save or unmark the stored set.
    loadedStored_ = true;

    // The print columns, then the statistics list from the checked ones (none yet).
    c_.printColumns->clear();
    // Without a source list the print columns stay empty, and PreviewRequest then refuses because
    // no column is ticked.
    if (QTreeWidget* source = c.PrintSourceList.data()) {
        for (int column = 0; column < ui::reportlist::columnCount(source); ++column)
            addUnchecked(c_.printColumns, gbk::toQString(ui::reportlist::columnTitle(source, column)));
    }
    c_.statisticsColumns->clear();
    for (const QString& text : checkedTexts(c_.printColumns)) addUnchecked(c_.statisticsColumns, text);

    // Every entry of the listing, not only its page: offered when the list
    // printed is the schedule list with a listing, its count in the caption.
    c_.printAll->setChecked(false);
    const pager::PagedList* paged = c.browserPagedList.get();
    // The source list must be the very control the paged list fills, which is checked by comparing
    // handles. The statement and the connection are needed because the count is asked for through
    // them.
    const bool listing = paged && c.PrintSourceList && ui::handleOf(c.PrintSourceList.data()) == paged->reportList() &&
                         !paged->statement().empty() && paged->connection() != 0;
    const int total = listing ? host::pick::recordTotal(paged->connection(), paged->statement(), paged->schemeNumber())
                              : -1;
    // A total of 0 still counts as known, so the box is enabled and the caption says 共 0 条. Only a
    // negative total, such as the -1 used when there is no listing, disables the box and leaves
    // the number out.
    c_.printAll->setEnabled(total >= 0);
    ui::setText(c_.printAll, total >= 0 ? "打印全部记录（共 "_gbk + std::to_string(total) + " 条）"_gbk
                                        : "打印全部记录"_gbk);

    // The stored set.
    if (storedSettingsMarked()) applyStored(loadStoredSettings());

    c_.title->setFocus();
}

// Expects the freshly filled lists and the emptied FormulaColumnList that StartUp prepares. Values
// that no longer fit the window are replaced or skipped one at a time, so one stale entry does not
// stop the rest from being restored.
void SettingsController::applyStored(const StoredPrintSettings& s) {
    ui::setText(c_.title, s.title);
    ui::setText(c_.header, s.header);
    ui::setText(c_.footer, s.footer);
    ui::setText(c_.remark, s.remark);
    // In a box with 5 entries, a stored 4 or -1 is used as it is, while 5 or -2 falls back to
    // entry 0.
    c_.pageNumberPosition->setCurrentIndex(applicableIndex(c_.pageNumberPosition, s.pageNumberPosition));
    c_.paper->setCurrentIndex(applicableIndex(c_.paper, s.paper));
    ui::setText(c_.fontSize, applicableText(c_.fontSize, s.fontSize));
    ui::setText(c_.rowsPerPage, applicableText(c_.rowsPerPage, s.rowsPerPage));
    c_.sequenceNumber->setChecked(s.sequenceNumber);
    (s.orientation == 0 ? c_.portrait : c_.landscape)->setChecked(true);
    c_.centred->setChecked(s.centred);
    // setChecked does not emit Qt's clicked signal, so the rule that runs after a user's click has
    // to be called by hand to clear the other boxes and set the pickers.
    if (s.defaultColours) {
        c_.defaultColours->setChecked(true);
        ColourSchemeRule(c_.defaultColours);
    } else if (s.builtInColours) {
        c_.builtInColours->setChecked(true);
        ColourSchemeRule(c_.builtInColours);
    }
    // This runs after the two fixed schemes, so it wins if the stored flags contradict each other:
    // with defaultColours and rowColours both set, the row rule unticks 默认色 and the row pickers
    // end up enabled.
    if (s.rowColours) {
        c_.rowColours->setChecked(true);
        for (ui::ColourPicker* picker : c_.rowPickers()) picker->setEnabled(true);
        ColourSchemeRule(c_.rowColours);
    } else if (s.columnColours) {
        c_.columnColours->setChecked(true);
        for (ui::ColourPicker* picker : c_.columnPickers()) picker->setEnabled(true);
        ColourSchemeRule(c_.columnColours);
    }
    // The colours are set whichever scheme is active, so the pickers of an unused scheme also hold
    // their stored values, and storedFromControls reads them back on the next save.
    c_.rowPickers()[0]->setColorRef(s.rowTitleColour);
    c_.rowPickers()[1]->setColorRef(s.oddRowColour);
    c_.rowPickers()[2]->setColorRef(s.evenRowColour);
    c_.columnPickers()[0]->setColorRef(s.columnTitleColour);
    c_.columnPickers()[1]->setColorRef(s.oddColumnColour);
    c_.columnPickers()[2]->setColorRef(s.evenColumnColour);
    // StartUp has already unticked the box, so a stored tick is ignored when the current list has
    // no record total.
    if (c_.printAll->isEnabled()) c_.printAll->setChecked(s.printAll);

    // The print columns the list still has, ticked; then the formula columns
    // all of whose "[列名]" are among the list's columns or the formula
    // columns before them.
    QStringList titles;
    // These titles serve three purposes below: finding the columns to tick, resolving references
    // in formulas, and rejecting a formula column named like a print column.
    for (int i = 0; i < c_.printColumns->count(); ++i) titles << c_.printColumns->item(i)->text();
    for (const std::string& title : s.printColumns) {
        // A stored title that the source list no longer has gives -1 and is passed over.
        const int at = int(titles.indexOf(gbk::toQString(title)));
        if (at >= 0) c_.printColumns->item(at)->setCheckState(Qt::Checked);
    }
    // The list built in StartUp came from unticked columns, so it is rebuilt now that the stored
    // ticks are in place.
    c_.statisticsColumns->clear();
    for (const QString& text : checkedTexts(c_.printColumns)) addUnchecked(c_.statisticsColumns, text);
    std::vector<module::FormulaColumn>& formulas = module::context().FormulaColumnList;
    // Order decides what survives. If A is "[单价]+1" and B is "[A]*2", B is accepted only when A is
    // stored before it. With B first, A is not yet in formulas, so B is skipped.
    for (const auto& [name, formula] : s.formulaColumns) {
        const QString text = gbk::toQString(formula);
        bool known = true;
        // Visits the references from left to right and stops at the first unknown one. In
        // "[单价]*[数量]" the first bracket is at 0 and closes at 3, giving 单价; the search resumes at
        // 1 and finds the next at 5. A formula without brackets passes.
        for (qsizetype open = text.indexOf(QLatin1Char('[')); known && open >= 0;
             open = text.indexOf(QLatin1Char('['), open + 1)) {
            // If no "]" follows, close is -1, the test close > open fails, and the column is
            // dropped.
            const qsizetype close = text.indexOf(QLatin1Char(']'), open);
            const QString named = text.mid(open + 1, close - open - 1);
            known = close > open && (titles.contains(named) ||
                                     std::any_of(formulas.begin(), formulas.end(), [&](const module::FormulaColumn& f) {
                                         return gbk::toQString(f.name) == named;
                                     }));
        }
        const bool taken = std::any_of(formulas.begin(), formulas.end(),
                                       [&](const module::FormulaColumn& f) { return f.name == name; });
        if (!known || taken || titles.contains(gbk::toQString(name))) continue;
        // The list and the visible rows grow together, so row n shows element n.
        // DeleteCustomColumn relies on this when it uses one row number for both.
        formulas.push_back({name, formula});
        ui::reportlist::addRow(c_.formulaList, {name, formula}, 0);
    }
}

// The counterpart of applyStored: a value added to one must be added to the other, or it is lost
// between sessions. It reads the controls without checking them, because PreviewRequest calls it
// only after its range checks have passed.
StoredPrintSettings SettingsController::storedFromControls() const {
    StoredPrintSettings s;
    s.title = ui::text(c_.title);
    s.header = ui::text(c_.header);
    s.footer = ui::text(c_.footer);
    s.remark = ui::text(c_.remark);
    // currentIndex gives -1 when nothing is selected, which applicableIndex accepts on the way
    // back.
    s.pageNumberPosition = c_.pageNumberPosition->currentIndex();
    s.paper = c_.paper->currentIndex();
    s.fontSize = ui::text(c_.fontSize);
    s.rowsPerPage = ui::text(c_.rowsPerPage);
    s.sequenceNumber = c_.sequenceNumber->isChecked();
    s.centred = c_.centred->isChecked();
    // Written as 0 or 1 only, while applyStored takes any value other than 0 as landscape.
    s.orientation = c_.portrait->isChecked() ? 0 : 1;
    s.defaultColours = c_.defaultColours->isChecked();
    s.builtInColours = c_.builtInColours->isChecked();
    s.rowColours = c_.rowColours->isChecked();
    s.columnColours = c_.columnColours->isChecked();
    s.rowTitleColour = c_.rowPickers()[0]->colorRef();
    s.oddRowColour = c_.rowPickers()[1]->colorRef();
    s.evenRowColour = c_.rowPickers()[2]->colorRef();
    s.columnTitleColour = c_.columnPickers()[0]->colorRef();
    s.oddColumnColour = c_.columnPickers()[1]->colorRef();
    s.evenColumnColour = c_.columnPickers()[2]->colorRef();
    s.printAll = c_.printAll->isChecked();
    for (const QString& text : checkedTexts(c_.printColumns)) s.printColumns.push_back(gbk::fromQString(text));
    // Taken from the module's list rather than the visible rows. Keeping its order matters,
    // because applyStored resolves a reference only to formula columns stored earlier.
    for (const module::FormulaColumn& f : module::context().FormulaColumnList)
        s.formulaColumns.emplace_back(f.name, f.formula);
    return s;
}

// Keeps at most one of the four schemes ticked and enables only the pickers that belong to it. The
// box passed in already has its new state, and that state decides what happens to the others.
void SettingsController::ColourSchemeRule(QCheckBox* box) {
    if (!c_.window || !box) return;
    auto enable = [](const std::array<ui::ColourPicker*, 3>& pickers, bool on) {
        for (ui::ColourPicker* picker : pickers) picker->setEnabled(on);
    };
    const bool checked = box->isChecked();
    if (box == c_.defaultColours || box == c_.builtInColours) {
        // Unticking one of the fixed schemes changes nothing else: its pickers were disabled when
        // it was ticked, and no other scheme is chosen in its place.
        if (!checked) return;
        for (QCheckBox* other : {c_.defaultColours, c_.builtInColours, c_.rowColours, c_.columnColours})
            if (other != box) other->setChecked(false);
        enable(c_.rowPickers(), false);
        enable(c_.columnPickers(), false);
    } else if (box == c_.rowColours) {
        if (checked) {
            for (QCheckBox* other : {c_.columnColours, c_.defaultColours, c_.builtInColours}) other->setChecked(false);
            enable(c_.columnPickers(), false);
        }
        // Runs for both states, so unticking 自定义行 disables its own pickers again and may leave no
        // scheme ticked. The column pickers are touched only when the box is ticked.
        enable(c_.rowPickers(), checked);
    } else if (box == c_.columnColours) {
        if (checked) {
            for (QCheckBox* other : {c_.rowColours, c_.defaultColours, c_.builtInColours}) other->setChecked(false);
            enable(c_.rowPickers(), false);
        }
        enable(c_.columnPickers(), checked);
    }
}

// Disabling the statistics list does not clear its ticks, so they are still there when 打统计 is
// chosen again. PreviewRequest asks for a ticked statistics column only in that mode.
void SettingsController::SummaryModeRule() {
    if (!c_.window) return;
    const bool statistics = c_.statisticsRow->isChecked();
    c_.statisticsColumns->setEnabled(statistics);
    c_.allStatisticsColumns->setEnabled(statistics);
    c_.summaryDecimals->setEnabled(statistics);
}

// The statistics list offers only ticked print columns, so ticking all offers all of them,
// unticked, and unticking all empties it. Formula columns are not added here;
// RebuildStatisticsList adds them.
void SettingsController::SelectAllPrintColumns() {
    if (!c_.window) return;
    const bool all = c_.allPrintColumns->isChecked();
    setAllChecked(c_.printColumns, all);
    c_.statisticsColumns->clear();
    if (all)
        for (int i = 0; i < c_.printColumns->count(); ++i) addUnchecked(c_.statisticsColumns, c_.printColumns->item(i)->text());
}

void SettingsController::SelectAllStatisticsColumns() {
    if (!c_.window) return;
    setAllChecked(c_.statisticsColumns, c_.allStatisticsColumns->isChecked());
}

// The ticked print columns come first, then every formula column: 3 ticked and 2 formulas give 5
// entries. All are new items, so ticks set one by one are not carried over; only 统计列全选 is applied
// again at the end.
void SettingsController::RebuildStatisticsList() {
    if (!c_.window) return;
    c_.statisticsColumns->clear();
    for (const QString& text : checkedTexts(c_.printColumns)) addUnchecked(c_.statisticsColumns, text);
    // Cell 0 of a row is the column's name and cell 1 its formula, as applyStored adds them.
    for (int row = 0; row < ui::reportlist::rowCount(c_.formulaList); ++row)
        addUnchecked(c_.statisticsColumns, gbk::toQString(ui::reportlist::cellText(c_.formulaList, row, 0)));
    if (c_.allStatisticsColumns->isChecked()) setAllChecked(c_.statisticsColumns, true);
}

void SettingsController::ChooseTitleFont() {
    if (!c_.window || !c_.fontDialog) return;
    // The dialog opens on the chosen font, in the face the report prints it
    // in ("宋体" is AR PL UMing here); a cancelled choice keeps it.
    QFont shown = titleFont(c_.window);
    shown.setFamily(report::printedFamily(shown.family().toStdString()));
    c_.fontDialog->setCurrentFont(shown);
    // exec runs its own event loop, during which the window and its font dialog can be destroyed.
    // The second test of the pointer catches that before the property is set.
    if (c_.fontDialog->exec() == QDialog::Accepted && c_.fontDialog)
        c_.fontDialog->setProperty(kChosenFontProperty, c_.fontDialog->selectedFont());
}

// No callback is passed, so adding a column does not touch the statistics list at once. The new
// column appears there at the next RebuildStatisticsList.
void SettingsController::AddCustomColumn() {
    if (!c_.window || !addController_) return;
    addController_->run(c_.window, nullptr);
}

// A modified column may have a new name, and the statistics list shows formula columns by name, so
// it has to be rebuilt. Capturing this is sound because the controller outlives each window.
void SettingsController::ModifyCustomColumn() {
    if (!c_.window || !editController_) return;
    editController_->run(c_.window, [this] { RebuildStatisticsList(); });
}

// A formula column lives in up to three places: the statistics list, FormulaColumnList and the
// visible rows. It is removed from all of them, and its name is read first because the row that
// holds it is deleted last.
void SettingsController::DeleteCustomColumn() {
    if (!c_.window) return;
    const std::vector<int> selected = ui::reportlist::selectedRows(c_.formulaList);
    if (selected.empty()) {
        ui::messageBox("没有选择任何要删除的列名！"_gbk, "提示"_gbk, ui::Icon::Information);
        return;
    }
    // Only the first selected row is deleted, even if several are selected.
    const int row = selected.front();
    const QString name = gbk::toQString(ui::reportlist::cellText(c_.formulaList, row, 0));
    for (int i = 0; i < c_.statisticsColumns->count(); ++i) {
        if (c_.statisticsColumns->item(i)->text() == name) {
            // takeItem hands the item over to the caller, so it must be deleted here. There may be
            // no match at all, if the column was added after the statistics list was last built.
            delete c_.statisticsColumns->takeItem(i);
            break;
        }
    }
    std::vector<module::FormulaColumn>& columns = module::context().FormulaColumnList;
    // The row number doubles as the index into the module's list. The bounds test avoids erasing
    // past the end should the two ever differ in length.
    if (row < int(columns.size())) columns.erase(columns.begin() + row);
    delete c_.formulaList->takeTopLevelItem(row);
    // Qt selects the next row; a second 删除 would remove a row the user never chose.
    c_.formulaList->selectionModel()->clear();
}

// Nothing is written to the store on this path, so changes made in the window are dropped.
void SettingsController::Cancel() {
    if (c_.window) c_.window->close();
}

// Returns nothing, which lets each check in PreviewRequest report and leave in a single return
// statement. The text arrives as UTF-8 and is converted to GBK for the message box.
void SettingsController::refuse(const char* utf8Text, bool error, int tab, QWidget* focus) {
    ui::messageBox(gbk::fromUtf8(utf8Text), error ? "错误"_gbk : "提示"_gbk, error ? ui::Icon::Error : ui::Icon::Information);
    if (!c_.window) return;  // the box's own loop may have seen the window closed
    // Tabs count from 0. The page is switched before the focus is set, because a control on a
    // hidden page cannot take the keyboard at once.
    c_.tabs->setCurrentIndex(tab);
    if (focus) focus->setFocus();
}

// Runs in three stages: checks on the typed values, then the save, then checks on the ticked
// columns, and last the hand-over to the preview. A wrong value therefore never reaches the store.
// The font size is cut to a whole number before its test, so "0.5" becomes 0 and is refused, "12"
// passes, and an empty box skips the test.
void SettingsController::PreviewRequest() {
    if (!c_.window) return;
    // The first failed check stops the request; see docs/print.md.
    const std::size_t headerPartCount = headerParts(ui::text(c_.header)).size();
    const std::size_t footerPartCount = headerParts(ui::text(c_.footer)).size();
    if (outsideDecimalRange(c_.summaryDecimals))
        return refuse("统计行保留位数的设置范围为-3到3之间！", false, 2, c_.summaryDecimals);
    if (outsideDecimalRange(c_.formulaDecimals))
        return refuse("新增列保留位数的设置范围为-3到3之间！", false, 1, c_.formulaDecimals);
    if (headerPartCount > 3) return refuse("页眉中设置的“|”不能多于3个！", false, 0, c_.header);
    if (footerPartCount > 3) return refuse("页脚中设置的“|”不能多于3个！", false, 0, c_.footer);
    // A size that is not positive gives rows no height: nothing would print.
    if (!ui::text(c_.fontSize).empty() && int(text::numberValue(ui::text(c_.fontSize))) < 1)
        return refuse("字体大小应为大于0的数字，或者留空！", false, 0, c_.fontSize);

    // The save; a store that cannot be written has told the user, and the
    // preview still runs with the settings on screen.
    if (!loadedStored_) {
        // Design defaults of a window opened over the preview: saving them
        // would overwrite the user's stored title, paper and colours.
    } else if (c_.saveSettings->isChecked()) {
        saveStoredSettings(storedFromControls());
    } else {
        // With 保存配置 unticked the stored set loses its mark, and StartUp loads only a marked set,
        // so the next window starts from its design values.
        unmarkStoredSettings();
    }

    // These two checks come after the save.
    if (!anyChecked(c_.printColumns)) return refuse("没有选择要进行打印的列！", true, 1, nullptr);
    // The ticks matter only when 打统计 is chosen; in the other modes an empty statistics choice is
    // accepted.
    if (c_.statisticsRow->isChecked() && !anyChecked(c_.statisticsColumns))
        return refuse("没有选择要进行统计的列！", true, 2, nullptr);

    QDialog* window = c_.window;
    // Calling an empty std::function would throw, so without a preview run in place the request
    // simply ends here.
    if (previewRun_) previewRun_(window);
}

}  // namespace print
