// The four exports the host calls, under their exact names. Text arguments are
// GBK, copied on entry (a null pointer is the empty text); returned texts stay
// valid until the next call of the same export.
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "context/context.h"
#include "entry/module.h"
#include "entry/texts.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <cstdint>
#include <optional>
#include <string>

#define OA_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
using namespace gbk::literals;

std::string copyOf(const char* text) { return text ? std::string(text) : std::string(); }

// The module tells of a failure in a plain box; should even that fail, the
// host is still left running.
void reportInBox(const char* exportName, const char* what) noexcept {
    try {
        ui::messageBox("日程提醒模块出错，操作没有完成："_gbk + gbk::fromUtf8(exportName) + ": " + gbk::fromUtf8(what),
                       "错误"_gbk, ui::Icon::Error);
    } catch (...) {
        hostapi::reportOnStandardError(exportName, what);
    }
}
}  // namespace

OA_MODULE_EXPORT void OA_STDCALL 外部接口_调用dll(std::intptr_t handle, const char* employee, const char* menu,
                                                  const char* flag, std::intptr_t extra, int count) {
    hostapi::guardVoidExport(
        hostapi::外部接口_调用dll::kName,
        [&] {
            const std::string employeeNumber = copyOf(employee);
            const std::string menuNumber = copyOf(menu);
            const std::string requested = copyOf(flag);
            const bool opens = requested == module::OpenFlag();  // byte for byte: no case folding, no trimming
            const bool shows = requested == module::ShowEntryFlag();
            const bool printsWeek = requested == module::PrintWeekFlag();
            std::optional<ui::ApplicationGuard> application;
            // start-up may already show a box (a missing host library)
            if (opens || shows || printsWeek) application.emplace();
            module::ensureStarted();
            // The host's extra texts are read as it packs them; 外部接口_显示日程 reads one (the entry),
            // 外部接口_打印周程 its request and writes its result slot.
            const std::vector<std::string> extraTexts = module::UnpackExtraTexts(count, extra);
            if (opens) module::OpenScheduleManagement(handle, employeeNumber, menuNumber);
            if (shows) module::ShowScheduleEntry(handle, employeeNumber, menuNumber, module::ShownEntryId(extraTexts));
            if (printsWeek)
                module::PrintWeek(handle, employeeNumber, menuNumber, extraTexts,
                                  module::PrintWeekResultSlot(count, extra));
        },
        reportInBox);
}
OA_CHECK_EXPORT(外部接口_调用dll);

OA_MODULE_EXPORT void OA_STDCALL 外部接口_日程后台管理(std::intptr_t handle, const char* employee, const char* menu) {
    hostapi::guardVoidExport(
        hostapi::外部接口_日程后台管理::kName,
        [&] {
            const std::string employeeNumber = copyOf(employee);
            const std::string menuNumber = copyOf(menu);
            ui::ApplicationGuard application;
            module::ensureStarted();
            module::OpenScheduleManagement(handle, employeeNumber, menuNumber);
        },
        reportInBox);
}
OA_CHECK_EXPORT(外部接口_日程后台管理);

OA_MODULE_EXPORT const char* OA_STDCALL 系统接口_取版本信息() {
    return hostapi::guardExport(hostapi::系统接口_取版本信息::kName, "", [&]() -> const char* {
        module::ensureStarted();
        std::string& returned = module::context().returnedModuleInfo;
        returned = module::ModuleInfoText();
        return returned.c_str();
    });
}
OA_CHECK_EXPORT(系统接口_取版本信息);

OA_MODULE_EXPORT const char* OA_STDCALL 系统接口_取接口信息() {
    return hostapi::guardExport(hostapi::系统接口_取接口信息::kName, "", [&]() -> const char* {
        module::ensureStarted();
        std::string& returned = module::context().returnedInterfaceInfo;
        returned = module::InterfaceDeclarationText();
        return returned.c_str();
    });
}
OA_CHECK_EXPORT(系统接口_取接口信息);
