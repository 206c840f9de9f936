#pragma once
// Privilege names and their locally unique ids (the system's fixed numbers).
#include <cstdint>
#include <optional>
#include <string_view>

namespace win32::token {

std::optional<uint32_t> PrivilegeId(std::u16string_view name);
// Privileges a token enables without being asked.
bool EnabledByDefault(uint32_t id);

} // namespace win32::token
