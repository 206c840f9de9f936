#pragma once
#include <cstdint>

namespace Gr {

// 32-bit FNV-1a over the bytes before the terminating zero, each byte taken as
// a signed 8-bit value and sign-extended before the exclusive-or (so names
// with bytes of 0x80 and above differ from the unsigned form). Null and empty
// names keep the offset basis.
constexpr uint32_t HashName(const char* name) {
    uint32_t hash = 0x811C9DC5u;
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        hash *= 0x01000193u;
    }
    return hash;
}

} // namespace Gr
