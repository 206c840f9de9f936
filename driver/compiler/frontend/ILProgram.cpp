/*
 * Fills a compile unit from one input, an ordered pair or the session's stage table, and reads it
 * back by position. The creators take a cleared unit from an arena, set its number of places, and
 * OR the stage bit of each input present into one mask. Positions 0 and 1 live in the unit itself
 * and later ones in a separate array; Input hides that split.
 */
#include "ILProgram.h"

#include "FrontEndSession.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr uint32_t kArenaCompile = 0;

ILProgram* NewUnit(FrontEndSession* compiler, uint32_t arena) {
    auto* unit = compiler->EnsureArena(arena)->New<ILProgram>();
    *unit = ILProgram{compiler, 0, 0, nullptr, nullptr, nullptr};
    return unit;
}

} // namespace

uint32_t ILProgram::StageBit(const ShaderInput* input) {
    switch (ShaderInput::GetStage(input)) {
    case kStageVertex: return kVertexBit;
    case kStagePixel: return kPixelBit;
    case kStageGeometry: return kGeometryBit;
    case kStageCompute: return kComputeBit;
    case kStageDomain: return kDomainBit;
    case kStageHull: return kHullBit;
    default: return 0;
    }
}

ILProgram* ILProgram::Create(ShaderInput* input, FrontEndSession* compiler) {
    ILProgram* unit = NewUnit(compiler, CompileSession::kArenaMachineIR);
    unit->stageBits = input ? StageBit(input) : 0;
    unit->count = 1;
    unit->first = input;
    return unit;
}

ILProgram* ILProgram::CreatePair(ShaderInput* first, ShaderInput* second, FrontEndSession* compiler) {
    ILProgram* unit = NewUnit(compiler, kArenaCompile);
    unit->stageBits = (first ? StageBit(first) : 0) | (second ? StageBit(second) : 0);
    unit->count = 2;
    unit->first = first;
    unit->second = second;
    return unit;
}

ILProgram* ILProgram::CreateGroup(uint32_t count, FrontEndSession* compiler) {
    ILProgram* unit = NewUnit(compiler, kArenaCompile);
    unit->count = count;
    // The array has count places although the first two stay unused, so a position indexes it
    // directly: with count 4, position 2 is further[2]. Zeroed places read back as null when fewer
    // inputs turn up.
    if (count >= 3)
        unit->further =
            static_cast<ShaderInput**>(compiler->EnsureArena(kArenaCompile)->AllocZeroed(count, sizeof(ShaderInput*)));
    static constexpr uint32_t kOrder[] = {kTableVertexInput,  kTablePixelInput, kTableGeometryInput,
                                          kTableComputeInput, kTableHullInput,  kTableDomainInput};
    uint32_t placed = 0;
    for (uint32_t entry : kOrder) {
        ShaderInput* input = compiler->StageInput(entry);
        // An absent stage takes no place, so a table holding vertex, pixel and hull inputs fills
        // positions 0, 1 and 2.
        if (!input) continue;
        // A group never holds more than the places it was made with.
        if (placed >= count) break;
        unit->stageBits |= StageBit(input);
        if (placed == 0)
            unit->first = input;
        else if (placed == 1)
            unit->second = input;
        else
            unit->further[placed] = input;
        ++placed;
    }
    return unit;
}

ShaderInput* ILProgram::Input(uint32_t i) const {
    if (i >= count) return nullptr;
    if (i == 0) return first;
    if (i == 1) return second;
    return further ? further[i] : nullptr;
}

} // namespace sc
