/*
 * Keeps one replaceable callback and forwards error texts to it.
 */
#include "context/notice.h"

#include <utility>

namespace module {
namespace {

ErrorNotice& installed() {
    static ErrorNotice notice;
    return notice;
}

}  // namespace

void setErrorNotice(ErrorNotice notice) { installed() = std::move(notice); }

void showErrorNotice(const std::string& text, const std::string& caption) {
    // Calling an empty std::function would throw std::bad_function_call, hence the test.
    if (const ErrorNotice& notice = installed()) notice(text, caption);
}

}  // namespace module
