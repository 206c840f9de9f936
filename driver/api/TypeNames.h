#pragma once
#include <cstdint>

namespace Gr {

// The names that messages print for object type codes and info types; any
// other value prints as "UNKNOWN".
const char* ObjectTypeName(uint32_t objectType);

// Info types as the objects' GetInfo sees them: the internal index that
// also picks the type's name in messages. A type outside the list gets an
// index no object answers, whose name is "UNKNOWN".
inline constexpr uint32_t UnlistedInfoIndex = 0xFFFFFFFFu;
uint32_t InfoTypeIndex(uint32_t infoType);
const char* InfoTypeNameAt(uint32_t index);

// Whether some object answers the info type.
bool IsValidInfoType(uint32_t infoType);

} // namespace Gr
