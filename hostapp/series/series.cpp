// Series of schedule entries: expansion through libical, the rows of a
// series in one transaction, and its changes by scope (docs/series.md).
#include "hostapp/series/series.h"

#include "forms/stored_forms.h"
#include "hostapp/services/support/support.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"

#include <libical/ical.h>

#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

using namespace gbk::literals;

namespace series {
namespace {

std::string entryColumns() {
    return "insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,`是否提醒`,`是否关注`) values "_gbk;
}
// A statement of rows grows to about this many bytes before it is sent.
constexpr std::size_t kStatementBytes = 1 << 20;

std::string serverError(MYSQL* connection) {
    return "数据库错误 "_gbk + std::to_string(mysql_errno(connection)) + " " + svc::lastError(connection);
}

bool run(MYSQL* connection, const std::string& statement, std::string* error) {
    if (svc::execute(connection, statement)) return true;
    *error = serverError(connection);
    return false;
}

bool rows(MYSQL* connection, const std::string& statement, std::vector<std::vector<std::string>>* out,
          std::string* error) {
    if (svc::query(connection, statement, out)) return true;
    *error = serverError(connection);
    return false;
}

std::string quoted(MYSQL* connection, const std::string& text) { return svc::quote(connection, text); }

constexpr const char* kLogHead =
    "INSERT INTO host_change_log (logged_at, employee_number, module_code, operation_code, detail) VALUES ";

// One change-log row per statement, all in one insert.
bool logChange(MYSQL* connection, const std::string& operatorNumber, const char* code,
               const std::vector<std::string>& statements, std::string* error) {
    if (statements.empty()) return true;
    std::string logs = kLogHead;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (i) logs += ',';
        logs += "(NOW(3)," + quoted(connection, operatorNumber) + ",'008','" + code + "'," +
                quoted(connection, "zg_rc|" + statements[i]) + ")";
    }
    return run(connection, logs, error);
}

std::string storedDate(const QDate& d) { return forms::storedDate(d); }
std::string storedTime(const QTime& t) { return forms::storedTime(t.hour(), t.minute()); }
std::string sqlDateTime(const QDateTime& t) { return "'" + t.toString("yyyy-MM-dd HH:mm:ss").toStdString() + "'"; }
QDateTime readDateTime(const std::string& text) {
    QDateTime t = QDateTime::fromString(QString::fromStdString(text), "yyyy-MM-dd HH:mm:ss");
    return t;
}

QTimeZone zoneOf(const std::string& name) {
    if (!name.empty()) {
        QTimeZone zone(QByteArray::fromStdString(name));
        if (zone.isValid()) return zone;
    }
    return QTimeZone::systemTimeZone();
}

struct IteratorFree {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};

bool hasEnd(const icalrecurrencetype& rule) { return rule.count > 0 || !icaltime_is_null_time(rule.until); }

// The wall time as the zone has it: a time inside a daylight-time gap is the
// time after the gap (RFC 5545 §3.3.5).
QDateTime existing(const QDateTime& wall, const QTimeZone& zone) {
    const QDateTime inZone(wall.date(), wall.time(), zone);
    if (inZone.isValid() && inZone.time() == wall.time() && inZone.date() == wall.date()) return wall;
    // In the gap: read with the offset in force before it.
    const QDateTime before(wall.date().addDays(-1), wall.time(), zone);
    if (!before.isValid()) return wall;
    const QDateTime utc = QDateTime(wall.date(), wall.time(), QTimeZone::utc()).addSecs(-before.offsetFromUtc());
    const QDateTime local = utc.toTimeZone(zone);
    return QDateTime(local.date(), local.time());
}

}  // namespace

QDateTime openEndedHorizon(const QDate& firstDate, const QDate& madeOn) {
    const int year = std::max(firstDate.year(), madeOn.isValid() ? madeOn.year() : firstDate.year()) + 2;
    return QDateTime(QDate(year, 12, 31), QTime(23, 59, 59));
}

