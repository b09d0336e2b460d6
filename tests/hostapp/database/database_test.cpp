// The host's tables on the real server: created with GBK and kept as they are
// when created again, seed rows that survive an administrator's edit, rights
// stored exactly (GBK texts with quotes and 0x5C trail bytes included), and
// demo data of the promised shape in the stored forms the module reads.
#include "hostapp/database/cluster.h"
#include "hostapp/database/database.h"
#include "platform/clock/clock.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QDate>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

using testsupport::g;
using testsupport::u;

namespace {

const char* const kTables[] = {"host_settings",        "host_menus",          "host_operator_rights",
                               "host_messages",        "host_configuration",  "host_change_log",
                               "host_list_schemes",    "host_list_scheme_columns", "host_default_schemes",
                               "personmanage_sort",    "personnel_file",      "zg_rc"};

int count(testsupport::TestDatabase& db, const std::string& table) {
    return std::atoi(db.scalar("SELECT COUNT(*) FROM " + table).c_str());
}

TEST(HostSchema, CreatedWithGbkAndIdempotent) {
    testsupport::TestDatabase db;
    // Every table and every text column speaks GBK.
    for (const char* table : kTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(db.scalar("SELECT LEFT(TABLE_COLLATION, 4) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                            db.name() + "' AND TABLE_NAME = '" + table + "'"),
                  "gbk_");
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + db.name() +
                        "' AND CHARACTER_SET_NAME IS NOT NULL AND CHARACTER_SET_NAME <> 'gbk'"),
              "0");
    // The module's filters are served by indexes.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM information_schema.STATISTICS "
                        "WHERE TABLE_SCHEMA = '" + db.name() + "' AND TABLE_NAME = 'zg_rc' AND INDEX_NAME = 'idx_staff_date'"),
              "职工编号,日志日期");

    // An administrator's edit of a seeded text, and a row of the user's.
    db.exec("UPDATE host_messages SET text = '改过的文字' WHERE message_code = '001_1000_00057'");
    db.exec("INSERT INTO zg_rc (`职工编号`, `日志日期`, `日志标题`) VALUES ('demo', '2006年1月5日', '留着')");
    std::map<std::string, int> before;
    for (const char* table : kTables) before[table] = count(db, table);

    std::string error;
    EXPECT_TRUE(hostdb::createSchema(db.mysql(), &error)) << u(error);
    EXPECT_TRUE(hostdb::seedHostData(db.mysql(), &error)) << u(error);
    for (const char* table : kTables) EXPECT_EQ(count(db, table), before[table]) << table;
    EXPECT_EQ(db.scalar("SELECT text FROM host_messages WHERE message_code = '001_1000_00057'"), "改过的文字");
    EXPECT_EQ(db.scalar("SELECT `日志标题` FROM zg_rc"), "留着");
}

// A Galera cluster replicates only InnoDB tables, and rows reliably only by a
// primary key: every table the host creates (change counters included) has both.
TEST(HostSchema, EveryTableIsInnoDbWithAPrimaryKey) {
    testsupport::TestDatabase db;
    const auto tables = db.query("SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                                 db.name() + "' ORDER BY TABLE_NAME");
    ASSERT_GE(tables.size(), std::size(kTables));
    for (const auto& table : tables) {
        SCOPED_TRACE(table[0]);
        EXPECT_EQ(table[1], "InnoDB");
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM information_schema.TABLE_CONSTRAINTS WHERE TABLE_SCHEMA = '" +
                            db.name() + "' AND TABLE_NAME = '" + table[0] + "' AND CONSTRAINT_TYPE = 'PRIMARY KEY'"),
                  "1");
    }
}

