/*
 * Runs whole exports and imports and words their outcome for the user. Both exports check the
 * path's format, read the entries and hand them to written(), which adds the series and writes the
 * file. An import checks the staff member and the file first, then lets importEvents pull events
 * from a ReadAhead, whose thread parses while the calling thread works on the database. An Outcome
 * starts as not ok, so an early return reports failure with whatever message was set.
 */
#include "hostapp/exchange/exchange.h"

#include "hostapp/exchange/ical_reader.h"
#include "hostapp/exchange/schedule_store.h"
#include "hostapp/exchange/writers.h"
#include "platform/text/gbk.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

using namespace gbk::literals;

namespace exchange {
namespace {

// For messages only: the path in the local 8-bit encoding becomes GBK like the text around it.
// Files are opened with the path as given.
std::string shownPath(const std::string& path) { return gbk::fromQString(QString::fromLocal8Bit(path.c_str())); }

Outcome written(const std::string& path, const EntryReading& reading, const std::string& calendarName,
                MYSQL* connection, const std::string* staffNumber) {
    Outcome outcome;
    WriteRequest request;
    request.path = path;
    request.format = formatOfPath(path);
    request.calendarName = calendarName;
    // The request keeps only a pointer to this, so it has to live until writeEntries has returned.
    SeriesOfEntries series;
    if (!seriesOfEntries(connection, reading.entries, staffNumber, &series, &outcome.message)) return outcome;
    request.series = &series;
    // Only the iCalendar format needs the database's id; the other formats do not ask for it.
    if (request.format == Format::Ics && !databaseId(connection, &request.databaseId, &outcome.message)) return outcome;
    const WriteResult result = writeEntries(request, reading.entries);
    if (!result.ok) {
        outcome.message = result.error;
        return outcome;
    }
    outcome.ok = true;
    outcome.count = result.written;
    outcome.message = "导出 "_gbk + std::to_string(result.written) + " 条日程到 "_gbk + shownPath(path);
    // The counts that follow are added only when above zero. Undated entries were left out of the
    // file; the other two kinds were written in a reduced form.
    if (result.undated > 0)
        outcome.message += "，"_gbk + std::to_string(result.undated) + " 条日期无法识别，未写入"_gbk;
    if (result.allDay > 0)
        outcome.message += "，"_gbk + std::to_string(result.allDay) + " 条开始时间无法识别，按全天写入"_gbk;
    if (result.withoutEnd > 0)
        outcome.message +=
            "，"_gbk + std::to_string(result.withoutEnd) + " 条结束时间无法识别或早于开始，未写结束时间"_gbk;
    outcome.message += "。"_gbk;
    return outcome;
}

// Reads a calendar's events on a thread of its own, some chunks ahead of the
// import, so that libical's parsing and the text conversions overlap with the
// server's work on the rows sent before. At most kChunks chunks wait.
class ReadAhead {
public:
    // `events` is not owned and must outlive this object. From here on only the new thread may
    // touch it; the caller gets events, error and counts through next() and counts().
    explicit ReadAhead(CalendarEvents* events) : events_(events), thread_([this] { read(); }) {}
    ~ReadAhead() {
        {
            // Set under the mutex, so that read() cannot test stop_ and then miss the wake-up
            // before it sleeps. Without the stop, a reader waiting on a full queue would never end
            // and join() would hang.
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // As CalendarEvents::next, with its error.
    bool next(ImportedEvent* event, std::string* error) {
        // Only the calling thread uses current_ and taken_, so events within a chunk are handed
        // out without locking. Both start empty, so the first call waits for a chunk.
        if (taken_ == current_.size()) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty() || done_; });
            // Chunks still waiting are handed out before the end is reported. False with an empty
            // error is the normal end of the calendar.
            if (ready_.empty()) {
                *error = error_;
                return false;
            }
            current_ = std::move(ready_.front());
            ready_.pop_front();
            taken_ = 0;
            lock.unlock();
            // Wakes read(), which may be waiting for room in the queue.
            changed_.notify_all();
        }
        *event = std::move(current_[taken_++]);
        return true;
    }

    // What was skipped or changed; complete once next() has said false.
    ReadingCounts counts() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return counts_;
    }

private:
    // Up to 8000 events wait in the queue, besides the chunk being filled and the one being handed
    // out.
    static constexpr std::size_t kChunkEvents = 200, kChunks = 40;

