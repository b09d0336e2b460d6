// svc_exchange.dll: the exports of series of entries (docs/series.md). The
// rows are host_series'; these exports read their texts, run it and write a
// failure's reason to standard error. They show no message box: the module
// says what became of the save or the delete, as for a single entry.
#include "forms/stored_forms.h"
#include "hostapp/series/series.h"
#include "hostapp/services/support/support.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <cstdio>
#include <optional>
#include <string>

using namespace gbk::literals;

namespace {

// A null pointer from the caller reads as an empty text, so the helpers below never build a string
// from null.
std::string arg(const char* text) { return text ? std::string(text) : std::string(); }
// Null, empty or impossible dates such as "2024-02-30" give an invalid QDate, not an error; it is
// passed on like any other date.
QDate dateOf(const char* text) { return QDate::fromString(QString::fromLatin1(arg(text).c_str()), "yyyy-MM-dd"); }
// A start or end time in its stored form, read as every part reads it.
QTime timeOf(const char* text) {
    // The stored form is read as minutes since midnight: 570 becomes QTime(9, 30). A text that
    // cannot be read gives a null QTime, which stays distinct from midnight.
    const std::optional<int> minutes = forms::readTime(arg(text));
    return minutes ? QTime(*minutes / 60, *minutes % 60) : QTime();
}

// An id is made of decimal digits only; empty text, a sign, a blank or a letter gives 0, which
// stands for no entry. The limit of 18 digits keeps the largest value, 999999999999999999, within
// long long, so std::stoll cannot throw out of range.
long long idOf(const char* text) {
    const std::string t = arg(text);
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoll(t);
}

series::EntryFields fieldsOf(const char* kind, const char* title, const char* content, const char* remind,
                             const char* attention) {
    series::EntryFields f;
    f.kind = arg(kind);
    f.title = arg(title);
    f.content = arg(content);
    f.remind = arg(remind);
    f.attention = arg(attention);
    return f;
}

// Takes the reason in GBK and writes it as UTF-8 behind the export's name. The constant -1 lets an
// export log and return its failure value in one statement.
int failed(const char* exportName, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", exportName, gbk::toUtf8(why).c_str());
    return -1;
}

// 1 is one entry, 2 is that entry and the following ones; every other number, 0 and negatives
// included, selects the whole series.
series::Scope scopeOf(int scope) {
    return scope == 1 ? series::Scope::One : scope == 2 ? series::Scope::Following : series::Scope::Whole;
}

std::string minutes(const QDateTime& t) { return t.toString("yyyy-MM-dd HH:mm").toStdString(); }

}  // namespace

// Plans first and writes only a plan that succeeded. Returns the id of the first entry written, or
// -1 with the reason on standard error.
OA_EXPORT int OA_STDCALL 外部接口_新增系列日程(std::intptr_t handle, const char* employee, const char* staffNumber,
                                               const char* replacedEntry, const char* rule, const char* timeZone, const char* firstDate,
                                               const char* lastDate, const char* startTime, const char* endTime,
                                               const char* kind, const char* title, const char* content,
                                               const char* remind, const char* attention) {
    constexpr const char* name = hostapi::外部接口_新增系列日程::kName;
    return hostapi::guardExport(name, -1, [&]() -> int {
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return failed(name, "没有数据库连接。"_gbk);
        series::Plan plan;
        plan.staffNumber = arg(staffNumber);
        plan.replacedEntryId = idOf(replacedEntry);
        // A staff number given by the caller wins; the lookup runs only when it is empty and a
        // replaced entry is named. The id is already a number here, so it goes into the statement
        // without quoting.
        if (plan.staffNumber.empty() && plan.replacedEntryId > 0)  // the replaced entry's staff member
            plan.staffNumber = svc::scalar(mysql, "select `职工编号` from zg_rc where `id`="_gbk +
                                                      std::to_string(plan.replacedEntryId));
        plan.fields = fieldsOf(kind, title, content, remind, attention);
        std::string error;
        // An empty rule means one continuous span: 2024-03-01 with 22:00 and 2024-03-03 with 06:00
        // run from the first moment to the last. With a rule, both times belong to the first date
        // and lastDate is not used.
        const bool planned =
            arg(rule).empty()
                ? series::planSpan(QDateTime(dateOf(firstDate), timeOf(startTime)),
                                   QDateTime(dateOf(lastDate), timeOf(endTime)), arg(timeZone), oa::clock::now(),
                                   &plan, &error)
                : series::planRule(arg(rule), dateOf(firstDate), timeOf(startTime), timeOf(endTime), arg(timeZone),
                                   oa::clock::now(), &plan, &error);
        if (!planned) return failed(name, error);
        const series::WriteResult written = series::writeSeries(mysql, arg(employee), plan);
        if (!written.ok) return failed(name, written.error);
        // front() needs at least one id, so a successful write must never report an empty list.
        return static_cast<int>(written.entryIds.front());
    });
}
OA_CHECK_EXPORT(外部接口_新增系列日程);

