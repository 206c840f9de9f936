// The early stage's buffer visit: where the hardware does not add the lane's
// index to a scratch access's index, the code does, and each lane reaches
// its own slots.
#include "IRTestHarness.h"
#include "SCExpanderEarly.h"
#include "SCExpanderPostWaveCF.h"
#include "SCInstHsaMem.h"
#include "SCWaveEvaluator.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

using namespace sc;

namespace {

constexpr uint32_t kScratchLoad = 10;

struct ScratchAccess {
    IRTestHarness h;
    SCBlock* block;
    SCInstMemBuf* access;
    SCInst* resource;

    ScratchAccess(uint32_t chip, bool scratch, bool indexed) : h(chip) {
        UseTestTarget(h);
        block = h.Graph(1, {})[0];
        h.Add(block, h.Def(320, OPERAND_EXEC, 8));
        resource = h.Add(block, h.Def(297, OPERAND_SCALAR_TEMP, 16));
        access = static_cast<SCInstMemBuf*>(h.Add(block, h.Def(kScratchLoad, OPERAND_VECTOR_TEMP, 4)));
        access->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        access->SetSrcImmed(1, 0);
        access->SetSrcOperand(2, resource->GetDst(0));
        access->scratchAccess = scratch ? 1 : 0;
        access->idxen = indexed ? 1 : 0;
        access->offen = indexed ? 0 : 1;
    }
};

// On the newest generation the index becomes index + lane before the access,
// which no longer asks the hardware for it; the lowered lane index counts
// the lanes that do not run too.
TEST(EarlyMemBuf, TheNewestGenerationAddsTheLaneIndexInCode) {
    ScratchAccess s(IRTestHarness::kChipFamily7, true, true);
    const SCOperand* original = s.access->GetSrcOperand(0);
    EXPECT_FALSE(SCExpanderEarly(s.h.compiler()).Run()) << "the step leaves the changed flag alone";
    ASSERT_EQ(s.h.cfg().Verify(), "");
    SCInst* sum = s.access->PrevInBlock();
    ASSERT_NE(sum, nullptr);
    ASSERT_EQ(sum->opcode, 545u) << DumpIR(s.h.cfg());
    ASSERT_EQ(sum->PrevInBlock()->opcode, 304u);
    EXPECT_EQ(sum->GetSrcOperand(0), original);
    EXPECT_EQ(s.access->GetSrcOperand(0), sum->GetDst(0));
    EXPECT_EQ(s.access->scratchAccess, 0u);
    EXPECT_EQ(s.access->idxen, 1u);

    ASSERT_TRUE(SCExpanderPostWaveCF(s.h.compiler()).Run());
    ASSERT_EQ(s.h.cfg().Verify(), "");
    for (SCInst* i = s.block->FirstInst(); i != nullptr; i = i->NextInBlock()) EXPECT_NE(i->opcode, 304u);
    const SCOperand* index = sum->GetDst(0);
    // The evaluator runs the index's arithmetic alone.
    s.block->Unlink(s.access);
    s.block->Unlink(s.resource);
    for (const uint64_t exec : {~0ull, 0x8000000080000001ull, 0xF0F0F0F00F0F0F0Full}) {
        auto w = std::make_unique<SCWaveEvaluator>();
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l)
            w->Lane(l).SetRegister(0, l % 3 == 0 ? 0xFFFFFFFFu - l : 1000u * l);
        ASSERT_TRUE(w->Run(s.h.cfg(), exec)) << w->Error() << "\n" << DumpIR(s.h.cfg());
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            if (((exec >> l) & 1u) == 0) continue;
            const uint32_t in = l % 3 == 0 ? 0xFFFFFFFFu - l : 1000u * l;
            EXPECT_EQ(w->Lane(l).Value(index), static_cast<uint32_t>(in + l)) << "lane " << l << std::hex << exec;
        }
    }
}

// Where the hardware adds it, or the access is no scratch access indexed
// per lane, nothing changes.
TEST(EarlyMemBuf, OtherwiseTheAccessStaysAsItIs) {
    const struct {
        const char* what;
        uint32_t chip;
        bool scratch, indexed;
    } cases[] = {
        {"older generation", IRTestHarness::kChipFamily4, true, true},
        {"oldest generation", IRTestHarness::kChipFamily1, true, true},
        {"not scratch", IRTestHarness::kChipFamily7, false, true},
        {"offset, not index", IRTestHarness::kChipFamily7, true, false},
    };
    for (const auto& c : cases) {
        ScratchAccess s(c.chip, c.scratch, c.indexed);
        const std::string before = DumpIR(s.h.cfg());
        EXPECT_FALSE(SCExpanderEarly(s.h.compiler()).Run()) << c.what;
        EXPECT_EQ(DumpIR(s.h.cfg()), before) << c.what;
        EXPECT_EQ(s.access->scratchAccess, c.scratch ? 1u : 0u) << c.what;
    }
}

} // namespace
