// The settings store on real hive files in a temporary config directory.
#include "platform/registry/registry.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using testsupport::g;
using testsupport::u;

namespace {

const std::string kKey = g("software\\打印设置");

// A fresh XDG_CONFIG_HOME for each test, and a recorder for the store's messages.
class Registry : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(config_.isValid());
    }
    void TearDown() override {
        // Leave no read-only folder behind for QTemporaryDir to trip over.
        ::chmod(folder().c_str(), 0700);
    }

    std::string folder() const { return config_.path().toStdString() + "/oa-host"; }
    std::string hive() const { return folder() + "/HKEY_CURRENT_USER.reg"; }

    static std::string fileText(const std::string& path) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) return "<missing>";
        return file.readAll().toStdString();
    }
    void putHive(const std::string& bytes) {
        QDir().mkpath(QString::fromStdString(folder()));
        QFile file(QString::fromStdString(hive()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), qint64(bytes.size()));
    }
    // Files in the hive's folder other than the hive and its lock.
    std::vector<std::string> sideFiles() const {
        std::vector<std::string> names;
        for (const QString& name : QDir(QString::fromStdString(folder())).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            if (name != "HKEY_CURRENT_USER.reg" && name != "HKEY_CURRENT_USER.reg.lock") names.push_back(name.toStdString());
        return names;
    }

    testsupport::ConfigFolder config_;
    testsupport::MessageRecorder messages_;
};

TEST_F(Registry, HiveLivesInTheConfigDirectory) {
    EXPECT_EQ(registry::hivePath(), hive());
    EXPECT_TRUE(registry::write(kKey, {{"ID", 1}}));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(hive())));

    struct Case {
        const char* xdg;  // nullptr = unset
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "/home/someone", "/home/someone/.config/oa-host/HKEY_CURRENT_USER.reg"},
        {"", "/home/someone", "/home/someone/.config/oa-host/HKEY_CURRENT_USER.reg"},
        {"relative/dir", "/home/someone", "/home/someone/.config/oa-host/HKEY_CURRENT_USER.reg"},
        {"/elsewhere", "/home/someone", "/elsewhere/oa-host/HKEY_CURRENT_USER.reg"},
    };
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(registry::hivePath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    setenv("HOME", home.c_str(), 1);
}

TEST_F(Registry, EveryValueComesBackAsWritten) {
    const std::vector<registry::NamedValue> values = {
        {"ID", 1},
        {g("纸张"), 0},
        {g("页号位置"), -1},
        {"min", INT_MIN},
        {"max", INT_MAX},
        {g("行标"), 0x0080FF40},  // a colour, 0x00BBGGRR
        {g("偶列"), 0x00FFFFFF},
        {g("标题"), g("二〇二六年日程")},
        {g("居中打印"), g("真")},
        {g("页眉"), g("左|中|右")},
        {g("备注"), g("他说\"好\"")},
        {g("路径"), std::string("C:\\dir\\")},
        {g("两行"), g("第一行\n第二行\r\n\t尾")},
        {g("空"), std::string()},
        {g("反斜杠尾字节"), g("癨盶")},  // GBK trail byte 0x5C
        {g("字体大小"), std::string("30")},
    };
    ASSERT_TRUE(registry::write(kKey, values));
    EXPECT_TRUE(messages_.boxes().empty());

    for (const registry::NamedValue& value : values) {
        EXPECT_EQ(registry::read(kKey, value.name), std::optional<registry::Value>(value.value)) << u(value.name);
        if (auto* integer = std::get_if<std::int32_t>(&value.value))
            EXPECT_EQ(registry::readInteger(kKey, value.name), *integer) << u(value.name);
        else
            EXPECT_EQ(registry::readText(kKey, value.name), std::get<std::string>(value.value)) << u(value.name);
    }

    // The file is the .reg export format, in UTF-8, readable by a person.
    std::string text = fileText(hive());
    const char* lines[] = {
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n\"ID\"=dword:00000001\n",
        "\n\"页号位置\"=dword:ffffffff\n",
        "\n\"min\"=dword:80000000\n",
        "\n\"行标\"=dword:0080ff40\n",
        "\n\"标题\"=\"二〇二六年日程\"\n",
        "\n\"居中打印\"=\"真\"\n",
        "\n\"备注\"=\"他说\\\"好\\\"\"\n",
        "\n\"路径\"=\"C:\\\\dir\\\\\"\n",
        "\n\"两行\"=hex(1):2c,7b,00,4e,4c,88,0a,00,2c,7b,8c,4e,4c,88,0d,00,0a,00,09,00,3e,5c,00,00\n",
        "\n\"空\"=\"\"\n",
    };
    for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
}

