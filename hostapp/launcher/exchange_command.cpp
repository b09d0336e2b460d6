#include "hostapp/launcher/exchange_command.h"

#include "hostapp/exchange/exchange.h"
#include "hostapp/launcher/command_rights.h"
#include "platform/text/gbk.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <string>

namespace launcher {
namespace {

int fail(const std::string& gbkText, int status = 1) {
    std::fprintf(stderr, "oa-host: %s\n", gbk::toUtf8(gbkText).c_str());
    return status;
}

// The operator's right for the menu, asked of the host's rights library as
// the schedule window asks it.
bool hasRight(MYSQL* connection, const std::string& employee, const std::string& menu, const char* code,
              std::string* why) {
    why->clear();
    if (operatorHas(connection, employee, menu, {"02", code}, why)) return true;
    if (!why->empty()) return false;
    *why = gbk::fromUtf8("操作员 ") + employee + gbk::fromUtf8(" 没有") +
           gbk::fromUtf8(std::string(code) == "04" ? "导出（打印，权限 04）" : "导入（权限 02）") +
           gbk::fromUtf8("的权限。");
    return false;
}

// The bounds are inclusive, and *value is written only on success: "13" against 1 to 12 returns
// false and leaves it as it was. Empty text or "5x" fails in toInt.
bool number(const QString& text, int low, int high, int* value) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high) return false;
    *value = v;
    return true;
}

}  // namespace

bool asksForExchange(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // What follows "--" is positional for the parser too, so a file named "--export" there is
        // no request.
        if (argument == "--") break;
        if (argument == "--export" || argument == "--import" || argument.startsWith("--export=") ||
            argument.startsWith("--import="))
            return true;
    }
    return false;
}

void addExchangeOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {"export",
         "Export a staff member's entries (--staff) to FILE: .csv, .xlsx or .ics by its extension, then exit.", "file"},
        {"import", "Import the events of an iCalendar FILE into a staff member's schedule (--staff), then exit.",
         "file"},
        {"staff", "With --export, --import, --sync or --print-week: the staff member's employee number (员工编号).",
         "number"},
        {"year", "With --export: only the entries of this year.", "yyyy"},
        {"month", "With --export and --year: only the entries of this month (1-12).", "m"},
    });
}

int runExchangeCommand(const QCommandLineParser& parser, MYSQL* connection) {
    const bool exporting = parser.isSet("export"), importing = parser.isSet("import");
    if (!exporting && !importing) return -1;
    if (parser.isSet("print-week")) return fail(gbk::fromUtf8("--print-week 不能与 --export 或 --import 同用。"), 2);
    if (exporting && importing) return fail(gbk::fromUtf8("--export 与 --import 只能用一个。"), 2);
    if (!parser.isSet("staff") || parser.value("staff").isEmpty())
        return fail(gbk::fromUtf8("--export 和 --import 需要 --staff 员工编号。"), 2);
    int year = 0, month = 0;
    if (parser.isSet("year") && !number(parser.value("year"), 1, 9999, &year))
        return fail(gbk::fromUtf8("年份不正确：") + gbk::fromQString(parser.value("year")), 2);
    if (parser.isSet("month") && (!parser.isSet("year") || !number(parser.value("month"), 1, 12, &month)))
        return fail(gbk::fromUtf8("--month 需要 --year，且在 1 到 12 之间：") + gbk::fromQString(parser.value("month")), 2);
    if (importing && (parser.isSet("year") || parser.isSet("month")))
        return fail(gbk::fromUtf8("--year 和 --month 只用于 --export。"), 2);

    const std::string employee = gbk::fromQString(parser.value("operator"));
    const std::string menu = gbk::fromQString(parser.value("menu"));
    const std::string staff = gbk::fromQString(parser.value("staff"));
    std::string why;
    if (!hasRight(connection, employee, menu, exporting ? "04" : "02", &why)) return fail(why, 3);

    const std::string file = QFile::encodeName(parser.value(exporting ? "export" : "import")).toStdString();
    const exchange::Outcome outcome = exporting ? exchange::exportStaffEntries(connection, file, staff, year, month)
                                                : exchange::importCalendar(connection, file, employee, staff);
    if (!outcome.ok) return fail(outcome.message);
    std::printf("%s\n", gbk::toUtf8(outcome.message).c_str());
    return 0;
}

}  // namespace launcher