TEST(HostSchema, SeedRows) {
    testsupport::TestDatabase db;
    EXPECT_EQ(db.scalar("SELECT value FROM host_settings WHERE name = 'main_title'"), "协同办公自动化系统");
    EXPECT_EQ(db.query("SELECT sub_title, module_number FROM host_menus WHERE menu_number = '001'"),
              (std::vector<std::vector<std::string>>{{"日程提醒", "008_02"}}));
    // Every code the module shows has a text; the delete question asks Yes or No.
    for (const char* code : {"001_002_00001", "001_002_00008", "001_002_00016", "001_008_00001", "001_008_00002",
                             "001_008_00003", "001_008_00004", "001_008_00007", "001_1000_00022", "001_1000_00023",
                             "001_1000_00024", "001_1000_00025", "001_1000_00026", "001_1000_00056",
                             "001_1000_00057", "001_1000_00060"})
        EXPECT_NE(db.scalar(std::string("SELECT text FROM host_messages WHERE message_code = '") + code + "'"), "")
            << code;
    EXPECT_EQ(db.query("SELECT icon, buttons, text FROM host_messages WHERE message_code = '001_1000_00026'"),
              (std::vector<std::vector<std::string>>{{"question", "yesno", "确定要删除选中的日程吗？"}}));
    // The standard scheme of the schedule list, shared and the default of everyone.
    const std::string scheme =
        db.scalar("SELECT scheme_number FROM host_list_schemes WHERE list_key = '008_001' AND owner_employee = ''");
    ASSERT_NE(scheme, "");
    EXPECT_EQ(db.scalar("SELECT page_size FROM host_list_schemes WHERE scheme_number = " + scheme), "20");
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(field_name, ':', title, ':', width) ORDER BY position) "
                        "FROM host_list_scheme_columns WHERE scheme_number = " + scheme),
              "id:编号:50,日志日期:日程日期:120,开始时间:开始:50,结束时间:结束:50,事务类型:事务类型:70,"
              "日志标题:日程标题:160,是否提醒:提醒:40,是否关注:关注:40");
    EXPECT_EQ(db.scalar("SELECT scheme_number FROM host_default_schemes WHERE list_key = '008_001' AND "
                        "employee_number = ''"),
              scheme);
    EXPECT_EQ(count(db, "host_configuration"), 0);
}

TEST(HostSchema, RightsStoredExactlyAndReplaced) {
    testsupport::TestDatabase db;
    const std::string cheng = "\xD5\x5C";  // 誠: its trail byte is a backslash
    struct Case {
        std::string employee, menu, rights;
    };
    const Case cases[] = {
        {"guest", "001", "02"},
        {"o'brien\\", "001", "02,05"},
        {cheng + "'" + cheng, "002", g("全部")},
        {"demo", "001", "02"},  // replaces the fixture's 02,03,04,05
    };
    std::string error;
    for (const Case& c : cases) {
        ASSERT_TRUE(hostdb::setRights(db.mysql(), c.employee, c.menu, c.rights, &error)) << u(error);
        const std::string sql = "SELECT rights_text FROM host_operator_rights WHERE employee_number = '" +
                                hostdb::escape(db.mysql(), c.employee) + "' AND menu_number = '" + c.menu + "'";
        const auto rows = db.queryGbk(sql);
        ASSERT_EQ(rows.size(), 1u) << u(c.employee);
        EXPECT_EQ(rows[0][0], c.rights) << u(c.employee);
    }
    EXPECT_EQ(count(db, "host_operator_rights"), 4);
}

