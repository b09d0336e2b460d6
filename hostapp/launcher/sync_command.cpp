/*
 * Runs CalDAV syncs in two ways: once for a list of accounts, ending with an exit status, or
 * repeatedly through a service with its own connection. runSyncCommand checks the options, gathers
 * all accounts, then checks the right and runs a pass for each in turn. startSyncService builds
 * the service for the operator's own account. Both take their rights from hasRight and the
 * interval from syncEveryMinutes, and runSyncCommand is the one that reports a bad interval, so it
 * has to run first.
 */
#include "hostapp/launcher/sync_command.h"

#include "hostapp/launcher/command_rights.h"
#include "hostapp/database/database.h"
#include "hostapp/sync/account.h"
#include "hostapp/sync/service.h"
#include "hostapp/sync/sync.h"
#include "platform/text/gbk.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace launcher {
namespace {

// Hands `status` back so that a refusal is one return statement. The account loop in
// runSyncCommand drops the result, because there a failure must not end the run.
int fail(const std::string& gbkText, int status) {
    std::fprintf(stderr, "oa-host: %s\n", gbk::toUtf8(gbkText).c_str());
    return status;
}

// `why` tells two failures apart: text left by operatorHas is passed on as it is, and only when
// there is none does the message about missing rights take its place. It is cleared first because
// runSyncCommand reuses one string for all accounts, and an old text would be taken for a new
// error.
bool hasRight(MYSQL* connection, const std::string& employee, const std::string& menu, const std::string& staff,
              std::string* why) {
    const bool own = staff == employee;
    why->clear();
    if (own ? operatorHas(connection, employee, menu, {"02"}, why)
            : operatorHas(connection, employee, menu, {"02", "04"}, why))
        return true;
    if (!why->empty()) return false;
    *why = gbk::fromUtf8("操作员 ") + employee + gbk::fromUtf8(" 没有同步") +
           (own ? gbk::fromUtf8("自己日程（权限 02）") : gbk::fromUtf8("他人日程（权限 02 和 04）")) +
           gbk::fromUtf8("的权限。");
    return false;
}

const QString kSyncEvery = QStringLiteral("sync-every");

// --sync-every in minutes; empty when it is no number from 0 to the largest.
std::optional<int> syncEveryMinutes(const QCommandLineParser& parser) {
    // Not given means the default, while nullopt means given but wrong: "abc" and "-1" yield
    // nullopt, "0" is valid and switches the service off.
    if (!parser.isSet(kSyncEvery)) return caldav::kDefaultSyncEveryMinutes;
    bool ok = false;
    const int value = parser.value(kSyncEvery).toInt(&ok);
    if (!ok || value < 0 || value > caldav::kMaxSyncEveryMinutes) return std::nullopt;
    return value;
}

}  // namespace

// Only the exact word counts, so "--sync-every" alone, which belongs to the running host, does not
// ask for a single pass.
bool asksForSync(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--") break;
        if (argument == "--sync") return true;
    }
    return false;
}

void addSyncOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {"sync",
         "Sync one staff member's schedule (--staff) or every account's with its CalDAV calendar once, then exit."},
        {"caldav",
         "With --sync and --staff: the CalDAV calendar's URL (user and password from OA_CALDAV_USER and "
         "OA_CALDAV_PASSWORD); nothing is stored.",
         "url"},
        {kSyncEvery,
         QStringLiteral(
             "While oa-host runs (the window or --remind): sync the operator's CalDAV account every this many "
             "minutes and soon after a change (0 to %1, default %2; 0: off).")
             .arg(caldav::kMaxSyncEveryMinutes)
             .arg(caldav::kDefaultSyncEveryMinutes),
         "minutes"},
    });
}

