// The statement catalogue byte for byte, and the escaping rule on its own.
#include "store/escape.h"
#include "store/statements.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

using testsupport::g;
using testsupport::hexDump;
using testsupport::u;

namespace {

// Field order matters, because each case is a brace list filled in this order. The two texts
// differ in encoding: the builders return GBK bytes, while the expected literal is the UTF-8 of
// the source, so one side must be converted before they can be compared.
struct StatementCase {
    const char* name;
    std::string built;     // GBK
    const char* expected;  // UTF-8
};

TEST(Statements, CatalogueIsByteForByte) {
    // The order is that of the columns EditUpdate sets: date, start, end, kind, title, content,
    // reminder, attention. The text with Chinese characters passes through g() to become GBK;
    // times and digits are ASCII, which has the same bytes in both encodings.
    store::EntryValues entry{g("2006年1月5日"), "08:30", "17:05", "1", g("年会"), g("准备材料"), g("真"), g("假")};
    // Every builder runs while this list is filled, so the loop below only compares. Blanks count,
    // as in the missing one before the second "or" of DeleteSelected. Empty lists have two
    // outcomes: DeleteSelected, WeekEntries and the id lookup give an empty string, so no
    // statement without a condition arises, while StaffOfDepartments still selects, with an empty
    // code. In the escaping cases the C++ literal "c:\\tmp" holds one backslash, and the expected
    // "c:\\\\tmp" holds two.
    const std::vector<StatementCase> cases = {
        {"OperatorName", store::OperatorName("E001"),
         "select `姓名` from personnel_file where `员工编号`='E001' "},
        {"InitialListing", store::InitialListing(), "select `id` from zg_rc"},
        {"FilterBase", store::FilterBase(), "select * from `zg_rc`"},
        {"SearchAll", store::SearchAll(), "select * from `zg_rc`"},
        {"SearchFuzzy", store::SearchFuzzy(store::EscapeSqlText(g("会议"))),
         "select * from `zg_rc` where `日志标题` like '%会议%' or `日志内容` like '%会议%' or `日志日期` like "
         "'%会议%'"},
        {"SearchExact", store::SearchExact(store::EscapeSqlText(g("会议"))),
         "select * from `zg_rc` where `日志标题`='会议' or `日志内容`='会议' or `日志日期`='会议'"},
        {"ListByYear", store::ListByYear("2006", "E001"),
         "select * from `zg_rc` where `日志日期` like '%2006年%' and `职工编号`='E001'"},
        {"ListByMonth", store::ListByMonth("2006", 1, "E001"),
         "select * from `zg_rc` where `日志日期` like '%2006年1月%' and `职工编号`='E001'"},
        {"ListByDay 5 January 2006, no leading zeros", store::ListByDay("2006", 1, 5, "E001"),
         "select * from `zg_rc` where `日志日期`='2006年1月5日' and `职工编号`='E001'"},
        {"ListByDay 28 December", store::ListByDay("2006", 12, 28, "E001"),
         "select * from `zg_rc` where `日志日期`='2006年12月28日' and `职工编号`='E001'"},
        {"StaffNameByNumber", store::StaffNameByNumber("E001"),
         "select `姓名` from personnel_file where `员工编号`='E001'"},
        {"AllStaff ends in one blank", store::AllStaff(), "select `id`,`姓名`,`性别`,`所属部门` from personnel_file "},
        {"DepartmentName", store::DepartmentName("0101"),
         "select `类别名称` from personmanage_sort where `类别编号`='0101'"},
        {"DepartmentCodeById", store::DepartmentCodeById(42),
         "select `类别编号` from personmanage_sort where `id`='42'"},
        {"SubDepartments", store::SubDepartments("0101"),
         "select `类别编号` from personmanage_sort where `上级编号`='0101'"},
        {"StaffOfDepartments one code", store::StaffOfDepartments({"01"}),
         "select `id`,`姓名`,`性别`,`所属部门` from personnel_file where `所属部门`='01'"},
        {"StaffOfDepartments in list order", store::StaffOfDepartments({"01", "0102", "010201", "0103"}),
         "select `id`,`姓名`,`性别`,`所属部门` from personnel_file where `所属部门`='01' or `所属部门`='0102' or "
         "`所属部门`='010201' or `所属部门`='0103'"},
        {"StaffOfDepartments empty", store::StaffOfDepartments({}),
         "select `id`,`姓名`,`性别`,`所属部门` from personnel_file where `所属部门`=''"},
        {"StaffNumberById", store::StaffNumberById(7), "select `员工编号` from personnel_file where `id`='7'"},
        {"StaffRecordByNumber", store::StaffRecordByNumber("E001"),
         "select `id` from personnel_file where `员工编号`='E001'"},
        {"StaffRecordByNumber escapes", store::StaffRecordByNumber("E'1"),
         "select `id` from personnel_file where `员工编号`='E''1'"},
        {"DeleteSelected one id: quote and one blank", store::DeleteSelected({7}),
         "delete from `zg_rc` where `id`='7' "},
        {"DeleteSelected three ids: no blank after the later ones", store::DeleteSelected({7, 9, 12}),
         "delete from `zg_rc` where `id`='7' or `id`='9'or `id`='12'"},
        {"DeleteSelected none", store::DeleteSelected({}), ""},
        {"ViewLoad", store::ViewLoad(12), "select * from zg_rc where `id`='12'"},
        {"ViewDelete: two blanks, id unquoted", store::ViewDelete(12), "delete from  zg_rc where `id`=12"},
        {"EditLoad: id unquoted", store::EditLoad(12), "select * from zg_rc where `id`=12"},
        {"EntryExists: id unquoted", store::EntryExists(12), "select `id` from zg_rc where `id`=12"},
        {"EditUpdate", store::EditUpdate(entry, 12),
         "update zg_rc set `日志日期`='2006年1月5日',`开始时间`='08:30',`结束时间`='17:05',`事务类型`='1',"
         "`日志标题`='年会',`日志内容`='准备材料',`是否提醒`='真',`是否关注`='假' where `id`='12'"},
        {"EditUpdate escapes title and content", store::EditUpdate({g("2006年1月5日"), "08:30", "09:00", "0",
                                                                    "it's", "c:\\tmp", g("假"), g("假")},
                                                                   3),
         "update zg_rc set `日志日期`='2006年1月5日',`开始时间`='08:30',`结束时间`='09:00',`事务类型`='0',"
         "`日志标题`='it''s',`日志内容`='c:\\\\tmp',`是否提醒`='假',`是否关注`='假' where `id`='3'"},
        // Values from the database or a list row keep a stored quote inside the literal.
        {"StaffNameByNumber with a stored quote", store::StaffNameByNumber("O'Neil\\"),
         "select `姓名` from personnel_file where `员工编号`='O''Neil\\\\'"},
        {"SubDepartments with a stored quote", store::SubDepartments("01'"),
         "select `类别编号` from personmanage_sort where `上级编号`='01'''"},
        {"ListByDay with a stored quote", store::ListByDay("2006", 3, 1, "x' or '1'='1"),
         "select * from `zg_rc` where `日志日期`='2006年3月1日' and `职工编号`='x'' or ''1''=''1'"},
        // The week views' own statements.
        {"WeekEntries", store::WeekEntries({"e1", "e'2"}, {g("2027年1月11日"), g("2027年01月11日")}),
         "select `id`,`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,`是否关注` from `zg_rc` where "
         "`职工编号` in ('e1','e''2') and `日志日期` in ('2027年1月11日','2027年01月11日')"},
        {"WeekEntries without staff", store::WeekEntries({}, {g("2027年1月11日")}), ""},
        {"WeekEntries without days", store::WeekEntries({"e1"}, {}), ""},
        {"EntriesChangeCount", store::EntriesChangeCount(),
         "select `change_count` from `host_table_changes` where `table_name`='zg_rc'"},
        {"StaffNumbersByIds", store::StaffNumbersByIds({3, 12}),
         "select `id`,`员工编号` from personnel_file where `id` in (3,12)"},
        {"StaffNumbersByIds none", store::StaffNumbersByIds({}), ""},
    };
    // EXPECT rather than ASSERT lets one run report every statement that differs, and the case
    // name tells which. Converting the built side to UTF-8 keeps the failure text readable.
    for (const auto& c : cases) EXPECT_EQ(u(c.built), c.expected) << c.name;
    // The comparison above goes through UTF-8; the bytes themselves must be GBK.
    EXPECT_EQ(hexDump(store::InitialListing()), hexDump("select `id` from zg_rc"));
    // Here the expected side is converted instead, so the Chinese column names are compared as GBK
    // bytes, together with the closing blank.
    EXPECT_EQ(store::AllStaff(), g("select `id`,`姓名`,`性别`,`所属部门` from personnel_file "));
}

// Both sides are raw bytes, because some cases hold a lead byte without a trail byte, which is no
// valid text and could not be relied on to survive a conversion to UTF-8.
struct EscapeCase {
    const char* name;
    std::string text;      // raw bytes (GBK)
    std::string expected;  // raw bytes
};

// The expected results follow from reading left to right in whole characters. For 81 5C 27 the
// pair 81 5C passes as one character and the quote 27 is doubled, giving 81 5C 27 27. For 81 27
// the second byte cannot be a trail byte, so 81 stands alone and the quote is still doubled.
TEST(Escaping, DoublesStandaloneQuotesAndBackslashesOnly) {
    // 0x5C is also the ASCII backslash. Escaping byte by byte would double it, which would split
    // the character and leave a stray backslash in the literal.
    const std::string cheng = "\xD5\x5C";   // 誠: trail byte 0x5C
    // These are the same two bytes as the lead byte below followed by a backslash, which is why
    // that case expects its input back unchanged.
    const std::string jou = "\x81\x5C";     // 乗: trail byte 0x5C
    const std::string lead = "\x81";        // a lead byte with nothing after it
    const std::vector<EscapeCase> cases = {
        {"empty", "", ""},
        {"a quote and a backslash", "a'b\\c", "a''b\\\\c"},
        {"wildcards pass", "5_%", "5_%"},
        {"GBK text", g("日程提醒"), g("日程提醒")},
        {"trail byte 0x5C stays whole", cheng, cheng},
        {"trail byte 0x5C, then a real backslash", cheng + "\\", cheng + "\\\\"},
        {"backslash, then trail byte 0x5C", "\\" + jou, "\\\\" + jou},
        {"trail byte 0x5C, then a quote", jou + "'", jou + "''"},
        {"two such characters", cheng + jou, cheng + jou},
        {"ends in a lone lead byte", "x" + lead, "x" + lead},
        {"lone lead byte before a quote", lead + "'", lead + "''"},
        {"lead byte before a backslash is one character", lead + "\\", lead + "\\"},
        {"quotes only", "''", "''''"},
    };
    // The trace must be open before the first call in the loop, since its lines are counted
    // afterwards.
    testsupport::TraceFile trace;
    for (const auto& c : cases) {
        // Comparing hex dumps makes a failure show the exact bytes, even where they form no
        // printable character.
        EXPECT_EQ(hexDump(store::escapeValue(c.text)), hexDump(c.expected)) << c.name;
        // EscapeSqlText returns an object of its own that carries the text, the same kind the
        // search builders above are given. Its content must match escapeValue for every input, so
        // the two ways of escaping cannot drift apart.
        EXPECT_EQ(hexDump(store::EscapeSqlText(c.text).text()), hexDump(c.expected)) << c.name;
    }
    // Only EscapeSqlText traces, once per call, as the shared component.
    const auto lines = trace.take();
    // Both functions ran once on each of the 13 inputs, so 13 lines show that one of them wrote
    // nothing; 26 would mean that both traced. ASSERT stops here, because the lines are not worth
    // examining when their number is wrong.
    ASSERT_EQ(lines.size(), cases.size());
    for (const auto& line : lines) {
        EXPECT_EQ(line.siteCode, "001_pagerlib_2001_003");
        EXPECT_EQ(line.who, "pagerlib");
        EXPECT_EQ(line.version, "2.0.00.06.1127");
    }
}

}  // namespace
