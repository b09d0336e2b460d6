// Reading iCalendar files (exchange::CalendarEvents, the import's reader,
// events taken one at a time and dropped, as the import takes them), no
// database, each figure against a floor measured in the same run:
// - 10,000 events in a zone of the file (Europe/Berlin's rules) dated
//   2900-2929, against the same events dated 2027 (goal 1.2x), and the same
//   with a zone of the system's database (America/New_York, no VTIMEZONE),
//   under TZ=Europe/Berlin unless TZ is set;
// - one event whose SUMMARY is a single line of 1, 16 and 50 MB, and one whose
//   DESCRIPTION is 200 MB folded into lines of 75 octets, each against the
//   same number of bytes in many short lines (events of a few short
//   properties each, every line read);
// with the peak memory of each reading beyond what the process held before
// the text was made, as a multiple of the text (goal: at most twice the file
// plus a bounded overhead; the text itself is once the file). Each time is
// the best of three rounds, module and floor alternating. Prints figures;
// fails nothing.
//
//   build/bin/bench_ical_reading
#include "bench/support/bench_support.h"
#include "hostapp/exchange/ical_reader.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

const char* kBerlin =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

const std::string kHead = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
const std::string kTail = "END:VCALENDAR\r\n";

using bench::resetPeak;
using bench::statusKb;

struct Reading {
    double ms = 0;
    long events = 0;
};

Reading readOnce(const std::string& text) {
    QElapsedTimer timer;
    timer.start();
    exchange::CalendarEvents events(text);
    exchange::ImportedEvent event;
    Reading r;
    while (events.next(&event)) ++r.events;
    r.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!events.error().empty()) {
        std::fprintf(stderr, "bench_ical_reading: a calendar was refused\n");
        std::exit(1);
    }
    return r;
}

// Best of three for the module's text and the floor's, alternating.
void compare(const char* name, const std::function<std::string()>& make, const std::function<std::string()>& makeFloor,
             double goal, int rounds = 3) {
    double module = 1e100, floor = 1e100;
    long peakOver = 0;
    std::size_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            const long before = statusKb("VmRSS");
            const std::string text = make();
            bytes = text.size();
            resetPeak();
            module = std::min(module, readOnce(text).ms);
            peakOver = std::max(peakOver, statusKb("VmHWM") - before);
        }
        {
            const std::string text = makeFloor();
            floor = std::min(floor, readOnce(text).ms);
        }
    }
    const double fileMb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("%-34s module %9.1f ms, floor %9.1f ms, ratio %5.2f (goal %.1fx); file %7.1f MB, peak beyond "
                "before %7.1f MB = %.2fx the file\n",
                name, module, floor, module / floor, goal, fileMb, peakOver / 1024.0, peakOver / 1024.0 / fileMb);
    std::fflush(stdout);
}

// 10,000 events in Berlin's zone (the file's VTIMEZONE), or in New York's of
// the system's zone database, in the years from `firstYear` on.
std::string zonedEvents(int firstYear, int years, const char* zone = "Europe/Berlin") {
    std::string text = kHead + (std::string(zone) == "Europe/Berlin" ? kBerlin : "");
    char line[256];
    for (int i = 0; i < 10000; ++i) {
        const int year = firstYear + i % years, month = 1 + i % 12, day = 1 + i % 28, hour = 8 + i % 9;
        std::snprintf(line, sizeof line,
                      "BEGIN:VEVENT\r\nUID:e%d\r\nDTSTART;TZID=%s:%04d%02d%02dT%02d3000\r\n"
                      "DTEND;TZID=%s:%04d%02d%02dT%02d4500\r\nSUMMARY:部门例会 %d\r\nEND:VEVENT\r\n",
                      i, zone, year, month, day, hour, zone, year, month, day, hour, i);
        text += line;
    }
    return text + kTail;
}

// About `bytes` of events with short lines, every one read.
std::string shortLines(std::size_t bytes) {
    std::string text = kHead;
    text.reserve(bytes + 4096);
    const std::string one =
        "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20270105T083000Z\r\nDTEND:20270105T093000Z\r\n"
        "SUMMARY:" + std::string(60, 's') + "\r\nDESCRIPTION:" + std::string(60, 'd') + "\r\nEND:VEVENT\r\n";
    while (text.size() < bytes) text += one;
    return text + kTail;
}

// One event whose SUMMARY is a single line of `bytes`.
std::string oneLongLine(std::size_t bytes) {
    std::string text = kHead + "BEGIN:VEVENT\r\nUID:l\r\nDTSTART:20270105T083000Z\r\nSUMMARY:";
    text.reserve(bytes + 4096);
    while (text.size() < bytes) text += "价格会议 abc ";
    return text + "\r\nEND:VEVENT\r\n" + kTail;
}

// One event whose DESCRIPTION of `bytes` is folded at 75 octets.
std::string oneFoldedEvent(std::size_t bytes) {
    std::string text = kHead + "BEGIN:VEVENT\r\nUID:f\r\nDTSTART:20270105T083000Z\r\nDESCRIPTION:";
    text.reserve(bytes + 4096);
    const std::string piece = "\r\n " + std::string(74, 'f');
    text += std::string(62, 'f');
    while (text.size() < bytes) text += piece;
    return text + "\r\nEND:VEVENT\r\n" + kTail;
}

}  // namespace

int main() {
    // A system zone with summer time, whose far-future offsets Qt works out
    // from the zone's rule.
    setenv("TZ", "Europe/Berlin", 0);
    std::printf("bench_ical_reading, TZ=%s\n", std::getenv("TZ"));
    compare("10,000 events in 2900-2929", [] { return zonedEvents(2900, 30); }, [] { return zonedEvents(2027, 1); }, 1.2);
    compare("  the same, zone of the system", [] { return zonedEvents(2900, 30, "America/New_York"); },
            [] { return zonedEvents(2027, 1, "America/New_York"); }, 1.2);
    constexpr std::size_t MB = 1024u * 1024u;
    for (std::size_t size : {1u, 16u, 50u}) {
        const std::string name = "SUMMARY of one line, " + std::to_string(size) + " MB";
        compare(name.c_str(), [=] { return oneLongLine(size * MB); }, [=] { return shortLines(size * MB); }, 1.0);
    }
    compare("DESCRIPTION folded, 200 MB", [] { return oneFoldedEvent(200 * MB); }, [] { return shortLines(200 * MB); },
            1.0, 1);
    return 0;
}
