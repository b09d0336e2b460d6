#pragma once
// The parameters of one preview run, read from the PrintSettingsDialog's
// controls, and a snapshot of the list that is printed. Both are plain values:
// report generation and layout work on them and never look at a widget.
// Texts are GBK byte strings.
#include "context/context.h"

#include <string>
#include <vector>

class QDialog;
class QTreeWidget;

namespace print {

enum class SummaryMode { None, Total, Statistics };

struct TitleFont {
    std::string name = "宋体";  // UTF-8 face name, as the report component takes it
    int colour = 0;               // Windows colour value 0x00BBGGRR
    bool bold = false;
    int size = 0;                 // tenths of a millimetre (point size x 3.3, truncated)
};

struct ReportRequest {
    std::string title;
    TitleFont titleFont;
    std::vector<std::string> headerParts;  // 页眉 split at every "|"; none when empty
    std::vector<std::string> footerParts;
    std::vector<int> printColumns;         // 0-based list column positions, ascending
    bool serialColumn = false;
    int rowsPerPage = 0;                   // 0 = automatic pagination
    int lineStyle = 1;                     // 0 none chosen, 1 线型1, 2 类别2, 3 线型3, 4 线型4
    int paper = -1;                        // -1 none chosen, 0 默认纸 .. 8
    int orientation = 0;                   // 0 portrait, 1 landscape
    int fontSize = 30;                     // tenths of a millimetre
    SummaryMode summaryMode = SummaryMode::None;
    std::vector<std::string> statisticsColumns;
    int summaryDecimals = 2;
    bool summaryThousands = false;
    int formulaDecimals = 2;
    bool formulaThousands = false;
    int pageNumberPosition = -1;           // -1 none chosen, 0 无页号, 1..6 上左 .. 下右
    int colourScheme = 0;                  // 0 none, 1 built-in, 2 by rows, 3 by columns
    int schemeColours[3] = {0, 0, 0};      // heading, odd, even (Windows colour values)
    std::string remark;
    bool centred = false;
    // Flat list name 1, formula 1, name 2, formula 2, ...
    std::vector<std::string> formulaColumns;
    // 打印全部记录: every entry of the listing, not only the rows the list holds.
    bool allRecords = false;
};

// What report generation needs of the printed list.
struct SourceColumn {
    std::string title;
    int widthPixels = 0;
    enum Align { Left, Centre, Right } align = Left;
};
struct SourceList {
    bool reportView = false;   // a report-style list (the view with columns)
    bool checkBoxes = false;   // its rows carry check boxes
    double fontPoints = 9.0;   // font size of the list in points
    std::vector<SourceColumn> columns;
    std::vector<std::vector<std::string>> rows;  // cell texts, all columns
    std::vector<bool> ticked;                     // per row, when checkBoxes
};

// Reads the list as it is now; a null list reads as an empty list that is
// not in report view.
SourceList readSourceList(const QTreeWidget* list);

// Reads the settings dialog's controls (bound as SettingsControls). The list gives
// the font size when 字体大小 is empty.
ReportRequest CollectRequest(const QDialog* settingsDialog, const SourceList& list,
                             const std::vector<module::FormulaColumn>& formulaColumnList);

// Windows colour value of red, green, blue.
constexpr int ColourRef(int red, int green, int blue) { return red | (green << 8) | (blue << 16); }
inline constexpr int kBuiltInHeadingColour = ColourRef(222, 223, 206);
inline constexpr int kBuiltInDataColour = ColourRef(239, 239, 222);

}  // namespace print
