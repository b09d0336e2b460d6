#pragma once
// The module's fixed texts and the unpacking of the host's extra texts. Every
// text is GBK. Kept apart from the exports so that tests can link them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace module {

// The flag of 外部接口_调用dll that asks for the schedule management window.
std::string OpenFlag();

// The flag of 外部接口_调用dll that asks for the schedule management window
// on one entry, whose id is the third extra text (after the caller and its
// version), in decimal.
std::string ShowEntryFlag();

// The flag of 外部接口_调用dll that prints a week to a PDF: the extra texts
// are the caller, its version, the week, the staff number (or empty), the
// department code (or empty), the PDF's path, and the result slot, a text of
// one byte that the module overwrites with the outcome's digit.
std::string PrintWeekFlag();

struct PrintWeekRequest {
    std::string week, staffNumber, departmentCode, path;  // GBK; the path in the file system's encoding
};
// The request of a 外部接口_打印周程 call from its extra texts; none when
// there are fewer than seven.
std::optional<PrintWeekRequest> PrintWeekRequestOf(const std::vector<std::string>& extraTexts);
// The result slot in the host's block (`count` texts at `address`): the
// seventh text when it is exactly one byte long, else none (nothing is
// written where the host made no room).
char* PrintWeekResultSlot(int count, std::intptr_t address);

// The entry id of a 外部接口_显示日程 call: the third extra text when it is
// a decimal number above 0 (blanks around it allowed), else 0.
std::intptr_t ShownEntryId(const std::vector<std::string>& extraTexts);

// The host libraries and lowest versions this module needs: nine lines
// "library,lowest version,至少" joined by CR LF, no CR LF after the last one.
std::string RequiredLibraryList();

// What 系统接口_取版本信息 returns: twelve lines "key：value", each ended by
// CR LF. The maker's contact values are build settings (OA_MAKER_*).
std::string ModuleInfoText();

// What 系统接口_取接口信息 returns: the declarations of the two callable
// entries in the host's notation, seventeen lines, each ended by CR LF.
std::string InterfaceDeclarationText();

// The host packs its extra texts back to back into one block, each followed
// by one zero byte. Reads `count` texts from `address`; a count of 0 or less,
// or a null address, reads nothing.
std::vector<std::string> UnpackExtraTexts(int count, std::intptr_t address);

}  // namespace module