Expansion expandRule(const std::string& rrule, const QDateTime& firstStart, const std::string& timeZone,
                     const QDate& madeOn, int limit) {
    Expansion out;
    if (!firstStart.isValid()) {
        out.error = "系列的开始时间无效。"_gbk;
        return out;
    }
    for (char c : rrule)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '=' || c == ';' || c == ',' || c == '-' ||
              c == '+')) {
            out.error = "重复规则含有无效的字符。"_gbk;
            return out;
        }
    icalerror_clear_errno();
    icalrecurrencetype rule = icalrecurrencetype_from_string(rrule.c_str());
    if (rule.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR) {
        icalerror_clear_errno();
        out.error = "无法读取重复规则："_gbk + rrule;
        return out;
    }
    // libical iterates the wall times of the start; a start given in a zone
    // would have it move every later occurrence after one that fell into a
    // daylight-time gap. So it iterates floating wall times, a UTC UNTIL
    // turned into the zone's wall time first, and the zone is applied here.
    const QTimeZone zone = zoneOf(timeZone);
    if (!icaltime_is_null_time(rule.until) && !rule.until.is_date && icaltime_is_utc(rule.until)) {
        const QDateTime wall =
            QDateTime(QDate(rule.until.year, rule.until.month, rule.until.day),
                      QTime(rule.until.hour, rule.until.minute, rule.until.second), QTimeZone::utc())
                .toTimeZone(zone);
        rule.until = icaltime_null_time();
        rule.until.year = wall.date().year();
        rule.until.month = wall.date().month();
        rule.until.day = wall.date().day();
        rule.until.hour = wall.time().hour();
        rule.until.minute = wall.time().minute();
        rule.until.second = wall.time().second();
    }
    icaltimetype start = icaltime_null_time();
    start.year = firstStart.date().year();
    start.month = firstStart.date().month();
    start.day = firstStart.date().day();
    start.hour = firstStart.time().hour();
    start.minute = firstStart.time().minute();
    start.second = firstStart.time().second();
    start.is_date = 0;
    std::unique_ptr<icalrecur_iterator, IteratorFree> it(icalrecur_iterator_new(rule, start));
    if (!it) {
        icalerror_clear_errno();
        out.error = "无法展开重复规则："_gbk + rrule;
        return out;
    }
    const bool openEnded = !hasEnd(rule);
    const QDateTime horizon = openEndedHorizon(firstStart.date(), madeOn);
    // A rule that gives no more occurrences within the year 9999, or only
    // far apart, ends the iteration at libical's own limits; a bounded rule
    // is never followed past the horizon's ten-fold (a COUNT that cannot be
    // reached).
    const QDateTime farthest(QDate(std::min(9999, horizon.date().year() + 200), 12, 31), QTime(23, 59, 59));
    for (;;) {
        const icaltimetype next = icalrecur_iterator_next(it.get());
        if (icaltime_is_null_time(next)) break;
        const QDateTime wall(QDate(next.year, next.month, next.day), QTime(next.hour, next.minute, next.second));
        if (!wall.isValid()) break;
        if (openEnded && wall > horizon) {
            out.cut = Cut::Horizon;
            out.horizon = horizon;
            break;
        }
        if (wall > farthest) break;
        if (static_cast<int>(out.occurrences.size()) >= limit) {
            out.cut = Cut::Limit;
            break;
        }
        const QDateTime shown = existing(wall, zone);
        out.occurrences.push_back({wall, shown.date(), shown.time()});
    }
    icalerror_clear_errno();
    out.ok = true;
    return out;
}

bool planRule(const std::string& rrule, const QDate& firstDate, const QTime& start, const QTime& end,
              const std::string& timeZone, const QDateTime& madeAt, Plan* plan, std::string* error) {
    if (!firstDate.isValid() || !start.isValid() || !end.isValid() || !(end > start)) {
        *error = "结束时间必须大于开始时间。"_gbk;
        return false;
    }
    const QDateTime first(firstDate, start);
    Expansion e = expandRule(rrule, first, timeZone, madeAt.date());
    if (!e.ok) {
        *error = e.error;
        return false;
    }
    if (e.occurrences.empty()) {
        *error = "重复规则没有给出任何日期。"_gbk;
        return false;
    }
    plan->kind = Kind::Rule;
    plan->rrule = rrule;
    plan->firstStart = first;
    plan->timeZone = timeZone;
    plan->madeAt = madeAt;
    plan->cut = e.cut;
    plan->horizon = e.horizon;
    plan->rows.clear();
    plan->rows.reserve(e.occurrences.size());
    const int minutes = start.secsTo(end) / 60;
    for (const Occurrence& o : e.occurrences) {
        // The row ends as long after its start as the first, within its day.
        const QTime rowEnd = o.start.secsTo(QTime(23, 59)) / 60 >= minutes ? o.start.addSecs(minutes * 60) : QTime(23, 59);
        plan->rows.push_back({o.date, o.start, rowEnd, o.original});
    }
    plan->lastEnd = QDateTime(plan->rows.back().date, plan->rows.back().end);
    return true;
}

