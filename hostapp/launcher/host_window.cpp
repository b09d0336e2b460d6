#include "hostapp/launcher/host_window.h"

#include "hostapp/database/database.h"
#include "hostapp/launcher/operator_record.h"
#include "oa/versions.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>

using namespace gbk::literals;

namespace launcher {

namespace {

// The version the host reports of itself, as its service libraries do.
constexpr const char* kHostVersion = oa::kHostVersion;

// Turns "a\r\nb" into "a\nb", so no carriage return is left over in a label or text box; a lone \r
// or \n stays as it is.
QString display(const std::string& gbkText) {
    QString text = gbk::toQString(gbkText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QPlainTextEdit* readOnlyText(const char* name, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    return edit;
}

}  // namespace

HostWindow::HostWindow(Session session, ModuleLibrary* module, QWidget* parent)
    : QMainWindow(parent), session_(std::move(session)), module_(module) {
    setObjectName(QStringLiteral("OaHostWindow"));
    mainTitle_ = hostdb::mainTitle(session_.connection);
    setWindowTitle(mainTitle_.empty() ? QStringLiteral("oa-host") : gbk::toQString(mainTitle_));
    resize(760, 520);

    const std::string subTitle = hostdb::subTitle(session_.connection, session_.menuNumber);
    OperatorRecord record;
    std::string ignored;  // a server that cannot answer leaves the name empty; the menus still work
    lookUpOperator(session_.connection, session_.employeeNumber, &record, &ignored);
    const std::string& operatorName = record.name;

    // Menus.
    QMenu* system = menuBar()->addMenu(QStringLiteral("系统"));
    system->setObjectName(QStringLiteral("菜单_系统"));
    QAction* quit = system->addAction(QStringLiteral("退出"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("菜单项_退出"));

    QMenu* schedule =
        menuBar()->addMenu(subTitle.empty() ? QStringLiteral("日程提醒") : gbk::toQString(subTitle));
    schedule->setObjectName(QStringLiteral("菜单_日程提醒"));
    // The module as users know it.
    QAction* direct = schedule->addAction(QStringLiteral("日程提醒"), this, [this] { openScheduleManagement(false); });
    direct->setObjectName(QStringLiteral("菜单项_日程后台管理"));

    QMenu* modules = menuBar()->addMenu(QStringLiteral("模块管理"));
    modules->setObjectName(QStringLiteral("菜单_模块管理"));
    QAction* info = modules->addAction(QStringLiteral("模块信息"), this, &HostWindow::showModuleManagement);
    info->setObjectName(QStringLiteral("菜单项_模块信息"));
    // For maintainers: the module's other entry, with the host's flag.
    QMenu* interfaces = modules->addMenu(QStringLiteral("接口测试"));
    interfaces->setObjectName(QStringLiteral("菜单_接口测试"));
    QAction* viaCallDll = interfaces->addAction(QStringLiteral("通过外部接口_调用dll打开"), this,
                                                [this] { openScheduleManagement(true); });
    viaCallDll->setObjectName(QStringLiteral("菜单项_调用dll"));

    // A start page and the module management view.
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("选择夹_主窗口"));
    auto* start = new QLabel(tabs_);  // markup of its own; every stored text in it is escaped
    start->setObjectName(QStringLiteral("标签_首页"));
    start->setAlignment(Qt::AlignCenter);
    start->setText(QStringLiteral("<h2>%1</h2><p>操作员：%2（%3）　菜单编号：%4</p>"
                                  "<p>%5</p>")
                       .arg(windowTitle().toHtmlEscaped(), gbk::toQString(operatorName).toHtmlEscaped(),
                            gbk::toQString(session_.employeeNumber).toHtmlEscaped(),
                            gbk::toQString(session_.menuNumber).toHtmlEscaped(),
                            record.staffTableEmpty
                                ? QString::fromUtf8(kNoStaffDataText).toHtmlEscaped()
                                : QStringLiteral("在菜单“%1”中打开日程提醒。").arg(schedule->title().toHtmlEscaped())));
    tabs_->addTab(start, QStringLiteral("首页"));

    auto* management = new QWidget(tabs_);
    management->setObjectName(QStringLiteral("页_模块管理"));
    auto* layout = new QVBoxLayout(management);
    moduleFile_ = ui::plainLabel(QString(), management);
    moduleFile_->setObjectName(QStringLiteral("标签_模块文件"));
    moduleFile_->setWordWrap(true);
    moduleFile_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(moduleFile_);
    layout->addWidget(ui::plainLabel(QStringLiteral("版本信息（系统接口_取版本信息）："), management));
    versionText_ = readOnlyText("编辑框_版本信息", management);
    layout->addWidget(versionText_, 1);
    layout->addWidget(ui::plainLabel(QStringLiteral("接口信息（系统接口_取接口信息）："), management));
    interfaceText_ = readOnlyText("编辑框_接口信息", management);
    layout->addWidget(interfaceText_, 1);
    auto* refresh = new QPushButton(QStringLiteral("刷新"), management);
    refresh->setObjectName(QStringLiteral("按钮_刷新"));
    connect(refresh, &QPushButton::clicked, this, &HostWindow::refreshModuleTexts);
    layout->addWidget(refresh, 0, Qt::AlignRight);
    tabs_->addTab(management, QStringLiteral("模块管理"));
    setCentralWidget(tabs_);

    statusBar()->setObjectName(QStringLiteral("状态栏_主窗口"));
    statusBar()->showMessage(QStringLiteral("操作员：%1　数据库：%2")
                                 .arg(gbk::toQString(operatorName.empty() ? session_.employeeNumber : operatorName),
                                      session_.databaseDescription));
    refreshModuleTexts();
    // The offscreen platform keeps no size hints (and says so on every
    // show); the layout's minimum size matters only on a real screen.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QMainWindow::layout()->setSizeConstraint(QLayout::SetNoConstraint);
}

// The text goes to stderr on every platform, so a run without a screen still leaves the reason
// behind; the message box comes in addition.
void HostWindow::report(const std::string& gbkText) {
    std::fprintf(stderr, "oa-host: %s\n", gbk::toUtf8(gbkText).c_str());
    // On the offscreen platform nobody could answer a box.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        ui::messageBox(gbkText, "错误"_gbk, ui::Icon::Error);
}

bool HostWindow::openScheduleManagement(bool throughCallDll) {
    // The connection crosses the library boundary as an integer, and the two texts as bare
    // pointers into session_, which stay valid during the call as long as session_ is not changed.
    const auto handle = reinterpret_cast<std::intptr_t>(session_.connection);
    const char* employee = session_.employeeNumber.c_str();
    const char* menu = session_.menuNumber.c_str();
    if (throughCallDll) {
        ModuleLibrary::CallDll call = module_->callDll();
        // The error text is read straight after the failed lookup, before another use of the
        // module can replace it.
        if (!call) {
            report(module_->error());
            return false;
        }
        const std::string flag = "外部接口_日程后台管理"_gbk;
        // Two extra texts: who calls and the caller's version.
        const std::string extra = packExtraTexts({"oa-host", kHostVersion});
        // The last argument is the number of texts packed into extra and must change together with
        // that list. The call receives only addresses, so flag and extra are locals that last
        // until it returns.
        call(handle, employee, menu, flag.c_str(), reinterpret_cast<std::intptr_t>(extra.data()), 2);
    } else {
        ModuleLibrary::OpenScheduleManagement open = module_->openScheduleManagement();
        if (!open) {
            report(module_->error());
            return false;
        }
        open(handle, employee, menu);
    }
    // True means that the entry was found and called; nothing the call itself may report is looked
    // at.
    return true;
}

bool HostWindow::showScheduleEntry(long long entryId) {
    ModuleLibrary::CallDll call = module_->callDll();
    if (!call) {
        report(module_->error());
        return false;
    }
    const std::string flag = "外部接口_显示日程"_gbk;
    // Who calls, the caller's version, and the entry.
    const std::string extra = packExtraTexts({"oa-host", kHostVersion, std::to_string(entryId)});
    call(reinterpret_cast<std::intptr_t>(session_.connection), session_.employeeNumber.c_str(),
         session_.menuNumber.c_str(), flag.c_str(), reinterpret_cast<std::intptr_t>(extra.data()), 3);
    return true;
}

void HostWindow::showModuleManagement() {
    refreshModuleTexts();
    // Index 1 is the module tab because the constructor adds it second; a tab inserted before it
    // would have to change this number.
    tabs_->setCurrentIndex(1);
}

void HostWindow::refreshModuleTexts() {
    QString file = QStringLiteral("模块文件：%1").arg(QString::fromLocal8Bit(module_->path().c_str()));
    // Without a loaded module both boxes are emptied, so texts from an earlier refresh do not stay
    // beside the error.
    if (!module_->loaded()) {
        moduleFile_->setText(file + QStringLiteral("\n") + display(module_->error()));
        versionText_->clear();
        interfaceText_->clear();
        return;
    }
    std::string missing;
    // Each lookup's error is picked up before the next lookup starts. If both functions are
    // absent, missing holds two messages on separate lines and both boxes become empty; if one is
    // absent, the other's text still appears.
    auto textOf = [&](ModuleLibrary::InfoText function) {
        if (!function) {
            missing += (missing.empty() ? "" : "\n") + module_->error();
            return QString();
        }
        const char* text = function();
        return display(text ? std::string(text) : std::string());  // copied at once: valid until the next call
    };
    versionText_->setPlainText(textOf(module_->versionInfo()));
    interfaceText_->setPlainText(textOf(module_->interfaceInfo()));
    // Set last, because missing is complete only after both calls of textOf.
    moduleFile_->setText(missing.empty() ? file : file + QStringLiteral("\n") + display(missing));
}

}  // namespace launcher
