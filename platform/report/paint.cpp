// The one painting path of the report: preview, printer and PDF all come
// through paint(), laid out in tenths of a millimetre from the paper's corner.
#include "platform/report/data_source_impl.h"
#include "platform/text/gbk.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QVarLengthArray>
#include <algorithm>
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
class Fonts {
public:
    void use(QPainter& painter, const std::string& name, int size, bool bold) {
        const auto key = std::make_tuple(name, size, bold);
        if (current_ && *current_ == key) return;
        auto it = fonts_.find(key);
        if (it == fonts_.end()) {
            QFont font(resolveFamily(name));
            font.setPixelSize(std::max(1, size));
            font.setBold(bold);
            it = fonts_.emplace(key, font).first;
        }
        painter.setFont(it->second);
        current_ = &it->first;
    }
    // The painter's font is no longer the one set last (after a restore()).
    void forget() { current_ = nullptr; }

private:
    using Key = std::tuple<std::string, int, bool>;
    std::map<Key, QFont> fonts_;
    const Key* current_ = nullptr;
};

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
    PagePainter(const DataSource& source, QPainter& painter) : s_(source), p_(painter) {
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
        lines_.clear();
        textColour_.reset();
        for (std::size_t k = 0; k < rows_.size(); ++k)
            for (int c = 1; c <= columns_; ++c) paintCellAt(k, c);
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
            fonts_.use(p_, f.fontName, f.fontSize, f.bold);
            const QColor colour = colourOf(f.textColour, Qt::black);
            if (!textColour_ || *textColour_ != colour) {  // each change is a state change in a PDF
                p_.setPen(colour);
                textColour_ = colour;
            }
            int flags = alignmentOf(f);
            if (rect.height() >= 2.4 * f.fontSize) flags |= Qt::TextWordWrap;  // room for a second line
            // drawText clips to the rectangle when the text does not fit.
            p_.drawText(rect.adjusted(kTextPadding, 0, -kTextPadding, 0), flags, gbk::toQString(text));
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

    void paintPageNumber(const PageSetup& setup, int number, int count) {
        const int position = setup.pageNumberPosition;
        if (position < 1 || position > 6) return;
        const double width = s_.paperWidth() - setup.leftMargin - setup.rightMargin;
        const QRectF band = position <= 3 ? QRectF(setup.leftMargin, 0, width, setup.topMargin)
                                          : QRectF(setup.leftMargin, s_.paperHeight() - setup.bottomMargin, width,
                                                   setup.bottomMargin);
        const int h = (position - 1) % 3 == 0 ? Qt::AlignLeft : (position - 1) % 3 == 1 ? Qt::AlignHCenter : Qt::AlignRight;
        fonts_.use(p_, "宋体", kPageNumberSize, false);
        p_.setPen(Qt::black);
        textColour_.reset();
        p_.drawText(band, h | Qt::AlignVCenter | Qt::TextDontClip,
                    QStringLiteral("第 %1 页 共 %2 页").arg(number).arg(count));
    }

    const DataSource& s_;
    QPainter& p_;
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
    PagePainter pagePainter(source, painter);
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
