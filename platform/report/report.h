#pragma once
// The report-table component: a data source of formatted cells with a page
// set-up, its pagination into pages, one painting path for preview, printer
// and PDF, and the print preview window. Nothing here knows about schedules.
//
// Units: every length (column widths, row heights, margins, paper sizes) and
// every font size is in tenths of a millimetre. Rows and columns count from 1.
// Texts are GBK byte strings, like everywhere in the module.
#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrintPreviewDialog;
class QWidget;

namespace report {

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Centre, Bottom };

// Line masks on a block. The line between two neighbour cells is one line:
// setting or removing the bottom of (r, c) sets or removes the top of
// (r + 1, c) as well, and format() reads it the same from both cells.
enum LineMask : int {
    kLeftEdge = 1,
    kTopEdge = 2,
    kRightEdge = 4,
    kBottomEdge = 8,
    kInnerHorizontal = 16,
    kInnerVertical = 32,
    kAllLines = 63,
};

// Windows colour value 0x00BBGGRR; kNoColour = not set (white background,
// black text).
inline constexpr int kNoColour = -1;

struct CellFormat {
    std::string fontName = "宋体";  // UTF-8 face name as the template gives it
    int fontSize = 38;              // tenths of a millimetre
    bool bold = false;
    int textColour = kNoColour;
    int backgroundColour = kNoColour;
    HAlign hAlign = HAlign::Centre;
    VAlign vAlign = VAlign::Centre;
    bool lineLeft = false, lineTop = false, lineRight = false, lineBottom = false;
};

struct Cell {
    std::string text;  // GBK
    CellFormat format;
};

// A block (row, column, rows, columns): rows row .. row + rows - 1 and
// columns column .. column + columns - 1.
struct Block {
    int row = 1, column = 1, rows = 1, columns = 1;
};

struct PageSetup {
    int paper = -1;        // index into paperList(); -1 = the printer's default paper
    int orientation = 0;   // 0 portrait, 1 landscape (width and height swapped)
    int leftMargin = 100, topMargin = 50, rightMargin = 100, bottomMargin = 100;
    int pageNumberPosition = 0;  // 0 none, 1..6 top left/centre/right, bottom left/centre/right; -1 none
    int rowsPerPage = 0;   // rows below the heading rows on each page; 0 = break by height
    int scale = 100;       // per cent; -1 = fit the table to the printable width (never enlarged)
};

struct Paper {
    const char* text;      // UTF-8, as the settings dialog lists it
    int widthMm, heightMm; // portrait; 0 x 0 for the printer's default paper
};
// The nine papers, index 0 "默认纸" (the printer's default) to 8. Paper 0,
// -1 and any index outside 1..8 mean the default printer's default paper, A4
// when there is no printer.
const std::vector<Paper>& paperList();

// An observer of a data source (the table view). It is told once at the end
// of each operation that changed something (a block operation is one), never
// per cell of it, not at all while detached, and once when attached again.
class Observer {
public:
    virtual ~Observer() = default;
    virtual void dataSourceChanged() = 0;
};

struct Pagination;

class DataSource {
public:
    DataSource();
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Loads a template file (JSON, see docs/print.md); false when it is
    // missing, unreadable or broken, the source is then empty.
    bool loadTemplate(const std::string& path);
    // The template installed with the module: report-template.json beside
    // this component's library (build/lib, or the installed library folder).
    static std::string defaultTemplatePath();

    int rowCount() const;
    int columnCount() const;
    // New rows are 59 high with the default CellFormat and no break mark;
    // the lines along the rows they go between stay where they were.
    void appendRows(int n);
    void insertRows(int beforeRow, int n);   // a row after the last row inserts nothing
    // New columns are 312 wide and take the formats (not the texts) of the
    // column to their left, so the template's heading lines run on;
    // beforeColumn = columnCount() + 1 appends. Merged blocks, widths and
    // formats move with their columns.
    void insertColumns(int beforeColumn, int n);
    void deleteColumns(int column, int n);

    const std::string& text(int row, int column) const;
    void setText(int row, int column, const std::string& text);
    const CellFormat& format(int row, int column) const;

    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    int rowHeight(int row) const;
    void setRowHeights(int fromRow, int n, int height);

    // Formats on a block.
    void setAlignment(const Block& block, HAlign h, VAlign v);
    void setHAlignment(const Block& block, HAlign h);
    void setVAlignment(const Block& block, VAlign v);
    void setFontName(const Block& block, const std::string& name);
    void setFontSize(const Block& block, int size);
    void setBold(const Block& block, bool bold);
    void setTextColour(const Block& block, int colorRef);
    void setBackgroundColour(const Block& block, int colorRef);
    void setLines(const Block& block, int mask);
    void removeLines(const Block& block, int mask);

    // Merged blocks show the text and format of their top-left cell.
    void merge(const Block& block);
    const std::vector<Block>& mergedBlocks() const;

    int headingRows() const;
    void setHeadingRows(int n);

    // A page always ends after a row marked so (a footer row); the mark moves
    // with its row when rows are inserted before it.
    bool breakAfter(int row) const;
    void setBreakAfter(int row, bool on);

    PageSetup pageSetup() const;
    void setPageSetup(const PageSetup& setup);
    // For the current page set-up, in tenths of a millimetre.
    int paperHeight() const;
    int paperWidth() const;
    int printableWidth() const;  // paper width - left margin - right margin
    // Added: the sum of all column widths.
    int tableWidth() const;

    // Observers are told after changes unless detached.
    void attach(Observer* observer);
    void detach(Observer* observer);

    struct Impl;  // the storage, defined inside the component only

private:
    friend QPrintPreviewDialog* openPreview(const DataSource& source);  // registers its window
    friend void paint(const DataSource& source, const Pagination& pages, QPagedPaintDevice& device);  // text widths
    std::unique_ptr<Impl> d;
};

// One printed page: which rows it shows (heading rows first, then body rows).
struct Page {
    std::vector<int> headingRows;
    std::vector<int> bodyRows;
};
struct Pagination {
    std::vector<Page> pages;
    double scale = 1.0;  // 1.0 at natural size; < 1 when fitted to the width
};
// Splits the table into pages: heading rows on every page; rows per page or
// by height; a page ends after every row marked breakAfter; a page that would
// overflow the paper height breaks early.
Pagination paginate(const DataSource& source);

// Paints every page onto a paged device (a QPrinter or a QPdfWriter), laid
// out in tenths of a millimetre so that preview, printer and PDF look alike.
void paint(const DataSource& source, const Pagination& pages, QPagedPaintDevice& device);
// Writes the report as a PDF file (path in the file system's encoding); false
// with a reason (GBK) when it cannot, leaving no partial file behind.
bool writePdf(const DataSource& source, const Pagination& pages, const std::string& path,
              std::string* error = nullptr);

// The installed face a cell's font name prints in: "宋体" and its kin, and any
// face that is not installed, print in the Song/Ming face (AR PL UMing);
// an installed face prints as itself. For showing the face a report will
// use, as the title's font dialog does.
QString printedFamily(const std::string& utf8FontName);

// The print preview: a separate top-level window titled "打印预览", modeless
// and not blocked by a modal window, with the system print dialog and an
// action that saves the report as PDF. The window deletes itself when closed,
// and closes when its source is destroyed.
QPrintPreviewDialog* openPreview(const DataSource& source);

}  // namespace report
