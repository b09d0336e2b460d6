// The keyboard and the right-click menu of the schedule window. Each key or
// menu item runs the command a toolbar button or a click runs, with the same
// rights and messages (print through the toolbar's own dispatch).
#include "browser/browser_controller.h"
#include "browser/entry_commands.h"
#include "browser/internal.h"
#include "context/context.h"
#include "pager/paged_list.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QTreeWidget>
#include <functional>

namespace browser {

using namespace gbk::literals;

namespace {

// One cell of a copied line: a tab or line break inside would split it.
QString copiedCell(QString text) {
    for (QChar& ch : text)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) ch = QLatin1Char(' ');
    return text;
}

// The index of the toolbar button with this caption, or -1.
int toolbarButton(BrowserController& c, const char* utf8Caption) {
    ui::ToolBar* toolBar = c.toolBar();
    if (!toolBar) return -1;
    const std::string caption = gbk::fromUtf8(utf8Caption);
    for (int i = 0; i < toolBar->buttonCount(); ++i)
        if (toolBar->caption(i) == caption) return i;
    return -1;
}

void runToolbarCaption(BrowserController& c, const char* utf8Caption) {
    if (const int button = toolbarButton(c, utf8Caption); button >= 0) c.RunToolbarCommand(button);
}

}  // namespace

// Which menu items a right click offers: the row commands need a current row;
// 导出 and 导入 stand where their toolbar buttons do.
static void offerMenuItems(BrowserController& c, QMenu* menu) {
    const bool onRow = c.scheduleList() && ui::reportlist::currentRow(c.scheduleList()) >= 0;
    ui::ToolBar* toolBar = c.toolBar();
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == QStringLiteral("导出") || name == QStringLiteral("导入")) {
            const int button = toolbarButton(c, name.toUtf8().constData());
            action->setVisible(toolBar && button >= 0 && toolBar->isButtonVisible(button));
        } else {
            action->setEnabled(onRow || name == QStringLiteral("新增") || name == QStringLiteral("周视图") ||
                               name == QStringLiteral("同步设置"));
        }
    }
}

