// The one painting path of the report: preview, printer and PDF all come
// through paint(), laid out in tenths of a millimetre from the paper's corner.
#include "platform/report/data_source_impl.h"
#include "platform/text/gbk.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace report {
namespace {

constexpr int kTextPadding = 10;     // 1 mm between a cell's side and its text
constexpr double kLineWidth = 2;     // 0.2 mm table lines
constexpr int kPageNumberSize = 30;  // 3 mm page numbers

// The installed Song/Ming face. fontconfig offers DejaVu for "宋体", and a
// Noto CJK face loses its digits in a PDF's text (Qt 6.4), so the face is
// chosen here by name.
QString songFace() {
    static const QString face = [] {
        for (const char* candidate : {"AR PL UMing CN", "AR PL UMing TW", "AR PL UMing HK", "AR PL SungtiL GB"})
            if (QFontDatabase::hasFamily(QString::fromLatin1(candidate))) return QString::fromLatin1(candidate);
        return QStringLiteral("DejaVu Sans");
    }();
    return face;
}

// "宋体" and its kin, and any face that is not installed, print in the Song face.
QString resolveFamily(const std::string& utf8Name) {
    static QHash<QString, QString> resolved;
    const QString name = QString::fromStdString(utf8Name);
    auto found = resolved.constFind(name);
    if (found != resolved.constEnd()) return *found;
    static const QStringList song = {QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun"),
                                     QStringLiteral("NSimSun")};
    const QString family = name.isEmpty() || song.contains(name, Qt::CaseInsensitive) || !QFontDatabase::hasFamily(name)
                               ? songFace()
                               : name;
    resolved.insert(name, family);
    return family;
}

QColor colourOf(int colorRef, const QColor& unset) {
    if (colorRef < 0) return unset;
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

int alignmentOf(const CellFormat& f) {
    const int h = f.hAlign == HAlign::Left ? Qt::AlignLeft : f.hAlign == HAlign::Right ? Qt::AlignRight : Qt::AlignHCenter;
    const int v = f.vAlign == VAlign::Top ? Qt::AlignTop : f.vAlign == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignVCenter;
    return h | v;
}

// Fonts in painter units (tenths of a millimetre), made once per face, size and weight.
using FontKey = std::tuple<std::string, int, bool>;

class Fonts {
public:
    void use(QPainter& painter, const std::string& name, int size, bool bold) {
        const auto key = std::make_tuple(name, size, bold);
        if (current_ && *current_ == key) return;
        auto it = find(key);
        painter.setFont(it->second);
        current_ = &it->first;
    }
    const QFont& font(const FontKey& key) { return find(key)->second; }
    // The painter's font is no longer the one set last (after a restore()).
    void forget() { current_ = nullptr; }

private:
    using Key = FontKey;
    std::map<Key, QFont>::iterator find(const Key& key) {
        auto it = fonts_.find(key);
        if (it == fonts_.end()) {
            QFont font(resolveFamily(std::get<0>(key)));
            font.setPixelSize(std::max(1, std::get<1>(key)));
            font.setBold(std::get<2>(key));
            // Unhinted: the widths measured are the widths a PDF or a printer
            // draws, at any zoom of the preview.
            font.setHintingPreference(QFont::PreferNoHinting);
            it = fonts_.emplace(key, font).first;
        }
        return it;
    }
    std::map<Key, QFont> fonts_;
    const Key* current_ = nullptr;
};

// A number as a cell shows it: an optional sign, digits (grouped by "," or
// not) and decimals, with blanks around. Such a text is never cut.
bool isNumberText(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) ++i;
    qsizetype digits = 0;
    for (; i < n && (t[i].isDigit() || (t[i] == QLatin1Char(',') && digits > 0)); ++i)
        if (t[i].isDigit()) ++digits;
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        for (; i < n && t[i].isDigit(); ++i) ++digits;
    }
    return digits > 0 && i == n;
}

}  // namespace

// The widths of texts by font, kept with the source across paints.
class TextWidths {
public:
    double width(const FontKey& key, const QFont& font, const QString& text) {
        QHash<QString, double>& widths = widths_[key];
        auto found = widths.constFind(text);
        if (found != widths.constEnd()) return *found;
        const double w = QFontMetricsF(font).horizontalAdvance(text);
        widths.insert(text, w);
        return w;
    }

private:
    std::map<FontKey, QHash<QString, double>> widths_;
};

