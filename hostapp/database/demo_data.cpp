// The demo data of a first run: departments, staff and years of schedule entries.
#include "forms/stored_forms.h"
#include "hostapp/database/database.h"
#include "hostapp/database/query.h"

#include "platform/clock/clock.h"
#include "platform/text/gbk.h"

#include <QDate>
#include <cstdint>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

using namespace gbk::literals;

namespace hostdb {
namespace {

using gbk::fromUtf8;

// A fixed pseudo-random sequence (splitmix64), the same on every platform.
class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : state_(seed) {}
    // Each call moves the state on by a fixed odd step and then mixes a copy of it. The value
    // depends only on the seed and on how many draws came before.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. The remainder is taken in 64-bit unsigned arithmetic, so it cannot be
    // negative. With n of 0 or less it returns 0 and draws nothing, so the sequence does not move.
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Compares a draw of 0 to 99 with the percentage: chance(5) is true for 0 to 4, chance(0)
    // never and chance(100) always.
    bool chance(int percent) { return below(100) < percent; }
    // Takes the array by reference, so its length N comes from the type and a table can grow
    // without a count to maintain. A longer table changes what is picked from it, but a pick still
    // costs one draw, so later draws keep their values.
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(static_cast<int>(N))];
    }

private:
    // Shared by the whole fill. Adding, dropping or moving one draw changes all rows generated
    // after it.
    std::uint64_t state_;
};

// A node of the fixed tree; the code is its path, two digits for each level.
struct Department {
    const char* code;
    const char* name;
};

// In pre-order, so that any prefix is a tree of its own: a parent always
// comes before its children. The parent's code is the code without its last
// two digits; the top categories have the parent code ''.
const Department kDepartments[] = {
    {"01", "总公司"},
    {"0101", "总经理办公室"},
    {"0102", "行政部"},
    {"010201", "行政科"},
    {"010202", "后勤保障科"},
    {"0103", "人力资源部"},
    {"010301", "招聘培训科"},
    {"010302", "薪酬福利科"},
    {"0104", "财务部"},
    {"010401", "会计核算科"},
    {"010402", "资金管理科"},
    {"0105", "技术中心"},
    {"010501", "研发一部"},
    {"01050101", "前端开发组"},
    {"01050102", "后端开发组"},
    {"010502", "研发二部"},
    {"010503", "测试部"},
    {"010504", "运维部"},
    {"0106", "市场部"},
    {"010601", "市场推广科"},
    {"010602", "客户服务科"},
    {"0107", "销售部"},
    {"010701", "华北销售区"},
    {"010702", "华东销售区"},
    {"010703", "华南销售区"},
    {"0108", "采购部"},
    {"0109", "质量管理部"},
    {"02", "上海分公司"},
    {"0201", "综合办公室"},
    {"0202", "业务部"},
};

const char* const kSurnames[] = {
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭", "何",
    "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭", "曾", "肖", "田",
    "董", "袁", "潘", "蒋", "蔡", "余", "杜", "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "姚", "卢",
    "姜", "崔", "钟", "谭", "陆", "汪", "范", "金", "石", "廖", "贾", "夏", "韦", "方", "白", "邹", "孟",
    "熊", "秦", "邱", "江", "尹", "薛", "段", "雷", "侯", "龙", "史", "陶", "黎", "贺", "顾", "毛", "郝",
    "欧阳", "司马", "诸葛",
};
const char* const kMaleGiven[] = {
    "伟", "强", "磊", "军", "勇", "杰", "涛", "明", "超", "刚", "平", "辉", "鹏", "华", "飞", "鑫",
    "波", "斌", "宇", "浩", "凯", "健", "俊", "帆", "旭", "宁", "龙", "林", "阳", "建", "国", "志",
    "文", "海", "东", "峰", "晓", "立", "新", "振", "永", "德", "成", "兴", "良", "春", "庆", "光",
};
const char* const kFemaleGiven[] = {
    "芳", "娜", "敏", "静", "丽", "艳", "娟", "霞", "秀", "玲", "燕", "红", "梅", "琳", "雪", "婷",
    "倩", "颖", "慧", "莉", "萍", "洁", "晶", "丹", "琴", "月", "蕾", "欣", "悦", "佳", "雯", "璐",
    "瑶", "怡", "兰", "凤", "英", "华", "小", "晓", "春", "玉", "桂", "淑", "美", "青", "云", "琪",
};

