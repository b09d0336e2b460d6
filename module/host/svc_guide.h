#pragma once
// Binding to the host's help library svc_guide.dll.
#include <cstdint>
#include <string>

namespace host::guide {

void help(std::intptr_t handle, const std::string& employeeNumber, const std::string& menuNumber,
          const std::string& moduleNumber);

}  // namespace host::guide
