// The module's four exports through the real lib008_02.so and the real host
// libraries: the flag of 外部接口_调用dll, the unpacking of the extra texts,
// the open call's checks and traces, the information texts and their lifetime.
#include "hostapi/host_api.h"
#include "entry/maker.h"
#include "entry/texts.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <map>
#include <set>
#include <string>
#include <vector>

using testsupport::g;
using testsupport::u;

namespace {

std::string buildLib() { return testsupport::buildLibraryFolder(); }

bool moduleAlreadyLoaded() {
    const std::string path = buildLib() + "/lib008_02.so";
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// Closes the next BrowserWindow once it shows, counting how many were closed.
void closeBrowserWindowWhenShown(int* closed) {
    testsupport::whenWindowShown("BrowserWindow", [closed](QWidget* w) {
        ++*closed;
        w->close();
    });
}

std::vector<std::string> siteCodesAndWho(const std::vector<testsupport::TraceFile::Line>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.siteCode + "/" + l.who);
    return out;
}

constexpr const char* kOpenCode = "008_2001_001";

}  // namespace

// ---------------------------------------------------------------- texts

TEST(ModuleTexts, RequiredLibraryListIsTheNineLinesWithoutAFinalLineBreak) {
    const std::string expected = g(
        "svc_common.dll,2.0.00.06.1127,至少\r\n"
        "svc_multi.dll,2.0.00.06.1127,至少\r\n"
        "svc_skin.dll,2.0.00.06.1127,至少\r\n"
        "svc_pick.dll,2.0.00.06.1127,至少\r\n"
        "svc_base.dll,2.0.00.06.1127,至少\r\n"
        "svc_media.dll,2.0.00.06.1127,至少\r\n"
        "svc_mediacall.dll,2.0.00.06.1127,至少\r\n"
        "svc_transfer.dll,2.0.00.06.1127,至少\r\n"
        "svc_guide,2.0.00.06.1127,至少");
    EXPECT_EQ(module::RequiredLibraryList(), expected);
}

TEST(ModuleTexts, InformationExportsReturnTheirTextsByteForByte) {
    const std::string moduleInfo = g(std::string() +
                                     "模块编号：008_02\r\n"
                                     "模块名称：日程提醒\r\n"
                                     "模块版本：2.0.00.06.1228\r\n"
                                     "发布日期：2006-12-28\r\n"
                                     "作者姓名：" + module::maker::kName + "\r\n"
                                     "邮政编码：" + module::maker::kPostcode + "\r\n"
                                     "通信地址：" + module::maker::kAddress + "\r\n"
                                     "电话号码：" + module::maker::kPhone + "\r\n"
                                     "传真号码：" + module::maker::kFax + "\r\n"
                                     "电子信箱：" + module::maker::kEmail + "\r\n"
                                     "主页地址：" + module::maker::kHomepage + "\r\n"
                                     "其它信息：祝您一帆风顺，心想事成！\r\n");
    const std::string declarations = g(
        ".版本 2\r\n"
        "\r\n"
        ".子程序 外部接口_调用dll, , 公开\r\n"
        ".参数 参数_句柄, 整数型\r\n"
        ".参数 参数_员工编号, 文本型\r\n"
        ".参数 参数_菜单编号, 文本型\r\n"
        ".参数 参数_标志, 文本型\r\n"
        ".参数 参数_附加参数, 整数型\r\n"
        ".参数 参数_数组个数, 整数型\r\n"
        "\r\n"
        "\r\n"
        ".版本 2\r\n"
        "\r\n"
        ".子程序 外部接口_日程后台管理, , 公开, 001\r\n"
        ".参数 参数_MYSQL句柄, 整数型\r\n"
        ".参数 参数_职工编号, 文本型\r\n"
        ".参数 参数_菜单编号, 文本型\r\n");

    testsupport::TraceFile traces;
    const auto& m = testsupport::module();
    const char* firstInfo = m.moduleInfo();
    const char* firstDeclarations = m.interfaceInfo();
    EXPECT_EQ(firstInfo, moduleInfo);
    EXPECT_EQ(firstDeclarations, declarations);

    // A returned text stays valid across calls of the other exports...
    traces.take();  // start-up traces, when this call started the module
    int closed = 0;
    closeBrowserWindowWhenShown(&closed);
    m.openScheduleManagement(0, "x", "001");
    m.callDll(0, "x", "001", "other", 0, 0);
    EXPECT_EQ(closed, 0);
    testsupport::pendingWindowActions();
    EXPECT_EQ(firstInfo, moduleInfo);
    EXPECT_EQ(firstDeclarations, declarations);
    // ...and the next call of the same export returns an equal text.
    EXPECT_EQ(m.moduleInfo(), moduleInfo);
    EXPECT_EQ(m.interfaceInfo(), declarations);
    // Only the open call traced; the information exports never do.
    EXPECT_EQ(traces.takeSiteCodes(), std::vector<std::string>{kOpenCode});
}

