/*
 * Opens a shared library with dlopen and hands out its exports as typed function pointers. load
 * has to succeed first; each getter then passes a fixed name to find, which asks dlsym anew on
 * every call. Failures leave a GBK text in error_, which a later successful lookup does not clear,
 * so callers test the returned pointer.
 */
#include "hostapp/launcher/module_library.h"

#include "platform/text/gbk.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

using namespace gbk::literals;

namespace launcher {

using gbk::fromUtf8;

namespace {
std::string shown(const std::string& path) { return gbk::fromQString(QFile::decodeName(path.c_str())); }
}  // namespace

bool ModuleLibrary::load(const std::string& path) {
    path_ = path;
    error_.clear();
    if (!QFileInfo::exists(QFile::decodeName(path.c_str()))) {
        error_ = "找不到模块库 "_gbk + shown(path) + "。请先编译（tools/demo），或用 --module 指定模块库的位置。"_gbk;
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first
    // call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = "无法载入模块库 "_gbk + shown(path) + "："_gbk + fromUtf8(why ? why : "");
        return false;
    }
    return true;
}

void* ModuleLibrary::find(const char* exportName) {
    if (!handle_) {
        // After a failed load the message already there stays, since it names the real cause.
        if (error_.empty()) error_ = "模块库还没有载入。"_gbk;
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, exportName);
    if (!address)
        error_ = "模块库 "_gbk + shown(path_) + " 中没有导出函数 "_gbk + fromUtf8(exportName) +
                 "。"_gbk;
    return address;
}

ModuleLibrary::CallDll ModuleLibrary::callDll() { return reinterpret_cast<CallDll>(find("外部接口_调用dll")); }

ModuleLibrary::OpenScheduleManagement ModuleLibrary::openScheduleManagement() {
    return reinterpret_cast<OpenScheduleManagement>(find("外部接口_日程后台管理"));
}

ModuleLibrary::InfoText ModuleLibrary::versionInfo() { return reinterpret_cast<InfoText>(find("系统接口_取版本信息")); }

ModuleLibrary::InfoText ModuleLibrary::interfaceInfo() {
    return reinterpret_cast<InfoText>(find("系统接口_取接口信息"));
}

std::string packExtraTexts(const std::initializer_list<std::string>& texts) {
    // {"ab", ""} gives four bytes, a b 0 0, so the block's length must come from size().
    std::string block;
    for (const std::string& text : texts) {
        block += text;
        block += '\0';
    }
    return block;
}

}  // namespace launcher
