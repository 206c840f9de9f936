#pragma once
// The stages' code and internal tables in a code object: the programs one
// after another in .text, each from a 256-byte boundary, and per stage one
// internal table in .data whose single descriptor names the (empty)
// embedded data behind it, relocated by the loader; two symbols per stage.
#include "core/Result.h"

#include <cstdint>
#include <initializer_list>

namespace Gr {

class CodeObjectWriter;
struct StageProgram;

struct PlacedStage {
    uint32_t hwStage;
    const StageProgram* program;
};

// A pipeline record placed in .data behind the stages' tables, in the order
// given (the hash values, the GS-VS streams, the tessellation layout).
struct PlacedRecord {
    const void* bytes;
    uint32_t size;
};

Platform::Result PlaceStagePrograms(CodeObjectWriter* writer, std::initializer_list<PlacedStage> stages,
                                    std::initializer_list<PlacedRecord> records = {});

// The per-stage metadata of a program: register counts, local data and scratch.
Platform::Result WriteStageMetadata(CodeObjectWriter* writer, uint32_t hwStage, const StageProgram& program);

} // namespace Gr
