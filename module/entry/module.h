#pragma once
// The module's life: one start-up before the first export call is served, one
// shut-down when the library is unloaded, and the opening of the schedule
// management window. Everything runs on the host's window thread.
#include <cstdint>
#include <string>
#include <vector>

namespace module {

// Runs ModuleStartUp the first time it is called, and arranges for
// ModuleShutDown at unload. Every export calls it on entry.
void ensureStarted();

// Creates the controllers (browser, view and edit dialogs, which trace
// "008_1001_001", "008_1002_004", "008_1003_001"; print settings and the two
// formula dialogs, which do not trace) and the empty paged-list holder and
// formula column list.
void ModuleStartUp();

// Releases everything ModuleStartUp and the opens left behind. Touches no
// widget and calls no host operation: at unload the host's QApplication and
// libraries may already be gone.
void ModuleShutDown();

// Traces "008_2001_001", stores the connection, has the host check its
// library versions, stores the employee and menu numbers and runs the
// BrowserWindow modally; returns when it has closed. An open that arrives
// while the window is already open is refused right after the trace.
void OpenScheduleManagement(std::intptr_t connection, const std::string& employeeNumber,
                            const std::string& menuNumber);

// The same open, on entry `entryId` (its staff member, its month, the entry
// selected). While the window is open already (the host calls from another
// of its windows), the open window is brought to that entry instead, for the
// same connection and operator; after the same trace.
void ShowScheduleEntry(std::intptr_t connection, const std::string& employeeNumber, const std::string& menuNumber,
                       std::intptr_t entryId);

// 外部接口_打印周程: the week of a staff member or a department printed to a
// PDF with the rights of the operator on the menu; no window opens. The
// outcome's digit (week::PrintOutcome: 0 written, 1 failed or unknown, 2 a
// wrong week, 3 no print right) goes into `resultSlot` when there is one;
// a failure is also said in a box. Traces "008_2001_001" as an open does.
void PrintWeek(std::intptr_t connection, const std::string& employeeNumber, const std::string& menuNumber,
               const std::vector<std::string>& extraTexts, char* resultSlot);

}  // namespace module
