#pragma once
// The date order of schedule entries on the server. `日志日期` is stored as
// text ("2026年1月3日"), which sorts 1月18日 before 1月3日; its sortable form
// is the key "20260103": the year padded to four digits, month and day to
// two, read as forms::readDate reads the text (blanks around it trimmed). The
// host's database adds that key to zg_rc as an invisible generated column
// with indexes (hostdb::addDateOrder); svc_pick orders the paged list by it,
// or by the same expression where the column could not be added. Texts are
// UTF-8 here (the source's) and GBK once sent.
#include <string>

namespace forms {

// The generated column: not in `select *`, no row changes when it is added.
inline constexpr const char* kDateOrderColumnUtf8 = "日志日期序";

// The key of a date text, as an SQL expression over `dateColumn` (a quoted
// column name). String functions only: no text, however odd, makes it fail
// or warn, so an insert in strict mode never fails because of it. For every
// text forms::readDate reads as a date it is that date's yyyymmdd.
inline std::string dateOrderKeyUtf8(const std::string& dateColumn) {
    const std::string d = "TRIM(" + dateColumn + ")";
    return "CONCAT(LPAD(SUBSTRING_INDEX(" + d + ",'年',1),4,'0'),"
           "LPAD(SUBSTRING_INDEX(SUBSTRING_INDEX(" + d + ",'月',1),'年',-1),2,'0'),"
           "LPAD(SUBSTRING_INDEX(SUBSTRING_INDEX(" + d + ",'日',1),'月',-1),2,'0'))";
}

// The comment the generated column carries: it names the expression above,
// so that a column made with an earlier expression (one that did not trim)
// is found and given this one. Change it whenever the expression changes.
inline constexpr const char* kDateOrderCommentUtf8 = "date order key 2: blanks around the date trimmed";

}  // namespace forms
