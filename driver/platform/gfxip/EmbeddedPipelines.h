#pragma once
// The code objects of the driver's internal pipelines that the library
// carries, one table per chip group, generated at build time from the
// embedded/ folder and from the internal shaders compiled at build time. An
// empty record is a pipeline the group does not have; where the group should
// have it but its shader could not be compiled, the record says why.
#include "gfxip/InternalPipelines.h"

#include <cstdint>

namespace GfxIp {

struct EmbeddedCodeObject {
    const void* data;
    uint64_t size;
    // Null, or why an empty record has no code object.
    const char* refusal = nullptr;
};

inline constexpr uint32_t EmbeddedGraphicsGroups = 8;
inline constexpr uint32_t EmbeddedComputeGroups = 9;
// Records 97-100 of every compute table are empty and never used.
inline constexpr uint32_t EmbeddedComputeRecords = 101;

extern const EmbeddedCodeObject kEmbeddedGraphics[EmbeddedGraphicsGroups][GraphicsPipelineCount];
extern const EmbeddedCodeObject kEmbeddedCompute[EmbeddedComputeGroups][EmbeddedComputeRecords];

struct EmbeddedPipelineTables {
    const EmbeddedCodeObject* graphics;
    const EmbeddedCodeObject* compute;
};

// The tables of a chip-revision value (1-28); false for values no chip
// group has (8, 9, 26 and any other).
bool EmbeddedTablesFor(uint32_t chipRevision, EmbeddedPipelineTables* out);

} // namespace GfxIp
