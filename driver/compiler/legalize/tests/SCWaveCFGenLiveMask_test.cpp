#include "IRTestHarness.h"
#include "SCWaveEvaluator.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kStageVertex = 0, kStagePixel = 1;
constexpr uint32_t kSample = 228, kSampleLevel = 231;
constexpr uint32_t kBufferStore = 39;
constexpr uint32_t kMove = 824;
constexpr uint32_t kKill = 300, kLoweredKill = 299;
constexpr uint32_t kExport = 277;

// A store through a buffer the shader can see: its memory token is a
// resource kind other than scratch.
SCInst* Store(IRTestHarness& h, uint32_t tokenKind = 20) {
    SCInst* store = SCInst::Create(h.compiler(), kBufferStore);
    store->SetDst(0, tokenKind, 0, 4);
    store->SetSrcImmed(0, 0);
    return store;
}

// The colour export at the program's end.
SCInst* ColourExport(IRTestHarness& h) {
    SCInst* exp = SCInst::Create(h.compiler(), kExport);
    exp->SetDst(0, 16, 0, 16);
    exp->SetSrcImmed(0, 0);
    return exp;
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

SCInst* Kill(IRTestHarness& h, uint32_t opcode, SCOperand* lanes) {
    SCInst* kill = SCInst::Create(h.compiler(), opcode);
    if (lanes != nullptr)
        kill->SetSrcOperand(0, lanes);
    else
        kill->SetSrcImmed64(0, 0);
    return kill;
}

SCInst* LaneMask(IRTestHarness& h, uint64_t lanes) {
    SCInst* mask = h.Def(448, OPERAND_LANE_MASK_TEMP, 8);
    mask->SetSrcImmed64(0, lanes);
    return mask;
}

// A kill keeping the lanes K kills the running lanes outside K, one keeping
// none kills every running lane; a kill naming the lanes it kills is kept
// to the running ones (all of them for -1, none for 0). Each reads the live
// mask and writes it, and narrows EXEC; under whole-quad mode the whole
// quads come back after it.
TEST(SCWaveCFGenLiveMask, KillsTakeTheirLanesOutOfTheLiveMask) {
    struct Case {
        const char* what;
        bool wholeQuad;
        uint32_t opcode;
        int lanes; // 0: immediate 0, 1: a lane mask, 2: immediate -1
        const char* listing;
    };
    const Case cases[] = {
        {"keeping none", false, kKill, 0,
         "B0:\n  exec = op320\n  k29:0 = op448 exec\n  m0 = op448 #0xf\n  k29:0 = op299 exec, k29:0, exec\n"
         "B1:\n  k0:0 = op404 #0x0\n"},
        {"keeping a lane mask", false, kKill, 1,
         "B0:\n  exec = op320\n  k29:0 = op448 exec\n  m0 = op448 #0xf\n  m1 = op335 exec, m0\n"
         "  k29:0 = op299 m1, k29:0, exec\nB1:\n  k0:0 = op404 #0x0\n"},
        {"lowered, every lane", false, kLoweredKill, 2,
         "B0:\n  exec = op320\n  k29:0 = op448 exec\n  m0 = op448 #0xf\n  k29:0 = op299 exec, k29:0, exec\n"
         "B1:\n  k0:0 = op404 #0x0\n"},
        {"lowered, no lane", false, kLoweredKill, 0,
         "B0:\n  exec = op320\n  k29:0 = op448 exec\n  m0 = op448 #0xf\n  k29:0 = op299 #0x0, k29:0, exec\n"
         "B1:\n  k0:0 = op404 #0x0\n"},
        {"lowered, a lane mask", false, kLoweredKill, 1,
         "B0:\n  exec = op320\n  k29:0 = op448 exec\n  m0 = op448 #0xf\n  m1 = op339 exec, m0\n"
         "  k29:0 = op299 m1, k29:0, exec\nB1:\n  k0:0 = op404 #0x0\n"},
        {"whole quads", true, kKill, 1,
         "B0:\n  exec = op320\n  k29:0 = op448 exec\n  exec = op501 exec\n  t0 = op228 #0x1\n"
         "  m0 = op448 #0xf\n  m1 = op335 exec, m0\n  k29:0 = op299 m1, k29:0, exec\n  exec = op501 exec\n"
         "B1:\n  k0:0 = op404 #0x0\n"},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(kStagePixel);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        if (c.wholeQuad) h.Add(fn[0], Def(h, kSample, 1));
        SCInst* mask = h.Add(fn[0], LaneMask(h, 0xf));
        SCInst* kill = SCInst::Create(h.compiler(), c.opcode);
        if (c.lanes == 1)
            kill->SetSrcOperand(0, mask->GetDst(0));
        else
            kill->SetSrcImmed64(0, c.lanes == 2 ? ~uint64_t{0} : 0);
        h.Add(fn[0], kill);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.what;
        EXPECT_EQ(DumpIR(h.cfg()), c.listing) << c.what;
    }
}

// The expansion's live-mask pseudo: the entry copy of EXEC defines its
// operand in its place. A shader that neither kills nor runs whole quads
// drops every read of it (an AND with it becomes a copy of the other
// source) and then the copy; one that kills reads it in the kill. A ballot
// of the live lanes while EXEC is narrowed to them (after a store) reads
// EXEC alone.
TEST(SCWaveCFGenLiveMask, TheExpansionsLiveMaskIsTheEntryCopy) {
    struct Case {
        const char* what;
        bool kill, wholeQuad;
        const char* listing;
    };
    const Case cases[] = {
        {"no kill", false, false,
         "B0:\n  exec = op320\n  m0 = op448 #0xf\n  m1 = op448 m0\n  k20:0 = op39 #0x0\n  st0 = op339 m0, exec\n"
         "B1:\n  k0:0 = op404 #0x0\n"},
        {"a kill", true, false,
         "B0:\n  exec = op320\n  k29:0 = op448 exec\n  m0 = op448 #0xf\n  m1 = op339 m0, k29:0\n"
         "  m2 = op335 exec, m0\n  k29:0 = op299 m2, k29:0, exec\n  m3 = op448 exec\n  exec = op339 exec, k29:0\n"
         "  k20:0 = op39 #0x0\n  st0 = op339 m0, exec\n  exec = op448 m3\n"
         "B1:\n  k0:0 = op404 #0x0\n"},
        {"whole quads", false, true,
         "B0:\n  exec = op320\n  k29:0 = op448 exec\n  exec = op501 exec\n  t0 = op228 #0x1\n"
         "  m0 = op448 #0xf\n  m1 = op339 m0, k29:0\n  exec = op339 exec, k29:0\n  k20:0 = op39 #0x0\n"
         "  st0 = op339 m0, exec\n  exec = op501 exec\nB1:\n  k0:0 = op404 #0x0\n"},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(kStagePixel);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* pseudo = h.Add(fn[0], h.Def(297, OPERAND_KIND_29, 8));
        SCOperand* live = pseudo->GetDst(0);
        if (c.wholeQuad) h.Add(fn[0], Def(h, kSample, 1));
        SCInst* mask = h.Add(fn[0], LaneMask(h, 0xf));
        SCInst* masked = h.Add(fn[0], h.Def(339, OPERAND_LANE_MASK_TEMP, 8));
        masked->SetSrcOperand(0, mask->GetDst(0));
        masked->SetSrcOperand(1, live);
        if (c.kill) {
            SCInst* kill = h.Add(fn[0], Kill(h, kKill, mask->GetDst(0)));
            kill->SetSrcOperand(1, live);
        }
        SCInst* store = h.Add(fn[0], Store(h));
        store->SetSrcOperand(1, live);
        SCInst* ballot = h.Add(fn[0], SCInst::Create(h.compiler(), 343));
        ballot->SetDst(0, OPERAND_SCALAR_TEMP, 0, 8);
        ballot->SetSrcOperand(0, mask->GetDst(0));
        ballot->SetSrcOperand(1, live);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.what;
        EXPECT_EQ(DumpIR(h.cfg()), c.listing) << c.what;
    }
}

// A block marked to run whole quads: EXEC saved after its phis, widened to
// the whole quads, and put back at its end before its branch; the blocks
// around it run on EXEC as it was.
TEST(SCWaveCFGenLiveMask, AMarkedBlockRunsTheWholeQuads) {
    constexpr uint64_t kLive = 0xC213, kQuads = 0xFFFF;
    IRTestHarness h;
    h.compiler().SetCurrentStage(kStagePixel);
    std::vector<SCBlock*> fn = h.Graph(3, {{0, 1}, {1, 2}});
    SCInst* before = h.Add(fn[0], Def(h, kMove, 1));
    SCInst* inside = h.Add(fn[1], Def(h, kMove, 2));
    SCInst* after = h.Add(fn[2], Def(h, kMove, 3));
    fn[1]->flags |= 1u;
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0);
    const std::string listing = DumpIR(h.cfg());
    EXPECT_NE(listing.find("B1:\n  m0 = op448 exec\n  exec = op501 exec\n  t1 = op824 #0x2\n  exec = op448 m0\n"),
              std::string::npos)
        << listing;
    SCWaveEvaluator wave;
    ASSERT_TRUE(wave.Run(h.cfg(), kLive)) << wave.Error() << "\n" << listing;
    EXPECT_EQ(wave.RanOn(before), kLive);
    EXPECT_EQ(wave.RanOn(inside), kQuads);
    EXPECT_EQ(wave.RanOn(after), kLive);
}