bool planSpan(const QDateTime& start, const QDateTime& end, const std::string& timeZone, const QDateTime& madeAt,
              Plan* plan, std::string* error) {
    if (!start.isValid() || !end.isValid() || !(end.date() > start.date())) {
        *error = "多日日程的结束日期必须晚于开始日期。"_gbk;
        return false;
    }
    if (start.date().daysTo(end.date()) + 1 > kMaxEntries) {
        *error = "多日日程最多 "_gbk + std::to_string(kMaxEntries) + " 天。"_gbk;
        return false;
    }
    plan->kind = Kind::Span;
    plan->rrule.clear();
    plan->firstStart = QDateTime(start.date(), QTime(start.time().hour(), start.time().minute()));
    plan->lastEnd = QDateTime(end.date(), QTime(end.time().hour(), end.time().minute()));
    plan->timeZone = timeZone;
    plan->madeAt = madeAt;
    plan->cut = Cut::None;
    plan->rows.clear();
    for (QDate d = start.date(); d <= end.date(); d = d.addDays(1)) {
        const QTime from = d == start.date() ? plan->firstStart.time() : QTime(0, 0);
        const QTime to = d == end.date() ? plan->lastEnd.time() : QTime(23, 59);
        plan->rows.push_back({d, from, to, QDateTime(d, from)});
    }
    return true;
}

namespace {

// The rows of a plan inside the caller's transaction.
bool writeRows(MYSQL* connection, const std::string& operatorNumber, const Plan& plan, WriteResult* out) {
    if (plan.replacedEntryId > 0) {
        std::vector<std::vector<std::string>> linked;
        if (!rows(connection,
                  "SELECT COUNT(*) FROM host_entry_series_entries WHERE entry_id = " +
                      std::to_string(plan.replacedEntryId),
                  &linked, &out->error))
            return false;
        if (!linked.empty() && linked[0][0] != "0") {
            out->error = "该日程已属于一个系列。"_gbk;
            return false;
        }
        const std::string deletion = "delete from `zg_rc` where `id`=" + std::to_string(plan.replacedEntryId);
        if (!run(connection, deletion, &out->error)) return false;
        if (mysql_affected_rows(connection) != 1) {
            out->error = "该日程已不存在，可能已被他人删除。"_gbk;
            return false;
        }
        if (!logChange(connection, operatorNumber, kDeleteLogCode, {deletion}, &out->error)) return false;
    }
    const std::string staff = quoted(connection, plan.staffNumber);
    std::string statement = "INSERT INTO host_entry_series (staff_number, kind, rrule, first_start, last_end, "
                            "time_zone, made_at, cut, horizon) VALUES (" +
                            staff + (plan.kind == Kind::Rule ? ",'rule'," : ",'span',") +
                            quoted(connection, plan.rrule) + "," + sqlDateTime(plan.firstStart) + "," +
                            (plan.lastEnd.isValid() ? sqlDateTime(plan.lastEnd) : "NULL") + "," +
                            quoted(connection, plan.timeZone) + "," + sqlDateTime(plan.madeAt) + "," +
                            std::to_string(static_cast<int>(plan.cut)) + "," +
                            (plan.horizon.isValid() ? sqlDateTime(plan.horizon) : "NULL") + ")";
    if (!run(connection, statement, &out->error)) return false;
    out->seriesId = static_cast<long long>(mysql_insert_id(connection));
    if (out->seriesId <= 0) {
        out->error = "系列没有编号。"_gbk;
        return false;
    }

    // The same values for every row, quoted once.
    const EntryFields& f = plan.fields;
    std::string common;
    for (const std::string* value : {&f.kind, &f.title, &f.content, &f.remind, &f.attention}) {
        common += ',';
        common += quoted(connection, *value);
    }
    const std::string seriesId = std::to_string(out->seriesId);
    const std::string entryHead = entryColumns();
    const std::string logRow = "(NOW(3)," + quoted(connection, operatorNumber) + ",'008','" + kNewEntryLogCode + "',";
    const std::string linkHead = "INSERT INTO host_entry_series_entries (series_id, original_start, entry_id) VALUES ";

    out->entryIds.clear();
    out->entryIds.reserve(plan.rows.size());
    std::size_t from = 0;
    std::string entries, logs, links, one;
    while (from < plan.rows.size()) {
        entries = entryHead;
        logs = kLogHead;
        std::size_t to = from;
        for (; to < plan.rows.size() && entries.size() < kStatementBytes; ++to) {
            const PlannedRow& r = plan.rows[to];
            one = "(" + staff + ",'" + storedDate(r.date) + "','" + storedTime(r.start) + "','" + storedTime(r.end) +
                  "'" + common + ")";
            if (to > from) {
                entries += ',';
                logs += ',';
            }
            entries += one;
            logs += logRow + quoted(connection, "zg_rc|" + entryHead + one) + ")";
        }
        entries += " returning `id`";
        std::vector<std::vector<std::string>> ids;
        if (!rows(connection, entries, &ids, &out->error)) return false;
        if (ids.size() != to - from) {
            out->error = "新日程的编号数目不对。"_gbk;
            return false;
        }
        links = linkHead;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const long long id = std::stoll(ids[i].at(0));
            out->entryIds.push_back(id);
            if (i) links += ',';
            links += "(" + seriesId + "," + sqlDateTime(plan.rows[from + i].original) + "," + std::to_string(id) + ")";
        }
        if (!run(connection, links, &out->error) || !run(connection, logs, &out->error)) return false;
        from = to;
    }
    return true;
}

