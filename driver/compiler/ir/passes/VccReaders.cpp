// After VCC allocation every reader of a VCC value must still find it in
// VCC: no other write of VCC, and no kept call (whose body may compare),
// may come between the value's definition and the reader in its block. A
// copy of VCC into VCC keeps the value: its readers and those of the value
// it copied both read what VCC holds. A phi reads its sources at the ends
// of its predecessors: a VCC value a phi reads must still be in VCC where
// the block that defines it ends.
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpLaneMaskMove = 63, kOpLaneMaskCopy = 448;
constexpr uint32_t kOpPhi = 311;

bool WritesVcc(const SCInst& inst) {
    for (uint32_t d = 0; d < inst.GetDstCount(); ++d)
        if (inst.GetDst(d) != nullptr && inst.GetDst(d)->kind == OPERAND_VCC) return true;
    return false;
}

bool IsCopyOf(const SCInst& inst, const std::vector<const SCInst*>& holders) {
    return (inst.opcode == kOpLaneMaskMove || inst.opcode == kOpLaneMaskCopy) && inst.SrcSlotCount() > 0 &&
           inst.GetSrcOperand(0) != nullptr && inst.GetSrcOperand(0)->kind == OPERAND_VCC &&
           std::find(holders.begin(), holders.end(), inst.GetSrcOperand(0)->Definer()) != holders.end();
}

// Whether VCC still holds the value `definer` wrote where its block ends.
bool HeldToBlockEnd(const SCInst* definer) {
    std::vector<const SCInst*> holders{definer};
    for (const SCInst* inst = definer->NextInBlock(); inst != nullptr; inst = inst->NextInBlock()) {
        if (inst->opcode == SCOpCallBlock) return false;
        if (!WritesVcc(*inst)) continue;
        if (!IsCopyOf(*inst, holders)) return false;
        holders.push_back(inst);
    }
    return true;
}

} // namespace

std::string SCCFG::VerifyVccReaders() const {
    // The phis' reads of VCC (phi, definer), few: each is checked after the
    // walk by a walk of its definer's block from the definer on.
    std::vector<std::pair<const SCInst*, const SCInst*>> phiReads;
    for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock()) {
        std::vector<const SCInst*> holders; // the writers of what VCC holds
        const auto holds = [&](const SCInst* w) {
            return std::find(holders.begin(), holders.end(), w) != holders.end();
        };
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op == nullptr || op->kind != OPERAND_VCC || op->Definer() == nullptr) continue;
                if (inst->opcode == kOpPhi) {
                    phiReads.emplace_back(inst, op->Definer());
                    continue;
                }
                if (op->Definer()->block == b && !holds(op->Definer()))
                    return "block " + std::to_string(b->id) + ": opcode " + std::to_string(inst->opcode) +
                           " reads VCC after another write of it replaced the value of opcode " +
                           std::to_string(op->Definer()->opcode);
            }
            if (inst->opcode == SCOpCallBlock) {
                holders.clear();
                continue;
            }
            if (!WritesVcc(*inst)) continue;
            if (IsCopyOf(*inst, holders))
                holders.push_back(inst);
            else
                holders.assign(1, inst);
        }
    }
    for (const auto& [phi, definer] : phiReads) {
        if (!HeldToBlockEnd(definer))
            return "block " + std::to_string(phi->block->id) + ": a phi reads VCC, whose value of opcode " +
                   std::to_string(definer->opcode) + " another write replaced before the end of block " +
                   std::to_string(definer->block->id);
    }
    return "";
}

void SCCFG::VerifyVccAfterAllocation() const {
#ifndef NDEBUG
    const std::string broken = VerifyVccReaders();
    if (!broken.empty()) {
        std::fprintf(stderr, "VCC allocation left a reader without its value:\n%s\n", broken.c_str());
        std::abort();
    }
#endif
}

} // namespace sc
