/*
 * Turns the host's packed argument block into values the module can use, and builds the GBK texts
 * it compares flags with or hands back. UnpackExtraTexts copies the block; PrintWeekRequestOf and
 * ShownEntryId pick from those copies by position, while PrintWeekResultSlot walks the block
 * itself, because the outcome must land in the host's memory.
 */
#include "entry/texts.h"

#include "entry/maker.h"
#include "oa/versions.h"
#include "platform/text/gbk.h"

#include <cstdint>
#include <cstring>
#include <utility>

using namespace gbk::literals;

namespace module {
namespace {
const std::string kCrLf = "\r\n";
}

std::string OpenFlag() { return "外部接口_日程后台管理"_gbk; }

std::string ShowEntryFlag() { return "外部接口_显示日程"_gbk; }

std::string PrintWeekFlag() { return "外部接口_打印周程"_gbk; }

std::optional<PrintWeekRequest> PrintWeekRequestOf(const std::vector<std::string>& extraTexts) {
    if (extraTexts.size() < 7) return std::nullopt;
    // Indexes 0 and 1 hold the caller and its version; index 6 is left out because a write to this
    // copy would never reach the host.
    return PrintWeekRequest{extraTexts[2], extraTexts[3], extraTexts[4], extraTexts[5]};
}

char* PrintWeekResultSlot(int count, std::intptr_t address) {
    if (count < 7 || address == 0) return nullptr;
    char* at = reinterpret_cast<char*>(address);
    // Six hops over a text and its zero byte end on the seventh text.
    for (int i = 0; i < 6; ++i) at += std::strlen(at) + 1;
    return std::strlen(at) == 1 ? at : nullptr;
}

std::intptr_t ShownEntryId(const std::vector<std::string>& extraTexts) {
    if (extraTexts.size() < 3) return 0;
    const std::string& text = extraTexts[2];
    std::size_t at = text.find_first_not_of(' ');
    const std::size_t end = text.find_last_not_of(' ');
    // Must come before the loop: for a blank text `end` is npos too, and the loop would read
    // outside the text.
    if (at == std::string::npos) return 0;
    std::intptr_t id = 0;
    for (; at <= end; ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return 0;
        // Tested before multiplying, so `id` never overflows: with a 32-bit maximum of 2147483647,
        // 214748364 still takes a 7 but not an 8.
        if (id > (INTPTR_MAX - (c - '0')) / 10) return 0;  // too large for an id
        id = id * 10 + (c - '0');
    }
    return id;
}

std::string RequiredLibraryList() {
    static const char* const libraries[] = {
        "svc_common.dll", "svc_multi.dll",     "svc_skin.dll",     "svc_pick.dll", "svc_base.dll",
        "svc_media.dll",  "svc_mediacall.dll", "svc_transfer.dll", "svc_guide",  // the help library, named without ".dll"
    };
    std::string list;
    for (const char* library : libraries) {
        if (!list.empty()) list += kCrLf;
        list += std::string(library) + "," + oa::kHostVersion + "," + "至少"_gbk;
    }
    return list;
}

std::string ModuleInfoText() {
    const std::pair<const char*, const char*> lines[] = {
        {"模块编号", "008_02"},
        {"模块名称", "日程提醒"},
        {"模块版本", oa::kModuleVersion},
        {"发布日期", "2006-12-28"},
        {"作者姓名", maker::kName},
        {"邮政编码", maker::kPostcode},
        {"通信地址", maker::kAddress},
        {"电话号码", maker::kPhone},
        {"传真号码", maker::kFax},
        {"电子信箱", maker::kEmail},
        {"主页地址", maker::kHomepage},
        {"其它信息", "祝您一帆风顺，心想事成！"},
    };
    std::string text;
    for (const auto& [key, value] : lines) text += gbk::fromUtf8(std::string(key) + "：" + value) + kCrLf;
    return text;
}

std::string InterfaceDeclarationText() {
    static const char* const lines[] = {
        ".版本 2",
        "",
        ".子程序 外部接口_调用dll, , 公开",
        ".参数 参数_句柄, 整数型",
        ".参数 参数_员工编号, 文本型",
        ".参数 参数_菜单编号, 文本型",
        ".参数 参数_标志, 文本型",
        ".参数 参数_附加参数, 整数型",
        ".参数 参数_数组个数, 整数型",
        "",
        "",
        ".版本 2",
        "",
        ".子程序 外部接口_日程后台管理, , 公开, 001",
        ".参数 参数_MYSQL句柄, 整数型",
        ".参数 参数_职工编号, 文本型",
        ".参数 参数_菜单编号, 文本型",
    };
    std::string text;
    for (const char* line : lines) text += gbk::fromUtf8(line) + kCrLf;
    return text;
}

std::vector<std::string> UnpackExtraTexts(int count, std::intptr_t address) {
    std::vector<std::string> texts;
    // A null block cannot hold texts; reading it would only crash the host.
    if (count <= 0 || address == 0) return texts;
    const char* at = reinterpret_cast<const char*>(address);
    for (int i = 0; i < count; ++i) {
        const std::size_t length = std::strlen(at);
        texts.emplace_back(at, length);
        // An empty text advances by one byte and still adds an element, so later positions hold:
        // "a", "", "bc" occupy 2, 1 and 3 bytes.
        at += length + 1;
    }
    return texts;
}

}  // namespace module
