// No C++ exception crosses an extern "C" export: when the body of an export
// throws, the export gives its failure value, says so its own way, and the
// process goes on. The throwing path driven here is a failed allocation: this
// program replaces the global operator new, which the module and the host
// libraries it loads use too, so that large allocations fail while armed.
#include "hostapi/host_api.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<std::size_t> failFrom{0};  // allocations of at least this size fail; 0 = none
}  // namespace

// Every plain form is replaced, so that each allocation and its release meet
// the same pair (malloc and free), also under a sanitizer.
void* operator new(std::size_t size) {
    const std::size_t limit = failFrom.load(std::memory_order_relaxed);
    if (limit != 0 && size >= limit) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace hostapi;
using testsupport::g;

// An argument far larger than any allocation the call needs besides copying it.
const std::string kLargeText(4 << 20, 'x');

// Runs a call while every allocation of a megabyte or more fails.
template <typename Call>
auto withLargeAllocationsFailing(Call call) {
    failFrom = 1 << 20;
    auto result = call();
    failFrom = 0;
    return result;
}

struct ServiceExports : testsupport::HostExports {
    Pointer<外部接口_日志报告> logReport = bind<外部接口_日志报告>("svc_base.dll");
    Pointer<外部接口_单项查询> singleQuery = bind<外部接口_单项查询>("svc_common.dll");
};

TEST(ExportGuard, AServiceExportThatThrowsGivesItsFailureValue) {
    testsupport::TestDatabase db;
    ServiceExports host;
    ASSERT_TRUE(host.complete);
    db.takeLog();

    // The change log: 0, and no row written.
    EXPECT_EQ(withLargeAllocationsFailing([&] {
                  return host.logReport(db.handle(), "demo", "008", "00007", kLargeText.c_str());
              }),
              0);
    EXPECT_TRUE(db.takeLog().empty());
    // A text export: the empty text.
    const std::string statement = "SELECT '" + kLargeText + "' AS v";
    EXPECT_STREQ(withLargeAllocationsFailing([&] { return host.singleQuery(db.handle(), statement.c_str(), "v"); }),
                 "");

    // Both work again once allocations do.
    EXPECT_EQ(host.logReport(db.handle(), "demo", "008", "00007", "after"), 1);
    EXPECT_EQ(db.takeLogLines(), std::vector<std::string>{"00007 after"});
    EXPECT_STREQ(host.singleQuery(db.handle(), "SELECT 'ok' AS v", "v"), "ok");
}

TEST(ExportGuard, AModuleExportThatThrowsShowsOneErrorBoxAndReturns) {
    testsupport::TestDatabase db;
    testsupport::MessageRecorder messages;
    const testsupport::Module& module = testsupport::module();
    ASSERT_NE(module.openScheduleManagement, nullptr);

    withLargeAllocationsFailing([&] {
        module.openScheduleManagement(db.handle(), kLargeText.c_str(), "001");
        return 0;
    });

    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "错误");
    EXPECT_EQ(boxes[0].icon, ui::Icon::Error);
    EXPECT_NE(boxes[0].text.find("外部接口_日程后台管理"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("bad_alloc"), std::string::npos) << boxes[0].text;
    // The module is still usable.
    ASSERT_NE(module.moduleInfo, nullptr);
    EXPECT_NE(std::string(module.moduleInfo()), "");
}

}  // namespace