// Random programs of ifs at the top level whose arms kill lanes (and a kill
// before them), plain and under whole-quad mode, run on random waves: a
// store and the export after the last join run on exactly the lanes every
// kill on each lane's own path kept.
TEST(SCWaveCFGenLiveMask, RandomKillsLeaveTheLanesTheirPathsKept) {
    std::mt19937_64 random(2026);
    for (int program = 0; program < 200; ++program) {
        const bool wholeQuad = program % 2 == 1;
        IRTestHarness h;
        h.compiler().SetCurrentStage(kStagePixel);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        if (wholeQuad) h.Add(fn[0], Def(h, kSample, 1));
        const uint64_t live = random();
        uint64_t expected = live;
        const auto keepMask = [&](SCBlock* block, uint64_t lanes) {
            SCInst* keep = h.Add(block, LaneMask(h, lanes));
            h.Add(block, Kill(h, kKill, keep->GetDst(0)));
        };
        if (random() % 2 == 0) {
            const uint64_t k = random();
            keepMask(fn[0], k);
            expected &= k;
        }
        const int regions = 1 + static_cast<int>(random() % 4);
        for (int r = 0; r < regions; ++r) {
            const uint64_t c = random(), thenKeep = random(), elseKeep = random();
            const bool thenKills = random() % 10 < 7, elseKills = random() % 2 == 0;
            SCInst* cond = h.Add(fn[0], LaneMask(h, c));
            h.cfg().BuildDominators();
            IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
            h.Add(region->header, SCInst::Create(h.compiler(), 284))->SetSrcOperand(0, cond->GetDst(0));
            if (thenKills) keepMask(region->header->Successor(0), thenKeep);
            if (elseKills) keepMask(region->header->Successor(1), elseKeep);
            expected &= (c & (thenKills ? thenKeep : ~uint64_t{0})) | (~c & (elseKills ? elseKeep : ~uint64_t{0}));
        }
        SCBlock* last = fn[1]->Predecessor(0);
        SCInst* store = h.Add(last, Store(h));
        SCInst* exp = h.Add(fn[1], ColourExport(h));
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << program;
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(h.cfg(), live)) << program << ": " << wave.Error() << "\n" << DumpIR(h.cfg());
        // With no lane left the wave leaves for the end: the store never runs.
        EXPECT_EQ(wave.RanOn(store), expected) << program << "\n" << DumpIR(h.cfg());
        EXPECT_EQ(wave.RanOn(exp), expected) << program << "\n" << DumpIR(h.cfg());
    }
}