const char* const kClients[] = {
    "华信科技", "东方电子", "远大建设", "恒通物流", "新世纪商贸", "金桥软件", "长城证券", "海天实业",
    "中原机械", "蓝天航空", "瑞丰银行", "天成药业", "宏达纺织", "北方重工", "明珠酒店", "星河传媒",
};
const char* const kCities[] = {"北京", "上海", "广州", "深圳", "杭州", "南京", "武汉", "成都", "西安", "天津",
                               "重庆", "沈阳", "青岛", "厦门"};
const char* const kProjects[] = {"办公自动化", "客户关系管理", "财务系统升级", "网站改版", "仓储管理",
                                 "人事档案电子化", "移动办公", "数据中心迁移"};
const char* const kDocuments[] = {"合同草案", "年度工作计划", "技术方案", "投标文件", "费用报销单",
                                  "市场调研报告", "项目周报", "采购申请单", "质量检查报告"};
const char* const kTrainings[] = {"新员工入职培训", "信息安全培训", "项目管理培训", "消防安全培训",
                                  "商务礼仪培训", "财务制度培训"};
const char* const kPlaces[] = {"第一会议室", "第二会议室", "三楼多功能厅", "总经理办公室", "客户公司",
                               "五楼小会议室", "培训中心"};
const char* const kRemarks[] = {
    "请提前准备相关材料。",
    "会后整理会议纪要并发送各部门。",
    "注意带上笔记本电脑和投影仪。",
    "需提前预订车辆。",
    "如有变动请及时通知。",
    "提前十分钟到场。",
    "相关资料已放在共享目录中。",
    "请部门负责人务必参加。",
    "结束后填写工作日志。",
};
const char* const kPersonalTitles[] = {
    "家长会", "看望父母", "预约牙医", "办理车辆年检", "健身锻炼", "朋友聚会", "去银行办理业务",
    "陪孩子上兴趣班", "缴纳水电费", "体检", "搬家", "参加同学婚礼",
};
const char* const kPersonalContents[] = {
    "记得提前请假。", "路上注意安全。", "带好身份证和相关证件。", "提前预约，避免排队。",
    "准备一份小礼物。", "下班后直接过去。",
};

// Fills with zeros on the left and never cuts: pad(7, 4) gives "0007", pad(12345, 4) stays
// "12345".
std::string pad(int value, int width) {
    std::string text = std::to_string(value);
    while (static_cast<int>(text.size()) < width) text.insert(text.begin(), '0');
    return text;
}

std::string monthName(int month) { return std::to_string(month) + "月份"; }

// A work matter: title and content in UTF-8.
std::pair<std::string, std::string> workMatter(Sequence& random, int month, const std::string& departmentName) {
    // Client and place are drawn before the choice of matter, even for matters that use neither.
    // Moving them into the cases would change the draws that follow.
    const std::string client = random.pick(kClients);
    const std::string place = random.pick(kPlaces);
    std::string title;
    std::string content;
    switch (random.below(14)) {
    case 0:
        // The department name is empty for an entry without an owner and for an owner without a
        // department; the general word then keeps the title readable.
        title = "参加" + (departmentName.empty() ? std::string("部门") : departmentName) + "例会";
        content = "地点：" + place + "。汇报本周工作进展和下周计划。";
        break;
    case 1:
        title = "拜访" + client;
        content = "拜访" + client + "，了解客户需求，介绍我公司新产品。";
        break;
    case 2:
        title = "提交" + monthName(month) + "工作总结";
        content = "整理" + monthName(month) + "工作完成情况，下班前提交部门负责人。";
        break;
    case 3: {
        const std::string project = random.pick(kProjects);
        title = project + "项目进度评审";
        content = "地点：" + place + "。评审" + project + "项目当前进度，讨论存在的问题。";
        break;
    }
    case 4:
        title = "与" + client + "洽谈合作";
        content = "与" + client + "洽谈年度合作事宜，带上报价单和合同样本。";
        break;
    case 5:
        title = "部门周例会";
        content = "地点：" + place + "。各科室汇报本周工作。";
        break;
    case 6:
        title = "季度经营分析会";
        content = "地点：" + place + "。分析本季度经营数据，部署下季度工作。";
        break;
    case 7:
        title = "接待" + client + "来访";
        content = client + "一行三人来访，安排参观和座谈，中午安排工作餐。";
        break;
    case 8: {
        const std::string project = random.pick(kProjects);
        title = project + "需求讨论";
        content = "与业务部门讨论" + project + "的需求细节。";
        break;
    }
    case 9: {
        const std::string training = random.pick(kTrainings);
        title = "参加" + training;
        content = "地点：培训中心。" + training + "，全天。";
        break;
    }
    case 10: {
        const std::string city = random.pick(kCities);
        title = "出差" + city;
        content = "赴" + city + "出差，拜访当地客户，预计三天。";
        break;
    }
    case 11: {
        const std::string document = random.pick(kDocuments);
        title = "审核" + document;
        content = "审核" + document + "，提出修改意见后退回。";
        break;
    }
    case 12: {
        const std::string document = random.pick(kDocuments);
        title = "撰写" + document;
        content = "完成" + document + "初稿。";
        break;
    }
    // Reached only by the value 13, so the client call-back is as likely as each numbered case.
    default:
        title = "客户回访：" + client;
        content = "电话回访" + client + "，记录客户意见和建议。";
        break;
    }
    content += random.pick(kRemarks);
    return {title, content};
}

