// The pixel stage's system values (barycentric pairs, position, front face,
// coverage, ...) arrive in the first vector registers of the wave, one after
// the other in the order of the hardware's input-enable bits. Which of them
// the wave gets is only known once the shader is built, so each definition
// is given its register here; a value left at register 0 would read
// whatever the hardware put there first (the first barycentric pair).
#include "CFRegion.h"
#include "IRContext.h"
#include "RegisteredInstSet.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstPrefetch.h"
#include "SCOperand.h"
#include "SCShaderInfoPS.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr uint32_t kDefinitionSystem = 38;
constexpr uint32_t kPixelStage = 1;

// Block flags the passes that remove inputs set on the main entry block.
constexpr uint32_t kFlagPackPixelInputs = 0x10;
constexpr uint32_t kFlagAssignSystemValues = 0x20;

// Table entries: position x-w, then the single-register values, then the
// barycentric pairs of the seven interpolation modes.
constexpr uint32_t kEntryPosition = 0;
constexpr uint32_t kEntryLineStipple = 4;
constexpr uint32_t kEntryCoverage = 5;
constexpr uint32_t kEntryFrontFace = 6;
constexpr uint32_t kEntryAncillary = 7;
constexpr uint32_t kEntryFirstMode = 8;

// Interpolation-mode bit of each barycentric entry 8-14.
constexpr uint32_t kModeBits[7] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40};
constexpr uint32_t kModePullModel = 0x40;

SCInstInternalOp0* SystemValueDefinition(SCInst* inst) {
    if (inst->opcode != SCCFG::kOpcodeInputDefinition || inst->GetDstCount() == 0) return nullptr;
    auto* def = dynamic_cast<SCInstInternalOp0*>(inst);
    if (def == nullptr || def->op0ArgA != kDefinitionSystem) return nullptr;
    const SCOperand* dst = def->GetDst(0);
    // The primitive mask and other scalar inputs have registers of their own.
    if (dst == nullptr || dst->kind != OPERAND_VECTOR_REG || def->op0ArgB >= SCCFG::kSystemValueEntries) return nullptr;
    return def;
}

// What the shader reads, as the pixel information records it, completed
// by the definitions that are present: a value read through a definition
// always has its enable bit, so the wave and the code agree.
struct SystemValueUse {
    uint32_t modes = 0;
    uint32_t positionComponents = 0;
    bool single[4] = {}; // line stipple, coverage, front face, ancillary
};

using Definitions = ArenaVector<SCInstInternalOp0*>;

// The system-value definitions of the main entry block, from the graph's
// list of input definitions: a long block holds a few of them, and a walk
// of it paid a miss of the list links for every other instruction. The list
// is not in block order, which only matters where several definitions hold
// the position (the first in the block says how many components it has):
// those blocks are walked.
void CollectDefinitions(const SCCFG& graph, SCBlock* entry, Definitions& out) {
    uint32_t positions = 0;
    graph.InputDefinitions().ForEach([&](SCInst* inst) {
        if (inst->block != entry) return;
        if (SCInstInternalOp0* def = SystemValueDefinition(inst)) {
            out.PushBack(def);
            positions += def->op0ArgB < kEntryLineStipple;
        }
    });
    if (positions < 2) return;
    out.Clear();
    StreamAhead stream;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        stream.At(inst);
        if (SCInstInternalOp0* def = SystemValueDefinition(inst)) out.PushBack(def);
    }
}

SystemValueUse CollectUse(const Definitions& defs, const SCShaderInfoPS* info) {
    SystemValueUse use;
    if (info != nullptr) {
        use.modes = info->interpolationModes & 0x7F;
        use.positionComponents = info->positionComponents & 0xF;
        use.single[kEntryLineStipple - kEntryLineStipple] = info->lineStipple;
        use.single[kEntryCoverage - kEntryLineStipple] = info->sampleCoverage;
        use.single[kEntryFrontFace - kEntryLineStipple] = info->frontFace;
        use.single[kEntryAncillary - kEntryLineStipple] = info->ancillaryData;
    }
    for (uint32_t i = 0; i < defs.Size(); ++i) {
        const SCInstInternalOp0* def = defs.At(i);
        const uint32_t entryIndex = def->op0ArgB;
        if (entryIndex >= kEntryFirstMode) {
            use.modes |= kModeBits[entryIndex - kEntryFirstMode];
        } else if (entryIndex >= kEntryLineStipple) {
            use.single[entryIndex - kEntryLineStipple] = true;
        } else if (use.positionComponents == 0) {
            // Position read without a component record: its dwords are x
            // onwards.
            const uint32_t dwords = def->GetDst(0)->GetDwordCount();
            use.positionComponents = dwords >= 4 ? 0xF : (1u << dwords) - 1u;
        }
    }
    return use;
}

