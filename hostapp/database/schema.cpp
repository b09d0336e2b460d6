// The host database's tables and indexes, and the change counters over them.
#include "hostapp/database/database.h"
#include "hostapp/database/query.h"

#include "hostapp/database/change_counters.h"
#include "hostapp/database/commit_markers.h"
#include "forms/date_order.h"

#include "platform/text/gbk.h"

#include <mysqld_error.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace gbk::literals;

namespace hostdb {
namespace {

using gbk::fromUtf8;

// The module's columns may be NULL (rows written by other programs may hold
// NULL); they default to the empty text so that rows written with only some
// columns still read as texts.

constexpr const char* kTableOptions = " ENGINE=InnoDB DEFAULT CHARSET=gbk";

const char* const kTables[] = {
    "CREATE TABLE IF NOT EXISTS host_settings ("
    " name VARCHAR(64) NOT NULL PRIMARY KEY,"
    " value TEXT)",

    "CREATE TABLE IF NOT EXISTS host_menus ("
    " menu_number VARCHAR(32) NOT NULL PRIMARY KEY,"
    " sub_title VARCHAR(200) NOT NULL DEFAULT '',"
    " module_number VARCHAR(32) NOT NULL DEFAULT '')",

    "CREATE TABLE IF NOT EXISTS host_operator_rights ("
    " employee_number VARCHAR(32) NOT NULL,"
    " menu_number VARCHAR(32) NOT NULL,"
    " rights_text VARCHAR(255) NOT NULL DEFAULT '',"
    " PRIMARY KEY (employee_number, menu_number))",

    "CREATE TABLE IF NOT EXISTS host_messages ("
    " message_code VARCHAR(32) NOT NULL PRIMARY KEY,"
    " icon VARCHAR(16) NOT NULL DEFAULT 'information',"
    " buttons VARCHAR(16) NOT NULL DEFAULT 'ok',"
    " caption VARCHAR(64) NOT NULL DEFAULT '',"
    " text VARCHAR(500) NOT NULL DEFAULT '')",

    "CREATE TABLE IF NOT EXISTS host_configuration ("
    " group_code VARCHAR(8) NOT NULL,"
    " item_name VARCHAR(64) NOT NULL,"
    " value VARCHAR(255) NOT NULL DEFAULT '',"
    " PRIMARY KEY (group_code, item_name))",

    "CREATE TABLE IF NOT EXISTS host_change_log ("
    " id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " logged_at DATETIME(3) NOT NULL DEFAULT CURRENT_TIMESTAMP(3),"
    " employee_number VARCHAR(32) NOT NULL DEFAULT '',"
    " module_code VARCHAR(16) NOT NULL DEFAULT '',"
    " operation_code VARCHAR(16) NOT NULL DEFAULT '',"
    " detail MEDIUMTEXT)",

    "CREATE TABLE IF NOT EXISTS host_list_schemes ("
    " scheme_number INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " list_key VARCHAR(32) NOT NULL,"
    " scheme_name VARCHAR(100) NOT NULL DEFAULT '',"
    " owner_employee VARCHAR(32) NOT NULL DEFAULT '',"
    " page_size INT NOT NULL DEFAULT 20,"
    " INDEX idx_list_key (list_key))",

    "CREATE TABLE IF NOT EXISTS host_list_scheme_columns ("
    " scheme_number INT NOT NULL,"
    " position INT NOT NULL,"
    " field_name VARCHAR(64) NOT NULL,"
    " title VARCHAR(100) NOT NULL DEFAULT '',"
    " width INT NOT NULL DEFAULT 80,"
    " alignment VARCHAR(8) NOT NULL DEFAULT 'left',"
    " PRIMARY KEY (scheme_number, position))",

    "CREATE TABLE IF NOT EXISTS host_default_schemes ("
    " list_key VARCHAR(32) NOT NULL,"
    " employee_number VARCHAR(32) NOT NULL,"
    " scheme_number INT NOT NULL,"
    " PRIMARY KEY (list_key, employee_number))",

    // One row per counted table: how often its rows have changed (see
    // addChangeCounters). InnoDB with a primary key, so that it replicates
    // in a cluster like the tables it counts.
    "CREATE TABLE IF NOT EXISTS host_table_changes ("
    " table_name VARCHAR(64) NOT NULL PRIMARY KEY,"
    " change_count BIGINT NOT NULL DEFAULT 0)",

    "CREATE TABLE IF NOT EXISTS personmanage_sort ("
    " id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " `类别编号` VARCHAR(32) DEFAULT '',"
    " `类别名称` VARCHAR(100) DEFAULT '',"
    " `上级编号` VARCHAR(32) DEFAULT '',"
    " INDEX idx_code (`类别编号`),"
    " INDEX idx_parent (`上级编号`))",

    "CREATE TABLE IF NOT EXISTS personnel_file ("
    " id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " `员工编号` VARCHAR(32) DEFAULT '',"
    " `姓名` VARCHAR(50) DEFAULT '',"
    " `性别` VARCHAR(8) DEFAULT '',"
    " `所属部门` VARCHAR(32) DEFAULT '',"
    " INDEX idx_employee (`员工编号`),"
    " INDEX idx_department (`所属部门`))",

    "CREATE TABLE IF NOT EXISTS zg_rc ("
    " id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " `职工编号` VARCHAR(32) DEFAULT '',"
    " `日志日期` VARCHAR(20) DEFAULT '',"
    " `开始时间` VARCHAR(8) DEFAULT '',"
    " `结束时间` VARCHAR(8) DEFAULT '',"
    " `事务类型` VARCHAR(4) DEFAULT '0',"
    " `日志标题` VARCHAR(200) DEFAULT '',"
    " `日志内容` TEXT,"
    " `查看密码` VARCHAR(50) DEFAULT '',"
    " `是否提醒` VARCHAR(4) DEFAULT '假',"
    " `是否关注` VARCHAR(4) DEFAULT '假',"
    " INDEX idx_staff_date (`职工编号`, `日志日期`),"
    " INDEX idx_date (`日志日期`),"
    " INDEX idx_title (`日志标题`))",

    // What became of each reminder of an operator's entry on a day (the
    // reminder service, docs/reminders.md): the row two hosts race for.
    "CREATE TABLE IF NOT EXISTS host_reminders ("
    " employee_number VARCHAR(32) NOT NULL,"
    " entry_day DATE NOT NULL,"
    " entry_id INT NOT NULL,"
    " state ENUM('shown','snoozed','closed') NOT NULL,"
    " snoozed_until DATETIME NULL,"
    " claimed_by VARCHAR(64) NOT NULL,"
    " changed_at DATETIME NOT NULL,"
    " PRIMARY KEY (employee_number, entry_day, entry_id),"
    " KEY host_reminders_snoozed (employee_number, state, snoozed_until))",

    // Which calendar events each staff member's schedule got from a file
    // (import, docs/export.md), by the hash of their UID.
    "CREATE TABLE IF NOT EXISTS host_imported_events ("
    " staff_number VARCHAR(32) NOT NULL,"
    " uid_hash CHAR(40) NOT NULL,"
    " uid TEXT,"
    " imported_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,"
    " PRIMARY KEY (staff_number, uid_hash))",

    // What an entry got from a calendar file beside its zg_rc row (import,
    // docs/export.md): the event's LOCATION, and its alarm's lead before the
    // start in minutes (NULL: the reminders' own lead), which the reminders
    // use for that entry and the iCalendar export writes back.
    "CREATE TABLE IF NOT EXISTS host_entry_details ("
    " entry_id INT NOT NULL PRIMARY KEY,"
    " location TEXT NULL,"
    " remind_lead_minutes INT NULL)",

    // Series of entries (docs/series.md): the weekly meeting made from one
    // rule, the business trip over several days. Each entry of a series is an
    // ordinary zg_rc row; these tables tie the rows together. kind 'rule':
    // RFC 5545 RRULE text expanded from first_start in time_zone; 'span': one
    // entry per day from first_start to last_end. cut: 0 every occurrence has
    // its row, 1 an open-ended rule written up to horizon, 2 the rows stopped
    // at the most a series holds.
    "CREATE TABLE IF NOT EXISTS host_entry_series ("
    " series_id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " staff_number VARCHAR(32) NOT NULL,"
    " kind ENUM('rule','span') NOT NULL,"
    " rrule TEXT NOT NULL,"
    " first_start DATETIME NOT NULL,"
    " last_end DATETIME NULL,"
    " time_zone VARCHAR(64) NOT NULL,"
    " made_at DATETIME NOT NULL,"
    " cut TINYINT NOT NULL DEFAULT 0,"
    " horizon DATETIME NULL,"
    " INDEX idx_series_staff (staff_number))",
    // One row per occurrence: its entry (NULL once that one occurrence was
    // deleted), its start as the rule gave it, and whether the entry was
    // changed on its own (an exception, kept when the series is changed).
    "CREATE TABLE IF NOT EXISTS host_entry_series_entries ("
    " series_id BIGINT NOT NULL,"
    " original_start DATETIME NOT NULL,"
    " entry_id INT NULL,"
    " changed TINYINT NOT NULL DEFAULT 0,"
    " PRIMARY KEY (series_id, original_start),"
    " UNIQUE KEY idx_series_entry (entry_id))",
    // Two-way sync with a CalDAV collection (docs/sync.md). An account per
    // staff member: the collection and the user name (the password lives in
    // the desktop's secret store or a file of the user's, never here).
    "CREATE TABLE IF NOT EXISTS host_sync_accounts ("
    " staff_number VARCHAR(32) NOT NULL PRIMARY KEY,"
    " collection_url TEXT NOT NULL,"
    " user_name VARCHAR(255) NOT NULL DEFAULT '')",
    // Each staff member's collection as last synced: its sync token (RFC
    // 6578), empty when the server offers none.
    "CREATE TABLE IF NOT EXISTS host_sync_collections ("
    " staff_number VARCHAR(32) NOT NULL,"
    " collection_hash CHAR(40) NOT NULL,"
    " collection_url TEXT NOT NULL,"
    " sync_token TEXT,"
    " synced_at DATETIME(3) NULL,"
    " PRIMARY KEY (staff_number, collection_hash))",
    // Which resource of the collection each entry is, its ETag and the hash
    // of the entry's fields as last synced: a row whose hash differs was
    // changed here since, by whoever wrote it.
    "CREATE TABLE IF NOT EXISTS host_sync_entries ("
    " staff_number VARCHAR(32) NOT NULL,"
    " collection_hash CHAR(40) NOT NULL,"
    " entry_id INT NOT NULL,"
    " href_hash CHAR(40) NOT NULL,"
    " href TEXT NOT NULL,"
    " etag VARCHAR(255) NOT NULL DEFAULT '',"
    " row_hash CHAR(40) NOT NULL,"
    " synced_at DATETIME(3) NOT NULL,"
    " PRIMARY KEY (staff_number, collection_hash, entry_id),"
    " UNIQUE KEY idx_sync_href (staff_number, collection_hash, href_hash))",
};

// The tables whose changes host_table_changes counts: every host table and
// the module's three, all but the counter table itself and the commit
// markers, which no listing reads.
const char* const kCountedTables[] = {
    "host_settings",      "host_menus",        "host_operator_rights",     "host_messages",
    "host_configuration", "host_change_log",   "host_list_schemes",        "host_list_scheme_columns",
    "host_default_schemes", "personmanage_sort", "personnel_file",          "zg_rc",
};

}  // namespace

bool createSchema(MYSQL* connection, std::string* error) {
    if (!connection) {
        setError(error, "没有数据库连接。"_gbk);
        return false;
    }
    for (const char* table : kTables)
        if (!runUtf8(connection, std::string(table) + kTableOptions, error, "建立数据表失败")) return false;
    // The host libraries' own (hostapp/database/commit_markers.h).
    return runUtf8(connection, std::string(hostdb::kCommitMarkerTableDefinition) + kTableOptions, error, "建立数据表失败");
}

bool addChangeCounters(MYSQL* connection, std::string* error) {
    if (!connection) {
        setError(error, fromUtf8("没有数据库连接。"));
        return false;
    }
    // The triggers there are already, so that a later run adds only what is missing.
    std::vector<std::string> existing;
    {
        const std::string sql = "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()";
        if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
            setServerError(error, connection, "无法读取触发器");
            return false;
        }
        if (MYSQL_RES* result = mysql_store_result(connection)) {
            while (MYSQL_ROW row = mysql_fetch_row(result))
                if (row[0]) existing.emplace_back(row[0]);
            mysql_free_result(result);
        }
    }
    const std::string counters = hostdb::kChangeCounterTable;
    for (const char* table : kCountedTables) {
        for (const char* event : hostdb::kChangeCounterEvents) {
            const std::string name = hostdb::changeCounterTrigger(table, event);
            if (std::find(existing.begin(), existing.end(), name) != existing.end()) continue;
            std::string upper = event;
            for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
            const std::string sql = "CREATE TRIGGER " + name + " AFTER " + upper + " ON " + table +
                                    " FOR EACH ROW UPDATE " + counters +
                                    " SET change_count = change_count + 1 WHERE table_name = '" + table + "'";
            // information_schema may skip a table it cannot open at that moment;
            // a trigger that is there after all is what we wanted.
            if (mysql_real_query(connection, sql.data(), sql.size()) != 0 &&
                mysql_errno(connection) != ER_TRG_ALREADY_EXISTS) {
                setServerError(error, connection, "无法建立变更计数触发器");
                return false;
            }
        }
        // The counter row comes last and the triggers only raise it, never
        // create it: a row means that all three triggers are there.
        if (!runGbk(connection, "INSERT IGNORE INTO " + counters + " (table_name) VALUES ('" + table + "')", error,
                    "无法建立变更计数"))
            return false;
    }
    return true;
}

