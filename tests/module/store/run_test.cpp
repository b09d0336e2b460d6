// Statements on the real server through the real host libraries: escaped
// user texts match and store exactly themselves, stored values with quotes
// work as keys, results read by column name, and nothing runs on a
// connection that does not speak GBK.
#include "context/context.h"
#include "context/notice.h"
#include "platform/ui/messagebox.h"
#include "store/escape.h"
#include "store/run.h"
#include "store/statements.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using testsupport::g;
using testsupport::hexDump;
using testsupport::u;

namespace {

// Both bytes form one character, but the second equals an ASCII backslash. Escaping that worked
// byte by byte would double it and change the text.
const std::string kCheng = "\xD5\x5C";  // 誠, trail byte 0x5C
const std::string kJou = "\x81\x5C";    // 乗, trail byte 0x5C
// A first byte without its second one. The cases below also put a quote (0x27) after it, which
// cannot complete the pair because GBK trail bytes start at 0x40.
const std::string kLoneLead = "\x81";

// The fixture runs the store's functions on the test database and uses `db` directly to set up
// rows and to read titles back, so the store's escaping is not checked by itself. GoogleTest
// builds a new fixture object for each test, so `db` and `messages` are new each time too.
class StoreOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The run functions take no connection argument; they work on the one in the module
        // context. The GBK test swaps this value to redirect them.
        module::context().connection = db.handle();
        // ChangeLogDetailTexts expects this number in each log row.
        module::context().employeeNumber = "demo";
        // The box that module start-up puts behind the store's notices.
        module::setErrorNotice([](const std::string& text, const std::string& caption) {
            ui::messageBox(text, caption, ui::Icon::Error);
        });
    }
    // The context outlives the fixture, while `db` is destroyed after this method. Clearing the
    // handle here keeps the context from holding one whose owner is gone.
    void TearDown() override {
        module::context().connection = 0;
        module::setErrorNotice({});
    }

    // A literal for the test's own statements (hex, so that no escaping of
    // ours is involved in setting up the data).
    static std::string literal(const std::string& gbkBytes) {
        // Empty text needs its own form, as 0x without digits is no literal. Example: E1 becomes
        // 0x4531.
        return gbkBytes.empty() ? std::string("''") : "0x" + hexDump(gbkBytes);
    }
    // Inserts one entry and returns its id. The content stays empty and the default date holds
    // none of the searched characters, so a search that looks in title, content and date can hit
    // these rows through the title alone.
    std::intptr_t addEntry(const std::string& staff, const std::string& title, const std::string& date = "") {
        db.exec("insert into zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`日志内容`,"
                "`是否提醒`,`是否关注`) values (" + literal(staff) + "," +
                   literal(date.empty() ? g("2006年1月1日") : date) + ",'08:00','09:00','0'," + literal(title) +
                   ",''," + literal(g("假")) + "," + literal(g("假")) + ")");
        // MySQL keeps last_insert_id() per connection, so this must follow the insert on the same
        // one, with no other insert in between.
        return std::stoll(db.scalar("select last_insert_id()"));
    }
    // Reads the title as hex, so that a comparison sees the stored bytes and no character
    // conversion. A row that is gone gives "(missing)", which can never equal a hex string.
    std::string titleOf(std::intptr_t id) {
        auto rows = db.query("select hex(`日志标题`) from zg_rc where `id`=" + std::to_string(id));
        return rows.empty() ? std::string("(missing)") : rows[0][0];
    }
    // MySQL's HEX() writes capital letters and hexDump by default small ones; this brings them
    // together. The unsigned char parameter matters because std::tolower is undefined for negative
    // values, which bytes from 0x80 up could otherwise become.
    static std::string lower(std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    }

    testsupport::TestDatabase db;
    // Collects the boxes raised through the notice set in SetUp; the GBK test takes them from
    // here.
    testsupport::MessageRecorder messages;
};

