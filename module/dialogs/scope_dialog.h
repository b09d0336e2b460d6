#pragma once
// The question before changing or deleting an entry of a series: 只改这一条 /
// 这一条及以后各条 / 整个系列 (删除: 只删这一条 / ...), as calendars ask it.
namespace dialogs {

// 1 this entry, 2 this and the following, 3 the whole series; 0 cancelled.
int askSeriesScope(bool deleting);

}  // namespace dialogs
