// The look of a new BrowserWindow: the host's skin, the interface options of
// configuration group "009", the caption, then the start-up.
#include "browser/browser_controller.h"
#include "browser/internal.h"
#include "host/image_buttons.h"
#include "host/svc_skin.h"
#include "host/trace.h"
#include "context/codes.h"
#include "context/context.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QTreeWidget>

namespace browser {
namespace {

using namespace gbk::literals;

constexpr const char* kInterfaceGroup = "009";
// The shown height of the search group is fixed here, whereas the banner and toolbar heights are
// configurable.
constexpr int kSearchGroupHeight = 46;

int interfaceOption(const char* item, int defaultValue) { return configNumber(item, kInterfaceGroup, defaultValue); }

}  // namespace

// Runs once per opening, after attach has filled the control references and before the modal loop.
// StartBrowser comes last, so it finds the window painted, sized and captioned; it may already ask
// for the window to close.
void BrowserController::WindowCreated() {
    module::ModuleContext& c = module::context();
    host::trace(codes::site::kBrowserCreated);
    if (!window_) return;
    ApplySkin();
    ApplyInterfaceOptions(c.connection, bannerPicture_, true, toolBar_, true, searchGroup_, true);
    ui::setText(window_, windowTitle());
    ui::setImageGroup(departmentTree_, host::skin::treeImageGroup());
    StartBrowser();
}

void BrowserController::ApplySkin() {
    host::trace(codes::site::kApplySkin);
    if (!window_) return;
    ui::setPicture(bannerPicture_, host::skin::subWindowPicture());
    ui::setImageGroup(toolBar_, host::skin::toolbarImageGroup());

    const int background = host::skin::backgroundColour();
    // attach collected these controls, with the window itself as the first.
    for (QWidget* control : colouredControls_) ui::setBackgroundColour(control, background);
    ui::setBorderColour(searchGroup_, host::skin::borderColour());

    host::SetImageButtonPictures(filterButton_, 39, 40, 41);
    host::SetImageButtonPictures(searchButton_, 36, 37, 38);
    InitialLayoutPass();
}

// The connection passed in is only tested against 0; the options are read through configNumber,
// which takes the connection from the module context. A part changes only when its apply flag and
// its control are both set, while the tree has no flag and is sized whenever it exists.
void BrowserController::ApplyInterfaceOptions(std::intptr_t connection, QWidget* bannerPicture, bool applyBanner,
                                              ui::ToolBar* toolBar, bool applyToolBar, QGroupBox* searchGroup,
                                              bool applySearchGroup) {
    if (connection == 0) {
        ui::messageBox("句柄传递错误"_gbk, "错误"_gbk, ui::Icon::Error);
        return;
    }
    // A part is hidden by a size of 0; the layout pass closes the gap.
    const int bannerShown = interfaceOption("界面图片是否存在", 1);
    const int bannerHeight = interfaceOption("界面图片存在高度", 60);
    const int listStyle = interfaceOption("工具条列表方式", 1);
    const int toolBarHeight = interfaceOption("工具条高度", 55);
    const int toolBarShown = interfaceOption("工具条是否存在", 1);
    const int searchGroupShown = interfaceOption("查询分组框是否存在", 1);
    // Only exactly 1 shows the tree, whereas the banner, toolbar and search group show for
    // anything but 0: a configured 2 keeps those and hides the tree.
    const int treeShown = interfaceOption("树型框是否存在", 1);
    const int treeWidth = interfaceOption("树型框存在宽度", 180);

    // Keeps the width and turns a negative configured height into 0, so -5 hides the part just as
    // 0 does.
    auto setHeight = [](QWidget* w, int height) { w->resize(w->width(), std::max(0, height)); };
    if (applyBanner && bannerPicture) setHeight(bannerPicture, bannerShown != 0 ? bannerHeight : 0);
    if (applyToolBar && toolBar) {
        toolBar->setListStyle(listStyle == 1);
        setHeight(toolBar, toolBarShown != 0 ? toolBarHeight : 0);
    }
    if (applySearchGroup && searchGroup) setHeight(searchGroup, searchGroupShown != 0 ? kSearchGroupHeight : 0);
    if (departmentTree_)
        departmentTree_->resize(std::max(0, treeShown == 1 ? treeWidth : 0), departmentTree_->height());
}

}  // namespace browser
