#pragma once
// No C++ exception ever leaves an extern "C" export: unwinding into the host's
// C frames would end the host process. Every export of the module and of the
// service libraries runs its body through guardExport, which turns anything
// thrown (a failed allocation, a conversion, a library's own exception) into
// the export's documented failure value, reported the way that export
// reports failures.
#include <cstdio>
#include <exception>
#include <type_traits>
#include <utility>

namespace hostapi {

// How a failed export tells of it. Must not throw.
using FailureReport = void (*)(const char* exportName, const char* what) noexcept;

// The service libraries' way: their failure values say it to the caller; the
// reason goes to standard error for whoever runs the host.
inline void reportOnStandardError(const char* exportName, const char* what) noexcept {
    std::fprintf(stderr, "%s: %s\n", exportName, what);
}

// The body's result, or `failure` when the body throws (after `report`).
template <typename Body>
std::invoke_result_t<Body> guardExport(const char* exportName, std::invoke_result_t<Body> failure, Body&& body,
                                       FailureReport report = reportOnStandardError) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        report(exportName, e.what());
    } catch (...) {
        report(exportName, "unknown exception");
    }
    return failure;
}

// The same for an export without a result.
template <typename Body>
void guardVoidExport(const char* exportName, Body&& body, FailureReport report = reportOnStandardError) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        report(exportName, e.what());
    } catch (...) {
        report(exportName, "unknown exception");
    }
}

}  // namespace hostapi
