#pragma once
// The list the print tests print from: a window of its own with a report list
// "超级列表框_列表" of the columns 日期, 标题, 数量, 单价, shown and made the
// module's PrintSourceList.
#include "context/context.h"
#include "platform/ui/ui.h"
#include "tests/support/support.h"

#include <QDialog>
#include <QTreeWidget>
#include <memory>

namespace printtest {

// Builds the window into `window` and returns its list.
inline QTreeWidget* showPrintSource(std::unique_ptr<QDialog>& window) {
    using testsupport::g;
    const ui::ControlSpec controls[] = {
        {ui::Kind::ReportList, "超级列表框_列表", nullptr, 0, 0, 400, 200, nullptr},
    };
    window.reset(ui::buildWindow("SourceWindow", 0, 0, 420, 240, "日程", controls));
    auto* list = testsupport::findControl<QTreeWidget>(window.get(), "超级列表框_列表");
    ui::reportlist::setColumns(list, {{g("日期")}, {g("标题")}, {g("数量")}, {g("单价")}});
    window->show();
    module::context().PrintSourceList = list;
    return list;
}

}  // namespace printtest
