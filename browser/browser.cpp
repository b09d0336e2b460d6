// The browser's life: the one controller, the opening of a BrowserWindow, its
// attachment to the controller and its destruction; and the helpers the
// browser's operations share.
#include "browser/browser.h"

#include "browser/browser_controller.h"
#include "browser/internal.h"
#include "browser/window.h"
#include "host/svc_common.h"
#include "host/svc_multi.h"
#include "host/trace.h"
#include "module/context/codes.h"
#include "module/context/context.h"
#include "platform/text/gbk.h"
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
#include <climits>
#include <cmath>
#include <memory>

namespace browser {
namespace {
// Empty before createController and after releaseController; openBrowserWindow takes that as the
// module not running.
std::unique_ptr<BrowserController> instance;
}  // namespace

// ---------------------------------------------------------------- the controller's life
void createController() { instance = std::make_unique<BrowserController>(); }

// The controller holds references only; no widget is touched here.
void releaseController() { instance.reset(); }

// The control pointers start out null through their initialisers in the class, so window() reports
// no window until attach.
BrowserController::BrowserController() { host::trace(codes::site::kBindBrowser); }

// Blocks in the dialog's modal loop until the window is closed. The controls are attached before
// the events are connected and WindowCreated runs, since these work through the controller's
// pointers.
void openBrowserWindow() {
    // The controller lives from start-up to shut-down; without it the module
    // is not started (or already shut down) and opens nothing.
    if (!instance) return;
    BrowserController& c = *instance;
    // window() is set from attach to detach, so a second call made from within the modal loop ends
    // here.
    if (c.window()) return;  // one BrowserWindow at a time

    // Owned by this function and destroyed on return, after detach, so the controller keeps no
    // pointer to a deleted control.
    std::unique_ptr<QDialog> window(buildBrowserWindow());
    c.attach(window.get());
    connectBrowserEvents(c, window.get());
    c.WindowCreated();
    // Start-up may have closed the window already (no right to use the module).
    if (!c.closeRequested()) window->exec();
    c.WindowDestroying();
    c.detach();
}

void BrowserController::attach(QDialog* window) {
    window_ = window;
    // The controller outlives its windows: a flag left over from the last closing would keep this
    // window from entering its modal loop.
    closeRequested_ = false;
    scheduleList_ = ui::control<QTreeWidget>(window, "超级列表框_列表");
    staffList_ = ui::control<QTreeWidget>(window, "超级列表框_职工列表");
    yearBox_ = ui::control<QSpinBox>(window, "编辑框_年份");
    searchBox_ = ui::control<QLineEdit>(window, "编辑框_查询");
    monthBox_ = ui::control<QComboBox>(window, "组合框_月份");
    dayBox_ = ui::control<QComboBox>(window, "组合框_日");
    statusBar_ = ui::control<ui::StatusBar>(window, "状态条1");
    toolBar_ = ui::control<ui::ToolBar>(window, "工具条");
    fuzzyBox_ = ui::control<QCheckBox>(window, "选择框_是否模糊");
    filterButton_ = ui::control<ui::ImageButton>(window, "超级按钮_筛选");
    departmentTree_ = ui::control<QTreeWidget>(window, "树型框_部门");

    bannerPicture_ = ui::control(window, "图片框1");
    bannerFiller_ = ui::control<QLabel>(window, "标签_小图");
    searchGroup_ = ui::control<QGroupBox>(window, "分组框1");
    searchCaption_ = ui::control(window, "透明标签1");
    searchButton_ = ui::control<ui::ImageButton>(window, "超级按钮_查询");
    treeCaption_ = ui::control<QLabel>(window, "标签_树型框");
    staffSplitBar_ = ui::control<ui::SplitBar>(window, "分隔条_人员");
    staffCaption_ = ui::control<QLabel>(window, "标签_人员列表");
    verticalSplitBar_ = ui::control<ui::SplitBar>(window, "分隔条_纵向");
    scheduleCaption_ = ui::control<QLabel>(window, "标签_日程列表");
    pagingStrip_ = ui::control(window, "外形框_外形");

    // Rebuilt for each window, with the window itself first. Several of the names below have no
    // member of their own and are reached only through this list.
    colouredControls_.clear();
    colouredControls_.push_back(window);
    for (const char* name : {"工具条", "分组框1", "选择框_是否模糊", "状态条1", "分隔条_纵向", "分隔条_人员",
                             "外形框_外形", "超级按钮_首页", "超级按钮_尾页", "超级按钮_下页", "超级按钮_上页",
                             "标签_页", "标签_行", "标签_树型框", "标签_日程列表", "标签_人员列表", "标签_小图",
                             "标签3", "标签9", "标签10", "页数1", "页数3"}) {
        // A name that finds no control is left out, so the list holds no null pointers.
        if (QWidget* w = ui::control(window, name)) colouredControls_.push_back(w);
    }
}

// Nothing is deleted, as the window owns the controls. closeRequested_ keeps its value until the
// next attach.
void BrowserController::detach() {
    scheduleList_ = staffList_ = departmentTree_ = nullptr;
    yearBox_ = nullptr;
    searchBox_ = nullptr;
    monthBox_ = dayBox_ = nullptr;
    statusBar_ = nullptr;
    toolBar_ = nullptr;
    fuzzyBox_ = nullptr;
    window_ = nullptr;
    filterButton_ = searchButton_ = nullptr;
    bannerPicture_ = searchCaption_ = pagingStrip_ = nullptr;
    bannerFiller_ = treeCaption_ = staffCaption_ = scheduleCaption_ = nullptr;
    searchGroup_ = nullptr;
    staffSplitBar_ = verticalSplitBar_ = nullptr;
    colouredControls_.clear();
}

// Rejecting a dialog that is not yet in exec would not stop a later exec, so the flag is what
// openBrowserWindow tests after WindowCreated. With no window attached only the flag changes, and
// the next attach clears it.
void BrowserController::closeWindow() {
    closeRequested_ = true;
    if (window_) window_->reject();
}

// Called before detach, while the controls are still attached. Later hasRight calls work on an
// empty rights text until it is filled again.
void BrowserController::WindowDestroying() {
    host::trace(codes::site::kBrowserDestroying);
    module::context().rightsText.clear();
}

// ---------------------------------------------------------------- shared helpers
bool hasRight(const char* rightCode) { return host::common::hasRight(module::context().rightsText, rightCode); }

// A null tree is accepted, which is what the controller's departmentTree() returns while no window
// is attached.
void fillTreeLevel(QTreeWidget* tree, int parentIndex) {
    if (!tree) return;
    host::multi::readCategoriesIntoTree(module::context().connection, ui::handleOf(tree), "bm", parentIndex, "", 0);
}

std::string windowTitle() {
    const module::ModuleContext& c = module::context();
    return host::common::mainTitle(c.connection) + " - " + host::common::subTitle(c.connection, c.menuNumber);
}

// Walks forward by whole characters, because GBK cannot be scanned byte by byte from the end. In
// B0 A1 A1 A3, two characters, the middle bytes look like a full-width blank but belong to
// different characters.
std::string trimBlanks(const std::string& text) {
    // Half-width blanks and the full-width blank (GBK A1 A1) count as blanks.
    auto isBlankAt = [&](std::size_t pos, std::size_t length) {
        if (length == 1) return text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n';
        return static_cast<unsigned char>(text[pos]) == 0xA1 && static_cast<unsigned char>(text[pos + 1]) == 0xA1;
    };
    // begin stays at the first character that is not blank and end moves past the latest one, so
    // inner blanks survive: " a b " gives begin 1 and end 4, hence "a b". Text of blanks alone
    // leaves begin unset and gives an empty string.
    std::size_t begin = std::string::npos, end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = gbk::characterLength(text, pos);
        if (!isBlankAt(pos, length)) {
            if (begin == std::string::npos) begin = pos;
            end = pos + length;
        }
        pos += length;
    }
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

// Drops the fraction towards zero, so a value of -3.7 becomes -3. The limits are tested before the
// cast, because converting a double outside the range of int is undefined.
int leadingNumber(const std::string& text) {
    const double value = std::trunc(text::numberValue(text));
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int(value);
}

// The item name arrives as UTF-8 from the source text and is converted to GBK for the lookup; the
// group is passed on as it is.
std::string configText(const char* item, const char* group) {
    return trimBlanks(host::multi::configuration(module::context().connection, gbk::fromUtf8(item), group));
}

// The default stands in only for a text that is empty after trimming. A stored "0" is a value and
// does not bring the default back.
int configNumber(const char* item, const char* group, int defaultValue) {
    const std::string text = configText(item, group);
    return text.empty() ? defaultValue : leadingNumber(text);
}

}  // namespace browser
