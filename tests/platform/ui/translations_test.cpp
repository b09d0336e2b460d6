// Qt's own windows speak the user's language: with the Chinese translations
// installed, the print preview's toolbar and the file dialog's buttons read
// Chinese. oa-host installs them for the system locale (LANG=zh_CN.UTF-8).
#include "platform/ui/translations.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTranslator>

namespace {

// The default locale and the translator of one test, undone after it.
class ChineseLocale {
public:
    // before_ is initialised ahead of the constructor body, so it holds the default locale from
    // before setDefault replaces it.
    ChineseLocale() : before_(QLocale()) { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    ~ChineseLocale() {
        // Translators are looked up as direct children of the application object. findChildren
        // returns a list of its own, so deleting inside the loop does not disturb the iteration.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QLocale::setDefault(before_);
    }

private:
    QLocale before_;
};

QStringList actionTexts(const QWidget& window) {
    QStringList texts;
    for (const QAction* action : window.findChildren<QAction*>()) texts << action->text();
    return texts;
}

TEST(QtTranslations, PreviewToolbarAndFileDialogReadChinese) {
    // The lambda destroys its preview before any translator is installed. This untranslated list
    // is the control: it proves an action called "Landscape" exists, so its absence later means
    // translation.
    const QStringList english = [] {
        QPrintPreviewDialog preview;
        return actionTexts(preview);
    }();
    ASSERT_TRUE(english.contains(QStringLiteral("Landscape"))) << english.join('|').toStdString();

    // Declared before the widgets below, so it is destroyed after them. A failed ASSERT returns
    // early and still runs the destructor.
    ChineseLocale chinese;
    ASSERT_TRUE(ui::installQtTranslations());
    EXPECT_TRUE(ui::installQtTranslations()) << "a second call keeps the one translator";
    EXPECT_EQ(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    QPrintPreviewDialog preview;
    const QStringList translated = actionTexts(preview);
    EXPECT_FALSE(translated.contains(QStringLiteral("Landscape"))) << translated.join('|').toStdString();
    EXPECT_TRUE(translated.contains(QStringLiteral("横向"))) << translated.join('|').toStdString();

    QFileDialog files;
    // Qt's own dialog is built from child widgets, which gives the search below a button box to
    // find.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    QStringList buttons;
    // The mnemonic marker is removed before comparing: "保存(&S)" becomes "保存(S)".
    for (const QPushButton* button : files.findChildren<QDialogButtonBox*>().value(0)->findChildren<QPushButton*>())
        buttons << button->text().remove('&');
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("保存(S)"))) << buttons.join('|').toStdString();
}

}  // namespace
