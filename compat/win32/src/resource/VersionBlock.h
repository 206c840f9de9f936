#pragma once
// The version block: a tree of nodes, each {WORD length, WORD value length,
// WORD type (0 binary, 1 text), zero-terminated UTF-16 key, padding to four
// bytes, value, padding, children}. Lengths come from files, so every walk
// checks them against the bytes of the enclosing node.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/version.h"

namespace win32::resource {

struct VersionValue {
    const void* data = nullptr;
    // Bytes for binary values, characters (terminating zero included) for texts.
    uint32_t length = 0;
};

// Builds the block: the root "VS_VERSION_INFO" with the fixed information,
// "StringFileInfo" with one table per translation named by the strings,
// "VarFileInfo" with "Translation" when translations are given. Nothing when
// it would exceed the 16-bit node length.
std::optional<std::string> BuildVersionBlock(const VS_FIXEDFILEINFO& fixed, const std::vector<DWORD>& translations,
                                             const std::vector<VALTOR_VERSION_STRING>& strings);

// Whether the bytes form a well-formed block: the root's length fits, its key
// is "VS_VERSION_INFO", and every node lies inside its parent.
bool IsWellFormedVersionBlock(std::string_view bytes);

// Looks up a path such as "\", "\VarFileInfo\Translation" or
// "\StringFileInfo\040904b0\CompanyName" in a well-formed block.
std::optional<VersionValue> QueryVersionBlock(const void* block, std::u16string_view path);

} // namespace win32::resource
