// svc_about: the host's about box, a modal window "AboutBox" with the title
// and version the caller gives and an OK button "确定".
#include "hostapp/services/support/support.h"
#include "hostapi/export_guard.h"
#include "hostapi/host_api.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdint>
#include <string>

namespace {
std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }
}  // namespace

OA_EXPORT const char* OA_STDCALL 外部接口_取库版本() { return kHostLibraryVersion; }
OA_CHECK_EXPORT(外部接口_取库版本);

// Shows the about box until the user closes it. The handle is not needed.
// Returns 1; 0 in a program whose application cannot show widgets.
OA_EXPORT int OA_STDCALL 外部接口_关于(std::intptr_t handle, const char* title, const char* version) {
    return hostapi::guardExport(hostapi::外部接口_关于::kName, 0, [&]() -> int {
        const QString shownTitle = gbk::toQString(textOf(title));
        const QString shownVersion = gbk::toQString(textOf(version));

        ui::ApplicationGuard application;
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;  // a program without widgets
        QDialog box;
        box.setObjectName("AboutBox");
        box.setWindowTitle(QString::fromUtf8("关于") + (shownTitle.isEmpty() ? QString() : " " + shownTitle));

        auto* titleLabel = ui::plainLabel(shownTitle);
        titleLabel->setObjectName(QString::fromUtf8("标签_标题"));
        QFont font = titleLabel->font();
        font.setBold(true);
        font.setPointSize(font.pointSize() + 3);
        titleLabel->setFont(font);
        titleLabel->setWordWrap(true);
        auto* versionLabel = ui::plainLabel(QString::fromUtf8("版本：") + shownVersion);
        versionLabel->setObjectName(QString::fromUtf8("标签_版本"));
        auto* hostLabel = ui::plainLabel(QString::fromUtf8("协同办公自动化系统 宿主程序库版本 ") +
                                     QString::fromLatin1(kHostLibraryVersion));
        hostLabel->setObjectName(QString::fromUtf8("标签_宿主版本"));
        auto* ok = new QPushButton(QString::fromUtf8("确定"));
        ok->setObjectName(QString::fromUtf8("确定"));
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        auto* layout = new QVBoxLayout(&box);
        layout->addWidget(titleLabel);
        layout->addWidget(versionLabel);
        layout->addWidget(hostLabel);
        layout->addSpacing(12);
        layout->addLayout(buttons);
        box.setMinimumWidth(360);
        box.exec();
        return 1;
    });
}
OA_CHECK_EXPORT(外部接口_关于);