// The expected titles are a set because the search statements set no row order.
struct SearchCase {
    const char* name;
    std::string text;  // what the user typed, GBK
    bool fuzzy;
    std::set<std::string> titles;  // GBK titles expected, nothing else
};

// Takes typed text through EscapeSqlText, a search builder and runRows. Comparing whole sets makes
// a missing title fail as well as one too many.
TEST_F(StoreOnServer, SearchMatchesExactlyTheTypedText) {
    // The titles differ by little on purpose. For 5_% the pattern needs one more character after
    // the 5, so 5a, 15ab and 50% match while the bare 5 does not.
    const std::vector<std::string> titles = {"it's", "'\\", "x'\\y", "\\", "5a", "15ab", "5", "50%",
                                             kCheng, kCheng + "\\", kCheng + "'", kJou, "plain"};
    for (const auto& t : titles) addEntry("E1", t);
    // A fuzzy search passes two levels of backslash reading, the literal and then the pattern. Two
    // typed backslashes are escaped to four, the literal yields two, and LIKE takes those as one
    // real backslash. An exact search has the first level alone, so one typed backslash finds one.
    const std::vector<SearchCase> cases = {
        {"a quote, fuzzy", "'", true, {"it's", "'\\", "x'\\y", kCheng + "'"}},
        {"quote and backslash, exact", "'\\", false, {"'\\"}},
        {"a backslash, exact", "\\", false, {"\\"}},
        {"5_% uses the wildcards", "5_%", true, {"5a", "15ab", "50%"}},
        {"a character with trail byte 0x5C", kCheng, true, {kCheng, kCheng + "\\", kCheng + "'"}},
        // In a pattern the server reads one backslash as its escape character
        // (so \% finds a percent sign); two typed backslashes find one, and
        // never the trail byte of a double-byte character.
        {"a backslash escapes the wildcard after it", "\\", true, {"50%"}},
        {"two backslashes find a backslash, not a trail byte 0x5C", "\\\\", true,
         {"'\\", "x'\\y", "\\", kCheng + "\\"}},
        {"trail byte 0x5C and a backslash, exact", kCheng + "\\", false, {kCheng + "\\"}},
        {"trail byte 0x5C and a quote, exact", kCheng + "'", false, {kCheng + "'"}},
        {"trail byte 0x5C, exact", kJou, false, {kJou}},
        {"ends in a lone lead byte, fuzzy", "x" + kLoneLead, true, {}},
        {"lone lead byte before a quote, exact", kLoneLead + "'", false, {}},
    };
    for (const auto& c : cases) {
        const store::EscapedText t = store::EscapeSqlText(c.text);
        const std::string statement = c.fuzzy ? store::SearchFuzzy(t) : store::SearchExact(t);
        store::Rows rows = store::runRows(statement);
        // Finding nothing is still a valid result, so the cases that expect no titles also prove
        // that the server accepted their statement.
        ASSERT_TRUE(rows.valid()) << c.name << ": " << u(statement);
        std::set<std::string> found;
        // A valid result already stands on its first row, so the loop tests atRow() before it
        // calls next().
        for (; rows.atRow(); rows.next()) found.insert(rows.text(g("日志标题").c_str()));
        EXPECT_EQ(found, c.titles) << c.name;
    }
}

