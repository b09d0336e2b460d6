/*
 * Keeps the remembered print settings as named values under one registry key and turns them back
 * into a StoredPrintSettings. Value names are UTF-8 literals converted to GBK at each access,
 * while the texts themselves pass through as GBK. Saving collects the complete set in one list,
 * with ID at 1, and hands it over in a single write; unmarking changes ID alone. Loading does not
 * look at ID, so a caller asks storedSettingsMarked first. Names in the load and save functions
 * must stay the same on both sides.
 */
#include "print/settings/settings_store.h"

#include "platform/registry/registry.h"
#include "platform/text/gbk.h"

#include <cstdint>
#include <vector>

namespace print {

using namespace gbk::literals;

namespace {

std::string text(const char* utf8Name) { return registry::readText(settingsKey(), gbk::fromUtf8(utf8Name)); }
int integer(const char* utf8Name) { return registry::readInteger(settingsKey(), gbk::fromUtf8(utf8Name)); }
// A flag is checked exactly when its stored text is "真".
bool flag(const char* utf8Name) { return text(utf8Name) == "真"_gbk; }
// The limits are inclusive: 0xFFFFFF is kept, while -1 or 0x1000000 becomes 0. Only loading checks
// this; saving writes the number it is given.
int colour(const char* utf8Name) {
    const std::int32_t value = integer(utf8Name);
    return value >= 0 && value <= 0xFFFFFF ? value : 0;
}

registry::NamedValue textValue(const char* utf8Name, const std::string& value) {
    return {gbk::fromUtf8(utf8Name), value};
}
registry::NamedValue integerValue(const char* utf8Name, int value) {
    return {gbk::fromUtf8(utf8Name), std::int32_t(value)};
}
registry::NamedValue flagValue(const char* utf8Name, bool value) {
    // Loading compares with the first text only, so 假 reads as unchecked simply by being
    // different.
    return {gbk::fromUtf8(utf8Name), value ? "真"_gbk : "假"_gbk};
}

}  // namespace

std::string settingsKey() { return "software\\打印设置"_gbk; }

// A value that was never written reads as 0 and so counts as unmarked.
bool storedSettingsMarked() { return integer("ID") == 1; }

StoredPrintSettings loadStoredSettings() {
    StoredPrintSettings s;
    s.title = text("标题");
    s.header = text("页眉");
    s.footer = text("页脚");
    s.remark = text("备注");
    s.pageNumberPosition = integer("页号位置");
    s.paper = integer("纸张");
    s.fontSize = text("字体大小");
    s.rowsPerPage = text("每页行数");
    s.sequenceNumber = flag("增加序号");
    // Folds every nonzero number to 1, so a stored 7 loads as landscape and the field holds just 0
    // or 1.
    s.orientation = integer("纸张方向") == 0 ? 0 : 1;
    s.centred = flag("居中打印");
    s.defaultColours = flag("默认色");
    s.builtInColours = flag("自配色");
    s.rowColours = flag("自定义行");
    s.columnColours = flag("自定义列");
    s.rowTitleColour = colour("行标");
    s.oddRowColour = colour("奇行");
    s.evenRowColour = colour("偶行");
    s.columnTitleColour = colour("列标");
    s.oddColumnColour = colour("奇列");
    s.evenColumnColour = colour("偶列");
    s.printAll = flag("打印全部记录");
    // A count that is no count, or beyond what a list could hold, reads as none.
    constexpr int kMostColumns = 256;
    const int printed = integer("打印列数");
    // Items are numbered from 1. A count of 3 reads 打印列1 to 打印列3; 257 fails the limit before the
    // first pass, so nothing is read rather than the first 256.
    for (int i = 1; printed <= kMostColumns && i <= printed; ++i) {
        const std::string title = text(("打印列" + std::to_string(i)).c_str());
        // Empty titles are dropped, so the list can be shorter than the count, but its order
        // stays.
        if (!title.empty()) s.printColumns.push_back(title);
    }
    const int formulas = integer("公式列数");
    for (int i = 1; formulas <= kMostColumns && i <= formulas; ++i) {
        const std::string name = text(("公式列名" + std::to_string(i)).c_str());
        const std::string formula = text(("公式" + std::to_string(i)).c_str());
        // A pair with either half empty is left out whole.
        if (!name.empty() && !formula.empty()) s.formulaColumns.emplace_back(name, formula);
    }
    return s;
}

bool saveStoredSettings(const StoredPrintSettings& s) {
    // "ID" first, then the values in the order the dialog saves them.
    const std::vector<registry::NamedValue> values = {
        integerValue("ID", 1),
        textValue("标题", s.title),
        textValue("页眉", s.header),
        textValue("页脚", s.footer),
        textValue("备注", s.remark),
        integerValue("页号位置", s.pageNumberPosition),
        integerValue("纸张", s.paper),
        textValue("字体大小", s.fontSize),
        textValue("每页行数", s.rowsPerPage),
        flagValue("增加序号", s.sequenceNumber),
        flagValue("居中打印", s.centred),
        integerValue("纸张方向", s.orientation),
        flagValue("默认色", s.defaultColours),
        flagValue("自配色", s.builtInColours),
        flagValue("自定义行", s.rowColours),
        flagValue("自定义列", s.columnColours),
        integerValue("行标", s.rowTitleColour),
        integerValue("奇行", s.oddRowColour),
        integerValue("偶行", s.evenRowColour),
        integerValue("列标", s.columnTitleColour),
        integerValue("奇列", s.oddColumnColour),
        integerValue("偶列", s.evenColumnColour),
        flagValue("打印全部记录", s.printAll),
    };
    std::vector<registry::NamedValue> all = values;
    // The count bounds what loading reads, so it must equal the number of items written after it.
    all.push_back(integerValue("打印列数", int(s.printColumns.size())));
    for (std::size_t i = 0; i < s.printColumns.size(); ++i)
        all.push_back(textValue(("打印列" + std::to_string(i + 1)).c_str(), s.printColumns[i]));
    all.push_back(integerValue("公式列数", int(s.formulaColumns.size())));
    for (std::size_t i = 0; i < s.formulaColumns.size(); ++i) {
        all.push_back(textValue(("公式列名" + std::to_string(i + 1)).c_str(), s.formulaColumns[i].first));
        all.push_back(textValue(("公式" + std::to_string(i + 1)).c_str(), s.formulaColumns[i].second));
    }
    return registry::write(settingsKey(), all);
}

bool unmarkStoredSettings() { return registry::write(settingsKey(), {integerValue("ID", 0)}); }

}  // namespace print