// Every counted table gets its three triggers and its counter row once; each
// changed row raises the counter by one; adding them again changes nothing,
// and a trigger of the administrator's on the same table stays beside them.
TEST(HostSchema, ChangeCountersAreAddedOnceAndCountEveryChangedRow) {
    testsupport::TestDatabase db;  // the fixture adds the counters as oa-host does
    // Under the parallel suite information_schema now and then skips a table
    // it cannot open at that moment (with a warning only): a catalogue read
    // that differs from what is expected is asked again a few times.
    auto catalogue = [&](const std::string& sql, const std::string& expected) {
        std::string value;
        for (int attempt = 0; attempt < 5 && value != expected; ++attempt) value = db.scalar(sql);
        return value;
    };
    for (const char* table : kTables) {
        SCOPED_TRACE(table);
        std::string triggers = "host_count_" + std::string(table) + "_delete,host_count_" + table +
                               "_insert,host_count_" + table + "_update";
        // The entry links' own (HostSchema.EntryLinksFollowEveryDelete).
        if (std::string(table) == "zg_rc")
            triggers += std::string(",") + hostdb::kEntryDetailsTrigger + "," + hostdb::kSeriesLinkTrigger;
        EXPECT_EQ(catalogue("SELECT GROUP_CONCAT(TRIGGER_NAME ORDER BY TRIGGER_NAME) FROM information_schema.TRIGGERS "
                            "WHERE TRIGGER_SCHEMA = DATABASE() AND EVENT_OBJECT_TABLE = '" + std::string(table) +
                                "' AND ACTION_TIMING = 'AFTER'",
                            triggers),
                  triggers);
        EXPECT_NE(db.scalar("SELECT COUNT(*) FROM host_table_changes WHERE table_name = '" + std::string(table) + "'"),
                  "0");
    }
    EXPECT_EQ(db.scalar("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                        "TABLE_NAME = 'host_table_changes'"),
              "InnoDB");

    auto counter = [&] { return std::stoll(db.scalar("SELECT change_count FROM host_table_changes WHERE table_name = 'zg_rc'")); };
    const long long start = counter();
    db.exec("INSERT INTO zg_rc (`职工编号`) VALUES ('a'), ('b')");
    EXPECT_EQ(counter(), start + 2);
    db.exec("UPDATE zg_rc SET `日志标题` = '改' WHERE `职工编号` = 'a'");
    EXPECT_EQ(counter(), start + 3);
    db.exec("DELETE FROM zg_rc");
    EXPECT_EQ(counter(), start + 5);
    db.exec("START TRANSACTION");
    db.exec("INSERT INTO zg_rc (`职工编号`) VALUES ('c')");
    db.exec("ROLLBACK");
    EXPECT_EQ(counter(), start + 5);

    // Again, on a server where an administrator has a trigger of his own.
    db.exec("CREATE TABLE audit_copy (n INT)");
    db.exec("CREATE TRIGGER audit_zg_rc AFTER INSERT ON zg_rc FOR EACH ROW INSERT INTO audit_copy VALUES (NEW.id)");
    db.exec("INSERT INTO zg_rc (`职工编号`) VALUES ('d')");
    std::map<std::string, int> rows;
    for (const char* table : kTables) rows[table] = count(db, table);
    const auto counters = db.query("SELECT * FROM host_table_changes ORDER BY table_name");
    std::string error;
    EXPECT_TRUE(hostdb::addChangeCounters(db.mysql(), &error)) << u(error);
    EXPECT_EQ(db.query("SELECT * FROM host_table_changes ORDER BY table_name"), counters);
    for (const char* table : kTables) EXPECT_EQ(count(db, table), rows[table]) << table;
    const std::string allTriggers = std::to_string(3 * std::size(kTables) + 3);  // and the entry links' two and audit_zg_rc
    EXPECT_EQ(catalogue("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()", allTriggers),
              allTriggers);
    db.exec("INSERT INTO zg_rc (`职工编号`) VALUES ('e')");
    EXPECT_EQ(count(db, "audit_copy"), 2);
    EXPECT_EQ(counter(), start + 7);
}

// The date order is a schema addition: an invisible generated column (not in
// `select *`) and two indexes, added to a table that has rows, once; the
// rows stay as they are, and any date text, however odd, can still be stored.
TEST(HostSchema, DateOrderIsAnInvisibleColumnWithIndexesAddedOnce) {
    testsupport::TestDatabase db;
    db.exec("ALTER TABLE zg_rc DROP COLUMN `日志日期序`");
    db.exec("INSERT INTO zg_rc (`职工编号`, `日志日期`) VALUES ('a', '2026年1月18日'), ('a', '2026年1月3日'), ('a', '')");
    const auto before = db.query("SELECT * FROM zg_rc ORDER BY id");
    const auto visible = db.query("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                  "AND TABLE_NAME = 'zg_rc' AND EXTRA NOT LIKE '%INVISIBLE%' ORDER BY ORDINAL_POSITION");
    std::string error;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(hostdb::addDateOrder(db.mysql(), &error)) << u(error);
        EXPECT_EQ(db.query("SELECT * FROM zg_rc ORDER BY id"), before);
        EXPECT_EQ(db.query("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                           "AND TABLE_NAME = 'zg_rc' AND EXTRA NOT LIKE '%INVISIBLE%' ORDER BY ORDINAL_POSITION"),
                  visible);
    }
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(`日志日期序` ORDER BY id) FROM zg_rc"), "20260118,20260103,00000000");
    for (const auto& [index, expected] : std::vector<std::pair<std::string, std::string>>{
             {"idx_staff_date_order", "职工编号,日志日期序,开始时间"}, {"idx_date_order", "日志日期序,开始时间"}})
        EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM information_schema.STATISTICS "
                            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'zg_rc' AND INDEX_NAME = '" + index + "'"),
                  expected);
    db.exec("SET SESSION sql_mode = 'STRICT_ALL_TABLES'");
    db.exec("INSERT INTO zg_rc (`日志日期`) VALUES ('2026年2月30日'), ('abc'), ('年月日'), ('１２３４５６７８９０１２３４５６７８９０')");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zg_rc"), "7");
}

// A database whose date order column was made with the earlier key (one that
// did not trim the blanks around a date, so " 2006年1月5日" sorted as " 200")
// gets the present key on the next connect, once; its indexes and rows stay.
TEST(HostSchema, DateOrderColumnOfAnEarlierKeyGetsThePresentOne) {
    testsupport::TestDatabase db;
    db.exec("ALTER TABLE zg_rc DROP INDEX idx_staff_date_order, DROP INDEX idx_date_order, DROP COLUMN `日志日期序`");
    db.exec("ALTER TABLE zg_rc ADD COLUMN `日志日期序` CHAR(8) GENERATED ALWAYS AS (CONCAT("
            "LPAD(SUBSTRING_INDEX(`日志日期`,'年',1),4,'0'),"
            "LPAD(SUBSTRING_INDEX(SUBSTRING_INDEX(`日志日期`,'月',1),'年',-1),2,'0'),"
            "LPAD(SUBSTRING_INDEX(SUBSTRING_INDEX(`日志日期`,'日',1),'月',-1),2,'0'))) VIRTUAL INVISIBLE, "
            "ADD INDEX idx_staff_date_order (`职工编号`, `日志日期序`, `开始时间`), "
            "ADD INDEX idx_date_order (`日志日期序`, `开始时间`)");
    db.exec("INSERT INTO zg_rc (`职工编号`, `日志日期`) VALUES ('a', ' 2006年1月5日'), ('a', '2006年1月18日 ')");
    ASSERT_EQ(db.scalar("SELECT GROUP_CONCAT(`日志日期序` ORDER BY id) FROM zg_rc"), " 2000105,20060118");
    const auto before = db.query("SELECT * FROM zg_rc ORDER BY id");
    std::string error;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(hostdb::addDateOrder(db.mysql(), &error)) << u(error);
        EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(`日志日期序` ORDER BY id) FROM zg_rc"), "20060105,20060118");
        EXPECT_EQ(db.query("SELECT * FROM zg_rc ORDER BY id"), before);
        for (const auto& [index, expected] : std::vector<std::pair<std::string, std::string>>{
                 {"idx_staff_date_order", "职工编号,日志日期序,开始时间"}, {"idx_date_order", "日志日期序,开始时间"}})
            EXPECT_EQ(
                db.scalar("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM information_schema.STATISTICS "
                          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'zg_rc' AND INDEX_NAME = '" +
                          index + "'"),
                expected);
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                        "TABLE_NAME = 'zg_rc' AND EXTRA LIKE '%INVISIBLE%'"),
              "1");
}

