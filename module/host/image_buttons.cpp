/*
 * Looks up three picture numbers in the host skin's image-button group and hands the resulting
 * pixmaps to the button in one call.
 */
#include "host/image_buttons.h"

#include "host/svc_skin.h"
#include "host/trace.h"
#include "context/codes.h"
#include "platform/ui/ui.h"

#include <map>

namespace host {

void SetImageButtonPictures(ui::ImageButton* button, int normal, int mouseOver, int pressed) {
    trace(codes::site::kSetImageButtonPictures);
    if (!button) return;
    // The image group is fetched anew for each of the three pictures.
    QPixmap pictures[3];
    const int numbers[3] = {normal, mouseOver, pressed};
    for (int i = 0; i < 3; ++i) {
        const std::map<int, QPixmap> group = ui::decodeImageGroup(skin::imageButtonImageGroup());
        // A number the group lacks leaves a null QPixmap in its slot, which setPictures still
        // receives.
        if (auto found = group.find(numbers[i]); found != group.end()) pictures[i] = found->second;
    }
    button->setPictures(pictures[0], pictures[1], pictures[2]);
}

}  // namespace host