TEST(ModuleTexts, UnpackExtraTextsReadsTheHostsPackedBlock) {
    static const char abc[] = {'a', 0, 'b', 'c', 0, 0};
    const std::string gbkBlock = g("日程") + '\0' + g("提醒") + '\0';
    struct Case {
        const char* what;
        int count;
        std::intptr_t address;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a, bc and the empty text", 3, reinterpret_cast<std::intptr_t>(abc), {"a", "bc", ""}},
        {"fewer than the block holds", 2, reinterpret_cast<std::intptr_t>(abc), {"a", "bc"}},
        {"double-byte texts", 2, reinterpret_cast<std::intptr_t>(gbkBlock.data()), {g("日程"), g("提醒")}},
        {"count 0, null address", 0, 0, {}},
        {"negative count", -1, reinterpret_cast<std::intptr_t>(abc), {}},
        {"positive count, null address", 3, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(module::UnpackExtraTexts(c.count, c.address), c.expected) << c.what;
}

// ---------------------------------------------------------------- open calls

class ModuleOpen : public ::testing::Test {
protected:
    testsupport::TestDatabase db;
    testsupport::TraceFile traces;
    testsupport::MessageRecorder messages;
    const testsupport::Module& m = testsupport::module();

    void TearDown() override { EXPECT_EQ(testsupport::pendingWindowActions(), 0); }

    // Opens through 外部接口_日程后台管理 as operator "demo" and closes the
    // window; returns the employee number the open call traced.
    std::string openAndClose(const char* employee = "demo") {
        traces.take();
        int closed = 0;
        closeBrowserWindowWhenShown(&closed);
        m.openScheduleManagement(db.handle(), employee, "001");
        EXPECT_EQ(closed, 1) << "the BrowserWindow did not open";
        return openTraceWho();
    }

    // The employee number of the one open trace since the last take.
    std::string openTraceWho() {
        for (const auto& line : traces.take())
            if (line.siteCode == kOpenCode) return line.who;
        ADD_FAILURE() << "no open trace";
        return "?";
    }
};

TEST(ModuleStart, FirstTracesOfAProcessAreStartUpThenTheOpenWithoutEmployee) {
    if (moduleAlreadyLoaded()) GTEST_SKIP() << "needs a process in which the module has not been loaded yet";
    testsupport::TestDatabase db;
    testsupport::TraceFile traces;
    testsupport::MessageRecorder messages;
    const auto& m = testsupport::module();
    int closed = 0;
    for (int open = 0; open < 2; ++open) {
        closeBrowserWindowWhenShown(&closed);
        m.openScheduleManagement(db.handle(), "demo", "001");
    }
    ASSERT_EQ(closed, 2);
    const auto lines = traces.lines();
    for (const auto& line : lines) {
        if (line.siteCode.rfind("008_", 0) == 0) {
            EXPECT_EQ(line.version, "2.0.00.06.1228") << line.siteCode;
        }
    }
    auto codes = siteCodesAndWho(lines);
    ASSERT_GE(codes.size(), 4u);
    const std::vector<std::string> first(codes.begin(), codes.begin() + 4);
    EXPECT_EQ(first, (std::vector<std::string>{"008_1001_001/", "008_1002_004/", "008_1003_001/", "008_2001_001/"}));
    // The second open traces the employee number of the first.
    std::vector<std::string> opens;
    std::copy_if(codes.begin(), codes.end(), std::back_inserter(opens),
                 [](const std::string& c) { return c.rfind(kOpenCode, 0) == 0; });
    EXPECT_EQ(opens, (std::vector<std::string>{"008_2001_001/", "008_2001_001/demo"}));
    EXPECT_EQ(testsupport::pendingWindowActions(), 0);
}

// 外部接口_显示日程 takes the entry's id from the third extra text.
TEST(ModuleTexts, ShownEntryIdIsTheThirdExtraTextInDecimal) {
    struct Case {
        std::vector<std::string> extras;
        std::intptr_t id;
    };
    const std::vector<Case> cases = {
        {{"oa-host", "2.0", "1207"}, 1207},
        {{"oa-host", "2.0", " 42 "}, 42},
        {{"oa-host", "2.0"}, 0},
        {{"oa-host", "2.0", ""}, 0},
        {{"oa-host", "2.0", "12a"}, 0},
        {{"oa-host", "2.0", "-5"}, 0},
        {{"oa-host", "2.0", "0"}, 0},
        {{"oa-host", "2.0", "99999999999999999999999"}, 0},
        {{"oa-host", "2.0", "7", "8"}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extras.size() > 2 ? c.extras[2] : "(none)");
        EXPECT_EQ(module::ShownEntryId(c.extras), c.id);
    }
}

// 外部接口_打印周程 reads its request from the third to the sixth extra
// text and writes its result only into a seventh of exactly one byte.
TEST(ModuleTexts, PrintWeekReadsItsRequestAndFindsItsResultSlot) {
    EXPECT_EQ(module::PrintWeekFlag(), g("外部接口_打印周程"));
    struct Case {
        const char* what;
        std::vector<std::string> extras;
        bool request, slot;
    };
    const std::vector<Case> cases = {
        {"all seven", {"oa-host", "2.0", "2027-W02", "e1", "", "/tmp/周.pdf", "-"}, true, true},
        {"six", {"oa-host", "2.0", "2027-W02", "e1", "", "/tmp/周.pdf"}, false, false},
        {"an empty slot", {"oa-host", "2.0", "2027-W02", "", "01", "/tmp/周.pdf", ""}, true, false},
        {"a slot too long", {"oa-host", "2.0", "2027-W02", "", "01", "/tmp/周.pdf", "--"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string block;
        for (const std::string& text : c.extras) block += text + '\0';
        const int count = int(c.extras.size());
        const auto address = reinterpret_cast<std::intptr_t>(block.data());
        const std::optional<module::PrintWeekRequest> request =
            module::PrintWeekRequestOf(module::UnpackExtraTexts(count, address));
        ASSERT_EQ(request.has_value(), c.request);
        if (request) {
            EXPECT_EQ(request->week, "2027-W02");
            EXPECT_EQ(request->staffNumber + "|" + request->departmentCode, c.extras[3] + "|" + c.extras[4]);
            EXPECT_EQ(request->path, "/tmp/周.pdf");
        }
        char* slot = module::PrintWeekResultSlot(count, address);
        EXPECT_EQ(slot != nullptr, c.slot);
        if (slot) {
            EXPECT_EQ(slot, block.data() + block.size() - 2);
        }
    }
    EXPECT_EQ(module::PrintWeekResultSlot(7, 0), nullptr);
}

TEST_F(ModuleOpen, FlagOpensOnlyWhenItMatchesByteForByte) {
    const std::string flag = g("外部接口_日程后台管理");
    static const char extras[] = {'a', 0, 'b', 'c', 0, 0};
    const auto extra = reinterpret_cast<std::intptr_t>(extras);
    struct Case {
        const char* what;
        std::string flag;
        bool isNull;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"the flag", flag, false, true},
        {"trailing blank", flag + " ", false, false},
        {"leading blank", " " + flag, false, false},
        {"the flag in UTF-8", "外部接口_日程后台管理", false, false},
        {"a prefix", g("外部接口_日程后台"), false, false},
        {"the export's own name", g("外部接口_调用dll"), false, false},
        {"showing an entry, without one: opens as the flag does", g("外部接口_显示日程"), false, true},
        {"empty", "", false, false},
        {"null", "", true, false},
    };
    for (const Case& c : cases) {
        traces.take();
        int closed = 0;
        closeBrowserWindowWhenShown(&closed);
        m.callDll(db.handle(), "demo", "001", c.isNull ? nullptr : c.flag.c_str(), extra, 3);
        EXPECT_EQ(closed, c.opens ? 1 : 0) << c.what;
        const auto codes = traces.takeSiteCodes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), kOpenCode), c.opens ? 1 : 0) << c.what;
        testsupport::pendingWindowActions();
    }
}

