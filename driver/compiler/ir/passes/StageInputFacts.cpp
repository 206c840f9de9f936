// Facts about the stage's inputs for its result, computed without changing
// the program:
//
// - TestUniformExportSlot: whether the viewport index a vertex or domain
//   shader exports is the same in every lane once the instance's inputs are
//   taken as uniform. With `v3` (the instance id) isolated,
//       %t = mul v3, 4 ; %vp = add %t, s0 ; export misc(..., %vp)
//   is uniform, while an index made from the vertex id (v0) is not.
// - RecordConstantBranchInputs: which constant-buffer dword decides an if,
//   and how it is compared, so the driver can specialise the stage on it:
//       %e = s_buffer_load %cb, 32 ; %c = v_cmp_eq %e, 0 ; if %c
//   records buffer %cb, entry 2, component 0, mode 1.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCIfHeaderWalk.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCInstInternal.h"
#include "SCInstPredicate.h"
#include "SCInstScalarMem.h"
#include "SCLaneVarianceAnalysis.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCShaderInfoVS.h"
#include "SCStageDescriptor.h"
#include "SCStageInputEntries.h"
#include "SCTargetInfo.h"
#include "frontend/HwLimits.h"

namespace sc {

namespace {

constexpr uint32_t kOpInputA = 297, kOpInputB = 320, kOpMove = 824;
constexpr uint32_t kOpBufferLoad = 371, kOpScalarLoad = 426;
constexpr uint32_t kVertexInstanceInput = 6;
constexpr uint32_t kDomainInputs[] = {18, 1};

SCInst* RegisterDefiner(const SCInst* inst, uint32_t slot) {
    if (slot >= inst->SrcSlotCount()) return nullptr;
    const SCOperand* op = inst->GetSrcOperand(slot);
    if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) return nullptr;
    return op->Definer();
}

const SCOperand* Immediate(const SCInst* inst, uint32_t slot) {
    if (slot >= inst->SrcSlotCount()) return nullptr;
    const SCOperand* op = inst->GetSrcOperand(slot);
    return op != nullptr && op->IsImmediate() ? op : nullptr;
}

// Only the hardware VS knows its viewport: LS and ES hand their outputs on.
bool RunsAsHardwareVertexStage(MachineSession& compiler, const SCShaderInfo& info) {
    const uint32_t stage = ir::CurrentStage(compiler);
    if (stage == kStageVertex) {
        const uint32_t word = info.HwStageWord();
        return word != 0 && word != 2 && word != 7;
    }
    return stage == kStageDomain && !info.IsDomainStageOfType2Or7();
}

// The compare mode of a branch on (loaded dword) against q: 1 equality,
// 2 and 3 the two orders (seen from the loaded value), 4 a constant other
// than zero; 0 says nothing is recorded.
uint32_t CompareMode(uint64_t q, uint32_t condition, bool swapped) {
    if (static_cast<uint32_t>(q) != 0) return 4;
    switch (condition) {
    case 0: return 0;
    case 1:
    case 2: return 1;
    case 3:
    case 6: return swapped ? 2 : 3;
    case 4:
    case 5: return swapped ? 3 : 2;
    default: return 4;
    }
}

} // namespace

SCInst* SCCFG::IsolateSystemInput(uint32_t input, SCOperandUseMap& uses) {
    const int32_t r = ir::Target(*compiler).SystemInputRegister(input);
    SCBlock* entry = MainFuncEntry();
    if (r < 0 || entry == nullptr) return nullptr;
    SCInst* candidate = nullptr;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (inst->opcode != kOpInputA && inst->opcode != kOpInputB) continue;
        SCOperand* dst = inst->GetDstCount() > 0 ? inst->GetDst(0) : nullptr;
        if (dst == nullptr || dst->kind != OPERAND_VECTOR_REG) continue;
        const int32_t p = dst->number;
        const int32_t dwords = dst->size / 4;
        if (p == r && dst->size == 4) {
            candidate = inst;
            continue;
        }
        if (dst->size <= 4 || r < p || r >= p + dwords) continue;
        // One register of a wider input: a move of that dword stands for it,
        // so the analysis can take it alone as uniform.
        const auto dword = static_cast<uint32_t>(r - p);
        SCInst* move = SCInst::Create(*compiler, kOpMove);
        move->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(*compiler, OPERAND_VECTOR_TEMP)),
                     4);
        move->SetSrcOperandSub(0, dst, static_cast<int32_t>(dword * 4), 4, *compiler, 0);
        SCBlock::InsertAfter(entry, inst, move);
        SCUseList readers{ArenaAllocator<SCUseEntry>(&ir::PassArena(*compiler))};
        uses.CopyUsesOf(dst, readers);
        for (const SCUseEntry& use : readers) {
            if (use.inst == move || use.inst->SrcSubLoc(use.slot) / 4u != dword) continue;
            uses.RemoveUse(dst, use);
            const int32_t within = use.inst->SrcSubLoc(use.slot) % 4;
            use.inst->SetSrcOperandSub(use.slot, move->GetDst(0), within, use.inst->SrcSlotSize(use.slot), *compiler,
                                       use.inst->GetSrcExtend(use.slot));
            uses.AddUseOf(move->GetDst(0), use);
        }
        uses.AddInstUses(move);
        return move;
    }
    return candidate;
}

