// Pagination: which rows go on which page, before anything is painted.
#include "platform/report/report.h"

#include <algorithm>

namespace report {
namespace {

// The factor the table is drawn with: scale per cent, or for -1 the fit to
// the printable width when the table is wider (never enlarged).
double fitScale(const DataSource& source) {
    const PageSetup setup = source.pageSetup();
    if (setup.scale == -1) {
        const int table = source.tableWidth(), printable = source.printableWidth();
        return table > printable && table > 0 && printable > 0 ? static_cast<double>(printable) / table : 1.0;
    }
    return setup.scale > 0 ? setup.scale / 100.0 : 1.0;
}

}  // namespace

Pagination paginate(const DataSource& source) {
    Pagination result;
    result.scale = fitScale(source);
    const PageSetup setup = source.pageSetup();
    const int rows = source.rowCount();
    const int heading = source.headingRows();
    const double f = result.scale;

    Page fresh;
    double headingHeight = 0;
    for (int r = 1; r <= heading; ++r) {
        fresh.headingRows.push_back(r);
        headingHeight += source.rowHeight(r) * f;
    }
    // Room for body rows on each page, in tenths of a millimetre on paper.
    const double room = source.paperHeight() - setup.topMargin - setup.bottomMargin - headingHeight;
    const std::size_t perPage = setup.rowsPerPage > 0 ? static_cast<std::size_t>(setup.rowsPerPage) : 0;

    Page page = fresh;
    double used = 0;
    for (int r = heading + 1; r <= rows; ++r) {
        const double h = source.rowHeight(r) * f;
        // A page never overflows: a row that does not fit starts the next page
        // (a row higher than a whole page stands alone on its own).
        const bool full = perPage > 0 && page.bodyRows.size() >= perPage;
        if (!page.bodyRows.empty() && (full || used + h > room + 1e-6)) {
            result.pages.push_back(std::move(page));
            page = fresh;
            used = 0;
        }
        page.bodyRows.push_back(r);
        used += h;
        if (source.breakAfter(r)) {
            result.pages.push_back(std::move(page));
            page = fresh;
            used = 0;
        }
    }
    if (!page.bodyRows.empty() || result.pages.empty()) result.pages.push_back(std::move(page));
    return result;
}

}  // namespace report
