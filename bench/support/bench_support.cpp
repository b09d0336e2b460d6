/*
 * Ends a bench on failure and supplies its time, load and memory figures. fail prints the reason,
 * runs the one action stored through onFailure and exits with status 1, so code after a call to it
 * can rely on the checked condition. Durations come from the steady clock, which changes to the
 * system time do not disturb. Load and memory are read afresh from the kernel on each call.
 */
#include "bench/support/bench_support.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace bench {
namespace {
std::function<void()>& cleanUpOnFailure() {
    static std::function<void()> cleanUp;
    return cleanUp;
}
}  // namespace

void fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    if (cleanUpOnFailure()) cleanUpOnFailure()();
    std::exit(1);
}

// A later call replaces the earlier action; only one is kept.
void onFailure(std::function<void()> cleanUp) { cleanUpOnFailure() = std::move(cleanUp); }

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double milliseconds(const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    return msSince(start);
}

std::string loadAverageText() {
    char text[64] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f)) text[0] = 0;
        std::fclose(f);
    }
    std::string s = text;
    // "0.52 0.58 0.59" gives "0.52"; with no space, as in "?", the whole text is returned.
    return s.substr(0, s.find(' '));
}

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long statusKb(const char* field) {
    const std::string prefix = std::string(field) + ":";
    std::ifstream status("/proc/self/status");
    std::string line;
    // The name must open the line and be followed by the colon; atol then skips the blanks and
    // stops before the unit.
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