// The record the hardware words are packed from says what the wave
// receives, so registers and enable bits agree.
void RecordUse(const SystemValueUse& use, SCShaderInfoPS* info) {
    if (info == nullptr) return;
    info->interpolationModes = use.modes;
    info->positionComponents = static_cast<uint8_t>(use.positionComponents);
    info->lineStipple = use.single[kEntryLineStipple - kEntryLineStipple];
    info->sampleCoverage = use.single[kEntryCoverage - kEntryLineStipple];
    info->frontFace = use.single[kEntryFrontFace - kEntryLineStipple];
    info->ancillaryData = use.single[kEntryAncillary - kEntryLineStipple];
}

void AssignRegisters(const SystemValueUse& use, uint32_t& counter, int32_t (&table)[SCCFG::kSystemValueEntries]) {
    for (int32_t& entry : table) entry = -1;
    // The pairs first, in the order of their enable bits: perspective
    // sample, center, centroid, pull model, then the linear three.
    static const uint32_t kModeOrder[7] = {0x1, 0x2, 0x4, 0x40, 0x8, 0x10, 0x20};
    for (uint32_t mode : kModeOrder) {
        if (!(use.modes & mode)) continue;
        uint32_t index = 0;
        while (kModeBits[index] != mode) ++index;
        table[kEntryFirstMode + index] = static_cast<int32_t>(counter);
        counter += mode == kModePullModel ? 3 : 2;
    }
    auto take = [&](uint32_t index) { table[index] = static_cast<int32_t>(counter++); };
    if (use.single[kEntryLineStipple - kEntryLineStipple]) take(kEntryLineStipple);
    for (uint32_t c = 0; c < 4; ++c)
        if (use.positionComponents & (1u << c)) take(kEntryPosition + c);
    if (use.single[kEntryFrontFace - kEntryLineStipple]) take(kEntryFrontFace);
    if (use.single[kEntryAncillary - kEntryLineStipple]) take(kEntryAncillary);
    if (use.single[kEntryCoverage - kEntryLineStipple]) take(kEntryCoverage);
}

} // namespace

void SCCFG::AssignSystemValueRegisters(uint32_t& counter, int32_t (&table)[kSystemValueEntries]) {
    Definitions defs(&ir::PassArena(*compiler));
    if (SCBlock* entry = MainFuncEntry()) CollectDefinitions(*this, entry, defs);
    AssignRegisters(CollectUse(defs, dynamic_cast<const SCShaderInfoPS*>(ir::ShaderInfo(*compiler))), counter, table);
}

uint32_t SCCFG::PlaceSystemValueRegisters() {
    uint32_t counter = 0;
    SCBlock* entry = MainFuncEntry();
    if (entry == nullptr) return counter;
    Definitions defs(&ir::PassArena(*compiler));
    CollectDefinitions(*this, entry, defs);
    auto* info = dynamic_cast<SCShaderInfoPS*>(ir::ShaderInfo(*compiler));
    const SystemValueUse use = CollectUse(defs, info);
    RecordUse(use, info);
    int32_t table[kSystemValueEntries];
    AssignRegisters(use, counter, table);
    for (uint32_t i = 0; i < defs.Size(); ++i) {
        SCInstInternalOp0* def = defs.At(i);
        int32_t reg = table[def->op0ArgB];
        // One definition holds the position components read, from the
        // first of them on: their registers follow one another.
        if (def->op0ArgB == kEntryPosition)
            for (uint32_t c = 0; c < 4 && reg < 0; ++c) reg = table[kEntryPosition + c];
        // Every present definition was counted in; a value without a
        // register would read another value's.
        if (reg < 0) ir::RaiseError(*compiler, CompileSession::kErrorGeneric);
        def->GetDst(0)->number = reg;
    }
    return counter;
}

void SCCFG::PackInterfaceSlots() {
    SCBlock* entry = MainFuncEntry();
    if (entry != nullptr && ir::CurrentStage(*compiler) == kPixelStage) {
        // The renumbering of interpolated inputs follows a build that placed
        // them in order; the direct path's expansion numbers them itself.
        entry->flags &= ~kFlagPackPixelInputs;
        if (entry->flags & kFlagAssignSystemValues) {
            PlaceSystemValueRegisters();
            entry->flags &= ~kFlagAssignSystemValues;
        }
    }
    ir::PassArena(*compiler).ReleaseAll();
}

} // namespace sc
