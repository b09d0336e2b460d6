#pragma once
// One host function bound by library file name and export name. The function
// is looked up before its first call and cached; when the library or the
// export is missing, the first call shows a plain message naming what is
// missing and every call gives the fallback result.
#include "hostapi/host_api.h"
#include "platform/loader/loader.h"

#include <string>

namespace host {

// Shows, once per missing export, a plain error box with the loader's words.
void reportMissing(const char* exportName, const std::string& why);

// Export is one of the host API's exports (hostapi/host_api.h): its name and
// signature come from there.
template <typename Export>
class Binding {
public:
    using Signature = typename Export::Signature;
    explicit Binding(const char* library) : function_(library, Export::kName), name_(Export::kName) {}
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
