#pragma once
// What the stand-in hardware encoders can do: the first GPU's "encoder"
// record of machine.json ({"avc": {...}, "hevc": {...}} with the field names
// below), else enough for 1920 x 1080 at 60 frames per second in every preset.
#include <cstdint>

#include "nqs/NQSRuntime.h"

namespace mediart {

struct EncoderCapabilities {
    int32_t minWidth = 16, maxWidth = 4096;
    int32_t minHeight = 16, maxHeight = 2304;
    int64_t maxBitrate = 100000000;
    // Speed, balanced, quality.
    int64_t maxMacroblocksPerSecond[3] = {489600, 489600, 489600};
    int64_t maxProfile = 100, maxLevel = 52;
    int64_t streams = 4, instances = 1;

    static EncoderCapabilities ForCodec(bool avc);
    // The capability object a caller reads: its own properties ("MaxBitrate"
    // ... for AVC, "HevcMaxBitrate" ... for HEVC) and the input and output
    // width and height ranges as (minimum, maximum) pairs of kind ratio.
    // One reference for the caller, or null.
    nqs::NQSPropertyStorage* MakeObject(bool avc) const;
};

} // namespace mediart
