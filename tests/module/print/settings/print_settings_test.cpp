// The PrintSettingsDialog opened directly over a report list of its own,
// driven by its control names, with the settings store in a temporary config
// folder. The preview run is replaced by a recorder of its input.
#include "platform/report/report.h"
#include "tests/module/print/settings/fixture.h"

#include <QPointer>
#include <QTest>

using namespace printtest;
using testsupport::findControl;
using testsupport::g;
using testsupport::u;

namespace {

// ---------------------------------------------------------------- the window at design

TEST_F(PrintSettings, OpensWithEveryControlInItsDesignState) {
    open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->objectName().toStdString(), "PrintSettingsDialog");
    EXPECT_EQ(dialog->windowTitle().toStdString(), "打印预览设置");
    // QWidget::size() leaves out the window frame, so the frame constants come off the outer 398
    // by 412 before the comparison.
    EXPECT_EQ(dialog->size(), QSize(398 - ui::kFrameWidth, 412 - ui::kFrameHeight));
    // Every control below the tabs shows whole.
    for (QWidget* child : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) {
            // A child's geometry() is relative to its parent. The search therefore stops at direct
            // children, whose coordinates are those of dialog->rect(); a control on a tab page
            // would be measured from its page instead. Child windows are skipped because their
            // geometry is in screen coordinates.
            EXPECT_TRUE(dialog->rect().contains(child->geometry())) << child->objectName().toStdString();
        }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), source.get()) << "a child window of the list's window, not blocked by it";

    auto* tabs = c<QTabWidget>("选择夹1");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->geometry(), QRect(5, 7, 380, 305));
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "基本设置");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "行列设置");
    EXPECT_EQ(tabs->tabText(2).toStdString(), "统计/颜色");
    EXPECT_EQ(tabs->currentIndex(), 0);

    // Captions, and the tab each control sits on.
    struct Caption {
        const char* name;
        const char* text;
        int tab;  // -1 = below the tabs
    } captions[] = {
        {"字体", "标题字体", 0},         {"分组框2", "纸张设置:", 0},     {"纸张方向0", "纵向", 0},
        {"纸张方向1", "横向", 0},        {"分组框1", "线条类别:", 0},     {"居中打印", "居中打印", 0},
        {"分组框5", "打印列", 1},        {"打印列全选", "全选", 1},       {"序号", "增加序号列", 1},
        {"分组框6", "自定义列", 1},      {"添加", "添加", 1},             {"列千分符选择框", "千分位分隔", 1},
        {"分组框3", "合计/统计行", 2},   {"不打合计", "不打印", 2},       {"打合计", "打印合计", 2},
        {"打统计", "打印统计", 2},       {"统计列全选", "全选", 2},       {"统计千分符选择框", "千分位分隔", 2},
        {"分组框4", "背景颜色设置", 2},  {"自配色", "自带配色", 2},       {"标题颜色", "标题行颜色:", 2},
        {"奇行色", "奇数行颜色:", 2},    {"偶行色", "偶数行颜色:", 2},    {"标题颜色1", "标题行颜色:", 2},
        {"奇列色", "奇数列颜色:", 2},    {"偶列色", "偶数列颜色:", 2},    {"保存配置", "保存配置", -1},
        {"打印预览", "打印预览", -1},    {"取消", "取消", -1},
    };
    for (const Caption& cap : captions) {
        QWidget* w = c(cap.name);
        if (!w) continue;
        EXPECT_EQ(u(ui::text(w)), cap.text) << cap.name;
        // For -1 the page stays null and the control must lie outside the whole tab widget, not
        // just off one page. isAncestorOf() looks through nested parents, so a control inside a
        // group box still counts as being on its tab.
        QWidget* page = cap.tab < 0 ? nullptr : tabs->widget(cap.tab);
        if (page) {
            EXPECT_TRUE(page->isAncestorOf(w)) << cap.name << " is not on tab " << cap.tab;
        } else {
            EXPECT_FALSE(tabs->isAncestorOf(w)) << cap.name;
        }
    }
    // The hints beside the boxes.
    std::vector<std::string> labels;
    // Unlike the search for direct children above, this one is recursive and also reaches the
    // labels on the tab pages, hidden pages included.
    for (QLabel* label : dialog->findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
    for (const char* hint : {"(空为自动分页)", "(可为空)", "( -3至3 )", "提示:右键选择进行修改、删除操作。",
                             "----- 自定义行 -----", "------ 自定义列 ------"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), hint), labels.end()) << hint;
    bool barHint = false;
    for (const std::string& label : labels) barHint = barHint || label.find("|") != std::string::npos;
    EXPECT_TRUE(barHint) << "no label tells that the parts are separated by |";

    // Design values and states.
    for (const char* box : {"标题", "页眉", "页脚", "备注", "行数"}) EXPECT_EQ(text(box), "") << box;
    EXPECT_EQ(text("字体大小"), "30");
    EXPECT_EQ(text("新增列保留位数"), "2");
    EXPECT_EQ(text("统计行保留位数"), "2");
    for (const char* box : {"行数", "字体大小", "新增列保留位数", "统计行保留位数"})
        EXPECT_EQ(c<QLineEdit>(box)->maxLength(), 2) << box;
    // An index of -1 means no entry is chosen, which differs from index 0, the real entries "默认纸"
    // and "无页号". A stored set with the value missing gives 0, so the two states can be told apart.
    EXPECT_EQ(c<QComboBox>("纸张")->currentIndex(), -1);
    EXPECT_EQ(c<QComboBox>("页号位置")->currentIndex(), -1);
    for (const char* on : {"线型1", "不打合计", "保存配置"}) EXPECT_TRUE(checked(on)) << on;
    // Both orientation buttons start off. That is possible only until a set has been saved and
    // loaded again, because loading checks one of the two.
    for (const char* off : {"纸张方向0", "纸张方向1", "类别2", "线型3", "线型4", "居中打印", "打印列全选", "序号",
                            "列千分符选择框", "打合计", "打统计", "统计列全选", "统计千分符选择框", "默认色",
                            "自配色", "自定义行", "自定义列"})
        EXPECT_FALSE(checked(off)) << off;
    for (const char* off : {"标题颜色", "奇行色", "偶行色", "标题颜色1", "奇列色", "偶列色", "统计列表框",
                            "统计列全选", "统计行保留位数"})
        EXPECT_FALSE(enabled(off)) << off;

    auto items = [](QComboBox* box) {
        std::vector<std::string> texts;
        for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i).toStdString());
        return texts;
    };
    EXPECT_EQ(items(c<QComboBox>("纸张")),
              (std::vector<std::string>{"默认纸", "A3纸(297x420毫米)", "A4纸(210x297毫米)", "A5纸(148x210毫米)",
                                        "B4纸(250x354毫米)", "B5纸(182x257毫米)", "四开(215x275毫米)",
                                        "十六开(146x215毫米)", "三十二开(97x151毫米)"}));
    EXPECT_EQ(items(c<QComboBox>("页号位置")),
              (std::vector<std::string>{"无页号", "上左", "上中", "上右", "下左", "下中", "下右"}));

    // The four line styles each show a picture of their own.
    std::vector<QImage> pictures;
    for (const char* style : {"线型1", "类别2", "线型3", "线型4"}) {
        auto* button = c<QRadioButton>(style);
        ASSERT_TRUE(button);
        ASSERT_FALSE(button->icon().isNull()) << style;
        // Rendering at the button's own icon size turns the icon into pixels. QImage compares by
        // content, so two styles drawn alike would be caught even if they were separate icon
        // objects.
        pictures.push_back(button->icon().pixmap(button->iconSize()).toImage());
    }
    // Starting j at i + 1 compares each pair once: four styles give six comparisons, and no
    // picture is compared with itself.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;

    // The columns of the list, unchecked; the statistics and formula lists empty.
    EXPECT_EQ(itemTexts(printColumns()), (std::vector<std::string>{"日期", "标题", "数量", "单价"}));
    EXPECT_TRUE(itemTexts(printColumns(), true).empty());
    EXPECT_EQ(statistics()->count(), 0);
    auto* formulas = c<QTreeWidget>("自定义列表框");
    EXPECT_EQ(ui::reportlist::rowCount(formulas), 0);
    EXPECT_EQ(u(ui::reportlist::columnTitle(formulas, 0)), "列名");
    EXPECT_EQ(u(ui::reportlist::columnTitle(formulas, 1)), "公式");

    EXPECT_TRUE(dialog->findChild<QFontDialog*>("选择字体对话框"));
    // The title font keeps the name "宋体" even where another installed face stands in for it; the
    // font dialog test checks that face separately.
    EXPECT_EQ(print::titleFont(dialog).family().toStdString(), "宋体");
    EXPECT_EQ(dialog->focusWidget(), c("标题"));
    EXPECT_TRUE(messages.boxes().empty());
}

