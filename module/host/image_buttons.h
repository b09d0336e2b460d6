#pragma once
// SetImageButtonPictures, shared by the browser and the edit dialog: gives an
// image button its normal, mouse-over and pressed pictures, numbers a, b and c
// of the host skin's image-button group.
namespace ui {
class ImageButton;
}

namespace host {

void SetImageButtonPictures(ui::ImageButton* button, int normal, int mouseOver, int pressed);  // "008_2003_004"

}  // namespace host
