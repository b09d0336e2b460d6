#pragma once
// The reminders' lead before an entry's start: the service's default
// (--remind-before) and the largest accepted, in minutes. Also the lead the
// iCalendar export writes for an entry without one of its own, so that a
// calendar program reminds when oa-host would. Constants only, for any
// part on the reminders' floor.

namespace reminders {

inline constexpr int kDefaultLeadMinutes = 5;
inline constexpr int kMaxLeadMinutes = 1440;

}  // namespace reminders
