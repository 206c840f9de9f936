#pragma once
// One instruction encoded by its visitor operation, alone, and listed by
// the project's disassembler; "failed" when the stage would fail.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCEmitter.h"

#include <string>

namespace sc {

inline std::string EncodeAlone(IRTestHarness& h, SCBlock* block, SCInst* inst, int backend,
                               ShaderStats* stats = nullptr) {
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    assembler->PrepareBlocks();
    assembler->currentBlock = block;
    ArenaVector<uint32_t> code(&ir::PassArena(h.compiler()));
    assembler->emitter->AttachCode(&code);
    if (stats) assembler->emitter->SetStatistics(stats);
    inst->Accept(*assembler);
    if (assembler->encodeFailed) return "failed";
    return ListWords(code.Data(), code.Size(), backend);
}

} // namespace sc
