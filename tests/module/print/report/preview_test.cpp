// The preview run over a filled report list and a settings window with the
// dialog's control names: the progress window, the preview window titled
// "打印预览", the watch that ends the progress window, the failures and the
// fit question, and a PDF saved from the preview.
#include "context/context.h"
#include "platform/report/report.h"
#include "platform/ui/ui.h"
#include "print/report/preview.h"
#include "print/report/preview_internal.h"
#include "print/report/progress_window.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QLineEdit>
#include <QComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testsupport::findControl;
using testsupport::g;

namespace {

// The controls of the settings window that a run reads; the rest keep their
// defaults. Columns 名称 and 数量 are offered, both checked.
const ui::ControlSpec kSettingsControls[] = {
    {ui::Kind::TabControl, "选择夹1", nullptr, 5, 7, 380, 305, "基本设置\n行列设置\n统计/颜色"},
    {ui::Kind::EditBox, "标题", "选择夹1.0", 10, 10, 200, 20, nullptr},
    {ui::Kind::EditBox, "页脚", "选择夹1.0", 10, 40, 200, 20, nullptr},
    {ui::Kind::EditBox, "行数", "选择夹1.0", 10, 70, 40, 20, nullptr},
    {ui::Kind::EditBox, "字体大小", "选择夹1.0", 60, 70, 40, 20, "30"},
    {ui::Kind::ComboBox, "纸张", "选择夹1.0", 10, 100, 200, 20,
     "默认纸\nA3纸(297x420毫米)\nA4纸(210x297毫米)\nA5纸(148x210毫米)"},
    {ui::Kind::ComboBox, "页号位置", "选择夹1.0", 10, 130, 200, 20, "无页号\n上左\n上中\n上右\n下左\n下中\n下右"},
    {ui::Kind::RadioButton, "纸张方向0", "选择夹1.0", 10, 160, 60, 20, "纵向"},
    {ui::Kind::RadioButton, "线型1", "选择夹1.0", 10, 190, 60, 20, nullptr},
    {ui::Kind::CheckListBox, "显示列表框", "选择夹1.1", 10, 10, 150, 100, "名称\n数量"},
};

// The fixture gives the tests a filled report list and a visible settings window. RunPreview takes
// the window as its argument and finds the list in the shared module context, so both must be in
// place before a run. The static helpers look windows up afresh on each call, because runs and
// closing create and remove them while a test goes on.
class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        list = new QTreeWidget;
        list->setObjectName("超级列表框_列表");
        ui::registerControl(list, ui::Kind::ReportList);
        ui::reportlist::setColumns(list, {{g("名称"), 120, Qt::AlignLeft}, {g("数量"), 80, Qt::AlignRight}});
        // Row i holds the text 事项i, the quantity i and the value i. The PDF test counts on there
        // being 20 rows.
        for (int i = 1; i <= 20; ++i) ui::reportlist::addRow(list, {g("事项") + std::to_string(i), std::to_string(i)}, i);
        // The context outlives a single test, so the list is pointed at anew and formula columns
        // left by an earlier test are dropped.
        module::context().PrintSourceList = list;
        module::context().FormulaColumnList.clear();
        settings = openSettings();
    }
    void TearDown() override {
        // The previews go first: the watch keeps the progress window while a visible window bears
        // the preview's title, so the wait below would otherwise run to its limit.
        closePreviews();
        // The watch ends the progress window; one left hidden by a run that
        // ended early is deleted here.
        testsupport::waitUntil([] { return !print::currentProgressWindow(); }, 500);
        delete print::currentProgressWindow();
        // The failure test sets a path that does not exist, and the setting does not belong to the
        // fixture, so it is reset here for the tests that follow.
        print::setTemplatePathForRuns("");
        // Any of these may be null, which delete accepts: one test deletes the settings window
        // itself and clears the pointer, and the tree is made in the failure test alone.
        delete settings;
        delete list;
        delete tree;
        testsupport::processEvents();
    }

    // Returns the window without storing it, so the caller owns it. SetUp keeps it in the fixture,
    // while a test that opens a second one has to delete that itself.
    QDialog* openSettings() {
        QDialog* w = ui::buildWindow("PrintSettingsDialog", 100, 100, 398, 412, "打印预览设置", kSettingsControls);
        auto* columns = findControl<QListWidget>(w, "显示列表框");
        for (int i = 0; i < columns->count(); ++i) columns->item(i)->setCheckState(Qt::Checked);
        findControl<QRadioButton>(w, "线型1")->setChecked(true);
        findControl<QRadioButton>(w, "纸张方向0")->setChecked(true);
        w->show();
        return w;
    }

    // The whole title must match, so the settings window "打印预览设置" is not found under "打印预览".
    // Hidden top-level widgets are in Qt's list too and are passed over.
    static std::vector<QWidget*> windowsTitled(const char* title) {
        std::vector<QWidget*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QString::fromUtf8(title)) found.push_back(w);
        return found;
    }
    // Null when no preview is visible. The cast passes over a plain dialog that carries the same
    // title, which one test opens on purpose.
    static QPrintPreviewDialog* openPreview() {
        for (QWidget* w : windowsTitled("打印预览"))
            if (auto* p = qobject_cast<QPrintPreviewDialog*>(w)) return p;
        return nullptr;
    }
    static void closePreviews() {
        for (QWidget* w : windowsTitled("打印预览")) w->close();
    }
    // The timer is a child of the progress window and dies with it, so the pointer must be fetched
    // again after waiting and checked for null.
    static QTimer* watchTimer() {
        QDialog* progress = print::currentProgressWindow();
        return progress ? progress->findChild<QTimer*>("时钟1") : nullptr;
    }
    // Waits up to two seconds for the progress window to go.
    static bool progressWindowGone() {
        // Looks for the widget by object name as well as through the current pointer, so a window
        // that was merely forgotten but not deleted still counts as present.
        return testsupport::waitUntil(
            [] {
                bool any = print::currentProgressWindow() != nullptr;
                for (QWidget* w : QApplication::allWidgets()) any |= w->objectName() == "PreviewProgressWindow";
                return !any;
            },
            2000);
    }