// ---------------------------------------------------------------- stored settings

// Every stored value, written by one preview and shown by the next opening.
TEST_F(PrintSettings, StoredValuesComeBackAtTheNextOpening) {
    // The cases reach both ends of the two lists: paper 0 and 8 of nine entries, page number 0 and
    // 6 of seven. The six colours differ from one another in the cases with a scheme, so values
    // swapped between two pickers would show. Empty strings check that an empty box is stored and
    // comes back empty rather than as the design value, for example font size "" and not "30".
    struct Settings {
        const char* name;
        std::string title, header, footer, remark;
        int pageNumber, paper;
        std::string fontSize, rows;
        bool sequence, centred, portrait;
        const char* scheme;  // the colour-scheme box checked, nullptr = none
        int colours[6];      // 标题颜色 奇行色 偶行色 标题颜色1 奇列色 偶列色
    } cases[] = {
        {"row colours", "二〇〇六年日程", "左|中|右", "第一部分|第二部分", "备注：内部资料", 5, 2, "12", "20", true,
         true, true, "自定义行", {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xABCDEF, 0x000001}},
        {"column colours", "T", "", "", "", 0, 8, "", "", false, false, false, "自定义列",
         {0xFFFFFF, 0, 0x808080, 0x010203, 0x0A0B0C, 0xFEDCBA}},
        {"default colours", "", "甲", "乙", "", 6, 0, "9", "1", true, false, true, "默认色", {1, 2, 3, 4, 5, 6}},
        {"built-in colours", "", "", "", "", 3, 5, "30", "", false, true, false, "自配色", {6, 5, 4, 3, 2, 1}},
        {"no colour scheme", "", "", "", "", 1, 1, "", "", false, false, true, nullptr, {0, 0, 0, 0, 0, 0}},
    };
    // The order matters: entries 0 to 2 belong to 自定义行 and 3 to 5 to 自定义列. The colours of a case,
    // the stored names further down and the i < 3 test all rely on the same index.
    const char* pickers[6] = {"标题颜色", "奇行色", "偶行色", "标题颜色1", "奇列色", "偶列色"};
    // The store is not cleared between cases, so from the second pass on the window opens with the
    // values of the case before. Every setting in the struct has to be set here, empty ones too,
    // or an old value would be saved again and fail the case.
    for (const Settings& s : cases) {
        SCOPED_TRACE(s.name);
        open();
        setText("标题", s.title);
        setText("页眉", s.header);
        setText("页脚", s.footer);
        setText("备注", s.remark);
        c<QComboBox>("页号位置")->setCurrentIndex(s.pageNumber);
        c<QComboBox>("纸张")->setCurrentIndex(s.paper);
        setText("字体大小", s.fontSize);
        setText("行数", s.rows);
        c<QCheckBox>("序号")->setChecked(s.sequence);
        c<QCheckBox>("居中打印")->setChecked(s.centred);
        c<QRadioButton>(s.portrait ? "纸张方向0" : "纸张方向1")->setChecked(true);
        // Clicking a checked scheme box unchecks it and leaves the group empty, which is the only
        // way to reach the case whose scheme is nullptr after "自配色" was stored.
        for (const char* scheme : {"默认色", "自配色", "自定义行", "自定义列"})
            if (checked(scheme)) click(scheme);  // the stored scheme of the case before
        if (s.scheme) click(s.scheme);
        // The colours are set whatever the scheme, also on disabled pickers, since all six are
        // expected to be stored and restored regardless of which scheme is in use.
        for (int i = 0; i < 6; ++i) c<ui::ColourPicker>(pickers[i])->setColorRef(s.colours[i]);
        // Without a ticked print column the request ends in an error message and no hand-over
        // takes place.
        check(printColumns(), "标题");
        preview();
        ASSERT_EQ(handOvers.size(), 1u);
        handOvers.clear();
        EXPECT_TRUE(messages.boxes().empty());

        // As stored: types and forms.
        EXPECT_EQ(stored("ID"), registry::Value(std::int32_t(1)));
        EXPECT_EQ(stored("标题"), registry::Value(g(s.title)));
        EXPECT_EQ(stored("页号位置"), registry::Value(std::int32_t(s.pageNumber)));
        EXPECT_EQ(stored("纸张"), registry::Value(std::int32_t(s.paper)));
        EXPECT_EQ(stored("每页行数"), registry::Value(g(s.rows)));
        EXPECT_EQ(storedText("增加序号"), s.sequence ? "真" : "假");
        EXPECT_EQ(storedText("居中打印"), s.centred ? "真" : "假");
        EXPECT_EQ(stored("纸张方向"), registry::Value(std::int32_t(s.portrait ? 0 : 1)));
        for (const char* scheme : {"默认色", "自配色", "自定义行", "自定义列"})
            EXPECT_EQ(storedText(scheme), s.scheme && std::string(s.scheme) == scheme ? "真" : "假") << scheme;
        // The stored names differ from the control names and pair up by index: 标题颜色 is stored as
        // 行标 and 标题颜色1 as 列标.
        const char* colourNames[6] = {"行标", "奇行", "偶行", "列标", "奇列", "偶列"};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(stored(colourNames[i]), registry::Value(std::int32_t(s.colours[i]))) << colourNames[i];

        // The window has to go before the next opening, so that what is shown afterwards can come
        // only from the store and not from controls still holding the input.
        delete dialog;
        open();
        EXPECT_EQ(text("标题"), s.title);
        EXPECT_EQ(text("页眉"), s.header);
        EXPECT_EQ(text("页脚"), s.footer);
        EXPECT_EQ(text("备注"), s.remark);
        EXPECT_EQ(c<QComboBox>("页号位置")->currentIndex(), s.pageNumber);
        EXPECT_EQ(c<QComboBox>("纸张")->currentIndex(), s.paper);
        EXPECT_EQ(text("字体大小"), s.fontSize);
        EXPECT_EQ(text("行数"), s.rows);
        EXPECT_EQ(checked("序号"), s.sequence);
        EXPECT_EQ(checked("居中打印"), s.centred);
        EXPECT_EQ(checked("纸张方向0"), s.portrait);
        EXPECT_EQ(checked("纸张方向1"), !s.portrait);
        for (const char* scheme : {"默认色", "自配色", "自定义行", "自定义列"})
            EXPECT_EQ(checked(scheme), s.scheme && std::string(s.scheme) == scheme) << scheme;
        const bool rows = s.scheme && std::string(s.scheme) == "自定义行";
        const bool columns = s.scheme && std::string(s.scheme) == "自定义列";
        // The colours come back in all cases, but a picker is enabled only when its own group's
        // scheme is checked. With "自定义列" pickers 3 to 5 are enabled and 0 to 2 are not; with "默认色"
        // all six are disabled.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(c<ui::ColourPicker>(pickers[i])->colorRef(), s.colours[i]) << pickers[i];
            EXPECT_EQ(enabled(pickers[i]), i < 3 ? rows : columns) << pickers[i];
        }
        // The ticked print column is remembered too; the decimals are not.
        EXPECT_EQ(itemTexts(printColumns(), true), std::vector<std::string>{"标题"});
        EXPECT_EQ(text("新增列保留位数"), "2");
        delete dialog;
    }
}

