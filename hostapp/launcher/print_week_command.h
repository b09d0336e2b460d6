#pragma once
// oa-host's printed week for scripts and checks:
//   oa-host --print-week YYYY-Www (--staff NUMBER | --department CODE) --pdf FILE
// with the usual connection options and --operator/--menu. The module prints
// it (外部接口_调用dll with the flag "外部接口_打印周程") with the operator's
// rights on the menu: printing needs the print right "04".
#include "hostapp/launcher/module_library.h"

#include <mysql.h>

#include <QCommandLineParser>
#include <string>

namespace launcher {

// True when the command line asks for --print-week (which needs no screen).
bool asksForPrintWeek(int argc, char** argv);

// --print-week, --department and --pdf (--staff is the exchange's).
void addPrintWeekOptions(QCommandLineParser& parser);

// When the command line asks for --print-week: has the module write the PDF
// and returns the exit status: 0 written (its path on stdout), 1 failed or an
// unknown staff member or department (no file written), 2 a wrong command
// line or week, 3 the operator lacks the print right; why on stderr. -1 when
// it is not asked for.
int runPrintWeekCommand(const QCommandLineParser& parser, MYSQL* connection, ModuleLibrary& module,
                        const std::string& employee, const std::string& menu);

}  // namespace launcher