// A kill outside the pixel stage has no live lanes to keep: it ends the
// compile instead of being left for the encoder.
TEST(SCWaveCFGenLiveMask, AKillOutsideThePixelStageIsAnInternalError) {
    Shader s(kStageVertex, [](IRTestHarness& h) { return std::vector<SCInst*>{Kill(h, kKill, nullptr)}; });
    EXPECT_EQ(s.code, CompileSession::kErrorGeneric);
}

// Killed lanes come back at joins and run on: a loop they would not have
// left would keep the wave there for ever. The back edge takes the lanes no
// longer live (under whole-quad mode: of quads with no live lane) out of the
// loop's mask and leaves when none is left. Here the lanes that do not break
// are all killed in the first iteration; after the loop a store and the
// export run on the lanes left live.
TEST(SCWaveCFGenLiveMask, KilledLanesLeaveTheirLoop) {
    constexpr uint64_t kLive = 0xC213; // lanes 0, 1, 4, 9, 14, 15
    constexpr uint64_t kBreak = 0x00FF; // lanes 0-7 break at once
    for (bool wholeQuad : {false, true}) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(kStagePixel);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        if (wholeQuad) h.Add(fn[0], Def(h, kSample, 1));
        SCInst* cond = h.Add(fn[0], LaneMask(h, kBreak));
        SCInst* body = h.Add(fn[0], Def(h, kMove, 2));
        h.cfg().BuildDominators();
        WhileLoop* loop = h.cfg().InsertWhileLoop(fn[0], body, false);
        IfWithBreak* brk = h.cfg().InsertIfWithBreak(loop, loop->header->Successor(0), nullptr);
        h.Add(brk->header, SCInst::Create(h.compiler(), 284))->SetSrcOperand(0, cond->GetDst(0));
        // The lanes that stay are killed unless they are among the breaking.
        h.Add(brk->closing, Kill(h, kKill, cond->GetDst(0)));
        SCInst* store = h.Add(loop->closing, Store(h));
        SCInst* exp = h.Add(fn[1], ColourExport(h));
        ASSERT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << DumpIR(h.cfg());
        const std::string listing = DumpIR(h.cfg());
        SCInst* back = loop->latch->LastInst();
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->SrcSlotCount(), 4u) << listing;
        EXPECT_EQ(back->GetSrcOperand(3)->Block(), loop->closing) << listing;
        EXPECT_EQ(back->GetSrcKind(2), wholeQuad ? uint32_t{OPERAND_LANE_MASK_TEMP} : uint32_t{OPERAND_KIND_29})
            << listing;
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(h.cfg(), kLive)) << wholeQuad << ": " << wave.Error() << "\n" << listing;
        EXPECT_EQ(wave.RanOn(store), kLive & kBreak) << wholeQuad << "\n" << listing;
        EXPECT_EQ(wave.RanOn(exp), kLive & kBreak) << wholeQuad << "\n" << listing;
    }
}

