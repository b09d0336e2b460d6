// The data source: cells, merges, sizes, marks, page set-up and observers.
//
// Lines: each cell keeps its four sides, and the line between two neighbour
// cells is one line. Every write sets or clears both sides of it (the bottom of
// (r, c) is the top of (r + 1, c)), and after rows or columns are inserted or
// deleted the sides that became neighbours are joined again (a line stays when
// either side had it), so format() always reads the same line from both cells.
#include "platform/report/data_source_impl.h"

#include <QGuiApplication>
#include <QPageSize>
#include <QPrinterInfo>
#include <algorithm>

namespace report {
namespace {

// The printer's default paper, A4 where there is no printer; asked once.
QSizeF defaultPaperMm() {
    // The first call settles the size for the rest of the process, so a call made before a
    // QGuiApplication exists fixes it at 210 x 297.
    static const QSizeF size = [] {
        // The printer is asked only in a GUI application; with no application object, or a plain
        // QCoreApplication, the cast gives null and A4 is used.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
            if (!printer.isNull()) {
                const QSizeF mm = printer.defaultPageSize().size(QPageSize::Millimeter);
                if (mm.width() > 0 && mm.height() > 0) return mm;
            }
        }
        return QSizeF(210, 297);
    }();
    return size;
}

}  // namespace

const std::vector<Paper>& paperList() {
    // An entry's position is the paper number that PageSetup::paper holds, so reordering the list
    // would change the meaning of existing numbers. Entry 0 has no size of its own:
    // portraitPaperMm answers it with the default paper.
    static const std::vector<Paper> papers = {
        {"默认纸", 0, 0},
        {"A3纸(297x420毫米)", 297, 420},
        {"A4纸(210x297毫米)", 210, 297},
        {"A5纸(148x210毫米)", 148, 210},
        {"B4纸(250x354毫米)", 250, 354},
        {"B5纸(182x257毫米)", 182, 257},
        {"四开(215x275毫米)", 215, 275},
        {"十六开(146x215毫米)", 146, 215},
        {"三十二开(97x151毫米)", 97, 151},
    };
    return papers;
}

QSizeF portraitPaperMm(int paper) {
    const auto& papers = paperList();
    // Number 0, negative numbers and numbers past the end of the list all get the default paper.
    if (paper >= 1 && paper < static_cast<int>(papers.size()))
        return QSizeF(papers[paper].widthMm, papers[paper].heightMm);
    return defaultPaperMm();
}


DataSource::DataSource() : d(std::make_unique<Impl>()) {}
// The previews are closed in the destructor's body, while d still exists; the members are
// destroyed only after it.
DataSource::~DataSource() { closePreviews(*d); }

int DataSource::rowCount() const { return d->rows; }
int DataSource::columnCount() const { return d->columns; }

void DataSource::appendRows(int n) {
    Batch batch(*d);
    if (n <= 0) return;
    // Appending is an insert before the row after the last one, a position that insertRows itself
    // refuses.
    d->insertRowsAt(d->rows + 1, n);
}

void DataSource::insertRows(int beforeRow, int n) {
    Batch batch(*d);
    if (n <= 0 || beforeRow < 1 || beforeRow > d->rows) return;
    d->insertRowsAt(beforeRow, n);
}

void DataSource::insertColumns(int beforeColumn, int n) {
    Batch batch(*d);
    // Unlike insertRows, columns + 1 is accepted here and adds the new columns at the right edge.
    if (n <= 0 || beforeColumn < 1 || beforeColumn > d->columns + 1) return;
    const int oldColumns = d->columns;
    // The cells lie row after row in one vector, so a new column shifts nearly everything and the
    // grid is built afresh. With 3 columns and 2 new ones before column 2, each row becomes old 1,
    // new, new, old 2, old 3.
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(d->rows) * (oldColumns + n));
    for (int r = 1; r <= d->rows; ++r)
        for (int c = 1; c <= oldColumns + 1; ++c) {
            // c runs one past the last old column so that an insert at the right edge is reached;
            // the check before push_back keeps that extra step from copying a cell that is not
            // there.
            if (c == beforeColumn) {
                // New columns take the formats of the column to their left (the
                // right one at the left edge), without its texts.
                const int model = beforeColumn > 1 ? beforeColumn - 1 : 1;
                Cell cell;
                if (oldColumns > 0) cell.format = d->at(r, model).format;
                cells.insert(cells.end(), n, cell);
            }
            if (c <= oldColumns) cells.push_back(d->at(r, c));
        }
    d->cells = std::move(cells);
    d->columns += n;
    d->widths.insert(d->widths.begin() + (beforeColumn - 1), n, kNewColumnWidth);
    for (Block& b : d->merged) {
        // A merge that starts at or right of the insert moves, and one that the insert falls
        // inside grows. With 2 columns inserted, a merge of columns 2-4 becomes 4-6 for an insert
        // before column 2, 2-6 before column 3, and stays 2-4 before column 5.
        if (b.column >= beforeColumn) b.column += n;
        else if (b.column + b.columns - 1 >= beforeColumn) b.columns += n;
    }
    // Between the new columns no line of their model's inner sides is kept
    // apart: each vertical line is one line again.
    for (int c = beforeColumn - 1; c <= beforeColumn + n - 1; ++c) d->joinColumns(c);
    d->changed = true;
}