int runSyncCommand(const QCommandLineParser& parser, MYSQL* connection) {
    // Checked even without --sync, since startSyncService replaces a wrong interval with the
    // default and says nothing: --sync-every abc ends here with 2.
    if (!syncEveryMinutes(parser))
        return fail(gbk::fromUtf8("同步间隔的分钟数不正确：") + gbk::fromQString(parser.value(kSyncEvery)), 2);
    if (!parser.isSet("sync")) {
        if (parser.isSet("caldav")) return fail(gbk::fromUtf8("--caldav 只用于 --sync。"), 2);
        return -1;
    }
    if (parser.isSet("export") || parser.isSet("import"))
        return fail(gbk::fromUtf8("--sync 不能与 --export 或 --import 同用。"), 2);
    // An empty --staff is refused instead of being read as not given, which would sync every
    // account.
    const bool staffGiven = parser.isSet("staff") && !parser.value("staff").isEmpty();
    if (parser.isSet("staff") && !staffGiven) return fail(gbk::fromUtf8("--staff 需要员工编号。"), 2);
    QUrl url;
    if (parser.isSet("caldav")) {
        if (!staffGiven) return fail(gbk::fromUtf8("--caldav 需要 --staff 员工编号。"), 2);
        std::string wrong;
        if (!caldav::checkedUrl(parser.value("caldav"), &url, &wrong)) return fail(wrong, 2);
    }
    const std::string employee = gbk::fromQString(parser.value("operator"));
    const std::string menu = gbk::fromQString(parser.value("menu"));
    std::string why;
    std::vector<caldav::Account> accounts;
    // This account is put together from the command line and the environment alone; the stored
    // accounts are not read. An unset variable gives an empty user or password and is not refused
    // here.
    if (parser.isSet("caldav")) {
        caldav::Account a;
        a.staffNumber = gbk::fromQString(parser.value("staff"));
        a.url = url.toString();
        a.user = qEnvironmentVariable("OA_CALDAV_USER");
        a.password = qEnvironmentVariable("OA_CALDAV_PASSWORD");
        accounts.push_back(a);
    } else {
        std::vector<std::string> staff;
        if (staffGiven)
            staff.push_back(gbk::fromQString(parser.value("staff")));
        else if (!caldav::accountStaff(connection, &staff, &why))
            return fail(why, 1);
        // Reached with an empty list only when all accounts were asked for, as --staff puts one
        // number in it.
        if (staff.empty()) return fail(gbk::fromUtf8("没有同步帐户。"), 3);
        // All accounts are read before the first pass starts, so one that is missing or unreadable
        // ends the command with nothing synced.
        for (const std::string& s : staff) {
            caldav::Account a;
            bool found = false;
            if (!caldav::readAccount(connection, s, &a, &found, &why)) return fail(why, 1);
            if (!found) return fail(gbk::fromUtf8("员工 ") + s + gbk::fromUtf8(" 没有同步帐户。"), 3);
            accounts.push_back(a);
        }
    }
    int status = 0;
    for (caldav::Account& a : accounts) {
        // The right depends on whose account it is, so it is asked per account; a refusal skips
        // that one and the rest still run.
        if (!hasRight(connection, employee, menu, a.staffNumber, &why)) {
            fail(why, 3);
            // The first failure decides the exit status: an account refused with 3, followed by
            // one that fails with 1, ends in 3. Later successes do not reset it.
            status = status ? status : 3;
            continue;
        }
        caldav::PassRequest request{a.staffNumber, employee, QUrl(a.url), a.user, a.password};
        // The request took its copy in the line above. A QString detaches when written to, so
        // overwriting this one leaves the request's password whole for the pass.
        a.password.fill(QChar(' '));
        const caldav::PassResult result = caldav::runPass(connection, request);
        request.password.fill(QChar(' '));
        if (result.status != caldav::PassResult::Status::Done) {
            fail(result.message, result.status == caldav::PassResult::Status::NoAccount ? 3 : 1);
            if (!status) status = result.status == caldav::PassResult::Status::NoAccount ? 3 : 1;
            continue;
        }
        std::printf("%s\n", gbk::toUtf8(result.message).c_str());
        // Flushed per account, so that a reader on a pipe sees each result when its pass is done
        // and not at the end.
        std::fflush(stdout);
    }
    return status;
}

// Besides an interval of 0, a connection that cannot be made also gives nullptr, so the caller
// must expect to run without a service.
std::unique_ptr<caldav::SyncService> startSyncService(const QCommandLineParser& parser, MYSQL* connection,
                                                      const std::string& employeeNumber) {
    const int minutes = syncEveryMinutes(parser).value_or(caldav::kDefaultSyncEveryMinutes);
    if (minutes == 0) return nullptr;
    std::string unreachable;
    MYSQL* own = hostdb::connectAlikeOrLater(connection, &unreachable);
    if (!own) return nullptr;  // no client could be made: the reminders have said why
    // Restored on the service's own thread: without the host's step that
    // starts a private server again, which is the host's and the reminders'
    // to do on the GUI thread; the sync's connection finds it at a later turn.
    hostdb::setBeforeRestore(own, nullptr);
    // The right is read once, here on the host's connection: its answer
    // holds while oa-host runs, and it is said only to an operator with an
    // account.
    std::string why;
    // The operator is passed both as the one asking and as the staff member, so hasRight takes its
    // own-schedule branch and asks for "02" only.
    const bool allowed =
        hasRight(connection, employeeNumber, gbk::fromQString(parser.value("menu")), employeeNumber, &why);
    caldav::ServiceTiming timing;
    timing.every = std::chrono::minutes(minutes);
    // The lambda holds copies of `allowed` and `why`, since the service calls it after this
    // function has returned. It ignores the connection it is given and repeats the answer found
    // above.
    auto service = std::make_unique<caldav::SyncService>(own, employeeNumber, timing, caldav::readAccount,
                                                         [allowed, why](MYSQL*, std::string* refused) {
                                                             *refused = allowed ? std::string() : why;
                                                             return allowed;
                                                         });
    // Connected before start(), so that a notice sent while starting is printed too.
    QObject::connect(service.get(), &caldav::SyncService::notice,
                     [](const QString& text) { std::fprintf(stderr, "oa-host: %s\n", text.toUtf8().constData()); });
    service->start();
    return service;
}

}  // namespace launcher
