#pragma once
// Binding to the host's export and import library svc_exchange.dll. Each call
// shows the host's one message of the outcome itself.
#include <cstdint>
#include <string>

namespace host::exchange {

// Writes the entries with these ids (decimal, comma-separated, in the list's
// order) to the file; the number written, -1 on failure (or when the library
// is missing).
int exportEntries(std::intptr_t handle, const std::string& employee, const std::string& fileName,
                  const std::string& entryIds, const std::string& calendarName);

// Adds the events of an iCalendar file to the staff member's schedule; the
// number added, -1 on failure.
int importCalendar(std::intptr_t handle, const std::string& employee, const std::string& staffNumber,
                   const std::string& fileName);

}  // namespace host::exchange
