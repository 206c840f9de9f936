#pragma once
// The secret that seals protected data: 32 random bytes in a key file of the
// machine root, created on first use, readable by the user alone.
#include <array>
#include <cstdint>

namespace win32::dpapi {

using Key = std::array<uint8_t, 32>;

enum class KeyScope : uint32_t { User = 0, Machine = 1 };

// Loads (creating when missing) the key of a scope. Returns a Windows error
// code (0 on success): a key file that is damaged, of another owner or
// readable by others is refused, never replaced, so nothing sealed with it
// is lost.
uint32_t LoadKey(KeyScope scope, Key* key);

} // namespace win32::dpapi
