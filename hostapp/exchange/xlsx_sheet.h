#pragma once
// The workbook of an Excel export: one sheet "日程" with the standard columns
// (their widths from the list's scheme), a bold header row, and the cell
// formats the rows use. One place for how the workbook is set up, so that the
// export and its benchmark's library floor write the same file.
#include <xlsxwriter.h>

namespace exchange {

struct XlsxSheet {
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* bold = nullptr;
    lxw_format* date = nullptr;     // yyyy-mm-dd
    lxw_format* time = nullptr;     // hh:mm
    lxw_format* wrapped = nullptr;  // the content column: wrapped, top-aligned
};

// Opens the workbook at `path` (UTF-8 file name) in constant-memory mode, rows
// going out as they are written, and writes the header row. `book` is null
// when the file cannot be made.
XlsxSheet openXlsxSheet(const char* path);

// Freezes the header, puts the autofilter over the header and the rows
// written (`rowsWritten` of them after the header) and writes the file.
lxw_error closeXlsxSheet(XlsxSheet& sheet, lxw_row_t rowsWritten);

}  // namespace exchange
