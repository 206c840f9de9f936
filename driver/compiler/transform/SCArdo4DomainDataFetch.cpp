// The domain stage's data loads when every active lane works on one patch:
// the addresses are then the same in every lane, so the wave tests this once
// and, when it holds, loads each value once with scalar loads and broadcasts
// it; otherwise the vector loads run as before.
//
//   before:  P: ... L1 L2 ... (a run of consecutive data loads)
//   after:   P -> H: branch on the ballot being all lanes
//            T: scalar addresses, scalar loads, broadcasts   E: L1' L2'
//            J: one phi per load -> N: the rest of P
#include "SCArdo4Transform.h"

#include <algorithm>

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"
#include "SCOperandUseMap.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr uint32_t kApiStageDomain = 5;
constexpr uint32_t kOptionDomainDataFetch = 185;
constexpr uint32_t kOpVectorCompare = 607;
constexpr uint32_t kOpReadFirstLane = 922;
constexpr uint32_t kOpLaneMaskAnd = 60;
constexpr uint32_t kOpLaneMaskCopy = 343;
constexpr uint32_t kOpBranchOnValue = 291, kOpBranchOnWideValue = 292;
constexpr uint32_t kOpScalarAdd = 330;
constexpr uint32_t kOpScalarBufferLoad = 371;
constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpVectorMove = 824;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kCompareEqual = 1;
// Keeps the ballot where it is built: it must see the lanes of the entry.
constexpr uint32_t kFlagKeepInPlace = 0x4000;

// A load the scalar path can stand in for: a vector buffer load of one
// 4- to 16-byte value at a lane's byte offset (source 0), a scalar offset
// (source 1) and a descriptor (source 2).
bool IsDataLoad(const SCInst* inst) {
    const auto* load = dynamic_cast<const SCInstMemBuf*>(inst);
    if (load == nullptr || !load->IsLoad() || load->IsAtomic() || load->idxen != 0 || load->offen == 0) return false;
    if (inst->GetDstCount() != 1 || inst->SrcSlotCount() < 3) return false;
    const SCOperand* d = inst->GetDst(0);
    if (d == nullptr || d->size < 4 || d->size > 16) return false;
    const uint32_t address = inst->GetSrcKind(0);
    return address == OPERAND_VECTOR_TEMP || address == OPERAND_VECTOR_REG;
}

// The consecutive data loads of a block, first to last.
struct LoadRun {
    ArenaVector<SCInst*>* loads;
};

// The scalar address built for one (lane offset, scalar offset) of a run.
struct KnownAddress {
    const SCOperand* lane;
    const SCOperand* scalar;
    SCInst* address;
};

SCInst* NewInst(MachineSession& c, uint32_t opcode, uint32_t kind, int size) {
    SCInst* inst = SCInst::Create(c, opcode);
    inst->SetDst(0, kind, static_cast<int32_t>(ir::NextRegNumber(c, kind)), size);
    return inst;
}

} // namespace

