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
#include "context/codes.h"
#include "context/context.h"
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
// Empty before createController and after releaseController; both openBrowserWindow and
// showEntryInOpenWindow test it before use.
std::unique_ptr<BrowserController> instance;
}  // namespace

// ---------------------------------------------------------------- the controller's life
void createController() { instance = std::make_unique<BrowserController>(); }

// The controller holds references only; no widget is touched here.
void releaseController() { instance.reset(); }

// Binds no control yet: the control pointers stay null until attach runs for a window.
BrowserController::BrowserController() { host::trace(codes::site::kBindBrowser); }

// Blocks in exec until the window closes. The local unique_ptr owns the dialog, so the widgets are
// destroyed on return, after detach has dropped the controller's references to them.
void openBrowserWindow(std::intptr_t showEntryId) {
    // The controller lives from start-up to shut-down; without it the module
    // is not started (or already shut down) and opens nothing.
    if (!instance) return;
    BrowserController& c = *instance;
    if (c.window()) return;  // one BrowserWindow at a time

    std::unique_ptr<QDialog> window = buildBrowserWindow();
    // Must come before WindowCreated: it supplies the control pointers and clears the close
    // request, which would otherwise wipe out a closeWindow call made during start-up.
    c.attach(window.get());
    connectBrowserEvents(c, window.get());
    c.WindowCreated();
    if (showEntryId > 0 && !c.closeRequested()) c.showEntry(showEntryId);
    ui::placeInsideScreen(window.get());
    // Start-up may have closed the window already (no right to use the module).
    if (!c.closeRequested()) window->exec();
    // Runs while the controls are still attached; the detach after it makes window() null, which
    // lets the next opening pass the check above.
    c.WindowDestroying();
    c.detach();
}

// False tells the caller that there is no window to use. True means only that the window was
// raised, as showEntry does not report whether the entry was found.
bool showEntryInOpenWindow(std::intptr_t id) {
    if (!instance || !instance->window()) return false;
    BrowserController& c = *instance;
    c.showEntry(id);
    QWidget* window = c.window();
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
}

std::span<const ui::ControlBinding<BrowserController>> BrowserController::controls() {
    // Static storage keeps the returned span valid after the call. The one entry without a name is
    // for window_, the dialog itself, on which window() and the single-window check depend.
    static constexpr ui::ControlBinding<BrowserController> table[] = {
        ui::bindControl<&BrowserController::scheduleList_>("超级列表框_列表"),
        ui::bindControl<&BrowserController::staffList_>("超级列表框_职工列表"),
        ui::bindControl<&BrowserController::yearBox_>("编辑框_年份"),
        ui::bindControl<&BrowserController::searchBox_>("编辑框_查询"),
        ui::bindControl<&BrowserController::monthBox_>("组合框_月份"),
        ui::bindControl<&BrowserController::dayBox_>("组合框_日"),
        ui::bindControl<&BrowserController::statusBar_>("状态条1"),
        ui::bindControl<&BrowserController::toolBar_>("工具条"),
        ui::bindControl<&BrowserController::fuzzyBox_>("选择框_是否模糊"),
        ui::bindControl<&BrowserController::window_>(nullptr),
        ui::bindControl<&BrowserController::filterButton_>("超级按钮_筛选"),
        ui::bindControl<&BrowserController::departmentTree_>("树型框_部门"),
        ui::bindControl<&BrowserController::bannerPicture_>("图片框1"),
        ui::bindControl<&BrowserController::bannerFiller_>("标签_小图"),
        ui::bindControl<&BrowserController::searchGroup_>("分组框1"),
        ui::bindControl<&BrowserController::searchCaption_>("透明标签1"),
        ui::bindControl<&BrowserController::searchButton_>("超级按钮_查询"),
        ui::bindControl<&BrowserController::treeCaption_>("标签_树型框"),
        ui::bindControl<&BrowserController::staffSplitBar_>("分隔条_人员"),
        ui::bindControl<&BrowserController::staffCaption_>("标签_人员列表"),
        ui::bindControl<&BrowserController::verticalSplitBar_>("分隔条_纵向"),
        ui::bindControl<&BrowserController::scheduleCaption_>("标签_日程列表"),
        ui::bindControl<&BrowserController::pagingStrip_>("外形框_外形"),
    };
    return table;
}
void BrowserController::attach(QDialog* window) {
    ui::attachControls(*this, window, controls());
    // The controller outlives its windows, so a request left from the previous one would keep this
    // one from running its modal loop.
    closeRequested_ = false;

    colouredControls_.clear();
    colouredControls_.push_back(window);
    for (const char* name : {"工具条", "分组框1", "选择框_是否模糊", "状态条1", "分隔条_纵向", "分隔条_人员",
                             "外形框_外形", "超级按钮_首页", "超级按钮_尾页", "超级按钮_下页", "超级按钮_上页",
                             "标签_页", "标签_行", "标签_树型框", "标签_日程列表", "标签_人员列表", "标签_小图",
                             "标签3", "标签9", "标签10", "页数1", "页数3"}) {
        // A name the window does not have is skipped, so the list holds no null pointers when it
        // is built.
        if (QWidget* w = ui::control(window, name)) colouredControls_.push_back(w);
    }
}

