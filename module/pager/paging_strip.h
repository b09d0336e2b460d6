#pragma once
// The paging strip under a report list, as the schedule window's design gives
// it: the panel 外形框_外形 and its buttons, jump list and labels (positions
// relative to the panel; the window's layout moves the panel). The browser,
// the pager's tests and the paging bench all build it from this one table.
#include "pager/paged_list.h"
#include "platform/ui/ui.h"

#include <QWidget>

namespace pager {

inline constexpr ui::ControlSpec kPagingStrip[] = {
    {ui::Kind::Panel, "外形框_外形", nullptr, 8, 8, 548, 24, nullptr},
    {ui::Kind::ImageButton, "超级按钮_首页", "外形框_外形", 6, 2, 31, 20, "首页"},
    {ui::Kind::ImageButton, "超级按钮_上页", "外形框_外形", 38, 2, 31, 20, "上页"},
    {ui::Kind::ImageButton, "超级按钮_下页", "外形框_外形", 70, 2, 31, 20, "下页"},
    {ui::Kind::ImageButton, "超级按钮_尾页", "外形框_外形", 102, 2, 31, 20, "尾页"},
    {ui::Kind::Label, "当前", "外形框_外形", 137, 4, 35, 19, nullptr},
    {ui::Kind::Label, "标签3", "外形框_外形", 140, 2, 32, 20, "跳到："},
    {ui::Kind::ComboBox, "组合框_跳到", "外形框_外形", 178, 2, 56, 20, nullptr},
    {ui::Kind::Label, "页数3", "外形框_外形", 235, 2, 16, 20, nullptr},
    {ui::Kind::Label, "标签9", "外形框_外形", 256, 2, 32, 20, "位置："},
    {ui::Kind::Label, "标签_页", "外形框_外形", 294, 2, 77, 20, nullptr},
    {ui::Kind::Label, "页数1", "外形框_外形", 374, 2, 16, 20, nullptr},
    {ui::Kind::Label, "标签10", "外形框_外形", 402, 2, 51, 20, "本页/共："},
    {ui::Kind::Label, "标签_行", "外形框_外形", 458, 2, 90, 20, nullptr},
};

// Binds a paged list to the strip of a window and to the window's report list
// of the given name.
inline void bindToPagingStrip(PagedList& list, const QWidget* window, const char* reportList) {
    const auto handle = [window](const char* name) { return ui::handleOf(ui::control(window, name)); };
    list.Bind(handle("超级按钮_首页"), handle("超级按钮_尾页"), handle("超级按钮_上页"), handle("超级按钮_下页"),
              handle("组合框_跳到"), handle("标签_行"), handle("标签_页"), handle(reportList));
}

}  // namespace pager