public:
    // Public because the failure cases reach these through a Preview&, and a derived test class
    // may use a base's protected members only through its own type.
    QTreeWidget* list = nullptr;
    QTreeWidget* tree = nullptr;  // a tree view as the printed list
    QDialog* settings = nullptr;
};

TEST_F(Preview, OpensThePreviewAndEndsTheProgressWindowOnceItIsClosed) {
    print::RunPreview(settings);

    QPrintPreviewDialog* preview = openPreview();
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->isModal());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(module::context().PreviewHandle, ui::handleOf(preview));

    QDialog* progress = print::currentProgressWindow();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->objectName(), "PreviewProgressWindow");
    // Hidden but still alive while the preview is open, since its timer is what notices that the
    // preview has closed.
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(progress->size(), QSize(260, 24));
    EXPECT_EQ(findControl<QLabel>(progress, "标签1")->text(), "正在生成预览，请稍等... ...");
    ASSERT_TRUE(watchTimer());
    EXPECT_TRUE(watchTimer()->isActive());
    EXPECT_EQ(watchTimer()->interval(), 200);

    // Closing does not end the progress window at once; that happens at a later tick of the 200 ms
    // timer, so the two-second wait leaves room for about ten ticks.
    preview->close();
    EXPECT_TRUE(progressWindowGone());
    EXPECT_EQ(module::context().PreviewHandle, 0);
}