SCInst* FirstOf(SCCFG& cfg, uint32_t opcode) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode == opcode) return inst;
    return nullptr;
}

// In a shader that kills, a break out of a loop that stores reads the live
// mask reaching the loop (its fourth source), so the mask stays live through
// the loop; a loop without such a store, a shader without a kill and any
// other stage give the break its three sources. The program still runs as
// before: the store inside on the live lanes that have not broken. What an
// earlier pass left in the header's pass-data slot (here bytes that would
// read "scanned, needs none") neither changes the answer nor is touched.
TEST(SCWaveCFGenLiveMask, ABreakOutOfALoopThatStoresReadsTheLiveMask) {
    constexpr uint64_t kLive = 0xC213, kBreak = 0x00FF;
    const struct {
        const char* name;
        uint32_t stage;
        bool kill, storeInLoop;
        bool readsLiveMask;
        bool staleRecord = false;
    } cases[] = {
        {"kill, store in the loop", kStagePixel, true, true, true},
        {"kill, store in the loop, an earlier pass's record", kStagePixel, true, true, true, true},
        {"kill, no store in the loop", kStagePixel, true, false, false},
        {"no kill", kStagePixel, false, true, false},
        {"vertex stage", kStageVertex, false, true, false},
    };
    uint8_t stale[2] = {1, 0};
    for (const auto& c : cases) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(c.stage);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* cond = h.Add(fn[0], LaneMask(h, kBreak));
        SCInst* body = h.Add(fn[0], Def(h, kMove, 2));
        h.cfg().BuildDominators();
        WhileLoop* loop = h.cfg().InsertWhileLoop(fn[0], body, false);
        IfWithBreak* brk = h.cfg().InsertIfWithBreak(loop, loop->header->Successor(0), nullptr);
        h.Add(brk->header, SCInst::Create(h.compiler(), 284))->SetSrcOperand(0, cond->GetDst(0));
        // The lanes that stay store once, then are killed.
        SCInst* store = c.storeInLoop ? h.Add(brk->closing, Store(h)) : nullptr;
        if (c.kill) h.Add(brk->closing, Kill(h, kKill, cond->GetDst(0)));
        if (c.stage == kStagePixel) h.Add(fn[1], ColourExport(h));
        ASSERT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr) << c.name;
        SCBlock* header = loop->header;
        void* const left = c.staleRecord ? stale : nullptr;
        header->passData = left;
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.name;
        const std::string listing = DumpIR(h.cfg());
        SCInst* leave = FirstOf(h.cfg(), 270);
        ASSERT_NE(leave, nullptr) << c.name << "\n" << listing;
        ASSERT_EQ(leave->SrcSlotCount(), c.readsLiveMask ? 4u : 3u) << c.name << "\n" << listing;
        if (c.readsLiveMask) {
            SCInst* copy = FirstOf(h.cfg(), 448);
            ASSERT_NE(copy, nullptr) << listing;
            ASSERT_EQ(copy->GetDstKind(0), uint32_t{OPERAND_KIND_29}) << listing;
            EXPECT_EQ(leave->GetSrcOperand(3), copy->GetDst(0)) << listing;
        }
        for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
            EXPECT_EQ(b->passData, b == header ? left : nullptr) << c.name << ": B" << b->id;
        if (store == nullptr || !c.kill) continue;
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(h.cfg(), kLive)) << c.name << ": " << wave.Error() << "\n" << listing;
        EXPECT_EQ(wave.RanOn(store), kLive & ~kBreak) << c.name << "\n" << listing;
    }
}

