/*
 * Expands wave reductions, wave scans and the 64-lane masked count into simpler instructions.
 * Construction finds the entry block's EXEC operand, which the lane-count, lane-active and message
 * expansions require. During the first run, recorded instructions raise a register high-water
 * mark, from which FirstWaveRegister hands out the working registers. A wave operation passes
 * through a plan, a detached buffer and a splice over the original; a plan without a routine, or a
 * builder that answers false, leaves the original in the block.
 */
#include "SCExpanderPostWaveCF.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCFixedBuilders.h"
#include "SCInstPrefetch.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCTargetInfo.h"
#include "WaveOpTable.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kMaskedCount64 = 793;
constexpr uint32_t kLaneExchangeAlu = 551;
constexpr uint32_t kLaneExchangeOption = 46;

// Takes the first function carrying the main marker; null when none does, and the constructor then
// leaves entryExecOperand null.
SCBlock* MainEntryBlock(const SCCFG& cfg) {
    for (FuncRegion* f = cfg.FirstFunction(); f != nullptr; f = cfg.NextFunction(f))
        if (f->mainMarker) return f->header;
    return nullptr;
}

} // namespace

SCExpanderPostWaveCF::SCExpanderPostWaveCF(MachineSession& c) : SCExpander(c) {
    SCCFG* graph = ir::CurrentCFG(c);
    if (graph == nullptr) return;
    // Only the first instruction whose result 0 is EXEC counts, so later EXEC writes in the block
    // do not replace the operand. If there is none the pointer stays null, and the expansions that
    // need the mask fail the compile.
    if (SCBlock* entry = MainEntryBlock(*graph))
        for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->GetDstCount() > 0 && inst->GetDstKind(0) == OPERAND_EXEC) {
                entryExecOperand = inst->GetDst(0);
                break;
            }
}

// The numbered registers are noted by the snapshot walk the run takes
// anyway; a second walk of every instruction and its results only for them
// missed the cache on each instruction of a large program once more.
bool SCExpanderPostWaveCF::Run() {
    // Registers are noted in one run at most. Once the mark is known, later runs leave it alone,
    // so registers written by already expanded sequences do not push the base upward.
    notingWaveRegisters_ = !waveRegistersKnown_;
    const bool result = SCExpander::Run();
    waveRegistersKnown_ = true;
    notingWaveRegisters_ = false;
    return result;
}

void SCExpanderPostWaveCF::Recorded(const SCInst& inst) {
    if (notingWaveRegisters_) NoteWaveRegisters(inst);
}

// Looks at results only, keeping the maximum. With results numbered 3 and 7 the mark is 7 and the
// wave sequences start at 8; with none it stays -1 and they start at 0.
void SCExpanderPostWaveCF::NoteWaveRegisters(const SCInst& inst) {
    for (uint32_t d = 0; d < inst.GetDstCount(); ++d)
        if (inst.GetDstKind(d) == OPERAND_KIND_41)
            highestWaveRegister_ = std::max(highestWaveRegister_, static_cast<int32_t>(inst.GetDst(d)->number));
}

int32_t SCExpanderPostWaveCF::FirstWaveRegister() {
    if (!waveRegistersKnown_) {
        // While a run is noting, the walk is skipped and the answer rests on what Recorded has
        // gathered so far, so the recording must come before the first request. Outside a run the
        // whole graph is walked once and the result kept.
        SCCFG* cfg = notingWaveRegisters_ ? nullptr : ir::CurrentCFG(*compiler);
        if (cfg != nullptr) {
            StreamAhead stream;
            for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
                for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
                    stream.At(inst);
                    NoteWaveRegisters(*inst);
                }
        }
        waveRegistersKnown_ = true;
    }
    return highestWaveRegister_ + 1;
}

