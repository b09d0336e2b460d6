// The report template: a small JSON file installed beside the module (see
// docs/print.md for its fields). Loading is strict: a file that is missing,
// unreadable, not JSON or holds a field of the wrong kind or range is broken,
// and the source is left empty rather than half filled.
#include "platform/report/data_source_impl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <dlfcn.h>
#include <optional>

namespace report {
namespace {

// Turns a JSON object into the counts, cells, lines and page set-up of a data source. loadTemplate
// empties the source, parses the file and passes the root object to fill, which hands each part to
// a small reader. A reader answers false for a bad value, and that answer travels up to
// loadTemplate, which empties the source again. Fields read before the bad one have already been
// written, so whoever gets false must discard the target.
constexpr const char* kTemplateFile = "report-template.json";
constexpr int kMaxCount = 10000;    // rows or columns a template may hold
constexpr int kMaxLength = 100000;  // any length in tenths of a millimetre

// JSON numbers arrive as doubles, so a fraction is refused: 38.0 gives 38, 38.5 gives nothing.
// Both bounds are inclusive.
std::optional<int> integer(const QJsonValue& v, int min, int max) {
    if (!v.isDouble()) return std::nullopt;
    const double x = v.toDouble();
    if (x != static_cast<int>(x) || x < min || x > max) return std::nullopt;
    return static_cast<int>(x);
}

// Optional integer field: absent keeps the value, present must be valid.
bool readInt(const QJsonObject& o, const char* key, int min, int max, int& out) {
    // A key holding null counts as present and is refused by integer(); only leaving the key out
    // keeps the old value.
    if (!o.contains(QLatin1String(key))) return true;
    const auto v = integer(o.value(QLatin1String(key)), min, max);
    if (!v) return false;
    out = *v;
    return true;
}

bool readBool(const QJsonObject& o, const char* key, bool& out) {
    if (!o.contains(QLatin1String(key))) return true;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool()) return false;
    out = v.toBool();
    return true;
}

// The position in names becomes the enumerator's value, so names must follow the enum's order:
// "centre" is found at 1 and gives HAlign::Centre or VAlign::Centre.
template <typename E>
bool readAlign(const QJsonObject& o, const char* key, const char* const (&names)[3], E& out) {
    if (!o.contains(QLatin1String(key))) return true;
    // toString() gives an empty string for a value of another kind; that matches no name, so the
    // field is refused.
    const QString v = o.value(QLatin1String(key)).toString();
    for (int i = 0; i < 3; ++i)
        if (v == QLatin1String(names[i])) {
            out = static_cast<E>(i);
            return true;
        }
    return false;
}

// The colours accept -1, which is kNoColour, so a template can state "not set". The four line
// flags are not read here; they come from the "lines" entries in fill.
bool readFormat(const QJsonObject& o, CellFormat& f) {
    if (o.contains(QLatin1String("fontName"))) {
        if (!o.value(QLatin1String("fontName")).isString()) return false;
        f.fontName = o.value(QLatin1String("fontName")).toString().toStdString();
    }
    static const char* const h[3] = {"left", "centre", "right"};
    static const char* const v[3] = {"top", "centre", "bottom"};
    return readInt(o, "fontSize", 1, kMaxLength, f.fontSize) && readBool(o, "bold", f.bold) &&
           readInt(o, "textColour", -1, 0xFFFFFF, f.textColour) &&
           readInt(o, "backgroundColour", -1, 0xFFFFFF, f.backgroundColour) && readAlign(o, "hAlign", h, f.hAlign) &&
           readAlign(o, "vAlign", v, f.vAlign);
}

// The array order is row, column, rows, columns: [5, 1, 3, 2] means rows 5 to 7 and columns 1 to
// 2.
bool readBlock(const QJsonValue& value, Block& b) {
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() != 4) return false;
    const auto row = integer(a[0], 1, kMaxCount), column = integer(a[1], 1, kMaxCount);
    const auto rows = integer(a[2], 1, kMaxCount), columns = integer(a[3], 1, kMaxCount);
    if (!row || !column || !rows || !columns) return false;
    b = Block{*row, *column, *rows, *columns};
    return true;
}

// Unlike the optional fields, this array is required: an absent key gives a value that is no
// array. out must already hold count elements, since they are written by index.
bool readLengths(const QJsonObject& o, const char* key, int count, std::vector<int>& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != count) return false;
    for (int i = 0; i < count; ++i) {
        const auto length = integer(a[i], 0, kMaxLength);
        if (!length) return false;
        out[i] = *length;
    }
    return true;
}