bool begin(MYSQL* connection, std::string* error) { return run(connection, "START TRANSACTION", error); }
bool commit(MYSQL* connection, std::string* error) { return run(connection, "COMMIT", error); }
void rollback(MYSQL* connection) { svc::execute(connection, "ROLLBACK"); }

}  // namespace

WriteResult writeSeries(MYSQL* connection, const std::string& operatorNumber, const Plan& plan) {
    WriteResult out;
    if (!connection) {
        out.error = "没有数据库连接。"_gbk;
        return out;
    }
    if (plan.rows.empty()) {
        out.error = "系列没有日程。"_gbk;
        return out;
    }
    if (!begin(connection, &out.error)) return out;
    if (!writeRows(connection, operatorNumber, plan, &out) || !commit(connection, &out.error)) {
        rollback(connection);
        out.entryIds.clear();
        out.seriesId = 0;
        return out;
    }
    out.ok = true;
    return out;
}

bool findSeries(MYSQL* connection, long long entryId, SeriesInfo* info, std::string* error) {
    *info = SeriesInfo();
    std::vector<std::vector<std::string>> found;
    if (!rows(connection,
              "SELECT s.series_id, s.kind, s.rrule, s.time_zone, s.first_start, IFNULL(s.last_end,''), s.cut, "
              "IFNULL(s.horizon,''), e.original_start, (SELECT COUNT(*) FROM host_entry_series_entries c "
              "WHERE c.series_id = s.series_id AND c.entry_id IS NOT NULL), "
              "IF(s.kind = 'span', (SELECT MIN(c.original_start) FROM host_entry_series_entries c "
              "WHERE c.series_id = s.series_id AND c.entry_id IS NOT NULL), NULL) "
              "FROM host_entry_series_entries e JOIN host_entry_series s ON s.series_id = e.series_id "
              "WHERE e.entry_id = " +
                  std::to_string(entryId),
              &found, error))
        return false;
    if (found.empty()) return true;
    const std::vector<std::string>& r = found.front();
    info->found = true;
    info->seriesId = std::stoll(r[0]);
    info->kind = r[1] == "span" ? Kind::Span : Kind::Rule;
    info->rrule = r[2];
    info->timeZone = r[3];
    info->firstStart = readDateTime(r[4]);
    info->lastEnd = readDateTime(r[5]);
    info->cut = static_cast<Cut>(std::stoi(r[6]));
    info->horizon = readDateTime(r[7]);
    info->original = readDateTime(r[8]);
    info->entries = std::stoi(r[9]);
    // A span as it stands: from its first row's start.
    if (info->kind == Kind::Span) info->firstStart = readDateTime(r[10]);
    return true;
}

