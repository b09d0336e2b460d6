// Each shared library of the module and the host exports exactly the names of
// its exports.map: the dynamic symbol table of the built file is read here
// and compared with the list.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened yields an empty string, not an error. The callers notice it later:
// the ELF reader finds no header, the script reader no global: part, and the table gives no lists.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names a 64-bit ELF file defines in its dynamic symbol table, whatever
// their binding (global, weak, unique), as `nm -D --defined-only` lists them.
std::set<std::string> definedDynamicSymbols(const std::filesystem::path& path) {
    const std::string image = readFile(path);
    const char* base = image.data();
    // Gives a pointer into image, valid only as long as image lives. Callers copy the structures
    // out with memcpy, because an offset in the file need not be aligned for them.
    auto header = [&](std::size_t offset, std::size_t size) {
        if (offset + size > image.size()) throw std::runtime_error("truncated ELF file " + path.string());
        return base + offset;
    };
    Elf64_Ehdr file;
    std::memcpy(&file, header(0, sizeof file), sizeof file);
    if (std::memcmp(file.e_ident, ELFMAG, SELFMAG) != 0 || file.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error("not a 64-bit ELF file: " + path.string());
    std::vector<Elf64_Shdr> sections(file.e_shnum);
    // The step between headers is the entry size the file itself states, while only the known
    // structure is copied from each.
    for (std::size_t i = 0; i < sections.size(); ++i)
        std::memcpy(&sections[i], header(file.e_shoff + i * file.e_shentsize, sizeof(Elf64_Shdr)), sizeof(Elf64_Shdr));

    std::set<std::string> names;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNSYM) continue;
        // For a symbol table, sh_link is the index of the section holding its names; at() throws
        // if there is no such section.
        const Elf64_Shdr& strings = sections.at(section.sh_link);
        const char* stringTable = header(strings.sh_offset, strings.sh_size);
        // The count follows from the section's size: 240 bytes at 24 bytes a symbol make 10. Entry
        // 0 is the reserved null symbol, which the undefined check below drops.
        for (std::size_t i = 0; i < section.sh_size / sizeof(Elf64_Sym); ++i) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, header(section.sh_offset + i * sizeof symbol, sizeof symbol), sizeof symbol);
            // Undefined symbols are what the library imports, and local ones cannot be linked
            // against from outside, so neither counts as an export.
            if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_BIND(symbol.st_info) == STB_LOCAL) continue;
            if (symbol.st_name >= strings.sh_size) throw std::runtime_error("bad symbol name in " + path.string());
            names.insert(stringTable + symbol.st_name);
        }
    }
    return names;
}

// The quoted names under "global:" of a version script.
std::set<std::string> listedExports(const std::filesystem::path& script) {
    const std::string text = readFile(script);
    const auto global = text.find("global:");
    const auto local = text.find("local:");
    // Only the first occurrence of each word counts, and global: has to come first, as the names
    // are cut from the text between the two.
    if (global == std::string::npos || local == std::string::npos || local < global)
        throw std::runtime_error("no global: and local: part in " + script.string());
    const std::string part = text.substr(global, local - global);
    std::set<std::string> names;
    // Takes a quoted name followed by a semicolon, so "abc"; gives abc. An unquoted name or
    // pattern is not collected, and symbols it lets through are reported as extra.
    static const std::regex quoted("\"([^\"]+)\"\\s*;");
    for (auto it = std::sregex_iterator(part.begin(), part.end(), quoted); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

struct ExportList {
    std::filesystem::path library;
    std::filesystem::path script;
};

// Reads one library per line, its path and its script's path parted by the first tab. Lines
// without a tab are skipped.
std::vector<ExportList> exportLists() {
    std::vector<ExportList> lists;
    std::istringstream table(readFile(OA_EXPORT_TABLE));
    std::string line;
    while (std::getline(table, line)) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) lists.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return lists;
}

// Puts each name on a line of its own for the failure messages.
std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += "\n  " + name;
    return text.empty() ? " (none)" : text;
}

TEST(Exports, EveryLibraryExportsExactlyItsList) {
    const auto lists = exportLists();
    // An empty table would let the loop below pass without checking a single library.
    ASSERT_FALSE(lists.empty());
    for (const auto& [library, script] : lists) {
        SCOPED_TRACE(library.filename().string());
        const auto listed = listedExports(script);
        // A failed ASSERT ends the whole test, so later libraries go unchecked, whereas the
        // EXPECTs below let the loop go on.
        ASSERT_FALSE(listed.empty()) << script;
        const auto exported = definedDynamicSymbols(library);
        std::set<std::string> extra, missing;
        for (const auto& name : exported)
            if (!listed.contains(name)) extra.insert(name);
        for (const auto& name : listed)
            if (!exported.contains(name)) missing.insert(name);
        // Both directions are checked: an extra name widens the interface, a missing one breaks
        // whoever links to it.
        EXPECT_TRUE(extra.empty()) << "exported but not in " << script << ":" << joined(extra);
        EXPECT_TRUE(missing.empty()) << "in " << script << " but not exported:" << joined(missing);
    }
}

// A shared library in the library folder either has an export list or is one
// of the platform libraries, which export their C++ interface on purpose.
TEST(Exports, EverySharedLibraryBesidesThePlatformHasAList) {
    std::set<std::string> listed;
    // Compared by file name alone, so the table and the folder may spell the directory
    // differently.
    for (const auto& list : exportLists()) listed.insert(list.library.filename().string());
    for (const auto& entry : std::filesystem::directory_iterator(OA_BUILD_LIB_DIR)) {
        const std::string name = entry.path().filename().string();
        // extension() is only the last suffix: libabc.so is checked, while libabc.so.1 has the
        // extension .1 and is passed over.
        if (entry.path().extension() != ".so" || name.starts_with("libplatform_")) continue;
        EXPECT_TRUE(listed.contains(name)) << name << " is built without oa_limit_exports";
    }
}

}  // namespace
