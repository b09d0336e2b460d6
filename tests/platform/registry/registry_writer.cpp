// A second process for the concurrency test of the settings store: saves
// "<prefix>_<i>" = i for i in 0..count-1, one locked save each, and the shared
// value "最后" = prefix. Exits 0 when every save succeeded.
#include "platform/registry/registry.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    std::string prefix = argv[1];
    int count = std::atoi(argv[2]);
    ui::setMessageBoxRecorder([](const ui::MessageBoxCall& call) {
        std::fprintf(stderr, "message: %s\n", gbk::toUtf8(call.text).c_str());
        return int(ui::kOk);
    });
    const std::string key = gbk::fromUtf8("software\\打印设置");
    for (int i = 0; i < count; ++i) {
        if (!registry::write(key, {{prefix + "_" + std::to_string(i), i}, {gbk::fromUtf8("最后"), prefix}}))
            return 1;
    }
    return 0;
}
