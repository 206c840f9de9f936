#include "IRTestHarness.h"
#include "SCWaveEvaluator.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kStageVertex = 0, kStagePixel = 1;
constexpr uint32_t kSample = 228, kSampleLevel = 231;
constexpr uint32_t kBufferStore = 39;
constexpr uint32_t kMove = 824;
constexpr uint32_t kKill = 300;

// A store through a buffer the shader can see: its memory token is a
// resource kind other than scratch.
SCInst* Store(IRTestHarness& h, uint32_t tokenKind = 20) {
    SCInst* store = SCInst::Create(h.compiler(), kBufferStore);
    store->SetDst(0, tokenKind, 0, 4);
    store->SetSrcImmed(0, 0);
    return store;
}

struct Shader {
    Shader(uint32_t stage, std::vector<SCInst*> (*body)(IRTestHarness&)) {
        h.compiler().SetCurrentStage(stage);
        fn = h.Graph(2, {{0, 1}});
        for (SCInst* inst : body(h)) h.Add(fn[0], inst);
        code = h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); });
    }
    IRTestHarness h;
    std::vector<SCBlock*> fn;
    int code;
};

SCInst* Def(IRTestHarness& h, uint32_t opcode, uint32_t immed) {
    SCInst* inst = h.Def(opcode);
    inst->SetSrcImmed(0, immed);
    return inst;
}

// A sample whose level comes from derivatives runs the whole quad from the
// entry on; the copy of the live lanes goes when nothing narrows EXEC to it.
// A sample at an explicit level, or any sample outside the pixel stage,
// changes nothing.
TEST(SCWaveCFGenLiveMask, ImplicitDerivativesRunTheWholeQuadFromTheEntry) {
    struct Case {
        const char* what;
        uint32_t stage;
        std::vector<SCInst*> (*body)(IRTestHarness&);
        const char* listing;
    };
    const Case cases[] = {
        {"implicit derivatives", kStagePixel,
         [](IRTestHarness& h) {
             return std::vector<SCInst*>{Def(h, kSample, 1), Def(h, kMove, 2)};
         },
         "B0:\n  exec = op320\n  exec = op501 exec\n  t0 = op228 #0x1\n  t1 = op824 #0x2\n"
         "B1:\n  k0:0 = op404 #0x0\n"},
        {"explicit level", kStagePixel,
         [](IRTestHarness& h) {
             return std::vector<SCInst*>{Def(h, kSampleLevel, 1), Def(h, kMove, 2)};
         },
         "B0:\n  exec = op320\n  t0 = op231 #0x1\n  t1 = op824 #0x2\n"
         "B1:\n  k0:0 = op404 #0x0\n"},
        {"vertex stage", kStageVertex,
         [](IRTestHarness& h) {
             return std::vector<SCInst*>{Def(h, kSample, 1), Def(h, kMove, 2)};
         },
         "B0:\n  exec = op320\n  t0 = op228 #0x1\n  t1 = op824 #0x2\n"
         "B1:\n  k0:0 = op404 #0x0\n"},
    };
    for (const Case& c : cases) {
        Shader s(c.stage, c.body);
        ASSERT_EQ(s.code, 0) << c.what;
        EXPECT_EQ(DumpIR(s.h.cfg()), c.listing) << c.what;
    }
}

// Helper lanes never write memory: a run of stores narrows EXEC to the live
// lanes once, and the whole quad comes back before the next instruction and
// at the block's end. A store to scratch, which no other lane reads, stays in
// whole-quad mode.
TEST(SCWaveCFGenLiveMask, StoresRunOnTheLiveLanesOnly) {
    Shader s(kStagePixel, [](IRTestHarness& h) {
        return std::vector<SCInst*>{Def(h, kSample, 1), Store(h), Store(h), Def(h, kMove, 2), Store(h, 24), Store(h)};
    });
    ASSERT_EQ(s.code, 0);
    EXPECT_EQ(DumpIR(s.h.cfg()), "B0:\n  exec = op320\n  k29:0 = op448 exec\n  exec = op501 exec\n"
                                 "  t0 = op228 #0x1\n  exec = op339 exec, k29:0\n  k20:0 = op39 #0x0\n"
                                 "  k20:0 = op39 #0x0\n  exec = op501 exec\n  t1 = op824 #0x2\n"
                                 "  k24:0 = op39 #0x0\n  exec = op339 exec, k29:0\n  k20:0 = op39 #0x0\n"
                                 "  exec = op501 exec\n"
                                 "B1:\n  k0:0 = op404 #0x0\n");
}

// The lowered program run on a wave whose quads are partly covered: the
// samples run on every lane of each covered quad, a store in an if's arm on
// the arm's live lanes only, the other arm on its own lanes of the whole
// quads (none of the first arm's helpers), and after the join a store on
// the live lanes and the next instruction on the whole quads again.
TEST(SCWaveCFGenLiveMask, EachInstructionRunsOnTheLanesItMay) {
    constexpr uint64_t kLive = 0xC213; // lanes 0, 1, 4, 9, 14, 15
    constexpr uint64_t kQuads = 0xFFFF;
    constexpr uint64_t kThen = 0x0033; // lanes 0, 1, 4, 5: not whole quads
    IRTestHarness h;
    h.compiler().SetCurrentStage(kStagePixel);
    std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    SCInst* first = h.Add(fn[0], Def(h, kSample, 1));
    SCInst* cond = h.Add(fn[0], h.Def(448, OPERAND_LANE_MASK_TEMP, 8));
    cond->SetSrcImmed64(0, kThen);
    h.cfg().BuildDominators();
    IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
    h.Add(region->header, SCInst::Create(h.compiler(), 284))->SetSrcOperand(0, cond->GetDst(0));
    SCInst* thenStore = h.Add(region->header->Successor(0), Store(h));
    SCInst* thenMove = h.Add(region->header->Successor(0), Def(h, kMove, 1));
    SCInst* elseSample = h.Add(region->header->Successor(1), Def(h, kSample, 2));
    SCInst* joinStore = h.Add(region->closing, Store(h));
    SCInst* joinMove = h.Add(region->closing, Def(h, kMove, 3));
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0);
    SCWaveEvaluator wave;
    ASSERT_TRUE(wave.Run(h.cfg(), kLive)) << wave.Error() << "\n" << DumpIR(h.cfg());
    const struct {
        const char* what;
        const SCInst* inst;
        uint64_t lanes;
    } expected[] = {
        {"first sample", first, kQuads},
        {"store in the then-arm", thenStore, kLive & kThen},
        {"after it", thenMove, kQuads & kThen},
        {"else-arm sample", elseSample, kQuads & ~kThen},
        {"store after the join", joinStore, kLive},
        {"after it", joinMove, kQuads},
    };
    for (const auto& e : expected) EXPECT_EQ(wave.RanOn(e.inst), e.lanes) << e.what << "\n" << DumpIR(h.cfg());
}

// A kill under whole-quad mode would have to leave the quad's helpers
// running and take the killed lanes out of the live mask: until that is
// built it ends the compile, never runs as a plain kill.
TEST(SCWaveCFGenLiveMask, AKillUnderWholeQuadModeIsAnInternalError) {
    Shader s(kStagePixel, [](IRTestHarness& h) {
        SCInst* kill = SCInst::Create(h.compiler(), kKill);
        kill->SetSrcImmed(0, 0);
        return std::vector<SCInst*>{Def(h, kSample, 1), kill};
    });
    EXPECT_EQ(s.code, CompileSession::kErrorGeneric);
}

} // namespace
