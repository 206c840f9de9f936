// The lane-rank sequence, run lane by lane over a wave of 64 pixels: each
// pixel's rank is 4 x the quads below its own that start a new primitive
// plus its place in its quad where its own quad starts one (0 where not).
#include "FrontEndHarness.h"

#include "frontend/Durnok.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>

using namespace sc;

namespace {

constexpr int32_t kTypeNewPrimitiveQuadMask = 110;

// The rank the sequence in the entry block computes for `lane` under the
// wave's quad mask, or ~0 when an instruction is not one of its kinds.
uint32_t RunLane(CFG* cfg, const VRegInfo* rank, uint32_t lane, uint32_t quadMask) {
    std::map<const VRegInfo*, uint32_t> values;
    Block* entry = cfg->EntryBlock();
    for (IRInst* inst = entry->FirstInstruction(); inst && inst != entry->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        if (inst->Opcode() == IrLoadConst) continue; // the literals the steps read
        auto source = [&](int32_t n) {
            uint32_t literal = 0;
            if (inst->ReadsConstant(n, inst->GetOperand(0)->component, &literal)) return literal;
            const VRegInfo* value = inst->GetOperand(n)->vreg;
            if (value && value->RegType() == kTypeNewPrimitiveQuadMask) return quadMask;
            return values.at(value);
        };
        uint32_t result = 0;
        switch (inst->Opcode()) {
        case IrMbcnt64: {
            // The source selects lanes in both halves of the wave, as the
            // low and high counts read it.
            const uint64_t selected = (uint64_t{source(1)} << 32) | source(1);
            result = static_cast<uint32_t>(std::popcount(selected & ((1ull << lane) - 1)));
            break;
        }
        case IrAndInt: result = source(1) & source(2); break;
        case IrLshrInt: result = source(1) >> (source(2) & 31); break;
        case IrLshlInt: result = source(1) << (source(2) & 31); break;
        case IrSubInt: result = source(1) - source(2); break;
        case IrCndEInt: result = source(1) == 0 ? source(2) : source(3); break;
        case IrCountbitsInt: result = static_cast<uint32_t>(std::popcount(source(1))); break;
        case IrMulAddUint24: result = (source(1) & 0xFFFFFFu) * (source(2) & 0xFFFFFFu) + source(3); break;
        default: return ~0u;
        }
        // Every step writes x alone.
        if (inst->GetOperand(0)->component != 0x44444477u) return ~0u;
        values[inst->GetOperand(0)->vreg] = result;
    }
    return values.at(rank);
}

TEST(LaneRank, CountsTheNewPrimitiveQuadsBelowAndThePlaceInTheQuad) {
    FrontEndHarness h;
    h.BeginStage(1);
    auto* durnok = dynamic_cast<Durnok*>(h.compiler()->HardwareObject());
    ASSERT_NE(durnok, nullptr);
    VRegInfo* rank = nullptr;
    ASSERT_EQ(h.compiler()->RunGuarded([&] { rank = durnok->EmitLaneRank(h.compiler()); }), 0);
    ASSERT_NE(rank, nullptr);
    // The lane count is the first step: it reads every lane (-1).
    IRInst* first = h.cfg()->EntryBlock()->FirstInstruction();
    while (first && first->Opcode() == IrLoadConst) first = static_cast<IRInst*>(first->next);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->Opcode(), IrMbcnt64);
    uint32_t all = 0;
    EXPECT_TRUE(first->ReadsConstant(1, first->GetOperand(0)->component, &all));
    EXPECT_EQ(all, 0xFFFFFFFFu);

    std::mt19937 random(7);
    std::vector<uint32_t> masks = {0, 1, 0xFFFF, 0x8000, 0x5555};
    for (int i = 0; i < 20; ++i) masks.push_back(random() & 0xFFFFu);
    for (uint32_t mask : masks) {
        for (uint32_t lane = 0; lane < 64; ++lane) {
            const uint32_t quad = lane / 4;
            const uint32_t below = static_cast<uint32_t>(std::popcount(mask & ((1u << quad) - 1)));
            const uint32_t expected = 4 * below + (((mask >> quad) & 1) ? lane % 4 : 0);
            EXPECT_EQ(RunLane(h.cfg(), rank, lane, mask), expected) << "mask " << mask << " lane " << lane;
        }
    }
}

// The lane count differs from lane to lane: it is never folded, and its
// descriptor is the generic emitter's one-source row.
TEST(LaneRank, TheLaneCountNeverFolds) {
    FrontEndHarness h;
    ASSERT_EQ(h.compiler()->RunGuarded([&] {
        IRInst* count = IRInst::Create(IrMbcnt64, h.compiler(), false);
        ASSERT_NE(count->Info(), nullptr);
        EXPECT_FALSE(count->Info()->Folds());
        EXPECT_EQ(count->Info()->OperandClass(), 19);
        EXPECT_EQ(count->Info()->GetOperandCount(count), 1);
        EXPECT_TRUE(count->HasDestination());
    }),
              0);
}

} // namespace
