#include "hostapp/exchange/exchange.h"

#include "hostapp/exchange/ical_reader.h"
#include "hostapp/exchange/schedule_store.h"
#include "hostapp/exchange/writers.h"
#include "platform/text/gbk.h"

#include <QString>

using namespace gbk::literals;

namespace exchange {
namespace {

std::string shownPath(const std::string& path) { return gbk::fromQString(QString::fromLocal8Bit(path.c_str())); }

Outcome written(const std::string& path, const std::vector<Entry>& entries, const std::string& calendarName,
                MYSQL* connection) {
    Outcome outcome;
    WriteRequest request;
    request.path = path;
    request.format = formatOfPath(path);
    request.calendarName = calendarName;
    if (request.format == Format::Ics && !databaseId(connection, &request.databaseId, &outcome.message)) return outcome;
    const WriteResult result = writeEntries(request, entries);
    if (!result.ok) {
        outcome.message = result.error;
        return outcome;
    }
    outcome.ok = true;
    outcome.count = result.written;
    outcome.message = "导出 "_gbk + std::to_string(result.written) + " 条日程到 "_gbk + shownPath(path);
    if (result.undated > 0)
        outcome.message += "，"_gbk + std::to_string(result.undated) + " 条日期无法识别，未写入"_gbk;
    outcome.message += "。"_gbk;
    return outcome;
}

}  // namespace

Outcome exportStaffEntries(MYSQL* connection, const std::string& path, const std::string& staffNumber, int year,
                           int month) {
    Outcome outcome;
    if (formatOfPath(path) == Format::Unknown) {
        outcome.message = "不认识的文件类型（应为 .csv、.xlsx 或 .ics）："_gbk + shownPath(path);
        return outcome;
    }
    bool exists = false;
    if (!staffExists(connection, staffNumber, &exists, &outcome.message)) return outcome;
    if (!exists) {
        outcome.message = "没有员工编号为 "_gbk + staffNumber + " 的职工。"_gbk;
        return outcome;
    }
    std::vector<Entry> entries;
    if (!entriesOfStaff(connection, staffNumber, year, month, &entries, &outcome.message)) return outcome;
    std::string name = staffName(connection, staffNumber);
    if (year > 0) name += " "_gbk + std::to_string(year) + "年"_gbk + (month > 0 ? std::to_string(month) + "月"_gbk : "");
    return written(path, entries, name, connection);
}

Outcome exportEntries(MYSQL* connection, const std::string& path, const std::vector<long long>& ids,
                      const std::string& calendarName) {
    Outcome outcome;
    if (formatOfPath(path) == Format::Unknown) {
        outcome.message = "不认识的文件类型（应为 .csv、.xlsx 或 .ics）："_gbk + shownPath(path);
        return outcome;
    }
    std::vector<Entry> entries;
    if (!entriesByIds(connection, ids, &entries, &outcome.message)) return outcome;
    return written(path, entries, calendarName, connection);
}

Outcome importCalendar(MYSQL* connection, const std::string& path, const std::string& operatorNumber,
                       const std::string& staffNumber) {
    Outcome outcome;
    bool exists = false;
    if (!staffExists(connection, staffNumber, &exists, &outcome.message)) return outcome;
    if (!exists) {
        outcome.message = "没有员工编号为 "_gbk + staffNumber + " 的职工。"_gbk;
        return outcome;
    }
    const CalendarReading reading = readCalendarFile(path);
    if (!reading.ok) {
        outcome.message = "无法导入 "_gbk + shownPath(path) + "："_gbk + reading.error + "没有导入任何日程。"_gbk;
        return outcome;
    }
    const ImportResult result = importEvents(connection, operatorNumber, staffNumber, reading.events);
    if (!result.ok && result.outcomeUnknown) {
        // Never "nothing imported" for an import that may have been saved.
        outcome.message = "无法确定导入的 "_gbk + std::to_string(result.added) + " 条日程是否已经保存："_gbk +
                          result.error + "。请检查这个职工的日程后再决定是否重新导入。"_gbk;
        return outcome;
    }
    if (!result.ok) {
        outcome.message = "导入失败，没有导入任何日程："_gbk + result.error;
        return outcome;
    }
    const int skipped = result.alreadyImported + reading.recurring + reading.withoutStart;
    std::string text = "导入 "_gbk + std::to_string(result.added) + " 条日程，跳过 "_gbk + std::to_string(skipped) + " 条"_gbk;
    std::vector<std::string> reasons;
    if (result.alreadyImported) reasons.push_back("已导入过或已在日程中 "_gbk + std::to_string(result.alreadyImported) + " 条"_gbk);
    if (reading.recurring) reasons.push_back("重复日程 "_gbk + std::to_string(reading.recurring) + " 条（不展开）"_gbk);
    if (reading.withoutStart) reasons.push_back("没有可用的开始时间 "_gbk + std::to_string(reading.withoutStart) + " 条"_gbk);
    for (std::size_t i = 0; i < reasons.size(); ++i) text += (i == 0 ? "："_gbk : "，"_gbk) + reasons[i];
    text += "。"_gbk;
    if (reading.replacedCharacters)
        text += std::to_string(reading.replacedCharacters) + " 个字符无法用 GBK 保存，已换成“?”。"_gbk;
    if (reading.cutTexts) text += std::to_string(reading.cutTexts) + " 段标题或内容超长，已截短。"_gbk;
    if (result.commitAnswerLost) text = "提交时连接中断，现已恢复；导入已经保存。"_gbk + text;
    outcome.ok = true;
    outcome.count = result.added;
    outcome.message = text;
    return outcome;
}

}  // namespace exchange
