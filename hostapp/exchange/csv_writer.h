#pragma once
// The CSV export (RFC 4180, UTF-8 with a byte-order mark, CR LF rows): the
// standard columns, a field a spreadsheet would run as a formula written as
// text.
#include "hostapp/exchange/entry.h"
#include "hostapp/exchange/output.h"
#include "hostapp/exchange/writers.h"

#include <string>
#include <string_view>
#include <vector>

namespace exchange {

// Writes the header row and one row per entry into `out`; false when the
// file could not be written.
bool writeCsv(Output& out, const std::vector<EntryView>& entries, const SeriesOfEntries* series = nullptr);

// A CSV field as written: quoted when it holds a comma, a quote or a line
// break (quotes doubled); one that a spreadsheet would run as a formula
// (beginning with =, +, -, @, a tab or a carriage return) gets a leading
// apostrophe first. The text may be UTF-8 or GBK: both keep these ASCII
// characters as single bytes that no other character contains.
std::string csvField(std::string_view text);

}  // namespace exchange