namespace {

const char* const kWeekdayNames[] = {"", "日", "一", "二", "三", "四", "五", "六"};  // icalrecurrencetype_weekday
const char* const kPositions[] = {"", "第一个", "第二个", "第三个", "第四个", "第五个"};

std::string weekdayName(int day) { return gbk::fromUtf8(kWeekdayNames[day]); }

std::string shortDate(const QDateTime& t) { return storedDate(t.date()); }

}  // namespace

std::string describe(const SeriesInfo& info) {
    if (!info.found) return std::string();
    if (info.kind == Kind::Span) {
        const int days = info.firstStart.date().daysTo(info.lastEnd.date()) + 1;
        return shortDate(info.firstStart) + " " + storedTime(info.firstStart.time()) + " 至 "_gbk +
               shortDate(info.lastEnd) + " " + storedTime(info.lastEnd.time()) + "，共 "_gbk + std::to_string(days) +
               " 天"_gbk;
    }
    // A series of dates alone (an imported event with RDATEs and no rule).
    if (info.rrule.empty()) return "按指定日期，共 "_gbk + std::to_string(info.entries) + " 次"_gbk;
    icalerror_clear_errno();
    const icalrecurrencetype rule = icalrecurrencetype_from_string(info.rrule.c_str());
    icalerror_clear_errno();
    if (rule.freq == ICAL_NO_RECURRENCE) return "按规则 "_gbk + info.rrule;
    const int n = rule.interval > 1 ? rule.interval : 1;
    const std::string every = n > 1 ? "每隔 "_gbk + std::to_string(n) + " " : "每"_gbk;
    std::vector<int> days, positions;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        days.push_back(icalrecurrencetype_day_day_of_week(rule.by_day[i]));
        positions.push_back(icalrecurrencetype_day_position(rule.by_day[i]));
    }
    auto dayList = [&] {
        std::string text;
        for (std::size_t i = 0; i < days.size(); ++i) text += (i ? "、"_gbk : std::string()) + weekdayName(days[i]);
        return text;
    };
    const bool workdays = days == std::vector<int>{2, 3, 4, 5, 6} &&
                          std::all_of(positions.begin(), positions.end(), [](int p) { return p == 0; });
    std::string text;
    bool simple = rule.by_month[0] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_set_pos[0] == ICAL_RECURRENCE_ARRAY_MAX &&
                  rule.by_year_day[0] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_week_no[0] == ICAL_RECURRENCE_ARRAY_MAX &&
                  rule.by_hour[0] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_minute[0] == ICAL_RECURRENCE_ARRAY_MAX;
    switch (rule.freq) {
        case ICAL_DAILY_RECURRENCE:
            simple = simple && days.empty() && rule.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX;
            text = n > 1 ? every + "天"_gbk : "每天"_gbk;
            break;
        case ICAL_WEEKLY_RECURRENCE:
            simple = simple && rule.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX &&
                     std::all_of(positions.begin(), positions.end(), [](int p) { return p == 0; });
            if (workdays && n == 1) text = "每个工作日"_gbk;
            else
                text = (n > 1 ? every + "周的星期"_gbk : "每周"_gbk) +
                       (days.empty() ? weekdayName(info.firstStart.date().dayOfWeek() % 7 + 1) : dayList());
            break;
        case ICAL_MONTHLY_RECURRENCE:
            text = n > 1 ? every + "个月的"_gbk : "每月"_gbk;
            if (days.size() == 1 && positions[0] != 0 && rule.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX) {
                const int p = positions[0];
                text += (p == -1 ? "最后一个"_gbk : p >= 1 && p <= 5 ? gbk::fromUtf8(kPositions[p]) : std::to_string(p)) +
                        "星期"_gbk + weekdayName(days[0]);
            } else if (days.empty() && rule.by_month_day[0] != ICAL_RECURRENCE_ARRAY_MAX &&
                       rule.by_month_day[1] == ICAL_RECURRENCE_ARRAY_MAX && rule.by_month_day[0] > 0) {
                text += std::to_string(rule.by_month_day[0]) + "日"_gbk;
            } else if (days.empty() && rule.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX) {
                text += std::to_string(info.firstStart.date().day()) + "日"_gbk;
            } else {
                simple = false;
            }
            break;
        case ICAL_YEARLY_RECURRENCE:
            simple = simple && days.empty() && rule.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX;
            text = (n > 1 ? every + "年的"_gbk : "每年"_gbk) + std::to_string(info.firstStart.date().month()) +
                   "月"_gbk + std::to_string(info.firstStart.date().day()) + "日"_gbk;
            break;
        default: simple = false; break;
    }
    if (!simple) text = "按规则 "_gbk + info.rrule;
    if (rule.count > 0) text += "，共 "_gbk + std::to_string(rule.count) + " 次"_gbk;
    else if (!icaltime_is_null_time(rule.until)) {
        QDate until(rule.until.year, rule.until.month, rule.until.day);
        if (!rule.until.is_date && icaltime_is_utc(rule.until))  // the day it is in the series' zone
            until = QDateTime(until, QTime(rule.until.hour, rule.until.minute, rule.until.second), QTimeZone::utc())
                        .toTimeZone(zoneOf(info.timeZone))
                        .date();
        text += "，到 "_gbk + storedDate(until);
    }
    else text += "，不结束"_gbk;
    if (info.cut == Cut::Horizon && info.horizon.isValid())
        text += "（已排到 "_gbk + storedDate(info.horizon.date()) + "）"_gbk;
    else if (info.cut == Cut::Limit)
        text += "（只排了前 "_gbk + std::to_string(kMaxEntries) + " 次）"_gbk;
    return text;
}

