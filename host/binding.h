#pragma once
// One host function bound by library file name and export name. The function
// is looked up before its first call and cached; when the library or the
// export is missing, the first call shows a plain message naming what is
// missing and every call gives the fallback result.
#include "platform/loader/stdcall.h"
#include "platform/loader/loader.h"

#include <string>

namespace host {

// Shows, once per missing export, a plain error box with the loader's words.
void reportMissing(const char* exportName, const std::string& why);

template <typename Signature>
class Binding {
public:
    Binding(const char* library, const char* exportName) : function_(library, exportName), name_(exportName) {}
    Signature* get() {
        std::string why;
        Signature* f = function_.get(&why);
        if (!f && !reported_) {
            reported_ = true;
            reportMissing(name_, why);
        }
        return f;
    }

private:
    loader::Function<Signature> function_;
    const char* name_;
    bool reported_ = false;
};

// A text result of the host, copied at once; a null pointer is the empty text.
inline std::string copyText(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace host
