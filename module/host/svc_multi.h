#pragma once
// Bindings to the host's library svc_multi.dll: configuration values and the
// department category tree.
#include <cstdint>
#include <string>

namespace host::multi {

std::string configuration(std::intptr_t handle, const std::string& item, const std::string& group);
void readCategoriesIntoTree(std::intptr_t handle, std::intptr_t treeHandle, const std::string& keyField, int parentItem,
                            const std::string& fifth, int sixth);

}  // namespace host::multi