void DataSource::deleteColumns(int column, int n) {
    Batch batch(*d);
    if (n <= 0 || column < 1 || column > d->columns) return;
    // A count that runs past the right edge is cut to the columns there are: 10 from column 4 of 5
    // deletes 2.
    n = std::min(n, d->columns - column + 1);
    const int last = column + n - 1;
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(d->rows) * (d->columns - n));
    for (int r = 1; r <= d->rows; ++r)
        for (int c = 1; c <= d->columns; ++c)
            if (c < column || c > last) cells.push_back(d->at(r, c));
    d->cells = std::move(cells);
    d->columns -= n;
    d->widths.erase(d->widths.begin() + (column - 1), d->widths.begin() + last);
    std::vector<Block> kept;
    for (Block b : d->merged) {
        const int b2 = b.column + b.columns - 1;
        // The number of deleted columns inside this merge, 0 when they do not meet. It must be
        // taken before b.column is changed below. Deleting columns 1-3 from a merge of 2-5 gives
        // an overlap of 2, so the merge ends up as columns 1-2, the former 4-5.
        const int overlap = std::max(0, std::min(b2, last) - std::max(b.column, column) + 1);
        if (b.column > last) b.column -= n;
        else if (b.column >= column) b.column = column;  // its first columns went
        b.columns -= overlap;
        // A merge that lost all its columns goes, and so does one that has shrunk to a single
        // cell.
        if (b.columns >= 1 && b.rows * b.columns > 1) kept.push_back(b);
    }
    d->merged = std::move(kept);
    // The columns on either side of the gap are neighbours only now that the cells and the column
    // count have their new shape.
    d->joinColumns(column - 1);
    d->changed = true;
}

const std::string& DataSource::text(int row, int column) const {
    static const std::string empty;
    // The reference points into the grid, so it is good only until the cells are replaced, as
    // insertColumns and deleteColumns do; copy the text to keep it longer.
    return d->valid(row, column) ? d->at(row, column).text : empty;
}

void DataSource::setText(int row, int column, const std::string& text) {
    Batch batch(*d);
    if (!d->valid(row, column)) return;
    d->at(row, column).text = text;
    d->changed = true;
}

const CellFormat& DataSource::format(int row, int column) const {
    static const CellFormat none;
    return d->valid(row, column) ? d->at(row, column).format : none;
}

int DataSource::columnWidth(int column) const {
    return column >= 1 && column <= d->columns ? d->widths[column - 1] : 0;
}

void DataSource::setColumnWidth(int column, int width) {
    Batch batch(*d);
    if (column < 1 || column > d->columns) return;
    d->widths[column - 1] = std::max(0, width);
    d->changed = true;
}

int DataSource::rowHeight(int row) const { return row >= 1 && row <= d->rows ? d->heights[row - 1] : 0; }

void DataSource::setRowHeights(int fromRow, int n, int height) {
    Batch batch(*d);
    const int first = std::max(fromRow, 1);
    // The sum is made in long long because fromRow + n can exceed an int when a caller passes a
    // huge n to mean "to the end". Rows outside the table are skipped: 4 rows from row -1 set rows
    // 1 and 2, and n = 0 sets none.
    const int last = static_cast<int>(std::min<long long>(static_cast<long long>(fromRow) + n - 1, d->rows));
    for (int r = first; r <= last; ++r) d->heights[r - 1] = std::max(0, height);
    if (first <= last) d->changed = true;
}

