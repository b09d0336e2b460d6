// The connections, apart so that a bench without a database links none of it.
#include "bench/support/bench_support.h"

#include "hostapp/database/database.h"
#include "platform/text/gbk.h"

#include <cstdlib>

namespace bench {

MYSQL* connectTo(const char* socket, const char* database) {
    MYSQL* db = mysql_init(nullptr);
    // Has to come before mysql_real_connect, which settles the character set while connecting.
    mysql_options(db, MYSQL_SET_CHARSET_NAME, "gbk");
    if (!mysql_real_connect(db, nullptr, "root", nullptr, database, 0, socket, 0)) fail(mysql_error(db));
    return db;
}

MYSQL* connectAsHost(const std::string& socket, const char* database) {
    hostdb::ServerAddress address;
    address.socket = socket;
    // A std::string cannot be built from a null pointer, so "none chosen" is passed on as an empty
    // name.
    address.database = database ? database : "";
    std::string error;
    MYSQL* db = hostdb::connect(address, &error);
    if (!db) fail(gbk::toUtf8(error));
    return db;
}

const char* testSocket() {
    const char* socket = std::getenv("OA_TEST_SOCKET");
    // An empty value counts as unset. The pointer returned belongs to the environment and must not
    // be freed.
    if (!socket || !*socket) fail("OA_TEST_SOCKET is not set (source tools/db-server.sh; db_start /tmp/db-bench)");
    return socket;
}

}  // namespace bench
