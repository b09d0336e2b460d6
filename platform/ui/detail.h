#pragma once
// Shared between the sources of platform/ui; not part of its interface.
#include <QIcon>
#include <QString>
#include <QWidget>
#include <string>

namespace ui::detail {

// Installs the application-wide watch of window order (again after a new
// QApplication); cheap when already installed.
void trackWindowOrder();

// An image group kept on a tree view (QVariantMap: decimal index -> QPixmap),
// and the role of an item's image index.
inline constexpr const char* kImageGroupProperty = "oaImageGroup";
inline constexpr int kImageIndexRole = Qt::UserRole + 1;
// The icon of imageIndex in the group kept on control; a null icon when none.
QIcon groupIcon(const QWidget* control, int imageIndex);

}  // namespace ui::detail
