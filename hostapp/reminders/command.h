#pragma once
// The reminders on oa-host's command line: `--reminders [--at "YYYY-MM-DD
// HH:MM"]` lists the operator's reminders of a day and ends; `--remind` runs
// the reminder service alone; `--remind-before MINUTES` sets the lead. Without
// --reminders the service runs beside the host window.
#include <mysql.h>

#include <QCommandLineParser>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace reminders {

// Adds the options above to oa-host's parser.
void addOptions(QCommandLineParser* parser);

// With --reminders: prints the listing on stdout and gives the exit code (0;
// 1 when the server cannot be read; 2 for a bad option value; 3 when the
// operator is not in personnel_file), every failure on stderr. Also 2 for a bad --remind-before.
// Empty when oa-host is to go on.
std::optional<int> runCommand(const QCommandLineParser& parser, MYSQL* connection, const std::string& employeeNumber);

// Whether --remind asks for the service without the host window.
bool serviceAlone(const QCommandLineParser& parser);

// The running service with everything around it (its own connection, the
// server clock, notifications, tray); it stops when this is destroyed.
class RunningService;
struct RunningServiceDeleter {
    void operator()(RunningService* running) const;
};
using Running = std::unique_ptr<RunningService, RunningServiceDeleter>;

// Starts the service for the operator on a connection of its own to the
// servers of `connection`. `openSchedule` serves 查看. nullptr, and `error`
// (GBK), when it cannot start.
Running startService(const QCommandLineParser& parser, MYSQL* connection, const std::string& employeeNumber,
                     std::function<void(long long entryId)> openSchedule, std::string* error);

}  // namespace reminders