// The count of the set mask bits below the current lane, over 64 lanes: the
// upper half's count feeds the lower half's as its addend.
void SCExpanderPostWaveCF::VisitVectorOp1(SCInstVectorOp1& inst) {
    if (inst.opcode != kMaskedCount64) return;
    SCOperand* mask = inst.GetSrcOperand(0);
    const int32_t sub = inst.SrcSubLoc(0);
    // The mask's upper dword lies four bytes past the source's own sub-location. For lane 40 under
    // an all-ones mask this counts 8, and the lower count adds 32 to give 40; for lane 5 it gives
    // 0 and the lower count gives 5.
    SCInst* upper = BuildOpcode791(*compiler, 0, 1, SCOperandRef{mask, sub + 4, 4}, 0, &inst);
    InsertBefore(&inst, upper);
    upper->Accept(*this);
    // Writing straight into the original destination spares its users any rewrite. The upper count
    // must be inserted ahead of this instruction, which reads its result.
    SCInst* lower = BuildOpcode792To(*compiler, inst.GetDst(0), SCOperandRef{mask, sub, 4}, upper->GetDst(0), &inst);
    InsertBefore(&inst, lower);
    lower->sourceLocation[0] = inst.sourceLocation[0];
    lower->sourceLocation[1] = inst.sourceLocation[1];
    inst.block->Unlink(&inst);
    lower->Accept(*this);
    changed = 1;
}

void SCExpanderPostWaveCF::VisitVectorWaveReduction(SCInstVectorWaveReduction& inst) { VisitVectorWaveOp(&inst); }
void SCExpanderPostWaveCF::VisitVectorWaveScan(SCInstVectorWaveScan& inst) { VisitVectorWaveOp(&inst); }

void SCExpanderPostWaveCF::VisitVectorWaveOp(SCInst* inst) {
    // The lane-exchange family is not built yet: an instruction it would
    // take stays as it is, and the encoder refuses it.
    if (ir::TestOption(*compiler, kLaneExchangeOption) && target->IsOpcodeSupported(kLaneExchangeAlu)) return;
    changed |= ExpandWaveOp(inst);
}

// The routine is chosen last, so each early return leaves it None, which ExpandWaveOp takes as a
// refusal even if other fields are already filled.
SCExpanderPostWaveCF::WavePlan SCExpanderPostWaveCF::PlanWaveOp(const SCInst* inst) const {
    WavePlan plan;
    plan.size = WaveOpOperandSize(inst->opcode);
    const uint32_t resultType = SCOpcodeInfo::Row(inst->opcode).resultTypeClass;
    uint32_t type = 0;
    switch (resultType) {
    case SCOpcodeInfo::TypeFloat: type = kWaveFloat; break;
    case SCOpcodeInfo::TypeUnsigned: type = kWaveUnsigned; break;
    case SCOpcodeInfo::TypeSigned: type = kWaveSigned; break;
    default: return plan;
    }
    uint32_t kind = 7;
    if (const auto* r = dynamic_cast<const SCInstVectorWaveReduction*>(inst))
        kind = r->waveOperation;
    else if (const auto* s = dynamic_cast<const SCInstVectorWaveScan*>(inst))
        kind = s->waveOperation;
    // The lookup uses the operation, the type and the operand size together; a missing row or one
    // without a vector opcode ends the plan.
    const WaveOpEntry* entry = FindWaveOpEntry(kind, type, plan.size);
    if (entry == nullptr || entry->vectorOpcode == kNoWaveOpcode) return plan;
    plan.vectorOpcode = entry->vectorOpcode;
    plan.scalarOpcode = entry->scalarOpcode;
    plan.identity = entry->identity;
    plan.conversion = entry->conversion;
    plan.typeClass = type;

    // Where the generation lacks the half-precision operation it runs in
    // single precision on widened values; without the carry-less add the
    // one with a carry-out serves.
    if (!target->IsOpcodeNative(plan.vectorOpcode, false)) {
        static constexpr struct {
            uint32_t from, to;
            uint64_t identity;
        } kSingle[] = {{539, 540, 0}, {783, 784, 0xff800000}, {806, 807, 0x7f800000}, {831, 832, 0x3f800000}};
        for (const auto& f : kSingle)
            if (plan.vectorOpcode == f.from) {
                // The identity changes along with the opcode because inactive lanes must hold a
                // neutral value in the wider format. For 831 it becomes 0x3f800000, which is 1.0
                // in single precision; the half pattern 0x3c00 would read as a tiny number there.
                plan.vectorOpcode = f.to;
                plan.conversion = 5;
                plan.identity = f.identity;
            }
        if (plan.vectorOpcode == 545) plan.vectorOpcode = 537;
    }

    const bool reduction = inst->IsWaveReduction();
    auto pick = [&](WaveRoutine r, WaveRoutine s) { plan.routine = reduction ? r : s; };
    if (plan.size != 8) {
        pick(WaveRoutine::Reduction32, WaveRoutine::Scan32);
        return plan;
    }
    // Eight-byte operations need a routine per kind. Both add opcodes share one, so the carry-out
    // fallback changes nothing here, and an opcode not listed keeps the routine None.
    switch (plan.vectorOpcode) {
    case 537:
    case 545: pick(WaveRoutine::ReductionAdd64, WaveRoutine::ScanAdd64); break;
    case 541:
    case 785:
    case 808:
    case 833: pick(WaveRoutine::ReductionFloat64, WaveRoutine::ScanFloat64); break;
    case 553:
    case 851:
    case 998: pick(WaveRoutine::ReductionBitwise64, WaveRoutine::ScanBitwise64); break;
    case 605:
    case 608: pick(WaveRoutine::ReductionMinMax64, WaveRoutine::ScanMinMax64); break;
    case 847: pick(WaveRoutine::ReductionMul64, WaveRoutine::ScanMul64); break;
    default: break;
    }
    return plan;
}

