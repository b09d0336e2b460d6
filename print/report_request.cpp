/*
 * Turns the state of a settings dialog and of a list widget into plain values for a report.
 * ReadSourceList copies the list's columns, rows and ticks into a SourceList; CollectRequest takes
 * such a SourceList along with the dialog and uses only its font size, as a fallback. The dialog's
 * controls are looked up by name at each read, and the helpers for buttons, combo boxes, colour
 * pickers and check lists give a neutral value when the lookup finds nothing.
 */
#include "report_request.h"

#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "platform/text/number.h"
#include "print/settings_dialog.h"
#include "print/values.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QTreeWidget>
#include <QVariant>

namespace print {
namespace {

bool checked(const QDialog* dialog, const char* name) {
    auto* button = ui::control<QAbstractButton>(dialog, name);
    return button && button->isChecked();
}

std::string textOf(const QDialog* dialog, const char* name) { return ui::text(ui::control(dialog, name)); }

// -1 means either no such combo box or one with nothing selected; the caller cannot tell the two
// apart.
int comboIndex(const QDialog* dialog, const char* name) {
    auto* box = ui::control<QComboBox>(dialog, name);
    return box ? box->currentIndex() : -1;
}

int colourOf(const QDialog* dialog, const char* name) {
    auto* picker = ui::control<ui::ColourPicker>(dialog, name);
    return picker ? picker->colorRef() : 0;
}

// Texts (or positions) of the checked entries of a check list box.
std::vector<std::string> checkedTexts(const QDialog* dialog, const char* name) {
    std::vector<std::string> texts;
    if (auto* list = ui::control<QListWidget>(dialog, name))
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) texts.push_back(gbk::fromQString(list->item(i)->text()));
    return texts;
}
std::vector<int> checkedPositions(const QDialog* dialog, const char* name) {
    std::vector<int> positions;
    if (auto* list = ui::control<QListWidget>(dialog, name))
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) positions.push_back(i);
    return positions;
}

// A font sized in pixels reports a point size of -1; QFontInfo then supplies the size of the font
// really used.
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
    // The cast cuts off the fraction: 12 points give 39.6 and so 39.
    title.size = int(pointsOf(font) * 3.3);
    return title;
}

}  // namespace

// An empty text gives no parts at all, where splitAtBars alone would give one empty part; "|"
// still gives two empty ones.
std::vector<std::string> SplitParts(const std::string& text) {
    if (text.empty()) return {};
    return splitAtBars(text);
}

SourceList ReadSourceList(const QTreeWidget* list) {
    SourceList source;
    if (!list) return source;
    ui::Kind kind;
    // kind has no value until kindOf succeeds, so the call must stay left of the comparison.
    source.reportView = ui::kindOf(list, &kind) && kind == ui::Kind::ReportList;
    source.fontPoints = pointsOf(list->font());
    const QTreeWidgetItem* header = list->headerItem();
    for (int c = 0; c < list->columnCount(); ++c) {
        SourceColumn column;
        column.title = gbk::fromQString(header->text(c));
        column.widthPixels = list->columnWidth(c);
        // The mask drops the vertical bits: Qt::AlignCenter leaves AlignHCenter and gives Centre.
        // A header with neither bit tested below, such as one with no alignment set, counts as
        // Left.
        const int align = header->textAlignment(c) & Qt::AlignHorizontal_Mask;
        column.align = (align & Qt::AlignHCenter) ? SourceColumn::Centre
                       : (align & Qt::AlignRight) ? SourceColumn::Right
                                                  : SourceColumn::Left;
        source.columns.push_back(column);
    }
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        // Only top-level items become rows; their children are not read.
        const QTreeWidgetItem* item = list->topLevelItem(r);
        std::vector<std::string> cells;
        for (int c = 0; c < list->columnCount(); ++c) cells.push_back(gbk::fromQString(item->text(c)));
        source.rows.push_back(std::move(cells));
        // A row shows a check box once it has a check state.
        if (item->data(0, Qt::CheckStateRole).isValid()) source.checkBoxes = true;
        // Pushed for each row, with or without a check box, so that ticked[r] belongs to rows[r];
        // a row without a check state counts as unticked.
        source.ticked.push_back(item->checkState(0) == Qt::Checked);
    }
    return source;
}