bool addDateOrder(MYSQL* connection, std::string* error) {
    if (!connection) {
        setError(error, fromUtf8("没有数据库连接。"));
        return false;
    }
    const std::string column = forms::kDateOrderColumnUtf8;
    const std::string comment = forms::kDateOrderCommentUtf8;
    bool ok = false;
    // The column's comment names the expression it was made with; "" when
    // there is no column. A column of an earlier expression gets this one,
    // its indexes kept (the server builds them again).
    const std::string madeWith = scalarGbk(
        connection,
        fromUtf8("SELECT COALESCE(MAX(CONCAT('=', COLUMN_COMMENT)), '') FROM information_schema.COLUMNS WHERE "
                 "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'zg_rc' AND COLUMN_NAME = '" +
                 column + "'"),
        &ok);
    if (!ok) {
        setServerError(error, connection, "无法读取数据表结构");
        return false;
    }
    std::vector<std::string> missing;
    const std::string definition = "`" + column + "` CHAR(8) GENERATED ALWAYS AS (" +
                                   forms::dateOrderKeyUtf8("`日志日期`") + ") VIRTUAL INVISIBLE COMMENT '" + comment +
                                   "'";
    if (madeWith.empty())
        missing.push_back("ADD COLUMN " + definition);
    else if (madeWith != fromUtf8("=" + comment))
        missing.push_back("MODIFY COLUMN " + definition);
    // (staff, date, start) for a staff member's listings, (date, start) for
    // the searches over everyone; InnoDB adds the id to both. An index of
    // that name over other columns (what is left of it when the column was
    // dropped) is built again.
    struct Index {
        const char* name;
        std::vector<std::string> columns;
    };
    const Index indexes[] = {
        {"idx_staff_date_order", {"职工编号", column, "开始时间"}},
        {"idx_date_order", {column, "开始时间"}},
    };
    for (const Index& index : indexes) {
        std::string listed, quoted;
        for (const std::string& c : index.columns) {
            listed += (listed.empty() ? "" : ",") + c;
            quoted += (quoted.empty() ? "`" : ", `") + c + "`";
        }
        const std::string there = scalarGbk(
            connection,
            "SELECT COALESCE(GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX), '') FROM information_schema.STATISTICS "
            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'zg_rc' AND INDEX_NAME = '" + std::string(index.name) + "'",
            &ok);
        if (!ok) {
            setServerError(error, connection, "无法读取数据表结构");
            return false;
        }
        if (there == fromUtf8(listed)) continue;
        if (!there.empty()) missing.push_back("DROP INDEX " + std::string(index.name));
        missing.push_back("ADD INDEX " + std::string(index.name) + " (" + quoted + ")");
    }
    if (missing.empty()) return true;
    std::string sql = "ALTER TABLE zg_rc ";
    for (std::size_t i = 0; i < missing.size(); ++i) sql += (i ? ", " : "") + missing[i];
    return runUtf8(connection, sql, error, "无法建立日程的日期顺序");
}

