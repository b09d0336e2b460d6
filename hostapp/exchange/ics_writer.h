#pragma once
// The iCalendar export (RFC 5545): one VCALENDAR with the VTIMEZONE of the
// system's zone and one VEVENT per entry, written in the form libical prints
// them (docs/export.md).
#include "hostapp/exchange/entry.h"
#include "hostapp/exchange/output.h"
#include "hostapp/exchange/writers.h"

#include <string>
#include <vector>

namespace exchange {

// Writes the calendar into `out`, counting in `result` what was written and
// left out; false when the file could not be written.
bool writeIcs(Output& out, const WriteRequest& request, const std::vector<EntryView>& entries, WriteResult* result);

// The stable UID of an entry: "zg_rc-<id>@<database id>".
std::string uidOf(long long id, const std::string& databaseId);

// The system's time zone as an IANA name ("Asia/Shanghai"); "Etc/UTC" when
// it cannot be told.
std::string systemZoneName();

}  // namespace exchange
