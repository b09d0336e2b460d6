#pragma once
// The settings store of the current user, standing in for HKEY_CURRENT_USER:
// typed values (32-bit integer, text) under a key path such as
// "software\打印设置"; key and value names are compared case-insensitively.
// Texts (key paths, names, values) are GBK byte strings.
//
// The hive is one text file in the user's config directory:
// $XDG_CONFIG_HOME/oa-host/HKEY_CURRENT_USER.reg (~/.config when
// XDG_CONFIG_HOME is unset or not absolute), in the Windows .reg export format
// ("Windows Registry Editor Version 5.00") written as UTF-8; docs/print.md
// describes it. Every access holds an advisory lock (flock on the file
// "<hive>.lock") from its read to its rename; every write reads, changes and
// replaces the whole file (temporary file, fsync, rename), so concurrent
// writers never tear it and never lose each other's values.
//
// A hive that cannot be read or parsed reads as an empty hive: it is renamed
// to "<hive>.broken" (".broken.2", ... when that exists), never overwritten,
// and the user is told once per process through ui::messageBox. Only a
// regular file of at most 16 MB is read, never through a symbolic link: a
// link, a FIFO, a device or a larger file counts as unreadable (a link is
// moved aside itself, its target is left alone). The lock file is opened
// without following a link and must be a regular file, else nothing is
// written. A save removes the temporary files that earlier saves killed
// before their rename left behind.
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

// One value, nullopt when the key or the value is missing, or when the value
// has a type other than integer or text (the file may hold others; they are
// kept as they are).
std::optional<Value> read(std::string_view keyPath, std::string_view name);
// 0 when missing or not an integer.
std::int32_t readInteger(std::string_view keyPath, std::string_view name);
// Empty when missing or not a text.
std::string readText(std::string_view keyPath, std::string_view name);

// Writes all values in one locked read-change-replace of the hive; values not
// named keep what the file holds. A value replaces one of the same name
// whatever its type. False when the hive cannot be written (the user has been
// told why); then the file is as it was.
bool write(std::string_view keyPath, const std::vector<NamedValue>& values);

// The hive file of the current user: a file-system path (UTF-8 bytes, not GBK).
std::string hivePath();

}  // namespace registry
