// Merging by value number in the code-motion modes: a constant-buffer load
// both arms of an if make becomes one load before the if.
#include "SCSCCVN.h"

#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstScalarMem.h"
#include "SCSCCGCM.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "SSAPasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kThenOp = 545; // integer add
constexpr uint32_t kElseOp = 540; // float add
constexpr uint32_t kIfLaneNonZero = 284;

// B0 -> B1 (then), B2 (else) -> B3. B0 reads the buffer's descriptor and
// branches on the lane's input register 0; each arm loads the same 16 bytes
// and combines one dword of them with the lane's input register 1; the join
// picks the arm's result.
struct ArmsProgram {
    IRTestHarness h;
    std::vector<SCBlock*> b;
    SCInst* descriptor = nullptr;
    SCInst* loads[2] = {};
    SCInst* readers[2] = {};
    SCInst* join = nullptr;

    ArmsProgram() {
        b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        descriptor = h.Add(b[0], h.Def(280, OPERAND_SCALAR_TEMP, 16));
        for (uint32_t s = 0; s < 3; ++s) descriptor->SetSrcImmed(s, s == 0 ? 5 : 0);
        SCInst* condition = h.Add(b[0], h.Def(824));
        condition->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        SCInst* lane = h.Add(b[0], h.Def(824));
        lane->SetSrcOperand(0, InputRegister(h.compiler(), 1, 4));
        SCInst* branch = h.Add(b[0], SCInst::Create(h.compiler(), kIfLaneNonZero));
        branch->SetSrcOperand(0, condition->GetDst(0));
        for (int arm = 0; arm < 2; ++arm) {
            // Registered, as the expansion registers every load.
            SCInst*& load = loads[arm];
            load = h.Add(b[1 + arm], h.Def(371, OPERAND_SCALAR_TEMP, 16));
            h.cfg().FindOrAddInstById(load);
            load->SetSrcOperand(0, descriptor->GetDst(0));
            load->SetSrcImmed(1, 16);
            load->SetSrcImmed(2, 0);
            readers[arm] = h.Add(b[1 + arm], h.Def(arm == 0 ? kThenOp : kElseOp));
            readers[arm]->SetSrcOperandSub(0, load->GetDst(0), 4 * (1 + arm), 4, h.compiler(), 0);
            readers[arm]->SetSrcOperand(1, lane->GetDst(0));
        }
        join = h.Def(311);
        b[3]->Prepend(join);
        join->block = b[3];
        join->SetSrcOperand(0, readers[0]->GetDst(0));
        join->SetSrcOperand(1, readers[1]->GetDst(0));
        SCInst* out = h.Add(b[3], h.Def(kElseOp));
        out->SetSrcOperand(0, join->GetDst(0));
        out->SetSrcOperand(1, join->GetDst(0));
        h.cfg().FindOrAddInstById(out);
    }

    uint32_t Number(bool loadsAcrossArms) {
        Arena& arena = ir::PassArena(h.compiler());
        SC_SCCVN vn(h.compiler(), h.cfg(), arena);
        vn.EnableMotionMerging(loadsAcrossArms);
        vn.NumberAll();
        EXPECT_EQ(h.cfg().Verify(), "");
        return vn.MergedForMotion();
    }

    // The join's value on each of 64 lanes, half of them taking each arm.
    std::vector<uint64_t> RunLanes() {
        std::vector<uint64_t> out;
        for (uint32_t lane = 0; lane < 64; ++lane) {
            SCEvaluator e;
            e.SetConstantBuffer(0, {1, 2, 3, 4, 0x3F800000u, 0x40000000u, 0x40400000u, 0x40800000u});
            e.SetRegister(0, (lane * 7) % 3 == 0 ? 0 : lane);
            e.SetRegister(1, 0x3F000000u + lane * 0x1000u);
            EXPECT_TRUE(e.Run(h.cfg())) << e.Error();
            out.push_back(e.Value(join->GetDst(0)));
        }
        return out;
    }
};

