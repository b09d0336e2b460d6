#pragma once
// The settings store of the current user, standing in for HKEY_CURRENT_USER:
// typed values (32-bit integer, text) under a key path such as
// "software\打印设置"; key and value names are compared case-insensitively.
// Texts (paths, names, values) are GBK byte strings. The hive is one text file
// in the user's config directory (see docs); every write reads, changes and
// replaces it under a file lock, so concurrent writers never lose each
// other's values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace registry {

using Value = std::variant<std::int32_t, std::string>;  // REG_DWORD or REG_SZ

struct NamedValue {
    std::string name;
    Value value;
};

// One value, nullopt when the key or the value is missing.
std::optional<Value> read(std::string_view keyPath, std::string_view name);
// 0 when missing or not an integer.
std::int32_t readInteger(std::string_view keyPath, std::string_view name);
// Empty when missing or not a text.
std::string readText(std::string_view keyPath, std::string_view name);

// Writes all values in one locked read-change-replace of the hive; values not
// named keep what the file holds. False when the hive cannot be written (the
// user has been told why).
bool write(std::string_view keyPath, const std::vector<NamedValue>& values);

// The hive file of the current user.
std::string hivePath();

}  // namespace registry
