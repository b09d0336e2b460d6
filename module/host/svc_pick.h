#pragma once
// Bindings to the host's list library svc_pick.dll: list schemes, the filter
// dialog, row counts, the filling of paged report lists and the reading of a
// whole listing.
#include "hostapi/host_api.h"

#include <cstdint>
#include <string>

namespace host::pick {

std::string defaultSchemeNumber(std::intptr_t handle, const std::string& listKey, const std::string& employeeNumber);
// Empty = the user chose nothing.
std::string filter(std::intptr_t handle, const std::string& listKey, const std::string& employeeNumber,
                   const std::string& baseStatement);
// -1 = failure.
int recordTotal(std::intptr_t handle, const std::string& statement, const std::string& schemeNumber);
// Page count; below 1 when there are no rows.
int refreshList(std::intptr_t handle, std::intptr_t listHandle, const std::string& schemeNumber,
                const std::string& statement, int countFlag, int page, const std::string& employeeNumber);

// Every row of the statement in the list's order (the heading `listHandle`
// shows sorted, else date order), read by one statement and handed to
// `receiver` a page at a time (hostapi::RowReceiver). The number of rows
// handed over; -1 when it failed or the receiver stopped it.
int readAllRows(std::intptr_t handle, std::intptr_t listHandle, const std::string& schemeNumber,
                const std::string& statement, const hostapi::RowReceiver& receiver);

}  // namespace host::pick
