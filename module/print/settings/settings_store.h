#pragma once
// The part of the print settings that is remembered between uses, in the
// settings store under "software\打印设置" of the current user.
#include <string>
#include <utility>
#include <vector>

namespace print {

// The stored values, as the settings dialog shows them. Texts are GBK.
struct StoredPrintSettings {
    std::string title;        // "标题"
    std::string header;       // "页眉"
    std::string footer;       // "页脚"
    std::string remark;       // "备注"
    int pageNumberPosition = 0;  // "页号位置": item index, -1 = none
    int paper = 0;               // "纸张": item index, -1 = none
    std::string fontSize;     // "字体大小"
    std::string rowsPerPage;  // "每页行数"
    bool sequenceNumber = false;  // "增加序号"
    bool centred = false;         // "居中打印"
    int orientation = 0;          // "纸张方向": 0 portrait, 1 landscape
    bool defaultColours = false;  // "默认色"
    bool builtInColours = false;  // "自配色"
    bool rowColours = false;      // "自定义行"
    bool columnColours = false;   // "自定义列"
    // Windows colour values (red in the lowest byte).
    int rowTitleColour = 0;     // "行标"
    int oddRowColour = 0;       // "奇行"
    int evenRowColour = 0;      // "偶行"
    int columnTitleColour = 0;  // "列标"
    int oddColumnColour = 0;    // "奇列"
    int evenColumnColour = 0;   // "偶列"
    // Stored after the values above, which keep their names and order.
    bool printAll = false;      // "打印全部记录"
    // The ticked print columns by title ("打印列数", "打印列1", ...) and the
    // formula columns ("公式列数", "公式列名1", "公式1", ...), in list order.
    std::vector<std::string> printColumns;
    std::vector<std::pair<std::string, std::string>> formulaColumns;  // name, formula

    bool operator==(const StoredPrintSettings&) const = default;
};

// The key, GBK.
std::string settingsKey();

// Whether the stored set is to be loaded: the integer "ID" is 1.
bool storedSettingsMarked();

// The stored values. A missing value, or one that cannot be applied (a text
// where an integer belongs and the reverse, a colour outside 0 to 0xFFFFFF),
// reads as 0, empty text, unchecked or black.
StoredPrintSettings loadStoredSettings();

// Writes "ID" = 1 and then every value, in one replacement of the hive. False
// when the store could not be written (the user has been told).
bool saveStoredSettings(const StoredPrintSettings& settings);

// Writes only "ID" = 0: the other values stay but are no longer loaded.
bool unmarkStoredSettings();

}  // namespace print
