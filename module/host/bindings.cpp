// The module-side bindings of every host library: each host function is bound
// here, once, by library file name and export name.
#include "host/binding.h"
#include "host/svc_about.h"
#include "host/svc_base.h"
#include "host/svc_common.h"
#include "host/svc_exchange.h"
#include "host/svc_guide.h"
#include "host/svc_multi.h"
#include "host/svc_pick.h"
#include "host/svc_skin.h"
#include "host/svc_sync.h"
#include "oa/versions.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using std::intptr_t;

namespace host {
namespace {
// Each wrapper below hands one of these names to its Binding, so a renamed library is changed
// here; componentErrorReport alone spells its library out.
constexpr const char* kBase = "svc_base.dll";
constexpr const char* kCommon = "svc_common.dll";
constexpr const char* kMulti = "svc_multi.dll";
constexpr const char* kSkin = "svc_skin.dll";
constexpr const char* kPick = "svc_pick.dll";
constexpr const char* kGuide = "svc_guide.dll";
constexpr const char* kAbout = "svc_about.dll";
constexpr const char* kExchange = "svc_exchange.dll";
constexpr const char* kSync = "svc_sync.dll";
}  // namespace

namespace base {

// The wrappers share one shape. The Binding is a static local, built on the first call and kept,
// so the looked-up function and the note that a missing export was reported outlast the call.
// get() gives null when the library or export is missing, and it must be tested before the call.
// The c_str() pointers are good only while the arguments live, that is, during the call.
void errorReport(const std::string& siteCode, const std::string& employeeNumber, const std::string& version) {
    static Binding<hostapi::外部接口_错误报告> f(kBase);
    if (auto fn = f.get()) fn(siteCode.c_str(), employeeNumber.c_str(), version.c_str());
}

// Calls the same export as errorReport through a Binding of its own, so the lookup and the
// reported flag of the two are separate. The component name takes the place of the employee
// number, and the host's version that of the module's.
void componentErrorReport(const std::string& siteCode) {
    static Binding<hostapi::外部接口_错误报告> f("SVC_base.dll");
    if (auto fn = f.get()) fn(siteCode.c_str(), "pagerlib", oa::kHostVersion);
}

// Only the answer 1 counts as done; 0, -1 or 2 all give false. The && keeps a null function from
// being called.
bool logReport(intptr_t handle, const std::string& employeeNumber, const std::string& moduleCode,
               const std::string& operationCode, const std::string& detail) {
    static Binding<hostapi::外部接口_日志报告> f(kBase);
    auto fn = f.get();
    return fn && fn(handle, employeeNumber.c_str(), moduleCode.c_str(), operationCode.c_str(), detail.c_str()) == 1;
}

// Begin, commit and rollback keep no record here of an open transaction. The caller pairs them,
// with the same handle and table, and must look at the result: false may mean that no transaction
// was begun at all.
bool beginTransaction(intptr_t handle, const std::string& table) {
    static Binding<hostapi::外部接口_开始事务> f(kBase);
    auto fn = f.get();
    return fn && fn(handle, table.c_str()) == 1;
}

bool commitTransaction(intptr_t handle, const std::string& table) {
    static Binding<hostapi::外部接口_保存事务> f(kBase);
    auto fn = f.get();
    return fn && fn(handle, table.c_str()) == 1;
}

bool rollbackTransaction(intptr_t handle, const std::string& table) {
    static Binding<hostapi::外部接口_回滚事务> f(kBase);
    auto fn = f.get();
    return fn && fn(handle, table.c_str()) == 1;
}

}  // namespace base

namespace common {

int versionRequirementCheck(intptr_t handle, const std::string& requirementList) {
    static Binding<hostapi::外部接口_版本需求检查> f(kCommon);
    auto fn = f.get();
    return fn ? fn(handle, requirementList.c_str()) : 0;
}

// The text is passed on to hasRight, which asks the host whether a given right is in it. The
// host's pointer is copied before returning, so the result stays valid whatever the host does with
// its buffer. With the library missing the rights are empty.
std::string rights(intptr_t handle, const std::string& employeeNumber, const std::string& menuNumber) {
    static Binding<hostapi::外部接口_取权限> f(kCommon);
    auto fn = f.get();
    return fn ? copyText(fn(handle, employeeNumber.c_str(), menuNumber.c_str())) : std::string();
}

// Unlike the calls in base, anything but 0 counts as yes here. A missing library denies the right.
bool hasRight(const std::string& rightsText, const std::string& rightCode) {
    static Binding<hostapi::外部接口_是否有某权限> f(kCommon);
    auto fn = f.get();
    return fn ? fn(rightsText.c_str(), rightCode.c_str()) != 0 : false;
}

// The fallback 0 differs from kYes (5), so a question that could not be shown is never taken as
// agreed to.
int messageBox(intptr_t handle, const std::string& messageCode, const std::string& detail) {
    static Binding<hostapi::外部接口_信息框> f(kCommon);
    auto fn = f.get();
    return fn ? fn(handle, messageCode.c_str(), detail.c_str()) : 0;
}

std::string mainTitle(intptr_t handle) {
    static Binding<hostapi::外部接口_取主标题> f(kCommon);
    auto fn = f.get();
    return fn ? copyText(fn(handle)) : std::string();
}

std::string subTitle(intptr_t handle, const std::string& menuNumber) {
    static Binding<hostapi::外部接口_取副标题> f(kCommon);
    auto fn = f.get();
    return fn ? copyText(fn(handle, menuNumber.c_str())) : std::string();
}

// Empty when the library is missing, so a caller that takes the time apart must allow for an empty
// text.
std::string serverTime(intptr_t handle) {
    static Binding<hostapi::外部接口_取服务器时间> f(kCommon);
    auto fn = f.get();
    return fn ? copyText(fn(handle)) : std::string();
}

// An empty text can mean an empty or null answer of the host or a missing library; the result does
// not tell these apart.
std::string singleQuery(intptr_t handle, const std::string& statement, const std::string& field) {
    static Binding<hostapi::外部接口_单项查询> f(kCommon);
    auto fn = f.get();
    return fn ? copyText(fn(handle, statement.c_str(), field.c_str())) : std::string();
}

// Ownership of the result passes through unchanged: nothing here keeps or frees it. The fallback 0
// reads as no result, so test for it before fetching rows.
intptr_t multiQuery(intptr_t handle, const std::string& statement) {
    static Binding<hostapi::外部接口_多项查询> f(kCommon);
    auto fn = f.get();
    return fn ? fn(handle, statement.c_str()) : 0;
}

// The fallback 0 is also the failure value, so one test covers a failed statement and a missing
// library.
int executeStatement(intptr_t handle, const std::string& statement) {
    static Binding<hostapi::外部接口_执行语句> f(kCommon);
    auto fn = f.get();
    return fn ? fn(handle, statement.c_str()) : 0;
}

}  // namespace common

namespace multi {

// A missing library gives the same empty text as an empty value, so a caller with a default should
// apply it to the empty text.
std::string configuration(intptr_t handle, const std::string& item, const std::string& group) {
    static Binding<hostapi::外部接口_取配置> f(kMulti);
    auto fn = f.get();
    return fn ? copyText(fn(handle, item.c_str(), group.c_str())) : std::string();
}

// Nothing is returned: with the library missing the tree is left as it was, and the caller learns
// of it only through the box that Binding shows on the first call.
void readCategoriesIntoTree(intptr_t handle, intptr_t treeHandle, const std::string& keyField, int parentItem,
                            const std::string& fifth, int sixth) {
    static Binding<hostapi::外部接口_读类别到树> f(kMulti);
    if (auto fn = f.get()) fn(handle, treeHandle, keyField.c_str(), parentItem, fifth.c_str(), sixth);
}

}  // namespace multi

namespace skin {
namespace {
// Serves the skin exports that take no arguments and return a text. The Binding comes in by
// reference because it is the caller's static; a copy would lose the cached function and the
// reported flag after each call. copyText stops at the first zero byte, so only picture data in a
// form without zero bytes comes through whole.
template <typename Export>
std::string picture(Binding<Export>& f) {
    auto fn = f.get();
    return fn ? copyText(fn()) : std::string();
}
}  // namespace

std::string treeImageGroup() {
    static Binding<hostapi::外部接口_界面色_取树型框小图片图片组> f(kSkin);
    return picture(f);
}
std::string subWindowPicture() {
    static Binding<hostapi::外部接口_界面色_取子窗口图片> f(kSkin);
    return picture(f);
}
std::string toolbarImageGroup() {
    static Binding<hostapi::外部接口_界面色_取工具条图片组> f(kSkin);
    return picture(f);
}
std::string imageButtonImageGroup() {
    static Binding<hostapi::外部接口_界面色_取超级按钮图片组> f(kSkin);
    return picture(f);
}
int backgroundColour() {
    static Binding<hostapi::外部接口_界面色_取背景颜色> f(kSkin);
    auto fn = f.get();
    // A light grey, 240 in each channel. As the three bytes are equal, the blue-green-red order of
    // COLORREF makes no difference; a fallback with unequal channels would have to follow that
    // order.
    return fn ? fn() : 0xF0F0F0;
}
int borderColour() {
    static Binding<hostapi::外部接口_界面色_取边框颜色> f(kSkin);
    auto fn = f.get();
    // A mid grey, 128 in each channel, darker than the background fallback so that a border still
    // shows on it.
    return fn ? fn() : 0x808080;
}

}  // namespace skin

namespace pick {

std::string defaultSchemeNumber(intptr_t handle, const std::string& listKey, const std::string& employeeNumber) {
    static Binding<hostapi::外部接口_取默认方案编号> f(kPick);
    auto fn = f.get();
    return fn ? copyText(fn(handle, listKey.c_str(), employeeNumber.c_str())) : std::string();
}

// A missing library looks the same as a user who chose nothing, so the caller's path for a
// dismissed dialog covers both.
std::string filter(intptr_t handle, const std::string& listKey, const std::string& employeeNumber,
                   const std::string& baseStatement) {
    static Binding<hostapi::外部接口_筛选> f(kPick);
    auto fn = f.get();
    return fn ? copyText(fn(handle, listKey.c_str(), employeeNumber.c_str(), baseStatement.c_str())) : std::string();
}

// The fallback is -1 and not 0, since 0 is a valid total for a list without rows.
int recordTotal(intptr_t handle, const std::string& statement, const std::string& schemeNumber) {
    static Binding<hostapi::外部接口_取记录总数> f(kPick);
    auto fn = f.get();
    return fn ? fn(handle, statement.c_str(), schemeNumber.c_str()) : -1;
}

// The fallback 0 falls in the range that means no rows, so a missing library looks like an empty
// list here, while recordTotal tells the two apart.
int refreshList(intptr_t handle, intptr_t listHandle, const std::string& schemeNumber, const std::string& statement,
                int countFlag, int page, const std::string& employeeNumber) {
    static Binding<hostapi::外部接口_刷新超表> f(kPick);
    auto fn = f.get();
    return fn ? fn(handle, listHandle, schemeNumber.c_str(), statement.c_str(), countFlag, page,
                   employeeNumber.c_str())
              : 0;
}

// The host gets the address of the caller's receiver as an integer handle, not a copy. The
// receiver, and whatever its context points to, must therefore stay alive until this call returns.
int readAllRows(intptr_t handle, intptr_t listHandle, const std::string& schemeNumber, const std::string& statement,
                const hostapi::RowReceiver& receiver) {
    static Binding<hostapi::外部接口_读全部记录> f(kPick);
    auto fn = f.get();
    return fn ? fn(handle, listHandle, schemeNumber.c_str(), statement.c_str(),
                   reinterpret_cast<hostapi::Handle>(&receiver))
              : -1;
}

}  // namespace pick

namespace guide {

void help(intptr_t handle, const std::string& employeeNumber, const std::string& menuNumber,
          const std::string& moduleNumber) {
    static Binding<hostapi::外部接口_帮助> f(kGuide);
    if (auto fn = f.get()) fn(handle, employeeNumber.c_str(), menuNumber.c_str(), moduleNumber.c_str());
}

}  // namespace guide

namespace about {

void about(intptr_t handle, const std::string& title, const std::string& version) {
    static Binding<hostapi::外部接口_关于> f(kAbout);
    if (auto fn = f.get()) fn(handle, title.c_str(), version.c_str());
}

}  // namespace about

namespace exchange {

// 0 is a possible count of entries written, so failure has to be tested as below 0, not as zero.
int exportEntries(intptr_t handle, const std::string& employee, const std::string& fileName, const std::string& entryIds,
                  const std::string& calendarName) {
    static Binding<hostapi::外部接口_导出日程> f(kExchange);
    auto fn = f.get();
    return fn ? fn(handle, employee.c_str(), fileName.c_str(), entryIds.c_str(), calendarName.c_str()) : -1;
}

int importCalendar(intptr_t handle, const std::string& employee, const std::string& staffNumber,
                   const std::string& fileName) {
    static Binding<hostapi::外部接口_导入日程> f(kExchange);
    auto fn = f.get();
    return fn ? fn(handle, employee.c_str(), staffNumber.c_str(), fileName.c_str()) : -1;
}

int newSeries(intptr_t handle, const std::string& employee, const std::string& staffNumber, intptr_t replacedEntry,
              const std::string& rule,
              const std::string& timeZone, const SeriesValues& v) {
    static Binding<hostapi::外部接口_新增系列日程> f(kExchange);
    auto fn = f.get();
    // The export takes the replaced entry as text, with the empty text for none: 42 becomes "42",
    // while 0 and -1 become "". The named string also keeps the pointer valid during the call.
    const std::string replaced = replacedEntry > 0 ? std::to_string(replacedEntry) : std::string();
    return fn ? fn(handle, employee.c_str(), staffNumber.c_str(), replaced.c_str(), rule.c_str(), timeZone.c_str(), v.firstDate.c_str(),
                   v.lastDate.c_str(), v.startTime.c_str(), v.endTime.c_str(), v.kind.c_str(), v.title.c_str(),
                   v.content.c_str(), v.remind.c_str(), v.attention.c_str())
              : -1;
}

// Splits the host's answer at the tabs into exactly four fields: kind, words, first start, last
// end. With | for a tab, "span|w|a|b" gives found and span true, words "w", firstStart "a" and
// lastEnd "b". Another first field leaves span false.
SeriesOf seriesOf(intptr_t handle, intptr_t entryId) {
    static Binding<hostapi::外部接口_取系列> f(kExchange);
    auto fn = f.get();
    SeriesOf out;
    if (!fn) return out;
    const std::string text = copyText(fn(handle, std::to_string(entryId).c_str()));
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t tab; (tab = text.find('\t', from)) != std::string::npos; from = tab + 1)
        parts.push_back(text.substr(from, tab - from));
    // The last field has no tab after it and is added here. If the text ends in a tab, from equals
    // its length and substr gives an empty field.
    parts.push_back(text.substr(from));
    // An empty answer yields one empty field and so ends here as not found. A tab inside the words
    // would make five fields and be turned down too.
    if (parts.size() != 4) return out;
    out.found = true;
    out.span = parts[0] == "span";
    out.words = parts[1];
    out.firstStart = parts[2];
    out.lastEnd = parts[3];
    return out;
}

// The values go over one by one and in the export's order; all are texts, so the compiler would
// not notice two of them swapped. The to_string temporary lives until the call has returned.
int changeSeries(intptr_t handle, const std::string& employee, intptr_t entryId, int scope, const SeriesValues& v) {
    static Binding<hostapi::外部接口_修改系列日程> f(kExchange);
    auto fn = f.get();
    return fn ? fn(handle, employee.c_str(), std::to_string(entryId).c_str(), scope, v.firstDate.c_str(),
                   v.lastDate.c_str(), v.startTime.c_str(), v.endTime.c_str(), v.kind.c_str(), v.title.c_str(),
                   v.content.c_str(), v.remind.c_str(), v.attention.c_str())
              : -1;
}

int deleteSeries(intptr_t handle, const std::string& employee, intptr_t entryId, int scope) {
    static Binding<hostapi::外部接口_删除系列日程> f(kExchange);
    auto fn = f.get();
    return fn ? fn(handle, employee.c_str(), std::to_string(entryId).c_str(), scope) : -1;
}

}  // namespace exchange