TEST_F(ModuleOpen, HandleZeroReturnsAfterTheTraceAndKeepsTheOperator) {
    openAndClose("demo");
    int closed = 0;
    closeBrowserWindowWhenShown(&closed);
    m.openScheduleManagement(0, "other", "002");
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(traces.takeSiteCodes(), std::vector<std::string>{kOpenCode});
    EXPECT_TRUE(messages.take().empty());
    testsupport::pendingWindowActions();
    // The next open still traces the operator of the last successful open.
    EXPECT_EQ(openAndClose("demo"), "demo");
}

TEST_F(ModuleOpen, AnOpenWhileTheWindowIsOpenIsRefused) {
    traces.take();
    // Should the inner call open a second window, this closes it so the test ends.
    int extraWindows = 0;
    QWidget* outerWindow = nullptr;
    QTimer extraCloser;
    QObject::connect(&extraCloser, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (outerWindow && w != outerWindow && w->objectName() == "BrowserWindow" && w->isVisible()) {
                ++extraWindows;
                w->close();
            }
    });
    extraCloser.start(50);
    bool innerReturned = false;
    testsupport::whenWindowShown("BrowserWindow", [&](QWidget* outer) {
        outerWindow = outer;
        m.openScheduleManagement(db.handle(), "other", "002");
        innerReturned = true;
        outer->close();
    });
    m.openScheduleManagement(db.handle(), "demo", "001");
    extraCloser.stop();
    EXPECT_TRUE(innerReturned);
    EXPECT_EQ(extraWindows, 0);
    const auto codes = traces.takeSiteCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kOpenCode), 2);
    // The refused call changed nothing: the next open still traces "demo".
    EXPECT_EQ(openAndClose("demo"), "demo");
}

