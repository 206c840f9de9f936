// What the compiler's fuzz targets share: a chip of each family, one code
// buffer for every compile, so that a success leaves no client block
// behind, and the check each input ends with.
#pragma once

#include "core/ExternalOptions.h"
#include "session/ChipFamily.h"
#include "session/CompilerInterface.h"
#include "session/ShaderOutput.h"
#include "tools/FakeClient.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace sc::fuzz {

// The first chip of a family, 0 when none is.
inline uint32_t ChipOfFamily(uint32_t family) {
    for (uint32_t chip = 1; chip < 64; ++chip)
        if (MapChipFamily(chip) == family) return chip;
    return 0;
}

inline void* ReusedCodeBuffer(void*, uint32_t bytes, CodeBufferDesc* desc, uint32_t) {
    static std::vector<uint32_t> buffer;
    buffer.assign((bytes + 3) / 4 + 8, 0);
    if (desc) {
        desc->buffer = buffer.data();
        desc->length = bytes;
    }
    return buffer.data();
}

// The compiler keeps its peephole patterns between compiles; the option
// gives them back after each one, so that every compile the check below
// measures ends with what it began with.
inline void ReleasePatternsAfterEachCompile(ShaderInput& input) {
    input.optionWords[SCOption_RELEASE_PATTERNS_MEMORY / 32] |= 1u << (SCOption_RELEASE_PATTERNS_MEMORY % 32);
}

// A compile ends in a result code with no client memory left behind (`live`
// blocks before it), and a success comes with code; anything else aborts.
inline void CheckCompileEnded(int32_t result, const ShaderOutput& output, const FakeClient& client, size_t live) {
    const bool successWithoutCode = result == 0 && (output.programCode == nullptr || output.codeLenInByte == 0);
    if (successWithoutCode || client.LiveAllocations() != live) {
        std::fprintf(stderr, "result %d, %zu blocks live after the compile (%zu before)\n", result,
                     client.LiveAllocations(), live);
        std::abort();
    }
}

} // namespace sc::fuzz