namespace {

struct Member {
    long long entryId;
    QDateTime original;
    bool changed;
};

bool membersInScope(MYSQL* connection, const SeriesInfo& info, long long entryId, Scope scope,
                    std::vector<Member>* members, std::string* error) {
    std::string statement = "SELECT entry_id, original_start, changed FROM host_entry_series_entries WHERE series_id = " +
                            std::to_string(info.seriesId) + " AND entry_id IS NOT NULL";
    if (scope == Scope::One) statement += " AND entry_id = " + std::to_string(entryId);
    else if (scope == Scope::Following) statement += " AND original_start >= " + sqlDateTime(info.original);
    statement += " ORDER BY original_start";
    std::vector<std::vector<std::string>> found;
    if (!rows(connection, statement, &found, error)) return false;
    members->clear();
    for (const auto& r : found) members->push_back({std::stoll(r[0]), readDateTime(r[1]), r[2] != "0"});
    return true;
}

std::string idList(const std::vector<Member>& members) {
    std::string ids;
    for (const Member& m : members) ids += (ids.empty() ? "" : ",") + std::to_string(m.entryId);
    return ids;
}

// The dates of the rows of a series, read for moving them.
bool datesOf(MYSQL* connection, const std::vector<Member>& members, std::vector<std::pair<long long, QDate>>* dates,
             std::string* error) {
    std::vector<std::vector<std::string>> found;
    if (!rows(connection, "SELECT `id`, `日志日期` FROM zg_rc WHERE `id` IN ("_gbk + idList(members) + ")", &found,
              error))
        return false;
    for (const auto& r : found) {
        dates->push_back({std::stoll(r[0]), forms::readQDate(r[1])});
    }
    return true;
}

// The UTC UNTIL of a rule that ends just before `original` (wall time in the zone).
std::string endedBefore(const std::string& rrule, const QDateTime& original, const std::string& timeZone) {
    if (rrule.empty()) return rrule;  // dates alone: the rows deleted are the end
    std::string kept;
    std::size_t from = 0;
    while (from <= rrule.size()) {
        std::size_t to = rrule.find(';', from);
        if (to == std::string::npos) to = rrule.size();
        const std::string part = rrule.substr(from, to - from);
        if (!part.empty() && part.rfind("COUNT=", 0) != 0 && part.rfind("UNTIL=", 0) != 0)
            kept += (kept.empty() ? "" : ";") + part;
        from = to + 1;
    }
    const QDateTime utc = QDateTime(original.date(), original.time(), zoneOf(timeZone)).addSecs(-1).toUTC();
    return kept + ";UNTIL=" + utc.toString("yyyyMMdd'T'HHmmss'Z'").toStdString();
}

// Opens the transaction of a change or a delete and reads the entry's series:
// false, with nothing left open, when either fails or the entry is in none.
bool beginOnSeries(MYSQL* connection, long long entryId, SeriesInfo* info, std::string* error) {
    if (!begin(connection, error)) return false;
    if (!findSeries(connection, entryId, info, error)) {
        rollback(connection);
        return false;
    }
    if (!info->found) {
        *error = "该日程不属于任何系列。"_gbk;
        rollback(connection);
        return false;
    }
    return true;
}

// A failure inside that transaction: rolled back, no rows.
ChangeResult abandoned(MYSQL* connection, ChangeResult& out) {
    rollback(connection);
    out.rows = 0;
    out.entryIds.clear();
    return out;
}

}  // namespace

