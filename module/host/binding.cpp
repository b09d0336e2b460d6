/*
 * Words the error box for a host function that could not be bound, preferring the loader's
 * explanation when given.
 */
#include "host/binding.h"

#include "context/notice.h"
#include "platform/text/gbk.h"

namespace host {

void reportMissing(const char* exportName, const std::string& why) {
    using namespace gbk::literals;
    std::string text = why.empty() ? "无法调用主程序函数 "_gbk + gbk::fromUtf8(exportName) : why;
    module::showErrorNotice(text, "错误"_gbk);
}

}  // namespace host
