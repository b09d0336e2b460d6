#pragma once
// The one module-wide record. Texts are GBK copies owned by the record; the
// empty text stands for a missing one. Everything here is touched from the
// host's window thread only.
#include "oa/versions.h"
#include "platform/clock/clock.h"

#include <QDateTime>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTreeWidget;

namespace pager {
class PagedList;
}

namespace module {

inline constexpr const char* kModuleVersion = oa::kModuleVersion;
inline constexpr const char* kModuleNumber = "008_02";
inline constexpr const char* kModuleCode = "008";

// A computed column of the printed table: a name (unique among the print
// settings' column names) and an arithmetic formula over the printed columns,
// "[列名]" standing for a column's value. GBK texts.
struct FormulaColumn {
    std::string name;
    std::string formula;
    bool operator==(const FormulaColumn&) const = default;
};

struct ModuleContext {
    std::string employeeNumber;
    std::intptr_t connection = 0;
    std::string menuNumber;
    std::string rightsText;
    // The server's time, read at the browser's start-up and carried on by the
    // clock, so that "now" keeps running while the window is open.
    oa::clock::ServerTime serverTime;
    std::string schemeNumber;
    std::string currentStatement;
    // Holder of at most one PagedList; renewed by every browser start-up. A
    // shared_ptr carries its deleter, so the record needs no part of the pager.
    std::shared_ptr<pager::PagedList> browserPagedList;
    std::string returnedModuleInfo;
    std::string returnedInterfaceInfo;
    std::intptr_t SelectedEntryId = 0;
    QPointer<QTreeWidget> PrintSourceList;  // reads as null once its window is gone
    // The formula columns of the open print settings window, in the row order
    // of its list 自定义列表框; emptied at each opening of that window.
    std::vector<FormulaColumn> FormulaColumnList;
    std::string previousFormulaName;  // the name the column had when FormulaEditDialog opened
    std::intptr_t PreviewHandle = 0;

    ModuleContext();
    ~ModuleContext();
};

ModuleContext& context();

}  // namespace module
