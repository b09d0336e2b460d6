/*
 * Checks the options of --print-week, has the module write the PDF in one call, and turns the
 * single byte the module leaves in a shared buffer into the exit status. asksForPrintWeek looks at
 * the raw arguments and needs no parser. runPrintWeekCommand reads a parser that must already hold
 * the options addPrintWeekOptions declares, and it refuses a wrong command line before the module
 * is touched.
 */
#include "hostapp/launcher/print_week_command.h"

#include "oa/versions.h"
#include "platform/text/gbk.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <string>

namespace launcher {
namespace {

int fail(const std::string& gbkText, int status) {
    std::fprintf(stderr, "oa-host: %s\n", gbk::toUtf8(gbkText).c_str());
    return status;
}

// What the module writes into the result slot when it has not answered.
constexpr char kNoAnswer = '-';

}  // namespace

// Accepts both spellings, "--print-week 2027-W02" and "--print-week=2027-W02", but not a longer
// name such as "--print-weekly". What follows a bare "--" is positional and does not count.
bool asksForPrintWeek(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--") break;
        if (argument == "--print-week" || argument.startsWith("--print-week=")) return true;
    }
    return false;
}

// runPrintWeekCommand also asks for "staff", "export" and "import", which must be declared on the
// same parser elsewhere: QCommandLineParser warns and answers false for a name it does not know.
void addPrintWeekOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {"print-week",
         "Print a week (YYYY-Www, e.g. 2027-W02, or 2027年第2周) of a staff member (--staff) or a department "
         "(--department) to a PDF (--pdf), then exit.",
         "week"},
        {"department", "With --print-week: the department's code (类别编号); the departments below it are included.",
         "code"},
        {"pdf", "With --print-week: the PDF file to write.", "file"},
    });
}

int runPrintWeekCommand(const QCommandLineParser& parser, MYSQL* connection, ModuleLibrary& module,
                        const std::string& employee, const std::string& menu) {
    if (!parser.isSet("print-week")) return -1;
    const bool staff = parser.isSet("staff") && !parser.value("staff").isEmpty();
    const bool department = parser.isSet("department") && !parser.value("department").isEmpty();
    // Equal flags cover both wrong cases, neither given and both given. An empty value counts as
    // not given, so --staff "" beside --department 12 prints the department.
    if (staff == department)
        return fail(gbk::fromUtf8("--print-week 需要 --staff 员工编号或 --department 部门编号（只用一个）。"), 2);
    if (!parser.isSet("pdf") || parser.value("pdf").isEmpty())
        return fail(gbk::fromUtf8("--print-week 需要 --pdf 文件。"), 2);
    if (parser.isSet("export") || parser.isSet("import"))
        return fail(gbk::fromUtf8("--print-week 不能与 --export 或 --import 同用。"), 2);

    ModuleLibrary::CallDll call = module.callDll();
    if (!call) return fail(module.error(), 1);
    const QString pdf = QFileInfo(parser.value("pdf")).absoluteFilePath();
    const std::string flag = gbk::fromUtf8("外部接口_打印周程");
    // Who calls, its version, the week, the staff member or the department,
    // the file, and the slot the module writes its result into.
    std::string extra = packExtraTexts({"oa-host", oa::kHostVersion, gbk::fromQString(parser.value("print-week")),
                                        staff ? gbk::fromQString(parser.value("staff")) : std::string(),
                                        department ? gbk::fromQString(parser.value("department")) : std::string(),
                                        QFile::encodeName(pdf).toStdString(), std::string(1, kNoAnswer)});
    // The 7 is the number of texts packed into `extra` and must change with that list. The buffer
    // has to stay alive and unmoved through the call, as the module writes its answer into it.
    call(reinterpret_cast<std::intptr_t>(connection), employee.c_str(), menu.c_str(), flag.c_str(),
         reinterpret_cast<std::intptr_t>(extra.data()), 7);
    // The buffer ends with the slot's byte and its zero, so size() - 2 is the slot only while it
    // is the last text and one byte long. An untouched slot still reads '-' and falls to the
    // default case.
    const char result = extra[extra.size() - 2];  // the slot's byte, before its zero
    switch (result) {
        case '0':
            std::printf("%s\n", QFile::encodeName(pdf).constData());
            return 0;
        case '2':
            return 2;  // the module has said why
        case '3':
            return 3;
        case '1':
            return 1;
        default:
            return fail(gbk::fromUtf8("模块没有打印周程（它不认识标志“外部接口_打印周程”）。"), 1);
    }
}

}  // namespace launcher