TEST(ModuleBareHost, ACallerWithoutApplicationGetsOneForTheOpenCall) {
    testsupport::TestDatabase db;
    const char* socket = std::getenv("OA_TEST_SOCKET");
    ASSERT_NE(socket, nullptr);
    QProcess host;
    host.start(OA_BARE_HOST, {QString::fromStdString(buildLib() + "/lib008_02.so"), socket,
                              QString::fromStdString(db.name())});
    ASSERT_TRUE(host.waitForFinished(120000)) << "the bare host did not finish";
    const QString output = QString::fromUtf8(host.readAllStandardOutput());
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    // The window opened and closed, and the module's application went with it.
    EXPECT_EQ(output.trimmed().toStdString(), "closed 1 application-left 0");
}

// ---------------------------------------------------------------- version check and missing parts

// The module and the host libraries copied into a folder of their own, some
// left out or replaced; the copy of the module finds the host libraries beside
// itself, as an installed module does.
class ModuleFromACopiedFolder : public ::testing::Test {
protected:
    std::filesystem::path folder;
    testsupport::Module m;

    void SetUp() override {
        if (dlopen("libplatform_loader.so", RTLD_NOW | RTLD_NOLOAD))
            GTEST_SKIP() << "needs a process in which the host libraries have not been loaded yet";
    }
    // Copies build/lib without the libraries `leftOut`, puts each replacement
    // file under its library's name, and loads the copy of the module.
    void copyAndLoad(const std::set<std::string>& leftOut, const std::map<std::string, std::string>& replaced) {
        char pattern[] = "/tmp/oa-module-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = std::filesystem::path(pattern) / "lib";
        std::filesystem::create_directory(folder);
        for (const auto& entry : std::filesystem::directory_iterator(buildLib())) {
            const std::string name = entry.path().filename();
            if (entry.path().extension() == ".so" && !leftOut.count(name) && !replaced.count(name))
                std::filesystem::copy_file(entry.path(), folder / name);
        }
        for (const auto& [name, file] : replaced) std::filesystem::copy_file(file, folder / name);

        void* library = dlopen((folder / "lib008_02.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        m.callDll = reinterpret_cast<decltype(m.callDll)>(dlsym(library, hostapi::外部接口_调用dll::kName));
        m.openScheduleManagement = reinterpret_cast<decltype(m.openScheduleManagement)>(
            dlsym(library, hostapi::外部接口_日程后台管理::kName));
        ASSERT_TRUE(m.callDll && m.openScheduleManagement);
        // The copy looks for the host libraries beside itself.
        void* loaderLibrary = dlopen("libplatform_loader.so", RTLD_NOW | RTLD_NOLOAD);
        link_map* map = nullptr;
        ASSERT_TRUE(loaderLibrary && dlinfo(loaderLibrary, RTLD_DI_LINKMAP, &map) == 0);
        ASSERT_EQ(std::filesystem::path(map->l_name).parent_path(), folder);
    }
    void TearDown() override {
        // The copy stays loaded (host libraries are never unloaded while the process runs).
        EXPECT_EQ(testsupport::pendingWindowActions(), 0);
        if (!folder.empty()) std::filesystem::remove_all(folder.parent_path());
    }
};

// An svc_transfer of an older release (one version below the required
// "2.0.00.06.1127"): the host's version check refuses.
using ModuleWithOutdatedLibrary = ModuleFromACopiedFolder;

TEST_F(ModuleWithOutdatedLibrary, RefusedCheckOpensNothingAndStoresNoOperator) {
    copyAndLoad({}, {{"libsvc_transfer.so", OA_OUTDATED_TRANSFER_LIBRARY}});
    if (HasFatalFailure()) return;
    testsupport::TestDatabase db;
    testsupport::TraceFile traces;
    testsupport::MessageRecorder messages;

    // Handle 0 returns before the check: no box from it.
    int closed = 0;
    for (int call = 0; call < 3; ++call) closeBrowserWindowWhenShown(&closed);  // should any call open
    m.openScheduleManagement(0, "E0", "001");
    EXPECT_TRUE(messages.take().empty());
    EXPECT_EQ(siteCodesAndWho(traces.take()).back(), "008_2001_001/");

    // The host's check names the outdated library; the module adds no box of
    // its own, opens no window and keeps the (empty) operator.
    m.callDll(db.handle(), "E1", "001", g("外部接口_日程后台管理").c_str(), 0, 0);
    m.openScheduleManagement(db.handle(), "E2", "001");
    EXPECT_EQ(closed, 0);
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) EXPECT_NE(box.text.find("svc_transfer.dll"), std::string::npos) << box.text;
    EXPECT_EQ(siteCodesAndWho(traces.take()), (std::vector<std::string>{"008_2001_001/", "008_2001_001/"}));
    testsupport::pendingWindowActions();
}

// A required host library missing: the host's check names it in one box and
// the window does not open.
TEST_F(ModuleFromACopiedFolder, MissingRequiredLibraryIsNamedByTheCheckAndNothingOpens) {
    copyAndLoad({"libsvc_multi.so"}, {});
    if (HasFatalFailure()) return;
    testsupport::TestDatabase db;
    testsupport::MessageRecorder messages;
    int closed = 0;
    closeBrowserWindowWhenShown(&closed);  // should it open
    m.openScheduleManagement(db.handle(), "demo", "001");
    EXPECT_EQ(closed, 0);
    const auto texts = messages.takeTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("svc_multi.dll：找不到该动态库"), std::string::npos) << texts[0];
    testsupport::pendingWindowActions();
}

