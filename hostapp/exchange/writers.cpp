#include "hostapp/exchange/writers.h"

#include "hostapp/services/support/standard_scheme.h"
#include "platform/text/gbk.h"

#include <libical/ical.h>
#include <xlsxwriter.h>

#include <QTimeZone>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace gbk::literals;

namespace exchange {
namespace {

// The reminder's lead before the start, as the host's reminders use it.
constexpr int kReminderLeadMinutes = 5;

// The content column is not in the list; it gets the title's width and more.
constexpr int kContentWidth = 240;

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::string systemError(const std::string& what, const std::string& path) {
    return gbk::fromUtf8(what) + gbk::fromQString(QString::fromLocal8Bit(path.c_str())) + "："_gbk +
           gbk::fromQString(QString::fromLocal8Bit(std::strerror(errno)));
}

// A temporary file beside the target, renamed over it when complete and
// removed when not.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : target_(target), name_(target + ".XXXXXX") {
        fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
        if (fd_ < 0) name_.clear();
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty()) ::unlink(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool opened() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }
    // Hands the open descriptor over (to a FILE*); the name stays ours.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void closeDescriptor() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Flushes the written file to the disk, gives it the mode of the file it
    // replaces (or the usual one), and renames it over the target.
    bool commit(std::string* error) {
        const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            *error = systemError("无法写入文件 ", target_);
            if (fd >= 0) ::close(fd);
            return false;
        }
        struct stat existing {};
        mode_t mode;
        if (::stat(target_.c_str(), &existing) == 0) {
            mode = existing.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd, mode);
        ::close(fd);
        if (::rename(name_.c_str(), target_.c_str()) != 0) {
            *error = systemError("无法写入文件 ", target_);
            return false;
        }
        name_.clear();
        return true;
    }

private:
    std::string target_;
    std::string name_;
    int fd_ = -1;
};

std::string utf8(const std::string& gbkText) { return gbk::toUtf8(gbkText); }

// ---------------------------------------------------------------- CSV
bool writeCsv(std::FILE* out, const std::vector<Entry>& entries) {
    std::string line = "\xEF\xBB\xBF";
    bool first = true;
    for (const Column& column : columns()) {
        if (!first) line += ',';
        first = false;
        line += csvField(column.title);
    }
    line += "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return false;
    // The rows are put together in GBK and converted a block at a time: the
    // characters that quoting and neutralising look at are ASCII, which GBK
    // keeps as single bytes and never uses inside a double-byte character.
    const std::string yes = ","_gbk + "真"_gbk, no = ","_gbk + "假"_gbk;
    std::string block;
    const auto flush = [&] {
        const std::string converted = utf8(block);
        block.clear();
        return std::fwrite(converted.data(), 1, converted.size(), out) == converted.size();
    };
    for (const Entry& e : entries) {
        block += std::to_string(e.id);
        for (const std::string* field : {&e.storedDate, &e.start, &e.end}) {
            block += ',';
            block += csvField(*field);
        }
        block += ',';
        block += csvField(kindName(e.kind));
        block += ',';
        block += csvField(e.title);
        block += ',';
        block += csvField(e.content);
        block += e.remind ? yes : no;
        block += e.attention ? yes : no;
        block += "\r\n";
        if (block.size() >= (1u << 18) && !flush()) return false;
    }
    if (!block.empty() && !flush()) return false;
    return std::fflush(out) == 0;
}

// ---------------------------------------------------------------- Excel
WriteResult writeXlsx(const std::string& path, TemporaryFile& temporary, const std::vector<Entry>& entries) {
    WriteResult result;
    temporary.closeDescriptor();  // libxlsxwriter writes the file by its name
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go out as they are written
    lxw_workbook* book = workbook_new_opt(temporary.name().c_str(), &options);
    if (!book) {
        result.error = systemError("无法写入文件 ", path);
        return result;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, "日程");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* time = workbook_add_format(book);
    format_set_num_format(time, "hh:mm");
    lxw_format* wrapped = workbook_add_format(book);
    format_set_text_wrap(wrapped);
    format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);

    const std::vector<Column>& cols = columns();
    for (std::size_t c = 0; c < cols.size(); ++c)
        // About 7 pixels make one character width of the default font.
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), cols[c].listWidth / 7.0,
                             c == 6 ? wrapped : nullptr);
    for (std::size_t c = 0; c < cols.size(); ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), cols[c].title, bold);

    lxw_row_t row = 1;
    for (const Entry& e : entries) {
        worksheet_write_number(sheet, row, 0, static_cast<double>(e.id), nullptr);
        if (e.hasDate()) {
            lxw_datetime day{e.year, e.month, e.day, 0, 0, 0};
            worksheet_write_datetime(sheet, row, 1, &day, date);
        } else {
            worksheet_write_string(sheet, row, 1, utf8(e.storedDate).c_str(), nullptr);
        }
        lxw_col_t column = 2;
        for (const std::string* stored : {&e.start, &e.end}) {
            const int minutes = minutesOf(*stored);
            if (minutes >= 0) {
                lxw_datetime at{0, 0, 0, minutes / 60, minutes % 60, 0};
                worksheet_write_datetime(sheet, row, column, &at, time);
            } else {
                worksheet_write_string(sheet, row, column, utf8(*stored).c_str(), nullptr);
            }
            ++column;
        }
        worksheet_write_string(sheet, row, 4, utf8(kindName(e.kind)).c_str(), nullptr);
        worksheet_write_string(sheet, row, 5, utf8(e.title).c_str(), nullptr);
        worksheet_write_string(sheet, row, 6, utf8(e.content).c_str(), wrapped);
        worksheet_write_string(sheet, row, 7, e.remind ? "真" : "假", nullptr);
        worksheet_write_string(sheet, row, 8, e.attention ? "真" : "假", nullptr);
        ++row;
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, row > 1 ? row - 1 : 1, static_cast<lxw_col_t>(cols.size() - 1));
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        result.error = gbk::fromUtf8("无法写入 Excel 文件 ") + gbk::fromQString(QString::fromLocal8Bit(path.c_str())) +
                       "："_gbk + gbk::fromUtf8(lxw_strerror(closed));
        return result;
    }
    result.ok = true;
    result.written = static_cast<int>(entries.size());
    return result;
}