// A loop header that carries the live mask in a phi (source 0 the mask
// entering it) answers the nearest mask definition from the block up to the
// header, never above it; without such a phi, or outside the pixel stage,
// there is none.
TEST(SCWaveCFGenLiveMask, TheLiveMaskCarriedByALoopHeadersPhi) {
    const struct {
        const char* name;
        uint32_t stage;
        bool phiOfTheMask;
        int from; // the block asked from
        int answer; // 0 none, 1 the phi, 2 the definition in the body
    } cases[] = {
        {"from the body", kStagePixel, true, 2, 2},
        {"from the header", kStagePixel, true, 1, 1},
        {"the phi reads another mask", kStagePixel, false, 2, 0},
        {"vertex stage", kStageVertex, true, 2, 0},
    };
    for (const auto& c : cases) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(c.stage);
        std::vector<SCBlock*> fn = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
        SCInst* above = h.Add(fn[0], h.Def(448, OPERAND_KIND_29, 8));
        above->SetSrcImmed64(0, 1);
        SCInst* phi = h.Add(fn[1], h.Def(311, OPERAND_KIND_29, 8));
        if (c.phiOfTheMask)
            phi->SetSrcOperand(0, above->GetDst(0));
        else
            phi->SetSrcImmed64(0, 3);
        SCInst* body = h.Add(fn[2], h.Def(448, OPERAND_KIND_29, 8));
        body->SetSrcOperand(0, phi->GetDst(0));
        h.Add(fn[2], Def(h, kMove, 2));
        h.cfg().BuildDominators();
        SCInst* found = SCWaveCFGen(h.compiler()).FindLiveMaskDefAfterPhi(fn[1], fn[c.from]);
        EXPECT_EQ(found, c.answer == 0 ? nullptr : c.answer == 1 ? phi : body) << c.name << "\n" << DumpIR(h.cfg());
    }
}

