#pragma once
// The module's fixed texts and the unpacking of the host's extra texts. Every
// text is GBK. Kept apart from the exports so that tests can link them.
#include <cstdint>
#include <string>
#include <vector>

namespace module {

// The flag of 外部接口_调用dll that asks for the schedule management window.
std::string OpenFlag();

// The flag of 外部接口_调用dll that asks for the schedule management window
// on one entry, whose id is the third extra text (after the caller and its
// version), in decimal.
std::string ShowEntryFlag();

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
