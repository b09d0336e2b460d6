// The private server of oa-host, started for real in a fresh folder: the first
// start initialises the folder and fills database "oa"; the second start
// reuses it, keeping the user's rows and filling no demo data again. The
// folder's path is too long for a Unix socket inside it, so the socket moves
// to a short temporary folder.
#include "hostapp/database/private_server.h"
#include "platform/text/gbk.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

using testsupport::g;
using testsupport::u;

namespace {

std::string scalar(MYSQL* connection, const std::string& sqlUtf8) {
    const std::string sql = g(sqlUtf8);
    if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << mysql_error(connection) << " in " << sqlUtf8;
        return {};
    }
    MYSQL_RES* result = mysql_store_result(connection);
    if (!result) return {};
    MYSQL_ROW row = mysql_fetch_row(result);
    std::string value = row && row[0] ? u(row[0]) : std::string();
    mysql_free_result(result);
    return value;
}

TEST(PrivateServer, FirstStartFillsSecondStartReuses) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string directory =
        QFile::encodeName(temporary.path()).toStdString() + "/" + std::string(90, 'd') + "/oa-host/mariadb";
    std::string error;
    {
        hostdb::PrivateServer server(directory);
        ASSERT_TRUE(server.start(&error)) << u(error);
        EXPECT_TRUE(server.initialisedNow());
        EXPECT_TRUE(server.demoFilledNow());
        EXPECT_LT(server.socketPath().size(), 100u);
        EXPECT_EQ(QFileInfo(QFile::decodeName(directory.c_str())).permissions() & 0x0077, 0) << "the folder is the user's alone";
        MYSQL* connection = hostdb::connect(server.address(), &error);
        ASSERT_NE(connection, nullptr) << u(error);
        EXPECT_EQ(scalar(connection, "SELECT DATABASE()"), "oa");
        EXPECT_EQ(scalar(connection, "SELECT @@character_set_server"), "gbk");
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM zg_rc"), "30000");
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM personnel_file"), "302");
        EXPECT_EQ(scalar(connection, "SELECT value FROM host_settings WHERE name = 'main_title'"), "协同办公自动化系统");
        scalar(connection, "INSERT INTO zg_rc (`职工编号`, `日志日期`, `日志标题`) VALUES ('demo', '2006年1月5日', '第一次启动时写下')");
        mysql_close(connection);
    }
    {
        // Stopped with its object, and shut down cleanly rather than killed.
        QFile log(QFile::decodeName((directory + "/error.log").c_str()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().trimmed().endsWith("Shutdown complete"));
    }
    {
        hostdb::PrivateServer server(directory);
        ASSERT_TRUE(server.start(&error)) << u(error);
        EXPECT_FALSE(server.initialisedNow());
        EXPECT_FALSE(server.demoFilledNow());
        MYSQL* connection = hostdb::connect(server.address(), &error);
        ASSERT_NE(connection, nullptr) << u(error);
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM zg_rc"), "30001");
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM personnel_file"), "302");
        EXPECT_EQ(scalar(connection, "SELECT COUNT(*) FROM zg_rc WHERE `日志标题` = '第一次启动时写下'"), "1");
        mysql_close(connection);

        // A second server on the same folder is refused with a clear message.
        hostdb::PrivateServer second(directory);
        EXPECT_FALSE(second.start(&error));
        EXPECT_NE(error, "");
    }
}

}  // namespace
