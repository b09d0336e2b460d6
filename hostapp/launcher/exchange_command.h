#pragma once
// oa-host's export and import for scripts and checks:
//   oa-host --export FILE --staff NUMBER [--year YYYY [--month M]]
//   oa-host --import FILE.ics --staff NUMBER
// with the usual connection options and --operator/--menu, whose rights
// count as in the schedule window: export needs "04" (print), import "02".
#include <mysql.h>

#include <QCommandLineParser>

namespace launcher {

// True when the command line asks for an export or import (which needs no
// screen).
bool asksForExchange(int argc, char** argv);

void addExchangeOptions(QCommandLineParser& parser);

// When the command line asks for --export or --import: runs it, prints the
// one-line summary (stdout) or why it failed (stderr), and returns the exit
// status: 0 done, 1 failed (nothing written or added), 2 a wrong command line,
// 3 the operator lacks the right.
// -1 when neither is asked for.
int runExchangeCommand(const QCommandLineParser& parser, MYSQL* connection);

}  // namespace launcher
