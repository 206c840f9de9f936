#pragma once
#include "session/ShaderOutput.h"

#include <cstdint>

namespace sc {

// What the back end reads of the driver's stage descriptor (the record the
// driver attaches to each stage input). The compile driver gathers it before
// the stage compile; the element lists stay in the driver's storage, and a
// merged stage pair writes the merged count back into its partner's list.
struct SCStageDescriptor {
    enum Flags : uint32_t {
        DebugInfo = 0x1,
        StreamOutput = 0x20,
        NewestPath = 0x200,
        ExplicitParamSlots = 0x400,
        // The user data beyond the registers is passed through a 64-bit
        // pointer (s0-s1 of a merged program's second half).
        UserDataInMemory = 0x800,
    };

    uint32_t stageKind = 0; // word 0
    uint32_t reservedVgprs = 0; // word 3
    uint32_t reservedSgprs = 0; // word 5
    uint32_t hwStageWord = 4; // word 9: 0 LS, 2 or 7 ES, anything else VS
    // Word 15: 2 makes every wait one for all outstanding operations (the
    // driver's aid for finding a missing wait).
    static constexpr uint32_t kFullWaits = 2;
    uint32_t waitMode = 0;
    uint32_t minVgprStrategy = 0; // word 18
    // The buffer a chip that reserves one keeps for itself.
    uint32_t reservedStageBuffer = 0; // word 48
    uint32_t flags = 0;
    uint32_t launchModeFlags = 0;
    // Which of a geometry stage's streams the rasteriser takes: with the
    // mask mode the shader information's raster stream is a mask of them,
    // else the index of one (-1 none).
    static constexpr uint32_t kRasterizedStreamMask = 2;
    uint32_t rasterizedStreamMode = 0;
    // The user list's storage holds `userElementCapacity` elements; the
    // result record lists the laid-out elements in it.
    uint32_t userElementCapacity = 0;
    uint32_t userElementCount = 0;
    SCUserDataElement* userElements = nullptr;
    uint32_t extUserElementCount = 0;
    SCUserDataElement* extUserElements = nullptr;
    // Set bits of the mask: the driver lays the user data out (its lists
    // above) instead of the compiler.
    static constexpr uint32_t kDriverUserDataLayout = 0x480;
    uint32_t userDataLayoutFlags = 0;
    // The upper half of the driver's addresses, for a table pointer it
    // passes in one register.
    uint32_t highAddress = 0;
    // Newest-generation stage path: the path word, the gate word and the two
    // words after it, and the word the path extension reads.
    uint32_t newestPathWord = 0;
    uint32_t newestGate = 0;
    uint32_t newestParamA = 0;
    uint32_t newestParamB = 0;
    uint32_t newestExtensionWord = 0;
    // Word 32: the image reads whose results may come back as packed
    // halves (bit 0 gathers, bit 1 samples, bit 2 loads).
    static constexpr uint32_t kPackedHalfGathers = 0x1, kPackedHalfSamples = 0x2, kPackedHalfLoads = 0x4;
    uint32_t packedHalfResults = 0;
};

} // namespace sc
