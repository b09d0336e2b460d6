#pragma once
// The Excel export: one sheet "日程" written by libxlsxwriter in its
// constant-memory mode. libxlsxwriter writes to a file name, so this writer
// alone has a named temporary file beside the target (FILE.XXXXXX), flushed
// to the disk, given the mode of the file it replaces (or the usual one) and
// renamed over the target only when it is complete.
#include "hostapp/exchange/entry.h"
#include "hostapp/exchange/writers.h"

#include <string>
#include <vector>

namespace exchange {

// Writes the entries to `path` (local 8-bit name).
WriteResult writeXlsx(const std::string& path, const std::vector<EntryView>& entries,
                      const SeriesOfEntries* series = nullptr);

}  // namespace exchange
