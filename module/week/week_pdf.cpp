// A week printed straight to a PDF, for scripts and checks (the host's
// `oa-host --print-week`, through 外部接口_调用dll with the flag
// "外部接口_打印周程"): no window, the same table as the preview prints.
#include "context/codes.h"
#include "host/svc_common.h"
#include "platform/report/report.h"
#include "platform/text/gbk.h"
#include "store/run.h"
#include "store/statements.h"
#include "week/week.h"
#include "week/week_model.h"
#include "week/week_print.h"

namespace week {

using namespace gbk::literals;

// The checks go from cheap to costly: right, week and path are settled before a statement is run.
// A staff number that is not empty wins, and departmentCode is then not looked at. Each refusal
// goes through say, which fills `why` when it is given; on Written, `why` stays as the caller left
// it.
PrintOutcome printWeekToPdf(const std::string& rightsText, const std::string& weekText, const std::string& staffNumber,
                            const std::string& departmentCode, const std::string& path, std::string* why) {
    auto say = [why](const std::string& text, PrintOutcome outcome) {
        if (why) *why = text;
        return outcome;
    };
    if (rightsText.empty() || !host::common::hasRight(rightsText, codes::right::kPrint))
        return say("操作员没有打印的权限（权限 04）。"_gbk, PrintOutcome::NoRight);
    const std::optional<QDate> monday = parseWeek(gbk::toQString(weekText));
    if (!monday)
        return say("周不正确：“"_gbk + weekText + "”，请按“2027-W02”或“2027年第2周”的样式给出。"_gbk,
                   PrintOutcome::WrongWeek);
    if (path.empty()) return say("没有给出 PDF 文件。"_gbk, PrintOutcome::Failed);

    report::DataSource source;
    if (!staffNumber.empty()) {
        std::string name;
        {
            // The inner block ends the row set before readWeek runs its own statement. A statement
            // that could not be run and a number without a row give different messages, so valid()
            // is asked before atRow().
            store::Rows rows = store::runDirect(store::StaffNameByNumber(staffNumber));
            if (!rows.valid()) return say("未能读取职工。"_gbk, PrintOutcome::Failed);
            if (!rows.atRow()) return say("没有编号为“"_gbk + staffNumber + "”的职工。"_gbk, PrintOutcome::Failed);
            name = rows.text("姓名"_gbk.c_str());
        }
        std::vector<WeekEntry> entries;
        if (!readWeek({staffNumber}, *monday, entries)) return say("未能读取日程。"_gbk, PrintOutcome::Failed);
        buildPersonReport(source, name, *monday, entries, storedLook());
    } else {
        bool unreadable = false;
        const std::optional<Department> department = readDepartment(departmentCode, &unreadable);
        // An empty result alone does not tell a failed statement from an unknown code, so the flag
        // is looked at first. A department without staff passes both checks and prints just its
        // total row.
        if (!department && unreadable) return say("未能读取职工。"_gbk, PrintOutcome::Failed);
        if (!department) return say("没有编号为“"_gbk + departmentCode + "”的部门。"_gbk, PrintOutcome::Failed);
        std::vector<WeekEntry> entries;
        if (!readWeek(department->staff, *monday, entries)) return say("未能读取日程。"_gbk, PrintOutcome::Failed);
        buildDepartmentReport(source, department->name, *monday, department->staff, entries, storedLook());
    }
    std::string error;
    if (!writeWeekPdf(source, path, &error)) return say(error, PrintOutcome::Failed);
    return PrintOutcome::Written;
}

}  // namespace week
