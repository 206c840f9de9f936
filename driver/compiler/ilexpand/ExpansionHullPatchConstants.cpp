// Direct path: a hull shader's patch constants. The fork and join phases
// write them (their output registers, and vpc in any phase) into the patch's
// record of the data share, 16 bytes a register from the patch-constant
// base; the record's size is known at the end (the highest register declared
// or written). A write of a declared tessellation factor also goes to the
// factor buffer, one dword per factor in the order the tessellator reads:
//
//   index.x = (16 u - 16 first) >> 2        (isolines: 4 - that)
//   index.x += the patch's factor base      (patch x 4 x factors)
//   buffer_store_dword value.c, index, factor buffer, factor offset
//
// with `first` the lowest register of the edge factors, or for the inside
// factors the lowest inside register less the domain's edge factors.
#include "ExpansionInfo.h"

#include "frontend/CFG.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/StageDeclarations.h"
#include "frontend/VRegInfo.h"
#include "ir/MachineSession.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCInterfaceTable.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfoHS.h"
#include "session/CompilerInterface.h"

#include <algorithm>

namespace sc {

namespace {

constexpr int32_t kOpcodeAddFloat = 17;
constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeSubInt = 150;
constexpr int32_t kOpcodeShiftRight = 194;
constexpr uint32_t kOpcodeInterfaceRead = 280;
constexpr uint32_t kOpcodeBufferStore = 39;
constexpr uint32_t kKindGlobalTable = 13;
// The global table's dword of the tessellation-factor buffer's descriptor.
constexpr uint32_t kFactorBufferEntry = 36;
constexpr uint32_t kDefinitionSystem = 38;
constexpr uint32_t kILTypeOutput = 34;
constexpr uint32_t kILTypePatchConstant = 49;
constexpr uint32_t kUsageEdgeFactor = 21;
constexpr uint32_t kUsageInsideFactor = 22;
constexpr uint32_t kUsageDetailFactor = 23;
constexpr uint32_t kUsageDensityFactor = 24;
constexpr uint32_t kMaxOutputRegisters = 32;
// Edge factors of the domains 0-2 (isolines, triangles, quads).
constexpr uint32_t kEdgeFactors[3] = {2, 3, 4};
constexpr uint64_t kSelectX = 0x00000000u;
constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint64_t Broadcast(uint32_t component) { return component * 0x01010101u; }

} // namespace

void ExpansionInfo::DeclareHullOutput() {
    if (reader_->DestinationCount() != 1) Malformed();
    const uint32_t token = reader_->Tokens()[0];
    const uint32_t* words = reader_->Destination(0);
    const uint32_t operand = words[0];
    const uint32_t extension = ILToken::Extended(operand) ? words[1] : 0;
    const uint32_t type = ILToken::RegisterType(operand);
    const int32_t number = ILToken::RegisterNumberPlain(operand, extension);
    // Patch constants are declared in the fork and join phases (as outputs)
    // or as vpc; control-point outputs need nothing here.
    const bool patch = type == kILTypePatchConstant || (type == kILTypeOutput && hull_.phase >= 2);
    if (!patch) return;
    if (ILToken::Relative(operand) != 0 || number < 0 || number >= static_cast<int32_t>(kMaxOutputRegisters))
        Malformed();
    hull_.patchOutputs = std::max(hull_.patchOutputs, static_cast<uint32_t>(number) + 1);
    const uint32_t usage = (token >> 16) & 31u;
    HullState::FactorRange* range = nullptr;
    if (usage == kUsageEdgeFactor || usage == kUsageDetailFactor || usage == kUsageDensityFactor)
        range = &hull_.edge;
    else if (usage == kUsageInsideFactor)
        range = &hull_.inside;
    if (!range) return;
    uint32_t lowest = 4;
    if (ILToken::HasModifier(operand)) {
        const uint32_t modifier = words[ILToken::Extended(operand) ? 2 : 1];
        for (uint32_t c = 4; c-- > 0;)
            if (ILToken::WriteState(modifier, c) == 1) lowest = c;
    } else {
        lowest = 0;
    }
    range->first = std::min(range->first, number);
    range->last = std::max(range->last, number);
    range->component = std::min(range->component, lowest);
}

VRegInfo* ExpansionInfo::PatchConstantAddress(const Operand& operand) {
    if (operand.number < 0 || operand.number >= static_cast<int32_t>(kMaxOutputRegisters)) Malformed();
    const uint32_t u = static_cast<uint32_t>(operand.number);
    hull_.patchOutputs = std::max(hull_.patchOutputs, u + 1);
    SetupOutputControlPointAddress();
    return Op2(kOpcodeAddInt, Immediate(16 * u), ValueSource(hull_.patchConstBase, kSelectX));
}

void ExpansionInfo::EmitTessFactorWrites(int32_t reg, VRegInfo* value, uint64_t mask) {
    auto written = [mask](uint32_t c) { return c < 4 && ((mask >> (8 * c)) & 0xFFu) == 'w'; };
    for (HullState::FactorRange* range : {&hull_.edge, &hull_.inside}) {
        if (reg < range->first || reg > range->last || !written(range->component)) continue;
        // Isolines have no inside factor: its index would land on the two
        // edge factors.
        if (range == &hull_.inside && cfg_->Declarations().tessDomain == 0) Malformed();
        EmitTessFactorWrite(*range, reg, ValueSource(value, Broadcast(range->component)));
        return;
    }
}

void ExpansionInfo::EmitTessFactorWrite(HullState::FactorRange& range, int32_t reg, const Source& data) {
    // The range's first register is final only at the end of the shader:
    // one move of 0 per range, which the end sets.
    if (!range.base) {
        SCBlock* at = scCurBlock_;
        scCurBlock_ = scEntryBlock_;
        range.base = HullMove(Immediate(0), &range.baseMove);
        scCurBlock_ = at;
    }
    VRegInfo* index = Op2(kOpcodeSubInt, Immediate(16 * static_cast<uint32_t>(reg)), ValueSource(range.base, kSelectX));
    index = Op2(kOpcodeShiftRight, ValueSource(index, kSelectX), Immediate(2));
    // Isolines give their two factors the other way round.
    if (cfg_->Declarations().tessDomain == 0) index = Op2(kOpcodeSubInt, Immediate(4), ValueSource(index, kSelectX));
    index = Op2(kOpcodeAddInt, ValueSource(index, kSelectX), ValueSource(hull_.tessFactorBase, kSelectX));
    StoreTessFactor(index, data);
    // The first off-chip mode sums the factors the thread writes.
    if (hull_.factorSum) {
        const Source sum[2] = {data, ValueSource(hull_.factorSum, kSelectX)};
        EmitMachine(kOpcodeAddFloat, hull_.factorSum, kWriteX, sum, 2, false);
    }
}

void ExpansionInfo::StoreTessFactor(VRegInfo* index, const Source& data) {
    SCInstMemBuf* store = NewBufferAccess(kOpcodeBufferStore);
    store->SetSrcValue(0, index);
    store->SetSrcSwizzle(0, static_cast<uint32_t>(kSelectX));
    store->SetSrcOperand(1, TessFactorOffset()->GetDst(0));
    store->SetSrcValue(2, data.value);
    store->SetSrcSwizzle(2, static_cast<uint32_t>(data.swizzle));
    store->SetSrcOperand(3, TessFactorDescriptor());
    // Offset-addressed, and written through to memory: the tessellator reads
    // the factors, not this wave.
    store->glc = 1;
    PlaceMachineInst(store, scCurBlock_);
}

SCOperand* ExpansionInfo::TessFactorDescriptor() {
    return HullTableDescriptor(kFactorBufferEntry, &hull_.factorDescriptor);
}

SCInst* ExpansionInfo::TessFactorOffset() { return HullEntryValue(SCCFG::kSlotHullFactorOffset, &hull_.factorOffset); }

// Read once, in the entry block: the driver's global table holds the factor
// and off-chip buffers' descriptors.
SCOperand* ExpansionInfo::HullTableDescriptor(uint32_t dword, SCInst** cache) {
    if (!*cache) *cache = ReadGlobalTableDescriptor(dword);
    return (*cache)->GetDst(0);
}

// The buffers' byte offsets for the wave's patches: scalars the wave starts
// with after the user data, kept in their marked slots (the slot is the
// definition's key).
SCInst* ExpansionInfo::HullEntryValue(uint32_t slot, SCInst** cache) {
    if (*cache) return *cache;
    *cache = NewInputDefinition(kDefinitionSystem, slot, OPERAND_SCALAR_TEMP,
                                static_cast<int32_t>(compiler_->RegisterCounter(OPERAND_SCALAR_TEMP)++), 4);
    if (SCCFG* graph = compiler_->MachineCFG()) graph->SetMarkedSlot(slot, *cache);
    return *cache;
}

void ExpansionInfo::FinishPatchConstants() {
    if (hull_.patchConstSizeMove) hull_.patchConstSizeMove->SetSrcImmed(0, 16 * hull_.patchOutputs);
    if (auto* info = dynamic_cast<SCShaderInfoHS*>(compiler_->ShaderInfo())) info->numPatchConst = hull_.patchOutputs;
    const uint32_t domain = std::min<uint32_t>(cfg_->Declarations().tessDomain, 2);
    if (hull_.edge.baseMove) hull_.edge.baseMove->SetSrcImmed(0, 16 * static_cast<uint32_t>(hull_.edge.first));
    if (hull_.inside.baseMove)
        hull_.inside.baseMove->SetSrcImmed(
            0, 16 * static_cast<uint32_t>(hull_.inside.first - static_cast<int32_t>(kEdgeFactors[domain])));
}

VRegInfo* ExpansionInfo::HullPatchConstantValue(const Operand& operand) {
    // Off-chip the patch constants are in the buffer; the direct path reads
    // them there where it wrote them there, or from the data share where they
    // stay there until the end.
    if (!HullOutputsInDataShare() && !HullReadsOffchipOutputs()) NotSupported();
    if (operand.index || operand.loopRelative || operand.number < 0 ||
        operand.number >= static_cast<int32_t>(kMaxOutputRegisters))
        NotSupported();
    if (VRegInfo* earlier = EarlierMemoryRead(operand.ilType, operand.number, 0)) return earlier;
    SetupOutputControlPointAddress();
    const uint32_t u = static_cast<uint32_t>(operand.number);
    VRegInfo* address = Op2(kOpcodeAddInt, Immediate(16 * u), ValueSource(hull_.patchConstBase, kSelectX));
    VRegInfo* value = HullReadsOffchipOutputs() ? HullOffchipRead(address) : HullDataShareRead(address);
    return NoteMemoryRead(operand.ilType, operand.number, 0, value);
}

} // namespace sc