// "保存配置" unchecked writes only "ID" = 0: the values stay in the file but
// the next opening starts from the design state.
TEST_F(PrintSettings, PreviewWithoutSaveMarksTheStoredSetUnused) {
    // The first round saves a set with 保存配置 in its design state, checked. The second changes the
    // title and unchecks the box, so an unwanted write would show as "不保存的标题" in the store.
    open();
    setText("标题", "保存过的标题");
    c<QComboBox>("纸张")->setCurrentIndex(3);
    check(printColumns(), "日期");
    preview();
    delete dialog;

    open();
    EXPECT_EQ(text("标题"), "保存过的标题");
    setText("标题", "不保存的标题");
    c<QCheckBox>("保存配置")->setChecked(false);
    check(printColumns(), "日期");
    preview();
    // The recorder is not cleared between the rounds, so two entries mean that the preview went
    // ahead without saving as well.
    EXPECT_EQ(handOvers.size(), 2u);
    EXPECT_EQ(storedInteger("ID"), 0);
    EXPECT_EQ(storedText("标题"), "保存过的标题");
    EXPECT_EQ(storedInteger("纸张"), 3);
    delete dialog;

    open();
    EXPECT_EQ(text("标题"), "");
    EXPECT_EQ(c<QComboBox>("纸张")->currentIndex(), -1);
    EXPECT_EQ(text("字体大小"), "30");
    // Neither orientation checked proves that the stored set was not loaded at all: a loaded set
    // with its orientation missing would check 纸张方向0.
    EXPECT_FALSE(checked("纸张方向0"));
    EXPECT_FALSE(checked("纸张方向1"));
}

// The design state has no orientation chosen, and saving it does not preserve that. The value 1 is
// written, so the next opening shows 横向 checked although the user never picked it.
TEST_F(PrintSettings, NeitherOrientationIsSavedAsLandscape) {
    open();
    check(printColumns(), "日期");
    preview();
    EXPECT_EQ(stored("纸张方向"), registry::Value(std::int32_t(1)));
    delete dialog;
    open();
    EXPECT_TRUE(checked("纸张方向1"));
    EXPECT_FALSE(checked("纸张方向0"));
}