    void read() {
        std::string error;
        try {
            bool more = true;
            while (more) {
                // Filled without the lock, so parsing does not hold up next(). With 450 events the
                // chunks hold 200, 200 and 50, and the third ends the loop.
                std::vector<ImportedEvent> chunk;
                chunk.reserve(kChunkEvents);
                ImportedEvent event;
                while (chunk.size() < kChunkEvents && (more = events_->next(&event))) chunk.push_back(std::move(event));
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return ready_.size() < kChunks || stop_; });
                if (stop_) return;
                // An empty chunk must not be queued, because next() takes the first event of a
                // chunk unchecked. It arises when the count is a multiple of 200: with 400 events
                // the third chunk is empty.
                if (!chunk.empty()) ready_.push_back(std::move(chunk));
                // Under the same lock as the push, so that next() cannot see done_ before the last
                // chunk is in the queue.
                if (!more) {
                    error_ = events_->error();
                    counts_ = events_->counts();
                    done_ = true;
                }
                lock.unlock();
                changed_.notify_all();
            }
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the program, so it is passed on
            // as the error of next(). Clearing the queue makes next() report it as soon as the
            // current chunk is used up.
            const std::lock_guard<std::mutex> lock(mutex_);
            error_ = "读取日历时出错："_gbk + e.what();
            done_ = true;
            ready_.clear();
        }
        changed_.notify_all();
    }

    CalendarEvents* events_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<ImportedEvent>> ready_;  // guarded by mutex_, as are the next three
    bool done_ = false, stop_ = false;
    std::string error_;
    ReadingCounts counts_;
    std::vector<ImportedEvent> current_;  // the caller's
    std::size_t taken_ = 0;
    std::thread thread_;  // last: it starts when all else is there
};

}  // namespace

Outcome exportStaffEntries(MYSQL* connection, const std::string& path, const std::string& staffNumber, int year,
                           int month) {
    Outcome outcome;
    if (formatOfPath(path) == Format::Unknown) {
        outcome.message = unknownFormatMessage(path);
        return outcome;
    }
    bool exists = false;
    std::string name;
    if (!findStaff(connection, staffNumber, &exists, &name, &outcome.message)) return outcome;
    if (!exists) {
        outcome.message = "没有员工编号为 "_gbk + staffNumber + " 的职工。"_gbk;
        return outcome;
    }
    EntryReading entries;
    if (!entriesOfStaff(connection, staffNumber, year, month, &entries, &outcome.message)) return outcome;
    // The calendar's name carries the period, such as "2026年1月" after the staff member's name. The
    // month counts only together with a year.
    if (year > 0) name += " "_gbk + std::to_string(year) + "年"_gbk + (month > 0 ? std::to_string(month) + "月"_gbk : "");
    return written(path, entries, name, connection, &staffNumber);
}