namespace sync {

// Tells three cases apart: an empty answer is unreadable, a first character other than '1' is
// readable with no account, and '1' is followed by three tab-separated fields. With | for a tab,
// "1|u|n|2" gives url "u", user "n" and PasswordPlace::File.
Account account(intptr_t handle, const std::string& staffNumber) {
    static Binding<hostapi::外部接口_取同步帐户> f(kSync);
    Account read;
    auto fn = f.get();
    const char* text = fn ? fn(handle, staffNumber.c_str()) : nullptr;
    const std::string answer = text ? text : "";
    if (answer.empty()) return read;
    read.readable = true;
    if (answer[0] != '1') return read;
    std::vector<std::string> fields;
    // Skips the '1' and the separator after it.
    std::size_t from = 2;
    for (std::size_t tab; (tab = answer.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(answer.substr(from, tab - from));
    // For the answer "1" alone, from is 2 but the length is 1, and substr would throw; the min
    // makes it an empty field, which the count below turns down.
    fields.push_back(answer.substr(std::min(from, answer.size())));
    if (fields.size() != 3) {
        // Takes back the flag set above, so that a malformed account is reported as unreadable and
        // not mistaken for a missing one.
        read.readable = false;
        return read;
    }
    read.found = true;
    read.url = fields[0];
    read.user = fields[1];
    // Any value other than "1" or "2" counts as no stored password.
    read.passwordPlace = fields[2] == "1"   ? PasswordPlace::SecretStore
                         : fields[2] == "2" ? PasswordPlace::File
                                            : PasswordPlace::None;
    return read;
}

int saveAccount(intptr_t handle, const std::string& staffNumber, const std::string& url, const std::string& user,
                const std::string& password) {
    static Binding<hostapi::外部接口_保存同步帐户> f(kSync);
    auto fn = f.get();
    return fn ? fn(handle, staffNumber.c_str(), url.c_str(), user.c_str(), password.c_str()) : -1;
}

// The fallback is -1 because 0 already says that there was no account to remove.
int removeAccount(intptr_t handle, const std::string& staffNumber) {
    static Binding<hostapi::外部接口_删除同步帐户> f(kSync);
    auto fn = f.get();
    return fn ? fn(handle, staffNumber.c_str()) : -1;
}

// Keep the returned job: it is what syncOutcome is asked with. 0 is no job, so there is nothing to
// poll for.
intptr_t startSync(intptr_t handle, const std::string& employee, const std::string& staffNumber) {
    static Binding<hostapi::外部接口_开始同步> f(kSync);
    auto fn = f.get();
    return fn ? fn(handle, employee.c_str(), staffNumber.c_str()) : 0;
}

// Made for polling: call it again while finished is false, and stop once it is true, since the job
// no longer exists then.
SyncOutcome syncOutcome(intptr_t job, bool forget) {
    static Binding<hostapi::外部接口_取同步结果> f(kSync);
    SyncOutcome outcome;
    auto fn = f.get();
    if (!fn) {
        // Without the library no outcome can ever come, so the pass counts as finished, with ok
        // false and an empty text; otherwise a polling caller would wait forever.
        outcome.finished = true;
        return outcome;
    }
    const char* text = fn(job, forget ? 1 : 0);
    const std::string answer = text ? text : "";
    // A null, empty or one-character answer means that the job is still running.
    if (answer.size() < 2) return outcome;
    outcome.finished = true;
    // The first character is the result, the second a separator, the rest the text. With | for a
    // tab, "0|x" is a success with text "x" and "1|x" a failure with text "x".
    outcome.ok = answer[0] == '0';
    outcome.text = answer.substr(2);
    return outcome;
}

}  // namespace sync

}  // namespace host
