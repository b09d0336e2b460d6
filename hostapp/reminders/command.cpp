/*
 * Lists one day's reminders and exits, or builds the running reminder service with its own
 * connection, clock, notifications and tray. runCommand comes first: it refuses a bad
 * --remind-before for both uses and returns nullopt when the host should go on. startService then
 * assembles a RunningService, whose parts point at one another and so must be built and torn down
 * in a fixed order.
 */
#include "hostapp/reminders/command.h"

#include "hostapp/database/database.h"
#include "hostapp/reminders/clock.h"
#include "hostapp/reminders/notifications.h"
#include "hostapp/reminders/service.h"
#include "hostapp/reminders/store.h"
#include "hostapp/reminders/tray.h"
#include "platform/text/gbk.h"

#include <QDBusConnection>
#include <QFileInfo>

#include <cstdio>

namespace reminders {
namespace {

using namespace gbk::literals;

const QString kList = QStringLiteral("reminders");
const QString kAt = QStringLiteral("at");
const QString kAlone = QStringLiteral("remind");
const QString kLead = QStringLiteral("remind-before");

void fail(const std::string& gbkText) { std::fprintf(stderr, "oa-host: %s\n", gbk::toUtf8(gbkText).c_str()); }

// nullopt stands for a value that is no number or out of range; an option not given yields the
// default.
std::optional<int> leadMinutes(const QCommandLineParser& parser) {
    if (!parser.isSet(kLead)) return kDefaultLeadMinutes;
    bool ok = false;
    const int value = parser.value(kLead).toInt(&ok);
    if (!ok || value < 0 || value > kMaxLeadMinutes) return std::nullopt;
    return value;
}

}  // namespace

void addOptions(QCommandLineParser* parser) {
    parser->addOption({kList, QStringLiteral("List the operator's reminders of the day (HH:MM<TAB>id<TAB>title) and exit.")});
    parser->addOption({kAt, QStringLiteral("With --reminders: the day to list, \"YYYY-MM-DD HH:MM\" (default: the server's now)."),
                       QStringLiteral("time")});
    parser->addOption({kAlone, QStringLiteral("Run the reminder service alone, without the host window (for autostart).")});
    parser->addOption({kLead, QStringLiteral("Remind this many minutes before an entry starts (0 to %1, default %2).")
                                  .arg(kMaxLeadMinutes)
                                  .arg(kDefaultLeadMinutes),
                       QStringLiteral("minutes")});
}

bool serviceAlone(const QCommandLineParser& parser) { return parser.isSet(kAlone); }

// An int is an exit status and ends oa-host; nullopt means no listing was asked for. The lead time
// is checked before that, because startService would quietly use the default for a wrong one.
std::optional<int> runCommand(const QCommandLineParser& parser, MYSQL* connection, const std::string& employeeNumber) {
    if (!leadMinutes(parser)) {
        fail("提前提醒的分钟数不正确："_gbk + gbk::fromQString(parser.value(kLead)));
        return 2;
    }
    if (!parser.isSet(kList)) return std::nullopt;
    Store store(connection, employeeNumber, std::string());
    QDate day;
    if (parser.isSet(kAt)) {
        const QString text = parser.value(kAt).trimmed();
        // Two forms are accepted: "2027-01-11 09:30" matches at once, "2027-01-11" fails here and
        // is read below as midnight. Text that fits neither leaves an invalid date, and so an
        // invalid QDateTime, for the second check. Only the date is used, so both examples list
        // the same day.
        QDateTime at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!at.isValid()) at = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (!at.isValid()) {
            fail("时间不正确（应为 YYYY-MM-DD HH:MM）："_gbk + gbk::fromQString(text));
            return 2;
        }
        day = at.date();
    } else {
        QDateTime now;
        // The day comes from the server, so a client whose clock is past midnight too early still
        // lists the server's day.
        if (!store.serverNow(&now)) {
            fail("无法读取服务器时间："_gbk + store.lastError());
            return 1;
        }
        day = now.date();
    }
    std::optional<std::string> name;
    // Two different outcomes: false means the name could not be read and ends in 1, while true
    // with no name means the operator is not known and ends in 3.
    if (!store.operatorName(&name)) {
        fail("无法读取操作员："_gbk + store.lastError());
        return 1;
    }
    if (!name) {
        fail("没有这个操作员："_gbk + employeeNumber);
        return 3;  // as oa-host ends for an operator it does not know
    }
    std::vector<Entry> entries;
    if (!store.entries({day}, &entries)) {
        fail("无法读取提醒："_gbk + store.lastError());
        return 1;
    }
    sortByStart(&entries);
    for (const Entry& entry : entries) std::printf("%s\n", listingLine(entry).c_str());
    std::fflush(stdout);
    return 0;
}

