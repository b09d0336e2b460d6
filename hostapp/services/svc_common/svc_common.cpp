// svc_common.dll: the version check of a module's required libraries, the
// operator's rights, messages by code, titles, the server clock, and queries
// and statements on the connection the module passes in.
#include "hostapp/services/support/support.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "platform/loader/loader.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace gbk::literals;

namespace {

std::string arg(const char* text) { return text ? std::string(text) : std::string(); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = s.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// ------------------------------------------------------------ versions
// "2.0.00.06.1127" as numbers {2, 0, 0, 6, 1127}; nothing when a part is
// empty or not a decimal number.
std::optional<std::vector<unsigned long>> versionParts(std::string_view version) {
    std::vector<unsigned long> parts;
    for (std::string_view part : split(trimmed(version), '.')) {
        if (part.empty() || part.size() > 9) return std::nullopt;
        unsigned long value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        parts.push_back(value);
    }
    return parts;
}

// Number by number; a missing number counts as 0 (2.0 == 2.0.0).
bool atLeast(const std::vector<unsigned long>& have, const std::vector<unsigned long>& need) {
    const std::size_t n = std::max(have.size(), need.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned long h = i < have.size() ? have[i] : 0;
        const unsigned long w = i < need.size() ? need[i] : 0;
        if (h != w) return h > w;
    }
    return true;
}

// Why one requirement line is not met, or "" when it is.
std::string checkRequirement(std::string_view line) {
    const std::vector<std::string_view> fields = split(line, ',');
    if (fields.size() != 3 || trimmed(fields[0]).empty())
        return "格式不正确的要求：“"_gbk + std::string(line) + "”"_gbk;
    const std::string library(trimmed(fields[0]));
    const std::string lowest(trimmed(fields[1]));
    const std::string mode(trimmed(fields[2]));
    const auto need = versionParts(lowest);
    if (!need) return library + "：要求的版本“"_gbk + lowest + "”格式不正确"_gbk;
    if (mode != "至少"_gbk) return library + "：未知的要求方式“"_gbk + mode + "”"_gbk;

    using Version = hostapi::外部接口_取库版本;
    auto version = reinterpret_cast<hostapi::Pointer<Version>>(loader::findExport(library, Version::kName));
    if (!version) return library + "：找不到该动态库或其版本信息，需要 "_gbk + lowest + " 或更高版本"_gbk;
    const std::string have = arg(version());
    const auto haveParts = versionParts(have);
    if (!haveParts) return library + "：无法识别其版本“"_gbk + have + "”，需要 "_gbk + lowest + " 或更高版本"_gbk;
    if (!atLeast(*haveParts, *need))
        return library + "：版本 "_gbk + have + " 太旧，需要 "_gbk + lowest + " 或更高版本"_gbk;
    return std::string();
}

// ------------------------------------------------------------ messages
ui::Icon iconOf(const std::string& name) {
    if (name == "warning") return ui::Icon::Warning;
    if (name == "error") return ui::Icon::Error;
    if (name == "question") return ui::Icon::Question;
    return ui::Icon::Information;
}

ui::Buttons buttonsOf(const std::string& name) {
    if (name == "okcancel") return ui::Buttons::OkCancel;
    if (name == "yesno") return ui::Buttons::YesNo;
    if (name == "yesnocancel") return ui::Buttons::YesNoCancel;
    return ui::Buttons::Ok;
}

// The box's answer in the host's numbering, which modules test for 5 = Yes.
// An answer the box does not number counts as Cancel, never as Yes.
int hostAnswer(int answer) {
    switch (answer) {
        case ui::kYes: return 5;
        case ui::kOk: return 1;
        case ui::kNo: return 7;
        default: return 2;
    }
}

// The message texts, read whole once per database and read again when the
// change counter of host_messages moves, so that a message can be shown
// while the server cannot answer (which is when most of them are shown).
// Where the database has no change counters, every message reads the table
// again and the texts kept serve only while it cannot be read.
struct MessageText {
    std::string icon, buttons, caption, text;
};

class MessageTexts {
public:
    // The texts of the connection's database, read again when their counter
    // moved; false (and nothing) when they were never read.
    bool lookup(MYSQL* mysql, const std::string& code, std::optional<MessageText>* found) {
        std::lock_guard lock(mutex_);
        Texts& texts = texts_[mysql->db ? mysql->db : ""];
        refresh(mysql, &texts);
        if (!texts.loaded) return false;
        const auto at = texts.byCode.find(code);
        *found = at == texts.byCode.end() ? std::nullopt : std::optional<MessageText>(at->second);
        return true;
    }
    // Reads them unless they are read already: at a module's start.
    void warm(MYSQL* mysql) {
        std::lock_guard lock(mutex_);
        Texts& texts = texts_[mysql->db ? mysql->db : ""];
        if (!texts.loaded) refresh(mysql, &texts);
    }

private:
    struct Texts {
        bool loaded = false;
        std::string counter;  // host_messages' change count when read; "" = none known
        std::map<std::string, MessageText> byCode;
    };

    static void refresh(MYSQL* mysql, Texts* texts) {
        std::vector<std::vector<std::string>> rows;
        if (!svc::query(mysql, "SELECT change_count FROM host_table_changes WHERE table_name = 'host_messages'", &rows)) {
            if (!svc::isConnectionLost(mysql_errno(mysql)) && mysql_errno(mysql) != 0) rows.clear();  // no counters here
            else return;  // the server cannot answer: the texts kept stand
        }
        const std::string counter = !rows.empty() && !rows[0].empty() ? rows[0][0] : std::string();
        if (texts->loaded && !counter.empty() && counter == texts->counter) return;
        rows.clear();
        if (!svc::query(mysql, "SELECT message_code, icon, buttons, caption, text FROM host_messages", &rows)) return;
        std::map<std::string, MessageText> byCode;
        for (auto& row : rows)
            if (row.size() == 5) byCode[row[0]] = {std::move(row[1]), std::move(row[2]), std::move(row[3]), std::move(row[4])};
        texts->byCode = std::move(byCode);
        texts->counter = counter;
        texts->loaded = true;
    }

    std::mutex mutex_;
    std::map<std::string, Texts> texts_;  // by database name
};

MessageTexts& messageTexts() {
    static MessageTexts* texts = new MessageTexts;  // lives as long as the process; no order of destruction
    return *texts;
}

// ------------------------------------------------------------ queries
// Runs a statement and hands back its stored result (nullptr when it failed
// or gave no result set). A statement without a result set leaves the
// connection as it was, so mysql_affected_rows still reads its count.
MYSQL_RES* storedResult(MYSQL* mysql, const std::string& statement, bool* ok = nullptr) {
    if (ok) *ok = false;
    if (!mysql) return nullptr;
    if (svc::sendQuery(mysql, statement) != 0) return nullptr;
    if (mysql_field_count(mysql) == 0) {
        if (ok) *ok = true;
        return nullptr;
    }
    MYSQL_RES* result = mysql_store_result(mysql);
    if (ok) *ok = result != nullptr;
    return result;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Column names compare as the server compares them for plain ASCII names
// (case aside); a name with double-byte characters must match exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || !isAscii(a) || !isAscii(b)) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The named field of the first row; nothing when there is no row or field.
std::string firstRowField(MYSQL* mysql, const std::string& statement, const std::string& field) {
    MYSQL_RES* result = storedResult(mysql, statement);
    if (!result) return std::string();
    std::string value;
    const unsigned n = mysql_num_fields(result);
    MYSQL_FIELD* fields = mysql_fetch_fields(result);
    int column = -1;
    for (unsigned i = 0; i < n && column < 0; ++i)  // the exact name first, then ASCII case aside
        if (std::string_view(fields[i].name, fields[i].name_length) == field) column = static_cast<int>(i);
    for (unsigned i = 0; i < n && column < 0; ++i)
        if (sameName(std::string_view(fields[i].name, fields[i].name_length), field)) column = static_cast<int>(i);
    if (column >= 0) {
        if (MYSQL_ROW row = mysql_fetch_row(result)) {
            unsigned long* lengths = mysql_fetch_lengths(result);
            if (row[column]) value.assign(row[column], lengths[column]);
        }
    }
    mysql_free_result(result);
    return value;
}

}  // namespace

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
OA_CHECK_EXPORT(外部接口_取库版本);

// Lines "library,lowest version,至少" joined by CR LF (or LF). Each library is
// found as a module's loader finds it and asked for its version. 1 when every
// line is met; otherwise one error box names each line that is not, and 0.
// The check needs no connection.
OA_EXPORT int OA_STDCALL 外部接口_版本需求检查(std::intptr_t /*handle*/, const char* list) {
    return hostapi::guardExport(hostapi::外部接口_版本需求检查::kName, 0, [&]() -> int {
        const std::string requirements = arg(list);
        std::string problems;
        for (std::string_view line : split(requirements, '\n')) {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (trimmed(line).empty()) continue;  // e.g. after a final line break
            const std::string problem = checkRequirement(line);
            if (!problem.empty()) problems += "\n" + problem;
        }
        if (problems.empty()) return 1;
        ui::messageBox("以下动态库不符合版本要求："_gbk + problems, "错误"_gbk, ui::Icon::Error, ui::Buttons::Ok);
        return 0;
    });
}
OA_CHECK_EXPORT(外部接口_版本需求检查);

// The operator's rights text for a menu item, "" when none.
OA_EXPORT const char* OA_STDCALL 外部接口_取权限(std::intptr_t handle, const char* employee, const char* menu) {
    return hostapi::guardExport(hostapi::外部接口_取权限::kName, "", [&]() -> const char* {
        static thread_local std::string slot;
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return svc::returnText(slot, std::string());
        // A module asks for the rights as it starts: its messages are read now.
        messageTexts().warm(mysql);
        return svc::returnText(slot, svc::scalar(mysql, "SELECT rights_text FROM host_operator_rights WHERE employee_number = " +
                                                            svc::quote(mysql, arg(employee)) +
                                                            " AND menu_number = " + svc::quote(mysql, arg(menu))));
    });
}
OA_CHECK_EXPORT(外部接口_取权限);

// 1 when code is one of the comma-separated items of rights (blanks around
// items do not count), else 0. An empty code is never a right.
OA_EXPORT int OA_STDCALL 外部接口_是否有某权限(const char* rights, const char* code) {
    return hostapi::guardExport(hostapi::外部接口_是否有某权限::kName, 0, [&]() -> int {
        const std::string wanted(trimmed(arg(code)));
        if (wanted.empty()) return 0;
        const std::string items = arg(rights);
        for (std::string_view item : split(items, ','))
            if (trimmed(item) == wanted) return 1;
        return 0;
    });
}
OA_CHECK_EXPORT(外部接口_是否有某权限);

// The message of a code, with the detail on a line of its own; the button
// chosen in the host's numbering (5 Yes, 1 OK, 2 Cancel, 7 No).
OA_EXPORT int OA_STDCALL 外部接口_信息框(std::intptr_t handle, const char* code, const char* detail) {
    return hostapi::guardExport(hostapi::外部接口_信息框::kName, 0, [&]() -> int {
        MYSQL* mysql = svc::mysqlOf(handle);
        const std::string messageCode = arg(code);
        std::optional<MessageText> message;
        const bool read = mysql && messageTexts().lookup(mysql, messageCode, &message);
        std::string text, caption;
        ui::Icon icon = ui::Icon::Information;
        ui::Buttons buttons = ui::Buttons::Ok;
        if (!mysql) {
            // Without a connection the message table cannot be read, but the user
            // still learns which message it was: the caller asks for it mostly
            // because the connection is missing.
            text = "没有数据库连接，无法读取信息代码 "_gbk + messageCode + " 的内容。"_gbk;
            caption = "错误"_gbk;
            icon = ui::Icon::Error;
        } else if (!read) {
            // The texts were never read and cannot be now (the server is gone,
            // say): the user still learns which message it was and why its text is missing.
            text = "无法读取信息代码 "_gbk + messageCode + " 的内容（数据库错误 "_gbk + svc::lastError(mysql) + "）。"_gbk;
            caption = "错误"_gbk;
            icon = ui::Icon::Error;
        } else if (message) {
            icon = iconOf(message->icon);
            buttons = buttonsOf(message->buttons);
            caption = message->caption;
            text = message->text;
        } else {
            text = "未定义的信息代码："_gbk + messageCode;
            caption = "提示"_gbk;
        }
        const std::string extra = arg(detail);
        if (!extra.empty()) text += "\n" + extra;
        return hostAnswer(ui::messageBox(text, caption, icon, buttons));
    });
}
OA_CHECK_EXPORT(外部接口_信息框);

OA_EXPORT const char* OA_STDCALL 外部接口_取主标题(std::intptr_t handle) {
    return hostapi::guardExport(hostapi::外部接口_取主标题::kName, "", [&]() -> const char* {
        static thread_local std::string slot;
        return svc::returnText(slot, svc::scalar(svc::mysqlOf(handle),
                                                 "SELECT value FROM host_settings WHERE name = 'main_title'"));
    });
}
OA_CHECK_EXPORT(外部接口_取主标题);

OA_EXPORT const char* OA_STDCALL 外部接口_取副标题(std::intptr_t handle, const char* menu) {
    return hostapi::guardExport(hostapi::外部接口_取副标题::kName, "", [&]() -> const char* {
        static thread_local std::string slot;
        MYSQL* mysql = svc::mysqlOf(handle);
        if (!mysql) return svc::returnText(slot, std::string());
        return svc::returnText(
            slot, svc::scalar(mysql, "SELECT sub_title FROM host_menus WHERE menu_number = " + svc::quote(mysql, arg(menu))));
    });
}
OA_CHECK_EXPORT(外部接口_取副标题);

// The server's clock as "yyyy-MM-dd HH:mm:ss".
OA_EXPORT const char* OA_STDCALL 外部接口_取服务器时间(std::intptr_t handle) {
    return hostapi::guardExport(hostapi::外部接口_取服务器时间::kName, "", [&]() -> const char* {
        static thread_local std::string slot;
        return svc::returnText(slot, svc::scalar(svc::mysqlOf(handle), "SELECT DATE_FORMAT(NOW(), '%Y-%m-%d %H:%i:%s')"));
    });
}
OA_CHECK_EXPORT(外部接口_取服务器时间);

// The statement is the caller's own, run as given. The named field of the
// first row, "" when there is no row, no such field or the statement failed.
OA_EXPORT const char* OA_STDCALL 外部接口_单项查询(std::intptr_t handle, const char* statement, const char* field) {
    return hostapi::guardExport(hostapi::外部接口_单项查询::kName, "", [&]() -> const char* {
        static thread_local std::string slot;
        return svc::returnText(slot, firstRowField(svc::mysqlOf(handle), arg(statement), arg(field)));
    });
}
OA_CHECK_EXPORT(外部接口_单项查询);

// The stored result (MYSQL_RES*) for the caller to read and free; 0 when the
// statement failed or gave no result set.
OA_EXPORT std::intptr_t OA_STDCALL 外部接口_多项查询(std::intptr_t handle, const char* statement) {
    return hostapi::guardExport(hostapi::外部接口_多项查询::kName, 0, [&]() -> std::intptr_t {
        return reinterpret_cast<std::intptr_t>(storedResult(svc::mysqlOf(handle), arg(statement)));
    });
}
OA_CHECK_EXPORT(外部接口_多项查询);

// 1 when the statement ran, 0 when it failed. Any result set is read and
// dropped so the connection stays usable.
OA_EXPORT int OA_STDCALL 外部接口_执行语句(std::intptr_t handle, const char* statement) {
    return hostapi::guardExport(hostapi::外部接口_执行语句::kName, 0, [&]() -> int {
        bool ok = false;
        if (MYSQL_RES* result = storedResult(svc::mysqlOf(handle), arg(statement), &ok)) mysql_free_result(result);
        return ok ? 1 : 0;
    });
}
OA_CHECK_EXPORT(外部接口_执行语句);