// While the table is built and laid out the progress window shows with the
// busy pointer; a message of the layout (here the footer that is too long)
// sees both.
TEST_F(Preview, ProgressWindowAndBusyPointerWhileGenerating) {
    findControl<QLineEdit>(settings, "页脚")->setText(QString(40, 'f'));
    bool progressShown = false, busy = false;
    std::string text;
    // Called from inside RunPreview, the one moment when the test can look at the state in
    // mid-run. It writes to the test's locals by reference, so it must not be called after the
    // test has returned.
    ui::setMessageBoxRecorder([&](const ui::MessageBoxCall& call) {
        text = testsupport::u(call.text);
        QDialog* progress = print::currentProgressWindow();
        progressShown = progress && progress->isVisible();
        busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        return int(ui::kOk);
    });
    print::RunPreview(settings);
    testsupport::failOnUnexpectedMessageBoxes();
    EXPECT_EQ(text, "页脚长度超过了列宽，页脚将会打印不完全！");
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(openPreview());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The watch goes by the exact title and not by the kind of window: a plain dialog with the
// preview's title keeps the progress window, while one whose title merely begins the same way does
// not.
TEST_F(Preview, AnotherWindowTitledExactlyLikeThePreviewKeepsTheProgressWindow) {
    struct Case {
        const char* title;
        bool keepsIt;
    };
    for (const Case c : {Case{"打印预览", true}, Case{"打印预览设置", false}}) {
        SCOPED_TRACE(c.title);
        if (!settings) settings = openSettings();
        print::RunPreview(settings);
        ASSERT_TRUE(openPreview());
        auto other = std::make_unique<QDialog>();
        other->setWindowTitle(QString::fromUtf8(c.title));
        other->show();
        ASSERT_TRUE(watchTimer());
        int looks = 0;
        // Declared after the counter and so destroyed before it, which cuts the connection while
        // the variable it writes to still exists.
        const QObject counting;  // ends the count with this case
        QObject::connect(watchTimer(), &QTimer::timeout, &counting, [&looks] { ++looks; });
        openPreview()->close();
        // The watch ends the progress window at its next look; kept, it is
        // still there after two.
        if (c.keepsIt)
            testsupport::waitUntil([&] { return looks >= 2; });
        else
            testsupport::waitUntil([] { return print::currentProgressWindow() == nullptr; });
        EXPECT_EQ(print::currentProgressWindow() != nullptr, c.keepsIt);
        // With the last window of that title gone, the watch must end the progress window in the
        // first case too.
        other.reset();
        EXPECT_TRUE(progressWindowGone());
        delete settings;
        // Cleared so that the next case opens a new settings window and TearDown does not delete
        // this one twice.
        settings = nullptr;
    }
}

TEST_F(Preview, ARunWhileAPreviewIsOpenClosesItFirst) {
    print::RunPreview(settings);
    // A QPointer turns null when its object is deleted, so the check below is valid where a plain
    // pointer would dangle.
    QPointer<QPrintPreviewDialog> first = openPreview();
    ASSERT_TRUE(first);
    QDialog* progress = print::currentProgressWindow();

    QDialog* again = openSettings();
    print::RunPreview(again);
    testsupport::processEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(windowsTitled("打印预览").size(), 1u);
    EXPECT_EQ(print::currentProgressWindow(), progress);  // reused
    EXPECT_TRUE(watchTimer()->isActive());
    delete again;
}

TEST_F(Preview, SavesThePreviewAsPdf) {
    findControl<QLineEdit>(settings, "页脚")->setText("第一页|末页");
    findControl<QLineEdit>(settings, "行数")->setText("8");
    print::RunPreview(settings);
    QPrintPreviewDialog* preview = openPreview();
    ASSERT_TRUE(preview);
    QAction* save = preview->findChild<QAction*>("保存为PDF");
    ASSERT_TRUE(save);

    QTemporaryDir dir;
    const QString file = dir.filePath("report.pdf");
    // Queued before the trigger so that it runs when events are next handled, with the file dialog
    // already there. Emitting the signal stands in for the user choosing a file.
    QTimer::singleShot(0, [&] {
        if (auto* files = preview->findChild<QFileDialog*>("保存PDF文件")) emit files->fileSelected(file);
    });
    save->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(file); }));

    // 20 rows, 8 a page, with footers: pages of 8, 8 and 4 data rows.
    const report::Pagination pages = report::paginate(print::partsOf(print::currentProgressWindow())->source());
    // The pages are counted twice: here from the source that the progress window still holds, and
    // below from the saved file.
    EXPECT_EQ(pages.pages.size(), 3u);
    QProcess pdfinfo;
    pdfinfo.start("pdfinfo", {file});
    ASSERT_TRUE(pdfinfo.waitForFinished(30000));
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    // The word boundary stops a count such as 30 from passing as 3.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\b"))) << info.toStdString();
}