// A user without the TRIGGER privilege gets the tables and the seed rows, but
// no counters: the refusal is reported, and no counter row claims a table.
// Without ALTER, no date order column either (lists are then ordered by its
// expression); added together, each is refused on its own.
TEST(HostSchema, ChangeCountersNeedTheTriggerPrivilege) {
    testsupport::TestDatabase admin;
    const std::string database = admin.name() + "_limited";
    const std::string user = "limited_" + std::to_string(::getpid());
    admin.exec("CREATE DATABASE `" + database + "` CHARACTER SET gbk");
    admin.exec("CREATE USER '" + user + "'@'localhost' IDENTIFIED BY 'pw-limited'");
    admin.exec("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, INDEX ON `" + database + "`.* TO '" + user +
               "'@'localhost'");
    hostdb::ServerAddress address;
    address.socket = std::getenv("OA_TEST_SOCKET");
    address.user = user;
    address.password = "pw-limited";
    address.database = database;
    std::string error;
    MYSQL* connection = hostdb::connect(address, &error);
    ASSERT_NE(connection, nullptr) << u(error);
    EXPECT_TRUE(hostdb::createSchema(connection, &error)) << u(error);
    EXPECT_TRUE(hostdb::seedHostData(connection, &error)) << u(error);
    error.clear();
    EXPECT_FALSE(hostdb::addChangeCounters(connection, &error));
    EXPECT_NE(u(error).find("TRIGGER"), std::string::npos) << u(error);
    EXPECT_EQ(admin.scalar("SELECT COUNT(*) FROM `" + database + "`.host_table_changes"), "0");
    error.clear();
    EXPECT_FALSE(hostdb::addDateOrder(connection, &error));
    EXPECT_NE(u(error).find("ALTER"), std::string::npos) << u(error);
    // Both together, as oa-host adds them: the refused counters do not keep
    // the date order from being tried, and each refusal is told.
    const hostdb::ListAdditions refused = hostdb::addListAdditions(connection);
    EXPECT_NE(u(refused.changeCounters).find("TRIGGER"), std::string::npos) << u(refused.changeCounters);
    EXPECT_NE(u(refused.dateOrder).find("ALTER"), std::string::npos) << u(refused.dateOrder);
    EXPECT_NE(u(refused.entryLinks).find("TRIGGER"), std::string::npos) << u(refused.entryLinks);
    EXPECT_EQ(admin.scalar("SELECT COUNT(*) FROM `" + database + "`.host_table_changes"), "0");
    hostdb::disconnect(connection);
    admin.exec("DROP USER '" + user + "'@'localhost'");
    admin.exec("DROP DATABASE `" + database + "`");
}