// Qt's calendar knows leap years: February 2004 gives 29, February 2005 gives 28.
int daysInMonth(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

// Appends rows to a multi-row INSERT and sends it every `batch` rows.
class BatchInsert {
public:
    // The head is converted to GBK once, here, because the tuples joined to it are GBK already and
    // one statement must not mix the two encodings.
    BatchInsert(MYSQL* connection, std::string headUtf8, int batch)
        : connection_(connection), head_(fromUtf8(headUtf8)), batch_(batch) {}
    // `values` is one "(...)" tuple, GBK.
    bool add(const std::string& values, std::string* error) {
        // The first tuple of a statement follows the INSERT head, later ones a comma. An empty
        // count therefore means that a new statement begins.
        sql_ += count_ == 0 ? head_ : std::string(",");
        sql_ += values;
        // Below the batch size this returns true without contacting the server; the row that fills
        // the batch sends it. A true result may thus mean only that the row is waiting.
        return ++count_ < batch_ || flush(error);
    }
    // Must be called after the last add(): there is no destructor that sends a partly filled
    // batch. With nothing waiting it succeeds without a statement, as when the row count is an
    // exact multiple of the batch.
    bool flush(std::string* error) {
        if (count_ == 0) return true;
        const bool ok = runGbk(connection_, sql_, error, "写入演示数据失败");
        // Emptied after a failure too, so the rows of a refused statement are gone and a later
        // flush() would report success. Callers have to stop at the first false.
        sql_.clear();
        count_ = 0;
        return ok;
    }

private:
    MYSQL* connection_;
    std::string head_;
    int batch_;
    // The statement being built. The batch size bounds its length, which has to stay within the
    // server's max_allowed_packet.
    std::string sql_;
    int count_ = 0;
};

// Runs inside the transaction of fillDemoData() and returns at the first failure without undoing
// anything; the rollback is the caller's. The order matters: staff are drawn from the categories
// and entries from the staff. All share one sequence, so another staff count also changes the
// entries.
bool fillDemoRows(MYSQL* c, const DemoSize& size, std::string* error) {
    Sequence random(20061228);

    // Departments: the fixed tree, then, when more are asked for, project
    // groups under the second-level departments in turn.
    struct Category {
        std::string code, name, parent;  // UTF-8
    };
    std::vector<Category> categories;
    const int fixed = static_cast<int>(std::size(kDepartments));
    for (int i = 0; i < size.categories && i < fixed; ++i) {
        const std::string code = kDepartments[i].code;
        // Cuts the last two digits for the parent: "010201" gives "0102", while "01" is a top
        // category and gets an empty parent.
        categories.push_back({code, kDepartments[i].name, code.size() > 2 ? code.substr(0, code.size() - 2) : ""});
    }
    // Four-digit codes are the second level. The full tree has eleven of them, 0101 to 0109, 0201
    // and 0202.
    std::vector<std::string> secondLevel;
    for (const auto& category : categories)
        if (category.code.size() == 4) secondLevel.push_back(category.code);
    for (int i = fixed, group = 1; i < size.categories && !secondLevel.empty(); ++i, ++group) {
        const std::string& parent = secondLevel[(group - 1) % secondLevel.size()];
        // The serial rises once every second-level department has had a group: groups 1 to 11 get
        // 50, so group 1 is 010150, and group 12 returns to the first parent as 010151.
        const int serial = 50 + (group - 1) / static_cast<int>(secondLevel.size());  // 50..99 stay free of the fixed codes
        // A serial of 100 would need three digits and break the two digits per level. With eleven
        // parents the groups end at 550, however many categories were asked for.
        if (serial > 99) break;
        categories.push_back({parent + pad(serial, 2), "第" + std::to_string(group) + "项目组", parent});
    }
    BatchInsert departments(c, "INSERT INTO personmanage_sort (`类别编号`,`类别名称`,`上级编号`) VALUES ", 500);
    for (const auto& category : categories)
        if (!departments.add("(" + quoteUtf8(c, category.code) + "," + quoteUtf8(c, category.name) + "," + quoteUtf8(c, category.parent) + ")",
                             error))
            return false;
    if (!departments.flush(error)) return false;
    // Gives the UTF-8 name, as workMatter() builds its texts in UTF-8, and an empty text for an
    // empty or unknown code.
    auto departmentName = [&](const std::string& code) {
        for (const auto& category : categories)
            if (category.code == code) return category.name;
        return std::string();
    };

    // Staff: the two demo operators first, then the generated staff. Every
    // fiftieth person (from the eighth on) belongs to no department.
    struct Person {
        std::string number, department;
    };
    std::vector<Person> people;
    BatchInsert staff(c, "INSERT INTO personnel_file (`员工编号`,`姓名`,`性别`,`所属部门`) VALUES ", 500);
    auto addPerson = [&](const std::string& number, const std::string& name, bool male, const std::string& department) {
        // The position counts: the first person added is people[0], which the entries below favour
        // as owner.
        people.push_back({number, department});
        return staff.add("(" + quoteUtf8(c, number) + "," + quoteUtf8(c, name) + "," + quoteUtf8(c, male ? "0065" : "0066") + "," +
                             quoteUtf8(c, department) + ")",
                         error);
    };
    // With no categories it returns an empty code and makes no draw.
    auto someDepartment = [&]() { return categories.empty() ? std::string() : categories[random.below(static_cast<int>(categories.size()))].code; };
    // The operators get the second and third category without a draw; only a tree too small for
    // that falls back to a random one.
    if (!addPerson("demo", "王建国", true, categories.size() > 1 ? categories[1].code : someDepartment()) ||
        !addPerson("guest", "陈晓静", false, categories.size() > 2 ? categories[2].code : someDepartment()))
        return false;
    for (int i = 0; i < size.staff; ++i) {
        const bool male = random.chance(55);
        std::string name = random.pick(kSurnames);
        name += male ? random.pick(kMaleGiven) : random.pick(kFemaleGiven);
        if (random.chance(60)) name += male ? random.pick(kMaleGiven) : random.pick(kFemaleGiven);
        // The index starts at 0, so these are E0008, E0058 and so on. No department is drawn for
        // them.
        const std::string department = i % 50 == 7 ? std::string() : someDepartment();
        if (!addPerson("E" + pad(i + 1, 4), name, male, department)) return false;
    }
    if (!staff.flush(error)) return false;

    // Schedule entries over 2004 to 2007 and the current year. The demo
    // operator owns one in twenty; one in five hundred belongs to nobody.
    const int years[] = {2004, 2005, 2006, 2007, oa::clock::now().date().year()};
    // The current year counts only after 2007. A clock set to 2006, say, would otherwise list that
    // year twice and give it double weight.
    const int yearCount = years[4] > 2007 ? 5 : 4;
    BatchInsert entries(c,
                        "INSERT INTO zg_rc (`职工编号`,`日志日期`,`开始时间`,`结束时间`,`事务类型`,`日志标题`,"
                        "`日志内容`,`查看密码`,`是否提醒`,`是否关注`) VALUES ",
                        1000);
    for (int i = 0; i < size.entries; ++i) {
        const Person* owner = nullptr;
        // Entries 14, 514 and so on get no owner. The general draw also covers the demo operators,
        // so "demo" owns slightly more than one in twenty. The list holds at least those two, and
        // it no longer grows here, so the pointer stays valid.
        if (i % 500 != 13) owner = random.chance(5) ? &people[0] : &people[random.below(static_cast<int>(people.size()))];
        const int year = years[random.below(yearCount)];
        const int month = 1 + random.below(12);
        const int day = 1 + random.below(daysInMonth(year, month));
        const int start = (7 + random.below(12)) * 60 + 10 * random.below(6);  // 07:00 .. 18:50
        // Both times are minutes since midnight. The latest end is 18:50 plus four hours, 1130 +
        // 240 = 1370 or 22:50, so no entry runs past midnight.
        const int end = start + 15 * (1 + random.below(16));                    // 15 minutes to 4 hours later
        const bool personal = random.chance(15);
        std::string title, content;
        if (personal) {
            title = random.pick(kPersonalTitles);
            content = random.pick(kPersonalContents);
        } else {
            std::tie(title, content) = workMatter(random, month, owner ? departmentName(owner->department) : "");
        }
        const std::string date = forms::storedDate(forms::Date{year, month, day});
        // Converted before it is cut, because the limit counts bytes of the stored text: a Chinese
        // character takes two in GBK but three in UTF-8.
        const std::string titleGbk(gbk::prefixWithin(fromUtf8(title), forms::kTitleBytes));
        const std::string kind = forms::storedKind(personal ? forms::Kind::Personal : forms::Kind::Work);
        // An entry without an owner is stored with an empty staff number, not NULL. The last two
        // values are drawn while the row is built: 30 percent ask for a reminder, 15 percent are
        // marked as followed.
        std::string row = "(" + quoteUtf8(c, owner ? owner->number : "") + "," + q(c, date) + "," +
                          q(c, forms::storedTime(start)) + "," + q(c, forms::storedTime(end)) + "," + q(c, kind) + "," +
                          q(c, titleGbk) + "," + quoteUtf8(c, content) + ",''," +
                          q(c, forms::storedFlag(random.chance(30))) + "," +
                          q(c, forms::storedFlag(random.chance(15))) + ")";
        if (!entries.add(row, error)) return false;
    }
    if (!entries.flush(error)) return false;

    // Rights of the demo operators on every menu of the host.
    for (const char* grant : {"SELECT 'demo', menu_number, '02,03,04,05' FROM host_menus",
                              "SELECT 'guest', menu_number, '02' FROM host_menus"})
        if (!runUtf8(c,
                     std::string("INSERT INTO host_operator_rights (employee_number, menu_number, rights_text) ") +
                         grant + " ON DUPLICATE KEY UPDATE rights_text = VALUES(rights_text)",
                     error, "写入演示操作员的权限失败"))
            return false;
    // Menu 001 is granted by number, so both operators get it even when host_menus has no such
    // row.
    return setRights(c, "demo", "001", "02,03,04,05", error) && setRights(c, "guest", "001", "02", error);
}

}  // namespace