Outcome exportEntries(MYSQL* connection, const std::string& path, const std::vector<long long>& ids,
                      const std::string& calendarName) {
    Outcome outcome;
    if (formatOfPath(path) == Format::Unknown) {
        outcome.message = unknownFormatMessage(path);
        return outcome;
    }
    EntryReading entries;
    if (!entriesByIds(connection, ids, &entries, &outcome.message)) return outcome;
    return written(path, entries, calendarName, connection, nullptr);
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
    // The file is read as it is imported, one event after the other.
    CalendarEvents events(path, CalendarEvents::FromFile{});
    // The constructor has already checked the structure of the whole file, so a malformed one is
    // turned down before any event goes to the database.
    if (!events.error().empty()) {
        outcome.message = "无法导入 "_gbk + shownPath(path) + "："_gbk + events.error() + "没有导入任何日程。"_gbk;
        return outcome;
    }
    // Declared after `events`, so it is destroyed first: on each return below, its thread has
    // ended before the reader goes.
    ReadAhead ahead(&events);
    const ImportResult result = importEvents(connection, operatorNumber, staffNumber,
                                             [&](ImportedEvent* event, std::string* error) { return ahead.next(event, error); });
    // Has to come before the general failure below, whose messages say that nothing was imported.
    if (!result.ok && result.outcomeUnknown) {
        // Never "nothing imported" for an import that may have been saved.
        outcome.message = "无法确定导入的 "_gbk + std::to_string(result.added) + " 条日程是否已经保存："_gbk +
                          result.error + "。请检查这个职工的日程后再决定是否重新导入。"_gbk;
        return outcome;
    }
    if (!result.ok) {
        outcome.message = result.unreadable
                              ? "无法导入 "_gbk + shownPath(path) + "："_gbk + result.error + "没有导入任何日程。"_gbk
                              : "导入失败，没有导入任何日程："_gbk + result.error;
        return outcome;
    }
    // Complete only because a successful import has read to the end; the counts are copied when
    // the reading finishes.
    const ReadingCounts reading = ahead.counts();
    // A series refused for its rule counts as one here, however many entries it would have given.
    const int skipped = result.alreadyImported + reading.badRules + reading.withoutStart;
    // "导入 N 条日程", or with series "导入 3 个重复日程共 64 条日程，" and the rest.
    std::string text = "导入 "_gbk;
    // What belongs to neither a series nor a span. With 70 added, 64 of them from 3 series, the
    // text reads "导入 3 个重复日程共 64 条日程，另 6 条日程".
    const int single = result.added - result.seriesEntries - result.spanEntries;
    if (result.series == 0 && result.spans == 0) {
        text += std::to_string(result.added) + " 条日程"_gbk;
    } else {
        std::vector<std::string> parts;
        if (result.series)
            parts.push_back(std::to_string(result.series) + " 个重复日程共 "_gbk +
                            std::to_string(result.seriesEntries) + " 条日程"_gbk);
        if (result.spans)
            parts.push_back(std::to_string(result.spans) + " 个多日日程共 "_gbk + std::to_string(result.spanEntries) +
                            " 条日程"_gbk);
        if (single) parts.push_back("另 "_gbk + std::to_string(single) + " 条日程"_gbk);
        for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "，"_gbk : std::string()) + parts[i];
    }
    text += "，跳过 "_gbk + std::to_string(skipped) + " 条"_gbk;
    std::vector<std::string> reasons;
    if (result.alreadyImported) reasons.push_back("已导入过或已在日程中 "_gbk + std::to_string(result.alreadyImported) + " 条"_gbk);
    // The count may cover several events, but the reason shown is the first one met.
    if (reading.badRules)
        reasons.push_back("重复规则无法展开 "_gbk + std::to_string(reading.badRules) + " 条（"_gbk +
                          reading.badRuleReason + "）"_gbk);
    if (reading.withoutStart) reasons.push_back("没有可用的开始时间 "_gbk + std::to_string(reading.withoutStart) + " 条"_gbk);
    // A colon opens the list and commas divide it; with nothing skipped the text ends at "跳过 0
    // 条。".
    for (std::size_t i = 0; i < reasons.size(); ++i) text += (i == 0 ? "："_gbk : "，"_gbk) + reasons[i];
    text += "。"_gbk;
    if (result.cutAtHorizon) text += std::to_string(result.cutAtHorizon) + " 个不结束的重复日程只排到后年年底。"_gbk;
    if (result.cutAtLimit)
        text += std::to_string(result.cutAtLimit) + " 个重复日程只排了前 "_gbk + std::to_string(series::kMaxEntries) +
                " 次。"_gbk;
    // This and the notes after it tell what was changed or left out within events, so they do not
    // add to the skipped count.
    if (reading.unknownZone)
        text += "时区未知，按本机时间导入 "_gbk + std::to_string(reading.unknownZone) + " 条。"_gbk;
    if (reading.replacedCharacters)
        text += std::to_string(reading.replacedCharacters) + " 个字符无法用 GBK 保存，已换成“?”。"_gbk;
    if (reading.cutTexts) text += std::to_string(reading.cutTexts) + " 段标题或内容超长，已截短。"_gbk;
    if (!reading.droppedProperties.empty()) {
        text += "未导入的属性："_gbk;
        bool first = true;
        for (const auto& [name, count] : reading.droppedProperties) {
            if (!first) text += "，"_gbk;
            first = false;
            text += gbk::fromUtf8(name) + " " + std::to_string(count);
        }
        text += "。"_gbk;
    }
    // After the summary, so that the line still begins as scripts read it.
    if (result.commitAnswerLost) text += "提交时连接中断，现已恢复；导入已经保存。"_gbk;
    outcome.ok = true;
    // Entries, not events: a series of 64 occurrences counts as 64.
    outcome.count = result.added;
    outcome.message = text;
    return outcome;
}

}  // namespace exchange
