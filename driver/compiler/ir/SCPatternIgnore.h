#pragma once
// What a peephole pattern instruction lets a matching instruction differ in.
#include <cstdint>

namespace sc {

struct SCPatternIgnore {
    // Field ignore bits 0-62, one per compared field (see SCInstPatternMatch).
    static constexpr unsigned kFieldBits = 63;
    // Seven bits per export channel: the enable byte at 7k, the type at 7k + 4.
    static constexpr unsigned kExportBits = 56;

    uint64_t fields = 0;
    uint64_t exports = 0;
    // Bit 3 and bit 4: the instruction flag bits of the same number.
    uint32_t flags = 0;

    // A field bit beyond the set is a caller's error, never silently "compared".
    bool Field(unsigned bit) const;
    bool Export(unsigned bit) const { return bit < kExportBits && ((exports >> bit) & 1) != 0; }
    bool Flag(unsigned bit) const { return bit < 32 && ((flags >> bit) & 1) != 0; }
};

} // namespace sc
