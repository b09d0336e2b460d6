/*
 * Gives the dialogs the fixed texts they pass to host::trace and host::message, so a call site
 * names a constant instead of spelling a code. A handler traces its event's code, then calls an
 * operation that traces its own: a click on the EditDialog's confirm button traces
 * kEditConfirmClicked, kConfirmEdit and kSaveChanges in that order. The nested namespaces keep
 * equal names apart, as with site::kSearch and right::kSearch. The compiler does not notice two
 * constants with the same text, so a new code has to be compared with its group by hand.
 */
#pragma once
// The system's codes in one place: the SiteCodes every operation and event
// handler traces first, the MessageCodes of the host's messages and the
// RightCodes tested on the operator's rights text.
namespace codes {

// SiteCodes: 008_1xxx are the windows' operations, 008_2xxx their events.
namespace site {
// The open call and start-up.
inline constexpr const char* kOpenModule = "008_2001_001";
// BrowserWindow operations.
inline constexpr const char* kBindBrowser = "008_1001_001";
// The numbers within a group have gaps and do not follow from the position in the list, so a
// constant can be moved without changing its code, and a new one cannot be numbered by counting
// lines.
inline constexpr const char* kStartBrowser = "008_1001_002";
inline constexpr const char* kDateFilterChanged = "008_1001_006";
inline constexpr const char* kFillStaffNameColumn = "008_1001_014";
inline constexpr const char* kModifyEntry = "008_1001_016";
inline constexpr const char* kViewEntry = "008_1001_017";
inline constexpr const char* kRunToolbarCommand = "008_1001_018";
inline constexpr const char* kSearch = "008_1001_019";
inline constexpr const char* kSearchBoxKey = "008_1001_020";
inline constexpr const char* kApplyFilter = "008_1001_021";
inline constexpr const char* kDeleteCommand = "008_1001_022";
inline constexpr const char* kFillStaffList = "008_1001_027";
inline constexpr const char* kCollectSubDepartments = "008_1001_028";
inline constexpr const char* kListEntries = "008_1001_029";
inline constexpr const char* kFillDayBox = "008_1001_030";
inline constexpr const char* kDeleteSelectedRows = "008_1001_031";
inline constexpr const char* kExportListed = "008_1001_032";
inline constexpr const char* kImportCalendar = "008_1001_033";
inline constexpr const char* kSyncSettings = "008_1001_034";
// BrowserWindow events.
inline constexpr const char* kBrowserResized = "008_2003_000";
// The group numbers of events and operations do not run in parallel: the browser has 1001 and
// 2003, the ViewDialog 1002 and 2002, the EditDialog 1003 and 2004. An event code cannot be
// derived from its operation's code.
inline constexpr const char* kApplySkin = "008_2003_002";
inline constexpr const char* kBrowserCreated = "008_2003_003";
inline constexpr const char* kSetImageButtonPictures = "008_2003_004";
inline constexpr const char* kMonthChosen = "008_2003_008";
inline constexpr const char* kDayChosen = "008_2003_009";
inline constexpr const char* kVerticalSplitBarMoved = "008_2003_010";
inline constexpr const char* kFirstPageClicked = "008_2003_012";
inline constexpr const char* kPreviousPageClicked = "008_2003_013";
inline constexpr const char* kToolbarClicked = "008_2003_014";
inline constexpr const char* kFilterClicked = "008_2003_015";
inline constexpr const char* kScheduleListDoubleClicked = "008_2003_016";
inline constexpr const char* kSearchClicked = "008_2003_017";
inline constexpr const char* kSearchBoxKeyReleased = "008_2003_018";
inline constexpr const char* kYearChanged = "008_2003_019";
inline constexpr const char* kNextPageClicked = "008_2003_022";
inline constexpr const char* kLastPageClicked = "008_2003_023";
inline constexpr const char* kJumpChosen = "008_2003_024";
inline constexpr const char* kBrowserDestroying = "008_2003_025";
inline constexpr const char* kHorizontalSplitBarMoved = "008_2003_026";
inline constexpr const char* kDepartmentExpanded = "008_2003_027";
// ViewDialog operations and events.
inline constexpr const char* kOpenView = "008_1002_001";
inline constexpr const char* kLoadViewedEntry = "008_1002_002";
inline constexpr const char* kDeleteViewedEntry = "008_1002_003";
inline constexpr const char* kBindView = "008_1002_004";
inline constexpr const char* kViewCreated = "008_2002_001";
inline constexpr const char* kViewCloseClicked = "008_2002_003";
inline constexpr const char* kViewDeleteClicked = "008_2002_004";
// EditDialog operations and events.
inline constexpr const char* kBindEdit = "008_1003_001";
inline constexpr const char* kSetUpForModify = "008_1003_002";
// Traced twice in one load, before the query and again after it returns; kSaveChanges likewise
// appears a second time once the update has run. Two equal entries in a row therefore mean one
// operation that got past its statement.
inline constexpr const char* kLoadEditedEntry = "008_1003_003";
inline constexpr const char* kSaveChanges = "008_1003_005";
inline constexpr const char* kResetEdit = "008_1003_006";
inline constexpr const char* kConfirmEdit = "008_1003_007";
// Traced for an existing entry and for a new one alike. What follows tells them apart:
// kSetUpForModify for an existing entry, kResetEdit for a new one.
inline constexpr const char* kEditCreated = "008_2004_001";
inline constexpr const char* kEditResetClicked = "008_2004_002";
inline constexpr const char* kEditConfirmClicked = "008_2004_003";
inline constexpr const char* kEditCloseClicked = "008_2004_005";
}  // namespace site

// MessageCodes of the host's messages (the texts live in the host).
namespace message {
inline constexpr const char* kNoConnection = "001_002_00001";
inline constexpr const char* kNoStatement = "001_002_00008";
inline constexpr const char* kNoScheme = "001_002_00016";
inline constexpr const char* kRowWithoutEntry = "001_008_00001";
inline constexpr const char* kNoRowToModify = "001_008_00002";
inline constexpr const char* kNoRowToDelete = "001_008_00003";
// The EditDialog sends this in two situations: the row is missing when it loads, or it has
// disappeared by the time the update is checked.
inline constexpr const char* kEntryGone = "001_008_00004";
inline constexpr const char* kNoRowToView = "001_008_00007";
inline constexpr const char* kSaved = "001_1000_00022";
inline constexpr const char* kSaveFailed = "001_1000_00023";
inline constexpr const char* kDeleted = "001_1000_00024";
inline constexpr const char* kDeleteFailed = "001_1000_00025";
inline constexpr const char* kConfirmDelete = "001_1000_00026";
inline constexpr const char* kNoUseRight = "001_1000_00056";
inline constexpr const char* kNoRight = "001_1000_00057";
// Sent with a second text that says which input is refused, since the code alone covers empty
// fields, a wrong date order, a wrong time order and a repeat rule that cannot be built.
inline constexpr const char* kInputNotValid = "001_1000_00060";
}  // namespace message

// RightCodes.
namespace right {
// Kept as text with the leading zero: "02" and "2" are different strings.
inline constexpr const char* kUse = "02";
inline constexpr const char* kFilter = "03";
inline constexpr const char* kPrint = "04";
inline constexpr const char* kSearch = "05";
}  // namespace right

}  // namespace codes
