// The layout of the BrowserWindow: the pass that places every control by
// code on each size change, the initial pass with the configured tree height,
// and the two split bars. Positions are client pixels; every computed value
// is truncated toward zero. Layout values come from configuration group "010".
#include "browser/browser_controller.h"
#include "browser/internal.h"
#include "context/context.h"
#include "platform/text/number.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace browser {
namespace {

constexpr const char* kLayoutGroup = "010";

// A computed size below 0 places the control with size 0.
void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, std::max(0, width), std::max(0, height));
}
void setLeft(QWidget* w, int left) { w->move(left, w->y()); }
void setTop(QWidget* w, int top) { w->move(w->x(), top); }
void setWidth(QWidget* w, int width) { place(w, w->x(), w->y(), width, w->height()); }
void setHeight(QWidget* w, int height) { place(w, w->x(), w->y(), w->width(), height); }

// "分隔条是否移动": empty means 1; 0 keeps both split bars from moving anything.
bool splitBarsMove() { return configNumber("分隔条是否移动", kLayoutGroup, 1) != 0; }

// A split-bar limit: empty gives 0, a trailing "%" is dropped and the rest
// taken as plain pixels.
int splitLimit(const char* item) {
    std::string text = configText(item, kLayoutGroup);
    if (!text.empty() && text.back() == '%') text.pop_back();
    return text.empty() ? 0 : leadingNumber(text);
}

void redraw(QTreeWidget* list) {
    if (list) list->viewport()->update();
}

}  // namespace

// The status bar is docked at the bottom of the client area across its whole
// width, as a status bar is; the layout only reads its top.
void BrowserController::dockStatusBar() {
    const int height = statusBar_->height();
    place(statusBar_, 0, window_->height() - height, window_->width(), height);
}

int BrowserController::staffListHeight() const {
    return statusBar_->y() - bottomOf(staffCaption_) - 8 - yearBox_->height() - 5;
}

void BrowserController::placeDateRow(bool withTop) {
    if (withTop) setTop(dayBox_, bottomOf(staffList_) + 5);
    setLeft(dayBox_, verticalSplitBar_->x() - dayBox_->width());
    setLeft(monthBox_, dayBox_->x() - monthBox_->width() - 3);
    setWidth(yearBox_, monthBox_->x() - yearBox_->x() - 22);
    if (withTop) {
        setTop(monthBox_, dayBox_->y());
        setTop(yearBox_, dayBox_->y());
    }
}

void BrowserController::placePagingStrip(bool withTop) {
    int left = window_->width() - pagingStrip_->width() - 8;
    if (left < rightOf(verticalSplitBar_)) left = rightOf(verticalSplitBar_);
    pagingStrip_->move(left, withTop ? bottomOf(scheduleList_) : pagingStrip_->y());
}

void BrowserController::LayoutPass() { layoutPass(0, false); }