// "ID" 1 with values missing, or stored in a form that cannot be applied:
// each reads as the missing value (0, empty, unchecked, black).
TEST_F(PrintSettings, MissingOrUnusableValuesReadAsTheMissingDefault) {
    // "Wrong types" stores numbers where text is read and the reverse: paper as the text "3" must
    // give index 0, not 3. "Out of range" sits close to the limits: paper 9 is one past the last
    // index 8, and 0x1000000 is one past the largest 24-bit colour. Font size "123" is longer than
    // the two characters the box takes and must read as empty, not be cut to "12". "真 " with its
    // trailing space is not "真".
    struct Case {
        const char* name;
        std::vector<registry::NamedValue> values;  // besides "ID" = 1
    } cases[] = {
        {"all missing", {}},
        {"wrong types",
         {{g("标题"), std::int32_t(7)}, {g("页眉"), std::int32_t(7)}, {g("纸张"), g("3")}, {g("页号位置"), g("x")},
          {g("字体大小"), std::int32_t(12)}, {g("居中打印"), std::int32_t(1)}, {g("行标"), g("255")},
          {g("纸张方向"), g("1")}, {g("自定义行"), std::int32_t(1)}}},
        {"out of range",
         {{g("纸张"), std::int32_t(9)}, {g("页号位置"), std::int32_t(-2)}, {g("行标"), std::int32_t(-1)},
          {g("奇行"), std::int32_t(0x1000000)}, {g("字体大小"), g("123")}, {g("每页行数"), g("1000")},
          {g("增加序号"), g("true")}, {g("自配色"), g("真 ")}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Removing the file first keeps the values of one case from filling the gaps of the next.
        QFile::remove(QString::fromStdString(registry::hivePath()));
        std::vector<registry::NamedValue> values = k.values;
        // "ID" = 1 is what makes the dialog load the set. Without it the window would show its
        // design state, and the expected empty font size and index 0 below would be "30" and -1
        // instead.
        values.push_back({"ID", std::int32_t(1)});
        ASSERT_TRUE(registry::write(kKey, values));
        open();
        for (const char* box : {"标题", "页眉", "页脚", "备注", "字体大小", "行数"}) EXPECT_EQ(text(box), "") << box;
        EXPECT_EQ(c<QComboBox>("纸张")->currentIndex(), 0);
        EXPECT_EQ(c<QComboBox>("页号位置")->currentIndex(), 0);
        EXPECT_TRUE(checked("纸张方向0"));
        for (const char* off : {"序号", "居中打印", "默认色", "自配色", "自定义行", "自定义列"})
            EXPECT_FALSE(checked(off)) << off;
        for (const char* picker : {"标题颜色", "奇行色", "偶行色", "标题颜色1", "奇列色", "偶列色"}) {
            EXPECT_EQ(c<ui::ColourPicker>(picker)->colorRef(), 0) << picker;
            EXPECT_FALSE(enabled(picker)) << picker;
        }
        // Unusable single values are replaced silently; only a store that cannot be read as a
        // whole produces a message.
        EXPECT_TRUE(messages.boxes().empty());
        delete dialog;
    }
}

// A hive that cannot be read: the dialog starts from its design state, the
// user is told, and the next save does not overwrite the broken file.
TEST_F(PrintSettings, ABrokenHiveGivesTheDesignStateAndIsKept) {
    const QString hive = QString::fromStdString(registry::hivePath());
    // No preview has saved anything yet, so the folder of the store may not exist, and QFile does
    // not create missing folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(hive).path()));
    QFile file(hive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x01\x02 not a hive [[[\n\"ID\"=dword:zz\n");
    file.close();
    open();
    EXPECT_EQ(text("字体大小"), "30");
    EXPECT_EQ(c<QComboBox>("纸张")->currentIndex(), -1);
    EXPECT_GE(messages.boxes().size(), 1u) << "the user is told";
    messages.clear();
    setText("标题", "新标题");
    check(printColumns(), "日期");
    preview();
    // Reading the new title back shows that the save produced a readable store at the usual path,
    // even though that path held the broken file at opening.
    EXPECT_EQ(storedText("标题"), "新标题");
    bool kept = false;
    // The name of the kept copy is left open: it is enough that some other file in the same folder
    // contains the marker text written above. The store itself is excluded by its path, so a save
    // that merely left the old bytes in place would not pass.
    for (const QFileInfo& info : QDir(QFileInfo(hive).path()).entryInfoList(QDir::Files)) {
        QFile side(info.filePath());
        if (info.filePath() != hive && side.open(QIODevice::ReadOnly) && side.readAll().contains("not a hive")) kept = true;
    }
    EXPECT_TRUE(kept) << "the broken hive is kept aside";
}

// ---------------------------------------------------------------- the preview request

TEST_F(PrintSettings, PreviewRequestChecksInOrder) {
    // Refusals with the Information icon come before the save and leave the store untouched; the
    // two with the Error icon come after it, so their cases expect saved to be true. "Summary -4"
    // also has a formula value of 9, out of range as well, and one message about the summary shows
    // that it is checked first and ends the request. Those two summary cases choose 打统计 because
    // the box is disabled otherwise and could not take the focus.
    struct Case {
        const char* name;
        std::string summaryDecimals, formulaDecimals, header, footer;
        bool printColumn = true;   // check one print column
        bool statisticsRow = false;
        bool statisticsColumn = false;
        // The refusal, empty when the request passes.
        std::string text;
        // The members from here on have defaults, so a refusal case may end its list after the
        // focus and then means "not saved, font size 30". Cases that pass spell out saved, and the
        // order of the members must stay as it is, since the lists are matched by position.
        ui::Icon icon = ui::Icon::Information;
        std::string caption;
        int tab = 0;
        const char* focus = nullptr;
        bool saved = false;  // the save happened
        std::string fontSize = "30";
    } cases[] = {
        {"all fine", "2", "2", "", "", true, false, false, "", ui::Icon::None, "", 0, nullptr, true},
        {"decimals -3 and 3", "-3", "3", "", "", true, false, false, "", ui::Icon::None, "", 0, nullptr, true},
        {"decimals empty", "", "", "", "", true, false, false, "", ui::Icon::None, "", 0, nullptr, true},
        {"decimals not a number", "ab", "-x", "", "", true, false, false, "", ui::Icon::None, "", 0, nullptr, true},
        {"summary 4", "4", "2", "", "", true, true, false, "统计行保留位数的设置范围为-3到3之间！",
         ui::Icon::Information, "提示", 2, "统计行保留位数"},
        {"summary -4", "-4", "9", "", "", true, true, false, "统计行保留位数的设置范围为-3到3之间！",
         ui::Icon::Information, "提示", 2, "统计行保留位数"},
        {"formula 4", "3", "4", "", "", true, false, false, "新增列保留位数的设置范围为-3到3之间！",
         ui::Icon::Information, "提示", 1, "新增列保留位数"},
        {"formula -4", "", "-4", "", "", true, false, false, "新增列保留位数的设置范围为-3到3之间！",
         ui::Icon::Information, "提示", 1, "新增列保留位数"},
        {"header of three parts", "", "", "左|中|右", "a|b|c", true, false, false, "", ui::Icon::None, "", 0,
         nullptr, true},
        {"header of four parts", "", "", "甲|乙|丙|丁", "", true, false, false, "页眉中设置的“|”不能多于3个！",
         ui::Icon::Information, "提示", 0, "页眉"},
        {"footer of four parts", "", "", "", "|||", true, false, false, "页脚中设置的“|”不能多于3个！",
         ui::Icon::Information, "提示", 0, "页脚"},
        // A character whose second byte is the byte of "|" is no separator.
        {"characters that hold the bar byte", "", "", "縷縷縷縷", "纜|纜|纜", true, false, false, "",
         ui::Icon::None, "", 0, nullptr, true},
        {"no print column", "", "", "", "", false, false, false, "没有选择要进行打印的列！", ui::Icon::Error, "错误",
         1, nullptr, true},
        {"statistics row without a column", "", "", "", "", true, true, false, "没有选择要进行统计的列！",
         ui::Icon::Error, "错误", 2, nullptr, true},
        {"statistics row with a column", "", "", "", "", true, true, true, "", ui::Icon::None, "", 0, nullptr, true},
        // A font size must give rows a height; empty takes the list's size.
        {"font size 0", "", "", "", "", true, false, false, "字体大小应为大于0的数字，或者留空！", ui::Icon::Information,
         "提示", 0, "字体大小", false, "0"},
        {"font size -5", "", "", "", "", true, false, false, "字体大小应为大于0的数字，或者留空！", ui::Icon::Information,
         "提示", 0, "字体大小", false, "-5"},
        {"font size abc", "", "", "", "", true, false, false, "字体大小应为大于0的数字，或者留空！", ui::Icon::Information,
         "提示", 0, "字体大小", false, "ab"},
        {"font size empty", "", "", "", "", true, false, false, "", ui::Icon::None, "", 0, nullptr, true, ""},
        {"font size 1", "", "", "", "", true, false, false, "", ui::Icon::None, "", 0, nullptr, true, "1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Starting without a store means the title read at the end can only have been written by
        // the current case.
        QFile::remove(QString::fromStdString(registry::hivePath()));
        open();
        setText("统计行保留位数", k.summaryDecimals);
        setText("新增列保留位数", k.formulaDecimals);
        setText("页眉", k.header);
        setText("页脚", k.footer);
        // The case name serves as the title and so as a mark of the save: found in the store
        // afterwards it proves that this case saved, while an empty result proves that it was
        // refused before that.
        setText("标题", k.name);
        setText("字体大小", k.fontSize);
        if (k.printColumn) check(printColumns(), "数量");
        if (k.statisticsRow) click("打统计");
        // The order of these steps matters. The statistics list is built from the ticked print
        // columns, so the column has to be ticked first, and a rebuild drops earlier statistics
        // ticks, so "数量" can be ticked there only after the switch.
        c<QTabWidget>("选择夹1")->setCurrentIndex(2);  // rebuilds the statistics list
        if (k.statisticsColumn) check(statistics(), "数量");
        // Going back to the first tab with the focus in 标题 gives each case the same start, so that
        // a different tab or focus afterwards is the work of the refusal.
        c<QTabWidget>("选择夹1")->setCurrentIndex(0);
        c("标题")->setFocus();
        preview();

        const auto boxes = messages.take();
        if (k.text.empty()) {
            EXPECT_TRUE(boxes.empty());
            ASSERT_EQ(handOvers.size(), 1u);
            EXPECT_EQ(handOvers[0].dialog, dialog);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, k.text);
            EXPECT_EQ(boxes[0].icon, k.icon);
            EXPECT_EQ(boxes[0].caption, k.caption);
            // A refusal brings up the tab with the control to correct, for example tab 2 for
            // 统计行保留位数, although the request was made from tab 0.
            EXPECT_EQ(tab(), k.tab);
            if (k.focus) {
                EXPECT_EQ(dialog->focusWidget(), c(k.focus));
            }
            EXPECT_TRUE(handOvers.empty());
            EXPECT_TRUE(dialog->isVisible()) << "the window stays open with the input";
            EXPECT_EQ(text("页眉"), k.header);
        }
        EXPECT_EQ(storedText("标题"), k.saved ? std::string(k.name) : std::string());
        handOvers.clear();
        delete dialog;
    }
}

TEST_F(PrintSettings, HandOverGetsTheDialogTheSourceAndTheFormulaColumns) {
    open();
    check(printColumns(), "数量");
    check(printColumns(), "单价");
    // This has to follow open(), because opening empties the list. No row is added to 自定义列表框, so
    // the formula columns expected in the hand-over come from this shared list and not from the
    // widget.
    module::context().FormulaColumnList = {{g("金额"), g("[数量]*[单价]")}};  // as the formula dialog adds it
    preview();
    ASSERT_EQ(handOvers.size(), 1u);
    EXPECT_EQ(handOvers[0].dialog, dialog);
    EXPECT_EQ(handOvers[0].source, sourceList);
    EXPECT_EQ(handOvers[0].checkedPrintColumns, (std::vector<std::string>{"数量", "单价"}));
    EXPECT_EQ(handOvers[0].formulaColumns, (std::vector<module::FormulaColumn>{{g("金额"), g("[数量]*[单价]")}}));
}

TEST_F(PrintSettings, CancelClosesWithoutSaving) {
    open();
    setText("标题", "不要保存");
    // The QPointer becomes null when the window is destroyed, which makes it possible to check for
    // destruction without touching a dead object. Events are processed after the click so that a
    // deferred deletion can take place.
    QPointer<QDialog> window = dialog;
    click("取消");
    testsupport::processEvents();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(print::settingsDialog(), nullptr);
    // The file must not exist at all, which also shows that merely opening the window writes
    // nothing.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(registry::hivePath())));
    EXPECT_TRUE(handOvers.empty());
}

// ---------------------------------------------------------------- rules

TEST_F(PrintSettings, ColourSchemeBoxesActLikeARadioGroupThatMayBeEmpty) {
    // Each case starts from a fresh window and clicks its boxes in order. At most one box ends up
    // checked: "自定义列" then "自定义行" leaves only the second, while clicking the same box twice leaves
    // none and disables both picker groups.
    struct Case {
        std::vector<const char*> clicks;
        std::vector<const char*> checkedBoxes;
        bool rowPickers, columnPickers;
    } cases[] = {
        {{"默认色"}, {"默认色"}, false, false},
        {{"自配色"}, {"自配色"}, false, false},
        {{"自定义行"}, {"自定义行"}, true, false},
        {{"自定义列"}, {"自定义列"}, false, true},
        {{"自定义列", "自定义行"}, {"自定义行"}, true, false},  // the enabled pickers move to the row group
        {{"自定义行", "自定义列"}, {"自定义列"}, false, true},
        {{"自定义行", "自定义行"}, {}, false, false},
        {{"自定义列", "自定义列"}, {}, false, false},
        {{"自定义行", "默认色"}, {"默认色"}, false, false},
        {{"自定义列", "自配色"}, {"自配色"}, false, false},
        {{"默认色", "自配色"}, {"自配色"}, false, false},
        {{"自配色", "自定义行"}, {"自定义行"}, true, false},
        {{"默认色", "默认色"}, {}, false, false},  // unchecking 默认色 changes nothing else
        {{"自配色", "自配色"}, {}, false, false},
    };
    for (const Case& k : cases) {
        std::string name;
        for (const char* step : k.clicks) name += std::string(step) + " ";
        SCOPED_TRACE(name);
        open();
        for (const char* step : k.clicks) click(step);
        for (const char* box : {"默认色", "自配色", "自定义行", "自定义列"}) {
            // The names are compared as std::string because comparing two const char* would
            // compare addresses, and equal literals need not share one.
            const bool expected = std::find_if(k.checkedBoxes.begin(), k.checkedBoxes.end(), [&](const char* b) {
                                      return std::string(b) == box;
                                  }) != k.checkedBoxes.end();
            EXPECT_EQ(checked(box), expected) << box;
        }
        for (const char* picker : {"标题颜色", "奇行色", "偶行色"}) EXPECT_EQ(enabled(picker), k.rowPickers) << picker;
        for (const char* picker : {"标题颜色1", "奇列色", "偶列色"}) EXPECT_EQ(enabled(picker), k.columnPickers) << picker;
        delete dialog;
    }
}

TEST_F(PrintSettings, SummaryModeEnablesTheStatisticsControls) {
    open();
    // 打统计 appears twice so that enabling is also checked after the controls have been disabled
    // again. Only the first entry spells out std::pair; the element type of the list is deduced
    // from it.
    for (auto [mode, on] : {std::pair{"打统计", true}, {"打合计", false}, {"打统计", true}, {"不打合计", false}}) {
        click(mode);
        for (const char* name : {"统计列表框", "统计列全选", "统计行保留位数"}) EXPECT_EQ(enabled(name), on) << mode << name;
    }
}

TEST_F(PrintSettings, SelectAllsSetEveryEntry) {
    open();
    // One column is ticked beforehand to tell "set every entry" from "invert every entry": an
    // inversion would leave 标题 unticked.
    check(printColumns(), "标题");
    click("打印列全选");
    EXPECT_EQ(itemTexts(printColumns(), true), (std::vector<std::string>{"日期", "标题", "数量", "单价"}));
    // The statistics list follows the select-all at once, with no change of tab, and its new
    // entries start unticked.
    EXPECT_EQ(itemTexts(statistics()), (std::vector<std::string>{"日期", "标题", "数量", "单价"}));
    EXPECT_TRUE(itemTexts(statistics(), true).empty());

    // 统计列全选 is disabled until 打统计 is chosen, and a disabled box does not react to clicks.
    click("打统计");
    click("统计列全选");
    EXPECT_EQ(itemTexts(statistics(), true).size(), 4u);
    click("统计列全选");
    EXPECT_TRUE(itemTexts(statistics(), true).empty());

    click("打印列全选");  // off: nothing printed, nothing to count
    EXPECT_TRUE(itemTexts(printColumns(), true).empty());
    EXPECT_EQ(statistics()->count(), 0);
}

TEST_F(PrintSettings, StatisticsListIsRebuiltOnItsTab) {
    open();
    auto* tabs = c<QTabWidget>("选择夹1");
    check(printColumns(), "标题");
    check(printColumns(), "单价");
    auto* formulas = c<QTreeWidget>("自定义列表框");
    // The row goes into the list widget only, not into the shared FormulaColumnList, so the name
    // "金额" expected below must be read from the widget. Formula names follow the ticked print
    // columns.
    ui::reportlist::addRow(formulas, {g("金额"), g("[单价]*2")}, 0);
    tabs->setCurrentIndex(2);
    EXPECT_EQ(itemTexts(statistics()), (std::vector<std::string>{"标题", "单价", "金额"}));
    check(statistics(), "单价");
    // QTabWidget reports a change only when the index really differs, so the test has to leave the
    // tab and return to trigger a second rebuild.
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(2);
    EXPECT_EQ(itemTexts(statistics()), (std::vector<std::string>{"标题", "单价", "金额"}));
    EXPECT_TRUE(itemTexts(statistics(), true).empty()) << "earlier checks are not kept";

    click("打统计");
    // A rebuild drops the ticks set on single entries, so those expected after the next change of
    // tab must come from the state of this box, applied to the new entries.
    c<QCheckBox>("统计列全选")->setChecked(true);
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(2);
    EXPECT_EQ(itemTexts(statistics(), true), (std::vector<std::string>{"标题", "单价", "金额"}));
}

// ---------------------------------------------------------------- start-up and opening

// Opened while the preview is the topmost window, the dialog keeps its design
// state; the formula list is emptied either way.
TEST_F(PrintSettings, OpenedOverThePreviewKeepsTheDesignState) {
    ASSERT_TRUE(registry::write(kKey, {{"ID", std::int32_t(1)}, {g("标题"), g("存储的标题")}}));
    module::context().FormulaColumnList = {{g("旧列"), g("1+1")}};
    // This local variable hides the fixture's preview(), which therefore cannot be called by its
    // plain name in this test.
    QDialog preview;
    preview.setWindowTitle(QStringLiteral("打印预览"));
    preview.show();
    preview.activateWindow();
    // Activation is handled by the window system and may arrive late. The dialog must not be
    // opened before it, or the preview would not yet count as the topmost window.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &preview; }));
    open();
    // The columns of the report list are not taken over either, so print columns cannot be ticked
    // in such a window.
    EXPECT_EQ(printColumns()->count(), 0);
    EXPECT_EQ(text("标题"), "");
    EXPECT_EQ(text("字体大小"), "30");
    EXPECT_TRUE(module::context().FormulaColumnList.empty());
    delete dialog;

    // A window whose title only starts like it is another window.
    preview.setWindowTitle(QStringLiteral("打印预览 - 1"));
    preview.activateWindow();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &preview; }));
    open();
    EXPECT_EQ(printColumns()->count(), 4);
    EXPECT_EQ(text("标题"), "存储的标题");
}

// A window opened over the preview has not loaded the stored set, so its
// 打印预览 leaves every stored value as it is, checked 保存配置 or not.
TEST_F(PrintSettings, OpenedOverThePreviewSavesNothing) {
    for (bool save : {true, false}) {
        SCOPED_TRACE(save ? "保存配置 checked" : "保存配置 unchecked");
        QFile::remove(QString::fromStdString(registry::hivePath()));
        ASSERT_TRUE(registry::write(kKey, {{"ID", std::int32_t(1)}, {g("标题"), g("我的标题")}, {g("纸张"), std::int32_t(2)}}));
        QDialog previewWindow;
        previewWindow.setWindowTitle(QStringLiteral("打印预览"));
        previewWindow.show();
        previewWindow.activateWindow();
        ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &previewWindow; }));
        open();
        c<QCheckBox>("保存配置")->setChecked(save);
        // The preview is gone by the time the request is made, yet nothing may be saved. What
        // counts is the state at opening, not the active window at the moment of the click.
        previewWindow.close();
        preview();
        // The column list is empty here, so the request ends with this message. In an ordinary
        // window that refusal comes after the save, so the unchanged values below are not simply
        // the result of stopping early.
        EXPECT_EQ(messages.takeTexts(), std::vector<std::string>{"没有选择要进行打印的列！"});
        // Still 1 in both passes: with 保存配置 unchecked an ordinary window would have set it to 0
        // and so retired the stored set.
        EXPECT_EQ(storedInteger("ID"), 1);
        EXPECT_EQ(storedText("标题"), "我的标题");
        EXPECT_EQ(storedInteger("纸张"), 2);
        delete dialog;

        // The next window opened over the list loads them.
        open();
        EXPECT_EQ(text("标题"), "我的标题");
        EXPECT_EQ(c<QComboBox>("纸张")->currentIndex(), 2);
        delete dialog;
    }
}

