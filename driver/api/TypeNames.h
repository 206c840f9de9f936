#pragma once
#include <cstdint>

namespace Gr {

// The names that messages print for object type codes and info types; any
// other value prints as "UNKNOWN".
const char* ObjectTypeName(uint32_t objectType);

// The list of info-type names that messages index; 0 is "UNKNOWN".
uint32_t InfoTypeIndex(uint32_t infoType);
const char* InfoTypeNameAt(uint32_t index);

// Whether some object answers the info type.
bool IsValidInfoType(uint32_t infoType);

} // namespace Gr
