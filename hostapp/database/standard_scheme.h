#pragma once
// The host's standard scheme of the schedule list (list key "008_001"): the
// host seeds it, and svc_pick creates it when a database has none. Texts are
// UTF-8 source literals.
namespace hostdb {

struct StandardSchemeColumn {
    const char* field;
    const char* title;
    int width;
    const char* alignment;  // "left", "center" or "right"
};

inline constexpr const char* kStandardSchemeListKey = "008_001";
inline constexpr const char* kStandardSchemeName = "标准方案";
inline constexpr int kStandardSchemePageSize = 20;

// The date column is 120 wide so that a date with a two-digit month and day
// shows whole.
inline constexpr StandardSchemeColumn kStandardSchemeColumns[] = {
    {"id", "编号", 50, "right"},
    {"日志日期", "日程日期", 120, "left"},
    {"开始时间", "开始", 50, "center"},
    {"结束时间", "结束", 50, "center"},
    {"事务类型", "事务类型", 70, "center"},
    {"日志标题", "日程标题", 160, "left"},
    {"是否提醒", "提醒", 40, "center"},
    {"是否关注", "关注", 40, "center"},
};

}  // namespace hostdb