ChangeResult changeSeries(MYSQL* connection, const std::string& operatorNumber, long long entryId, Scope scope,
                          const Change& change, const QDate& lastDate) {
    ChangeResult out;
    SeriesInfo info;
    if (!connection) {
        out.error = "没有数据库连接。"_gbk;
        return out;
    }
    if (!change.date.isValid() || !change.start.isValid() || !change.end.isValid()) {
        out.error = "日期或时间无效。"_gbk;
        return out;
    }
    if (!beginOnSeries(connection, entryId, &info, &out.error)) return out;
    auto fail = [&] { return abandoned(connection, out); };
    if (info.kind == Kind::Span) {
        // Written again as a whole, in place of the old rows.
        std::vector<Member> members;
        if (!membersInScope(connection, info, entryId, Scope::Whole, &members, &out.error)) return fail();
        std::vector<std::vector<std::string>> staff;
        if (!rows(connection, "SELECT staff_number FROM host_entry_series WHERE series_id = " + std::to_string(info.seriesId),
                  &staff, &out.error) ||
            staff.empty())
            return fail();
        Plan plan;
        plan.staffNumber = staff[0][0];
        plan.fields = change.fields;
        if (!planSpan(QDateTime(change.date, change.start), QDateTime(lastDate, change.end), info.timeZone,
                      oa::clock::now(), &plan, &out.error))
            return fail();
        const std::string deletion = "delete from `zg_rc` where `id` in (" + idList(members) + ")";
        if (!members.empty() && !run(connection, deletion, &out.error)) return fail();
        if (!run(connection, "DELETE FROM host_entry_series_entries WHERE series_id = " + std::to_string(info.seriesId),
                 &out.error) ||
            !run(connection, "DELETE FROM host_entry_series WHERE series_id = " + std::to_string(info.seriesId),
                 &out.error) ||
            !logChange(connection, operatorNumber, kDeleteLogCode, {deletion}, &out.error))
            return fail();
        WriteResult written;
        if (!writeRows(connection, operatorNumber, plan, &written)) {
            out.error = written.error;
            return fail();
        }
        if (!commit(connection, &out.error)) return fail();
        out.ok = true;
        out.rows = static_cast<int>(written.entryIds.size());
        out.entryIds = written.entryIds;
        return out;
    }

    std::vector<Member> members;
    if (!membersInScope(connection, info, entryId, scope, &members, &out.error)) return fail();
    // Exceptions keep their own changes; the entry edited is always changed.
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [&](const Member& m) { return m.changed && m.entryId != entryId; }),
                  members.end());
    std::vector<std::pair<long long, QDate>> dates;
    if (!members.empty() && !datesOf(connection, members, &dates, &out.error)) return fail();
    QDate ownDate;
    for (const auto& [id, date] : dates)
        if (id == entryId) ownDate = date;
    const qint64 shift = ownDate.isValid() ? ownDate.daysTo(change.date) : 0;
    const EntryFields& f = change.fields;
    const std::string values = "`开始时间`='"_gbk + storedTime(change.start) + "',`结束时间`='"_gbk +
                               storedTime(change.end) + "',`事务类型`="_gbk + quoted(connection, f.kind) +
                               ",`日志标题`="_gbk + quoted(connection, f.title) + ",`日志内容`="_gbk +
                               quoted(connection, f.content) + ",`是否提醒`="_gbk + quoted(connection, f.remind) +
                               ",`是否关注`="_gbk + quoted(connection, f.attention);
    std::vector<std::string> statements;
    if (shift == 0) {
        statements.push_back("update `zg_rc` set "_gbk + values + " where `id` in (" + idList(members) + ")");
    } else {
        for (const auto& [id, date] : dates) {
            // A row whose date cannot be read keeps it: no date is made up for it.
            const QDate moved = id == entryId ? change.date : date.isValid() ? date.addDays(shift) : date;
            const std::string dateValue =
                moved.isValid() ? "`日志日期`='"_gbk + storedDate(moved) + "'," : std::string();
            statements.push_back("update `zg_rc` set "_gbk + dateValue + values + " where `id`=" + std::to_string(id));
        }
    }
    if (!members.empty())
        for (const std::string& s : statements)
            if (!run(connection, s, &out.error)) return fail();
    if (scope == Scope::One &&
        !run(connection, "UPDATE host_entry_series_entries SET changed = 1 WHERE entry_id = " + std::to_string(entryId),
             &out.error))
        return fail();
    if (!logChange(connection, operatorNumber, kUpdateLogCode, members.empty() ? std::vector<std::string>() : statements,
                   &out.error) ||
        !commit(connection, &out.error))
        return fail();
    out.ok = true;
    out.rows = static_cast<int>(members.size());
    for (const Member& m : members) out.entryIds.push_back(m.entryId);
    return out;
}