TEST(MotionMerging, ALoadBothArmsMakeIsOneLoadBeforeTheBranch) {
    ArmsProgram p;
    const std::vector<uint64_t> before = p.RunLanes();
    EXPECT_EQ(p.Number(true), 1u) << DumpIR(p.h.cfg());
    EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n"
                                 "  st0 = op280 #0x5, #0x0, #0x0\n"
                                 "  t0 = op824 v0\n"
                                 "  t1 = op824 v1\n"
                                 "  st2 = op371 st0, #0x10, #0x0\n"
                                 "  op284 t0\n"
                                 "B1:\n"
                                 "  t2 = op545 st2[4:4], t1\n"
                                 "B2:\n"
                                 "  t3 = op540 st2[8:4], t1\n"
                                 "B3:\n"
                                 "  t4 = op311 t2, t3\n"
                                 "  t5 = op540 t4, t4\n");
    // The walk meets either arm first: that one's load is kept.
    SCInst* kept = p.loads[0]->IsLinked() ? p.loads[0] : p.loads[1];
    SCInst* removed = kept == p.loads[0] ? p.loads[1] : p.loads[0];
    EXPECT_FALSE(removed->IsLinked());
    EXPECT_FALSE(p.h.cfg().ContainsInst(removed)) << "the removed load is no longer kept";
    EXPECT_TRUE(p.h.cfg().ContainsInst(kept));
    for (SCInst* reader : p.readers) EXPECT_EQ(reader->GetSrcOperand(0), kept->GetDst(0));
    EXPECT_EQ(p.RunLanes(), before) << "every lane reads what its arm's load read";
}

// A marked load merged into the other keeps the other marked, whichever arm
// the walk meets first.
TEST(MotionMerging, TheKeptLoadTakesTheRemovedOnesMark) {
    for (int marked = 0; marked < 2; ++marked) {
        ArmsProgram p;
        p.loads[marked]->flags |= SCInst::FlagMarked;
        EXPECT_EQ(p.Number(true), 1u);
        SCInst* kept = p.loads[0]->IsLinked() ? p.loads[0] : p.loads[1];
        EXPECT_NE(kept->flags & SCInst::FlagMarked, 0u) << "marked arm " << marked;
    }
}

// The pass as the pass manager runs it: code motion alone (option 18)
// merges the arms' loads, global code motion leaving the kept one where the
// merge put it; with option 16 as well, both stay.
TEST(MotionMerging, TheValueNumberingPassMergesArmsUnderCodeMotionAlone) {
    for (bool withOption16 : {false, true}) {
        ArmsProgram p;
        p.h.compiler().SetOption(18);
        if (withOption16) p.h.compiler().SetOption(16);
        const std::vector<uint64_t> before = p.RunLanes();
        uint64_t counts[2] = {};
        PassCounters counters(counts, 2);
        kValueNumberingPass.run(p.h.cfg(), counters);
        EXPECT_EQ(p.h.cfg().Verify(), "");
        EXPECT_EQ(counts[0], withOption16 ? 0u : 1u) << "merged, option 16 " << withOption16;
        EXPECT_EQ(p.loads[0]->IsLinked() && p.loads[1]->IsLinked(), withOption16) << DumpIR(p.h.cfg());
        for (int arm = 0; arm < 2; ++arm) {
            if (p.loads[arm]->IsLinked()) {
                EXPECT_EQ(p.loads[arm]->block, p.b[withOption16 ? 1 + arm : 0]);
            }
        }
        EXPECT_EQ(p.RunLanes(), before);
    }
}

// Each case keeps both loads where they are.
TEST(MotionMerging, LoadsStayInTheirArms) {
    struct Case {
        const char* name;
        bool loadsAcrossArms;
        bool evaluated; // the evaluator runs no stores
        void (*change)(ArmsProgram& p);
    };
    const Case cases[] = {
        {"merging only into a dominating holder", false, true, [](ArmsProgram&) {}},
        {"the shader stores", true, false,
         [](ArmsProgram& p) {
             SCInst* store = p.h.Add(p.b[3], SCInst::Create(p.h.compiler(), 372));
             store->SetDst(0, OPERAND_NONE, 0, 4);
             store->SetSrcImmed(0, 0);
         }},
        {"a coherent load", true, true, [](ArmsProgram& p) { static_cast<SCInstScalarMemLoad*>(p.loads[1])->glc = 1; }},
        {"the descriptor is read in each arm", true, true,
         [](ArmsProgram& p) {
             for (int arm = 0; arm < 2; ++arm) {
                 SCInst* d = p.h.Add(p.b[1 + arm], p.h.Def(280, OPERAND_SCALAR_TEMP, 16));
                 for (uint32_t s = 0; s < 3; ++s) d->SetSrcImmed(s, s == 0 ? 5 : 0);
                 p.b[1 + arm]->Unlink(d);
                 p.b[1 + arm]->Prepend(d);
                 p.loads[arm]->SetSrcOperand(0, d->GetDst(0));
             }
         }},
        {"the header takes nothing moved", true, true, [](ArmsProgram& p) { p.b[0]->flags |= kBlockNoMoveIn; }},
        {"another element", true, true, [](ArmsProgram& p) { p.loads[1]->SetSrcImmed(1, 32); }},
    };
    for (const Case& c : cases) {
        ArmsProgram p;
        c.change(p);
        const std::vector<uint64_t> before = c.evaluated ? p.RunLanes() : std::vector<uint64_t>();
        const std::string listing = DumpIR(p.h.cfg());
        EXPECT_EQ(p.Number(c.loadsAcrossArms), 0u) << c.name;
        EXPECT_EQ(DumpIR(p.h.cfg()), listing) << c.name;
        EXPECT_EQ(p.loads[0]->block, p.b[1]) << c.name;
        EXPECT_TRUE(p.loads[1]->IsLinked()) << c.name;
        if (c.evaluated) {
            EXPECT_EQ(p.RunLanes(), before) << c.name;
        }
    }
}

