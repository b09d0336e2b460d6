/*
 * Turns a numeric database error code into one GBK sentence through a single switch, in which
 * codes that mean the same to the user share a branch, and then appends the code itself. It keeps
 * no state and asks the connection nothing, so the caller passes in the code and message it
 * already has.
 */
#include "hostapp/exchange/server_error.h"

#include "platform/text/gbk.h"

using namespace gbk::literals;

namespace exchange {

std::string serverErrorText(unsigned code, const char* message) {
    std::string what;
    switch (code) {
        case 1366:  // Incorrect string value
        case 1300:  // Invalid character string
            what = "数据库拒绝保存其中的文字：有数据库的字符集存不下的字符"_gbk;
            break;
        case 1267:  // Illegal mix of collations
        case 1271:
            what = "数据库无法比较其中的文字：字符集不一致"_gbk;
            break;
        case 1406:
            what = "文字超出了数据库字段的长度"_gbk;
            break;
        case 1264:  // Out of range value
        case 1265:  // Data truncated
        case 1292:  // Incorrect value
            what = "数据库拒绝保存其中的值：超出了字段的范围或格式"_gbk;
            break;
        case 1048:
        case 1364:
            what = "缺少数据库要求的值"_gbk;
            break;
        case 1062:
            what = "数据库中已有相同的记录"_gbk;
            break;
        case 1153:
        case 1301:
            what = "一次发送的数据超过了数据库服务器允许的大小（max_allowed_packet）"_gbk;
            break;
        case 1205:
            what = "等待数据库的锁超时"_gbk;
            break;
        case 1213:
            what = "与别的操作互相等待（死锁），数据库撤销了这次操作"_gbk;
            break;
        case 1044:
        case 1045:
        case 1142:
        case 1143:
        case 1227:
            what = "数据库用户没有所需的权限"_gbk;
            break;
        case 1049:
        case 1054:
        case 1146:
            what = "数据库缺少所需的库、表或字段"_gbk;
            break;
        case 1021:
        case 1114:
            what = "数据库服务器的存储空间不足"_gbk;
            break;
        case 1290:
        case 1792:
            what = "数据库服务器现在只读，不接受写入"_gbk;
            break;
        case 1047:
            what = "数据库服务器（集群节点）现在不接受操作"_gbk;
            break;
        // The one branch that reads `message`; a null pointer leaves just the prefix. The bytes
        // are appended unconverted, so the result is wholly GBK only if the message already is.
        case 1644:  // SIGNAL: the database's own text for its users
            what = "数据库拒绝了写入："_gbk + (message ? std::string(message) : std::string());
            break;
        // The 2xxx codes come from the MySQL client library, not from the server.
        case 2002:
        case 2003:
        case 2006:
        case 2013:
        case 2055:
            what = "与数据库服务器的连接中断"_gbk;
            break;
        // A code not listed still gives a full sentence: 1999 ends in "（数据库错误 1999）".
        default:
            what = "数据库服务器拒绝了这次操作"_gbk;
            break;
    }
    return what + "（数据库错误 "_gbk + std::to_string(code) + "）"_gbk;
}

}  // namespace exchange