// The lowered programs run on a wave. Lanes killed in an if's arm come back
// to EXEC at the join (the restore reads the save of the header), but a
// store after the join and the colour export run on the lanes left live
// only; with no lane left the wave leaves for the end of the program. Under
// whole-quad mode a sample after the kill runs on the whole quads with a
// live lane left (the helpers of a killed quad stop), in the arm only on
// the arm's lanes.
TEST(SCWaveCFGenLiveMask, KilledLanesNeitherStoreNorExport) {
    constexpr uint64_t kLive = 0xC213; // lanes 0, 1, 4, 9, 14, 15
    constexpr uint64_t kQuads = 0xFFFF; // their quads
    constexpr uint64_t kThen = 0x00FF; // lanes 0-7 take the then-arm
    constexpr uint64_t kKeep = 0xFF0E; // the kill there keeps lanes 1-3 and 8-15
    struct Case {
        const char* what;
        bool wholeQuad;
        uint64_t keep;
        uint64_t armSample, joinStore, exported;
    };
    const uint64_t left = kLive & ~(kThen & ~kKeep); // lane 0 and lane 4 die
    const Case cases[] = {
        {"plain", false, kKeep, kLive & kThen & kKeep, left, left},
        {"whole quads", true, kKeep, kQuads & kThen & 0x000F, left, left},
        {"every lane of the arm killed", false, 0, 0, kLive & ~kThen, kLive & ~kThen},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(kStagePixel);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        if (c.wholeQuad) h.Add(fn[0], Def(h, kSample, 1));
        SCInst* cond = h.Add(fn[0], LaneMask(h, kThen));
        h.cfg().BuildDominators();
        IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
        h.Add(region->header, SCInst::Create(h.compiler(), 284))->SetSrcOperand(0, cond->GetDst(0));
        SCBlock* then = region->header->Successor(0);
        SCInst* keep = h.Add(then, LaneMask(h, c.keep));
        h.Add(then, Kill(h, kKill, keep->GetDst(0)));
        SCInst* armSample = h.Add(then, Def(h, c.wholeQuad ? kSample : kMove, 2));
        SCInst* joinStore = h.Add(region->closing, Store(h));
        SCInst* exp = h.Add(fn[1], ColourExport(h));
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.what;
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(h.cfg(), kLive)) << c.what << ": " << wave.Error() << "\n" << DumpIR(h.cfg());
        EXPECT_EQ(wave.RanOn(armSample), c.armSample) << c.what << "\n" << DumpIR(h.cfg());
        EXPECT_EQ(wave.RanOn(joinStore), c.joinStore) << c.what << "\n" << DumpIR(h.cfg());
        EXPECT_EQ(wave.RanOn(exp), c.exported) << c.what << "\n" << DumpIR(h.cfg());
    }
}

