#include "hostapp/exchange/xlsx_writer.h"

#include "forms/stored_forms.h"
#include "hostapp/exchange/library_messages.h"
#include "hostapp/exchange/output.h"
#include "hostapp/exchange/xlsx_sheet.h"
#include "platform/text/gbk.h"

#include <xlsxwriter.h>

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace gbk::literals;

namespace exchange {
namespace {

// A temporary file beside the target, renamed over it when complete and
// removed when not.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : target_(target), name_(target + ".XXXXXX") {
        const int fd = ::mkostemp(name_.data(), O_CLOEXEC);
        if (fd < 0)
            name_.clear();
        else
            ::close(fd);  // libxlsxwriter writes the file by its name
    }
    ~TemporaryFile() {
        if (!name_.empty()) ::unlink(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool opened() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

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
};

}  // namespace

WriteResult writeXlsx(const std::string& path, const std::vector<EntryView>& entries, const SeriesOfEntries* series) {
    WriteResult result;
    TemporaryFile temporary(path);
    if (!temporary.opened()) {
        result.error = systemError("无法写入文件 ", path);
        return result;
    }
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
        if (const ExportedSeries* s = series ? series->seriesOf(e.id) : nullptr)
            worksheet_write_string(sheet, row, 9, utf8(s->words), nullptr);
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
    if (!temporary.commit(&result.error)) return result;
    result.ok = true;
    result.written = static_cast<int>(entries.size());
    return result;
}

}  // namespace exchange
