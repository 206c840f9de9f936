#pragma once
// One block of named instructions for the schedule-group tests: vector ALU
// operations, buffer and data-share loads on physical registers, the block's
// graph with its memory groups, and the groups and the issue order as text.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlockDAGInfo.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCScheduleGroup.h"
#include "TestOperands.h"

#include <map>
#include <string>
#include <vector>

namespace sc {

struct GroupTestBlock {
    static constexpr uint32_t kOpMove = 824;
    static constexpr uint32_t kOpAdd = 540;
    static constexpr uint32_t kOpCombine = 307;

    GroupTestBlock() { block = h.Graph(1, {})[0]; }

    // opcode(srcs...) into `dst`, named C<dst> for a combine, else A<dst>.
    SCInst* Alu(uint32_t opcode, int32_t dst, std::vector<int32_t> srcs, uint16_t dstBytes = 4) {
        return Named(MakeAlu(opcode, dst, srcs, dstBytes), (opcode == kOpCombine ? "C" : "A") + std::to_string(dst));
    }
    // A vector move named M<dst>.
    SCInst* Move(int32_t dst, int32_t src) { return Named(MakeAlu(kOpMove, dst, {src}, 4), "M" + std::to_string(dst)); }
    // A buffer load named L<vgpr>, from the vector address in `address` (4
    // or 8 bytes) when it is not negative.
    SCInst* Load(int32_t vgpr, int32_t address = -1, uint16_t addressBytes = 4) {
        SCInst* inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508,
                                              static_cast<int32_t>(ir::NextInstId(h.compiler())));
        inst->SetDst(0, OPERAND_VECTOR_REG, vgpr, 4);
        inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 16));
        inst->SetSrcSlotSize(0, 16);
        if (address >= 0) {
            inst->SetSrcOperand(1, Reg(h, OPERAND_VECTOR_REG, address, addressBytes));
            inst->SetSrcSlotSize(1, addressBytes);
        }
        return Named(inst, "L" + std::to_string(vgpr));
    }
    // A local data-share load named S<vgpr> from the address in `address`.
    SCInst* ShareLoad(int32_t vgpr, int32_t address) {
        SCInst* inst = SCInstDataShareLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 90,
                                                   static_cast<int32_t>(ir::NextInstId(h.compiler())));
        inst->SetDst(0, OPERAND_VECTOR_REG, vgpr, 4);
        inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, address));
        inst->SetSrcSlotSize(0, 4);
        inst->SetSrcOperand(1, Reg(h, 19, 0)); // the local data share
        return Named(inst, "S" + std::to_string(vgpr));
    }
    SCInst* Named(SCInst* inst, const std::string& name) {
        names[h.Add(block, inst)] = name;
        return inst;
    }
    // The graph and its memory groups. With `growing` the group strategy is
    // allowed while the groups form, so slow producers wait to join them;
    // otherwise it is allowed only afterwards.
    SCBlockDAGInfo& Build(bool growing) {
        info = ir::InstArena(h.compiler()).New<SCBlockDAGInfo>(h.compiler(), block);
        info->BuildDAG();
        info->groupStrategyAllowed = growing;
        info->FormMemoryGroups();
        info->groupStrategyAllowed = true;
        return *info;
    }
    // Each group as its members' names in member order, groups in block
    // order of their latest members.
    std::string Groups() {
        std::string out;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            const SCInstDAGNode* node = SCBlockDAGInfo::NodeOf(inst);
            const SCScheduleGroup* group = node->group;
            if (group == nullptr || group->members.At(group->members.Size() - 1) != node) continue;
            std::string text;
            for (const SCInstDAGNode* m : group->members) text += (text.empty() ? "" : " ") + names[m->inst];
            out += (out.empty() ? "[" : " [") + text + "]";
        }
        return out;
    }
    // The last schedule's issue order as names.
    std::string Order() {
        std::string out;
        for (const SCInstDAGNode* node : *info->output) out += (out.empty() ? "" : " ") + names[node->inst];
        return out;
    }

    IRTestHarness h;
    SCBlock* block;
    SCBlockDAGInfo* info = nullptr;
    std::map<const SCInst*, std::string> names;

private:
    SCInst* MakeAlu(uint32_t opcode, int32_t dst, const std::vector<int32_t>& srcs, uint16_t dstBytes) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetDst(0, OPERAND_VECTOR_REG, dst, dstBytes);
        for (uint32_t i = 0; i < srcs.size(); ++i) {
            inst->SetSrcOperand(i, Reg(h, OPERAND_VECTOR_REG, srcs[i]));
            inst->SetSrcSlotSize(i, 4);
        }
        return inst;
    }
};

} // namespace sc