TEST_F(StoreOnServer, UpdateStoresExactlyTheTypedTextOrNothing) {
    // A bystander row. A title that ended its literal early could cut off the where clause and
    // change this row as well.
    const std::intptr_t other = addEntry("E1", "untouched");
    struct Case {
        const char* name;
        std::string title;
        bool gbkText;  // false: no GBK text, which the server may refuse
    };
    const std::vector<Case> cases = {
        {"a quote", "it's", true},
        {"a quote and a backslash", "'\\", true},
        {"a path", "c:\\dir\\", true},
        {"wildcards", "5_%", true},
        {"trail byte 0x5C", kCheng, true},
        {"trail byte 0x5C, backslash, quote", kCheng + "\\'", true},
        {"trail byte 0x5C then a quote", kJou + "'x", true},
        {"ends in a lone lead byte", "x" + kLoneLead, false},
        {"lone lead byte before a quote", kLoneLead + "' where 1=1 -- ", false},
    };
    for (const auto& c : cases) {
        // A new row per case, so that "before" can only mean that this case's update changed
        // nothing.
        const std::intptr_t id = addEntry("E1", "before");
        // The same text goes into title and content, so both escaped fields of the update carry
        // it.
        store::EntryValues v{g("2006年1月2日"), "08:30", "09:30", "1", c.title, c.title, g("真"), g("假")};
        const bool ok = store::runExecute(store::EditUpdate(v, id));
        // Exactly the typed text is stored, or the server refused a text that
        // is no GBK and the row is as it was.
        if (c.gbkText) {
            EXPECT_TRUE(ok) << c.name;
        }
        // One check for both outcomes: the typed bytes after a success, the old title after a
        // refusal.
        EXPECT_EQ(lower(titleOf(id)), hexDump(ok ? c.title : std::string("before"))) << c.name;
        EXPECT_EQ(lower(titleOf(other)), hexDump("untouched")) << c.name;
    }
}

TEST_F(StoreOnServer, StoredValuesWithQuotesWorkAsKeys) {
    // The closing backslash would swallow the literal's end quote if it were not doubled, and the
    // inner quote would end the literal after the O.
    const std::string staff = "O'Neil\\";
    const std::string dept = "D'1";
    // The second person has number O and department D, which is what the two keys would shrink to
    // if they were cut at their quote. A wrong cut therefore finds the wrong person instead of
    // nothing.
    db.exec("insert into personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) values (" + literal(staff) + "," +
               literal(g("欧尼尔")) + ",'0065'," + literal(dept) + "), ('O'," + literal(g("别人")) + ",'0065','D')");
    // The department gets a child whose code holds a quote too, and D is again the cut-off
    // neighbour.
    db.exec("insert into personmanage_sort (`类别编号`,`类别名称`,`上级编号`) values (" + literal(dept) + "," +
               literal(g("研发'部")) + ",''), (" + literal(dept + "'a") + "," + literal(g("一组")) + "," +
               literal(dept) + "), ('D'," + literal(g("别的")) + ",'')");
    addEntry(staff, "mine");
    addEntry("O", "not mine");

    EXPECT_EQ(store::runSingle(store::StaffNameByNumber(staff), g("姓名").c_str()), g("欧尼尔"));
    EXPECT_EQ(store::runSingle(store::OperatorName(staff), g("姓名").c_str()), g("欧尼尔"));

    // The values are kept in row order, duplicates included, so a row returned twice would fail.
    struct DirectCase {
        const char* name;
        std::string statement;
        std::string column;  // GBK
        std::vector<std::string> values;
    };
    // The keys go in raw, since these builders escape them on their own. StaffOfDepartments gets
    // two codes, of which just the first has staff.
    const std::vector<DirectCase> cases = {
        {"SubDepartments", store::SubDepartments(dept), g("类别编号"), {dept + "'a"}},
        {"DepartmentName", store::DepartmentName(dept), g("类别名称"), {g("研发'部")}},
        {"StaffOfDepartments", store::StaffOfDepartments({dept, dept + "'a"}), g("姓名"), {g("欧尼尔")}},
        {"ListByYear", store::ListByYear("2006", staff), g("日志标题"), {"mine"}},
        {"ListByDay", store::ListByDay("2006", 1, 1, staff), g("日志标题"), {"mine"}},
    };
    for (const auto& c : cases) {
        store::Rows rows = store::runDirect(c.statement);
        ASSERT_TRUE(rows.valid()) << c.name << ": " << u(c.statement);
        std::vector<std::string> values;
        for (; rows.atRow(); rows.next()) values.push_back(rows.text(c.column.c_str()));
        EXPECT_EQ(values, c.values) << c.name;
    }
}

