#pragma once
// The host API, declared once: the signature of every export of the host's
// service libraries and of the module's own exports, which the host calls.
// The module's bindings (host/) look functions up by these names and types,
// each service library static_asserts that its definitions have them
// (OA_CHECK_EXPORT), and the tests' host fixtures bind through them, so a
// mismatch anywhere fails the build.
//
// Texts are GBK, passed as const char* (a null pointer is the empty text);
// handles and addresses are pointer-sized integers.
#include "platform/loader/stdcall.h"

#include <cstdint>
#include <type_traits>

namespace hostapi {

using Text = const char*;
using Handle = std::intptr_t;

// One export: its signature and its name (the UTF-8 spelling of the symbol).
#define OA_HOST_EXPORT(name, result, ...)                \
    struct name {                                        \
        using Signature = result OA_STDCALL(__VA_ARGS__); \
        static constexpr const char* kName = #name;      \
    }

// A pointer to an export.
template <typename Export>
using Pointer = typename Export::Signature*;

// Every host library.
OA_HOST_EXPORT(外部接口_取库版本, Text);

// svc_base.dll: trace, change log, transactions.
OA_HOST_EXPORT(外部接口_错误报告, int, Text siteCode, Text employeeOrComponent, Text version);
OA_HOST_EXPORT(外部接口_日志报告, int, Handle connection, Text employee, Text moduleCode, Text operationCode,
               Text detail);
OA_HOST_EXPORT(外部接口_开始事务, int, Handle connection, Text table);
OA_HOST_EXPORT(外部接口_保存事务, int, Handle connection, Text table);
OA_HOST_EXPORT(外部接口_回滚事务, int, Handle connection, Text table);

// svc_common.dll: version check, rights, messages, titles, time, statements.
OA_HOST_EXPORT(外部接口_版本需求检查, int, Handle connection, Text requirementList);
OA_HOST_EXPORT(外部接口_取权限, Text, Handle connection, Text employee, Text menu);
OA_HOST_EXPORT(外部接口_是否有某权限, int, Text rightsText, Text rightCode);
OA_HOST_EXPORT(外部接口_信息框, int, Handle connection, Text messageCode, Text detail);
OA_HOST_EXPORT(外部接口_取主标题, Text, Handle connection);
OA_HOST_EXPORT(外部接口_取副标题, Text, Handle connection, Text menu);
OA_HOST_EXPORT(外部接口_取服务器时间, Text, Handle connection);
OA_HOST_EXPORT(外部接口_单项查询, Text, Handle connection, Text statement, Text field);
OA_HOST_EXPORT(外部接口_多项查询, Handle, Handle connection, Text statement);
OA_HOST_EXPORT(外部接口_执行语句, int, Handle connection, Text statement);

// svc_multi.dll: configuration and the category tree.
OA_HOST_EXPORT(外部接口_取配置, Text, Handle connection, Text item, Text group);
OA_HOST_EXPORT(外部接口_读类别到树, int, Handle connection, Handle tree, Text keyField, int parentItem, Text fifth,
               int sixth);

// svc_skin.dll: the interface colours and pictures.
OA_HOST_EXPORT(外部接口_界面色_取树型框小图片图片组, Text);
OA_HOST_EXPORT(外部接口_界面色_取子窗口图片, Text);
OA_HOST_EXPORT(外部接口_界面色_取工具条图片组, Text);
OA_HOST_EXPORT(外部接口_界面色_取超级按钮图片组, Text);
OA_HOST_EXPORT(外部接口_界面色_取背景颜色, int);
OA_HOST_EXPORT(外部接口_界面色_取边框颜色, int);

// svc_pick.dll: list schemes, the filter dialog, paged lists.
OA_HOST_EXPORT(外部接口_取默认方案编号, Text, Handle connection, Text listKey, Text employee);
OA_HOST_EXPORT(外部接口_筛选, Text, Handle connection, Text listKey, Text employee, Text baseStatement);
OA_HOST_EXPORT(外部接口_取记录总数, int, Handle connection, Text statement, Text scheme);
OA_HOST_EXPORT(外部接口_刷新超表, int, Handle connection, Handle list, Text scheme, Text statement, int countFlag,
               int page, Text employee);

// What 外部接口_读全部记录 hands the rows to; its `receiver` is the address of
// one. `columns` is called once, before any row, with the headings the rows
// come under and the result column each shows (`count` of each); `rows` then
// once a page: `count` rows, row after row a text per column
// (cells[row * columnCount + column], as the list shows them) and each row's
// value (the record's id, 0 without one). The texts are valid during the
// call only. Either returns 0 to stop the reading.
struct RowReceiver {
    Handle context;
    int(OA_STDCALL* columns)(Handle context, int count, const Text* titles, const Text* fields);
    int(OA_STDCALL* rows)(Handle context, int count, int columnCount, const Text* cells, const Handle* values);
};
OA_HOST_EXPORT(外部接口_读全部记录, int, Handle connection, Handle list, Text scheme, Text statement, Handle receiver);

// svc_guide.dll and svc_about.dll.
OA_HOST_EXPORT(外部接口_帮助, int, Handle connection, Text employee, Text menu, Text moduleNumber);
OA_HOST_EXPORT(外部接口_关于, int, Handle connection, Text title, Text version);

// svc_exchange.dll: export of listed entries to a file, import of an
// iCalendar file into a staff member's schedule. Each shows its one summary
// (or why nothing was written or added) in a message box and returns the
// number of entries written or added, -1 on failure. entryIds: the ids in
// the list's order, separated by commas.
OA_HOST_EXPORT(外部接口_导出日程, int, Handle connection, Text employee, Text fileName, Text entryIds,
               Text calendarName);
OA_HOST_EXPORT(外部接口_导入日程, int, Handle connection, Text employee, Text staffNumber, Text fileName);

// svc_exchange.dll: series of entries (docs/series.md), the recurring entry
// and the entry over several days, each entry an ordinary zg_rc row. Dates
// are "yyyy-MM-dd", times "HH:MM", flags "真"/"假", kind "0"/"1"; timeZone an
// IANA name ("" the machine's). None shows a message box; a failure is
// written to standard error and changes nothing.
// 新增: rule (RRULE text) from firstDate, or (rule "") one entry a day from
// firstDate+startTime to lastDate+endTime; replacedEntry (an id, or "") is
// an entry of no series that the series takes the place of, deleted in the
// same transaction (修改日程 making an entry recur). The id of the first
// entry, -1 on failure.
OA_HOST_EXPORT(外部接口_新增系列日程, int, Handle connection, Text employee, Text staffNumber, Text replacedEntry,
               Text rule, Text timeZone,
               Text firstDate, Text lastDate, Text startTime, Text endTime, Text kind, Text title, Text content,
               Text remind, Text attention);
// The series of an entry: "" when it belongs to none (or it cannot be read);
// else "rule" or "span", TAB, the series in words, TAB, its first start and
// TAB its last end ("yyyy-MM-dd HH:MM").
OA_HOST_EXPORT(外部接口_取系列, Text, Handle connection, Text entryId);
// Changes (scope 1 this entry, 2 this and the following, 3 the whole series;
// a span always as a whole) or deletes entries of the entry's series; the
// number of entries changed or deleted, -1 on failure. A span's new first id
// comes back through 外部接口_取系列 of none: the module lists it again.
OA_HOST_EXPORT(外部接口_修改系列日程, int, Handle connection, Text employee, Text entryId, int scope, Text date,
               Text lastDate, Text startTime, Text endTime, Text kind, Text title, Text content, Text remind,
               Text attention);
OA_HOST_EXPORT(外部接口_删除系列日程, int, Handle connection, Text employee, Text entryId, int scope);

// svc_sync.dll: the CalDAV account of a staff member for the schedule
// window's 同步设置 and one sync pass run beside the window (docs/sync.md).
// The password never comes back to the module.
// The account: "" when it cannot be read (the reason on standard error), "0"
// when there is none, else "1", TAB, the collection URL, TAB, the user name,
// TAB and where the password is kept: "0" none, "1" the desktop's secret
// store, "2" the user's password file.
OA_HOST_EXPORT(外部接口_取同步帐户, Text, Handle connection, Text staffNumber);
// Saves the account (password "" keeps the stored one): 1 saved; -1 when the
// URL is not an http/https address without user name or the account cannot
// be saved, with the reason shown in a message box.
OA_HOST_EXPORT(外部接口_保存同步帐户, int, Handle connection, Text staffNumber, Text url, Text user, Text password);
// Removes the account and its password: 1 removed, 0 there was none, -1
// failure (shown in a message box).
OA_HOST_EXPORT(外部接口_删除同步帐户, int, Handle connection, Text staffNumber);
// Starts one pass of the staff member's stored account, on a connection and
// a thread of its own; employee: the change log's. The job, 0 when it cannot
// start (shown in a message box).
OA_HOST_EXPORT(外部接口_开始同步, Handle, Handle connection, Text employee, Text staffNumber);
// The job's outcome: "" while it runs; then "0", TAB and the summary line
// ("同步 王建国：上传 N，下载 M，删除 K，冲突 C"), or "1", TAB and why it failed,
// and the job is gone. forget 1: the outcome is not wanted, the job ends by
// itself when the pass is done ("" comes back).
OA_HOST_EXPORT(外部接口_取同步结果, Text, Handle job, int forget);

// The module's exports (lib008_02.so), which the host calls.
OA_HOST_EXPORT(外部接口_调用dll, void, Handle connection, Text employee, Text menu, Text flag, Handle extraTexts,
               int extraCount);
OA_HOST_EXPORT(外部接口_日程后台管理, void, Handle connection, Text employee, Text menu);
OA_HOST_EXPORT(系统接口_取版本信息, Text);
OA_HOST_EXPORT(系统接口_取接口信息, Text);

#undef OA_HOST_EXPORT

}  // namespace hostapi

// Placed after an export's definition: the build fails unless the definition
// has the declared signature.
#define OA_CHECK_EXPORT(name)                                                        \
    static_assert(std::is_same_v<decltype(::name), ::hostapi::name::Signature>, \
                  "the definition of " #name " does not match the host API")