// Whatever deletes entries of a series, in one statement or several, inside
// a transaction or not, leaves their occurrences without an entry (deleted
// ones) and takes their details (place, alarm lead) with them, and a
// rollback keeps both as they were; rows that a delete before the triggers
// left pointing at no entry are mended when they are added.
TEST(HostSchema, EntryLinksFollowEveryDelete) {
    testsupport::TestDatabase db;  // the fixture adds the triggers as oa-host does
    db.exec("INSERT INTO zg_rc (`职工编号`) VALUES ('a'), ('a'), ('a'), ('a')");
    const std::string first = db.scalar("SELECT MIN(id) FROM zg_rc");
    db.exec("INSERT INTO host_entry_series (staff_number, kind, rrule, first_start, time_zone, made_at) "
            "VALUES ('a', 'rule', 'FREQ=DAILY;COUNT=4', '2027-01-04 09:00:00', 'Asia/Shanghai', NOW())");
    const std::string series = db.scalar("SELECT MAX(series_id) FROM host_entry_series");
    db.exec("INSERT INTO host_entry_series_entries (series_id, original_start, entry_id) SELECT " + series +
            ", '2027-01-04 09:00:00' + INTERVAL (id - " + first + ") DAY, id FROM zg_rc");
    db.exec("INSERT INTO host_entry_details (entry_id, location, remind_lead_minutes) SELECT id, 'room', 30 FROM zg_rc");
    auto links = [&] {
        return db.scalar("SELECT GROUP_CONCAT(COALESCE(entry_id - " + first +
                         ", '-') ORDER BY original_start) FROM host_entry_series_entries WHERE series_id = " + series);
    };
    auto details = [&] {
        return db.scalar("SELECT COALESCE(GROUP_CONCAT(entry_id - " + first +
                         " ORDER BY entry_id), '') FROM host_entry_details");
    };
    ASSERT_EQ(links(), "0,1,2,3");
    db.exec("START TRANSACTION");
    db.exec("DELETE FROM zg_rc WHERE id IN (" + first + ", " + first + " + 2)");
    EXPECT_EQ(links(), "-,1,-,3");
    EXPECT_EQ(details(), "1,3");
    db.exec("ROLLBACK");
    EXPECT_EQ(links(), "0,1,2,3");
    EXPECT_EQ(details(), "0,1,2,3");
    db.exec("DELETE FROM zg_rc WHERE id IN (" + first + ", " + first + " + 2)");
    EXPECT_EQ(links(), "-,1,-,3");
    EXPECT_EQ(details(), "1,3");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM host_entry_series_entries WHERE series_id = " + series), "4");

    // Rows left behind (as without the triggers) are mended when they are added.
    db.exec(std::string("DROP TRIGGER ") + hostdb::kSeriesLinkTrigger);
    db.exec(std::string("DROP TRIGGER ") + hostdb::kEntryDetailsTrigger);
    db.exec("DELETE FROM zg_rc WHERE id = " + first + " + 3");
    EXPECT_EQ(links(), "-,1,-,3");
    EXPECT_EQ(details(), "1,3");
    std::string error;
    for (int run = 0; run < 2; ++run) EXPECT_TRUE(hostdb::addEntryLinks(db.mysql(), &error)) << u(error);
    EXPECT_EQ(links(), "-,1,-,-");
    EXPECT_EQ(details(), "1");
    db.exec("DELETE FROM zg_rc");
    EXPECT_EQ(links(), "-,-,-,-");
    EXPECT_EQ(details(), "");
}

