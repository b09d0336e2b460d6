// svc_exchange.dll: the schedule window's export and import. The formats and
// the rows are host_exchange's, which oa-host's command line runs as well;
// this library adds the busy pointer and the one message box of the result.
#include "hostapp/exchange/exchange.h"
#include "hostapp/services/support/support.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QString>

#include <string>
#include <vector>

using namespace gbk::literals;

namespace {

std::string arg(const char* text) { return text ? std::string(text) : std::string(); }

// A GBK file name as the file system's bytes.
std::string localPath(const char* gbkName) {
    return QString(gbk::toQString(arg(gbkName))).toLocal8Bit().toStdString();
}

// "7,9,12" into ids; anything else than digits separates.
std::vector<long long> idsOf(const std::string& text) {
    std::vector<long long> ids;
    long long value = 0;
    int digits = 0;
    for (char c : text + ",") {
        if (c >= '0' && c <= '9' && digits < 18) {
            value = value * 10 + (c - '0');
            ++digits;
        } else if (digits > 0) {
            ids.push_back(value);
            value = 0;
            digits = 0;
        }
    }
    return ids;
}

int shown(const exchange::Outcome& outcome) {
    ui::messageBox(outcome.message, outcome.ok ? "提示"_gbk : "错误"_gbk,
                   outcome.ok ? ui::Icon::Information : ui::Icon::Error);
    return outcome.ok ? outcome.count : -1;
}

}  // namespace

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
OA_CHECK_EXPORT(外部接口_取库版本);

OA_EXPORT int OA_STDCALL 外部接口_导出日程(std::intptr_t handle, const char* /*employee*/, const char* fileName,
                                           const char* entryIds, const char* calendarName) {
    return hostapi::guardExport(hostapi::外部接口_导出日程::kName, -1, [&]() -> int {
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return shown({false, "没有数据库连接，无法导出。"_gbk, 0});
        exchange::Outcome outcome;
        {
            ui::BusyPointer busy;
            outcome = exchange::exportEntries(mysql, localPath(fileName), idsOf(arg(entryIds)), arg(calendarName));
        }
        return shown(outcome);
    });
}
OA_CHECK_EXPORT(外部接口_导出日程);

OA_EXPORT int OA_STDCALL 外部接口_导入日程(std::intptr_t handle, const char* employee, const char* staffNumber,
                                           const char* fileName) {
    return hostapi::guardExport(hostapi::外部接口_导入日程::kName, -1, [&]() -> int {
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return shown({false, "没有数据库连接，无法导入。"_gbk, 0});
        exchange::Outcome outcome;
        {
            ui::BusyPointer busy;
            outcome = exchange::importCalendar(mysql, localPath(fileName), arg(employee), arg(staffNumber));
        }
        return shown(outcome);
    });
}
OA_CHECK_EXPORT(外部接口_导入日程);
