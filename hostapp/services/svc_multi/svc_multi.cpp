// svc_multi: the host's configuration values and the category tree that the
// host fills into a tree view, one level per call.
#include "hostapp/services/support/support.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "platform/text/gbk.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"

#include <QTreeWidget>
#include <cstdint>
#include <string>
#include <vector>

using namespace gbk::literals;

namespace {

std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

// The category table family a key field names. "bm" (部门, departments) and
// the empty key name personmanage_sort; the host knows no other family.
bool isDepartmentKey(const std::string& keyField) { return keyField.empty() || keyField == "bm"; }

// One level of categories with, per row, how many categories name it as their
// parent. The child count comes from one grouped count joined on the server,
// so a level costs one statement however many items it has. A category that
// names itself as its parent is not its own child.
std::string levelStatement(const std::string& condition) {
    return "SELECT s.`id`, s.`类别名称`, COALESCE(k.n, 0) FROM personmanage_sort s "
           "LEFT JOIN (SELECT `上级编号` AS code, COUNT(*) AS n FROM personmanage_sort "
           "WHERE `上级编号` <> `类别编号` GROUP BY `上级编号`) k ON k.code = s.`类别编号` "
           "WHERE "_gbk +
           condition + " ORDER BY s.`类别编号`, s.`id`"_gbk;
}

}  // namespace

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
OA_CHECK_EXPORT(外部接口_取库版本);

// A value of host_configuration by group and item name; "" when missing.
OA_EXPORT const char* OA_STDCALL 外部接口_取配置(std::intptr_t handle, const char* item, const char* group) {
    return hostapi::guardExport(hostapi::外部接口_取配置::kName, "", [&]() -> const char* {
        thread_local std::string slot;
        MYSQL* db = svc::mysqlOf(handle);
        if (!db) return svc::returnText(slot, std::string());
        const std::string statement = "SELECT value FROM host_configuration WHERE group_code = " +
                                      svc::quote(db, textOf(group)) + " AND item_name = " + svc::quote(db, textOf(item));
        return svc::returnText(slot, svc::scalar(db, statement));
    });
}
OA_CHECK_EXPORT(外部接口_取配置);

// Fills one level of the department tree. parentItem -1 replaces the whole
// tree by the top-level categories: those whose 上级编号 is empty, names no
// existing category (so "0" or a stale code), or names the category itself.
// Any other parentItem is the pre-order index of an item whose value is a
// category id: that item's children are replaced by the categories whose
// 上级编号 is its 类别编号, so expanding an item again never duplicates.
// Each item: text 类别名称, value id, image 0 (closed folder) of the tree's
// image group, an expander exactly when the category has children.
// keyField: "bm" (or empty) = the department categories; any other key adds
// nothing. The fifth and sixth arguments are reserved (the module passes ""
// and 0) and are not used. Returns the number of items added.
OA_EXPORT int OA_STDCALL 外部接口_读类别到树(std::intptr_t handle, std::intptr_t treeHandle, const char* keyField,
                                             int parentItem, const char* reserved, int reservedFlag) {
    return hostapi::guardExport(hostapi::外部接口_读类别到树::kName, 0, [&]() -> int {
        MYSQL* db = svc::mysqlOf(handle);
        auto* tree = qobject_cast<QTreeWidget*>(ui::liveControl(treeHandle, ui::Kind::TreeView));
        if (!db || !tree || !isDepartmentKey(textOf(keyField))) return 0;

        std::string condition;
        if (parentItem < 0) {
            tree->clear();
            condition =
                "s.`上级编号` IS NULL OR s.`上级编号` = '' OR s.`上级编号` = s.`类别编号` OR NOT EXISTS "
                "(SELECT 1 FROM personmanage_sort p WHERE p.`类别编号` = s.`上级编号`)"_gbk;
        } else {
            if (!ui::treeview::item(tree, parentItem)) return 0;
            const long long categoryId = static_cast<long long>(ui::treeview::itemValue(tree, parentItem));
            ui::treeview::removeChildren(tree, parentItem);
            const std::string code = svc::scalar(
                db, "SELECT `类别编号` FROM personmanage_sort WHERE `id` = "_gbk + std::to_string(categoryId));
            if (code.empty()) return 0;  // no such category, or one without a code: it has no children
            condition = "s.`上级编号` = "_gbk + svc::quote(db, code) + " AND s.`id` <> " + std::to_string(categoryId);
        }

        std::vector<std::vector<std::string>> rows;
        if (!svc::query(db, levelStatement(condition), &rows)) return 0;
        int added = 0;
        for (const auto& row : rows) {
            const std::intptr_t id = static_cast<std::intptr_t>(text::integerValue(row[0]));
            const bool hasChildren = text::integerValue(row[2]) > 0;
            ui::treeview::addItem(tree, parentItem < 0 ? -1 : parentItem, row[1], id, hasChildren, 0);
            ++added;
        }
        return added;
    });
}
OA_CHECK_EXPORT(外部接口_读类别到树);
