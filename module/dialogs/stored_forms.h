#pragma once
// The stored text forms of an entry's date and times (zg_rc), and the way the
// edit dialog reads them back. Texts are GBK.
#include <QDate>
#include <optional>
#include <string>

namespace dialogs {

// 2006年1月5日: year, "年", month, "月", day, "日", decimal without leading zeros.
std::string storedDate(const QDate& date);

// Reads a stored date text back. Leading zeros and blanks around the text are
// tolerated (2006年01月05日 is 5 January 2006); anything else, or a day that
// does not exist (2006年2月30日), gives no date.
std::optional<QDate> parseStoredDate(const std::string& text);

// The item index that a stored part names: the number value of one part of a
// time text ("09" is 9) or of the kind of matter ("1"). Optional blanks, then
// decimal digits only. No value when the part holds anything else or the value
// lies outside 0..count-1, so that damaged data never selects a non-existent
// combo item.
std::optional<int> storedIndex(const std::string& part, int count);

}  // namespace dialogs
