#pragma once
// Small helpers shared by the browser's source files.
#include <QString>
#include <QWidget>
#include <string>

class QDialog;
class QTreeWidget;

namespace browser {

// The operator's right by code, on the rights text of this opening.
bool hasRight(const char* rightCode);
// Has the host fill the department tree under item index (-1 = the top level).
void fillTreeLevel(QTreeWidget* tree, int parentIndex);
// The host's main title, " - " and the sub-title of the menu number.
std::string windowTitle();

// Configuration values read as numbers: blanks removed from both ends, the
// number value of the text (text::numberValue) truncated toward zero and held
// within int; a text that is no number counts as 0.
std::string trimBlanks(const std::string& text);
int leadingNumber(const std::string& text);
// An item of group "009" or "010": empty gives the default.
int configNumber(const char* item, const char* group, int defaultValue);
std::string configText(const char* item, const char* group);

class BrowserController;
// The staff member chosen in the staff list: name and number (GBK); empty
// when there is none (exchange_commands.cpp).
struct ChosenStaff {
    std::string name, number;
};
ChosenStaff chosenStaff(BrowserController& c);
// The keyboard shortcuts and the right-click menu of the schedule list (keys.cpp).
void connectKeysAndMenu(BrowserController& c, QDialog* window);
// The selected rows of a list as a spreadsheet pastes them: the column titles,
// then one line per row, cells separated by tabs.
QString copiedRows(const QTreeWidget* list);

// Geometry shorthands.
inline int bottomOf(const QWidget* w) { return w->y() + w->height(); }
inline int rightOf(const QWidget* w) { return w->x() + w->width(); }

}  // namespace browser