// Whether the session has a message bus to ask (its address, or the user's
// bus socket). Without one, asking would only start Qt's D-Bus thread and
// its attempt to launch a bus, for nothing: the window alone reminds then.
static bool sessionHasBus() {
    // A set address is enough and is not tried out. Otherwise the socket is looked for as "bus"
    // under XDG_RUNTIME_DIR; the check for an empty directory keeps "/bus" in the root from being
    // taken for it.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

// Owns all that a running reminder service needs. The service uses the clock and the connection,
// the clock reads through clockStore, and clockStore uses the connection.
class RunningService {
public:
    MYSQL* connection = nullptr;
    std::unique_ptr<Store> clockStore;  // the clock's reads of the server's time
    std::unique_ptr<ServerClock> clock;
    std::unique_ptr<Service> service;

    // Users go before what they use. The resets are explicit because members are destroyed only
    // after this body, which would be after the disconnect.
    ~RunningService() {
        service.reset();
        clock.reset();
        clockStore.reset();
        hostdb::disconnect(connection);
    }
};

// Defined where RunningService is complete, as delete needs its destructor; holders of a Running
// elsewhere can do with a declaration.
void RunningServiceDeleter::operator()(RunningService* running) const { delete running; }

Running startService(const QCommandLineParser& parser, MYSQL* connection, const std::string& employeeNumber,
                     std::function<void(long long entryId)> openSchedule, std::string* error) {
    // Held by its owner from the start, so each early return below also releases the parts built
    // so far, in the destructor's order.
    Running running(new RunningService);
    // A server that cannot be reached at this moment (it died just now, or the
    // node is being left) is waited for: the service says so once and retries.
    std::string unreachable;
    running->connection = hostdb::connectAlikeOrLater(connection, &unreachable);
    if (!running->connection) {
        *error = unreachable;
        return nullptr;
    }
    running->clockStore = std::make_unique<Store>(running->connection, employeeNumber, std::string());
    Store* store = running->clockStore.get();
    // ServerClock asks for the time in its constructor, so the store must be ready by now. The
    // lambda keeps a plain pointer, valid because the clock is destroyed before the store.
    running->clock = std::make_unique<ServerClock>([store](QDateTime* now) { return store->serverNow(now); });
    running->service = std::make_unique<Service>(running->connection, employeeNumber, running->clock.get(),
                                                 leadMinutes(parser).value_or(kDefaultLeadMinutes));
    // The callback, the notice handler, the notifications and the tray are all attached before
    // start(), so that nothing it sets off finds them missing.
    running->service->onView = std::move(openSchedule);
    QObject::connect(running->service.get(), &Service::notice,
                     [](const QString& text) { std::fprintf(stderr, "oa-host: %s\n", text.toUtf8().constData()); });
    if (sessionHasBus()) new DesktopNotifications(running->service.get(), QDBusConnection::sessionBus());
    new Tray(running->service.get());
    if (!running->service->start(error)) return nullptr;
    return running;
}

}  // namespace reminders
