#pragma once
// The schedule dialogs: one controller each for the module's lifetime, the
// windows created anew at every opening. Both show the entry whose id is in
// ModuleContext::SelectedEntryId.
#include "host/svc_exchange.h"

#include <QDate>
#include <cstdint>
#include <functional>
#include <string>

namespace dialogs {

void createViewController();  // traces "008_1002_004"
void releaseViewController();
void createEditController();  // traces "008_1003_001"
void releaseEditController();

// Opens the ViewDialog modally; reloadScheduleList is the browser's reload.
void openViewDialog(const std::function<void()>& reloadScheduleList);
// Opens the EditDialog modally; reloadScheduleList empties and reloads the
// browser's schedule list.
// series: the series the entry belongs to (host::exchange::seriesOf, read
// once by the caller); seriesScope: for an entry of a series, what a save
// changes (1 this entry, 2 this and the following, 3 the whole series;
// askSeriesScope).
void openEditDialog(const std::function<void()>& reloadScheduleList, const host::exchange::SeriesOf& series,
                    int seriesScope = 0);
// Opens the EditDialog modally for a new entry of the staff member;
// `saved` gets the new entry's id and day once it is saved.
void openNewEntryDialog(const std::string& staffNumber, const std::function<void(std::intptr_t, const QDate&)>& saved);

}  // namespace dialogs
