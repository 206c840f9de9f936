// The compiler's byte-string hash (lookup3 "hashlittle" over signed bytes):
// the dumps' shader hashes and the operand hash of value numbering.
#pragma once

#include <cstdint>

namespace sc {

uint32_t HashBytesLookup3(const void* data, uint32_t length, uint32_t seed);

} // namespace sc
