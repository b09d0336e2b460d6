#include "hostapp/exchange/writers.h"

#include "forms/stored_forms.h"
#include "hostapp/exchange/ical_component.h"
#include "hostapp/exchange/library_messages.h"
#include "hostapp/exchange/xlsx_sheet.h"
#include "hostapp/database/standard_scheme.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"

#include <libical/ical.h>
#include <xlsxwriter.h>

#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <tuple>
#include <utility>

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
    int descriptor() const { return fd_; }
    // Closes the descriptor (the file stays until commit); false when the
    // system reports that what was written did not reach the file.
    bool closeDescriptor() {
        const bool closed = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        return closed;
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

// The file's bytes, put together in one buffer and written to the
// descriptor in large pieces.
class Output {
public:
    explicit Output(int fd) : fd_(fd) { bytes.reserve(kPiece + kPiece / 4); }

    std::string bytes;

    // After each row: writes the buffer out once it has grown large enough.
    bool spill() { return bytes.size() < kPiece || flush(); }
    bool flush() {
        const char* data = bytes.data();
        std::size_t left = bytes.size();
        while (ok_ && left > 0) {
            const ssize_t n = ::write(fd_, data, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok_ = false;
                break;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        // Starts this piece on its way to the disk while the next is put
        // together; only a hint: the flush before the rename is what counts.
        if (ok_) ::sync_file_range(fd_, written_, off_t(bytes.size()), SYNC_FILE_RANGE_WRITE);
        written_ += off_t(bytes.size());
        bytes.clear();
        return ok_;
    }

private:
    static constexpr std::size_t kPiece = 1u << 18;
    int fd_;
    off_t written_ = 0;
    bool ok_ = true;
};

// ---------------------------------------------------------------- CSV
// A field after what `out` holds, as csvField writes it; a GBK text is
// converted to UTF-8 on the way. The characters that quoting and
// neutralising look at are ASCII, which GBK keeps as single bytes and never
// uses inside a double-byte character.
void appendCsvField(std::string* out, std::string_view text, bool fromGbk) {
    const auto append = [&](std::string_view part) {
        if (fromGbk) gbk::appendUtf8(out, part);
        else out->append(part);
    };
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const bool quoted = std::any_of(text.begin(), text.end(), [](char c) {
        return c == ',' || c == '"' || c == '\r' || c == '\n';
    });
    if (!quoted) {
        if (formula) *out += '\'';
        append(text);
        return;
    }
    *out += '"';
    if (formula) *out += '\'';
    for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos; text.remove_prefix(quote + 1)) {
        append(text.substr(0, quote));
        *out += "\"\"";
    }
    append(text);
    *out += '"';
}

bool writeCsv(Output& out, const std::vector<EntryView>& entries) {
    std::string& line = out.bytes;
    line += "\xEF\xBB\xBF";
    bool first = true;
    for (const Column& column : columns()) {
        if (!first) line += ',';
        first = false;
        appendCsvField(&line, column.title, false);
    }
    line += "\r\n";
    for (const EntryView& e : entries) {
        char id[24];
        line.append(id, static_cast<std::size_t>(std::to_chars(id, id + sizeof id, e.id).ptr - id));
        for (const std::string_view field :
             {e.storedDate, e.start, e.end, forms::kindNameOf(e.kind), e.title, e.content}) {
            line += ',';
            appendCsvField(&line, field, true);
        }
        line += ',';
        line += forms::storedFlagUtf8(e.remind);
        line += ',';
        line += forms::storedFlagUtf8(e.attention);
        line += "\r\n";
        if (!out.spill()) return false;
    }
    return out.flush();
}

// ---------------------------------------------------------------- Excel
WriteResult writeXlsx(const std::string& path, TemporaryFile& temporary, const std::vector<EntryView>& entries) {
    WriteResult result;
    temporary.closeDescriptor();  // libxlsxwriter writes the file by its name
    // The library's own messages stay off standard error: a failure is the
    // one line below, with the library's reason in it.
    XlsxSheet xlsx;
    {
        LibraryMessages library;
        xlsx = openXlsxSheet(temporary.name().c_str());
        library.end();
    }
    if (!xlsx.book) {
        result.error = systemError("无法写入文件 ", path);
        return result;
    }
    lxw_worksheet* sheet = xlsx.sheet;

    // One buffer for the UTF-8 form of every text cell (the library copies it).
    std::string text;
    const auto utf8 = [&](std::string_view gbkText) -> const char* {
        text.clear();
        gbk::appendUtf8(&text, gbkText);
        return text.c_str();
    };
    lxw_row_t row = 1;
    for (const EntryView& e : entries) {
        worksheet_write_number(sheet, row, 0, static_cast<double>(e.id), nullptr);
        if (e.hasDate()) {
            lxw_datetime day{e.year, e.month, e.day, 0, 0, 0};
            worksheet_write_datetime(sheet, row, 1, &day, xlsx.date);
        } else {
            worksheet_write_string(sheet, row, 1, utf8(e.storedDate), nullptr);
        }
        lxw_col_t column = 2;
        for (const std::string_view stored : {e.start, e.end}) {
            const int minutes = forms::readTime(stored).value_or(-1);
            if (minutes >= 0) {
                lxw_datetime at{0, 0, 0, minutes / 60, minutes % 60, 0};
                worksheet_write_datetime(sheet, row, column, &at, xlsx.time);
            } else {
                worksheet_write_string(sheet, row, column, utf8(stored), nullptr);
            }
            ++column;
        }
        worksheet_write_string(sheet, row, 4, utf8(forms::kindNameOf(e.kind)), nullptr);
        worksheet_write_string(sheet, row, 5, utf8(e.title), nullptr);
        worksheet_write_string(sheet, row, 6, utf8(e.content), xlsx.wrapped);
        worksheet_write_string(sheet, row, 7, forms::storedFlagUtf8(e.remind), nullptr);
        worksheet_write_string(sheet, row, 8, forms::storedFlagUtf8(e.attention), nullptr);
        ++row;
    }
    lxw_error closed;
    std::vector<std::string> said;
    {
        LibraryMessages library;
        closed = closeXlsxSheet(xlsx, row - 1);
        said = library.end();
    }
    if (closed != LXW_NO_ERROR) {
        // The system's reason when the library names one (a full disk, say),
        // else the library's own.
        const std::string reason = systemReason(said);
        result.error = gbk::fromUtf8("无法写入 Excel 文件 ") + gbk::fromQString(QString::fromLocal8Bit(path.c_str())) +
                       "："_gbk +
                       (reason.empty() ? gbk::fromUtf8(lxw_strerror(closed))
                                       : gbk::fromQString(QString::fromLocal8Bit(reason.c_str())));
        return result;
    }
    result.ok = true;
    result.written = static_cast<int>(entries.size());
    return result;
}

// ---------------------------------------------------------------- iCalendar
// The calendar's head and its VTIMEZONE are printed by libical; the events
// are written here, line by line, in the form libical gives them (see
// docs/export.md): building and printing a libical component for each entry
// cost far more than the rest of the export.

// Appends a component as libical prints it.
void appendComponent(std::string* out, icalcomponent* component) {
    char* text = icalcomponent_as_ical_string_r(component);
    if (!text) return;
    out->append(text);
    icalmemory_free_buffer(text);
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

// A TEXT value after what `out` holds, escaped as libical escapes it:
// backslash, semicolon and comma get a backslash, a line feed is written
// "\n"; a carriage return, backspace and form feed are left out (a line break
// is its line feed alone).
void appendIcsText(std::string* out, std::string_view utf8) {
    static constexpr auto special = [] {
        std::array<bool, 256> is{};
        for (const unsigned char c : {'\\', ';', ',', '\n', '\r', '\b', '\f'}) is[c] = true;
        return is;
    }();
    std::size_t plain = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (!special[static_cast<unsigned char>(c)]) continue;
        out->append(utf8.substr(plain, i - plain));
        plain = i + 1;
        if (c == '\n') *out += "\\n";
        else if (c == '\\' || c == ';' || c == ',') *out += '\\', *out += c;
    }
    out->append(utf8.substr(plain));
}

// Ends the content line that begins at out[start], folded (RFC 5545, 3.1):
// no line longer than 75 octets, a continuation's leading space included,
// never a fold inside a UTF-8 sequence, every line ended by CR LF.
void endLine(std::string* out, std::size_t start, std::string* scratch) {
    if (out->size() - start <= 75) {
        *out += "\r\n";
        return;
    }
    scratch->assign(*out, start);
    out->resize(start);
    std::string_view line = *scratch;
    std::size_t limit = 75;
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out->append(line.substr(0, cut));
        *out += "\r\n ";
        line.remove_prefix(cut);
        limit = 74;
    }
    out->append(line);
    *out += "\r\n";
}

// "20060103T143000", with "Z" for a UTC time.
void appendDateTime(std::string* out, int year, int month, int day, int hour, int minute, int second, bool utc) {
    char text[16];
    const auto digits = [&](int at, int count, int value) {
        for (int i = count - 1; i >= 0; --i, value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
    };
    digits(0, 4, year);
    digits(4, 2, month);
    digits(6, 2, day);
    text[8] = 'T';
    digits(9, 2, hour);
    digits(11, 2, minute);
    digits(13, 2, second);
    text[15] = 'Z';
    out->append(text, utc ? 16 : 15);
}

// Writes the events of the entries as iCalendar lines.
class EventWriter {
public:
    EventWriter(std::string zoneName, bool zoneKnown, std::string databaseId)
        : zoneName_(std::move(zoneName)), zoneKnown_(zoneKnown) {
        uidSuffix_ = "@";
        appendIcsText(&uidSuffix_, databaseId);
        const std::time_t now = static_cast<std::time_t>(oa::clock::nowMSecsSinceEpoch() / 1000);
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        stamp_ = "DTSTAMP:";
        appendDateTime(&stamp_, utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                       std::min(utc.tm_sec, 59), true);
        stamp_ += "\r\n";
        startHead_ = "DTSTART;TZID=" + zoneName_ + ":";
        endHead_ = "DTEND;TZID=" + zoneName_ + ":";
        alarmEnd_ = "TRIGGER:-PT" + std::to_string(kReminderLeadMinutes) + "M\r\nEND:VALARM\r\n";
    }

    // The entry's VEVENT after what `out` holds; false (and nothing written)
    // for an entry whose date cannot be read.
    bool append(std::string* out, const EntryView& e) {
        if (!e.hasDate()) return false;
        int startMinutes = forms::readTime(e.start).value_or(-1);
        int endMinutes = forms::readTime(e.end).value_or(-1);
        if (startMinutes < 0) startMinutes = 0;
        if (endMinutes < startMinutes) endMinutes = startMinutes;

        *out += "BEGIN:VEVENT\r\n";
        std::size_t start = out->size();
        *out += "UID:zg_rc-";  // uidOf(), escaped
        char id[24];
        out->append(id, static_cast<std::size_t>(std::to_chars(id, id + sizeof id, e.id).ptr - id));
        *out += uidSuffix_;
        endLine(out, start, &line_);
        *out += stamp_;
        for (const auto& [name, head, minutes] : {std::tuple{"DTSTART", &startHead_, startMinutes},
                                                  std::tuple{"DTEND", &endHead_, endMinutes}}) {
            start = out->size();
            if (zoneKnown_) {
                *out += *head;
                appendDateTime(out, e.year, e.month, e.day, minutes / 60, minutes % 60, 0, false);
            } else {
                *out += name;
                // A zone libical does not know: the same instant in UTC.
                const QDateTime at(QDate(e.year, e.month, e.day), QTime(minutes / 60, minutes % 60),
                                   QTimeZone::systemTimeZone());
                const QDateTime u = at.toUTC();
                *out += ':';
                appendDateTime(out, u.date().year(), u.date().month(), u.date().day(), u.time().hour(),
                               u.time().minute(), 0, true);
            }
            endLine(out, start, &line_);
        }
        title_.clear();
        gbk::appendUtf8(&title_, e.title);
        appendTextProperty(out, "SUMMARY:", title_);
        if (!e.content.empty()) {
            text_.clear();
            gbk::appendUtf8(&text_, e.content);
            appendTextProperty(out, "DESCRIPTION:", text_);
        }
        if (const std::optional<forms::Kind> kind = forms::readKind(e.kind)) {
            *out += "CATEGORIES:";
            *out += forms::kindNameUtf8(*kind);
            *out += "\r\n";
        }
        // 关注 is the highest priority; an entry without it has none.
        if (e.attention) *out += "PRIORITY:1\r\n";
        if (e.remind) {
            *out += "BEGIN:VALARM\r\nACTION:DISPLAY\r\n";
            appendTextProperty(out, "DESCRIPTION:", title_);
            *out += alarmEnd_;
        }
        *out += "END:VEVENT\r\n";
        return true;
    }

private:
    void appendTextProperty(std::string* out, const char* head, std::string_view utf8) {
        const std::size_t start = out->size();
        *out += head;
        appendIcsText(out, utf8);
        endLine(out, start, &line_);
    }

    std::string zoneName_;
    bool zoneKnown_;
    std::string uidSuffix_;  // "@<database id>", escaped
    std::string stamp_;                         // the DTSTAMP line
    std::string startHead_, endHead_, alarmEnd_;  // the same for every event
    // Reused for every event: a line to fold, the title and the content in UTF-8.
    std::string line_, title_, text_;
};

bool writeIcs(Output& out, const WriteRequest& request, const std::vector<EntryView>& entries, WriteResult* result) {
    const std::string zoneName = systemZoneName();
    Component zone = timezoneComponent(zoneName);
    std::string& text = out.bytes;
    text += "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//oa-host//008_02//ZH\r\nCALSCALE:GREGORIAN\r\n";
    if (!request.calendarName.empty()) {
        Component holder(icalcomponent_new(ICAL_X_COMPONENT));
        icalproperty* name = icalproperty_new_x(gbk::toUtf8(request.calendarName).c_str());
        icalproperty_set_x_name(name, "X-WR-CALNAME");
        icalcomponent_add_property(holder.get(), name);
        char* printed = icalproperty_as_ical_string_r(name);
        text += printed;
        icalmemory_free_buffer(printed);
    }
    if (zone) {
        text += "X-WR-TIMEZONE:" + zoneName + "\r\n";
        appendComponent(&text, zone.get());
    }
    EventWriter events(zoneName, zone != nullptr, request.databaseId);
    for (const EntryView& e : entries) {
        if (events.append(&text, e)) ++result->written;
        else ++result->undated;
        if (!out.spill()) return false;
    }
    text += "END:VCALENDAR\r\n";
    return out.flush();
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
        for (const hostdb::StandardSchemeColumn& c : hostdb::kStandardSchemeColumns) {
            list.push_back({c.title, c.width});
            if (std::strcmp(c.field, "日志标题") == 0) list.push_back({"日程内容", kContentWidth});
        }
        return list;
    }();
    return all;
}

std::string csvField(std::string_view text) {
    std::string field;
    appendCsvField(&field, text, false);
    return field;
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

WriteResult writeEntries(const WriteRequest& request, const std::vector<EntryView>& entries) {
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
        Output out(temporary.descriptor());
        bool ok;
        if (request.format == Format::Csv) {
            ok = writeCsv(out, entries);
            result.written = static_cast<int>(entries.size());
        } else {
            ok = writeIcs(out, request, entries, &result);
        }
        if (!temporary.closeDescriptor()) ok = false;
        if (!ok) {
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
