#pragma once
// Pictures and image groups as texts, and showing them on controls.
#include <QPixmap>
#include <QWidget>
#include <map>
#include <string>

namespace ui {

// Formats shared with the host's skin library. A picture is the text
// "OAPIC1:" followed by the base64 of a PNG. An image group is "OAIG1" followed,
// for each picture, by ";", its index in decimal, ":" and the base64 of a PNG.
// Neither contains a zero byte, so both pass as texts.
std::string encodePicture(const QPixmap& picture);
QPixmap decodePicture(const std::string& text);  // null pixmap when broken
std::string encodeImageGroup(const std::map<int, QPixmap>& pictures);
std::map<int, QPixmap> decodeImageGroup(const std::string& text);  // empty when broken

void setPicture(QWidget* pictureBox, const std::string& pictureText);
// Image group of a tree view (item icons) or a toolbar (button images).
void setImageGroup(QWidget* control, const std::string& imageGroupText);

}  // namespace ui
