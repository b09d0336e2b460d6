/*
 * Picks the export format from a path's extension and hands the entries to the writer for it. An
 * Excel export goes off by path alone, while CSV and iCalendar are written into an Output that is
 * committed at the end. The column list the formats share is also put together here, once.
 */
#include "hostapp/exchange/writers.h"

#include "hostapp/exchange/csv_writer.h"
#include "hostapp/exchange/ics_writer.h"
#include "hostapp/exchange/output.h"
#include "hostapp/exchange/xlsx_writer.h"
#include "hostapp/database/standard_scheme.h"
#include "platform/text/gbk.h"

#include <QString>

#include <cstring>

using namespace gbk::literals;

namespace exchange {
namespace {

// The content column is not in the list; it gets the title's width and more.
constexpr int kContentWidth = 240;
// The 重复 column: the series in words ("每周一、三，共 10 次").
constexpr int kRepeatWidth = 160;

// The dot must come after the last slash: "/data.d/plan" gives an empty string, "/tmp/Plan.XLSX"
// gives "xlsx". Just ASCII letters are lowered, so the locale plays no part.
std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

}  // namespace

Format formatOfPath(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if (extension == "csv") return Format::Csv;
    if (extension == "xlsx") return Format::Xlsx;
    if (extension == "ics") return Format::Ics;
    return Format::Unknown;
}

std::string unknownFormatMessage(const std::string& path) {
    return "不认识的文件类型（应为 .csv、.xlsx 或 .ics）："_gbk +
           gbk::fromQString(QString::fromLocal8Bit(path.c_str()));
}

const std::vector<Column>& columns() {
    static const std::vector<Column> all = [] {
        std::vector<Column> list;
        for (const hostdb::StandardSchemeColumn& c : hostdb::kStandardSchemeColumns) {
            list.push_back({c.title, c.width});
            // The content column hangs on this field name and follows the title directly.
            // writeXlsx puts title, content and series words at the fixed indexes 5, 6 and 9, so
            // the order here has to agree with those.
            if (std::strcmp(c.field, "日志标题") == 0) list.push_back({"日程内容", kContentWidth});
        }
        list.push_back({"重复", kRepeatWidth});
        return list;
    }();
    return all;
}

WriteResult writeEntries(const WriteRequest& request, const std::vector<EntryView>& entries) {
    WriteResult result;
    if (request.format == Format::Unknown) {
        result.error = unknownFormatMessage(request.path);
        return result;
    }
    // Returns before an Output is made, because writeXlsx has its own temporary file and rename.
    if (request.format == Format::Xlsx) return writeXlsx(request.path, entries, request.series);
    Output out(request.path);
    if (!out.opened()) {
        result.error = out.error();
        return result;
    }
    bool ok;
    if (request.format == Format::Csv) {
        ok = writeCsv(out, entries, request.series);
        result.written = static_cast<int>(entries.size());
    } else {
        ok = writeIcs(out, request, entries, &result);
    }
    // A failed writer skips the commit. Either failure resets the result, so counts already filled
    // in are not reported for a file that was not completed.
    if (!ok || !out.commit()) {
        result = WriteResult{};
        result.error = out.error();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace exchange