// ---------------------------------------------------------------- iCalendar
struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

bool writeText(std::FILE* out, const char* text) {
    const std::size_t n = std::strlen(text);
    return std::fwrite(text, 1, n, out) == n;
}

// Writes a component as iCalendar text (folded, CRLF line ends).
bool writeComponent(std::FILE* out, icalcomponent* component) {
    char* text = icalcomponent_as_ical_string_r(component);
    if (!text) return false;
    const bool ok = writeText(out, text);
    icalmemory_free_buffer(text);
    return ok;
}

// The zone's VTIMEZONE with the zone's plain name as its TZID; nullptr when
// libical does not know the zone.
Component timezoneComponent(const std::string& zoneName) {
    icaltimezone* zone = icaltimezone_get_builtin_timezone(zoneName.c_str());
    if (!zone) return nullptr;
    icalcomponent* definition = icaltimezone_get_component(zone);
    if (!definition) return nullptr;
    Component copy(icalcomponent_new_clone(definition));
    if (icalproperty* tzid = icalcomponent_get_first_property(copy.get(), ICAL_TZID_PROPERTY))
        icalproperty_set_tzid(tzid, zoneName.c_str());
    return copy;
}

icalproperty* localTime(icalproperty* property, const icaltimetype& value, const std::string& zoneName) {
    (void)value;
    icalproperty_add_parameter(property, icalparameter_new_tzid(zoneName.c_str()));
    return property;
}

bool writeIcs(std::FILE* out, const WriteRequest& request, const std::vector<Entry>& entries, WriteResult* result) {
    const std::string zoneName = systemZoneName();
    Component zone = timezoneComponent(zoneName);
    std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//oa-host//008_02//ZH\r\nCALSCALE:GREGORIAN\r\n";
    if (!request.calendarName.empty()) {
        Component holder(icalcomponent_new(ICAL_X_COMPONENT));
        icalproperty* name = icalproperty_new_x(utf8(request.calendarName).c_str());
        icalproperty_set_x_name(name, "X-WR-CALNAME");
        icalcomponent_add_property(holder.get(), name);
        char* text = icalproperty_as_ical_string_r(name);
        head += text;
        icalmemory_free_buffer(text);
    }
    if (zone) head += "X-WR-TIMEZONE:" + zoneName + "\r\n";
    if (!writeText(out, head.c_str())) return false;
    if (zone && !writeComponent(out, zone.get())) return false;

    const icaltimetype stamp = icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    icaltimezone* local = zone ? icaltimezone_get_builtin_timezone(zoneName.c_str()) : utc;
    for (const Entry& e : entries) {
        if (!e.hasDate()) {
            ++result->undated;
            continue;
        }
        int startMinutes = minutesOf(e.start);
        int endMinutes = minutesOf(e.end);
        if (startMinutes < 0) startMinutes = 0;
        if (endMinutes < startMinutes) endMinutes = startMinutes;
        icaltimetype start = icaltime_null_time();
        start.year = e.year;
        start.month = e.month;
        start.day = e.day;
        start.hour = startMinutes / 60;
        start.minute = startMinutes % 60;
        icaltimetype end = start;
        end.hour = endMinutes / 60;
        end.minute = endMinutes % 60;

        Component event(icalcomponent_new_vevent());
        icalcomponent_add_property(event.get(), icalproperty_new_uid(uidOf(e.id, request.databaseId).c_str()));
        icalcomponent_add_property(event.get(), icalproperty_new_dtstamp(stamp));
        if (zone) {
            start.zone = local;
            end.zone = local;
            icalcomponent_add_property(event.get(), localTime(icalproperty_new_dtstart(start), start, zoneName));
            icalcomponent_add_property(event.get(), localTime(icalproperty_new_dtend(end), end, zoneName));
        } else {
            // A zone libical does not know: the same instants in UTC.
            const QTimeZone system = QTimeZone::systemTimeZone();
            for (icaltimetype* t : {&start, &end}) {
                const QDateTime at(QDate(t->year, t->month, t->day), QTime(t->hour, t->minute), system);
                const QDateTime u = at.toUTC();
                *t = icaltime_null_time();
                t->year = u.date().year();
                t->month = u.date().month();
                t->day = u.date().day();
                t->hour = u.time().hour();
                t->minute = u.time().minute();
                t->zone = utc;
            }
            icalcomponent_add_property(event.get(), icalproperty_new_dtstart(start));
            icalcomponent_add_property(event.get(), icalproperty_new_dtend(end));
        }
        icalcomponent_add_property(event.get(), icalproperty_new_summary(utf8(e.title).c_str()));
        if (!e.content.empty())
            icalcomponent_add_property(event.get(), icalproperty_new_description(utf8(e.content).c_str()));
        if (e.kind == "0" || e.kind == "1")
            icalcomponent_add_property(event.get(), icalproperty_new_categories(utf8(kindName(e.kind)).c_str()));
        // 关注 is the highest priority; an entry without it has none.
        if (e.attention) icalcomponent_add_property(event.get(), icalproperty_new_priority(1));
        if (e.remind) {
            icalcomponent* alarm = icalcomponent_new_valarm();
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icalcomponent_add_property(alarm, icalproperty_new_description(utf8(e.title).c_str()));
            icaltriggertype trigger{};
            trigger.time = icaltime_null_time();
            trigger.duration = icaldurationtype_from_int(-kReminderLeadMinutes * 60);
            icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
            icalcomponent_add_component(event.get(), alarm);
        }
        if (!writeComponent(out, event.get())) return false;
        ++result->written;
    }
    if (!writeText(out, "END:VCALENDAR\r\n")) return false;
    return std::fflush(out) == 0;
}

}  // namespace

