// The store-coalescing bounds checks lane by lane: a dword store through
// each lane's offset register (4 * lane, plus the store's immediate 8) runs
// only on the lanes whose byte offset lies below the descriptor's bound
// (dword 2 of s[4:7]); without the workaround on every lane.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCWaveEvaluator.h"
#include "TestOperands.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace store_bounds_lanes_test {
namespace {

constexpr uint32_t kOpBufferStore = 39;
constexpr uint32_t kOpEndProgram = 404;

TEST(StoreBoundsLanes, AStoreRunsOnTheLanesBelowTheBufferBound) {
    constexpr uint32_t kBound = 100; // lanes 0-22 store at 8..96, lane 23 at 100
    for (bool checked : {true, false}) {
        IRTestHarness h(IRTestHarness::kChipFamily4);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        auto* store = static_cast<SCInstMemBuf*>(
            SCInstUbufStore::Create(ir::InstArena(h.compiler()), h.compiler(), kOpBufferStore,
                                    static_cast<int32_t>(ir::NextInstId(h.compiler()))));
        store->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0));
        store->SetSrcImmed(1, 0);
        store->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 1));
        store->SetSrcOperand(3, Reg(h, OPERAND_SCALAR_REG, 4, 16));
        store->offen = 1;
        store->offset = 8;
        h.Add(fn[0], store);
        SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
        end->SetSrcImmed(0, 0);
        h.Add(fn[1], end);
        if (checked) {
            ASSERT_TRUE(h.cfg().AddBufferStoreBoundsChecks());
            ASSERT_TRUE(h.cfg().GuardMaskedMemoryAccesses());
        }
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0);
        const std::string listing = DumpIR(h.cfg());
        // The descriptor is read from its scalar registers by number.
        SCWaveEvaluator wave;
        wave.SetPhysical(true);
        const SCOperand* bound = Reg(h, OPERAND_SCALAR_REG, 6);
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            wave.Lane(l).SetRegister(0, 4u * static_cast<uint32_t>(l));
            wave.Lane(l).SetRegister(1, static_cast<uint32_t>(l));
            wave.Lane(l).SetValue(bound, kBound);
        }
        ASSERT_TRUE(wave.Run(h.cfg(), ~uint64_t{0})) << wave.Error() << "\n" << listing;
        EXPECT_EQ(wave.RanOn(store), checked ? (uint64_t{1} << 23) - 1 : ~uint64_t{0}) << listing;
    }
}

} // namespace
} // namespace store_bounds_lanes_test
} // namespace sc