TEST(HostConnection, CreatesDatabaseAndKeepsThePasswordOut) {
    const char* socket = std::getenv("OA_TEST_SOCKET");
    ASSERT_TRUE(socket && *socket);
    hostdb::ServerAddress address;
    address.socket = socket;
    address.database = "hostdb_conn_" + std::to_string(::getpid()) + "_q`x";  // a backquote in the name
    std::string error;
    MYSQL* connection = hostdb::connect(address, &error);
    ASSERT_NE(connection, nullptr) << u(error);
    EXPECT_STREQ(mysql_character_set_name(connection), "gbk");
    std::string quoted = "`";
    for (char c : address.database) quoted += c == '`' ? std::string("``") : std::string(1, c);
    quoted += "`";
    const std::string check = "SELECT DATABASE(), @@character_set_database";
    ASSERT_EQ(mysql_query(connection, check.c_str()), 0);
    MYSQL_RES* result = mysql_store_result(connection);
    MYSQL_ROW row = mysql_fetch_row(result);
    EXPECT_EQ(std::string(row[0]), address.database);
    EXPECT_EQ(std::string(row[1]), "gbk");
    mysql_free_result(result);
    mysql_query(connection, ("DROP DATABASE " + quoted).c_str());
    hostdb::disconnect(connection);

    // A refused login names where and who, never the password.
    address.user = "nobody_here";
    address.password = "s3cret-Passw0rd";
    error.clear();
    EXPECT_EQ(hostdb::connect(address, &error), nullptr);
    EXPECT_NE(error.find("nobody_here"), std::string::npos) << u(error);
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << u(error);
}

TEST(HostConnection, ServerListsAreParsedOrRefusedWithTheBadItem) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, unsigned>> hosts;  // empty = refused
        const char* badItem;
    };
    const Case cases[] = {
        {"db1", {{"db1", 3306}}, nullptr},
        {"127.0.0.1:4307,127.0.0.1:4308, 127.0.0.1:4309 ",
         {{"127.0.0.1", 4307}, {"127.0.0.1", 4308}, {"127.0.0.1", 4309}}, nullptr},
        {"a,b:4000", {{"a", 3306}, {"b", 4000}}, nullptr},
        {"[::1]:3307,::1,[fe80::2]", {{"::1", 3307}, {"::1", 3306}, {"fe80::2", 3306}}, nullptr},
        {"a,,b", {}, "“”"},
        {"a:", {}, "“a:”"},
        {"a:0", {}, "“a:0”"},
        {"a:65536", {}, "“a:65536”"},
        {"a:33x", {}, "“a:33x”"},
        {":3306", {}, "“:3306”"},
        {"[::1", {}, "“[::1”"},
        {"[::1]x", {}, "“[::1]x”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<hostdb::ServerNode> hosts;
        std::string error;
        const bool ok = hostdb::parseHostList(c.text, 3306, &hosts, &error);
        EXPECT_EQ(ok, !c.hosts.empty());
        std::vector<std::pair<std::string, unsigned>> parsed;
        for (const auto& h : hosts) parsed.emplace_back(h.host, h.port);
        EXPECT_EQ(parsed, c.hosts);
        if (c.badItem) {
            EXPECT_NE(u(error).find(c.badItem), std::string::npos) << u(error);
        }
    }
}

