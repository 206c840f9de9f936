// The scratch bounds checks lane by lane: two arrays side by side, A (bytes
// 0-63) and B (bytes 64-127); every lane stores through its own address
// 4 * lane into A, then reads B's first dword and A at its address. Under
// the checks a lane whose address lies past A's end neither writes (B keeps
// its 7) nor reads (it gets 0); without them lane 16 overwrites B and every
// lane reads back what it stored.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCWaveEvaluator.h"
#include "TestOperands.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace scratch_bounds_lanes_test {
namespace {

// Builds a small two-block program by hand, optionally rewrites it with the bounds checks, lowers
// it to wave control flow and executes it on an evaluator, so the checks are judged by their
// effect on each lane and not by the instructions they emit. TwoArrays owns the program and keeps
// the operands through which the test seeds the incoming states and reads the results. The order
// is fixed: build, add checks, guard the masked accesses, lower, seed, run.
constexpr uint32_t kOpBufferLoad = 10;
constexpr uint32_t kOpBufferStore = 39;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kScratchReference = 24;

struct TwoArrays {
    TwoArrays() {
        fn = h.Graph(2, {{0, 1}});
        // The references below name these objects by number, 0 for A and 1 for B, so the two calls
        // belong in this order.
        h.cfg().NewScratchObjectDescriptor(16, 1);
        h.cfg().NewScratchObjectDescriptor(16, 1);
        stateA = Reg(h, kScratchReference, 0, 64);
        stateB = Reg(h, kScratchReference, 1, 64);
        // B is filled before A is stored, so a stray write into B lands on top of the 7 and shows
        // in the later load.
        const SCOperand* b = Store(stateB, nullptr, 64, Reg(h, OPERAND_VECTOR_REG, 2));
        const SCOperand* a = Store(stateA, Reg(h, OPERAND_VECTOR_REG, 0), 0, Reg(h, OPERAND_VECTOR_REG, 1));
        // Each load takes the state its own array's store returned; a write from A's store into B
        // is therefore not visible in B's state chain.
        fromB = Load(b, nullptr, 64, 5);
        fromA = Load(a, Reg(h, OPERAND_VECTOR_REG, 0), 0, 6);
        SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
        end->SetSrcImmed(0, 0);
        h.Add(fn[1], end);
    }
    int32_t Id() { return static_cast<int32_t>(ir::NextInstId(h.compiler())); }
    // Defines a new version of the same scratch reference and returns it for a later load to
    // consume. A null address selects the immediate; otherwise the immediate is ignored.
    SCOperand* Store(SCOperand* state, SCOperand* address, uint32_t immediate, SCOperand* data) {
        auto* inst = static_cast<SCInstMemBuf*>(
            SCInstUbufStore::Create(ir::InstArena(h.compiler()), h.compiler(), kOpBufferStore, Id()));
        inst->SetDst(0, kScratchReference, state->number, 64);
        if (address != nullptr)
            inst->SetSrcOperand(0, address);
        else
            inst->SetSrcImmed(0, immediate);
        inst->SetSrcOperand(2, data);
        inst->SetSrcOperand(4, state);
        h.Add(fn[0], inst);
        return inst->GetDst(0);
    }
    SCOperand* Load(const SCOperand* state, SCOperand* address, uint32_t immediate, int32_t dst) {
        auto* inst = static_cast<SCInstMemBuf*>(
            SCInstUbufLoad::Create(ir::InstArena(h.compiler()), h.compiler(), kOpBufferLoad, Id()));
        inst->SetDst(0, OPERAND_VECTOR_REG, dst, 4);
        if (address != nullptr)
            inst->SetSrcOperand(0, address);
        else
            inst->SetSrcImmed(0, immediate);
        inst->SetSrcOperand(1, const_cast<SCOperand*>(state));
        h.Add(fn[0], inst);
        return inst->GetDst(0);
    }
    IRTestHarness h;
    std::vector<SCBlock*> fn;
    SCOperand* stateA;
    SCOperand* stateB;
    const SCOperand* fromB;
    const SCOperand* fromA;
};

TEST(ScratchBoundsLanes, AnAccessPastItsArrayReadsZeroAndDropsItsWrite) {
    for (bool checked : {true, false}) {
        // The passes rewrite the graph, so each setting needs a fresh program.
        TwoArrays p;
        if (checked) {
            ASSERT_TRUE(p.h.cfg().AddScratchBoundsChecks());
            ASSERT_TRUE(p.h.cfg().GuardMaskedMemoryAccesses());
        }
        ASSERT_EQ(p.h.compiler().RunGuarded([&] { SCWaveCFGen(p.h.compiler()).Run(); }), 0);
        const std::string listing = DumpIR(p.h.cfg());
        SCWaveEvaluator wave;
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            wave.Lane(l).SetRegister(0, 4u * static_cast<uint32_t>(l));
            wave.Lane(l).SetRegister(1, 100u + static_cast<uint32_t>(l));
            wave.Lane(l).SetRegister(2, 7);
            // No instruction defines the two incoming states, so they are given values here.
            wave.Lane(l).SetValue(p.stateA, 0);
            wave.Lane(l).SetValue(p.stateB, 0);
        }
        ASSERT_TRUE(wave.Run(p.h.cfg(), ~uint64_t{0})) << wave.Error() << "\n" << listing;
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            // Lane 15 ends at byte 4 * 15 + 4 = 64, the last that fits; lane 16 starts at 64.
            const bool inside = l < 16;
            const uint64_t stored = 100u + static_cast<uint64_t>(l);
            EXPECT_EQ(wave.Lane(l).Value(p.fromA), inside || !checked ? stored : 0u)
                << "lane " << l << (checked ? " checked" : "") << "\n"
                << listing;
            EXPECT_EQ(wave.Lane(l).Value(p.fromB), l == 16 && !checked ? stored : 7u)
                << "lane " << l << (checked ? " checked" : "") << "\n"
                << listing;
        }
    }
}

} // namespace
} // namespace scratch_bounds_lanes_test
} // namespace sc
