#pragma once
// oa-host's CalDAV sync for scripts and checks (docs/sync.md):
//   oa-host --sync [--staff NUMBER] [--caldav URL]
// one pass for one staff member (or every account) and exit. With --caldav
// the collection comes from the command line and the user and password from
// OA_CALDAV_USER and OA_CALDAV_PASSWORD, and nothing is stored. Rights as in
// the schedule window: "02" for one's own schedule, "04" as well for
// another staff member's. --sync-every MINUTES sets how often the running
// oa-host syncs the operator's own account.
#include <mysql.h>

#include <QCommandLineParser>

#include <memory>
#include <string>

namespace caldav {
class SyncService;
}

namespace launcher {

bool asksForSync(int argc, char** argv);

void addSyncOptions(QCommandLineParser& parser);

// -1 when --sync is not asked for; else the exit status: 0 done, 1 a server
// or network failure, 2 a bad option, 3 no right or no account.
int runSyncCommand(const QCommandLineParser& parser, MYSQL* connection);

// The sync beside the reminder service (--sync-every, docs/sync.md): the
// operator's own account, on a connection of its own to the servers of
// `connection`. nullptr when --sync-every is 0.
std::unique_ptr<caldav::SyncService> startSyncService(const QCommandLineParser& parser, MYSQL* connection,
                                                      const std::string& employeeNumber);

}  // namespace launcher
