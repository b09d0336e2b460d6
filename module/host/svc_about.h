#pragma once
// Binding to the host's about library svc_about.dll.
#include <cstdint>
#include <string>

namespace host::about {

void about(std::intptr_t handle, const std::string& title, const std::string& version);

}  // namespace host::about
