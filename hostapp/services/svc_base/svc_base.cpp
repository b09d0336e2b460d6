// svc_base.dll: the trace every operation of a module starts with, the change
// log, and transactions on the connection the module passes in.
#include "hostapp/services/support/support.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "platform/clock/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::string arg(const char* text) { return text ? std::string(text) : std::string(); }

// Local time as "yyyy-MM-dd HH:mm:ss.zzz".
std::string now() {
    const qint64 t = oa::clock::nowMSecsSinceEpoch();
    const std::time_t seconds = static_cast<std::time_t>(t / 1000);
    const int millis = static_cast<int>(t % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return buffer;
}

// Appends one line to the trace file, created readable by the user alone (it
// names employees). The file is opened and closed per call
// and the line goes out in one write, so a reader (even in another process)
// sees whole lines at once.
void appendTrace(const std::string& path, const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n <= 0) break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

int transaction(std::intptr_t handle, const char* statement) {
    return svc::execute(svc::mysqlOf(handle), statement) ? 1 : 0;
}

}  // namespace

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
OA_CHECK_EXPORT(外部接口_取库版本);

// Trace: one line "time TAB site code TAB employee or component TAB version"
// in the file named by OA_HOST_TRACE; nothing when it is unset or empty.
OA_EXPORT int OA_STDCALL 外部接口_错误报告(const char* siteCode, const char* employeeOrComponent,
                                           const char* version) {
    return hostapi::guardExport(hostapi::外部接口_错误报告::kName, 0, [&]() -> int {
        const char* path = std::getenv("OA_HOST_TRACE");
        if (!path || !*path) return 1;
        appendTrace(path, now() + "\t" + arg(siteCode) + "\t" + arg(employeeOrComponent) + "\t" + arg(version) + "\n");
        return 1;
    });
}
OA_CHECK_EXPORT(外部接口_错误报告);

// One row of host_change_log on the given connection.
OA_EXPORT int OA_STDCALL 外部接口_日志报告(std::intptr_t handle, const char* employee, const char* moduleCode,
                                           const char* operationCode, const char* detail) {
    return hostapi::guardExport(hostapi::外部接口_日志报告::kName, 0, [&]() -> int {
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return 0;
        const std::string statement =
            "INSERT INTO host_change_log (logged_at, employee_number, module_code, operation_code, detail) VALUES (NOW(3), " +
            svc::quote(mysql, arg(employee)) + ", " + svc::quote(mysql, arg(moduleCode)) + ", " +
            svc::quote(mysql, arg(operationCode)) + ", " + svc::quote(mysql, arg(detail)) + ")";
        return svc::execute(mysql, statement) ? 1 : 0;
    });
}
OA_CHECK_EXPORT(外部接口_日志报告);

// Transactions on the connection; the table name only says what the caller
// is about to change.
OA_EXPORT int OA_STDCALL 外部接口_开始事务(std::intptr_t handle, const char* /*table*/) {
    return hostapi::guardExport(hostapi::外部接口_开始事务::kName, 0, [&]() -> int {
        return transaction(handle, "START TRANSACTION");
    });
}
OA_CHECK_EXPORT(外部接口_开始事务);

OA_EXPORT int OA_STDCALL 外部接口_保存事务(std::intptr_t handle, const char* /*table*/) {
    return hostapi::guardExport(hostapi::外部接口_保存事务::kName, 0, [&]() -> int {
        return transaction(handle, "COMMIT");
    });
}
OA_CHECK_EXPORT(外部接口_保存事务);

OA_EXPORT int OA_STDCALL 外部接口_回滚事务(std::intptr_t handle, const char* /*table*/) {
    return hostapi::guardExport(hostapi::外部接口_回滚事务::kName, 0, [&]() -> int {
        return transaction(handle, "ROLLBACK");
    });
}
OA_CHECK_EXPORT(外部接口_回滚事务);
