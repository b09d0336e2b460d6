// svc_sync.dll: the schedule window's 同步设置. The accounts and the pass are
// host_sync's, which oa-host --sync runs as well; this library shows the
// message of a refused or failed save and runs a pass on a connection and a
// thread of its own, so that the window stays usable while it runs.
#include "hostapp/database/database.h"
#include "hostapp/services/support/support.h"
#include "hostapp/sync/account.h"
#include "hostapp/sync/sync.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QString>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace gbk::literals;

namespace {

// A null pointer reads as an empty string. The result is a copy, so runJob's thread does not
// depend on the caller's buffers.
std::string arg(const char* text) { return text ? std::string(text) : std::string(); }

// The save and delete exports hand this -1 on as their result; 外部接口_开始同步 drops it and returns 0,
// as its own result is a handle.
int failed(const std::string& message) {
    ui::messageBox(message, "错误"_gbk, ui::Icon::Error);
    return -1;
}

// One pass beside the window. The thread and the caller share it; the last
// of the two to let go deletes it.
struct SyncJob {
    // Guards the three fields below, which runJob and the polling caller both touch.
    std::mutex mutex;
    bool done = false;
    // Set by a caller that gives up before done; runJob then deletes the job.
    bool forgotten = false;
    std::string outcome;  // "0\t<summary>" or "1\t<why>", GBK
};

// Takes over `connection` and closes it at the end. The strings come by value, as the export that
// starts the thread does not wait for it.
void runJob(SyncJob* job, MYSQL* connection, std::string employee, std::string staffNumber) {
    std::string outcome;
    {
        caldav::Account account;
        bool found = false;
        std::string why;
        if (!caldav::readAccount(connection, staffNumber, &account, &found, &why)) {
            outcome = "1\t" + why;
        } else if (!found) {
            outcome = "1\t"_gbk + "员工 "_gbk + staffNumber + " 没有同步帐户。"_gbk;
        } else {
            caldav::PassRequest request{staffNumber, employee, QUrl(account.url), account.user, account.password};
            // Blanked only after the request is built: QString copies on write, so
            // request.password keeps its text. Done earlier, the pass would get blanks for a
            // password.
            account.password.fill(QChar(' '));
            const caldav::PassResult result = caldav::runPass(connection, request);
            request.password.fill(QChar(' '));
            outcome = (result.status == caldav::PassResult::Status::Done ? "0\t" : "1\t") + result.message;
        }
    }
    // Closed before done is set, so a caller that sees a result knows the pass's connection is
    // gone.
    hostdb::disconnect(connection);
    // Frees the MySQL client's memory for this thread, so it must follow the thread's last MySQL
    // call.
    mysql_thread_end();
    bool gone = false;
    {
        std::lock_guard lock(job->mutex);
        job->done = true;
        job->outcome = std::move(outcome);
        // Copied under the lock but used after it, since deleting the job inside this block would
        // destroy a mutex still held. If it is false, the caller may delete the job once the lock
        // opens, so nothing below may read the job then.
        gone = job->forgotten;
    }
    if (gone) delete job;
}

}  // namespace

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
OA_CHECK_EXPORT(外部接口_取库版本);

// Gives "" on a failure, "0" for no account, otherwise "1", URL, user and password place, parted
// by tabs. The password itself is left out.
OA_EXPORT const char* OA_STDCALL 外部接口_取同步帐户(std::intptr_t handle, const char* staffNumber) {
    static thread_local std::string slot;
    return hostapi::guardExport(hostapi::外部接口_取同步帐户::kName, "", [&]() -> const char* {
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return svc::returnText(slot, "");
        caldav::Account account;
        bool found = false;
        std::string why;
        if (!caldav::readAccount(mysql, arg(staffNumber), &account, &found, &why)) {
            std::fprintf(stderr, "svc_sync: %s\n", gbk::toUtf8(why).c_str());
            return svc::returnText(slot, "");
        }
        account.password.fill(QChar(' '));
        if (!found) return svc::returnText(slot, "0");
        const char* place = account.passwordPlace == caldav::PasswordPlace::SecretStore ? "1"
                            : account.passwordPlace == caldav::PasswordPlace::File      ? "2"
                                                                                        : "0";
        return svc::returnText(
            slot, "1\t" + gbk::fromQString(account.url) + "\t" + gbk::fromQString(account.user) + "\t" + place);
    });
}
OA_CHECK_EXPORT(外部接口_取同步帐户);