TEST_F(Registry, AWriteKeepsWhatItDoesNotName) {
    ASSERT_TRUE(registry::write(kKey, {{"ID", 1}, {g("标题"), g("旧")}, {g("奇行"), 255}}));
    ASSERT_TRUE(registry::write(g("software\\其他"), {{"x", 7}}));
    ASSERT_TRUE(registry::write(kKey, {{"ID", 0}, {g("标题"), 12}}));  // a new type replaces the old

    EXPECT_EQ(registry::readInteger(kKey, "ID"), 0);
    EXPECT_EQ(registry::readInteger(kKey, g("标题")), 12);
    EXPECT_EQ(registry::readInteger(kKey, g("奇行")), 255);
    EXPECT_EQ(registry::readInteger(g("software\\其他"), "x"), 7);
}

TEST_F(Registry, KeyAndValueNamesIgnoreCase) {
    ASSERT_TRUE(registry::write(g("Software\\打印设置"), {{"Title", g("一")}}));
    ASSERT_TRUE(registry::write(g("SOFTWARE\\\\打印设置\\"), {{"TITLE", g("二")}}));
    EXPECT_EQ(registry::readText(g("software\\打印设置"), "title"), g("二"));
    // One key and one value, spelled as first written.
    std::string text = fileText(hive());
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\打印设置]\n\"Title\"=\"二\"\n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("TITLE"), std::string::npos) << text;

    // Case applies to letters, not to GBK bytes: 癆 (B0 41) and 癮 (B0 61)
    // differ only in a trail byte that looks like "A" and "a".
    ASSERT_TRUE(registry::write(kKey, {{g("癆"), 1}, {g("癮"), 2}}));
    EXPECT_EQ(registry::readInteger(kKey, g("癆")), 1);
    EXPECT_EQ(registry::readInteger(kKey, g("癮")), 2);
}

TEST_F(Registry, MissingAndWrongTypeReadAsDefaults) {
    ASSERT_TRUE(registry::write(kKey, {{"ID", 1}, {g("标题"), g("文字")}}));
    struct Case {
        std::string key, name;
    };
    const Case missing[] = {{kKey, g("页眉")}, {g("software\\没有"), "ID"}, {g("software"), "ID"}, {"", "ID"}};
    for (const Case& c : missing) {
        EXPECT_EQ(registry::read(c.key, c.name), std::nullopt) << u(c.key) << " " << u(c.name);
        EXPECT_EQ(registry::readInteger(c.key, c.name), 0);
        EXPECT_EQ(registry::readText(c.key, c.name), "");
    }
    EXPECT_EQ(registry::readText(kKey, "ID"), "");         // an integer read as text
    EXPECT_EQ(registry::readInteger(kKey, g("标题")), 0);  // a text read as integer
    EXPECT_TRUE(messages_.boxes().empty());

    // Nothing stored yet at all: no folder, no file, no message.
    setenv("XDG_CONFIG_HOME", (config_.path() + "/new").toUtf8().constData(), 1);
    EXPECT_EQ(registry::readInteger(kKey, "ID"), 0);
    EXPECT_FALSE(QDir(config_.path() + "/new").exists());
    EXPECT_TRUE(messages_.boxes().empty());
}