// Returns four fields joined by tabs: "span" or "rule", the description, the first start and the
// last end, both to the minute. An empty text means either no series or a failure; only standard
// error tells them apart.
OA_EXPORT const char* OA_STDCALL 外部接口_取系列(std::intptr_t handle, const char* entryId) {
    // One slot per thread, so calls on different threads do not overwrite each other's text.
    static thread_local std::string slot;
    return hostapi::guardExport(hostapi::外部接口_取系列::kName, static_cast<const char*>(""), [&]() -> const char* {
        MYSQL* mysql = svc::mysqlOf(handle);
        series::SeriesInfo info;
        std::string error;
        // Without a connection the search is skipped and error stays empty, so that case returns
        // the empty text with nothing logged.
        if (!mysql || !series::findSeries(mysql, idOf(entryId), &info, &error)) {
            if (!error.empty()) failed(hostapi::外部接口_取系列::kName, error);
            return svc::returnText(slot, std::string());
        }
        if (!info.found) return svc::returnText(slot, std::string());
        return svc::returnText(slot, std::string(info.kind == series::Kind::Span ? "span" : "rule") + "\t" +
                                         series::describe(info) + "\t" + minutes(info.firstStart) + "\t" +
                                         minutes(info.lastEnd));
    });
}
OA_CHECK_EXPORT(外部接口_取系列);

// The entry id and scope choose which entries change, while the date, times and fields travel in
// Change. The last date goes to changeSeries separately.
OA_EXPORT int OA_STDCALL 外部接口_修改系列日程(std::intptr_t handle, const char* employee, const char* entryId, int scope,
                                               const char* date, const char* lastDate, const char* startTime,
                                               const char* endTime, const char* kind, const char* title,
                                               const char* content, const char* remind, const char* attention) {
    constexpr const char* name = hostapi::外部接口_修改系列日程::kName;
    return hostapi::guardExport(name, -1, [&]() -> int {
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return failed(name, "没有数据库连接。"_gbk);
        series::Change change;
        change.date = dateOf(date);
        change.start = timeOf(startTime);
        change.end = timeOf(endTime);
        change.fields = fieldsOf(kind, title, content, remind, attention);
        const series::ChangeResult r =
            series::changeSeries(mysql, arg(employee), idOf(entryId), scopeOf(scope), change, dateOf(lastDate));
        // A success that touched no rows returns 0, so callers must test for -1, not for zero, to
        // detect failure.
        return r.ok ? r.rows : failed(name, r.error);
    });
}
OA_CHECK_EXPORT(外部接口_修改系列日程);

// Returns the row count or -1, as the change export does.
OA_EXPORT int OA_STDCALL 外部接口_删除系列日程(std::intptr_t handle, const char* employee, const char* entryId, int scope) {
    constexpr const char* name = hostapi::外部接口_删除系列日程::kName;
    return hostapi::guardExport(name, -1, [&]() -> int {
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return failed(name, "没有数据库连接。"_gbk);
        const series::ChangeResult r = series::deleteSeries(mysql, arg(employee), idOf(entryId), scopeOf(scope));
        return r.ok ? r.rows : failed(name, r.error);
    });
}
OA_CHECK_EXPORT(外部接口_删除系列日程);