void DataSource::setAlignment(const Block& block, HAlign h, VAlign v) {
    Batch batch(*d);
    // The lambda assigns only the fields being set, here and in the setters below, so the rest of
    // a cell's format stays.
    d->forBlock(block, [&](CellFormat& f) { f.hAlign = h, f.vAlign = v; });
}
void DataSource::setHAlignment(const Block& block, HAlign h) {
    Batch batch(*d);
    d->forBlock(block, [&](CellFormat& f) { f.hAlign = h; });
}
void DataSource::setVAlignment(const Block& block, VAlign v) {
    Batch batch(*d);
    d->forBlock(block, [&](CellFormat& f) { f.vAlign = v; });
}
void DataSource::setFontName(const Block& block, const std::string& name) {
    Batch batch(*d);
    d->forBlock(block, [&](CellFormat& f) { f.fontName = name; });
}
void DataSource::setFontSize(const Block& block, int size) {
    Batch batch(*d);
    d->forBlock(block, [&](CellFormat& f) { f.fontSize = size; });
}
void DataSource::setBold(const Block& block, bool bold) {
    Batch batch(*d);
    d->forBlock(block, [&](CellFormat& f) { f.bold = bold; });
}
void DataSource::setTextColour(const Block& block, int colorRef) {
    Batch batch(*d);
    d->forBlock(block, [&](CellFormat& f) { f.textColour = colorRef; });
}
void DataSource::setBackgroundColour(const Block& block, int colorRef) {
    Batch batch(*d);
    d->forBlock(block, [&](CellFormat& f) { f.backgroundColour = colorRef; });
}
void DataSource::setLines(const Block& block, int mask) {
    Batch batch(*d);
    // Lines do not go through forBlock like the other formats, because a line on the block's edge
    // also belongs to the neighbour cell outside it.
    d->applyLines(block, mask, true);
}
void DataSource::removeLines(const Block& block, int mask) {
    Batch batch(*d);
    d->applyLines(block, mask, false);
}

void DataSource::merge(const Block& block) {
    Batch batch(*d);
    Block b = block;
    if (!d->clip(b)) return;
    // Two blocks overlap when both their row ranges and their column ranges share at least one
    // index; blocks that merely touch do not.
    auto overlaps = [&](const Block& o) {
        return o.row <= b.row + b.rows - 1 && b.row <= o.row + o.rows - 1 && o.column <= b.column + b.columns - 1 &&
               b.column <= o.column + o.columns - 1;
    };
    // The newest merge wins: earlier ones it overlaps are dropped whole, not trimmed, so merges
    // added here never overlap. Merging columns 3-4 of a row removes an earlier merge of its
    // columns 1-3.
    d->merged.erase(std::remove_if(d->merged.begin(), d->merged.end(), overlaps), d->merged.end());
    // A single cell is not stored as a merge, so merging one cell just undoes the merge that
    // covers it.
    if (b.rows * b.columns > 1) d->merged.push_back(b);
    d->changed = true;
}

const std::vector<Block>& DataSource::mergedBlocks() const { return d->merged; }

// The cap is applied on reading, since setHeadingRows stores counts beyond the present rows; 3
// heading rows set on an empty table read as 0.
int DataSource::headingRows() const { return std::min(d->headingRows, d->rows); }

void DataSource::setHeadingRows(int n) {
    Batch batch(*d);
    d->headingRows = std::max(0, n);
    d->changed = true;
}

bool DataSource::breakAfter(int row) const { return row >= 1 && row <= d->rows && d->breaks[row - 1]; }

void DataSource::setBreakAfter(int row, bool on) {
    Batch batch(*d);
    if (row < 1 || row > d->rows) return;
    d->breaks[row - 1] = on;
    d->changed = true;
}

PageSetup DataSource::pageSetup() const { return d->setup; }

void DataSource::setPageSetup(const PageSetup& setup) {
    Batch batch(*d);
    d->setup = setup;
    d->changed = true;
}

int DataSource::paperWidth() const {
    const QSizeF mm = portraitPaperMm(d->setup.paper);
    // Sizes are in tenths of a millimetre, and orientation 1 swaps the portrait sides: A4 is 2100
    // wide, or 2970 with orientation 1.
    return static_cast<int>((d->setup.orientation == 1 ? mm.height() : mm.width()) * 10);
}

int DataSource::paperHeight() const {
    const QSizeF mm = portraitPaperMm(d->setup.paper);
    return static_cast<int>((d->setup.orientation == 1 ? mm.width() : mm.height()) * 10);
}

// The margins are in the same tenths of a millimetre: A4 upright with 200 on both sides leaves
// 1700.
int DataSource::printableWidth() const { return paperWidth() - d->setup.leftMargin - d->setup.rightMargin; }

int DataSource::tableWidth() const {
    int sum = 0;
    for (int w : d->widths) sum += w;
    return sum;
}

void DataSource::attach(Observer* observer) {
    // An observer is listed once at most; attaching it again does nothing and brings no extra
    // notification.
    if (!observer || std::find(d->observers.begin(), d->observers.end(), observer) != d->observers.end()) return;
    // Only the pointer is kept, so the observer must stay alive until it is detached.
    d->observers.push_back(observer);
    observer->dataSourceChanged();  // once, for everything written while it was away
}

void DataSource::detach(Observer* observer) {
    // Detaching an observer that is not in the list changes nothing.
    d->observers.erase(std::remove(d->observers.begin(), d->observers.end(), observer), d->observers.end());
}

}  // namespace report
