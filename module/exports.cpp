// The four exports the host calls, under their exact names. Text arguments are
// GBK, copied on entry (a null pointer is the empty text); returned texts stay
// valid until the next call of the same export.
#include "module/context/context.h"
#include "module/module.h"
#include "module/texts.h"
#include "platform/loader/stdcall.h"
#include "platform/ui/ui.h"

#include <cstdint>
#include <optional>
#include <string>

#define OA_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string copyOf(const char* text) { return text ? std::string(text) : std::string(); }
}  // namespace

OA_MODULE_EXPORT void OA_STDCALL 外部接口_调用dll(std::intptr_t handle, const char* employee, const char* menu,
                                                const char* flag, std::intptr_t extra, int count) {
    const std::string employeeNumber = copyOf(employee);
    const std::string menuNumber = copyOf(menu);
    const std::string requested = copyOf(flag);
    const bool opens = requested == module::OpenFlag();  // byte for byte: no case folding, no trimming
    std::optional<ui::ApplicationGuard> application;
    if (opens) application.emplace();  // start-up may already show a box (a missing host library)
    module::EnsureStarted();
    // The host's extra texts are read as it packs them; this module needs none of them.
    const std::vector<std::string> extraTexts = module::UnpackExtraTexts(count, extra);
    if (opens) module::OpenScheduleManagement(handle, employeeNumber, menuNumber);
}

OA_MODULE_EXPORT void OA_STDCALL 外部接口_日程后台管理(std::intptr_t handle, const char* employee, const char* menu) {
    const std::string employeeNumber = copyOf(employee);
    const std::string menuNumber = copyOf(menu);
    ui::ApplicationGuard application;
    module::EnsureStarted();
    module::OpenScheduleManagement(handle, employeeNumber, menuNumber);
}

OA_MODULE_EXPORT const char* OA_STDCALL 系统接口_取版本信息() {
    module::EnsureStarted();
    std::string& returned = module::context().returnedModuleInfo;
    returned = module::ModuleInfoText();
    return returned.c_str();
}

OA_MODULE_EXPORT const char* OA_STDCALL 系统接口_取接口信息() {
    module::EnsureStarted();
    std::string& returned = module::context().returnedInterfaceInfo;
    returned = module::InterfaceDeclarationText();
    return returned.c_str();
}