// Enter asks for the preview as 打印预览 does, from the controls that leave
// Enter unused; Escape closes the window without saving.
TEST_F(PrintSettings, EnterPreviewsAndEscapeCloses) {
    struct Case {
        const char* name;
        Qt::Key key;
        const char* focus;
        bool previewed;
    } cases[] = {
        {"Enter in 标题", Qt::Key_Return, "标题", true},
        {"keypad Enter in 字体大小", Qt::Key_Enter, "字体大小", true},
        {"Enter on 居中打印", Qt::Key_Return, "居中打印", true},
        {"Enter on 取消", Qt::Key_Return, "取消", false},
        {"Escape", Qt::Key_Escape, "标题", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(QString::fromStdString(registry::hivePath()));
        open();
        check(printColumns(), "数量");
        setText("标题", k.name);
        QPointer<QDialog> window = dialog;
        QWidget* focus = c(k.focus);
        focus->setFocus();
        // The key goes straight to the focused control. A line edit or check box does not use up
        // Enter, so it travels on to the dialog and starts the preview, whereas 取消 reacts to it
        // and closes the window.
        QTest::keyClick(focus, k.key);
        EXPECT_EQ(handOvers.size(), k.previewed ? 1u : 0u);
        EXPECT_EQ(storedText("标题"), k.previewed ? std::string(k.name) : std::string());
        if (!k.previewed) {
            // No events are processed after the key, so the window may be only hidden and not yet
            // destroyed; both count as closed.
            EXPECT_TRUE(!window || !window->isVisible()) << "closed";
        }
        EXPECT_TRUE(messages.boxes().empty());
        handOvers.clear();
        // The QPointer is null if the window has already been destroyed, and deleting a null
        // pointer does nothing.
        delete window.data();
    }
}

TEST_F(PrintSettings, ANewOpeningReplacesTheOpenWindow) {
    QPointer<QDialog> first = open();
    setText("标题", "第一次");
    // The list is filled after the first opening so that the second one has something to empty.
    module::context().FormulaColumnList = {{g("列"), g("1")}};
    QDialog* second = open();
    testsupport::processEvents();
    // The check is that the first window is destroyed, not that the two addresses differ, since a
    // new window may be given the address of the old one. Its unsaved title goes with it.
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(text("标题"), "");
    EXPECT_TRUE(module::context().FormulaColumnList.empty());
}

TEST_F(PrintSettings, TitleFontComesFromTheFontDialog) {
    open();
    // It opens on the face "宋体" prints in, not on whatever fontconfig offers for the name.
    QString startFace;
    // The handler is registered before the click because the results are read as soon as click()
    // returns, with no further events processed.
    testsupport::whenWindowShown("选择字体对话框", [&](QWidget* w) {
        startFace = qobject_cast<QFontDialog*>(w)->currentFont().family();
        qobject_cast<QFontDialog*>(w)->reject();
    });
    click("字体");
    EXPECT_EQ(startFace, report::printedFamily("宋体"));
    // This ties the test to its environment: the machine must have a font whose family begins with
    // "AR PL" that is used to print "宋体".
    EXPECT_TRUE(startFace.startsWith(QStringLiteral("AR PL"))) << startFace.toStdString();
    EXPECT_EQ(print::titleFont(dialog).family().toStdString(), "宋体") << "the title's font is unchanged";

    // Family, size and weight all go beyond the plain default, so each of the three checks below
    // shows that its part of the choice was taken over.
    QFont chosen(QStringLiteral("DejaVu Sans"), 20);
    chosen.setBold(true);
    testsupport::whenWindowShown("选择字体对话框", [&](QWidget* w) {
        auto* d = qobject_cast<QFontDialog*>(w);
        d->setCurrentFont(chosen);
        d->accept();
    });
    click("字体");
    EXPECT_EQ(print::titleFont(dialog).family(), chosen.family());
    EXPECT_EQ(print::titleFont(dialog).pointSize(), 20);
    EXPECT_TRUE(print::titleFont(dialog).bold());

    testsupport::whenWindowShown("选择字体对话框", [&](QWidget* w) {
        auto* d = qobject_cast<QFontDialog*>(w);
        // A different face and size are selected before the rejection, so a dialog that passed on
        // its current font regardless would show up as size 8.
        d->setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 8));
        d->reject();
    });
    click("字体");
    EXPECT_EQ(print::titleFont(dialog).pointSize(), 20) << "a cancelled choice keeps the earlier font";
}

