#pragma once
// Texts, captions and colours of controls. Texts that cross this interface are
// GBK byte strings (std::string).
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <string>

namespace ui {

// Every control and message box here shows text exactly as given: plain text,
// never markup (a stored "<b>x</b>" shows its tags, "&lt;" stays "&lt;", line
// breaks stay). Labels made outside a window table come from plainLabel.
QLabel* plainLabel(const QString& text = QString(), QWidget* parent = nullptr);

// Caption of a window, label, button, check box, group box; text of an edit box.
// On a drop-down list (a combo box that is not editable) the text chooses the
// item with exactly that text; a text that is no item leaves the choice as it
// is, an empty one clears it. On a year box the text is its value.
void setText(QWidget* control, const std::string& text);
std::string text(const QWidget* control);

// Colours are Windows COLORREF values: 0x00BBGGRR.
QColor fromColorRef(int colorRef);
int toColorRef(const QColor& colour);
void setBackgroundColour(QWidget* control, int colorRef);
void setBorderColour(QWidget* control, int colorRef);  // group boxes and panels

}  // namespace ui
