// svc_guide: the host's help window. One non-modal window "HelpWindow" shows
// the help text shipped for a module number (the data file
// help/<module number>.html, its <title> the module's name); asking again
// while it is open brings it forward with the new text instead of opening a
// second one.
#include "hostapp/services/support/support.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "platform/loader/loader.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cstdint>
#include <string>

namespace {

std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

QPointer<QDialog>& openWindow() {
    static QPointer<QDialog> window;
    return window;
}

QDialog* makeWindow() {
    auto* window = new QDialog;
    window->setObjectName("HelpWindow");
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QTextBrowser;
    content->setObjectName(QString::fromUtf8("帮助内容"));
    content->setOpenLinks(false);
    auto* close = new QPushButton(QString::fromUtf8("关闭"));
    close->setObjectName(QString::fromUtf8("按钮_关闭"));
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(content);
    layout->addLayout(buttons);
    window->resize(560, 480);
    return window;
}

// The help file shipped for a module number, or the empty text. A module
// number is letters, digits and "_" only, so no number names another file.
std::string helpFile(const std::string& module) {
    if (module.empty()) return {};
    for (char c : module)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return {};
    return loader::dataFile("help/" + module + ".html");
}

}  // namespace

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
OA_CHECK_EXPORT(外部接口_取库版本);

// Shows the help of a module. The handle, employee and menu number are not
// needed: the help depends on the module alone. Returns 1; 0 in a program
// whose application cannot show widgets.
OA_EXPORT int OA_STDCALL 外部接口_帮助(std::intptr_t handle, const char* employee, const char* menu,
                                       const char* moduleNumber) {
    return hostapi::guardExport(hostapi::外部接口_帮助::kName, 0, [&]() -> int {
        const std::string module = textOf(moduleNumber);
        QString html = QString::fromUtf8("<p>暂无帮助：模块“%1”没有随系统提供的帮助说明。</p>")
                           .arg(gbk::toQString(module).toHtmlEscaped());
        bool shipped = false;
        if (const std::string path = helpFile(module); !path.empty()) {
            QFile file(QFile::decodeName(path.c_str()));
            if (file.open(QIODevice::ReadOnly)) {
                html = QString::fromUtf8(file.readAll());
                shipped = true;
            }
        }

        // Without an application of the caller's the window is shown modally for
        // the lifetime of an application made for it.
        const bool ownApplication = QCoreApplication::instance() == nullptr;
        ui::ApplicationGuard application;
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;  // a program without widgets

        // A window that is not a child of the active modal window (the schedule
        // browser, say) would take no input while that one is open; as a
        // top-level child of it, still non-modal, both stay usable. The one help
        // window follows the modal window of each call; it goes with its parent
        // (the pointer then reads null and the next call makes a new one).
        QPointer<QDialog>& window = openWindow();
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == window.data()) modal = nullptr;
        if (!window) window = makeWindow();
        if (window->parentWidget() != modal) {
            const QRect geometry = window->geometry();
            const bool wasVisible = window->isVisible();
            window->setParent(modal, modal ? Qt::Window : Qt::Dialog);  // hides it; shown again below
            if (wasVisible) window->setGeometry(geometry);
        }
        QString title = QString::fromUtf8("帮助");
        if (auto* content = window->findChild<QTextBrowser*>(QString::fromUtf8("帮助内容"))) {
            content->setHtml(html);
            if (shipped && !content->documentTitle().isEmpty())
                title += QString::fromUtf8(" - ") + content->documentTitle();
        }
        window->setWindowTitle(title);
        if (ownApplication) {
            window->exec();
            delete window.data();  // before the application goes
            return 1;
        }
        window->show();
        window->raise();
        window->activateWindow();
        return 1;
    });
}
OA_CHECK_EXPORT(外部接口_帮助);