TEST_F(Preview, FailuresEndTheRunWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(Preview&)> setUp;
        const char *text, *caption;
        ui::Icon icon;
        bool progressWindowMade;
    };
    // The order matters: the first case expects no progress window, and one left over from the
    // second could make that check fail. The second case also has to put the report list back.
    const std::vector<Case> cases = {
        {"not a report list",
         [](Preview& t) {
             t.tree = new QTreeWidget;
             ui::registerControl(t.tree, ui::Kind::TreeView);
             module::context().PrintSourceList = t.tree;
         },
         "非报表型列表框，不能预览", "提示", ui::Icon::Information, false},
        {"template missing",
         [](Preview& t) {
             module::context().PrintSourceList = t.list;
             print::setTemplatePathForRuns("/nonexistent/report-template.json");
         },
         "找不到打印表格模板！", "错误", ui::Icon::Error, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp(*this);
        testsupport::MessageRecorder boxes;
        print::RunPreview(settings);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].caption, c.caption);
        EXPECT_EQ(boxes.boxes()[0].icon, c.icon);
        EXPECT_FALSE(openPreview());
        EXPECT_FALSE(settings->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        QDialog* progress = print::currentProgressWindow();
        EXPECT_EQ(progress != nullptr, c.progressWindowMade);
        if (progress) {
            EXPECT_FALSE(progress->isVisible());
        }
    }
}

TEST_F(Preview, CancelToTheFitQuestionReturnsToTheSettingsAndARetryReusesTheWindow) {
    // Elsewhere in these tests a pixel prints as 0.25 mm, so 780 pixels make 195 mm. Behind an 18
    // mm left margin that ends at 213 mm, past A4's 210 mm but well within A3 landscape's 420 mm.
    ui::reportlist::setColumns(list, {{g("名称"), 700, Qt::AlignLeft}, {g("数量"), 80, Qt::AlignRight}});
    // Moved off the first tab so that finding index 0 afterwards proves that the cancelled run
    // switched back.
    findControl<QTabWidget>(settings, "选择夹1")->setCurrentIndex(1);
    {
        testsupport::MessageRecorder boxes;
        boxes.answerNext(ui::kCancel);
        print::RunPreview(settings);
        ASSERT_EQ(boxes.takeTexts(),
                  std::vector<std::string>{"列宽超过了设定纸张的宽度，确定将进行缩放打印，取消重新设置合适的纸张！"});
    }
    EXPECT_FALSE(openPreview());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(findControl<QTabWidget>(settings, "选择夹1")->currentIndex(), 0);
    QDialog* progress = print::currentProgressWindow();
    ASSERT_TRUE(progress);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The user picks A3 landscape and tries again: no question, a preview.
    findControl<QComboBox>(settings, "纸张")->setCurrentIndex(1);
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so that is switched off
    // first. These controls have no landscape button; leaving 纸张方向0 unchecked gives orientation 1.
    findControl<QRadioButton>(settings, "纸张方向0")->setAutoExclusive(false);
    findControl<QRadioButton>(settings, "纸张方向0")->setChecked(false);
    print::RunPreview(settings);
    EXPECT_TRUE(openPreview());
    EXPECT_EQ(print::currentProgressWindow(), progress);
    const report::PageSetup setup = print::partsOf(progress)->source().pageSetup();
    EXPECT_EQ(setup.paper, 1);
    EXPECT_EQ(setup.orientation, 1);
    // Unscaled, and read from the reused window, so the source there is that of the second run.
    EXPECT_EQ(setup.scale, 100);
}

}  // namespace
