#pragma once
// Inside the report component: the data source's storage, shared by the data
// source's operations and the template loader.
#include "platform/report/report.h"

#include <QPageLayout>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QSizeF>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace report {

inline constexpr int kNewColumnWidth = 312;  // as wide as the template's columns
inline constexpr int kNewRowHeight = 59;     // as high as the template's rows

// Portrait size of a paper of paperList() in millimetres; the printer's
// default paper (A4 without a printer) for 0, -1 and any other index.
QSizeF portraitPaperMm(int paper);

// The page of the source's set-up (paper, orientation) without margins: the
// component places the table by the set-up's margins itself.
QPageLayout pageLayoutFor(const DataSource& source);

class TextWidths;

struct DataSource::Impl {
    int rows = 0, columns = 0;
    std::vector<Cell> cells;  // row-major, rows x columns
    std::vector<int> heights, widths;
    std::vector<char> breaks;  // per row
    std::vector<Block> merged;
    int headingRows = 0;
    PageSetup setup;
    std::vector<Observer*> observers;
    bool changed = false;
    // Preview windows showing this source; they close when it goes.
    mutable std::vector<QPointer<QPrintPreviewDialog>> previews;
    // The widths of the texts painted so far, by font: each distinct text is
    // measured once, not at every paint of the preview (paint.cpp).
    mutable std::shared_ptr<TextWidths> textWidths;

    Cell& at(int r, int c) { return cells[static_cast<std::size_t>(r - 1) * columns + (c - 1)]; }
    const Cell& at(int r, int c) const { return cells[static_cast<std::size_t>(r - 1) * columns + (c - 1)]; }
    bool valid(int r, int c) const { return r >= 1 && r <= rows && c >= 1 && c <= columns; }

    void clear() {
        rows = columns = 0;
        cells.clear();
        heights.clear();
        widths.clear();
        breaks.clear();
        merged.clear();
        headingRows = 0;
        setup = PageSetup{};
        changed = true;
    }

    // The block cut to the table; false when nothing of it is inside.
    bool clip(Block& b) const {
        // In 64 bits: a caller's huge count must not wrap around.
        const long long r2 = std::min<long long>(static_cast<long long>(b.row) + b.rows - 1, rows);
        const long long c2 = std::min<long long>(static_cast<long long>(b.column) + b.columns - 1, columns);
        b.row = std::max(b.row, 1);
        b.column = std::max(b.column, 1);
        if (b.row > r2 || b.column > c2) return false;
        b.rows = static_cast<int>(r2 - b.row + 1);
        b.columns = static_cast<int>(c2 - b.column + 1);
        return true;
    }

    template <typename F>
    void forBlock(Block b, F f) {
        if (!clip(b)) return;
        for (int r = b.row; r < b.row + b.rows; ++r)
            for (int c = b.column; c < b.column + b.columns; ++c) f(at(r, c).format);
        changed = true;
    }

    // One horizontal line: bottom of (r, c) and top of (r + 1, c).
    void setHorizontal(int r, int c, bool on) {
        if (r >= 1 && r <= rows) at(r, c).format.lineBottom = on;
        if (r + 1 >= 1 && r + 1 <= rows) at(r + 1, c).format.lineTop = on;
    }
    // One vertical line: right of (r, c) and left of (r, c + 1).
    void setVertical(int r, int c, bool on) {
        if (c >= 1 && c <= columns) at(r, c).format.lineRight = on;
        if (c + 1 >= 1 && c + 1 <= columns) at(r, c + 1).format.lineLeft = on;
    }
    // Joins the sides of rows r and r + 1 into one line each.
    void joinRows(int r) {
        if (r < 1 || r >= rows) return;
        for (int c = 1; c <= columns; ++c) setHorizontal(r, c, at(r, c).format.lineBottom || at(r + 1, c).format.lineTop);
    }
    void joinColumns(int c) {
        if (c < 1 || c >= columns) return;
        for (int r = 1; r <= rows; ++r) setVertical(r, c, at(r, c).format.lineRight || at(r, c + 1).format.lineLeft);
    }

    void applyLines(Block b, int mask, bool on) {
        if (!clip(b)) return;
        const int r2 = b.row + b.rows - 1, c2 = b.column + b.columns - 1;
        for (int r = b.row; r <= r2; ++r)
            for (int c = b.column; c <= c2; ++c) {
                if ((mask & kLeftEdge) && c == b.column) setVertical(r, c - 1, on);
                if ((mask & kRightEdge) && c == c2) setVertical(r, c, on);
                if ((mask & kInnerVertical) && c < c2) setVertical(r, c, on);
                if ((mask & kTopEdge) && r == b.row) setHorizontal(r - 1, c, on);
                if ((mask & kBottomEdge) && r == r2) setHorizontal(r, c, on);
                if ((mask & kInnerHorizontal) && r < r2) setHorizontal(r, c, on);
            }
        // A side at the table's edge has no neighbour: set it on the cell itself.
        for (int r = b.row; r <= r2; ++r) {
            if ((mask & kLeftEdge) && b.column == 1) at(r, 1).format.lineLeft = on;
            if ((mask & kRightEdge) && c2 == columns) at(r, columns).format.lineRight = on;
        }
        for (int c = b.column; c <= c2; ++c) {
            if ((mask & kTopEdge) && b.row == 1) at(1, c).format.lineTop = on;
            if ((mask & kBottomEdge) && r2 == rows) at(rows, c).format.lineBottom = on;
        }
        changed = true;
    }

    void insertRowsAt(int beforeRow, int n) {
        const auto pos = static_cast<std::size_t>(beforeRow - 1);
        cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(pos * columns), static_cast<std::size_t>(n) * columns, Cell{});
        heights.insert(heights.begin() + static_cast<std::ptrdiff_t>(pos), n, kNewRowHeight);
        breaks.insert(breaks.begin() + static_cast<std::ptrdiff_t>(pos), n, 0);
        rows += n;
        for (Block& b : merged) {
            if (b.row >= beforeRow) b.row += n;
            else if (b.row + b.rows - 1 >= beforeRow) b.rows += n;  // the insertion is inside the block
        }
        joinRows(beforeRow - 1);
        joinRows(beforeRow + n - 1);
        changed = true;
    }

    void notify() {
        if (!changed) return;
        changed = false;
        const std::vector<Observer*> told = observers;  // an observer may detach itself
        for (Observer* o : told) o->dataSourceChanged();
    }
};


// Closes the previews still showing a source that is going away, before
// they could paint from it again.
void closePreviews(const DataSource::Impl& source);

// Tells the observers once at the end of a public operation that changed something.
struct Batch {
    DataSource::Impl& d;
    explicit Batch(DataSource::Impl& impl) : d(impl) {}
    ~Batch() { d.notify(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};

}  // namespace report
