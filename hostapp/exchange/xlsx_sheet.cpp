/*
 * Builds the export workbook with libxlsxwriter and later finishes it. Opening creates the cell
 * formats, sizes the columns and fills row 0; the caller then writes its rows from row 1 on, in
 * rising order because constant-memory mode cannot go back to an earlier row, and passes their
 * number when closing.
 */
#include "hostapp/exchange/xlsx_sheet.h"

#include "hostapp/exchange/writers.h"

#include <vector>

namespace exchange {

XlsxSheet openXlsxSheet(const char* path) {
    XlsxSheet s;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go out as they are written
    s.book = workbook_new_opt(path, &options);
    // All the other pointers are still null here, so a caller must test book before it uses sheet.
    if (!s.book) return s;
    s.sheet = workbook_add_worksheet(s.book, "日程");
    s.bold = workbook_add_format(s.book);
    format_set_bold(s.bold);
    s.date = workbook_add_format(s.book);
    format_set_num_format(s.date, "yyyy-mm-dd");
    s.time = workbook_add_format(s.book);
    format_set_num_format(s.time, "hh:mm");
    s.wrapped = workbook_add_format(s.book);
    format_set_text_wrap(s.wrapped);
    format_set_align(s.wrapped, LXW_ALIGN_VERTICAL_TOP);

    const std::vector<Column>& cols = columns();
    // A list width of 140 pixels becomes 20 characters; only the column at index 6 gets a default
    // format.
    for (std::size_t c = 0; c < cols.size(); ++c)
        // About 7 pixels make one character width of the default font.
        worksheet_set_column(s.sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), cols[c].listWidth / 7.0,
                             c == 6 ? s.wrapped : nullptr);
    for (std::size_t c = 0; c < cols.size(); ++c)
        worksheet_write_string(s.sheet, 0, static_cast<lxw_col_t>(c), cols[c].title, s.bold);
    return s;
}

lxw_error closeXlsxSheet(XlsxSheet& s, lxw_row_t rowsWritten) {
    worksheet_freeze_panes(s.sheet, 1, 0);
    // With no rows the filter still reaches row 1, so its range is the header and one blank row.
    worksheet_autofilter(s.sheet, 0, 0, rowsWritten > 0 ? rowsWritten : 1,
                         static_cast<lxw_col_t>(columns().size() - 1));
    const lxw_error closed = workbook_close(s.book);
    // workbook_close has freed the book with its sheet and formats, even when it returns an error,
    // so the old pointers must go.
    s = XlsxSheet{};
    return closed;
}

}  // namespace exchange
