#pragma once
// The host's main window: a menu that opens the schedule module in both ways
// the module offers, and the module management view with the module's
// version and interface texts.
#include "hostapp/launcher/module_library.h"

#include <mysql.h>

#include <QMainWindow>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace launcher {

// What the host says, on its start page and on stderr, when the database
// has no staff at all (UTF-8).
inline constexpr const char* kNoStaffDataText =
    "没有职工数据：这个数据库的职工档案是空的。"
    "要试用演示数据，请用 oa-host --demo-data 启动（职工档案为空时填入演示数据）；"
    "要使用已有的数据，请用 --host 或 --socket 连接到那台服务器。";

struct Session {
    MYSQL* connection = nullptr;
    std::string employeeNumber;  // GBK
    std::string menuNumber;      // GBK
    QString databaseDescription;  // where the data lives, for the status bar
};

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    HostWindow(Session session, ModuleLibrary* module, QWidget* parent = nullptr);

    // Opens the schedule management of the module for the session's operator
    // and menu, through 外部接口_日程后台管理 or through 外部接口_调用dll;
    // returns when the module's window has closed. False (after a message)
    // when the module or the export is missing.
    bool openScheduleManagement(bool throughCallDll);
    // Opens the schedule management on one entry (its staff member and month,
    // the entry selected), through 外部接口_调用dll with the flag
    // "外部接口_显示日程" and the entry's id as the third extra text; while
    // the module's window is open, brings that window to the entry. False
    // (after a message) when the module or the export is missing.
    bool showScheduleEntry(long long entryId);
    void showModuleManagement();

private:
    void refreshModuleTexts();
    void report(const std::string& gbkText);

    Session session_;
    ModuleLibrary* module_;
    std::string mainTitle_;  // GBK
    QTabWidget* tabs_ = nullptr;
    QLabel* moduleFile_ = nullptr;
    QPlainTextEdit* versionText_ = nullptr;
    QPlainTextEdit* interfaceText_ = nullptr;
};

}  // namespace launcher