void BrowserController::detach() {
    ui::detachControls(*this, controls());
    colouredControls_.clear();
}

// Rejecting a dialog that is not yet in exec does not stop a later exec, so the flag is what makes
// openBrowserWindow skip the loop.
void BrowserController::closeWindow() {
    closeRequested_ = true;
    if (window_) window_->reject();
}

void BrowserController::WindowDestroying() {
    host::trace(codes::site::kBrowserDestroying);
    module::context().rightsText.clear();
}

// ---------------------------------------------------------------- shared helpers
bool hasRight(const char* rightCode) { return host::common::hasRight(module::context().rightsText, rightCode); }

void fillTreeLevel(QTreeWidget* tree, int parentIndex) {
    if (!tree) return;
    host::multi::readCategoriesIntoTree(module::context().connection, ui::handleOf(tree), "bm", parentIndex, "", 0);
}

std::string windowTitle() {
    const module::ModuleContext& c = module::context();
    return host::common::mainTitle(c.connection) + " - " + host::common::subTitle(c.connection, c.menuNumber);
}

// Walks whole GBK characters from the front, because a byte search could match A1 A1 across two
// neighbours, as in B0 A1 A1 B0. Blanks inside the text stay: " a b " gives begin 1 and end 4,
// hence "a b".
std::string trimBlanks(const std::string& text) {
    // Half-width blanks and the full-width blank (GBK A1 A1) count as blanks.
    auto isBlankAt = [&](std::size_t pos, std::size_t length) {
        if (length == 1) return text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n';
        return static_cast<unsigned char>(text[pos]) == 0xA1 && static_cast<unsigned char>(text[pos + 1]) == 0xA1;
    };
    std::size_t begin = std::string::npos, end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = gbk::characterLength(text, pos);
        if (!isBlankAt(pos, length)) {
            if (begin == std::string::npos) begin = pos;
            // Moves on with each non-blank character, so after the loop it lies just past the last
            // one.
            end = pos + length;
        }
        pos += length;
    }
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

// Drops the fraction towards zero, so 12.9 gives 12 and -3.7 gives -3. The limits are tested
// before the cast because converting an out-of-range double to int is undefined; 3000000000 gives
// INT_MAX.
int leadingNumber(const std::string& text) {
    const double value = std::trunc(text::numberValue(text));
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int(value);
}

// The item name is converted from UTF-8 to GBK, while the group is passed on unchanged.
std::string configText(const char* item, const char* group) {
    return trimBlanks(host::multi::configuration(module::context().connection, gbk::fromUtf8(item), group));
}

// The default applies only when nothing is left after trimming: a stored "0" gives 0, and other
// text goes through leadingNumber.
int configNumber(const char* item, const char* group, int defaultValue) {
    const std::string text = configText(item, group);
    return text.empty() ? defaultValue : leadingNumber(text);
}

}  // namespace browser
