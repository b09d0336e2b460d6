#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

bool installQtTranslations() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    // The translator is a child of the application: it lives exactly as long.
    static const char* const kMarker = "oaQtTranslator";
    if (application->findChild<QTranslator*>(QLatin1String(kMarker), Qt::FindDirectChildrenOnly)) return true;
    auto* translator = new QTranslator(application);
    translator->setObjectName(QLatin1String(kMarker));
    // QLocale() is the system locale (LC_ALL, LC_MESSAGES, LANG): qtbase_zh_CN
    // for zh_CN, tried through the locale's UI languages.
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace ui