bool SCExpanderPostWaveCF::ExpandWaveOp(SCInst* inst) {
    const WavePlan plan = PlanWaveOp(inst);
    if (plan.routine == WaveRoutine::None) return false;
    // The sequence is built outside the block, so when a builder answers false its buffered
    // instructions are dropped without being linked.
    auto* buffer = ir::InstArena(*compiler).New<SCInstBuffer>(*compiler, ir::InstArena(*compiler));
    if (!BuildSequence(*buffer, plan, inst)) return false;
    SpliceOver(*buffer, inst);
    return true;
}

// A plan whose sequence is not built yet leaves the instruction in place.
bool SCExpanderPostWaveCF::BuildSequence(SCInstBuffer& buffer, const WavePlan& plan, SCInst* inst) {
    switch (plan.routine) {
    case WaveRoutine::Reduction32: return ExpandWaveReduction32(buffer, plan, inst);
    case WaveRoutine::Scan32: return ExpandWaveScan32(buffer, plan, inst);
    case WaveRoutine::ScanBitwise64:
    case WaveRoutine::ScanAdd64:
    case WaveRoutine::ScanFloat64:
    case WaveRoutine::ScanMinMax64:
    case WaveRoutine::ScanMul64: return ExpandWaveScan64(buffer, plan, inst);
    case WaveRoutine::ReductionBitwise64: return ExpandWaveReductionBitwise64(buffer, plan, inst);
    case WaveRoutine::ReductionAdd64: return ExpandWaveReductionAdd64(buffer, plan, inst);
    case WaveRoutine::ReductionMinMax64: return ExpandWaveReductionMinMax64(buffer, plan, inst);
    case WaveRoutine::ReductionFloat64: return ExpandWaveReductionFloat64(buffer, plan, inst);
    case WaveRoutine::ReductionMul64: return ExpandWaveReductionMul64(buffer, plan, inst);
    default: return false;
    }
}

// Moving the insertion point along keeps buffer order: with A and B buffered, the block reads
// inst, A, B, then A, B after the unlink. The original must stay linked until the end as the
// anchor. An empty buffer would simply remove it.
void SCExpanderPostWaveCF::SpliceOver(SCInstBuffer& buffer, SCInst* inst) {
    SCBlock* block = inst->block;
    SCInst* after = inst;
    for (uint32_t i = 0; i < buffer.Size(); ++i) {
        SCBlock::InsertAfter(block, after, buffer.At(i));
        after = buffer.At(i);
    }
    block->Unlink(inst);
}

} // namespace sc