// Returns 1 when saved, -1 after a message box. The checks come before any write, so a refused
// address leaves the old account as it was.
OA_EXPORT int OA_STDCALL 外部接口_保存同步帐户(std::intptr_t handle, const char* staffNumber, const char* url,
                                               const char* user, const char* password) {
    return hostapi::guardExport(hostapi::外部接口_保存同步帐户::kName, -1, [&]() -> int {
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return failed("没有数据库连接，无法保存同步帐户。"_gbk);
        if (arg(staffNumber).empty()) return failed("没有选择职工，无法保存同步帐户。"_gbk);
        QUrl checked;
        std::string why;
        if (!caldav::checkedUrl(gbk::toQString(arg(url)), &checked, &why)) return failed(why);
        caldav::Account account;
        account.staffNumber = arg(staffNumber);
        account.url = checked.toString();
        account.user = gbk::toQString(arg(user));
        account.password = gbk::toQString(arg(password));
        // An empty password keeps the stored one, so a changed URL needs no retyping;
        // saveAccount's clearing branch is not reached from here.
        const bool keep = account.password.isEmpty();
        const bool saved = caldav::saveAccount(mysql, account, &why, keep);
        account.password.fill(QChar(' '));
        return saved ? 1 : failed(why);
    });
}
OA_CHECK_EXPORT(外部接口_保存同步帐户);

// 1 when a row was deleted, 0 when there was none, -1 after a message box.
OA_EXPORT int OA_STDCALL 外部接口_删除同步帐户(std::intptr_t handle, const char* staffNumber) {
    return hostapi::guardExport(hostapi::外部接口_删除同步帐户::kName, -1, [&]() -> int {
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return failed("没有数据库连接，无法删除同步帐户。"_gbk);
        bool removed = false;
        std::string why;
        if (!caldav::removeAccount(mysql, arg(staffNumber), &removed, &why)) return failed(why);
        return removed ? 1 : 0;
    });
}
OA_CHECK_EXPORT(外部接口_删除同步帐户);

// Returns a SyncJob as the handle to poll with 外部接口_取同步结果, or 0 when no pass was started.
OA_EXPORT std::intptr_t OA_STDCALL 外部接口_开始同步(std::intptr_t handle, const char* employee,
                                                     const char* staffNumber) {
    return hostapi::guardExport(hostapi::外部接口_开始同步::kName, std::intptr_t(0), [&]() -> std::intptr_t {
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) {
            failed("没有数据库连接，无法同步。"_gbk);
            return 0;
        }
        std::string why;
        // The window keeps its own connection; the pass gets one alike.
        MYSQL* own = hostdb::connectAlike(mysql, &why);
        if (!own) {
            failed("无法为同步打开数据库连接："_gbk + why);
            return 0;
        }
        auto* job = new SyncJob;
        try {
            // std::thread copies its arguments before the new thread runs, so the temporary
            // strings may end here. Once detached, the job is the only link to the thread.
            std::thread(runJob, job, own, arg(employee), arg(staffNumber)).detach();
        } catch (...) {
            // Without a thread runJob never runs, so what it would have released is released here.
            hostdb::disconnect(own);
            delete job;
            throw;
        }
        return reinterpret_cast<std::intptr_t>(job);
    });
}
OA_CHECK_EXPORT(外部接口_开始同步);

// Gives "" while the pass runs. The handle is dead after a non-empty result or any call with
// `forget` set, and must not be passed again.
OA_EXPORT const char* OA_STDCALL 外部接口_取同步结果(std::intptr_t handle, int forget) {
    static thread_local std::string slot;
    return hostapi::guardExport(hostapi::外部接口_取同步结果::kName, "", [&]() -> const char* {
        auto* job = reinterpret_cast<SyncJob*>(handle);
        if (!job) return svc::returnText(slot, "");
        std::string outcome;
        {
            std::lock_guard lock(job->mutex);
            if (!job->done) {
                if (forget) job->forgotten = true;
                return svc::returnText(slot, "");
            }
            outcome = std::move(job->outcome);
        }
        // The lock's block has ended, and a finished thread leaves a job that was not forgotten to
        // this side.
        delete job;
        return svc::returnText(slot, forget ? std::string() : outcome);
    });
}
OA_CHECK_EXPORT(外部接口_取同步结果);