ReportRequest CollectRequest(const QDialog* dialog, const SourceList& list,
                             const std::vector<module::FormulaColumn>& formulaColumnList) {
    ReportRequest r;
    r.title = textOf(dialog, "标题");
    r.titleFont = titleFontOf(dialog);
    r.headerParts = SplitParts(textOf(dialog, "页眉"));
    r.footerParts = SplitParts(textOf(dialog, "页脚"));
    r.printColumns = checkedPositions(dialog, "显示列表框");
    r.serialColumn = checked(dialog, "序号");
    const std::string rows = textOf(dialog, "行数");
    r.rowsPerPage = rows.empty() ? 0 : int(text::numberValue(rows));
    r.lineStyle = checked(dialog, "线型1")   ? 1
                  : checked(dialog, "类别2") ? 2
                  : checked(dialog, "线型3") ? 3
                  : checked(dialog, "线型4") ? 4
                                             : 0;
    r.paper = comboIndex(dialog, "纸张");
    r.orientation = checked(dialog, "纸张方向0") ? 0 : 1;
    const std::string fontSize = textOf(dialog, "字体大小");
    // Without an entry the list's own font decides, scaled and truncated as for the title: 9
    // points give 29.7 and so 29. A typed number is taken without the factor.
    r.fontSize = fontSize.empty() ? int(list.fontPoints * 3.3) : int(text::numberValue(fontSize));
    r.summaryMode = checked(dialog, "打合计")   ? SummaryMode::Total
                    : checked(dialog, "打统计") ? SummaryMode::Statistics
                                                : SummaryMode::None;
    // Filled in this mode only, and with the entries' texts, whereas printColumns holds positions.
    if (r.summaryMode == SummaryMode::Statistics) r.statisticsColumns = checkedTexts(dialog, "统计列表框");
    r.summaryDecimals = int(text::numberValue(textOf(dialog, "统计行保留位数")));
    r.summaryThousands = checked(dialog, "统计千分符选择框");
    r.formulaDecimals = int(text::numberValue(textOf(dialog, "新增列保留位数")));
    r.formulaThousands = checked(dialog, "列千分符选择框");
    r.pageNumberPosition = comboIndex(dialog, "页号位置");
    // The first checked box wins. Slot 0 is the heading's colour, 1 the odd and 2 the even rows or
    // columns; with the default scheme, or with no box checked, schemeColours keeps what
    // ReportRequest starts with.
    if (checked(dialog, "默认色")) {
        r.colourScheme = 0;
    } else if (checked(dialog, "自配色")) {
        r.colourScheme = 1;
        r.schemeColours[0] = kBuiltInHeadingColour;
        r.schemeColours[1] = r.schemeColours[2] = kBuiltInDataColour;
    } else if (checked(dialog, "自定义行")) {
        r.colourScheme = 2;
        r.schemeColours[0] = colourOf(dialog, "标题颜色");
        r.schemeColours[1] = colourOf(dialog, "奇行色");
        r.schemeColours[2] = colourOf(dialog, "偶行色");
    } else if (checked(dialog, "自定义列")) {
        r.colourScheme = 3;
        r.schemeColours[0] = colourOf(dialog, "标题颜色1");
        r.schemeColours[1] = colourOf(dialog, "奇列色");
        r.schemeColours[2] = colourOf(dialog, "偶列色");
    }
    r.remark = textOf(dialog, "备注");
    r.centred = checked(dialog, "居中打印");
    // Passed on flat: name 1, formula 1, name 2, formula 2, ...
    for (const module::FormulaColumn& column : formulaColumnList) {
        // Column i ends up with its name at 2*i and its formula at 2*i + 1, so the two pushes must
        // stay paired and in this order.
        r.formulaColumns.push_back(column.name);
        r.formulaColumns.push_back(column.formula);
    }
    return r;
}

}  // namespace print