QString copiedRows(const QTreeWidget* list) {
    if (!list) return {};
    QStringList lines;
    QStringList titles;
    for (int k = 0; k < list->columnCount(); ++k) titles << copiedCell(list->headerItem()->text(k));
    lines << titles.join(QLatin1Char('\t'));
    for (int row : ui::reportlist::selectedRows(list)) {
        QStringList cells;
        for (int k = 0; k < list->columnCount(); ++k) cells << copiedCell(list->topLevelItem(row)->text(k));
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void BrowserController::copySelectedRows() {
    if (!scheduleList_ || ui::reportlist::selectedRows(scheduleList_).empty()) return;
    QApplication::clipboard()->setText(copiedRows(scheduleList_));
}

void BrowserController::listAgain() {
    module::ModuleContext& c = module::context();
    pager::PagedList* paged = c.browserPagedList.get();
    if (!scheduleList_ || !paged) return;
    // A listing that failed before its statement was made (the staff number
    // could not be read) is made again from the choice on screen.
    if (c.currentStatement.empty()) {
        if (paged->failed()) ListEntries();
        return;
    }
    // The staff names again where the list showed them, and for a search
    // that could not be read before.
    static const std::string nameTitle = "职工名称"_gbk;
    const bool named = (ui::reportlist::columnCount(scheduleList_) > 1 &&
                        ui::reportlist::columnField(scheduleList_, 1).empty() &&
                        ui::reportlist::columnTitle(scheduleList_, 1) == nameTitle) ||
                       (paged->failed() && searchListed_);
    ui::BusyPointer busy;
    // The same listing: one that cannot be read leaves the list as it was.
    const bool read = paged->Reload(c.connection, c.schemeNumber, c.currentStatement, 1, c.employeeNumber);
    if (read && named && paged->pageCount() > 0) FillStaffNameColumn();
}

void connectKeysAndMenu(BrowserController& c, QDialog* window) {
    QTreeWidget* list = c.scheduleList();
    struct Key {
        QKeySequence keys;
        bool onTheList;  // only while the schedule list has the focus
        std::function<void()> run;
    };
    const Key keys[] = {
        {QKeySequence(Qt::Key_Return), true, [&c] { ViewEntry(c); }},
        {QKeySequence(Qt::Key_Enter), true, [&c] { ViewEntry(c); }},
        {QKeySequence(QKeySequence::Delete), true, [&c] { DeleteCommand(c); }},
        {QKeySequence(QKeySequence::Copy), true, [&c] { c.copySelectedRows(); }},
        {QKeySequence(Qt::Key_Insert), true, [&c] { newEntry(c); }},
        {QKeySequence(QKeySequence::New), false, [&c] { newEntry(c); }},
        {QKeySequence(Qt::Key_F1), false, [&c] { runToolbarCaption(c, "帮助"); }},
        {QKeySequence(QKeySequence::Print), false, [&c] { runToolbarCaption(c, "打印"); }},
        {QKeySequence(QKeySequence::Find), false,
         [&c] {
             if (QLineEdit* box = c.searchBox()) {
                 box->setFocus(Qt::ShortcutFocusReason);
                 box->selectAll();
             }
         }},
        {QKeySequence(Qt::Key_F5), false, [&c] { c.listAgain(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_T), false, [&c] { c.showToday(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_W), false, [&c] { runToolbarCaption(c, "周视图"); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), false, [&c] { runToolbarCaption(c, "部门周程"); }},
    };
    for (const Key& key : keys) {
        auto* shortcut = new QShortcut(key.keys, key.onTheList ? static_cast<QWidget*>(list) : window);
        shortcut->setContext(key.onTheList ? Qt::WidgetShortcut : Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, key.run);
    }

    // The right-click menu: the commands on the rows, a new entry, and 导出
    // and 导入 through the toolbar's dispatch (offered where the toolbar
    // offers them: 导出 goes with the print right).
    auto* menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("日程右键菜单"));
    struct Item {
        const char* name;
        std::function<void()> run;
    };
    const Item items[] = {
        {"查看", [&c] { ViewEntry(c); }},
        {"修改", [&c] { ModifyEntry(c); }},
        {"删除", [&c] { DeleteCommand(c); }},
        {"新增", [&c] { newEntry(c); }},
        {"复制", [&c] { c.copySelectedRows(); }},
        {"导出", [&c] { runToolbarCaption(c, "导出"); }},
        {"导入", [&c] { runToolbarCaption(c, "导入"); }},
        {"周视图", [&c] { runToolbarCaption(c, "周视图"); }},
        {"同步设置", [&c] { runToolbarCaption(c, "同步设置"); }},
    };
    for (const Item& item : items) {
        QAction* action = menu->addAction(QString::fromUtf8(item.name));
        action->setObjectName(QString::fromUtf8(item.name));
        QObject::connect(action, &QAction::triggered, window, item.run);
    }
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, window, [&c, list, menu](const QPoint& at) {
        // A right click on a row makes it the current one, as a left click would.
        if (QTreeWidgetItem* item = list->itemAt(at); item && !item->isSelected()) list->setCurrentItem(item);
        offerMenuItems(c, menu);
        menu->popup(list->viewport()->mapToGlobal(at));
    });

    // The department tree's right-click menu: 部门周程 of the item clicked
    // (chosen first, as a left click would, which lists its staff).
    if (QTreeWidget* tree = c.departmentTree()) {
        auto* treeMenu = new QMenu(window);
        treeMenu->setObjectName(QStringLiteral("部门右键菜单"));
        QAction* departmentWeek = treeMenu->addAction(QStringLiteral("部门周程"));
        departmentWeek->setObjectName(QStringLiteral("部门周程"));
        QObject::connect(departmentWeek, &QAction::triggered, window, [&c] { runToolbarCaption(c, "部门周程"); });
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(tree, &QWidget::customContextMenuRequested, window, [tree, treeMenu](const QPoint& at) {
            QTreeWidgetItem* item = tree->itemAt(at);
            if (!item) return;
            if (!item->isSelected()) ui::treeview::select(tree, ui::treeview::indexOf(tree, item));
            treeMenu->popup(tree->viewport()->mapToGlobal(at));
        });
    }
}

}  // namespace browser