void SCArdo4Transform::EmitDomainDataFetch() {
    if (compiler->CurrentStage() != kApiStageDomain || domainPatchInput == nullptr) return;
    if (!compiler->TestOption(kOptionDomainDataFetch)) return;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    SCBlock* entry = cfg.MainFuncEntry();
    if (entry == nullptr) return;
    Arena& arena = ir::PassArena(*compiler);

    ArenaVector<LoadRun> runs(&arena);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        ArenaVector<SCInst*>* open = nullptr;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (!IsDataLoad(inst)) {
                open = nullptr;
                continue;
            }
            if (open == nullptr) {
                open = arena.New<ArenaVector<SCInst*>>(&arena);
                runs.PushBack(LoadRun{open});
            }
            open->PushBack(inst);
        }
    }
    if (runs.Empty()) return;

    SCOperandUseMap uses(*compiler);
    uses.Build();

    // The uniformity test, ahead of every load: the active lanes, those
    // whose patch is the first active lane's, and their ballot.
    const int maskBytes = ir::Target(*compiler).GetRegKindSize(OPERAND_LANE_MASK_TEMP);
    SCOperand* patch = domainPatchInput->GetDst(0);
    auto* all = static_cast<SCInstVectorOpc*>(NewInst(*compiler, kOpVectorCompare, OPERAND_LANE_MASK_TEMP, maskBytes));
    all->compareCondition = kCompareEqual;
    all->SetSrcImmed(0, 0);
    all->SetSrcImmed(1, 0);
    SCInst* first = NewInst(*compiler, kOpReadFirstLane, OPERAND_SCALAR_TEMP, 4);
    first->SetSrcOperand(0, patch);
    auto* same = static_cast<SCInstVectorOpc*>(NewInst(*compiler, kOpVectorCompare, OPERAND_LANE_MASK_TEMP, maskBytes));
    same->compareCondition = kCompareEqual;
    same->SetSrcOperand(0, patch);
    same->SetSrcOperand(1, first->GetDst(0));
    SCInst* both = NewInst(*compiler, kOpLaneMaskAnd, OPERAND_LANE_MASK_TEMP, maskBytes);
    both->SetSrcOperand(0, all->GetDst(0));
    both->SetSrcOperand(1, same->GetDst(0));
    SCInst* ballot = NewInst(*compiler, kOpLaneMaskCopy, OPERAND_SCALAR_TEMP, maskBytes);
    ballot->SetSrcOperand(0, both->GetDst(0));
    ballot->flags |= kFlagKeepInPlace;
    // A load in the entry itself must come after the test.
    SCInst* before = nullptr;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr && before == nullptr; inst = inst->NextInBlock())
        if (IsDataLoad(inst)) before = inst;
    for (SCInst* inst : {static_cast<SCInst*>(all), first, static_cast<SCInst*>(same), both, ballot}) {
        if (before != nullptr)
            SCBlock::InsertBefore(entry, before, inst);
        else
            entry->AppendBeforeBranch(inst);
    }

    const bool wide = maskBytes == 8;
    for (const LoadRun& run : runs) {
        ArenaVector<SCInst*>& loads = *run.loads;
        IfThenElse* construct = cfg.InsertIfThenElse(loads[0]->block, loads[0]);
        SCBlock* header = construct->header;
        SCBlock* scalar = header->Successor(0);
        SCBlock* vector = header->Successor(1);
        SCBlock* join = construct->closing;

        auto* branch =
            static_cast<SCInstInternalCF*>(SCInst::Create(*compiler, wide ? kOpBranchOnWideValue : kOpBranchOnValue));
        branch->condition = kCompareEqual;
        branch->SetDst(0, OPERAND_NONE, 0, 4);
        branch->SetSrcOperand(0, ballot->GetDst(0));
        if (wide)
            branch->SetSrcImmed64(1, ~uint64_t{0});
        else
            branch->SetSrcImmed(1, ~uint32_t{0});
        header->Append(branch);
        cfg.FindOrAddInstById(branch);

        // Scalar path: one address per distinct (lane offset, scalar offset)
        // of the run, read from the first active lane.
        ArenaVector<KnownAddress> addresses(&arena);
        ArenaVector<SCInst*> broadcasts(&arena);
        for (SCInst* load : loads) {
            SCInst* address = nullptr;
            for (const KnownAddress& known : addresses)
                if (known.lane == load->GetSrcOperand(0) && known.scalar == load->GetSrcOperand(1))
                    address = known.address;
            if (address == nullptr) {
                SCInst* lane = NewInst(*compiler, kOpReadFirstLane, OPERAND_SCALAR_TEMP, 4);
                lane->SetSrcOperand(0, load->GetSrcOperand(0));
                lane->SetSrcByteOffset(0, load->SrcSubLoc(0));
                address = NewInst(*compiler, kOpScalarAdd, OPERAND_SCALAR_TEMP, 4);
                address->SetSrcOperand(0, lane->GetDst(0));
                address->SetSrcOperand(1, load->GetSrcOperand(1));
                scalar->Append(lane);
                scalar->Append(address);
                addresses.PushBack({load->GetSrcOperand(0), load->GetSrcOperand(1), address});
            }
            const int bytes = load->GetDst(0)->size;
            const uint32_t offset = static_cast<const SCInstMemBuf*>(load)->offset;
            // Twelve bytes have no scalar load of their own: eight and four.
            SCInst* parts[2] = {};
            const int partBytes[2] = {bytes > 8 && bytes <= 12 ? 8 : bytes, 4};
            const uint32_t partCount = bytes > 8 && bytes <= 12 ? 2 : 1;
            for (uint32_t p = 0; p < partCount; ++p) {
                SCInst* part = NewInst(*compiler, kOpScalarBufferLoad, OPERAND_SCALAR_TEMP, partBytes[p]);
                part->SetSrcOperand(0, load->GetSrcOperand(2));
                part->SetSrcImmed(1, offset + 8 * p);
                part->SetSrcOperand(2, address->GetDst(0));
                if (auto* memory = dynamic_cast<SCInstScalarMemLoad*>(part)) memory->smemLoadFlag = 1;
                scalar->Append(part);
                parts[p] = part;
            }
            SCInst* combine = NewInst(*compiler, kOpCombine, OPERAND_VECTOR_TEMP, bytes);
            for (int i = 0; i < bytes / 4; ++i) {
                const bool high = partCount == 2 && i == 2;
                SCInst* move = NewInst(*compiler, kOpVectorMove, OPERAND_VECTOR_TEMP, 4);
                move->SetSrcOperand(0, (high ? parts[1] : parts[0])->GetDst(0));
                move->SetSrcByteOffset(0, static_cast<uint16_t>(high ? 0 : 4 * i));
                move->SetSrcSlotSize(0, 4);
                scalar->Append(move);
                combine->SetSrcOperand(static_cast<uint32_t>(i), move->GetDst(0));
            }
            scalar->Append(combine);
            broadcasts.PushBack(combine);
        }

        // Vector path: the loads as they were.
        ArenaVector<SCInst*> copies(&arena);
        for (SCInst* load : loads) {
            SCInst* copy = load->CloneWithNewTemps(ir::InstArena(*compiler), *compiler);
            vector->Append(copy);
            cfg.FindOrAddInstById(copy);
            copies.PushBack(copy);
        }

        const bool scalarFirst = join->PredecessorIndex(scalar) == 0;
        for (uint32_t i = 0; i < loads.Size(); ++i) {
            SCInst* load = loads[i];
            SCInst* phi = NewInst(*compiler, kOpPhi, OPERAND_VECTOR_TEMP, broadcasts[i]->GetDst(0)->size);
            phi->SetSrcOperand(0, (scalarFirst ? broadcasts[i] : copies[i])->GetDst(0));
            phi->SetSrcOperand(1, (scalarFirst ? copies[i] : broadcasts[i])->GetDst(0));
            join->Append(phi);

            SCUseList readers{ArenaAllocator<SCUseEntry>(&arena)};
            uses.CopyUsesOf(load->GetDst(0), readers);
            for (const SCUseEntry& use : readers) {
                SCInst* reader = use.inst;
                reader->SetSrcOperandSub(use.slot, phi->GetDst(0), reader->SrcSubLoc(use.slot),
                                         reader->SrcSlotSize(use.slot), *compiler, reader->GetSrcExtend(use.slot));
                uses.RemoveUse(load->GetDst(0), use);
                uses.AddUse(phi->GetDst(0), reader, use.slot);
            }
            load->block->Unlink(load);
            load->flags |= SCInst::FlagRemoved;
            cfg.RemoveInstById(load);
        }
    }
}

} // namespace sc