// Late whole-quad mode: the whole quads run to the last instruction that
// needs them, where one AND leaves EXEC on the live lanes for good. Each
// shape runs on a wave with partly covered quads: what a sample reads and
// the sample run on the whole quads, everything after on the live lanes
// (stores and exports with no narrowing of their own). An if whose arm
// samples last switches at its join, so the other arm keeps its own lanes
// of the whole quads; a loop that samples switches at its exit. With the
// compile-control word's bit 3 set, or without the option, whole quads
// last to the end.
TEST(SCWaveCFGenLiveMask, LateWholeQuadModeEndsAfterTheLastSample) {
    constexpr uint64_t kLive = 0xC213; // lanes 0, 1, 4, 9, 14, 15
    constexpr uint64_t kQuads = 0xFFFF;
    constexpr uint64_t kThen = 0x0033; // lanes 0, 1, 4, 5
    enum Shape { kStraight, kInArm, kInLoop };
    struct Case {
        const char* what;
        Shape shape;
        bool option, barred;
        uint64_t feed, sample, other, store, after;
    };
    const Case cases[] = {
        {"straight", kStraight, true, false, kQuads, kQuads, 0, kLive, kLive},
        {"in an arm", kInArm, true, false, kQuads, kQuads & kThen, kQuads & ~kThen, kLive, kLive},
        {"in a loop", kInLoop, true, false, kQuads, kQuads, 0, kLive, kLive},
        {"no option", kStraight, false, false, kQuads, kQuads, 0, kLive, kQuads},
        {"barred by the control word", kStraight, true, true, kQuads, kQuads, 0, kLive, kQuads},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(kStagePixel);
        if (c.option) h.compiler().SetOption(82);
        if (c.barred) h.compiler().Control()->modeFlags |= 8;
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* feed = h.Add(fn[0], Def(h, kMove, 1));
        SCInst* sample = Def(h, kSample, 0);
        sample->SetSrcOperand(0, feed->GetDst(0));
        SCInst* other = nullptr;
        SCBlock* after = fn[0];
        if (c.shape == kStraight) {
            h.Add(fn[0], sample);
        } else if (c.shape == kInArm) {
            SCInst* cond = h.Add(fn[0], LaneMask(h, kThen));
            h.cfg().BuildDominators();
            IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
            h.Add(region->header, SCInst::Create(h.compiler(), 284))->SetSrcOperand(0, cond->GetDst(0));
            h.Add(region->header->Successor(0), sample);
            other = h.Add(region->header->Successor(1), Def(h, kMove, 2));
            after = region->closing;
        } else {
            // Every lane leaves in the first iteration, after the sample.
            SCInst* cond = h.Add(fn[0], LaneMask(h, ~uint64_t{0}));
            SCInst* split = h.Add(fn[0], Def(h, kMove, 4));
            h.cfg().BuildDominators();
            WhileLoop* loop = h.cfg().InsertWhileLoop(fn[0], split, false);
            IfWithBreak* brk = h.cfg().InsertIfWithBreak(loop, loop->header->Successor(0), nullptr);
            h.Add(brk->header, SCInst::Create(h.compiler(), 284))->SetSrcOperand(0, cond->GetDst(0));
            h.Add(loop->header, sample);
            after = loop->closing;
        }
        SCInst* store = h.Add(after, Store(h));
        SCInst* move = h.Add(after, Def(h, kMove, 3));
        SCInst* exp = h.Add(fn[1], ColourExport(h));
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.what;
        const std::string listing = DumpIR(h.cfg());
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(h.cfg(), kLive)) << c.what << ": " << wave.Error() << "\n" << listing;
        EXPECT_EQ(wave.RanOn(feed), c.feed) << c.what << "\n" << listing;
        EXPECT_EQ(wave.RanOn(sample), c.sample) << c.what << "\n" << listing;
        if (other != nullptr) {
            EXPECT_EQ(wave.RanOn(other), c.other) << c.what << "\n" << listing;
        }
        EXPECT_EQ(wave.RanOn(store), c.store) << c.what << "\n" << listing;
        EXPECT_EQ(wave.RanOn(move), c.after) << c.what << "\n" << listing;
        EXPECT_EQ(wave.RanOn(exp), kLive) << c.what << "\n" << listing;
    }
}

