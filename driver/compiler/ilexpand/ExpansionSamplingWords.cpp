/*
 * Decodes a sampling instruction's opcode token and the optional words behind it, which are read
 * in a fixed order: control, resource id, sampler id, offsets, index.
 */
#include "ExpansionInfo.h"

#include "frontend/ILReader.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr uint32_t kTokenControl = 1u << 31;
constexpr uint32_t kTokenWord30 = 1u << 30;
constexpr uint32_t kTokenOffsets = 1u << 29;
constexpr uint32_t kTokenIndexed = 1u << 28;
constexpr uint32_t kControlComponent = 0x3;
constexpr uint32_t kControlCoordinateMode = 0xC;
constexpr uint32_t kControlLodClamp = 1u << 6;
constexpr uint32_t kControlImplicitGather = 1u << 12;
constexpr uint32_t kControlResourceId = 1u << 17;
constexpr uint32_t kControlSamplerId = 1u << 18;

} // namespace

ExpansionInfo::SamplingWords ExpansionInfo::ReadSamplingWords() const {
    const uint32_t* tokens = reader_->Tokens();
    const uint32_t token = tokens[0];
    SamplingWords words;
    words.resource = (token >> 16) & 0xFFu;
    words.sampler = (token >> 24) & 0xFu;
    // Each optional read advances this position, so the reads can't be reordered: with control,
    // sampler id and offsets flagged, the offset word is tokens[3].
    uint32_t next = 1;
    if (token & kTokenControl) {
        words.control = tokens[next++];
        if (words.control & kControlResourceId) words.resource = tokens[next++];
        if (words.control & kControlSamplerId) words.sampler = tokens[next++];
        if (words.control & ~(kControlComponent | kControlCoordinateMode | kControlLodClamp | kControlImplicitGather |
                              kControlResourceId | kControlSamplerId))
            NotSupported();
        // Only an id from its own word can exceed these limits, since the opcode token's fields
        // are masked to 8 and 4 bits.
        if (words.resource > 0xFFu || words.sampler > 0xFu) Malformed();
    }
    if (token & kTokenWord30) NotSupported();
    words.offsets = (token & kTokenOffsets) != 0;
    if (words.offsets) words.offsetWord = tokens[next++];
    // The flag is kept apart from the word, so an index word of zero still counts as present.
    words.indexed = (token & kTokenIndexed) != 0;
    if (words.indexed) words.indexWord = tokens[next++];
    return words;
}

} // namespace sc