void SCCFG::TestUniformExportSlot() {
    // Only a vertex or domain stage's information is the vertex stage's: the
    // stage is checked before the information is taken as one.
    const uint32_t stage = ir::CurrentStage(*compiler);
    if (stage != kStageVertex && stage != kStageDomain) return;
    auto* info = static_cast<SCShaderInfoVS*>(ir::ShaderInfo(*compiler));
    if (info == nullptr || !RunsAsHardwareVertexStage(*compiler, *info) || info->uniformExportTest == 0) return;
    SCBlock* exit = MainFuncExit();
    if (exit == nullptr) return;
    const SCTargetInfo& target = ir::Target(*compiler);
    const uint32_t code = target.UsesExportTarget27() ? 27 : 18;
    const int32_t source = SCTargetInfo::ExportSourceIndex(code);
    SCInst* value = nullptr;
    for (SCInst* inst = exit->FirstInst(); inst != nullptr && value == nullptr; inst = inst->NextInBlock()) {
        if (!inst->IsExport() || inst->GetDstCount() == 0 || inst->GetDst(0) == nullptr ||
            inst->GetDst(0)->kind != OPERAND_POSITION_EXPORT)
            continue;
        const auto* exp = static_cast<const SCInstExportBase*>(inst);
        if (source < 0 || static_cast<uint32_t>(source) >= inst->SrcSlotCount() || exp->channelType[source] != code)
            continue;
        const SCOperand* op = inst->GetSrcOperand(static_cast<uint32_t>(source));
        if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) {
            info->uniformExport = 1;
            return;
        }
        value = op->Definer();
    }
    // Without the export the test was asked about, nothing says the value
    // is uniform.
    if (value == nullptr) {
        info->uniformExport = 0;
        return;
    }
    Arena& arena = ir::PassArena(*compiler);
    SCOperandUseMap uses(*compiler);
    uses.Build();
    SCInstPredicateInitInst isolated(&arena);
    if (stage == kStageVertex) {
        if (SCInst* inst = IsolateSystemInput(kVertexInstanceInput, uses)) isolated.insts.PushBack(inst);
    } else {
        for (uint32_t input : kDomainInputs)
            if (SCInst* inst = IsolateSystemInput(input, uses)) isolated.insts.PushBack(inst);
    }
    SCLaneVarianceAnalysis analysis(*compiler, &uses, &isolated);
    analysis.Run();
    info->uniformExport = analysis.IsVarying(value) ? 0 : 1;
}

void SCCFG::RecordConstantBranchInputs() {
    SCShaderInfo* info = ir::ShaderInfo(*compiler);
    ShaderOutput* record = info != nullptr ? info->HostingRecord() : nullptr;
    // Every record reads a scalar memory load: without one, no header is
    // walked.
    if (record == nullptr || scalarMemoryLoadsMade == 0) return;
    const HwLimits* limits = compiler->HardwareObject();
    const bool reserves = limits != nullptr && limits->ReservesStageBuffer();
    ForEachIfHeader(Layout(), kBranchDefiners, [&](SCBlock* header) {
        SCInst* branch = header->LastInst();
        if (branch == nullptr || !branch->IsBranch()) return;
        if (!branch->IsCompare() && !(branch->TransfersControl() && branch->GetNumSrcs() == 2)) return;
        const SCOperand* q = Immediate(branch, 0);
        const bool swapped = q != nullptr;
        if (q == nullptr) q = Immediate(branch, 1);
        if (q == nullptr) return;
        SCInst* load = RegisterDefiner(branch, swapped ? 1 : 0);
        // Of the scalar memory load class, which the graph counts as made.
        if (load == nullptr || load->opcode != kOpBufferLoad || dynamic_cast<SCInstScalarMemLoad*>(load) == nullptr)
            return;
        const SCOperand* offset = Immediate(load, 1);
        SCInst* base = RegisterDefiner(load, 0);
        if (offset == nullptr || base == nullptr) return;
        uint32_t buffer = 0;
        if (base->opcode == kOpInputA) {
            buffer = static_cast<const SCInstInternalOp0*>(base)->op0ArgB;
        } else if (base->opcode == kOpScalarLoad && Immediate(base, 1) != nullptr) {
            buffer = static_cast<uint32_t>(Immediate(base, 1)->payload) / 16;
        } else {
            return;
        }
        if (reserves && info->descriptor != nullptr && buffer == info->descriptor->reservedStageBuffer) return;
        const uint32_t mode = CompareMode(q->payload, branch->GetCondition(), swapped);
        if (mode == 0) return;
        // The component is that of the loaded value's slot, whichever side
        // of the compare it stands on.
        const uint32_t component = branch->SrcSubLoc(swapped ? 1 : 0) / 4u;
        NoteStageInputEntry(*record, buffer, static_cast<uint32_t>(offset->payload) / 16, component, mode);
    });
}

} // namespace sc