TEST_F(Registry, ReadsAFileAPersonWroteAndKeepsWhatItDoesNotUse) {
    // Windows line ends, a byte-order mark, comments, short dwords, a default
    // value, a text and an integer in hex form over two lines, and types this
    // store does not use.
    putHive(
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
        "; written by hand\r\n"
        "[hkey_current_user\\Software\\打印设置]\r\n"
        "\"ID\" = dword:1\r\n"
        "@=\"默认\"\r\n"
        "\"多行\"=hex(1):41,00,0a,00,\\\r\n"
        "  42,00,00,00\r\n"
        "\"数\"=hex(4):0a,00,00,00\r\n"
        "\"路径\"=hex(2):25,00,00,00\r\n"
        "\"二进制\"=hex:01,02\r\n"
        "\"奇怪\"=\"a\\qb\"\r\n");
    EXPECT_EQ(registry::readInteger(kKey, "ID"), 1);
    EXPECT_EQ(registry::readText(kKey, ""), g("默认"));
    EXPECT_EQ(registry::readText(kKey, g("多行")), "A\nB");
    EXPECT_EQ(registry::readInteger(kKey, g("数")), 10);
    EXPECT_EQ(registry::read(kKey, g("路径")), std::nullopt);
    EXPECT_EQ(registry::readText(kKey, g("二进制")), "");
    EXPECT_EQ(registry::readText(kKey, g("奇怪")), "a\\qb");
    EXPECT_TRUE(messages_.boxes().empty());

    ASSERT_TRUE(registry::write(kKey, {{"ID", 2}}));
    std::string text = fileText(hive());
    EXPECT_NE(text.find("\"ID\"=dword:00000002\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"路径\"=hex(2):25,00,00,00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"二进制\"=hex:01,02\n"), std::string::npos) << text;
    EXPECT_NE(text.find("@=\"默认\"\n"), std::string::npos) << text;
    EXPECT_EQ(registry::readText(kKey, g("多行")), "A\nB");
}

TEST_F(Registry, TwoProcessesSavingAtOnceLoseNothing) {
    ASSERT_TRUE(registry::write(kKey, {{"ID", 1}, {g("标题"), g("先有")}}));
    const int kSaves = 60;
    const char* prefixes[] = {"a", "b", "c", "d"};
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* prefix : prefixes) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(REGISTRY_WRITER, {prefix, QString::number(kSaves)});
        writers.push_back(std::move(process));
    }
    for (auto& process : writers) {
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    for (const char* prefix : prefixes)
        for (int i = 0; i < kSaves; ++i)
            ASSERT_EQ(registry::read(kKey, std::string(prefix) + "_" + std::to_string(i)),
                      std::optional<registry::Value>(i))
                << prefix << "_" << i;
    EXPECT_EQ(registry::readText(kKey, g("标题")), g("先有"));
    std::string last = registry::readText(kKey, g("最后"));
    EXPECT_TRUE(last == "a" || last == "b" || last == "c" || last == "d") << last;
    EXPECT_TRUE(messages_.boxes().empty());  // the file parses
    EXPECT_TRUE(sideFiles().empty());        // no temporary file is left behind
}

