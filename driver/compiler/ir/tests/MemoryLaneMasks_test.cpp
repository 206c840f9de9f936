// A memory access with a lane mask as its last source moves into the then
// arm of an if on the mask: a load's value is 0 in the other lanes, a scratch
// store's array state the one before it there.
#include "CFRegion.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace MemoryLaneMasks_test {
namespace {

constexpr uint32_t kOpDef = 297;
constexpr uint32_t kOpBufferLoad = 10;
constexpr uint32_t kOpBufferStore = 39;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kScratchReference = 24;

TEST(MemoryLaneMasks, MaskedAccessesRunInTheThenArmOfAnIfOnTheirMask) {
    IRTestHarness h;
    SCBlock* block = h.Graph(1, {})[0];
    SCInst* def = h.Add(block, SCInst::Create(h.compiler(), kOpDef));
    def->SetDst(0, kScratchReference, 0, 64);
    SCInst* mask = h.Add(block, h.Def(607, OPERAND_LANE_MASK_TEMP, 8));
    mask->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0));
    mask->SetSrcImmed(1, 64);
    auto* store = static_cast<SCInstMemBuf*>(SCInstUbufStore::Create(
        ir::InstArena(h.compiler()), h.compiler(), kOpBufferStore, static_cast<int32_t>(ir::NextInstId(h.compiler()))));
    store->SetDst(0, kScratchReference, 0, 64);
    store->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0));
    store->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 5));
    store->SetSrcOperand(4, def->GetDst(0));
    store->SetSrcOperand(5, mask->GetDst(0));
    h.Add(block, store);
    auto* load = static_cast<SCInstMemBuf*>(SCInstUbufLoad::Create(
        ir::InstArena(h.compiler()), h.compiler(), kOpBufferLoad, static_cast<int32_t>(ir::NextInstId(h.compiler()))));
    load->SetDst(0, OPERAND_VECTOR_REG, 6, 4);
    load->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0));
    load->SetSrcOperand(1, store->GetDst(0));
    load->SetSrcOperand(2, mask->GetDst(0));
    h.Add(block, load);
    SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
    end->SetSrcImmed(0, 0);
    h.Add(block, end);

    ASSERT_TRUE(h.cfg().GuardMaskedMemoryAccesses());
    EXPECT_EQ(h.cfg().Verify(), "");
    // Each access in its own if; the store's state, and the load's value,
    // merged at the join from the arm that ran and the state before it or 0.
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  k24:0 = op297\n  m0 = op607 v0, #0x40\n"
                               "B2:\n  k0:0 = op284 m0\nB3:\n  k24:0 = op39 v0, _, v5, _, k24:0\nB4:\n"
                               "B5:\n  k24:0 = op311 k24:0, k24:0\n"
                               "B6:\n  k0:0 = op284 m0\nB7:\n  t0 = op10 v0, k24:0\nB8:\n"
                               "B9:\n  v6 = op311 t0, #0x0\nB1:\n  op404 #0x0\n");
    // The join's state is the one the load reads; the arm's store makes the
    // phi's first input, the definition's state its second.
    const SCInst* statePhi = load->GetSrcOperand(1)->Definer();
    ASSERT_NE(statePhi, nullptr);
    EXPECT_EQ(statePhi->opcode, 311u);
    EXPECT_EQ(statePhi->GetSrcOperand(0)->Definer(), store);
    EXPECT_EQ(statePhi->GetSrcOperand(1), def->GetDst(0));
    EXPECT_EQ(store->SrcSlotCount(), 5u);
    EXPECT_EQ(load->SrcSlotCount(), 2u);
    EXPECT_FALSE(h.cfg().GuardMaskedMemoryAccesses());
}

} // namespace
} // namespace MemoryLaneMasks_test
} // namespace sc