// A library the check does not ask for left out (svc_about), and one that is
// there but lacks an export (an svc_guide without 外部接口_帮助): the window
// opens; help and about each say once, in words, what is missing; the window
// stays usable.
TEST_F(ModuleFromACopiedFolder, MissingLibraryOrExportIsNamedInOneClearBoxAndTheWindowStaysUsable) {
    copyAndLoad({"libsvc_about.so"}, {{"libsvc_guide.so", (std::filesystem::path(buildLib()) / "libsvc_media.so").string()}});
    if (HasFatalFailure()) return;
    testsupport::TestDatabase db;
    testsupport::MessageRecorder messages;
    bool opened = false;
    testsupport::whenWindowShown("BrowserWindow", [&](QWidget* w) {
        opened = true;
        auto* toolBar = testsupport::findControl<ui::ToolBar>(w, "工具条");
        for (int twice = 0; twice < 2; ++twice) {
            emit toolBar->buttonClicked(5);  // 帮助
            emit toolBar->buttonClicked(6);  // 关于
        }
        EXPECT_EQ(messages.takeTexts(), (std::vector<std::string>{
                                            "动态库 libsvc_guide.so 中找不到函数 外部接口_帮助",
                                            "找不到动态库 libsvc_about.so",
                                        }));
        EXPECT_TRUE(w->isVisible());
        w->close();
    });
    m.openScheduleManagement(db.handle(), "demo", "001");
    EXPECT_TRUE(opened);
}