ChangeResult deleteSeries(MYSQL* connection, const std::string& operatorNumber, long long entryId, Scope scope) {
    ChangeResult out;
    SeriesInfo info;
    if (!connection) {
        out.error = "没有数据库连接。"_gbk;
        return out;
    }
    if (!beginOnSeries(connection, entryId, &info, &out.error)) return out;
    auto fail = [&] { return abandoned(connection, out); };
    if (info.kind == Kind::Span) scope = Scope::Whole;
    std::vector<Member> members;
    if (!membersInScope(connection, info, entryId, scope, &members, &out.error)) return fail();
    const std::string series = std::to_string(info.seriesId);
    const std::string deletion = "delete from `zg_rc` where `id` in (" + idList(members) + ")";
    if (!members.empty() && !run(connection, deletion, &out.error)) return fail();
    bool ok = true;
    switch (scope) {
        case Scope::One:
            ok = run(connection, "UPDATE host_entry_series_entries SET entry_id = NULL WHERE entry_id = " +
                                     std::to_string(entryId), &out.error);
            break;
        case Scope::Following:
            ok = run(connection,
                     "DELETE FROM host_entry_series_entries WHERE series_id = " + series +
                         " AND original_start >= " + sqlDateTime(info.original),
                     &out.error) &&
                 run(connection,
                     "UPDATE host_entry_series SET cut = 0, horizon = NULL, rrule = " +
                         quoted(connection, endedBefore(info.rrule, info.original, info.timeZone)) +
                         " WHERE series_id = " + series,
                     &out.error);
            break;
        case Scope::Whole:
            ok = run(connection, "DELETE FROM host_entry_series_entries WHERE series_id = " + series, &out.error) &&
                 run(connection, "DELETE FROM host_entry_series WHERE series_id = " + series, &out.error);
            break;
    }
    if (!ok || !logChange(connection, operatorNumber, kDeleteLogCode,
                          members.empty() ? std::vector<std::string>() : std::vector<std::string>{deletion},
                          &out.error) ||
        !commit(connection, &out.error))
        return fail();
    out.ok = true;
    out.rows = static_cast<int>(members.size());
    for (const Member& m : members) out.entryIds.push_back(m.entryId);
    return out;
}

}  // namespace series