bool isDemoDataMissing(MYSQL* connection, bool* missing, std::string* error) {
    bool ok = false;
    // The inner LIMIT 1 makes the count "0" or "1" and spares the server from counting a large
    // table.
    const std::string any = scalarGbk(connection, "SELECT COUNT(*) FROM (SELECT 1 FROM personnel_file LIMIT 1) AS t", &ok);
    // On failure `*missing` is left untouched, so a caller must look at the return value first.
    if (!ok) {
        if (connection) setServerError(error, connection, "无法读取人员表");
        else setError(error, "没有数据库连接。"_gbk);
        return false;
    }
    *missing = any == "0";
    // True means that the table could be read, whether or not it has rows.
    return true;
}

bool fillDemoData(MYSQL* connection, const DemoSize& size, std::string* error) {
    if (!connection) {
        setError(error, "没有数据库连接。"_gbk);
        return false;
    }
    // START TRANSACTION commits a transaction already open on the connection, so this must not be
    // called in the middle of one. For the same reason the fill may hold no CREATE or ALTER, which
    // would commit halfway.
    if (!runUtf8(connection, "START TRANSACTION", error, "无法开始事务")) return false;
    if (!fillDemoRows(connection, size, error)) {
        // Sent directly and its result ignored, so that `error` keeps the reason the fill failed.
        mysql_query(connection, "ROLLBACK");
        return false;
    }
    if (!runUtf8(connection, "COMMIT", error, "无法提交演示数据")) {
        // Ends whatever a failed commit left open, so that later statements on this connection do
        // not join it.
        mysql_query(connection, "ROLLBACK");
        return false;
    }
    return true;
}

}  // namespace hostdb
