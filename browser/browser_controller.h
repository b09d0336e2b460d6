#pragma once
// The BrowserWindow controller. One exists for the module's lifetime; each new
// BrowserWindow is attached to it when created and detached before it is
// destroyed. Every operation traces its SiteCode first (host::trace).
//
// The operations follow the window's operation table, in its order:
//   StartBrowser            "008_1001_002"
//   DateFilterChanged       "008_1001_006"
//   FillStaffNameColumn     "008_1001_014"
//   Modify entry            "008_1001_016"  (entry_commands.h)
//   View entry              "008_1001_017"  (entry_commands.h)
//   RunToolbarCommand       "008_1001_018"
//   Search                  "008_1001_019"
//   SearchBoxKey            "008_1001_020"
//   ApplyFilter             "008_1001_021"
//   Delete command          "008_1001_022"  (entry_commands.h)
//   FillStaffList           "008_1001_027"
//   CollectSubDepartments   "008_1001_028"
//   ListEntries             "008_1001_029"
//   FillDayBox              "008_1001_030"
//   Delete selected rows    "008_1001_031"  (entry_commands.h)
// Copying a controller copies its control references; releasing it releases
// nothing but its own storage (the controls belong to the window).
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeWidget;
class QWidget;

namespace ui {
class ImageButton;
class SplitBar;
class StatusBar;
class ToolBar;
}  // namespace ui

namespace browser {

// The toolbar button that the print right hides.
inline constexpr int kPrintButton = 4;

class BrowserController {
public:
    BrowserController();  // binds: traces "008_1001_001"
    BrowserController(const BrowserController&) = default;
    BrowserController& operator=(const BrowserController&) = default;
    ~BrowserController() = default;

    // ------------------------------------------------ window attachment
    // Takes the references to the controls of a newly built BrowserWindow.
    void attach(QDialog* window);
    // Forgets every control reference (the window is about to go).
    void detach();
    QDialog* window() const { return window_; }
    // Closes the window; when the window is not yet running its modal loop
    // (start-up refused the operator) the opening does not start one.
    void closeWindow();
    bool closeRequested() const { return closeRequested_; }

    // ------------------------------------------------ operations
    void StartBrowser();
    void DateFilterChanged();
    void FillStaffNameColumn();
    void RunToolbarCommand(int buttonIndex);
    void Search();
    void SearchBoxKey(int keyCode);
    void ApplyFilter();
    void FillStaffList();
    void CollectSubDepartments(const std::string& categoryCode, std::vector<std::string>& codes);
    void ListEntries();
    void FillDayBox();

    // ------------------------------------------------ appearance (window creation)
    void WindowCreated();  // "008_2003_003"
    void ApplySkin();      // "008_2003_002"
    void ApplyInterfaceOptions(std::intptr_t connection, QWidget* bannerPicture, bool applyBanner, ui::ToolBar* toolBar,
                               bool applyToolBar, QGroupBox* searchGroup, bool applySearchGroup);

    // ------------------------------------------------ layout
    void LayoutPass();         // every size change, after "008_2003_000"
    void InitialLayoutPass();  // once at creation, with the configured tree height
    void VerticalSplitBarMoved(int x);    // after "008_2003_010"
    void HorizontalSplitBarMoved(int y);  // after "008_2003_026"
    void WindowDestroying();              // "008_2003_025": empties the rights text

    // ------------------------------------------------ controls
    QTreeWidget* scheduleList() const { return scheduleList_; }
    QTreeWidget* staffList() const { return staffList_; }
    QTreeWidget* departmentTree() const { return departmentTree_; }
    QSpinBox* yearBox() const { return yearBox_; }
    QLineEdit* searchBox() const { return searchBox_; }
    QComboBox* monthBox() const { return monthBox_; }
    QComboBox* dayBox() const { return dayBox_; }
    ui::StatusBar* statusBar() const { return statusBar_; }
    ui::ToolBar* toolBar() const { return toolBar_; }
    QCheckBox* fuzzyBox() const { return fuzzyBox_; }
    ui::ImageButton* filterButton() const { return filterButton_; }

private:
    void layoutPass(int initialTreeHeight, bool setTreeHeight);
    void dockStatusBar();
    void placeDateRow(bool withTop);
    void placePagingStrip(bool withTop);
    int staffListHeight() const;
    void fillStaffListFrom(const std::string& statement);
    void presetYear(int year);

    // The members of the window's controller, in their declaration order.
    QTreeWidget* scheduleList_ = nullptr;    // 超级列表框_列表
    QTreeWidget* staffList_ = nullptr;       // 超级列表框_职工列表
    QSpinBox* yearBox_ = nullptr;            // 编辑框_年份
    QLineEdit* searchBox_ = nullptr;         // 编辑框_查询
    QComboBox* monthBox_ = nullptr;          // 组合框_月份
    QComboBox* dayBox_ = nullptr;            // 组合框_日
    ui::StatusBar* statusBar_ = nullptr;     // 状态条1
    ui::ToolBar* toolBar_ = nullptr;         // 工具条
    QCheckBox* fuzzyBox_ = nullptr;          // 选择框_是否模糊
    QDialog* window_ = nullptr;              // BrowserWindow
    ui::ImageButton* filterButton_ = nullptr;  // 超级按钮_筛选
    QTreeWidget* departmentTree_ = nullptr;  // 树型框_部门

    // Further controls that appearance and layout move.
    QWidget* bannerPicture_ = nullptr;       // 图片框1
    QLabel* bannerFiller_ = nullptr;         // 标签_小图
    QGroupBox* searchGroup_ = nullptr;       // 分组框1
    QWidget* searchCaption_ = nullptr;       // 透明标签1
    ui::ImageButton* searchButton_ = nullptr;  // 超级按钮_查询
    QLabel* treeCaption_ = nullptr;          // 标签_树型框
    ui::SplitBar* staffSplitBar_ = nullptr;  // 分隔条_人员
    QLabel* staffCaption_ = nullptr;         // 标签_人员列表
    ui::SplitBar* verticalSplitBar_ = nullptr;  // 分隔条_纵向
    QLabel* scheduleCaption_ = nullptr;      // 标签_日程列表
    QWidget* pagingStrip_ = nullptr;         // 外形框_外形
    std::vector<QWidget*> colouredControls_;  // everything ApplySkin paints in the background colour

    bool closeRequested_ = false;
};

}  // namespace browser
