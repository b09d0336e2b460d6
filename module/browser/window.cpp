// The BrowserWindow: its control table with the design geometry, its toolbar
// buttons, and the wiring of its events.
#include "browser/window.h"

#include "browser/browser_controller.h"
#include "browser/entry_commands.h"
#include "browser/internal.h"
#include "host/trace.h"
#include "context/codes.h"
#include "context/context.h"
#include "pager/paged_list.h"
#include "pager/paging_strip.h"
#include "platform/text/gbk.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeWidget>
#include <array>
#include <cstdlib>


namespace browser {
namespace {

using ui::Kind;
using namespace gbk::literals;

// Every control of the window, parents before their children; positions are
// left, top, width, height relative to the parent. The paging strip under the
// schedule list is the pager's own table.
constexpr ui::ControlSpec kControlsAboveTheStrip[] = {
    {Kind::PictureBox, "图片框1", nullptr, 40, 40, 40, 32, nullptr},
    {Kind::Label, "标签_小图", nullptr, 418, 8, 16, 45, nullptr},
    {Kind::ToolBar, "工具条", nullptr, 8, 60, 800, 55, nullptr},
    {Kind::GroupBox, "分组框1", nullptr, 1, 105, 793, 46, "搜索"},
    {Kind::TransparentLabel, "透明标签1", "分组框1", 8, 16, 60, 20, "查询条件："},
    {Kind::EditBox, "编辑框_查询", "分组框1", 68, 16, 469, 20, nullptr},
    {Kind::CheckBox, "选择框_是否模糊", "分组框1", 491, 16, 70, 20, "模糊查询"},
    {Kind::ImageButton, "超级按钮_查询", "分组框1", 576, 16, 80, 20, "查询"},
    {Kind::ImageButton, "超级按钮_筛选", "分组框1", 701, 16, 80, 20, "筛选"},
    {Kind::Label, "标签_树型框", nullptr, 8, 160, 72, 20, "职工部门："},
    {Kind::TreeView, "树型框_部门", nullptr, 8, 176, 216, 120, nullptr},
    {Kind::SplitBar, "分隔条_人员", nullptr, 8, 304, 180, 16, nullptr},
    {Kind::Label, "标签_人员列表", nullptr, 16, 328, 80, 20, "人员列表："},
    {Kind::ReportList, "超级列表框_职工列表", nullptr, 8, 378, 218, 130, nullptr},
    {Kind::YearBox, "编辑框_年份", nullptr, 8, 512, 68, 20, nullptr},
    {Kind::ComboBox, "组合框_月份", nullptr, 99, 512, 64, 20,
     "全年\n一月\n二月\n三月\n四月\n五月\n六月\n七月\n八月\n九月\n十月\n十一月\n十二月"},
    {Kind::ComboBox, "组合框_日", nullptr, 168, 512, 57, 20, nullptr},
    {Kind::SplitBar, "分隔条_纵向", nullptr, 232, 160, 5, 419, nullptr},
    {Kind::Label, "标签_日程列表", nullptr, 240, 160, 72, 20, "日程列表："},
    {Kind::ReportList, "超级列表框_列表", nullptr, 236, 176, 555, 373, nullptr},
};
constexpr ui::ControlSpec kControlsBelowTheStrip[] = {
    {Kind::StatusBar, "状态条1", nullptr, 0, 548, 794, 20, nullptr},
};

constexpr auto kControls = ui::joinedControls(kControlsAboveTheStrip, pager::kPagingStrip, kControlsBelowTheStrip);

// The toolbar buttons in index order; a null caption is a separator.
struct ToolButtonSpec {
    const char* caption;
    const char* tooltip;
    int imageIndex;
};
constexpr ToolButtonSpec kToolButtons[] = {
    {"查看日程", "查看日程", 71}, {"修改日程", "修改日程", 90}, {"删除日程", "删除日程", 86},
    {nullptr, nullptr, -1},       {"打印", "", 3},              {"帮助", "", 0},
    {"关于", "", 4},              {"退出", "", 9},
};
// Buttons beyond the window's design, in index order after the designed ones
// (whose indexes the host and the rights rely on: "打印" is button 4), each
// shown before a designed button.
// The skin's toolbar picture of 新增日程.
constexpr int kNewEntryImage = 85;
// The skin's toolbar pictures of 周视图 and 部门周程.
constexpr int kWeekViewImage = 63;
constexpr int kDepartmentWeekImage = 64;
// The skin's toolbar picture of 同步设置.
constexpr int kSyncImage = 65;
struct AddedToolButtonSpec {
    ToolButtonSpec button;
    int shownBefore;  // index in kToolButtons
};
constexpr AddedToolButtonSpec kAddedToolButtons[] = {
    {{"导出", "导出列表中的日程", 61}, 5},
    {{"导入", "导入 iCalendar 日历", 62}, 5},
    // Where a user looks for it: first.
    {{"新增日程", "新增日程 (Ctrl+N)", kNewEntryImage}, 0},
    // Right after 打印, before 导出 (button 8).
    {{"周视图", "周视图 (Ctrl+W)", kWeekViewImage}, kExportButton},
    // After 周视图, before 导出.
    {{"部门周程", "部门周程 (Ctrl+Shift+W)", kDepartmentWeekImage}, kExportButton},
    // After 导入, before 帮助.
    {{"同步设置", "同步设置：与 CalDAV 日历（手机）双向同步", kSyncImage}, 5},
};

// 帮助, 关于 and 退出 show their pictures only (their captions are their
// tooltips), so that every button has room on one row at the window's
// default width: commands of the window itself, which every program shows
// as symbols at the end.
constexpr int kPictureOnlyButtons[] = {5, 6, 7};

// The default outer size: 1000 wide, so that the toolbar shows every button
// (on a 1024 x 768 screen it still fits); 600 high as designed.
constexpr int kDefaultWidth = 1000, kDefaultHeight = 600;

constexpr int kSearchTextBytes = 20;
constexpr int kYearMinimum = 1899;
constexpr int kYearMaximum = 2099;

// The key code the search box reports: Enter is 13 as the host has always
// known it; letters, digits and the other plain keys keep their codes.
int keyCode(const QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Tab: return 9;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Delete: return 46;
        default: return event->key() < 0x80 ? event->key() : 0;
    }
}

// Resize and destruction of the window, key releases in the search box.
class BrowserEvents : public QObject {
public:
    BrowserEvents(BrowserController& controller, QDialog* window, QLineEdit* searchBox)
        : QObject(window), controller_(controller), window_(window), searchBox_(searchBox) {
        window->installEventFilter(this);
        if (searchBox) searchBox->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            if (event->type() == QEvent::Resize) {
                host::trace(codes::site::kBrowserResized);
                controller_.LayoutPass();
            } else if (event->type() == QEvent::KeyPress &&
                       static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                return true;  // the window closes by its close box or "退出", not by Esc
            }
        } else if (watched == searchBox_ && event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) {
                host::trace(codes::site::kSearchBoxKeyReleased);
                controller_.SearchBoxKey(keyCode(key));
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    BrowserController& controller_;
    QDialog* window_;
    QLineEdit* searchBox_;
};

pager::PagedList* pagedList() { return module::context().browserPagedList.get(); }

}  // namespace

constexpr int kMinimumWidth = 741, kMinimumHeight = 468;

std::unique_ptr<QDialog> buildBrowserWindow() {
    std::unique_ptr<QDialog> built(
        ui::buildWindow("BrowserWindow", 50, 50, kDefaultWidth, kDefaultHeight, "日程提醒", kControls));
    QDialog* window = built.get();
    // The smallest client size at which, with the default layout, no control
    // overlaps another or loses all its room: the paging strip needs the
    // width beside the tree, the staff list its height below the tree (found
    // by the geometry check of the browser tests).

    auto* toolBar = ui::control<ui::ToolBar>(window, "工具条");
    for (const ToolButtonSpec& button : kToolButtons) {
        if (!button.caption)
            toolBar->addSeparator();
        else
            toolBar->addButton(gbk::fromUtf8(button.caption), gbk::fromUtf8(button.tooltip), button.imageIndex);
    }
    for (const AddedToolButtonSpec& added : kAddedToolButtons)
        toolBar->addButtonShownBefore(added.shownBefore, gbk::fromUtf8(added.button.caption),
                                      gbk::fromUtf8(added.button.tooltip), added.button.imageIndex);
    for (int index : kPictureOnlyButtons) toolBar->setCaptionShown(index, false);

    ui::control<ui::StatusBar>(window, "状态条1")
        ->setPanels({{"操作员："_gbk, 200}, {"", 400}, {"当前时间："_gbk, 200}});

    ui::reportlist::setColumns(ui::control<QTreeWidget>(window, "超级列表框_职工列表"),
                               {{"职工名称"_gbk, 80}, {"职工性别"_gbk, 60}, {"所属部门"_gbk, 73}});
    // The staff list, which takes the height left below the tree (1 pixel at
    // the design's minimum), gets room for its heading and three rows on top.
    int minimumHeight = kMinimumHeight;
    if (auto* staff = ui::control<QTreeWidget>(window, "超级列表框_职工列表")) {
        staff->ensurePolished();
        staff->header()->ensurePolished();
        auto* probe = new QTreeWidgetItem(staff, QStringList(QStringLiteral("王")));
        const int row = staff->sizeHintForRow(0);
        delete probe;
        // At that width its columns are wider than it: a horizontal scroll
        // bar takes its height too.
        minimumHeight += staff->header()->sizeHint().height() + 3 * row + 2 * staff->frameWidth() +
                         staff->horizontalScrollBar()->sizeHint().height() - 1;
    }
    window->setMinimumSize(kMinimumWidth, minimumHeight);
    // One staff member at a time: the current row is the chosen one.
    ui::control<QTreeWidget>(window, "超级列表框_职工列表")->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* yearBox = ui::control<QSpinBox>(window, "编辑框_年份");
    yearBox->setRange(kYearMinimum, kYearMaximum);
    yearBox->setAlignment(Qt::AlignCenter);

    ui::control<QCheckBox>(window, "选择框_是否模糊")->setChecked(true);
    return built;
}

void connectBrowserEvents(BrowserController& c, QDialog* window) {
    new BrowserEvents(c, window, c.searchBox());

    // The search text holds at most 20 GBK bytes, cut between characters.
    QObject::connect(c.searchBox(), &QLineEdit::textChanged, window, [box = c.searchBox()](const QString& text) {
        if (int(gbk::byteLength(text)) <= kSearchTextBytes) return;
        const int cursor = box->cursorPosition();
        const QString kept = gbk::prefixWithin(text, kSearchTextBytes);
        box->setText(kept);
        box->setCursorPosition(std::min(cursor, int(kept.size())));
    });

    // Search group.
    QObject::connect(ui::control<ui::ImageButton>(window, "超级按钮_查询"), &QAbstractButton::clicked, window, [&c] {
        host::trace(codes::site::kSearchClicked);
        if (hasRight(codes::right::kSearch))
            c.Search();
        else
            host::message(codes::message::kNoRight);
    });
    QObject::connect(c.filterButton(), &QAbstractButton::clicked, window, [&c] {
        host::trace(codes::site::kFilterClicked);
        c.ApplyFilter();
    });
    QObject::connect(c.toolBar(), &ui::ToolBar::buttonClicked, window, [&c](int index) {
        host::trace(codes::site::kToolbarClicked);
        c.RunToolbarCommand(index);
    });

    // Department tree and staff list.
    QObject::connect(c.departmentTree(), &QTreeWidget::itemSelectionChanged, window, [&c] { c.FillStaffList(); });
    QObject::connect(c.departmentTree(), &QTreeWidget::itemExpanded, window, [&c](QTreeWidgetItem* item) {
        host::trace(codes::site::kDepartmentExpanded);
        const int index = ui::treeview::indexOf(c.departmentTree(), item);
        if (index < 0) return;
        fillTreeLevel(c.departmentTree(), index);
    });
    QObject::connect(c.staffList(), &QTreeWidget::currentItemChanged, window, [&c] { c.ListEntries(); });

    // Date filter.
    QObject::connect(c.yearBox(), &QSpinBox::valueChanged, window, [&c] {
        host::trace(codes::site::kYearChanged);
        c.DateFilterChanged();
    });
    QObject::connect(c.monthBox(), &QComboBox::activated, window, [&c] {
        host::trace(codes::site::kMonthChosen);
        c.DateFilterChanged();
    });
    QObject::connect(c.dayBox(), &QComboBox::activated, window, [&c] {
        host::trace(codes::site::kDayChosen);
        c.ListEntries();
    });

    // Schedule list.
    QObject::connect(c.scheduleList(), &QTreeWidget::itemDoubleClicked, window, [&c] {
        host::trace(codes::site::kScheduleListDoubleClicked);
        ViewEntry(c);
    });

    connectKeysAndMenu(c, window);

    // The year box takes typed digits within its range too; Enter or leaving
    // it lists the year (its arrows still step it).
    if (auto* typed = c.yearBox()->findChild<QLineEdit*>()) typed->setReadOnly(false);

    // Headings: the host sorts the whole result by the column whose heading
    // shows the sort indicator; the list itself never sorts its page.
    QHeaderView* headings = c.scheduleList()->header();
    headings->setSectionsClickable(true);
    QObject::connect(headings, &QHeaderView::sectionClicked, window, [&c](int column) { c.sortByColumn(column); });

    // Paging strip.
    struct PagingButton {
        const char* name;
        const char* siteCode;
        void (pager::PagedList::*action)();
    };
    static constexpr std::array<PagingButton, 4> kPaging = {{
        {"超级按钮_首页", codes::site::kFirstPageClicked, &pager::PagedList::FirstPage},
        {"超级按钮_上页", codes::site::kPreviousPageClicked, &pager::PagedList::PreviousPage},
        {"超级按钮_下页", codes::site::kNextPageClicked, &pager::PagedList::NextPage},
        {"超级按钮_尾页", codes::site::kLastPageClicked, &pager::PagedList::LastPage},
    }};
    for (const PagingButton& button : kPaging) {
        QObject::connect(ui::control<ui::ImageButton>(window, button.name), &QAbstractButton::clicked, window,
                         [button] {
                             host::trace(button.siteCode);
                             if (pager::PagedList* list = pagedList()) (list->*button.action)();
                         });
    }
    auto* jump = ui::control<QComboBox>(window, "组合框_跳到");
    QObject::connect(jump, &QComboBox::activated, window, [jump](int index) {
        host::trace(codes::site::kJumpChosen);
        const double page = text::numberValue(ui::combo::itemText(jump, index));
        if (page >= 1)
            if (pager::PagedList* list = pagedList()) list->JumpToSelectedPage();
    });

    // Split bars.
    QObject::connect(ui::control<ui::SplitBar>(window, "分隔条_纵向"), &ui::SplitBar::moved, window, [&c](int x) {
        host::trace(codes::site::kVerticalSplitBarMoved);
        c.VerticalSplitBarMoved(x);
    });
    QObject::connect(ui::control<ui::SplitBar>(window, "分隔条_人员"), &ui::SplitBar::moved, window, [&c](int y) {
        host::trace(codes::site::kHorizontalSplitBarMoved);
        c.HorizontalSplitBarMoved(y);
    });
}

}  // namespace browser