bool readPageSetup(const QJsonObject& o, PageSetup& s) {
    // The upper limit follows paperList(): nine papers allow -1 to 8.
    return readInt(o, "paper", -1, static_cast<int>(paperList().size()) - 1, s.paper) &&
           readInt(o, "orientation", 0, 1, s.orientation) && readInt(o, "leftMargin", 0, kMaxLength, s.leftMargin) &&
           readInt(o, "topMargin", 0, kMaxLength, s.topMargin) &&
           readInt(o, "rightMargin", 0, kMaxLength, s.rightMargin) &&
           readInt(o, "bottomMargin", 0, kMaxLength, s.bottomMargin) &&
           readInt(o, "pageNumberPosition", -1, 6, s.pageNumberPosition) &&
           readInt(o, "rowsPerPage", 0, kMaxCount, s.rowsPerPage) && readInt(o, "scale", -1, 1000, s.scale);
}

// Fills an empty source from the template's object; false when a field is broken.
bool fill(DataSource::Impl& d, const QJsonObject& t) {
    // Both counts are required, as a missing key is no number. Zero is accepted, and the matching
    // length array must then be present and empty.
    const auto rows = integer(t.value(QLatin1String("rows")), 0, kMaxCount);
    const auto columns = integer(t.value(QLatin1String("columns")), 0, kMaxCount);
    if (!rows || !columns) return false;
    CellFormat format;
    if (t.contains(QLatin1String("format")) &&
        (!t.value(QLatin1String("format")).isObject() || !readFormat(t.value(QLatin1String("format")).toObject(), format)))
        return false;
    d.rows = *rows;
    d.columns = *columns;
    d.cells.assign(static_cast<std::size_t>(d.rows) * d.columns, Cell{std::string(), format});
    // These assignments give the vectors their size, which readLengths relies on; the default
    // lengths are then overwritten.
    d.heights.assign(d.rows, kNewRowHeight);
    d.widths.assign(d.columns, kNewColumnWidth);
    d.breaks.assign(d.rows, 0);
    if (!readLengths(t, "rowHeights", d.rows, d.heights) || !readLengths(t, "columnWidths", d.columns, d.widths))
        return false;
    if (t.contains(QLatin1String("lines"))) {
        if (!t.value(QLatin1String("lines")).isArray()) return false;
        for (const QJsonValue& entry : t.value(QLatin1String("lines")).toArray()) {
            Block block;
            // toObject() on an entry of another kind gives an empty object, so its mask is missing
            // and the entry is refused.
            const auto mask = integer(entry.toObject().value(QLatin1String("mask")), 0, kAllLines);
            if (!entry.isObject() || !mask || !readBlock(entry.toObject().value(QLatin1String("block")), block))
                return false;
            d.applyLines(block, *mask, true);
        }
    }
    if (t.contains(QLatin1String("pageSetup")) &&
        (!t.value(QLatin1String("pageSetup")).isObject() ||
         !readPageSetup(t.value(QLatin1String("pageSetup")).toObject(), d.setup)))
        return false;
    if (!readInt(t, "headingRows", 0, kMaxCount, d.headingRows)) return false;
    return true;
}

}  // namespace

bool DataSource::loadTemplate(const std::string& path) {
    // As the first local it is destroyed last, after all changes below, whichever return is taken.
    Batch batch(*d);
    // Emptied before the file is opened, so a failed open also drops the previous content.
    d->clear();
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || !fill(*d, document.object())) {
        // fill may have stopped midway, with counts, cells and some lengths already set.
        d->clear();
        return false;
    }
    // fill writes the storage directly instead of through the setters, so the change is flagged
    // here.
    d->changed = true;
    return true;
}

std::string DataSource::defaultTemplatePath() {
    // Beside this library: the build's lib folder, or the installed library
    // folder (the install puts the file there too).
    Dl_info info{};
    QString dir;
    // dladdr finds the loaded library that contains this function's address. If it fails, dir
    // stays empty and the result is relative to the working directory.
    if (dladdr(reinterpret_cast<void*>(&DataSource::defaultTemplatePath), &info) && info.dli_fname)
        dir = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    const QString beside = QDir(dir).filePath(QLatin1String(kTemplateFile));
    return QFile::encodeName(beside).toStdString();
}

}  // namespace report