bool addEntryLinks(MYSQL* connection, std::string* error) {
    if (!connection) {
        setError(error, fromUtf8("没有数据库连接。"));
        return false;
    }
    // Whatever deletes an entry (the list's delete of several rows, the view
    // dialog, another client) deletes that occurrence of its series, in the
    // same statement: its row stays, with no entry, as after 只删这一条.
    const std::string trigger = std::string("CREATE TRIGGER IF NOT EXISTS ") + kSeriesLinkTrigger +
                                " AFTER DELETE ON zg_rc FOR EACH ROW UPDATE host_entry_series_entries"
                                " SET entry_id = NULL WHERE entry_id = OLD.id";
    if (!runUtf8(connection, trigger, error, "无法建立系列日程的触发器")) return false;
    // And its place and alarm lead go with it.
    const std::string details = std::string("CREATE TRIGGER IF NOT EXISTS ") + kEntryDetailsTrigger +
                                " AFTER DELETE ON zg_rc FOR EACH ROW DELETE FROM host_entry_details"
                                " WHERE entry_id = OLD.id";
    if (!runUtf8(connection, details, error, "无法建立日程附加信息的触发器")) return false;
    // Rows that a delete before the triggers left pointing at no entry.
    return runUtf8(connection,
                   "UPDATE host_entry_series_entries l LEFT JOIN zg_rc r ON r.id = l.entry_id SET l.entry_id = NULL"
                   " WHERE l.entry_id IS NOT NULL AND r.id IS NULL",
                   error, "无法整理系列日程") &&
           runUtf8(connection,
                   "DELETE d FROM host_entry_details d LEFT JOIN zg_rc r ON r.id = d.entry_id WHERE r.id IS NULL",
                   error, "无法整理日程附加信息");
}

ListAdditions addListAdditions(MYSQL* connection) {
    ListAdditions refused;
    if (addChangeCounters(connection, &refused.changeCounters)) refused.changeCounters.clear();
    if (addDateOrder(connection, &refused.dateOrder)) refused.dateOrder.clear();
    if (addEntryLinks(connection, &refused.entryLinks)) refused.entryLinks.clear();
    return refused;
}

}  // namespace hostdb
