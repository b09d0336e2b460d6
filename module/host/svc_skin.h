#pragma once
// Bindings to the host's skin library svc_skin.dll. Pictures and image groups
// come as texts whose bytes are taken unchanged; colours are COLORREF values.
#include <string>

namespace host::skin {

std::string treeImageGroup();
std::string subWindowPicture();
std::string toolbarImageGroup();
std::string imageButtonImageGroup();
int backgroundColour();
int borderColour();

}  // namespace host::skin
