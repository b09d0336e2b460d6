/*
 * Drives the print settings dialog for tests and records what comes out of it. SetUp shows a
 * source list, creates the controllers and installs a preview hook; a test then calls open(),
 * which stores the dialog that the other helpers search by control name. Pressing the preview
 * button runs the hook, which copies the state of that moment into handOvers. TearDown takes
 * everything down in reverse and fails the test if an expected window never appeared.
 */
#pragma once
// The fixture of the print tests: a report list of its own as PrintSourceList
// (columns 日期, 标题, 数量, 单价), the print controllers as the module's
// start-up creates them, the settings store in a temporary config folder, the
// preview run replaced by a recorder of its input, and a message recorder.
#include "context/context.h"
#include "platform/registry/registry.h"
#include "platform/text/gbk.h"
#include "platform/ui/ui.h"
#include "print/print.h"
#include "print/settings/settings_dialog.h"
#include "print/settings/values.h"
#include "tests/module/print/settings/source_window.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace printtest {

using testsupport::findControl;
using testsupport::g;
using testsupport::u;


inline const std::string kKey = g("software\\打印设置");

// What the preview run was handed.
struct HandOver {
    QDialog* dialog = nullptr;
    std::vector<module::FormulaColumn> formulaColumns;
    QTreeWidget* source = nullptr;
    // Copied as text during the preview call, so it stays readable after the dialog is gone,
    // unlike the two raw pointers above.
    std::vector<std::string> checkedPrintColumns;
};

inline std::vector<std::string> itemTexts(QListWidget* list, bool checkedOnly = false) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i)
        if (!checkedOnly || list->item(i)->checkState() == Qt::Checked) texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

// Changes each item whose text matches exactly. A text that is not in the list changes nothing and
// reports nothing.
inline void check(QListWidget* list, const std::string& text, bool on = true) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().toStdString() == text) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

class PrintSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        sourceList = showPrintSource(source);
        print::createControllers();
        print::setPreviewRun([this](QDialog* dialog) {
            HandOver h;
            h.dialog = dialog;
            h.formulaColumns = module::context().FormulaColumnList;
            h.source = module::context().PrintSourceList.data();
            h.checkedPrintColumns = itemTexts(findControl<QListWidget>(dialog, "显示列表框"), true);
            handOvers.push_back(h);
        });
    }
    void TearDown() override {
        // Asks the module for the dialog instead of using the member, which still holds the old
        // address after a test has deleted the dialog itself.
        if (QDialog* open = print::settingsDialog()) delete open;
        // The hook captures this fixture, so it is cleared before the fixture is destroyed.
        print::setPreviewRun({});
        print::releaseControllers();
        source.reset();
        EXPECT_EQ(testsupport::pendingWindowActions(), 0) << "a window did not open";
    }

    // Must run before any helper that looks up a control, since they all search in the member set
    // here. EXPECT is used because ASSERT cannot return from a function that has a result.
    QDialog* open() {
        print::openPrintSettingsDialog();
        dialog = print::settingsDialog();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    template <typename T = QWidget>
    T* c(const char* name) {
        return findControl<T>(dialog, name);
    }
    QListWidget* printColumns() { return c<QListWidget>("显示列表框"); }
    QListWidget* statistics() { return c<QListWidget>("统计列表框"); }
    void click(const char* name) { c<QAbstractButton>(name)->click(); }
    void setText(const char* name, const std::string& utf8) { c<QLineEdit>(name)->setText(QString::fromStdString(utf8)); }
    std::string text(const char* name) { return c<QLineEdit>(name)->text().toStdString(); }
    bool checked(const char* name) { return c<QAbstractButton>(name)->isChecked(); }
    bool enabled(const char* name) { return c(name)->isEnabled(); }
    int tab() { return c<QTabWidget>("选择夹1")->currentIndex(); }
    void preview() { click("打印预览"); }

    std::optional<registry::Value> stored(const std::string& utf8Name) { return registry::read(kKey, g(utf8Name)); }
    std::string storedText(const std::string& utf8Name) { return u(registry::readText(kKey, g(utf8Name))); }
    int storedInteger(const std::string& utf8Name) { return registry::readInteger(kKey, g(utf8Name)); }

    // Members are destroyed in reverse order, so the config folder goes last.
    testsupport::ConfigFolder config;
    std::unique_ptr<QDialog> source;
    QTreeWidget* sourceList = nullptr;
    QDialog* dialog = nullptr;
    std::vector<HandOver> handOvers;
    testsupport::MessageRecorder messages;
};

}  // namespace printtest
