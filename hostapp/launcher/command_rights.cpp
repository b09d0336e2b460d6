/*
 * Looks up two functions of svc_common.dll by name, fetches the operator's rights on a menu as
 * text with one, and tests each wanted right against it with the other.
 */
#include "hostapp/launcher/command_rights.h"

#include "hostapi/host_api.h"
#include "platform/loader/loader.h"

namespace launcher {

bool operatorHas(MYSQL* connection, const std::string& employee, const std::string& menu,
                 std::initializer_list<const char*> rights, std::string* why) {
    loader::Function<hostapi::外部接口_取权限::Signature> rightsOf("svc_common.dll", hostapi::外部接口_取权限::kName);
    loader::Function<hostapi::外部接口_是否有某权限::Signature> has("svc_common.dll",
                                                                    hostapi::外部接口_是否有某权限::kName);
    auto* read = rightsOf.get(why);
    auto* hasOne = has.get(why);
    if (!read || !hasOne) return false;
    const char* text = read(reinterpret_cast<hostapi::Handle>(connection), employee.c_str(), menu.c_str());
    // A null answer counts as no rights text.
    const std::string rightsText = text ? text : "";
    // Stops at the first right missing, leaving `why` untouched; an empty list gives true.
    for (const char* right : rights)
        if (!hasOne(rightsText.c_str(), right)) return false;
    return true;
}

}  // namespace launcher