// The straight shape as a listing: the switch stands right after the
// sample, and the store after it needs no narrowing of its own.
TEST(SCWaveCFGenLiveMask, LateWholeQuadModeSwitchesOnceAfterTheSample) {
    IRTestHarness h;
    h.compiler().SetCurrentStage(kStagePixel);
    h.compiler().SetOption(82);
    std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    SCInst* feed = h.Add(fn[0], Def(h, kMove, 1));
    h.Add(fn[0], Def(h, kSample, 0))->SetSrcOperand(0, feed->GetDst(0));
    h.Add(fn[0], Store(h));
    h.Add(fn[0], Def(h, kMove, 2));
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0);
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n  exec = op320\n  k29:0 = op448 exec\n  exec = op501 exec\n  t0 = op824 #0x1\n"
                               "  t1 = op228 t0\n  exec = op339 exec, k29:0\n  k20:0 = op39 #0x0\n"
                               "  t2 = op824 #0x2\nB1:\n  k0:0 = op404 #0x0\n");
}

// Random programs of ifs whose arms sample or kill, under late whole-quad
// mode: every sample runs on the whole quads its lanes entered (helpers of
// killed quads aside, none of which are killed here before a sample), and
// the store and export at the end on exactly the lanes the kills left.
TEST(SCWaveCFGenLiveMask, LateWholeQuadModeKeepsKillsAndSamplesRight) {
    std::mt19937_64 random(4711);
    for (int program = 0; program < 200; ++program) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(kStagePixel);
        h.compiler().SetOption(82);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        h.Add(fn[0], Def(h, kSample, 1));
        const uint64_t live = random();
        uint64_t quads = 0;
        for (int q = 0; q < 16; ++q)
            if ((live >> (4 * q)) & 0xF) quads |= uint64_t{0xF} << (4 * q);
        uint64_t expected = live;
        const int regions = 1 + static_cast<int>(random() % 4);
        const int killFrom = static_cast<int>(random() % (regions + 1));
        std::vector<std::pair<SCInst*, uint64_t>> samples;
        for (int r = 0; r < regions; ++r) {
            const uint64_t c = random(), keep = random();
            SCInst* cond = h.Add(fn[0], LaneMask(h, c));
            h.cfg().BuildDominators();
            IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
            h.Add(region->header, SCInst::Create(h.compiler(), 284))->SetSrcOperand(0, cond->GetDst(0));
            SCBlock* arm = region->header->Successor(random() % 2);
            const uint64_t armLanes = arm == region->header->Successor(0) ? c : ~c;
            if (r < killFrom) {
                samples.emplace_back(h.Add(arm, Def(h, kSample, 2)), quads & armLanes);
            } else {
                SCInst* k = h.Add(arm, LaneMask(h, keep));
                h.Add(arm, Kill(h, kKill, k->GetDst(0)));
                expected &= ~armLanes | keep;
            }
        }
        SCBlock* last = fn[1]->Predecessor(0);
        SCInst* store = h.Add(last, Store(h));
        SCInst* exp = h.Add(fn[1], ColourExport(h));
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << program;
        const std::string listing = DumpIR(h.cfg());
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(h.cfg(), live)) << program << ": " << wave.Error() << "\n" << listing;
        for (const auto& [sample, lanes] : samples) EXPECT_EQ(wave.RanOn(sample), lanes) << program << "\n" << listing;
        EXPECT_EQ(wave.RanOn(store), expected) << program << "\n" << listing;
        EXPECT_EQ(wave.RanOn(exp), expected) << program << "\n" << listing;
    }
}

} // namespace
