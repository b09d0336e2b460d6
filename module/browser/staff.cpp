// The department tree and the staff list: item 0 of the tree stands for all
// staff, any other item for its category and every category below it.
#include "browser/browser_controller.h"
#include "host/trace.h"
#include "context/codes.h"
#include "context/context.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "store/run.h"
#include "store/statements.h"

#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>
#include <map>
#include <vector>

namespace browser {
namespace {

using namespace gbk::literals;

const std::string& maleCode() {
    static const std::string code = "0065";
    return code;
}

}  // namespace

void BrowserController::FillStaffList() {
    host::trace(codes::site::kFillStaffList);
    if (!staffList_ || !departmentTree_) return;
    ui::BusyPointer busy;
    {
        // Emptying the list is no choice of a staff member.
        QSignalBlocker quiet(staffList_);
        ui::reportlist::clearRows(staffList_);
    }

    const int selected = ui::treeview::selectedIndex(departmentTree_);
    if (selected == 0) {
        fillStaffListFrom(store::AllStaff());
        return;
    }
    if (selected < 0) return;

    const std::intptr_t categoryId = ui::treeview::itemValue(departmentTree_, selected);
    if (categoryId <= 0) return;

    std::string code;
    {
        store::Rows rows = store::runDirect(store::DepartmentCodeById(categoryId));
        if (rows.valid() && rows.atRow()) code = rows.text("类别编号"_gbk.c_str());
    }
    std::vector<std::string> codes{code};
    CollectSubDepartments(code, codes);
    const std::string statement = store::StaffOfDepartments(codes);
    if (code.empty()) return;
    fillStaffListFrom(statement);
}

void BrowserController::fillStaffListFrom(const std::string& statement) {
    static const std::string id = "id", name = "姓名"_gbk, sex = "性别"_gbk, department = "所属部门"_gbk,
                             categoryName = "类别名称"_gbk;
    store::Rows rows = store::runDirect(statement);
    if (!rows.valid()) return;
    QSignalBlocker quiet(staffList_);  // filling chooses no staff member either
    std::map<std::string, std::string> departmentNames;  // code -> 类别名称
    std::vector<ui::reportlist::Row> listed;  // inserted together: 5,000 staff are one insertion
    for (; rows.atRow(); rows.next()) {
        bool okId = false, okName = false, okSex = false, okDepartment = false;
        const std::intptr_t value = rows.integer(id.c_str(), &okId);
        const std::string staffName = rows.text(name.c_str(), &okName);
        const std::string sexCode = rows.text(sex.c_str(), &okSex);
        const std::string departmentCode = rows.text(department.c_str(), &okDepartment);
        if (!okId || !okName || !okSex || !okDepartment) continue;

        // One lookup per department within this fill; the next fill asks again.
        std::string departmentText;
        if (!departmentCode.empty()) {
            auto known = departmentNames.find(departmentCode);
            if (known == departmentNames.end()) {
                store::Rows names = store::runDirect(store::DepartmentName(departmentCode));
                std::string found;
                if (names.valid() && names.atRow()) found = names.text(categoryName.c_str());
                known = departmentNames.emplace(departmentCode, std::move(found)).first;
            }
            departmentText = known->second;
        }
        listed.push_back({{staffName, sexCode == maleCode() ? "男"_gbk : "女"_gbk, departmentText}, value});
    }
    ui::reportlist::addRows(staffList_, listed);
}

void BrowserController::CollectSubDepartments(const std::string& categoryCode, std::vector<std::string>& codes) {
    static const std::string code = "类别编号"_gbk;
    host::trace(codes::site::kCollectSubDepartments);
    const std::string statement = store::SubDepartments(categoryCode);
    store::Rows rows = store::runDirect(statement);
    store::logStatement(store::kLogQuery, store::kTableDepartments, statement);
    if (!rows.valid()) return;
    for (; rows.atRow(); rows.next()) {
        const std::string child = rows.text(code.c_str());
        if (child.empty()) continue;
        // A code met before ends the walk there: parent codes that form a
        // cycle would otherwise recurse without end.
        if (std::find(codes.begin(), codes.end(), child) != codes.end()) continue;
        codes.push_back(child);
        CollectSubDepartments(child, codes);
    }
}

}  // namespace browser
