#pragma once
// The hive file's text form (internal to platform_registry): the Windows .reg
// export format, version 5.00, as UTF-8. Names and texts here are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace registry::hive {

struct Entry {
    enum class Type { Integer, Text, Other };
    std::string name;  // as first written; "" is the key's default value ("@")
    Type type = Type::Text;
    std::int32_t integer = 0;
    // Text: the value. Other: the data after "=" exactly as the file holds it
    // (a type this store does not use, such as hex(2):...), written back as is.
    std::string text;
};

// A key's entries and a hive's keys are found by their case-folded names
// through an index (name -> position), so that reading and saving a hive of
// many keys and values stays linear. findKey and findEntry rebuild an index
// that no longer matches its vector (entries added by hand).
struct Key {
    std::string path;  // below HKEY_CURRENT_USER, "software\打印设置"; "" = the root
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> entryIndex;
};

struct Hive {
    std::vector<Key> keys;
    std::unordered_map<std::string, std::size_t> keyIndex;
};

// nullopt when the text is not a hive: no header, a line that is neither a
// key, a value, a comment nor blank, a value outside a key, a key of another
// root, a broken value. An empty file (or blanks only) is an empty hive.
std::optional<Hive> parse(std::string_view fileBytes);
std::string serialize(const Hive& hive);

// Key paths compare without case, after dropping empty segments; names
// compare without case.
std::string normalizedPath(std::string_view path);
bool sameName(std::string_view a, std::string_view b);

// The form names are compared in: a key path normalized and case-folded, a
// value name case-folded.
std::string foldedName(std::string_view name);

Key* findKey(Hive& hive, std::string_view path);
Entry* findEntry(Key& key, std::string_view name);
// The key of that path, appended (with the path normalized) when missing.
Key& keyFor(Hive& hive, std::string_view path);
// Replaces the entry of the same name, which keeps the spelling it was first
// written with, or appends the entry.
void setEntry(Key& key, Entry entry);

}  // namespace registry::hive
