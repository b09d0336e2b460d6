#pragma once
// oa-host's CalDAV sync for scripts and checks (docs/sync.md):
//   oa-host --sync [--staff NUMBER] [--caldav URL]
// one pass for one staff member (or every account) and exit. With --caldav
// the collection comes from the command line and the user and password from
// OA_CALDAV_USER and OA_CALDAV_PASSWORD, and nothing is stored. Rights as in
// the schedule window: "02" for one's own schedule, "04" as well for
// another staff member's.
#include <mysql.h>

#include <QCommandLineParser>

namespace launcher {

bool asksForSync(int argc, char** argv);

void addSyncOptions(QCommandLineParser& parser);

// -1 when --sync is not asked for; else the exit status: 0 done, 1 a server
// or network failure, 2 a bad option, 3 no right or no account.
int runSyncCommand(const QCommandLineParser& parser, MYSQL* connection);

}  // namespace launcher