namespace {

constexpr double kSmallestNumberFont = 0.4;  // a number shrinks to 40 % of its font size at most
const QString kOverflowMark = QStringLiteral("###");

// Joins the cells' sides that continue one another into one stroke each: a
// row's bottom line or a column's line down a page is drawn once, which keeps
// the PDF small and the lines whole.
void joinLines(std::vector<QLineF>& lines) {
    std::vector<QLineF> horizontal, vertical;
    for (const QLineF& l : lines) (l.y1() == l.y2() ? horizontal : vertical).push_back(l);
    auto join = [](std::vector<QLineF>& segments, bool across, std::vector<QLineF>& out) {
        // across: horizontal segments, keyed by y and running along x.
        auto key = [across](const QLineF& l) { return across ? l.y1() : l.x1(); };
        auto from = [across](const QLineF& l) { return across ? std::min(l.x1(), l.x2()) : std::min(l.y1(), l.y2()); };
        auto to = [across](const QLineF& l) { return across ? std::max(l.x1(), l.x2()) : std::max(l.y1(), l.y2()); };
        std::sort(segments.begin(), segments.end(), [&](const QLineF& a, const QLineF& b) {
            return key(a) != key(b) ? key(a) < key(b) : from(a) < from(b);
        });
        for (std::size_t i = 0; i < segments.size();) {
            const double k = key(segments[i]);
            double start = from(segments[i]), end = to(segments[i]);
            std::size_t j = i + 1;
            for (; j < segments.size() && key(segments[j]) == k && from(segments[j]) <= end + 1e-6; ++j)
                end = std::max(end, to(segments[j]));
            out.push_back(across ? QLineF(start, k, end, k) : QLineF(k, start, k, end));
            i = j;
        }
    };
    lines.clear();
    join(horizontal, true, lines);
    join(vertical, false, lines);
}

class PagePainter {
public:
    PagePainter(const DataSource& source, QPainter& painter, TextWidths& widths)
        : s_(source), p_(painter), widths_(widths) {
        columns_ = s_.columnCount();
        x_.assign(columns_ + 2, 0);
        for (int c = 1; c <= columns_; ++c) x_[c + 1] = x_[c] + s_.columnWidth(c);
        owner_.assign(static_cast<std::size_t>(s_.rowCount()) * columns_, -1);
        const auto& merged = s_.mergedBlocks();
        for (std::size_t b = 0; b < merged.size(); ++b)
            for (int r = merged[b].row; r < merged[b].row + merged[b].rows; ++r)
                for (int c = merged[b].column; c < merged[b].column + merged[b].columns; ++c)
                    owner_[static_cast<std::size_t>(r - 1) * columns_ + (c - 1)] = static_cast<int>(b);
    }