void BrowserController::layoutPass(int treeHeight, bool setTreeHeight) {
    if (!window_) return;
    const int W = window_->width();
    dockStatusBar();

    place(bannerPicture_, 0, 0, 800, bannerPicture_->height());
    place(bannerFiller_, bannerPicture_->width(), 0, W - bannerPicture_->width(), bannerPicture_->height());
    place(toolBar_, 8, bannerPicture_->height(), W, toolBar_->height());
    place(searchGroup_, 8, bottomOf(toolBar_) + 5, W - 16, searchGroup_->height());

    // Inside the search group, right to left.
    setLeft(filterButton_, searchGroup_->width() - filterButton_->width() - 8);
    setLeft(searchButton_, filterButton_->x() - searchButton_->width() - 5);
    setLeft(fuzzyBox_, searchButton_->x() - fuzzyBox_->width() - 5);
    setWidth(searchBox_, fuzzyBox_->x() - searchCaption_->x() - searchCaption_->width() - 5);

    place(treeCaption_, 8, bottomOf(searchGroup_) + 5, treeCaption_->width(), 20);
    place(departmentTree_, 8, bottomOf(treeCaption_) + 5, departmentTree_->width(),
                                 setTreeHeight ? treeHeight : departmentTree_->height());
    place(staffSplitBar_, 8, bottomOf(departmentTree_), departmentTree_->width(), 5);
    place(staffCaption_, 8, bottomOf(staffSplitBar_), staffCaption_->width(), 20);
    place(staffList_, 8, bottomOf(staffCaption_), departmentTree_->width(), staffListHeight());

    place(verticalSplitBar_, departmentTree_->width() != 0 ? rightOf(departmentTree_) : 0, departmentTree_->y(),
                                   5, statusBar_->y() - departmentTree_->y() - 8);
    placeDateRow(true);

    place(scheduleCaption_, rightOf(verticalSplitBar_), treeCaption_->y(), scheduleCaption_->width(), 20);
    place(scheduleList_, scheduleCaption_->x(), bottomOf(treeCaption_) + 5, W - rightOf(verticalSplitBar_) - 8,
                               verticalSplitBar_->height() - pagingStrip_->height());
    placePagingStrip(true);

    const int part = statusBar_->width() / 3;
    for (int i = 0; i < statusBar_->panelCount(); ++i) statusBar_->setPanelWidth(i, part);

    redraw(staffList_);
    redraw(scheduleList_);
}

void BrowserController::InitialLayoutPass() {
    if (!window_) return;
    // Taken from before the pass moves anything.
    const int barHeight = verticalSplitBar_->height();
    const int treeTop = departmentTree_->y();
    const int limit = barHeight - 29;  // the splitter layout value; only this pass needs it

    const std::string text = configText("树型框高度", kLayoutGroup);
    int height;
    if (text.empty())
        height = int(std::trunc(window_->height() * 0.65 - treeTop));
    else if (text.back() == '%')
        height = int(std::trunc(limit * text::numberValue(text.substr(0, text.size() - 1)) / 100));
    else
        height = leadingNumber(text);
    if (height >= limit) height = barHeight - 25;

    layoutPass(height, true);
}

void BrowserController::VerticalSplitBarMoved(int x) {
    if (!window_ || !splitBarsMove()) return;
    const int W = window_->width();
    if (x < 1)
        x = 0;
    else if (x >= W - 200)
        x = W - 200;

    setLeft(verticalSplitBar_, x);
    setWidth(departmentTree_, x - departmentTree_->x());
    setWidth(staffSplitBar_, departmentTree_->width());
    setWidth(staffList_, departmentTree_->width());
    setLeft(scheduleCaption_, rightOf(verticalSplitBar_));
    setLeft(scheduleList_, rightOf(verticalSplitBar_));

    placeDateRow(false);
    yearBox_->setVisible(monthBox_->x() > departmentTree_->x());

    setWidth(scheduleList_, W - rightOf(verticalSplitBar_) - 8);
    placePagingStrip(false);

    redraw(staffList_);
    redraw(scheduleList_);
    window_->update();
}

void BrowserController::HorizontalSplitBarMoved(int y) {
    if (!window_ || !splitBarsMove()) return;
    const int room = yearBox_->y() - staffCaption_->height() - 5;
    int low = splitLimit("纵向分隔条最小值");
    int high = splitLimit("纵向分隔条最大值");
    if (std::llabs(low) >= room) low = 0;
    if (std::llabs(high) >= room) high = 0;
    const int lowest = departmentTree_->y() + low;
    const int highest = room - high;

    setTop(staffSplitBar_, y < lowest ? lowest : y > highest ? highest : y);
    setHeight(departmentTree_, staffSplitBar_->y() - departmentTree_->y());
    // Hidden and shown again so that the tree repaints at its new height.
    if (departmentTree_->isVisible()) {
        departmentTree_->hide();
        departmentTree_->show();
    }

    staffCaption_->move(departmentTree_->x(), bottomOf(staffSplitBar_));
    place(staffList_, departmentTree_->x(), bottomOf(staffCaption_), departmentTree_->width(), staffListHeight());
    redraw(staffList_);
}

}  // namespace browser