// A server without a cluster is fit for the host as it is.
TEST(HostConnection, APlainServerIsNoClusterNode) {
    testsupport::TestDatabase db;
    hostdb::NodeState state;
    std::string error;
    ASSERT_TRUE(hostdb::readNodeState(db.mysql(), &state, &error)) << u(error);
    EXPECT_FALSE(state.clusterNode);
    EXPECT_TRUE(hostdb::prepareForHost(db.mysql(), "test", &error)) << u(error);
}

// A server that stops answering fails the statement after the read timeout
// instead of holding the caller for as long as it stays silent.
TEST(HostConnection, ReadTimeoutEndsAWaitForASilentServer) {
    const char* socket = std::getenv("OA_TEST_SOCKET");
    ASSERT_TRUE(socket && *socket);
    hostdb::ServerAddress address;
    address.socket = socket;
    address.database.clear();
    address.readTimeoutSeconds = 1;
    std::string error;
    MYSQL* connection = hostdb::connect(address, &error);
    ASSERT_NE(connection, nullptr) << u(error);
    EXPECT_NE(mysql_query(connection, "SELECT SLEEP(30)"), 0);
    EXPECT_EQ(mysql_errno(connection), 2013u) << mysql_error(connection);  // lost: the host libraries restore it
    hostdb::disconnect(connection);
}

TEST(DemoData, FailedFillLeavesNothingBehind) {
    testsupport::TestDatabase db;
    db.exec("DROP TABLE zg_rc");
    std::string error;
    EXPECT_FALSE(hostdb::fillDemoData(db.mysql(), hostdb::DemoSize{}, &error));
    EXPECT_NE(error, "");
    EXPECT_EQ(count(db, "personmanage_sort"), 0);
    EXPECT_EQ(count(db, "personnel_file"), 0);
    bool missing = false;
    EXPECT_TRUE(hostdb::isDemoDataMissing(db.mysql(), &missing, &error));
    EXPECT_TRUE(missing);
}