TEST_F(Registry, AHiveThatCannotBeParsedReadsEmptyAndIsKept) {
    const std::string broken[] = {
        "not a hive at all",
        "\"ID\"=dword:00000001\n",  // no header
        "Windows Registry Editor Version 5.00\n\n\"ID\"=dword:00000001\n",  // a value outside a key
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n\"ID\"=dword:xyz\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n\"ID\"=dword:123456789\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n\"标题\"=\"unterminated\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n\"ID\"=-\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\software]\n\"ID\"=dword:1\n",
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\\xB4\xF2]\n",  // GBK bytes, not UTF-8
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\n",
    };
    for (const std::string& bytes : broken) {
        SCOPED_TRACE(bytes);
        QDir(QString::fromStdString(folder())).removeRecursively();
        putHive(bytes);

        EXPECT_EQ(registry::readInteger(kKey, "ID"), 0);
        EXPECT_EQ(registry::readText(kKey, g("标题")), "");
        std::vector<testsupport::MessageRecorder::Box> boxes = messages_.take();
        ASSERT_EQ(boxes.size(), 1u);  // told once, not at every read
        EXPECT_EQ(boxes[0].caption, "错误");
        EXPECT_NE(boxes[0].text.find(hive() + ".broken"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(fileText(hive() + ".broken"), bytes);

        // The next save starts a new hive and leaves the kept file alone.
        ASSERT_TRUE(registry::write(kKey, {{"ID", 1}}));
        EXPECT_EQ(registry::readInteger(kKey, "ID"), 1);
        EXPECT_EQ(fileText(hive() + ".broken"), bytes);
        EXPECT_TRUE(messages_.boxes().empty());
    }

    // A second broken hive is kept beside the first, not over it.
    putHive("garbage 2");
    ASSERT_TRUE(registry::write(kKey, {{"ID", 3}}));
    EXPECT_EQ(messages_.take().size(), 1u);
    EXPECT_EQ(fileText(hive() + ".broken.2"), "garbage 2");
    EXPECT_NE(fileText(hive() + ".broken"), "<missing>");
    EXPECT_EQ(registry::readInteger(kKey, "ID"), 3);

    // An empty file holds nothing to lose: it is an empty hive, no message.
    putHive("");
    EXPECT_EQ(registry::readInteger(kKey, "ID"), 0);
    EXPECT_TRUE(messages_.boxes().empty());
}

TEST_F(Registry, AHiveThatCannotBeReadIsKept) {
    // A folder where the hive should be: reading it fails, so it is moved aside
    // with whatever it holds.
    QDir().mkpath(QString::fromStdString(hive() + "/inside"));
    EXPECT_EQ(registry::readInteger(kKey, "ID"), 0);
    ASSERT_EQ(messages_.take().size(), 1u);
    EXPECT_TRUE(QDir(QString::fromStdString(hive() + ".broken/inside")).exists());
    EXPECT_TRUE(registry::write(kKey, {{"ID", 1}}));
    EXPECT_EQ(registry::readInteger(kKey, "ID"), 1);
}

TEST_F(Registry, AFailedWriteSaysSoAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<bool(Registry&)> arrange;  // false: the case cannot be made here
    };
    const Case cases[] = {
        {"config folder is a file",
         [](Registry& t) {
             QDir().mkpath(QString::fromStdString(t.config_.path().toStdString()));
             QFile file(QString::fromStdString(t.folder()));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             return true;
         }},
        {"lock cannot be taken",
         [](Registry& t) {
             t.putHive("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n\"ID\"=dword:00000005\n");
             EXPECT_TRUE(QDir().mkpath(QString::fromStdString(t.hive() + ".lock")));
             return true;
         }},
        {"read-only folder",
         [](Registry& t) {
             if (geteuid() == 0) return false;  // root writes into read-only folders
             t.putHive("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n\"ID\"=dword:00000005\n");
             return ::chmod(t.folder().c_str(), 0500) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(folder().c_str(), 0700);
        QDir(QString::fromStdString(folder())).removeRecursively();
        QFile::remove(QString::fromStdString(folder()));
        if (!c.arrange(*this)) continue;
        std::string before = fileText(hive());

        EXPECT_FALSE(registry::write(kKey, {{"ID", 1}, {g("标题"), g("新")}}));
        std::vector<testsupport::MessageRecorder::Box> boxes = messages_.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "错误");
        EXPECT_EQ(boxes[0].icon, ui::Icon::Error);
        EXPECT_NE(boxes[0].text.find(hive()), std::string::npos) << boxes[0].text;
        EXPECT_EQ(fileText(hive()), before);
    }
}

TEST_F(Registry, AnUnreadableHiveThatCannotBeMovedIsLeftAloneAndToldOnce) {
    // Without the lock the store may not move the file; it reads as empty, the
    // user is told once in this process, and a write refuses to replace it.
    putHive("broken");
    QDir().mkpath(QString::fromStdString(hive() + ".lock"));
    EXPECT_EQ(registry::readInteger(kKey, "ID"), 0);
    EXPECT_EQ(registry::readInteger(kKey, "ID"), 0);
    std::vector<testsupport::MessageRecorder::Box> boxes = messages_.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, ui::Icon::Warning);
    EXPECT_FALSE(registry::write(kKey, {{"ID", 1}}));
    EXPECT_EQ(fileText(hive()), "broken");
}

