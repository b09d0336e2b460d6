/*
 * Turns schedule entries into CSV bytes. writeCsv appends the header and then row after row to the
 * output's own buffer, calling spill() after each row and flush() at the end; appendCsvField
 * quotes and converts the text fields straight into that buffer. csvField applies the same quoting
 * to a single text, without conversion.
 */
#include "hostapp/exchange/csv_writer.h"

#include "forms/stored_forms.h"
#include "hostapp/exchange/writers.h"
#include "platform/text/gbk.h"

#include <algorithm>
#include <charconv>

namespace exchange {
namespace {

// A field after what `out` holds, as csvField writes it; a GBK text is
// converted to UTF-8 on the way. The characters that quoting and
// neutralising look at are ASCII, which GBK keeps as single bytes and never
// uses inside a double-byte character.
void appendCsvField(std::string* out, std::string_view text, bool fromGbk) {
    const auto append = [&](std::string_view part) {
        if (fromGbk)
            gbk::appendUtf8(out, part);
        else
            out->append(part);
    };
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const bool quoted =
        std::any_of(text.begin(), text.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (!quoted) {
        if (formula) *out += '\'';
        append(text);
        return;
    }
    *out += '"';
    // Inside the quotes, so that the apostrophe is the value's first character: =1,2 becomes
    // "'=1,2".
    if (formula) *out += '\'';
    // Each round copies the text before a quote, writes two quotes and drops what it has dealt
    // with: a"b gives a"" and leaves b for the append after the loop.
    for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos; text.remove_prefix(quote + 1)) {
        append(text.substr(0, quote));
        *out += "\"\"";
    }
    append(text);
    *out += '"';
}

}  // namespace

bool writeCsv(Output& out, const std::vector<EntryView>& entries, const SeriesOfEntries* series) {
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
        // Room for a 64-bit number with its sign, 20 characters at most. to_chars writes no
        // terminating NUL, so the length comes from the pointer it returns.
        char id[24];
        line.append(id, static_cast<std::size_t>(std::to_chars(id, id + sizeof id, e.id).ptr - id));
        // The order of these fields and of those after the loop has to match columns(), which
        // gives the header.
        for (const std::string_view field :
             {e.storedDate, e.start, e.end, forms::kindNameOf(e.kind), e.title, e.content}) {
            line += ',';
            appendCsvField(&line, field, true);
        }
        line += ',';
        line += forms::storedFlagUtf8(e.remind);
        line += ',';
        line += forms::storedFlagUtf8(e.attention);
        line += ',';
        // The comma is already written, so an entry without a series still gets its last field,
        // empty.
        if (const ExportedSeries* s = series ? series->seriesOf(e.id) : nullptr) appendCsvField(&line, s->words, true);
        line += "\r\n";
        if (!out.spill()) return false;
    }
    return out.flush();
}

std::string csvField(std::string_view text) {
    std::string field;
    appendCsvField(&field, text, false);
    return field;
}

}  // namespace exchange
