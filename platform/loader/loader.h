#pragma once
// Host libraries by file name, functions by export name. A name such as
// "svc_base.dll", "SVC_base.dll" or "svc_guide" maps to libsvc_base.so /
// libsvc_guide.so (case-insensitive, ".dll" optional). The library is searched
// beside libplatform_loader.so itself (which the module finds beside itself
// through its run path, $ORIGIN), then in every folder of the path variable
// OA_LIBRARY_PATH, then by the
// system's own search. Libraries stay loaded until the process ends.
#include <string>
#include <string_view>

namespace loader {

// The folder libplatform_loader.so was loaded from: the folder of the module
// and the host libraries (build/lib, or the library folder of an installed
// system, see docs/development.md).
std::string libraryFolder();

// The path of a data file shipped with the system (help texts, report
// templates) by its name inside the data folder, such as "help/008_02.html";
// the empty text when there is no such file. The data folder is that of an
// installed system (<datadir>/oa-host, found relative to libraryFolder()),
// else the build tree's (build/share/oa-host). `name` is the caller's own
// text: a name from outside input must be checked before (no "..", no "/").
std::string dataFile(std::string_view name);

// The file name a library name maps to: "SVC_base.dll" -> "libsvc_base.so".
std::string sharedObjectName(std::string_view libraryName);

// Address of an export, or nullptr. On failure `error` (when given) says in GBK,
// plain words which library or export is missing. Results are cached: a
// library is opened once, an export looked up once.
void* findExport(std::string_view libraryName, std::string_view exportName, std::string* error = nullptr);

// A function looked up before its first call and cached in the caller's
// static: `static loader::Function<int(int)> f("svc_base.dll", "name");`
template <typename Signature>
class Function {
public:
    Function(const char* library, const char* exportName) : library_(library), export_(exportName) {}
    // nullptr when missing; `error` says why.
    Signature* get(std::string* error = nullptr) {
        if (!resolved_) {
            address_ = reinterpret_cast<Signature*>(findExport(library_, export_, &error_));
            resolved_ = true;
        }
        if (!address_ && error) *error = error_;
        return address_;
    }

private:
    const char* library_;
    const char* export_;
    Signature* address_ = nullptr;
    bool resolved_ = false;
    std::string error_;
};

}  // namespace loader