// What stands in the hive's place is read only when it is a regular file of a
// sane size: a FIFO would block every read and save (with the lock held), a
// link to /dev/zero would grow without end, a link to another file would copy
// its values into the user's hive unnoticed. Each is kept aside (the link
// itself, not what it points to) and reported like a damaged file.
TEST_F(Registry, OnlyARegularFileInTheHivesPlaceIsRead) {
    const std::string other = config_.path().toStdString() + "/other.reg";
    const std::string otherText =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n\"ID\"=dword:00000007\n";
    struct Case {
        const char* what;
        std::function<void(Registry&)> arrange;
        mode_t keptType;  // what the kept file is
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO", [](Registry& t) { ASSERT_EQ(::mkfifo(t.hive().c_str(), 0600), 0); }, S_IFIFO, "不是普通文件"},
        {"a link to /dev/zero", [](Registry& t) { ASSERT_EQ(::symlink("/dev/zero", t.hive().c_str()), 0); }, S_IFLNK,
         "符号链接"},
        {"a link to another hive",
         [&](Registry& t) {
             QFile file(QString::fromStdString(other));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(otherText.data(), qint64(otherText.size()));
             file.close();
             ASSERT_EQ(::symlink(other.c_str(), t.hive().c_str()), 0);
         },
         S_IFLNK, "符号链接"},
        {"a well-formed file of 17 MB",
         [](Registry& t) {
             std::string big = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n\"ID\"=dword:00000007\n";
             big += "\"pad\"=\"" + std::string(17u << 20, 'x') + "\"\n";
             t.putHive(big);
         },
         S_IFREG, "16 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(QString::fromStdString(folder())).removeRecursively();
        QDir().mkpath(QString::fromStdString(folder()));
        c.arrange(*this);

        EXPECT_EQ(registry::readInteger(kKey, "ID"), 0);
        std::vector<testsupport::MessageRecorder::Box> boxes = messages_.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(hive() + ".broken"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(c.reason), std::string::npos) << boxes[0].text;
        struct stat kept;
        ASSERT_EQ(::lstat((hive() + ".broken").c_str(), &kept), 0);
        EXPECT_EQ(kept.st_mode & S_IFMT, c.keptType);

        // The next save makes a hive of the user's own; a linked file is untouched.
        ASSERT_TRUE(registry::write(kKey, {{g("标题"), g("新")}}));
        EXPECT_EQ(registry::readText(kKey, g("标题")), g("新"));
        EXPECT_EQ(registry::readInteger(kKey, "ID"), 0);
        struct stat now;
        ASSERT_EQ(::lstat(hive().c_str(), &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_TRUE(messages_.boxes().empty());
    }
    EXPECT_EQ(fileText(other), otherText);
}

// The lock file is opened without following a link: a link there could make
// the store create or lock a file anywhere. Nothing is saved then, with a
// message; reads still work.
TEST_F(Registry, ALockFileThatIsALinkIsNotFollowed) {
    const std::string hiveText =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n\"ID\"=dword:00000005\n";
    const std::string target = config_.path().toStdString() + "/elsewhere.lock";
    struct Case {
        const char* what;
        bool targetExists;
    };
    for (const Case& c : {Case{"to a missing file", false}, Case{"to an existing file", true}}) {
        SCOPED_TRACE(c.what);
        QDir(QString::fromStdString(folder())).removeRecursively();
        QFile::remove(QString::fromStdString(target));
        putHive(hiveText);
        if (c.targetExists) {
            QFile file(QString::fromStdString(target));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("mine");
        }
        ASSERT_EQ(::symlink(target.c_str(), (hive() + ".lock").c_str()), 0);

        EXPECT_FALSE(registry::write(kKey, {{"ID", 1}}));
        std::vector<testsupport::MessageRecorder::Box> boxes = messages_.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("符号链接"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(fileText(hive()), hiveText);
        EXPECT_EQ(fileText(target), c.targetExists ? "mine" : "<missing>");
        EXPECT_EQ(registry::readInteger(kKey, "ID"), 5);
    }
}

// A save killed between writing its temporary file and the rename (here by a
// file size limit, SIGXFSZ) leaves the temporary behind; the next save of the
// same hive removes it, and nothing else.
TEST_F(Registry, ASaveRemovesTheTemporaryAKilledSaveLeftBehind) {
    std::string large = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\打印设置]\n";
    for (int i = 0; i < 4000; ++i) large += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
    putHive(large);
    QProcess killed;
    killed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    killed.start("/bin/sh", {"-c", "ulimit -f 8; exec \"$0\" k 1", REGISTRY_WRITER});
    ASSERT_TRUE(killed.waitForFinished(60000));
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit);  // SIGXFSZ
    std::vector<std::string> left = sideFiles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("HKEY_CURRENT_USER.reg.", 0), 0u) << left[0];
    EXPECT_EQ(fileText(hive()), large);

    // Files that only look alike stay.
    const std::vector<std::string> keep = {"HKEY_CURRENT_USER.reg.broken", "HKEY_CURRENT_USER.reg.broken.2",
                                           "HKEY_CURRENT_USER.reg.notes.txt", "OTHER.reg.Ab12Cd"};
    for (const std::string& name : keep) {
        QFile file(QString::fromStdString(folder() + "/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(registry::write(kKey, {{"ID", 2}}));
    EXPECT_EQ(registry::readInteger(kKey, "ID"), 2);
    EXPECT_EQ(registry::readInteger(kKey, "v3999"), 1);
    std::vector<std::string> after = sideFiles();
    std::sort(after.begin(), after.end());
    std::vector<std::string> expected = keep;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
}

// Thousands of keys and values, their names differing in case (ASCII and
// beyond), read and saved as a few: the same values, the first spelling of
// each name, the same file.
TEST_F(Registry, ThousandsOfKeysAndValuesReadAndSaveAsFew) {
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    const int kKeys = 3000, kValues = 3000;
    for (int k = 0; k < kKeys; ++k)
        text += "[HKEY_CURRENT_USER\\Software\\Key" + std::to_string(k) + "]\n\"Name\"=dword:" +
                QString::asprintf("%08x", k).toStdString() + "\n\n";
    text += "[HKEY_CURRENT_USER\\software\\打印设置]\n";
    for (int v = 0; v < kValues; ++v) text += "\"Wert" + std::to_string(v) + "\"=\"" + std::to_string(v) + "\"\n";
    // A name written twice (differing in case) keeps its first spelling and the last value.
    text += "\"ЖУК\"=\"1\"\n\"жук\"=\"2\"\n\"Σοφια\"=\"3\"\n\"σοφια\"=\"4\"\n\n";
    // A key written twice, differing in case, is one key.
    text += "[HKEY_CURRENT_USER\\SOFTWARE\\KEY7]\n\"More\"=dword:00000001\n\n";
    putHive(text);

    for (int k = 0; k < kKeys; k += 499)
        EXPECT_EQ(registry::readInteger(g("software\\key" + std::to_string(k)), "name"), k) << k;
    EXPECT_EQ(registry::readInteger(g("software\\key7"), "MORE"), 1);
    for (int v = 0; v < kValues; v += 499)
        EXPECT_EQ(registry::readText(kKey, g("wert" + std::to_string(v))), std::to_string(v)) << v;
    EXPECT_EQ(registry::readText(kKey, g("жук")), "2");
    EXPECT_EQ(registry::readText(kKey, g("ЖУК")), "2");
    EXPECT_EQ(registry::readText(kKey, g("ΣΟΦΙΑ")), "4");
    EXPECT_TRUE(messages_.boxes().empty());

    ASSERT_TRUE(registry::write(kKey, {{g("wert5"), g("五")}, {"Neu", 9}}));
    const std::string saved = fileText(hive());
    EXPECT_NE(saved.find("\"Wert5\"=\"五\"\n"), std::string::npos);
    EXPECT_NE(saved.find("\"ЖУК\"=\"2\"\n\"Σοφια\"=\"4\"\n"), std::string::npos);
    EXPECT_EQ(saved.find("жук"), std::string::npos);
    EXPECT_NE(saved.find("[HKEY_CURRENT_USER\\Software\\Key7]\n\"Name\"=dword:00000007\n\"More\"=dword:00000001\n\n"),
              std::string::npos);
    EXPECT_EQ(saved.find("KEY7"), std::string::npos);
    EXPECT_NE(saved.find("\"Neu\"=dword:00000009\n\n"), std::string::npos);
    // A second save of the same values writes the same bytes.
    ASSERT_TRUE(registry::write(kKey, {{g("wert5"), g("五")}, {"Neu", 9}}));
    EXPECT_EQ(fileText(hive()), saved);
}

}  // namespace
