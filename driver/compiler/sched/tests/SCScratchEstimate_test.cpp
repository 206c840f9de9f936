// Whether the scratch area could live in registers, as the register
// allocator asks before it assigns them.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCScratchEstimate.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

constexpr uint32_t kOpMove = 824;

struct ScratchBench {
    explicit ScratchBench(uint32_t dwords) {
        block = h.Graph(1, {})[0];
        if (dwords != 0) array = h.cfg().NewScratchObjectDescriptor(dwords, 1);
    }
    int32_t Id() { return static_cast<int32_t>(ir::NextInstId(h.compiler())); }
    // A buffer load of the array at a constant offset, or through a vector
    // address (indexed per lane).
    SCInst* Load(uint16_t bytes, bool indexed) {
        SCInst* inst = SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), 508, Id());
        inst->SetDst(0, OPERAND_VECTOR_REG, 1, bytes);
        inst->SetSrcOperand(0, indexed ? Reg(h, OPERAND_VECTOR_REG, 2) : nullptr);
        if (!indexed) inst->SetSrcImmed(0, 0);
        inst->SetSrcOperand(1, Reg(h, 24, 0));
        return h.Add(block, inst);
    }
    SCInst* Atomic() {
        SCInst* inst = SCInstUbufAtomic::Create(ir::InstArena(h.compiler()), h.compiler(), 510, Id());
        inst->SetDst(0, 24, 0, 4);
        return h.Add(block, inst);
    }
    void Alu(int n) {
        for (int i = 0; i < n; ++i) {
            SCInst* inst = SCInst::Create(h.compiler(), kOpMove);
            inst->SetDst(0, OPERAND_VECTOR_REG, 3, 4);
            inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 4));
            h.Add(block, inst);
        }
    }
    std::string Ask() {
        uint32_t scalar = 99;
        uint32_t vector = 99;
        const bool fits = EstimateScratchInRegisters(h.compiler(), &scalar, &vector);
        return std::string(fits ? "yes" : "no") + " " + std::to_string(scalar) + " " + std::to_string(vector);
    }
    IRTestHarness h;
    SCBlock* block;
    ScratchGlobalObjectDescriptor* array = nullptr;
};

TEST(ScratchEstimate, WhetherTheScratchAreaFitsInRegisters) {
    {
        ScratchBench b(0);
        EXPECT_EQ(b.Ask(), "no 0 0");
    }
    {
        // Direct accesses only: the area's dwords, no scalar registers.
        ScratchBench b(16);
        b.Load(4, false);
        EXPECT_EQ(b.Ask(), "yes 0 16");
    }
    {
        // A per-lane index takes a vector register and seven scalar ones.
        ScratchBench b(16);
        b.Load(4, true);
        EXPECT_EQ(b.Ask(), "yes 7 17");
    }
    {
        ScratchBench b(16);
        b.Load(8, false);
        EXPECT_EQ(b.Ask(), "no 0 0");
    }
    {
        ScratchBench b(16);
        b.Atomic();
        EXPECT_EQ(b.Ask(), "no 0 0");
    }
    {
        // Other memory work that the move would not remove weighs more than
        // a twentieth of the instructions: possible, but not worth it.
        ScratchBench b(16);
        b.Load(4, false);
        for (int i = 0; i < 3; ++i) {
            SCInst* other = SCInstUbufLoad::Create(ir::InstArena(b.h.compiler()), b.h.compiler(), 508, b.Id());
            other->SetDst(0, OPERAND_VECTOR_REG, 9, 4);
            b.h.Add(b.block, other);
        }
        EXPECT_EQ(b.Ask(), "yes 0 0");
        b.Alu(60);
        EXPECT_EQ(b.Ask(), "yes 0 16");
    }
    {
        // As large as the register file: never.
        ScratchBench b(256);
        b.Load(4, false);
        EXPECT_EQ(b.Ask(), "no 0 0");
    }
}

} // namespace
} // namespace sc
