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
//   Export listed entries   "008_1001_032"  (exchange_commands.h)
//   Import a calendar       "008_1001_033"  (exchange_commands.h)
// Copying a controller copies its control references; releasing it releases
// nothing but its own storage (the controls belong to the window).
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace browser {

// The toolbar buttons that the print right hides: printing and exporting
// (the first button beyond the eight designed ones, window.cpp).
inline constexpr int kPrintButton = 4;
inline constexpr int kExportButton = 8;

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
    // A click on a heading of the schedule list: the whole result sorted by
    // that column on the server, a second click descending; page 1 again.
    void sortByColumn(int column);
    // The staff number of the current staff row; "" when there is none or it
    // cannot be read (nothing is said).
    std::string currentStaffNumber();
    // Lists the current staff member's month of `day` and selects entry `id`
    // (paging on until its page shows), or with id 0 the first entry of
    // that day: after 新增日程, and 今天.
    void showDay(const QDate& day, std::intptr_t id);
    void showToday();
    // Shows entry `id` as it is stored: its staff member chosen in the staff
    // list (all staff listed first when the list does not hold them), the
    // entry's month listed and the entry selected. Nothing changes when the
    // entry or its staff member is gone. For the host's 外部接口_显示日程.
    void showEntry(std::intptr_t id);
    void copySelectedRows();  // Ctrl+C and 复制: the clipboard gets copiedRows
    void listAgain();         // F5: the current listing or search, page 1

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
    void showCurrentDate();

    // The controls below and their names: attach and detach go through it.
    static std::span<const ui::ControlBinding<BrowserController>> controls();

    // The members of the window's controller, in their declaration order.
    QPointer<QTreeWidget> scheduleList_;
    QPointer<QTreeWidget> staffList_;
    QPointer<QSpinBox> yearBox_;
    QPointer<QLineEdit> searchBox_;
    QPointer<QComboBox> monthBox_;
    QPointer<QComboBox> dayBox_;
    QPointer<ui::StatusBar> statusBar_;
    QPointer<ui::ToolBar> toolBar_;
    QPointer<QCheckBox> fuzzyBox_;
    QPointer<QDialog> window_;
    QPointer<QTimer> dateTimer_;  // the status bar's date at midnight
    QPointer<ui::ImageButton> filterButton_;
    QPointer<QTreeWidget> departmentTree_;

    // Further controls that appearance and layout move.
    QPointer<QWidget> bannerPicture_;
    QPointer<QLabel> bannerFiller_;
    QPointer<QGroupBox> searchGroup_;
    QPointer<QWidget> searchCaption_;
    QPointer<ui::ImageButton> searchButton_;
    QPointer<QLabel> treeCaption_;
    QPointer<ui::SplitBar> staffSplitBar_;
    QPointer<QLabel> staffCaption_;
    QPointer<ui::SplitBar> verticalSplitBar_;
    QPointer<QLabel> scheduleCaption_;
    QPointer<QWidget> pagingStrip_;
    std::vector<QPointer<QWidget>> colouredControls_;  // everything ApplySkin paints in the background colour

    bool closeRequested_ = false;
    // The current statement is a search's (its rows get the staff-name column).
    bool searchListed_ = false;
};

}  // namespace browser
