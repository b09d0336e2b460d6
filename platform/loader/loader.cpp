/*
 * Turns a library name and an export name into a function address by means of dlopen and dlsym.
 * findExport maps the name to a shared-object name, opens the library on first use and keeps
 * handle and address in one process-wide Cache guarded by its mutex. The folder this code was
 * loaded from is where the library search begins, and dataFile builds its paths from the same
 * folder. Failures come back as a null pointer or an empty text, and the library lookups add a GBK
 * message when the caller gave a place for it.
 */
#include "loader.h"

#include "oa/install_dirs.h"
#include "platform/text/gbk.h"

#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include <map>
#include <mutex>
#include <vector>

using namespace gbk::literals;

namespace loader {
namespace {

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 0x7F can be as plain char.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Folder of libplatform_loader.so, which holds this code and lies beside the
// module; the host libraries are looked for there first.
std::string ownFolder() {
    Dl_info info{};
    // dladdr names the file that contains the given address, so a function of this library leads
    // to the library's own path.
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        auto slash = path.rfind('/');
        if (slash != std::string::npos) return path.substr(0, slash);
    }
    return ".";
}

std::vector<std::string> searchFolders() {
    std::vector<std::string> folders{ownFolder()};
    if (const char* env = std::getenv("OA_LIBRARY_PATH")) {
        std::string list = env;
        std::size_t start = 0;
        while (start <= list.size()) {
            auto colon = list.find(':', start);
            // Without a further colon the rest of the list is the last folder; start then passes
            // the end and stops the loop. Empty parts are skipped, so "a::b" gives a and b.
            if (colon == std::string::npos) colon = list.size();
            if (colon > start) folders.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
    return folders;
}

struct Cache {
    std::mutex mutex;
    std::map<std::string, void*> libraries;  // by shared-object name; nullptr = not found
    std::map<std::string, void*> exports;    // by "library\nexport"
};

Cache& cache() {
    static Cache* c = new Cache;  // never destroyed: exports may be called during unload
    return *c;
}

void* openLibrary(const std::string& soName, std::string* error) {
    std::string tried;
    for (const std::string& folder : searchFolders()) {
        const std::string path = folder + "/" + soName;
        // RTLD_NOW makes a library with unresolved symbols fail here and not at some later call;
        // RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded afterwards.
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
        const char* why = dlerror();
        // Messages containing "No such file" are dropped, so that the folders without the library
        // do not fill the error text.
        if (why && std::string(why).find("No such file") == std::string::npos) tried += std::string(why) + "; ";
    }
    // A name without a slash makes dlopen use the system's own search.
    if (void* h = dlopen(soName.c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
    if (error) *error = "找不到动态库 "_gbk + soName + (tried.empty() ? std::string() : " (" + gbk::fromUtf8(tried) + ")");
    return nullptr;
}

}  // namespace

std::string libraryFolder() { return ownFolder(); }

std::string dataFile(std::string_view name) {
    const std::string libraries = ownFolder();
    for (const char* folder : {oa::kDataFolderFromLibraryFolder, "../share/oa-host"}) {
        const std::string path = libraries + "/" + folder + "/" + std::string(name);
        if (::access(path.c_str(), R_OK) == 0) return path;
    }
    return {};
}

std::string sharedObjectName(std::string_view libraryName) {
    std::string name = lower(libraryName);
    // Both endings come off before one is added, so "SVC_base.dll", "svc_base" and
    // "libsvc_base.so" all end as "libsvc_base.so".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) name.resize(name.size() - 3);
    if (name.rfind("lib", 0) != 0) name = "lib" + name;
    return name + ".so";
}

void* findExport(std::string_view libraryName, std::string_view exportName, std::string* error) {
    Cache& c = cache();
    // Held across dlopen as well, so start-up code of a library being opened must not call
    // findExport on the same thread.
    std::lock_guard lock(c.mutex);
    const std::string soName = sharedObjectName(libraryName);
    const std::string key = soName + "\n" + std::string(exportName);
    if (auto it = c.exports.find(key); it != c.exports.end() && it->second) return it->second;

    void* library = nullptr;
    if (auto it = c.libraries.find(soName); it != c.libraries.end() && it->second) {
        library = it->second;
    } else {
        library = openLibrary(soName, error);
        if (!library) return nullptr;
        // Stored only after a successful open; a library that failed is searched for again on the
        // next call.
        c.libraries[soName] = library;
    }
    dlerror();
    void* address = dlsym(library, std::string(exportName).c_str());
    if (!address) {
        // Export names are UTF-8 (many are Chinese); the message is GBK.
        if (error) *error = "动态库 "_gbk + soName + " 中找不到函数 "_gbk + gbk::fromUtf8(exportName);
        return nullptr;
    }
    c.exports[key] = address;
    return address;
}

}  // namespace loader
