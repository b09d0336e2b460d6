#pragma once
// What every bench needs beside its own figures: ending on a failure, timing,
// the machine's load, the process's memory, and connections to the test
// server. Linked into every bench by oa_add_bench().
#include <mysql.h>

#include <chrono>
#include <functional>
#include <string>

namespace bench {

// Prints "<program>: <what>" on stderr (the program's file name, e.g.
// "bench_paging"), runs what onFailure() was given, and ends with status 1.
[[noreturn]] void fail(const std::string& what);
// Something fail() does before the bench ends (e.g. removing its files).
void onFailure(std::function<void()> cleanUp);

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start);
// How long `work` takes, in milliseconds.
double milliseconds(const std::function<void()>& work);

// The 1-minute load average of /proc/loadavg: as the file writes it ("?"
// when it cannot be opened), and as a number (-1 when it cannot be read).
std::string loadAverageText();
double loadAverage();

// The process's peak resident size so far (getrusage), in kB.
long peakResidentKb();
// A line of /proc/self/status in kB: "VmRSS" (now), "VmHWM" (the peak since
// the last resetPeak); 0 when it is not there.
long statusKb(const char* field);
// The peak resident size starts again from the present one.
void resetPeak();

// A bare client's connection: root over the socket, the gbk character set;
// fails on an error. database nullptr: none chosen.
MYSQL* connectTo(const char* socket, const char* database);
// A connection opened as oa-host opens it (hostdb::connect); fails on an
// error. database nullptr: none chosen.
MYSQL* connectAsHost(const std::string& socket, const char* database);
// The test server's socket, $OA_TEST_SOCKET; fails when it is not set.
const char* testSocket();

}  // namespace bench