// On the newest generation's stage path two kept scalar loads of one value
// in the entry block are one, pinned as they are; elsewhere (a vertex stage
// off that path, or outside the entry block) both stay.
TEST(MotionMerging, KeptEntryLoadsOfTheNewestStagePathAreOne) {
    constexpr uint32_t kScalarLoad = 426;
    struct Case {
        const char* what;
        uint32_t hwStage;
        bool inEntry;
        uint32_t merged;
    };
    const Case cases[] = {
        {"newest stage path, entry block", 7, true, 1},
        {"off the path", 4, true, 0},
        {"newest stage path, later block", 7, false, 0},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(kStageVertex);
        SCStageDescriptor descriptor;
        descriptor.hwStageWord = c.hwStage;
        h.compiler().SetShaderInfo(CreateShaderInfo(h.compiler(), descriptor));
        std::vector<SCBlock*> b = h.Graph(2, {{0, 1}});
        SCInst* pointer = h.Add(b[0], h.Def(320, OPERAND_SCALAR_TEMP, 8));
        SCInst* loads[2] = {};
        for (SCInst*& load : loads) {
            load = h.Add(b[c.inEntry ? 0 : 1], h.Def(kScalarLoad, OPERAND_SCALAR_TEMP, 4));
            load->SetSrcOperand(0, pointer->GetDst(0));
            load->SetSrcImmed(1, 16);
            load->flags |= SCInst::FlagRequired;
        }
        SCInst* sum = h.Add(b[1], h.Def(329, OPERAND_SCALAR_TEMP, 4));
        sum->SetSrcOperand(0, loads[0]->GetDst(0));
        sum->SetSrcOperand(1, loads[1]->GetDst(0));
        h.cfg().FindOrAddInstById(sum);
        Arena& arena = ir::PassArena(h.compiler());
        SC_SCCVN vn(h.compiler(), h.cfg(), arena);
        vn.EnableMotionMerging(false);
        vn.NumberAll();
        EXPECT_EQ(vn.MergedForMotion(), c.merged) << c.what << "\n" << DumpIR(h.cfg());
        EXPECT_EQ(loads[1]->IsLinked(), c.merged == 0) << c.what;
        if (c.merged != 0) EXPECT_EQ(sum->GetSrcOperand(1), loads[0]->GetDst(0)) << c.what;
    }
}

// The code motion after the numbering takes the merging's dominance only
// while the dominator tree is the one it was made over: a graph edited
// since, or a tree link written through a block, makes the next build a
// build of its own, which the merging's dominance does not answer for.
TEST(MotionMerging, TheMergingsDominanceServesOnlyItsOwnTree) {
    struct Edit {
        const char* what;
        void (*edit)(std::vector<SCBlock*>& b);
        bool serves;
    };
    const Edit kEdits[] = {
        {"nothing", [](std::vector<SCBlock*>&) {}, true},
        {"an edge split", [](std::vector<SCBlock*>& b) { b[0]->SplitEdgeTo(b[1], true); }, false},
        {"a link written", [](std::vector<SCBlock*>& b) { b[3]->Idom() = b[1]; }, false},
    };
    for (const Edit& e : kEdits) {
        ArmsProgram p;
        SC_SCCVN vn(p.h.compiler(), p.h.cfg(), ir::PassArena(p.h.compiler()));
        vn.EnableMotionMerging(true);
        vn.NumberAll();
        e.edit(p.b);
        EXPECT_EQ(vn.DominanceOver(p.h.cfg().BuildDominators()) != nullptr, e.serves) << e.what;
    }
}

} // namespace
