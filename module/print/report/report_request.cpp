/*
 * Copies what the widgets show into plain values, so that nothing later depends on a window still
 * being open. readSourceList walks a tree list once for its columns and once for its rows;
 * CollectRequest binds the dialog's controls and reads them one after another. The list has to be
 * read first, because its font size replaces an empty font size field. Small helpers turn a null
 * button, combo box or colour picker into unchecked, -1 or 0, so a control that was not found
 * gives a plain value instead of a crash.
 */
#include "report_request.h"

#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "platform/text/number.h"
#include "print/settings/controls.h"
#include "print/settings/settings_dialog.h"
#include "print/settings/values.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QFontInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>
#include <QVariant>

namespace print {
namespace {

bool isChecked(const QAbstractButton* button) { return button && button->isChecked(); }

int indexOf(const QComboBox* box) { return box ? box->currentIndex() : -1; }

// A null picker gives 0, which is black as a Windows colour value.
int colourOf(const ui::ColourPicker* picker) { return picker ? picker->colorRef() : 0; }

std::vector<std::string> checkedTextsGbk(const QListWidget* list) {
    std::vector<std::string> texts;
    for (const QString& text : checkedTexts(list)) texts.push_back(gbk::fromQString(text));
    return texts;
}

// pointSizeF is -1 for a font whose size was set in pixels; QFontInfo then gives the point size of
// the font really used.
double pointsOf(const QFont& font) {
    const double points = font.pointSizeF();
    return points > 0 ? points : QFontInfo(font).pointSizeF();
}

// The font the settings dialog holds for the title (its initial "宋体" when the
// user never chose one).
TitleFont titleFontOf(const QDialog* dialog) {
    const QFont font = titleFont(dialog);
    TitleFont title;
    title.name = font.family().toStdString();
    title.colour = titleFontColour(dialog);
    title.bold = font.bold();
    // The cast cuts the fraction off: 9 points give 29.7 and so 29, 12 points give 39.6 and so 39.
    title.size = int(pointsOf(font) * 3.3);
    return title;
}

}  // namespace

SourceList readSourceList(const QTreeWidget* list) {
    SourceList source;
    if (!list) return source;
    ui::Kind kind;
    // kind is not initialised, so it is compared only after kindOf has returned true.
    source.reportView = ui::kindOf(list, &kind) && kind == ui::Kind::ReportList;
    source.fontPoints = pointsOf(list->font());
    const QTreeWidgetItem* header = list->headerItem();
    for (int c = 0; c < list->columnCount(); ++c) {
        SourceColumn column;
        column.title = gbk::fromQString(header->text(c));
        column.widthPixels = list->columnWidth(c);
        // The mask drops the vertical flags. A header with neither the centre nor the right flag
        // counts as left aligned.
        const int align = header->textAlignment(c) & Qt::AlignHorizontal_Mask;
        column.align = (align & Qt::AlignHCenter) ? SourceColumn::Centre
                       : (align & Qt::AlignRight) ? SourceColumn::Right
                                                  : SourceColumn::Left;
        source.columns.push_back(column);
    }
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = list->topLevelItem(r);
        std::vector<std::string> cells;
        // Runs to the list's column count, so each row has as many cells as source.columns; a cell
        // without text becomes an empty string.
        for (int c = 0; c < list->columnCount(); ++c) cells.push_back(gbk::fromQString(item->text(c)));
        source.rows.push_back(std::move(cells));
        // A row shows a check box once it has a check state.
        if (item->data(0, Qt::CheckStateRole).isValid()) source.checkBoxes = true;
        // Added for rows without a check box too, as false, which keeps the indexes of ticked and
        // rows the same.
        source.ticked.push_back(item->checkState(0) == Qt::Checked);
    }
    return source;
}

ReportRequest CollectRequest(const QDialog* dialog, const SourceList& list,
                             const std::vector<module::FormulaColumn>& formulaColumnList) {
    // Binding only reads the dialog: it finds the controls by name.
    SettingsControls c;
    // attach takes a non-const dialog, hence the cast.
    c.attach(const_cast<QDialog*>(dialog));
    ReportRequest r;
    r.title = ui::text(c.title);
    r.titleFont = titleFontOf(dialog);
    r.headerParts = headerParts(ui::text(c.header));
    r.footerParts = headerParts(ui::text(c.footer));
    r.printColumns = checkedPositions(c.printColumns);
    r.serialColumn = isChecked(c.sequenceNumber);
    const std::string rows = ui::text(c.rowsPerPage);
    r.rowsPerPage = rows.empty() ? 0 : int(text::numberValue(rows));
    // The first checked button decides.
    r.lineStyle = isChecked(c.lineStyle1)   ? 1
                  : isChecked(c.lineStyle2) ? 2
                  : isChecked(c.lineStyle3) ? 3
                  : isChecked(c.lineStyle4) ? 4
                                            : 0;
    r.paper = indexOf(c.paper);
    // Anything but a checked portrait button means landscape, a missing button included.
    r.orientation = isChecked(c.portrait) ? 0 : 1;
    const std::string fontSize = ui::text(c.fontSize);
    // A typed size is used as it stands; only the list's point size is converted, 9 points to 29.
    r.fontSize = fontSize.empty() ? int(list.fontPoints * 3.3) : int(text::numberValue(fontSize));
    r.summaryMode = isChecked(c.totalRow)        ? SummaryMode::Total
                    : isChecked(c.statisticsRow) ? SummaryMode::Statistics
                                                 : SummaryMode::None;
    if (r.summaryMode == SummaryMode::Statistics) r.statisticsColumns = checkedTextsGbk(c.statisticsColumns);
    r.summaryDecimals = int(text::numberValue(ui::text(c.summaryDecimals)));
    r.summaryThousands = isChecked(c.summaryThousands);
    r.formulaDecimals = int(text::numberValue(ui::text(c.formulaDecimals)));
    r.formulaThousands = isChecked(c.formulaThousands);
    // isChecked comes first because it also rules out a null printAll before isEnabled is called.
    // A checked but disabled box does not count.
    r.allRecords = isChecked(c.printAll) && c.printAll->isEnabled();
    r.pageNumberPosition = indexOf(c.pageNumberPosition);
    // When none of the four buttons is checked, the scheme and its colours keep their initial
    // zeros.
    if (isChecked(c.defaultColours)) {
        r.colourScheme = 0;
    } else if (isChecked(c.builtInColours)) {
        r.colourScheme = 1;
        r.schemeColours[0] = kBuiltInHeadingColour;
        // Odd and even rows share one colour in the built-in scheme.
        r.schemeColours[1] = r.schemeColours[2] = kBuiltInDataColour;
    } else if (isChecked(c.rowColours)) {
        r.colourScheme = 2;
        r.schemeColours[0] = colourOf(c.rowTitleColour);
        r.schemeColours[1] = colourOf(c.oddRowColour);
        r.schemeColours[2] = colourOf(c.evenRowColour);
    } else if (isChecked(c.columnColours)) {
        r.colourScheme = 3;
        r.schemeColours[0] = colourOf(c.columnTitleColour);
        r.schemeColours[1] = colourOf(c.oddColumnColour);
        r.schemeColours[2] = colourOf(c.evenColumnColour);
    }
    r.remark = ui::text(c.remark);
    r.centred = isChecked(c.centred);
    // Passed on flat: name 1, formula 1, name 2, formula 2, ...
    for (const module::FormulaColumn& column : formulaColumnList) {
        r.formulaColumns.push_back(column.name);
        r.formulaColumns.push_back(column.formula);
    }
    return r;
}

}  // namespace print
