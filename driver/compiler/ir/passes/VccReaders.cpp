// After VCC allocation every reader of a VCC value must still find it in
// VCC: no other write of VCC, and no kept call (whose body may compare),
// may come between the value's definition and the reader in its block. A
// copy of VCC into VCC keeps the value: its readers and those of the value
// it copied both read what VCC holds.
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpLaneMaskMove = 63, kOpLaneMaskCopy = 448;

bool WritesVcc(const SCInst& inst) {
    for (uint32_t d = 0; d < inst.GetDstCount(); ++d)
        if (inst.GetDst(d) != nullptr && inst.GetDst(d)->kind == OPERAND_VCC) return true;
    return false;
}

} // namespace

std::string SCCFG::VerifyVccReaders() const {
    for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock()) {
        std::vector<const SCInst*> holders; // the writers of what VCC holds
        const auto holds = [&](const SCInst* w) {
            return std::find(holders.begin(), holders.end(), w) != holders.end();
        };
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op == nullptr || op->kind != OPERAND_VCC || op->Definer() == nullptr) continue;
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
            const bool copy = (inst->opcode == kOpLaneMaskMove || inst->opcode == kOpLaneMaskCopy) &&
                              inst->SrcSlotCount() > 0 && inst->GetSrcOperand(0) != nullptr &&
                              inst->GetSrcOperand(0)->kind == OPERAND_VCC && holds(inst->GetSrcOperand(0)->Definer());
            if (copy)
                holders.push_back(inst);
            else
                holders.assign(1, inst);
        }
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
