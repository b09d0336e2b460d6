#pragma once
// The module library as the host loads it: opened by its file path, its four
// exports looked up by their UTF-8 names. A missing file or export is a
// message, never a crash.
#include "hostapi/host_api.h"

#include <cstdint>
#include <string>

namespace launcher {

class ModuleLibrary {
public:
    using CallDll = hostapi::Pointer<hostapi::外部接口_调用dll>;
    using OpenScheduleManagement = hostapi::Pointer<hostapi::外部接口_日程后台管理>;
    using InfoText = hostapi::Pointer<hostapi::系统接口_取版本信息>;

    // Opens the library (kept open until the process ends). False and a GBK
    // message when it cannot be opened.
    bool load(const std::string& path);
    bool loaded() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }  // GBK, why the last load or lookup failed

    // nullptr (and error() says why) when the library or the export is missing.
    CallDll callDll();
    OpenScheduleManagement openScheduleManagement();
    InfoText versionInfo();
    InfoText interfaceInfo();

private:
    void* find(const char* exportName);

    std::string path_;
    void* handle_ = nullptr;
    std::string error_;
};

// The host's extra texts for 外部接口_调用dll: back to back, each followed by
// one zero byte.
std::string packExtraTexts(const std::initializer_list<std::string>& texts);

}  // namespace launcher