TEST_F(StoreOnServer, RowsReadFieldsByColumnName) {
    const std::intptr_t id = addEntry("E1", g("日程"));
    // One row with a number, a text, a NULL and a word, one column for each way of reading. The
    // statement goes through g() because the connection expects GBK, and so do the column names.
    store::Rows rows = store::runDirect(g("select `id`, `日志标题`, NULL as `nothing`, 'x1' as `word` from zg_rc"));
    ASSERT_TRUE(rows.valid());
    EXPECT_EQ(rows.rowCount(), 1u);
    ASSERT_TRUE(rows.atRow());
    bool ok = false;
    EXPECT_EQ(rows.integer("id", &ok), id);
    EXPECT_TRUE(ok);
    EXPECT_EQ(rows.text(g("日志标题").c_str(), &ok), g("日程"));
    EXPECT_TRUE(ok);
    // A NULL field and a column that is not in the result read alike: empty text or 0, with the
    // flag false. The flag is set to true before each call, so that the false must come from the
    // call.
    for (const char* unreadable : {"nothing", "missing"}) {
        ok = true;
        EXPECT_EQ(rows.text(unreadable, &ok), "");
        EXPECT_FALSE(ok) << unreadable;
        ok = true;
        EXPECT_EQ(rows.integer(unreadable, &ok), 0);
        EXPECT_FALSE(ok) << unreadable;
    }
    ok = true;
    rows.integer("word", &ok);
    EXPECT_FALSE(ok) << "a text is no integer";
    EXPECT_FALSE(rows.next());
    EXPECT_FALSE(rows.atRow());

    // The host's multi-row query gives a result read the same way.
    store::Rows hostRows = store::runRows(store::ViewLoad(id));
    ASSERT_TRUE(hostRows.valid());
    EXPECT_EQ(hostRows.integer("id"), id);
    // A statement that the server rejects gives an invalid result on both query paths.
    EXPECT_FALSE(store::runRows("select * from no_such_table").valid());
    EXPECT_FALSE(store::runDirect("select * from no_such_table").valid());
}

TEST_F(StoreOnServer, DirectResultStaysReadableWhileFurtherStatementsRun) {
    db.exec("insert into personmanage_sort (`类别编号`,`类别名称`,`上级编号`) values "
            "('A','a',''),('B','b',''),('A1','a1','A'),('B1','b1','B')");
    std::vector<std::string> walked;
    // Selects the departments whose parent code is empty, here A and B.
    store::Rows top = store::runDirect(store::SubDepartments(""));
    ASSERT_TRUE(top.valid());
    ASSERT_EQ(top.rowCount(), 2u);
    for (; top.atRow(); top.next()) {
        const std::string code = top.text(g("类别编号").c_str());
        walked.push_back(code);
        // Runs on the same connection while `top` is half read. MySQL refuses a new query until
        // the earlier result has been fetched completely, so this works because `top` no longer
        // depends on the connection.
        store::Rows below = store::runDirect(store::SubDepartments(code));
        for (; below.atRow(); below.next()) walked.push_back(below.text(g("类别编号").c_str()));
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"A", "A1", "B", "B1"}));
}

TEST_F(StoreOnServer, DirectDeletesRemoveExactlyTheNamedRows) {
    std::vector<std::intptr_t> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(addEntry("E1", "row" + std::to_string(i)));
    std::uint64_t affected = 0;
    // Ids 0, 2 and 4 of the five go first, then 1, then 3. The counts 3, 1 and 1 add up to the
    // five rows, and the table ends empty.
    EXPECT_TRUE(store::runDirectChange(store::DeleteSelected({ids[0], ids[2], ids[4]}), &affected));
    EXPECT_EQ(affected, 3u);
    EXPECT_TRUE(store::runDirectChange(store::DeleteSelected({ids[1]}), &affected));
    EXPECT_EQ(affected, 1u);
    EXPECT_TRUE(store::runDirectChange(store::ViewDelete(ids[3]), &affected));
    EXPECT_EQ(affected, 1u);
    EXPECT_EQ(db.scalar("select count(*) from zg_rc"), "0");
    // With no ids the builder returns an empty statement, which is reported as a failure and does
    // not delete the whole table.
    EXPECT_FALSE(store::runDirectChange(store::DeleteSelected({})));
    EXPECT_FALSE(store::runDirectChange("delete from no_such_table"));
}

