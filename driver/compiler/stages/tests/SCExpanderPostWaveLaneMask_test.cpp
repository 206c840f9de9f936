#include "IRTestHarness.h"
#include "SCExpanderPostWaveCF.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstScalarAlu.h"
#include "SCOpcodeInfo.h"
#include "SCWaveEvaluator.h"
#include "StageTestTarget.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace sc;

namespace {

// The first opcode whose instructions are of the class.
template <class T> uint32_t OpcodeOfClass(IRTestHarness& h) {
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount; ++op) {
        if (op == SCOpcodeInfo::kNoOpcode) continue;
        if (dynamic_cast<T*>(SCInst::Create(h.compiler(), op)) != nullptr) return op;
    }
    return SCOpcodeInfo::kNoOpcode;
}

// A block whose entry sets the lane mask.
struct LaneMaskShader {
    IRTestHarness h;
    StageTestTarget& target = UseTestTarget(h);
    SCBlock* block = h.Graph(1, {})[0];
    SCInst* exec = h.Add(block, h.Def(320, OPERAND_EXEC, 8));
};

// The narrowed mask: lowest live lane found, its bit made, EXEC saved and
// narrowed before the instruction, put back after it. The instruction stays
// and the stage reports no change of its own.
TEST(PostWaveLaneMask, SingleLaneInstructionsRunBetweenTheNarrowingAndTheRestore) {
    for (bool image : {true, false}) {
        for (bool flagged : {false, true}) {
            LaneMaskShader s;
            const uint32_t opcode =
                image ? OpcodeOfClass<SCInstImageLoad>(s.h) : OpcodeOfClass<SCInstDataShareAtomic>(s.h);
            ASSERT_NE(opcode, SCOpcodeInfo::kNoOpcode);
            SCInst* inst = s.h.Add(s.block, SCInst::Create(s.h.compiler(), opcode));
            if (auto* i = dynamic_cast<SCInstImage*>(inst)) i->firstLaneOnly = flagged;
            if (auto* a = dynamic_cast<SCInstDataShareAtomic*>(inst)) a->firstLaneOnly = flagged;
            const std::string before = DumpIR(s.h.cfg());
            SCExpanderPostWaveCF stage(s.h.compiler());
            EXPECT_FALSE(stage.Run());
            const std::string after = DumpIR(s.h.cfg());
            if (!flagged) {
                EXPECT_EQ(after, before);
                continue;
            }
            const std::string line = DumpInst(*inst);
            EXPECT_EQ(after, "B0:\n"
                             "  exec = op320\n"
                             "  st0 = op408 exec\n"
                             "  st1 = op432 #0x1, st0\n"
                             "  st2, exec = op340 st1, exec\n"
                             "  " +
                                 line +
                                 "\n"
                                 "  exec = op448 st2\n")
                << (image ? "image" : "atomic");
            EXPECT_EQ(s.h.cfg().Verify(), "");
        }
    }
}

// Run over a wave: only the lowest live lane writes, at either half's edge,
// and the lane mask is whole again after the instruction.
TEST(PostWaveLaneMask, SingleLaneWritesTheLowestLiveLaneOnly) {
    for (uint64_t exec : {~0ull, 0x8000000000000000ull, 0x0000000100000000ull, 0x80000000ull, 0xf0f0ull}) {
        LaneMaskShader s;
        SCInst* write = s.h.Add(s.block, s.h.Def(824));
        write->SetSrcImmed(0, 7);
        SCExpanderPostWaveCF stage(s.h.compiler());
        stage.ExpandSingleLane(write);
        ASSERT_EQ(s.h.cfg().Verify(), "");
        auto w = std::make_unique<SCWaveEvaluator>();
        ASSERT_TRUE(w->Run(s.h.cfg(), exec)) << w->Error() << "\n" << DumpIR(s.h.cfg());
        const int lowest = __builtin_ctzll(exec);
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l)
            EXPECT_EQ(w->Lane(l).Value(write->GetDst(0)), l == lowest ? 7u : 0u) << "lane " << l << std::hex << exec;
        EXPECT_EQ(w->Mask(s.exec->GetDst(0)), exec);
    }
}

TEST(PostWaveLaneMask, SingleLaneWithoutTheEntryLaneMaskEndsTheCompile) {
    IRTestHarness h;
    UseTestTarget(h);
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* inst = h.Add(b, SCInst::Create(h.compiler(), OpcodeOfClass<SCInstImageLoad>(h)));
    static_cast<SCInstImage*>(inst)->firstLaneOnly = 1;
    SCExpanderPostWaveCF stage(h.compiler());
    EXPECT_ANY_THROW(stage.Run());
}

// The message of kind 7 is sent under its own mask: an immediate is merged
// into a pair first, a register is moved in whole; EXEC comes back from the
// copy taken before, whatever the message's source held. Other kinds stay.
TEST(PostWaveLaneMask, MaskMessageSendsUnderItsSourceAndRestoresTheLaneMask) {
    const struct {
        const char* what;
        uint32_t kind;
        bool immediate;
        const char* listing;
    } cases[] = {
        {"immediate", 7, true,
         "B0:\n"
         "  exec = op320\n"
         "  st0 = op448 exec\n"
         "  st1 = op307 #0xf0\n"
         "  exec = op448 st1\n"
         "  op478 exec\n"
         "  exec = op448 st0\n"},
        {"register", 7, false,
         "B0:\n"
         "  exec = op320\n"
         "  st0 = op448 #0xf0\n"
         "  st1 = op448 exec\n"
         "  exec = op448 st0\n"
         "  op478 exec\n"
         "  exec = op448 st1\n"},
        {"other kind", 2, true, nullptr},
    };
    for (const auto& c : cases) {
        LaneMaskShader s;
        SCInst* message = SCInst::Create(s.h.compiler(), 478);
        auto* misc = dynamic_cast<SCInstScalarOppMisc*>(message);
        ASSERT_NE(misc, nullptr);
        misc->oppArgA = c.kind;
        if (c.immediate) {
            message->SetSrcImmed(0, 0xf0);
        } else {
            SCInst* mask = s.h.Add(s.block, s.h.Def(448, OPERAND_SCALAR_TEMP, 8));
            mask->SetSrcImmed(0, 0xf0);
            SetSrcFromInst(message, 0, mask);
        }
        s.h.Add(s.block, message);
        const std::string before = DumpIR(s.h.cfg());
        SCExpanderPostWaveCF stage(s.h.compiler());
        EXPECT_EQ(stage.Run(), c.listing != nullptr) << c.what;
        EXPECT_EQ(DumpIR(s.h.cfg()), c.listing != nullptr ? std::string(c.listing) : before) << c.what;
        EXPECT_EQ(s.h.cfg().Verify(), "") << c.what;
    }
}

} // namespace
