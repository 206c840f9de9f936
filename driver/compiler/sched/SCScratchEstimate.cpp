/*
 * Walks the machine graph's instructions to judge whether the scratch area could be held in vector
 * registers, and at what register price. EstimateScratchInRegisters hands scratch loads and stores
 * to a Walk, which either gathers weighted sums and index facts or clears ok, and that ends the
 * scan. The size limits are then tested with those facts, and the sums decide last whether the
 * counts are filled in.
 */
#include "SCScratchEstimate.h"

#include "CFRegion.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

#include <cmath>

namespace sc {

namespace {

constexpr uint32_t kKindScratchReference = 24;
constexpr uint32_t kKindSecondM0 = 12;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpVectorMove = 824;

// Accesses of these make the area impossible to move.
bool BarsScratch(uint32_t opcode) { return opcode == SCOpCallBlock || opcode == 279 || opcode == 322 || opcode == 496; }

// Counts the while loops among the block's enclosing regions; a block without a region has depth
// 0.
int LoopDepth(const SCBlock* block) {
    int depth = 0;
    for (const CFRegion* r = block->region; r != nullptr; r = r->parent) depth += r->IsWhileLoop() ? 1 : 0;
    return depth;
}

// What the scan has found so far. The flags flip one way only, so one indexed or per-lane access
// settles the answer for the whole area.
struct Walk {
    bool ok = true;
    bool m0 = false;
    bool indexed = false;
    bool perLane = false;
    double access = 0.0;
    double instructions = 0.0;
    double memory = 0.0;

    // A load or store of the area: one dword through the buffer or scratch form.
    void Access(const SCInst& inst, uint32_t bytes, double weight) {
        const bool scratchForm = inst.IsScratch();
        // Anything but exactly 4 bytes is refused, including the 0 that callers pass when they
        // find no size.
        if (!(inst.IsBufferMemory() || scratchForm) || bytes != 4) {
            ok = false;
            return;
        }
        access += weight;
        const auto* buffer = dynamic_cast<const SCInstMemBuf*>(&inst);
        const bool offsetFromSource =
            buffer && buffer->offen && inst.SrcSlotCount() > 0 && inst.GetSrcKind(0) != OPERAND_IMMEDIATE;
        // A buffer access with neither idxen nor a non-immediate offen address has a fixed place,
        // so it needs no index registers.
        if (!(scratchForm || offsetFromSource || (buffer && buffer->idxen))) return;
        indexed = true;
        // A per-lane index, unless the address is a scalar value moved into
        // a vector register.
        const uint32_t address = scratchForm ? 1 : 0;
        const SCOperand* op = address < inst.SrcSlotCount() ? inst.GetSrcOperand(address) : nullptr;
        // An address with no operand or no known definer counts as per-lane, the costlier case.
        const SCInst* definer = op != nullptr ? op->Definer() : nullptr;
        const bool scalarMoved = definer != nullptr && definer->opcode == kOpVectorMove &&
                                 definer->SrcSlotCount() > 0 && SCOperand::IsScalarSideKind(definer->GetSrcKind(0));
        if (!scalarMoved) perLane = true;
    }
};

} // namespace

// Both counts are zeroed before any return, so they read 0 after a false result; neither pointer
// may be null.
bool EstimateScratchInRegisters(MachineSession& compiler, uint32_t* scalarRegisters, uint32_t* vectorRegisters) {
    *scalarRegisters = 0;
    *vectorRegisters = 0;
    SCCFG& cfg = *compiler.MachineCFG();
    const SCTargetInfo& target = *compiler.TargetInfo();
    // Rounds bytes up to whole dwords: 10 bytes give 3.
    const uint64_t dwords = (cfg.ScratchSize() + 3) / 4;
    if (dwords == 0 || dwords >= target.MaxVectorRegisters()) return false;
    Walk walk;
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr && walk.ok; block = block->NextBlock()) {
        // Each enclosing loop is taken as ten passes, so an instruction two loops deep weighs 100.
        const double weight = std::pow(10.0, LoopDepth(block));
        for (SCInst* inst = block->FirstInst(); inst != nullptr && walk.ok; inst = inst->NextInBlock()) {
            for (uint32_t k = 0; k < inst->SrcSlotCount() && walk.ok; ++k) {
                const uint32_t kind = inst->GetSrcKind(k);
                // Noted for any instruction, scratch access or not; it raises an indexed area's
                // scalar count from 7 to 8.
                if (kind == OPERAND_M0 || kind == kKindSecondM0) walk.m0 = true;
                if (kind != kKindScratchReference) continue;
                if (inst->IsLoad() && !inst->IsAtomic()) {
                    const uint32_t bytes = inst->GetDstCount() > 0 && inst->GetDst(0) ? inst->GetDst(0)->size : 0;
                    walk.Access(*inst, bytes, weight);
                } else if (BarsScratch(inst->opcode)) {
                    walk.ok = false;
                }
            }
            for (uint32_t d = 0; d < inst->GetDstCount() && walk.ok; ++d) {
                const uint32_t kind = inst->GetDstKind(d);
                if (kind == OPERAND_M0 || kind == kKindSecondM0) walk.m0 = true;
                if (kind != kKindScratchReference) continue;
                if (inst->IsAtomic() || BarsScratch(inst->opcode)) {
                    walk.ok = false;
                } else if (inst->IsStore()) {
                    // The stored data is source 2.
                    const uint32_t bytes =
                        inst->SrcSlotCount() > 2
                            ? (inst->SrcSlotSize(2) ? inst->SrcSlotSize(2)
                                                    : (inst->GetSrcOperand(2) ? inst->GetSrcOperand(2)->size : 0))
                            : 0;
                    walk.Access(*inst, bytes, weight);
                }
            }
            // Phis stay out of the total, so they cannot make memory work look relatively smaller.
            if (inst->opcode != kOpPhi) walk.instructions += weight;
            if (inst->IsVectorMemory()) walk.memory += weight;
        }
    }
    if (!walk.ok) return false;
    if (dwords + (walk.indexed ? 2 : 0) >= target.MaxVectorRegisters()) return false;
    if ((walk.indexed ? (walk.perLane ? 8u : 4u) : 0u) >= target.MaxScalarRegisters()) return false;
    // With weights of 200 for instructions, 15 for memory and 6 for scratch accesses, 10 >= 9
    // fills the counts; with 4 for accesses, 10 < 11 leaves them 0 and the result is still true.
    if (walk.instructions * 0.05 >= walk.memory - walk.access) {
        *scalarRegisters = walk.indexed ? (walk.m0 ? 8 : 7) : 0;
        *vectorRegisters = static_cast<uint32_t>(dwords) + (walk.indexed ? 1 : 0);
    }
    return true;
}

} // namespace sc