// logStatement joins table name, a bar and the statement, blanks included; logChange writes the
// detail it is given.
TEST_F(StoreOnServer, ChangeLogDetailTexts) {
    const std::string statement = store::StaffNameByNumber("E1");
    // This table constant differs from kTableStaff by a leading blank, which must reach the log.
    store::logStatement(store::kLogQuery, store::kTableStaffAfterSearch, statement);
    store::logStatement(store::kLogQuery, store::kTableStaff, statement);
    store::logStatement(store::kLogDeleteOk, store::kTableEntries, store::DeleteSelected({7}));
    store::logChange(store::kLogQuery, "personmanage_sort|x");
    const auto log = db.takeLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].detail, " personnel_file|select `姓名` from personnel_file where `员工编号`='E1'");
    EXPECT_EQ(log[1].detail, "personnel_file|select `姓名` from personnel_file where `员工编号`='E1'");
    EXPECT_EQ(log[2].detail, "zg_rc|delete from `zg_rc` where `id`='7' ");
    EXPECT_EQ(log[2].operationCode, "00005");
    EXPECT_EQ(log[3].detail, "personmanage_sort|x");
    for (const auto& row : log) {
        EXPECT_EQ(row.employeeNumber, "demo");
        EXPECT_EQ(row.moduleCode, "008");
    }
    EXPECT_EQ(log[0].operationCode, "00007");
}

// The escaping leaves the 0x5C of a double-byte character alone, which is right only while the
// server reads that pair as one character. Hence the run functions refuse a connection with
// another character set.
TEST_F(StoreOnServer, NothingRunsOnAConnectionThatIsNotGbk) {
    MYSQL* latin = db.openAnotherConnection();
    ASSERT_EQ(mysql_set_character_set(latin, "utf8mb4"), 0);
    const std::intptr_t id = addEntry("E1", "keep");
    EXPECT_TRUE(store::connectionIsGbk(db.handle()));
    EXPECT_FALSE(store::connectionIsGbk(0));

    // The context holds the connection as an integer, so the pointer is cast. `db` keeps its own
    // GBK connection and can still check the row.
    module::context().connection = reinterpret_cast<std::intptr_t>(latin);
    EXPECT_FALSE(store::connectionIsGbk(module::context().connection));
    // The five run functions are tried in turn, and each fails in its own way: empty text, an
    // invalid result or false.
    EXPECT_EQ(store::runSingle(store::ViewLoad(id), "id"), "");
    EXPECT_FALSE(store::runRows(store::ViewLoad(id)).valid());
    EXPECT_FALSE(store::runDirect(store::ViewLoad(id)).valid());
    store::EntryValues v{g("2006年1月2日"), "08:30", "09:30", "1", "changed", "", g("真"), g("假")};
    EXPECT_FALSE(store::runExecute(store::EditUpdate(v, id)));
    EXPECT_FALSE(store::runDirectChange(store::ViewDelete(id)));
    EXPECT_EQ(lower(titleOf(id)), hexDump("keep"));

    // One clear message for that connection, not one per statement.
    const auto boxes = messages.take();
    // Five refused statements, one box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "错误");
    EXPECT_NE(boxes[0].text.find("gbk"), std::string::npos);
    EXPECT_EQ(boxes[0].icon, ui::Icon::Error);

    // The host's own connection still works.
    module::context().connection = db.handle();
    // The refusal belongs to the connection and leaves no lasting state: with the first handle
    // back, the same query answers.
    EXPECT_EQ(store::runSingle(store::ViewLoad(id), "id"), std::to_string(id));
    EXPECT_TRUE(messages.take().empty());
}

}  // namespace