Format formatOfPath(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if (extension == "csv") return Format::Csv;
    if (extension == "xlsx") return Format::Xlsx;
    if (extension == "ics") return Format::Ics;
    return Format::Unknown;
}

const std::vector<Column>& columns() {
    static const std::vector<Column> all = [] {
        std::vector<Column> list;
        for (const svc::StandardSchemeColumn& c : svc::kStandardSchemeColumns) {
            list.push_back({c.title, c.width});
            if (std::strcmp(c.field, "日志标题") == 0) list.push_back({"日程内容", kContentWidth});
        }
        return list;
    }();
    return all;
}

std::string csvField(const std::string& utf8Text) {
    std::string text = utf8Text;
    if (!text.empty() && std::strchr("=+-@\t\r", text.front())) text.insert(text.begin(), '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string uidOf(long long id, const std::string& databaseId) {
    return "zg_rc-" + std::to_string(id) + "@" + databaseId;
}

std::string systemZoneName() {
    std::string name;
    if (const char* tz = std::getenv("TZ"); tz && *tz) name = tz[0] == ':' ? tz + 1 : tz;
    if (name.empty() || name.find('/') == std::string::npos) {
        const QByteArray id = QTimeZone::systemTimeZoneId();
        if (!id.isEmpty()) name = id.toStdString();
    }
    if (name.empty() || name == "UTC" || name == "Universal" || name == "Zulu") name = "Etc/UTC";
    return name;
}

WriteResult writeEntries(const WriteRequest& request, const std::vector<Entry>& entries) {
    WriteResult result;
    if (request.format == Format::Unknown) {
        result.error = "不认识的文件类型（应为 .csv、.xlsx 或 .ics）："_gbk +
                       gbk::fromQString(QString::fromLocal8Bit(request.path.c_str()));
        return result;
    }
    TemporaryFile temporary(request.path);
    if (!temporary.opened()) {
        result.error = systemError("无法写入文件 ", request.path);
        return result;
    }
    if (request.format == Format::Xlsx) {
        result = writeXlsx(request.path, temporary, entries);
    } else {
        std::FILE* out = ::fdopen(temporary.release(), "wb");
        if (!out) {
            result.error = systemError("无法写入文件 ", request.path);
            return result;
        }
        std::setvbuf(out, nullptr, _IOFBF, 1 << 16);
        bool ok;
        if (request.format == Format::Csv) {
            ok = writeCsv(out, entries);
            result.written = static_cast<int>(entries.size());
        } else {
            ok = writeIcs(out, request, entries, &result);
        }
        const bool closed = std::fclose(out) == 0;
        if (!ok || !closed) {
            result = WriteResult{};
            result.error = systemError("无法写入文件 ", request.path);
            return result;
        }
        result.ok = true;
    }
    if (result.ok && !temporary.commit(&result.error)) result.ok = false;
    if (!result.ok) result.written = 0;
    return result;
}

}  // namespace exchange