// ---------------------------------------------------------------- values

TEST(PrintValues, HeaderPartsAreSplitAtBarsOnCharacterBoundaries) {
    // The number of parts is one more than the number of separators, and empty parts are kept: ""
    // gives one empty part, "|" two and "a||b" three. "縷|縷" must give two parts, because the bar
    // byte inside the character does not split it.
    struct Bars {
        const char* text;
        std::vector<std::string> parts;
    } bars[] = {
        {"", {""}}, {"左|中|右", {"左", "中", "右"}}, {"|", {"", ""}}, {"縷|縷", {"縷", "縷"}}, {"a||b", {"a", "", "b"}},
    };
    for (const Bars& b : bars) {
        std::vector<std::string> parts;
        for (const std::string& part : print::splitAtBars(g(b.text))) parts.push_back(u(part));
        EXPECT_EQ(parts, b.parts) << b.text;
    }
}

// The ticked print columns and the formula columns come back at the next
// opening, as far as the list still has the columns they name; the values
// stored before them keep their order.
TEST_F(PrintSettings, PrintAndFormulaColumnsAreRememberedWhereTheListStillHasThem) {
    open();
    check(printColumns(), "标题");
    check(printColumns(), "数量");
    module::context().FormulaColumnList = {{g("金额"), g("[数量]*[单价]")}, {g("两倍"), g("[数量]*2")}};
    // The formula columns are put into both the shared list and the widget, so that the two agree
    // when the preview saves them.
    for (const auto& f : module::context().FormulaColumnList)
        ui::reportlist::addRow(c<QTreeWidget>("自定义列表框"), {f.name, f.formula}, 0);
    preview();
    ASSERT_EQ(handOvers.size(), 1u);
    handOvers.clear();
    // The number of ticked columns is stored along with them, and the formula entries are numbered
    // from 1, so "公式2" holds the formula of the second column, 两倍.
    EXPECT_EQ(storedInteger("打印列数"), 2);
    EXPECT_EQ(storedText("公式2"), "[数量]*2");
    delete print::settingsDialog();

    auto formulas = [] {
        std::vector<std::string> names;
        for (const auto& f : module::context().FormulaColumnList) names.push_back(u(f.name) + "=" + u(f.formula));
        return names;
    };
    struct Case {
        const char* name;
        std::vector<std::string> columns;  // of the printed list
        std::vector<std::string> ticked;
        std::vector<std::string> formulas;
    };
    // Without 单价 the formula [数量]*[单价] names a column that is gone, so 金额 is dropped while 两倍,
    // which needs only 数量, stays. Without 数量 both formulas go, and of the two ticks only 标题
    // remains.
    const Case cases[] = {
        {"the same list", {"日期", "标题", "数量", "单价"}, {"标题", "数量"}, {"金额=[数量]*[单价]", "两倍=[数量]*2"}},
        {"a list without 单价", {"日期", "标题", "数量"}, {"标题", "数量"}, {"两倍=[数量]*2"}},
        {"a list without 数量", {"标题", "日期"}, {"标题"}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<ui::reportlist::Column> columns;
        for (const std::string& title : k.columns) columns.push_back({g(title)});
        // The columns are changed before open() because the dialog takes them from the list when
        // it opens. No preview runs in this loop, so the stored set stays the same for the three
        // cases and a shorter list does not erase what was remembered.
        ui::reportlist::setColumns(sourceList, columns);
        open();
        EXPECT_EQ(itemTexts(printColumns(), true), k.ticked);
        // The statistics tab has not been shown yet; at this point its list holds the ticked print
        // columns without the formula names.
        EXPECT_EQ(itemTexts(statistics()), k.ticked);
        EXPECT_EQ(formulas(), k.formulas);
        EXPECT_EQ(ui::reportlist::rowCount(c<QTreeWidget>("自定义列表框")), int(k.formulas.size()));
        delete print::settingsDialog();
    }
}

}  // namespace