// The demo data's current year and month follow the clock, set here to a
// year of its own so that the test means the same in any year.
TEST(DemoData, ShapeAndStoredForms) {
    const QDate today(2031, 6, 15);
    oa::clock::setNow(QDateTime(today, QTime(9, 0)));
    struct ResetClock {
        ~ResetClock() { oa::clock::reset(); }
    } resetClock;
    testsupport::TestDatabase db(testsupport::TestDatabase::Options{.demoData = true});
    bool missing = true;
    std::string error;
    EXPECT_TRUE(hostdb::isDemoDataMissing(db.mysql(), &missing, &error));
    EXPECT_FALSE(missing);

    // Departments: a tree of unique codes, at least three levels deep.
    std::map<std::string, std::string> parentOf;
    for (const auto& r : db.query("SELECT `类别编号`, `类别名称`, `上级编号` FROM personmanage_sort")) {
        EXPECT_NE(r[1], "");
        EXPECT_TRUE(parentOf.emplace(r[0], r[2]).second) << "duplicate code " << r[0];
    }
    EXPECT_GE(parentOf.size(), 25u);
    int deepest = 0;
    for (const auto& [code, parent] : parentOf) {
        int depth = 1;
        for (std::string p = parent; !p.empty(); p = parentOf[p]) {
            ASSERT_TRUE(parentOf.count(p)) << code << " has the unknown parent " << p;
            ++depth;
        }
        deepest = std::max(deepest, depth);
    }
    EXPECT_GE(deepest, 3);

    // Staff: unique numbers, sex codes, departments that exist, a few without one.
    std::set<std::string> staff;
    int withoutDepartment = 0;
    const std::regex number("E[0-9]{4}|demo|guest");
    const auto people = db.query("SELECT `员工编号`, `姓名`, `性别`, `所属部门` FROM personnel_file");
    EXPECT_GE(people.size(), 250u);
    for (const auto& r : people) {
        EXPECT_TRUE(std::regex_match(r[0], number)) << r[0];
        EXPECT_TRUE(staff.insert(r[0]).second) << "duplicate " << r[0];
        EXPECT_GE(r[1].size(), 6u) << r[0];  // two Chinese characters at least
        EXPECT_TRUE(r[2] == "0065" || r[2] == "0066") << r[0] << " " << r[2];
        if (r[3].empty()) ++withoutDepartment;
        else EXPECT_TRUE(parentOf.count(r[3])) << r[0] << " in the unknown department " << r[3];
    }
    EXPECT_GT(withoutDepartment, 0);
    EXPECT_LT(withoutDepartment, static_cast<int>(people.size()) / 10);
    EXPECT_EQ(db.scalar("SELECT `姓名` FROM personnel_file WHERE `员工编号` = 'demo'"), "王建国");
    EXPECT_EQ(db.scalar("SELECT rights_text FROM host_operator_rights WHERE employee_number = 'demo' AND menu_number = '001'"),
              "02,03,04,05");
    EXPECT_EQ(db.scalar("SELECT rights_text FROM host_operator_rights WHERE employee_number = 'guest' AND menu_number = '001'"),
              "02");

    // Entries in the stored forms, over 2004 to 2007 and this year.
    const std::regex date("([0-9]{4})年([1-9][0-9]?)月([1-9][0-9]?)日");
    const std::regex time("([01][0-9]|2[0-3]):([0-5][0-9])");
    std::set<int> years;
    int withoutStaff = 0;
    const auto entries = db.query("SELECT `职工编号`, `日志日期`, `开始时间`, `结束时间`, `事务类型`, `日志标题`, "
                                  "`日志内容`, `查看密码`, `是否提醒`, `是否关注` FROM zg_rc");
    EXPECT_GE(entries.size(), 25000u);
    int bad = 0;
    for (const auto& r : entries) {
        std::smatch d, s, e;
        const bool ok = std::regex_match(r[1], d, date) && QDate(std::stoi(d[1]), std::stoi(d[2]), std::stoi(d[3])).isValid() &&
                        std::regex_match(r[2], s, time) && std::regex_match(r[3], e, time) &&
                        std::stoi(e[1]) * 60 + std::stoi(e[2]) > std::stoi(s[1]) * 60 + std::stoi(s[2]) &&
                        (r[4] == "0" || r[4] == "1") && !r[5].empty() && g(r[5]).size() <= 30 && !r[6].empty() &&
                        r[7].empty() && (r[8] == "真" || r[8] == "假") && (r[9] == "真" || r[9] == "假") &&
                        (r[0].empty() || staff.count(r[0]));
        if (!ok && ++bad <= 5) ADD_FAILURE() << "entry not in the stored forms: " << r[0] << " | " << r[1] << " | "
                                             << r[2] << "-" << r[3] << " | " << r[4] << " | " << r[5] << " | " << r[8]
                                             << r[9];
        if (ok) years.insert(std::stoi(d[1]));
        if (r[0].empty()) ++withoutStaff;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(years, (std::set<int>{2004, 2005, 2006, 2007, today.year()}));
    EXPECT_GT(withoutStaff, 0);
    EXPECT_LT(withoutStaff, static_cast<int>(entries.size()) / 100);
    // The demo operator has something to see this month.
    EXPECT_NE(db.scalar("SELECT COUNT(*) FROM zg_rc WHERE `职工编号` = 'demo' AND `日志日期` LIKE '" +
                        std::to_string(today.year()) + "年" + std::to_string(today.month()) + "月%'"),
              "0");
}

}  // namespace