    void paintPage(const Page& page, double scale, int number, int count) {
        const PageSetup setup = s_.pageSetup();
        rows_.assign(page.headingRows.begin(), page.headingRows.end());
        rows_.insert(rows_.end(), page.bodyRows.begin(), page.bodyRows.end());
        y_.assign(rows_.size() + 1, 0);
        for (std::size_t k = 0; k < rows_.size(); ++k) y_[k + 1] = y_[k] + s_.rowHeight(rows_[k]);

        p_.save();
        p_.translate(setup.leftMargin, setup.topMargin);
        p_.scale(scale, scale);
        // The band a frameless cell across the table may use: the paper less
        // the smaller margin on either side, in table units.
        const double side = std::min(setup.leftMargin, setup.rightMargin);
        bandLeft_ = (side - setup.leftMargin) / scale;
        bandRight_ = (s_.paperWidth() - side - setup.leftMargin) / scale;
        lines_.clear();
        textColour_.reset();
        for (std::size_t k = 0; k < rows_.size(); ++k)
            for (int c = 1; c <= columns_; ++c) paintCellAt(k, c);
        closeFrameAtPageEnd(page);
        joinLines(lines_);
        QPen pen(Qt::black, kLineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p_.setPen(pen);
        p_.drawLines(lines_.data(), static_cast<int>(lines_.size()));
        p_.restore();
        fonts_.forget();  // restore() put the painter's own font back
        paintPageNumber(setup, number, count);
    }

private:
    // A cell, or the part of a merged block that starts at it on this page.
    void paintCellAt(std::size_t k, int c) {
        const int r = rows_[k];
        int r0 = r, c0 = c, c1 = c, rowsDown = 1;
        bool showText = true;
        const int b = owner_[static_cast<std::size_t>(r - 1) * columns_ + (c - 1)];
        if (b >= 0) {
            const Block& m = s_.mergedBlocks()[b];
            if (c != m.column) return;
            const bool continues = r != m.row && k > 0 && rows_[k - 1] == r - 1;
            if (continues) return;       // painted with the rows above it
            showText = r == m.row;       // a block cut by a page break shows its text once
            r0 = m.row;
            c1 = m.column + m.columns - 1;
            const int last = m.row + m.rows - 1;
            while (k + rowsDown < rows_.size() && rows_[k + rowsDown] == r + rowsDown && r + rowsDown <= last) ++rowsDown;
        }
        const int r1 = r + rowsDown - 1;
        const QRectF rect(x_[c0], y_[k], x_[c1 + 1] - x_[c0], y_[k + rowsDown] - y_[k]);
        const CellFormat& f = s_.format(r0, c0);

        if (f.backgroundColour >= 0) p_.fillRect(rect, colourOf(f.backgroundColour, Qt::white));
        const std::string& text = s_.text(r0, c0);
        if (showText && !text.empty()) {
            const bool frameless = c0 == 1 && c1 == columns_ && !f.lineLeft && !s_.format(r0, c1).lineRight;
            paintText(rect, f, gbk::toQString(text), frameless);
        }

        // Lines by side. The line between two neighbours is one line, so a
        // side already drawn by the neighbour above or to the left is skipped:
        // the top only at the page's first row or after a jump in rows, the
        // left only at the table's left edge.
        const bool seamAbove = k == 0 || rows_[k - 1] != r - 1;
        for (int cc = c0; cc <= c1; ++cc) {
            if (seamAbove && s_.format(r, cc).lineTop) lines_.push_back(QLineF(x_[cc], y_[k], x_[cc + 1], y_[k]));
            if (s_.format(r1, cc).lineBottom)
                lines_.push_back(QLineF(x_[cc], y_[k + rowsDown], x_[cc + 1], y_[k + rowsDown]));
        }
        for (int i = 0; i < rowsDown; ++i) {
            const int rr = r + i;
            if (c0 == 1 && s_.format(rr, c0).lineLeft) lines_.push_back(QLineF(x_[c0], y_[k + i], x_[c0], y_[k + i + 1]));
            if (s_.format(rr, c1).lineRight)
                lines_.push_back(QLineF(x_[c1 + 1], y_[k + i], x_[c1 + 1], y_[k + i + 1]));
        }
    }

    // The text of a cell, whole where it matters. A number (and the sums of a
    // statistics row) is never cut: it is drawn in a smaller size of its font
    // until it fits, and a number that does not fit even at the smallest size
    // shows the overflow mark. Other text is cut at a whole character. A
    // frameless cell across the whole table (the title) is one line that may
    // run out over the paper's band. Widths are measured once per distinct
    // text and font.
    void paintText(const QRectF& rect, const CellFormat& f, const QString& text, bool frameless) {
        QRectF area = rect.adjusted(kTextPadding, 0, -kTextPadding, 0);
        int flags = alignmentOf(f);
        int size = f.fontSize;
        QString shown = text;
        const bool number = isNumberText(text);
        const bool wraps = !frameless && !number && rect.height() >= 2.4 * f.fontSize;  // room for a second line
        if (wraps) {
            flags |= Qt::TextWordWrap;  // drawText clips what does not fit below
        } else {
            const double room = std::max(0.0, area.width());
            double width = measure(f, size, shown);
            if (frameless && width > room) {
                // Out over the cell as far as the band allows, by its alignment.
                const double bandWidth = bandRight_ - bandLeft_ - 2 * kTextPadding;
                const double w = std::min(width, bandWidth);
                double x = f.hAlign == HAlign::Left    ? area.left()
                           : f.hAlign == HAlign::Right ? area.right() - w
                                                       : area.center().x() - w / 2;
                x = std::clamp(x, bandLeft_ + kTextPadding, std::max(bandLeft_ + kTextPadding, bandRight_ - kTextPadding - w));
                area = QRectF(x, area.top(), w, area.height());
                flags = (flags & ~Qt::AlignHorizontal_Mask) | Qt::AlignHCenter;
            }
            const double fits = std::max(0.0, area.width());
            if (width > fits && number) {
                const int smallest = std::max(1, int(std::ceil(f.fontSize * kSmallestNumberFont)));
                int smaller = std::min(size - 1, int(f.fontSize * fits / width));
                while (smaller >= smallest && measure(f, smaller, shown) > fits) --smaller;
                if (smaller >= smallest) {
                    size = smaller;
                } else {
                    shown = cutToWidth(f, size, kOverflowMark, fits);
                }
            } else if (width > fits) {
                shown = cutToWidth(f, size, shown, fits);
            }
        }
        if (shown.isEmpty()) return;
        fonts_.use(p_, f.fontName, size, f.bold);
        const QColor colour = colourOf(f.textColour, Qt::black);
        if (!textColour_ || *textColour_ != colour) {  // each change is a state change in a PDF
            p_.setPen(colour);
            textColour_ = colour;
        }
        p_.drawText(area, flags | (wraps ? 0 : Qt::TextDontClip), shown);
    }

    double measure(const CellFormat& f, int size, const QString& text) {
        const FontKey key{f.fontName, size, f.bold};
        return widths_.width(key, fonts_.font(key), text);
    }

    // The longest start of the text, in whole characters, that fits the width.
    QString cutToWidth(const CellFormat& f, int size, const QString& text, double width) {
        qsizetype low = 0, high = text.size();
        while (low < high) {
            qsizetype mid = (low + high + 1) / 2;
            if (mid < text.size() && text[mid].isLowSurrogate()) --mid;  // never half a character
            if (mid <= low) {
                high = low;
                break;
            }
            if (measure(f, size, text.left(mid)) <= width) low = mid;
            else high = mid - 1;
        }
        if (low > 0 && low < text.size() && text[low].isLowSurrogate()) --low;
        return text.left(low);
    }

    // A page that ends inside a frame (the table goes on on the next page)
    // gets the bottom line of the frame, from its left side to its right.
    void closeFrameAtPageEnd(const Page& page) {
        if (page.bodyRows.empty() || rows_.empty()) return;
        const int r = rows_.back();
        if (r >= s_.rowCount()) return;  // the table's own end
        int first = 0, last = 0;
        for (int c = 1; c <= columns_; ++c) {
            const CellFormat& f = s_.format(r, c);
            if (f.lineLeft && first == 0) first = c;
            if (f.lineRight) last = c;
        }
        if (first == 0 || last < first) return;
        const double y = y_.back();
        lines_.push_back(QLineF(x_[first], y, x_[last + 1], y));
    }

    void paintPageNumber(const PageSetup& setup, int number, int count) {
        const int position = setup.pageNumberPosition;
        if (position < 1 || position > 6) return;
        // Left and right numbers align with the printable width; centred ones
        // stand at the middle of the paper, whatever the margins.
        const bool centred = (position - 1) % 3 == 1;
        const double left = centred ? 0 : setup.leftMargin;
        const double width = centred ? s_.paperWidth() : s_.paperWidth() - setup.leftMargin - setup.rightMargin;
        const QRectF band = position <= 3 ? QRectF(left, 0, width, setup.topMargin)
                                          : QRectF(left, s_.paperHeight() - setup.bottomMargin, width,
                                                   setup.bottomMargin);
        const int h = (position - 1) % 3 == 0 ? Qt::AlignLeft : centred ? Qt::AlignHCenter : Qt::AlignRight;
        fonts_.use(p_, "宋体", kPageNumberSize, false);
        p_.setPen(Qt::black);
        textColour_.reset();
        p_.drawText(band, h | Qt::AlignVCenter | Qt::TextDontClip,
                    QStringLiteral("第 %1 页 共 %2 页").arg(number).arg(count));
    }

    const DataSource& s_;
    QPainter& p_;
    TextWidths& widths_;
    double bandLeft_ = 0, bandRight_ = 0;  // the paper's band for a frameless cell, table units
    int columns_ = 0;
    std::vector<double> x_, y_;  // x_[c] left of column c; y_[k] top of the page's k-th row
    std::vector<int> owner_;     // merged block index of each cell, -1 for none
    std::vector<int> rows_;      // the page's rows, heading rows first
    std::vector<QLineF> lines_;
    std::optional<QColor> textColour_;  // the pen texts are drawn with now
    Fonts fonts_;
};

}  // namespace

QPageLayout pageLayoutFor(const DataSource& source) {
    const PageSetup setup = source.pageSetup();
    const QPageSize size(portraitPaperMm(setup.paper), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, setup.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void paint(const DataSource& source, const Pagination& pages, QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) return;
    // One unit is 0.1 mm from the paper's corner, whatever the device's
    // resolution and margins.
    const int dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    const QPageLayout layout = device.pageLayout();
    const QPoint corner = layout.fullRectPixels(dpiX).topLeft() - layout.paintRectPixels(dpiX).topLeft();
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!source.d->textWidths) source.d->textWidths = std::make_shared<TextWidths>();
    PagePainter pagePainter(source, painter, *source.d->textWidths);
    const int count = static_cast<int>(pages.pages.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0) device.newPage();
        painter.resetTransform();
        painter.translate(corner);
        painter.scale(dpiX / 254.0, dpiY / 254.0);
        pagePainter.paintPage(pages.pages[i], pages.scale, i + 1, count);
    }
}

QString printedFamily(const std::string& utf8FontName) { return resolveFamily(utf8FontName); }

}  // namespace report
