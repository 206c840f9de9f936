/*
 * Checks the stage that turns cross-lane operations into plain instructions: reductions, scans,
 * masked bit counts, the lane-active test, and the active-lane count and rank. The pieces are
 * tested in the order the stage uses them: the operation table, the working registers, PlanWaveOp,
 * PrepareWaveOperand, then whole runs. SCWaveEvaluator executes the expanded graph on 64 lanes
 * under a chosen lane mask, and the outcome is compared with a plain loop over the live lanes. The
 * entry's lane mask ties it together: the stage saves it, switches all lanes on and must put it
 * back.
 */
#include "IRTestHarness.h"
#include "SCExpanderPostWaveCF.h"
#include "SCInstHsaMem.h"
#include "SCInstVectorAlu.h"
#include "StageTestTarget.h"
#include "SCEvaluator.h"
#include "SCWaveEvaluator.h"
#include "WaveOpTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

using namespace sc;

namespace {

using Routine = SCExpanderPostWaveCF::WaveRoutine;

// A one-block shader whose entry sets the lane mask, then a wave operation
// of the opcode and operation kind on a value of its size.
struct WaveShader {
    // The initializers run in declaration order, and target and block both come from h, so h stays
    // first.
    IRTestHarness h;
    StageTestTarget& target = UseTestTarget(h);
    SCBlock* block = h.Graph(1, {})[0];
    SCInst* exec = nullptr;
    SCInst* wave = nullptr;

    explicit WaveShader(uint32_t opcode = 978, uint32_t kind = 2, bool setsExec = true) {
        // This instruction defines the lane mask at entry, and the stage keeps its operand as
        // entryExecOperand. With setsExec false the shader has none, which PrepareWaveOperand
        // refuses.
        if (setsExec) exec = h.Add(block, h.Def(320, OPERAND_EXEC, 8));
        const int size = WaveOpOperandSize(opcode);
        // Only 8-byte operations have an 8-byte result. One- and two-byte values read just their
        // part of v0 but still produce a full dword.
        wave = h.Add(block, h.Def(opcode, OPERAND_VECTOR_TEMP, size == 8 ? 8 : 4));
        wave->SetSrcOperand(0, InputRegister(h.compiler(), 0, static_cast<uint16_t>(size)));
        // The opcode decides which class Def creates, and reductions and scans hold the kind in
        // separate classes. At most the matching cast sets it. In the rows below, kinds 0 to 6 are
        // minimum, maximum, add, multiply, and, or, xor.
        if (auto* r = dynamic_cast<SCInstVectorWaveReduction*>(wave)) r->waveOperation = kind;
        if (auto* s = dynamic_cast<SCInstVectorWaveScan*>(wave)) s->waveOperation = kind;
    }
};

TEST(WaveOpTable, OperandSizesFollowTheOpcodeRuns) {
    // The rows stand at the edges of the runs. 973 and 996 lie just outside the wave opcodes and
    // give 0, as does the unrelated 824.
    const struct {
        uint32_t opcode;
        int size;
    } cases[] = {{973, 0}, {974, 2}, {975, 4}, {976, 8}, {977, 2}, {980, 1}, {981, 2}, {983, 8}, {984, 2},
                 {987, 1}, {988, 2}, {991, 1}, {992, 2}, {994, 8}, {995, 1}, {996, 0}, {824, 0}};
    for (const auto& c : cases) EXPECT_EQ(WaveOpOperandSize(c.opcode), c.size) << c.opcode;
}

TEST(WaveOpTable, EveryEightByteCombinationHasASequence) {
    // A row that combines at all must reach a 64-bit routine; the float
    // bitwise rows combine nothing.
    for (uint32_t kind = 0; kind < kWaveOpKinds; ++kind)
        for (uint32_t type : {kWaveFloat, kWaveUnsigned, kWaveSigned}) {
            const WaveOpEntry* e = FindWaveOpEntry(kind, type, 8);
            ASSERT_NE(e, nullptr);
            // There is a difference between no entry and an entry that combines nothing: the float
            // bitwise rows exist but carry kNoWaveOpcode, whereas the lookups after the loop, with
            // a kind, size or type outside the table, return null.
            if (type == kWaveFloat && kind >= 4) {
                EXPECT_EQ(e->vectorOpcode, kNoWaveOpcode);
                continue;
            }
            EXPECT_NE(e->vectorOpcode, kNoWaveOpcode) << kind << "/" << type;
        }
    EXPECT_EQ(FindWaveOpEntry(7, kWaveSigned, 4), nullptr);
    EXPECT_EQ(FindWaveOpEntry(0, kWaveSigned, 3), nullptr);
    EXPECT_EQ(FindWaveOpEntry(0, 3, 4), nullptr);
}

TEST(PostWaveCF, WorkingRegistersStartPastTheNumberedOnes) {
    WaveShader none;
    EXPECT_EQ(SCExpanderPostWaveCF(none.h.compiler()).FirstWaveRegister(), 0);

    const auto number = [](WaveShader& shader) {
        // 7 is defined before 3, so the largest number is not the last one seen. A stage that took
        // the last would start at 4 and overwrite register 7.
        for (int32_t n : {7, 3}) {
            SCInst* def = shader.h.Def(824);
            def->SetDst(0, OPERAND_KIND_41, n, 4);
            def->SetSrcImmed(0, 1);
            SCBlock::InsertBefore(shader.block, shader.wave, def);
        }
    };
    WaveShader numbered;
    number(numbered);
    SCExpanderPostWaveCF stage(numbered.h.compiler());
    EXPECT_EQ(stage.FirstWaveRegister(), 8);
    // The entry's lane mask operand is found as well; it is the destination of the op320 that the
    // shader starts with.
    EXPECT_EQ(stage.entryExecOperand, numbered.exec->GetDst(0));

    // A run finds them in the walk that takes its snapshot: the sequence it
    // builds works in registers 8 and up.
    WaveShader run;
    number(run);
    ASSERT_TRUE(SCExpanderPostWaveCF(run.h.compiler()).Run());
    int32_t lowest = INT32_MAX;
    // Takes the lowest register of this kind written anywhere in the expanded block, apart from
    // the two the test defined itself. Anything below 8 would mean the sequence could clash with
    // registers already in use.
    for (SCInst* inst = run.block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
            if (inst->GetDstKind(d) == OPERAND_KIND_41 && inst->GetDst(d)->number != 3 && inst->GetDst(d)->number != 7)
                lowest = std::min(lowest, static_cast<int32_t>(inst->GetDst(d)->number));
    EXPECT_EQ(lowest, 8) << DumpIR(run.h.cfg());

    WaveShader noExec(978, 2, false);
    // Read straight after construction: with no instruction setting the lane mask, the operand is
    // null.
    EXPECT_EQ(SCExpanderPostWaveCF(noExec.h.compiler()).entryExecOperand, nullptr);
}

TEST(PostWaveCF, MaskedCountSplitsIntoUpperThenLowerHalf) {
    IRTestHarness h;
    UseTestTarget(h);
    SCBlock* b = h.Graph(1, {})[0];
    // The moves around the count show that the replacement lands in its place and that the later
    // reader still sees the result.
    SCInst* before = h.Add(b, h.Def(824));
    before->SetSrcImmed(0, 5);
    SCInst* count = h.Add(b, h.Def(793));
    count->SetSrcOperand(0, InputRegister(h.compiler(), 0, 8));
    SCOperand* result = count->GetDst(0);
    SCInst* after = h.Add(b, h.Def(824));
    SetSrcFromInst(after, 0, count);
    SCExpanderPostWaveCF stage(h.compiler());
    // The upper half is counted first, starting from 0, and its count t3 is the start value of the
    // lower half's count. The last instruction takes over the original destination t1, so the
    // reader after it needs no change.
    EXPECT_TRUE(stage.Run());
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t0 = op824 #0x5\n"
                               "  t3 = op791 v0[4:4], #0x0\n"
                               "  t1 = op792 v0[0:4], t3\n"
                               "  t2 = op824 t1\n");
    EXPECT_EQ(b->FirstInst()->NextInBlock()->NextInBlock()->GetDst(0), result);
    EXPECT_EQ(h.cfg().Verify(), "");
}

// Each lane's count of the mask bits below it, before and after the split,
// on masks and lane masks of every shape: lanes at both halves' edges count.
TEST(PostWaveCF, MaskedCountSplitCountsAsTheWholeMaskDid) {
    std::mt19937_64 rng(113);
    // The single bits at 31, 32 and 63 and the two half masks make sure that neither half is
    // dropped or counted twice at the border between them.
    const uint64_t masks[] = {0,     ~0ull, 1, 1ull << 31, 1ull << 32, 1ull << 63, 0xffffffff, 0xffffffff00000000,
                              rng(), rng()};
    for (uint64_t mask : masks)
        for (uint64_t exec : {uint64_t{~0ull}, uint64_t{0x8000000180000001ull}, uint64_t{rng()}}) {
            IRTestHarness h;
            UseTestTarget(h);
            SCBlock* b = h.Graph(1, {})[0];
            SCInst* count = h.Add(b, h.Def(793));
            count->SetSrcOperand(0, InputRegister(h.compiler(), 0, 8));
            SCOperand* result = count->GetDst(0);
            // All lanes get the same mask value; what differs between them is their position,
            // which the count depends on.
            auto run = [&](SCWaveEvaluator& w) {
                for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) w.Lane(l).SetRegister(0, mask);
                EXPECT_TRUE(w.Run(h.cfg(), exec)) << w.Error() << "\n" << DumpIR(h.cfg());
            };
            auto before = std::make_unique<SCWaveEvaluator>();
            run(*before);
            EXPECT_TRUE(SCExpanderPostWaveCF(h.compiler()).Run());
            // A second evaluator, so that no value from the run before the split can stand in for
            // one the expanded graph failed to write.
            auto after = std::make_unique<SCWaveEvaluator>();
            run(*after);
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                // A lane that is off writes no result, so there is nothing to compare.
                if (!((exec >> l) & 1u)) continue;
                // The count takes the mask operand as it is, whatever the lane mask. With
                // 0xffffffff00000000, lane 40 counts bits 32 to 39 and gets 8, while lanes 0 to 32
                // get 0.
                const uint64_t expected = static_cast<uint64_t>(std::popcount(mask & ((1ull << l) - 1)));
                EXPECT_EQ(before->Lane(l).Value(result), expected) << "lane " << l;
                EXPECT_EQ(after->Lane(l).Value(result), expected) << "lane " << l << " of mask " << std::hex << mask;
            }
        }
}

TEST(PostWaveCF, OtherOneSourceOpcodesStay) {
    IRTestHarness h;
    UseTestTarget(h);
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* move = h.Add(b, h.Def(824));
    // A plain move has one source like the masked count but must pass through with the listing
    // unchanged and the run reporting no change.
    move->SetSrcImmed(0, 5);
    const std::string listing = DumpIR(h.cfg());
    SCExpanderPostWaveCF stage(h.compiler());
    EXPECT_FALSE(stage.Run());
    EXPECT_EQ(DumpIR(h.cfg()), listing);
}

TEST(PostWaveCF, PlansReadTheTableWithTheGenerationsFallbacks) {
    // A native value of 0 means that no extra opcode is made available. The conversion number
    // tells how a narrow value is widened first: 0 not at all, 1 and 2 by the sign from a byte and
    // a short, 3 and 4 with zeros from a byte and a short, 5 from half to single precision.
    const struct {
        uint32_t opcode, kind, native;
        Routine routine;
        uint32_t vectorOpcode;
        uint64_t identity;
        uint32_t conversion;
    } cases[] = {
        // Half minimum: in single precision where the half one is missing.
        {974, 0, 0, Routine::Reduction32, 807, 0x7f800000, 5},
        {974, 0, 806, Routine::Reduction32, 806, 0x7c00, 0},
        {981, 1, 0, Routine::Scan32, 784, 0xff800000, 5},
        {981, 2, 0, Routine::Scan32, 540, 0, 5},
        {974, 3, 0, Routine::Reduction32, 832, 0x3f800000, 5},
        // The integer add keeps its carry-less form only where it exists.
        {978, 2, 545, Routine::Reduction32, 545, 0, 0},
        {978, 2, 0, Routine::Reduction32, 537, 0, 0},
        // A signed byte maximum sign-extends and fills with the smallest byte.
        {980, 1, 787, Routine::Reduction32, 787, 0xffffff80, 1},
        {991, 0, 813, Routine::Scan32, 813, 0xff, 3},
        {988, 1, 790, Routine::Scan32, 790, 0, 4},
        {977, 0, 810, Routine::Reduction32, 810, 0x7fff, 2},
        // Eight bytes, by the combining opcode.
        {979, 2, 545, Routine::ReductionAdd64, 545, 0, 0},
        {986, 2, 0, Routine::ScanAdd64, 537, 0, 0},
        {976, 1, 785, Routine::ReductionFloat64, 785, 0xfff0000000000000, 0},
        {983, 3, 833, Routine::ScanFloat64, 833, 0x3ff0000000000000, 0},
        {994, 4, 553, Routine::ReductionBitwise64, 553, ~0ull, 0},
        {990, 6, 998, Routine::ScanBitwise64, 998, 0, 0},
        {979, 0, 605, Routine::ReductionMinMax64, 605, 0x7fffffffffffffff, 0},
        {990, 1, 608, Routine::ScanMinMax64, 608, 0, 0},
        {994, 3, 847, Routine::ReductionMul64, 847, 1, 0},
        // No combination: float bitwise operations, a byte float, no kind.
        {975, 4, 0, Routine::None, 0, 0, 0},
        {975, 7, 0, Routine::None, 0, 0, 0},
    };
    for (const auto& c : cases) {
        WaveShader s(c.opcode, c.kind);
        if (c.native) s.target.native.insert(c.native);
        // Planning alone is tested here. For a half minimum with op806 present, the identity is
        // 0x7c00, infinity in half precision, with no conversion. Without it the plan moves to
        // op807, so the identity has to be single-precision infinity, 0x7f800000, and the operand
        // needs conversion 5.
        const auto plan = SCExpanderPostWaveCF(s.h.compiler()).PlanWaveOp(s.wave);
        EXPECT_EQ(plan.routine, c.routine) << c.opcode << " kind " << c.kind;
        // A plan without a routine has nothing else to compare.
        if (c.routine == Routine::None) continue;
        EXPECT_EQ(plan.vectorOpcode, c.vectorOpcode) << c.opcode << " kind " << c.kind;
        EXPECT_EQ(plan.identity, c.identity) << c.opcode << " kind " << c.kind;
        EXPECT_EQ(plan.conversion, c.conversion) << c.opcode << " kind " << c.kind;
    }
}

TEST(PostWaveCF, WaveOperationsWithoutTheirSequenceStayForTheEncoderToRefuse) {
    for (bool laneExchange : {false, true}) {
        // A float and, which no table row combines, and on the
        // lane-exchange path any operation.
        WaveShader s(laneExchange ? 978 : 975, laneExchange ? 2 : 4);
        // The same 32-bit add is expanded in other tests, so here it is option 46 together with
        // op551 that keeps the stage from doing so.
        if (laneExchange) {
            s.h.compiler().SetOption(46);
            s.target.native.insert(551);
        }
        const std::string listing = DumpIR(s.h.cfg());
        // A refused operation must leave no trace. The listing is compared as a whole because a
        // half-emitted preparation that changed the lane mask would be worse than none.
        SCExpanderPostWaveCF stage(s.h.compiler());
        EXPECT_FALSE(stage.Run());
        EXPECT_EQ(DumpIR(s.h.cfg()), listing);
    }
}

TEST(PostWaveCF, OperandPreparationWidensFillsAndEnablesAllLanes) {
    // In all three listings the order carries the meaning. The value is copied or widened while
    // only the live lanes are on. Then op466 saves the lane mask in st0 and turns it round, so the
    // identity reaches just the lanes that were off. At last all lanes are switched on. Filling
    // before the switch would overwrite the live values.
    const struct {
        uint32_t opcode;
        uint32_t conversion;
        uint64_t identity;
        bool wide;
        const char* listing;
    } cases[] = {
        {980, 1, 0xffffff80, false,
         "  k41:8 = op571 v0, #0x0, #0x8\n"
         "  st0, exec = op466 #0x0, exec\n"
         "  k41:8 = op824 #0xffffff80, k41:8\n"
         "  exec = op455 #0x0, #0x0\n"},
        {974, 5, 0x7f800000, false,
         "  k41:8 = op624 v0\n"
         "  st0, exec = op466 #0x0, exec\n"
         "  k41:8 = op824 #0x7f800000, k41:8\n"
         "  exec = op455 #0x0, #0x0\n"},
        {979, 0, 0x7fffffffffffffff, true,
         "  k41:8 = op824 v0[0:4]\n"
         "  k41:9 = op824 v0[4:4]\n"
         "  st0, exec = op466 #0x0, exec\n"
         "  k41:8 = op824 #0xffffffff, k41:8\n"
         "  k41:9 = op824 #0x7fffffff, k41:9\n"
         "  exec = op455 #0x0, #0x0\n"},
    };
    for (const auto& c : cases) {
        WaveShader s(c.opcode, 1);
        SCExpanderPostWaveCF stage(s.h.compiler());
        // The instructions go into a buffer that isn't placed in the block, so they are listed
        // from the buffer itself.
        SCInstBuffer buffer(s.h.compiler(), ir::InstArena(s.h.compiler()));
        // The two descriptions name the working registers, here 8 and 9. The second one is used
        // only for the high dword of an 8-byte value and doesn't occur in the narrow listings.
        // Identity and conversion come straight from the row and need not fit the wave's kind.
        const auto prepared = stage.PrepareWaveOperand(buffer, {OPERAND_KIND_41, -1, 8}, {OPERAND_KIND_41, -1, 9},
                                                       s.wave, c.identity, c.conversion, c.wide);
        std::string listing;
        for (uint32_t i = 0; i < buffer.Size(); ++i) listing += "  " + DumpInst(*buffer.At(i)) + "\n";
        EXPECT_EQ(listing, c.listing) << c.opcode;
        // An 8-byte value takes two copies before the save, which moves the save from index 1 to 2
        // and the fills behind it along. The instruction that switches all lanes on comes last and
        // isn't returned.
        EXPECT_EQ(prepared.save, buffer.At(c.wide ? 2 : 1));
        EXPECT_EQ(prepared.low, buffer.At(c.wide ? 3 : 2));
        EXPECT_EQ(prepared.high, c.wide ? buffer.At(4) : nullptr);
        // The save has to read the entry's own lane mask operand, otherwise the mask restored at
        // the end would be another one.
        EXPECT_EQ(prepared.save->GetSrcOperand(1), stage.entryExecOperand);
    }
}

// Run over a wave: live lanes hold their widened value, the lanes that were
// inactive the identity, the pair the old lane mask, and every lane is on.
TEST(PostWaveCF, PreparedOperandHoldsValuesAndIdentitiesWithEveryLaneOn) {
    const struct {
        uint32_t opcode;
        uint32_t conversion;
        uint64_t identity;
        bool wide;
        uint64_t (*widen)(uint64_t);
    } cases[] = {
        {980, 1, 0xffffff80, false, [](uint64_t v) { return uint64_t(uint32_t(int32_t(int8_t(v)))); }},
        {977, 2, 0x7fff, false, [](uint64_t v) { return uint64_t(uint32_t(int32_t(int16_t(v)))); }},
        {995, 3, 0xff, false, [](uint64_t v) { return v & 0xff; }},
        {992, 4, 0xffff, false, [](uint64_t v) { return v & 0xffff; }},
        {978, 0, 0x7fffffff, false, [](uint64_t v) { return v & 0xffffffff; }},
        {979, 0, 0x8000000000000000, true, [](uint64_t v) { return v; }},
    };
    // Live and inactive lanes are found in both halves of the wave, in runs of four and eight.
    const uint64_t exec = 0x00ff00f0f0000f0full;
    for (const auto& c : cases) {
        WaveShader s(c.opcode, 1);
        SCExpanderPostWaveCF stage(s.h.compiler());
        SCInstBuffer buffer(s.h.compiler(), ir::InstArena(s.h.compiler()));
        const auto p = stage.PrepareWaveOperand(buffer, {OPERAND_KIND_41, -1, 0}, {OPERAND_KIND_41, -1, 1}, s.wave,
                                                c.identity, c.conversion, c.wide);
        // The wave operation marks the place for the buffer, so the insertion has to come before
        // it is unlinked. It is then removed because only the prepared operand is to be evaluated.
        buffer.InsertBefore(s.wave);
        s.block->Unlink(s.wave);
        auto w = std::make_unique<SCWaveEvaluator>();
        std::mt19937_64 rng(c.opcode);
        uint64_t inputs[SCWaveEvaluator::kLanes];
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            // Every third lane gets a number just below all ones, whose narrow parts are negative.
            // Lane 3 holds 0xfc in its low byte, which becomes 0xfffffffc by the sign and 0xfc
            // with zeros, so a wrong conversion is sure to show.
            inputs[l] = l % 3 == 0 ? ~0ull - l : rng();
            w->Lane(l).SetRegister(0, inputs[l]);
        }
        ASSERT_TRUE(w->Run(s.h.cfg(), exec)) << w->Error() << "\n" << DumpIR(s.h.cfg());
        // The first destination is the saved mask, which must equal the mask the wave started
        // with. The second is the lane mask operand itself; it is read after the whole sequence,
        // so it shows the final all-ones value and not the inverted one in between.
        EXPECT_EQ(w->Mask(p.save->GetDst(0)), exec);
        EXPECT_EQ(w->Mask(p.save->GetDst(1)), ~0ull);
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            const bool live = (exec >> l) & 1u;
            // Inactive lanes had register contents too, and these must have been replaced by the
            // identity. For the wide row, the low and high dwords sit in separate registers and
            // are compared one by one.
            const uint64_t expected = live ? c.widen(inputs[l]) : c.identity;
            EXPECT_EQ(w->Lane(l).Value(p.low->GetDst(0)), expected & 0xffffffff) << c.opcode << " lane " << l;
            if (c.wide) {
                EXPECT_EQ(w->Lane(l).Value(p.high->GetDst(0)), expected >> 32) << c.opcode << " lane " << l;
            }
        }
    }
}

TEST(PostWaveCF, PreparationWithoutTheEntryLaneMaskEndsTheCompile) {
    WaveShader s(978, 2, false);
    SCExpanderPostWaveCF stage(s.h.compiler());
    SCInstBuffer buffer(s.h.compiler(), ir::InstArena(s.h.compiler()));
    // The missing mask has to be noticed before anything is emitted, which the empty buffer
    // confirms.
    EXPECT_ANY_THROW(
        stage.PrepareWaveOperand(buffer, {OPERAND_KIND_41, -1, 0}, {OPERAND_KIND_41, -1, 1}, s.wave, 0, 0, false));
    EXPECT_EQ(buffer.Size(), 0u);
}

// The reductions up to four bytes, run over a wave with a lane mask that
// leaves lanes out of both halves (and the last lanes of each): the result
// is the operation over the live lanes' values alone, in every lane's copy
// of the scalar destination, and the lane mask is the old one afterwards.
TEST(PostWaveCF, ReductionsCombineTheLiveLanes) {
    using Combine = uint64_t (*)(uint64_t, uint64_t);
    // The combine function is the reference for one step, input maps a lane's register to the
    // value the operation sees after widening, and make shapes the random number first, when
    // arbitrary bits won't do.
    const struct {
        uint32_t opcode, kind, native;
        Combine combine;
        // How the reduction sees a lane's register.
        uint64_t (*input)(uint64_t);
        const char* what;
        // What a lane's register holds, from a random number.
        uint64_t (*make)(uint64_t) = [](uint64_t v) { return v; };
    } cases[] = {
        {993, 0, 0, [](uint64_t a, uint64_t b) { return std::min(a, b); }, [](uint64_t v) { return v & 0xffffffff; },
         "unsigned minimum"},
        {978, 1, 0,
         [](uint64_t a, uint64_t b) {
             return uint64_t(uint32_t(std::max(int32_t(uint32_t(a)), int32_t(uint32_t(b)))));
         },
         [](uint64_t v) { return v & 0xffffffff; }, "signed maximum"},
        {978, 2, 545, [](uint64_t a, uint64_t b) { return (a + b) & 0xffffffff; },
         [](uint64_t v) { return v & 0xffffffff; }, "add"},
        {993, 2, 0, [](uint64_t a, uint64_t b) { return (a + b) & 0xffffffff; },
         [](uint64_t v) { return v & 0xffffffff; }, "add with the carry-out form"},
        {993, 3, 0, [](uint64_t a, uint64_t b) { return (a * b) & 0xffffffff; },
         [](uint64_t v) { return v & 0xffffffff; }, "multiply"},
        {993, 4, 0, [](uint64_t a, uint64_t b) { return a & b; }, [](uint64_t v) { return v & 0xffffffff; }, "and"},
        {978, 5, 0, [](uint64_t a, uint64_t b) { return a | b; }, [](uint64_t v) { return v & 0xffffffff; }, "or"},
        {993, 6, 0, [](uint64_t a, uint64_t b) { return a ^ b; }, [](uint64_t v) { return v & 0xffffffff; }, "xor"},
        // Narrow values: widened by their sign or with zeros first.
        {980, 0, 0,
         [](uint64_t a, uint64_t b) {
             // The byte was widened by its sign in input, so the comparison is done on signed
             // 32-bit numbers. Compared as unsigned, 0xffffff80 would be large and -128 would lose
             // against 1.
             return uint64_t(uint32_t(std::min(int32_t(uint32_t(a)), int32_t(uint32_t(b)))));
         },
         [](uint64_t v) { return uint64_t(uint32_t(int32_t(int8_t(v)))); }, "signed byte minimum"},
        {992, 1, 0, [](uint64_t a, uint64_t b) { return std::max(a, b); }, [](uint64_t v) { return v & 0xffff; },
         "unsigned short maximum"},
        // Floats: small integers, so every order of adding gives one sum.
        {975, 2, 0,
         [](uint64_t a, uint64_t b) {
             // The inputs are whole numbers from 0 to 16, so even 64 of them add up to at most
             // 1024. All partial sums are exact, and the order of the additions, which differs
             // between this loop and the expanded sequence, can't change the result.
             return uint64_t{
                 std::bit_cast<uint32_t>(std::bit_cast<float>(uint32_t(a)) + std::bit_cast<float>(uint32_t(b)))};
         },
         [](uint64_t v) { return v & 0xffffffff; }, "float add",
         [](uint64_t v) { return uint64_t{std::bit_cast<uint32_t>(static_cast<float>(v % 17))}; }},
        {975, 0, 0,
         [](uint64_t a, uint64_t b) {
             return uint64_t{std::bit_cast<uint32_t>(
                 std::fmin(std::bit_cast<float>(uint32_t(a)), std::bit_cast<float>(uint32_t(b))))};
         },
         [](uint64_t v) { return v & 0xffffffff; }, "float minimum",
         [](uint64_t v) { return uint64_t{std::bit_cast<uint32_t>(static_cast<float>(int(v % 1000) - 500) / 8)}; }},
        // Half precision, run in single precision where the half form is
        // missing and narrowed at the end.
        {974, 1, 0,
         [](uint64_t a, uint64_t b) {
             // The inputs are whole numbers from -150 to 149, which half precision holds exactly.
             // Going to single precision and back therefore loses nothing, and the bits can be
             // compared for equality.
             const float x = static_cast<float>(std::bit_cast<_Float16>(uint16_t(a)));
             const float y = static_cast<float>(std::bit_cast<_Float16>(uint16_t(b)));
             return uint64_t{std::bit_cast<uint16_t>(static_cast<_Float16>(std::fmax(x, y)))};
         },
         [](uint64_t v) { return v & 0xffff; }, "half maximum",
         [](uint64_t v) {
             return uint64_t{std::bit_cast<uint16_t>(static_cast<_Float16>(static_cast<float>(int(v % 300) - 150)))};
         }},
    };
    // All lanes; all but the first and last of each half; lanes 16 to 19 alone, which leaves the
    // upper half with nothing but identities; and lane 63 alone. The last two fail if an empty
    // half contributes anything other than the identity.
    for (uint64_t exec : {~0ull, 0x7ffffffe7ffffffeull, 0x00000000000f0000ull, 0x8000000000000000ull}) {
        for (const auto& c : cases) {
            WaveShader s(c.opcode, c.kind);
            if (c.native) s.target.native.insert(c.native);
            // Taken before the run, since the wave instruction is replaced while its destination
            // operand lives on.
            SCOperand* result = s.wave->GetDst(0);
            SCExpanderPostWaveCF stage(s.h.compiler());
            ASSERT_TRUE(stage.Run()) << c.what;
            ASSERT_EQ(s.h.cfg().Verify(), "") << c.what;
            auto w = std::make_unique<SCWaveEvaluator>();
            std::mt19937_64 rng(c.opcode * 8 + c.kind);
            uint64_t expected = 0;
            bool first = true;
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                // Inactive lanes get a random value as well. It is left out of the expected
                // result, so any leak from such a lane into the reduction is noticed.
                const uint64_t raw = c.make(rng());
                w->Lane(l).SetRegister(0, raw);
                if (!((exec >> l) & 1u)) continue;
                // The first live lane starts the total, so the reference needs no identity and
                // can't share a wrong one with the stage.
                expected = first ? c.input(raw) : c.combine(expected, c.input(raw));
                first = false;
            }
            ASSERT_TRUE(w->Run(s.h.cfg(), exec)) << c.what << ": " << w->Error() << "\n" << DumpIR(s.h.cfg());
            // All lanes are compared, inactive ones included, because the result is written to a
            // scalar register. Only the low dword counts for these sizes.
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l)
                EXPECT_EQ(w->Lane(l).Value(result) & 0xffffffff, expected)
                    << c.what << " lane " << l << std::hex << " exec " << exec;
            // Whatever follows the reduction depends on this: had the lane mask stayed all ones,
            // later instructions would write lanes that are meant to be off.
            EXPECT_EQ(w->Mask(stage.entryExecOperand), exec) << c.what;
        }
    }
}

// The sequence of a four-byte integer reduction: the exchanges, the lane
// mask back, then the two halves' totals joined on the scalar unit.
TEST(PostWaveCF, IntegerReductionSequence) {
    WaveShader s(993, 0);
    SCExpanderPostWaveCF stage(s.h.compiler());
    ASSERT_TRUE(stage.Run());
    // After the preparation, five rounds fetch a partner lane's value into k41:1 with op126 and
    // combine it into k41:0. Each round doubles the lanes covered, from 2 to 32, so all lanes of a
    // half then hold its total. Since every lane was on, lanes 31 and 63 hold the totals even if
    // they are inactive at entry. Once the mask is restored, op923 reads these two and op440
    // combines them.
    EXPECT_EQ(DumpIR(s.h.cfg()), "B0:\n"
                                 "  exec = op320\n"
                                 "  k41:0 = op824 v0\n"
                                 "  st0, exec = op466 #0x0, exec\n"
                                 "  k41:0 = op824 #0xffffffff, k41:0\n"
                                 "  exec = op455 #0x0, #0x0\n"
                                 "  k41:1 = op126 k41:0\n"
                                 "  k41:0 = op813 k41:1, k41:0\n"
                                 "  k41:1 = op126 k41:0\n"
                                 "  k41:0 = op813 k41:1, k41:0\n"
                                 "  k41:1 = op126 k41:0\n"
                                 "  k41:0 = op813 k41:1, k41:0\n"
                                 "  k41:1 = op126 k41:0\n"
                                 "  k41:0 = op813 k41:1, k41:0\n"
                                 "  k41:1 = op126 k41:0\n"
                                 "  k41:0 = op813 k41:1, k41:0\n"
                                 "  exec = op448 st0\n"
                                 "  st1 = op923 k41:0, #0x1f\n"
                                 "  st2 = op923 k41:0, #0x3f\n"
                                 "  t0 = op440 st1, st2\n");
    // The exchanges' partners: lane distances 1, 2, 4, 8 and 16 inside
    // each half of the wave.
    uint32_t patterns[5] = {};
    int n = 0;
    for (SCInst* inst = s.block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        if (auto* ds = dynamic_cast<SCInstDataShare*>(inst); ds != nullptr && n < 5) patterns[n++] = ds->offset0;
    EXPECT_EQ(n, 5);
    // The numbers are 1024 times the lane distance plus 31: distance 1 gives 1055, distance 2
    // gives 2079 and distance 16 gives 16415.
    EXPECT_EQ(std::vector<uint32_t>(patterns, patterns + 5), (std::vector<uint32_t>{1055, 2079, 4127, 8223, 16415}));
}

// The scans up to four bytes, exclusive and inclusive, over waves with
// lanes left out of both halves: every live lane gets the combination of the
// live lanes below it (and its own value, inclusive), the identity where
// there are none, and the lane mask is the old one afterwards.
TEST(PostWaveCF, ScansGiveEachLaneItsPrefix) {
    using Combine = uint64_t (*)(uint64_t, uint64_t);
    // Unlike the reductions, a scan shows its identity in the result, so each row states it: an
    // exclusive scan returns it to the first live lane.
    const struct {
        uint32_t opcode, kind;
        Combine combine;
        uint64_t identity;
        // How the scan sees a lane's register, and what the register holds.
        uint64_t (*input)(uint64_t);
        uint64_t (*make)(uint64_t);
        const char* what;
    } cases[] = {
        {985, 2, [](uint64_t a, uint64_t b) { return (a + b) & 0xffffffff; }, 0,
         [](uint64_t v) { return v & 0xffffffff; }, [](uint64_t v) { return v; }, "add"},
        {989, 0, [](uint64_t a, uint64_t b) { return std::min(a, b); }, 0xffffffff,
         [](uint64_t v) { return v & 0xffffffff; }, [](uint64_t v) { return v; }, "unsigned minimum"},
        {987, 1,
         [](uint64_t a, uint64_t b) {
             // The identity in this row, 0xffffff80, is -128 widened by its sign. It is the
             // smallest signed byte, so it never wins against a real value.
             return uint64_t(uint32_t(std::max(int32_t(uint32_t(a)), int32_t(uint32_t(b)))));
         },
         0xffffff80, [](uint64_t v) { return uint64_t(uint32_t(int32_t(int8_t(v)))); }, [](uint64_t v) { return v; },
         "signed byte maximum"},
        {989, 6, [](uint64_t a, uint64_t b) { return a ^ b; }, 0, [](uint64_t v) { return v & 0xffffffff; },
         [](uint64_t v) { return v; }, "xor"},
        {982, 2,
         [](uint64_t a, uint64_t b) {
             // Whole numbers from 0 to 8 keep the prefix sums at 512 or less, hence exact in
             // whatever order the sequence adds.
             return uint64_t{
                 std::bit_cast<uint32_t>(std::bit_cast<float>(uint32_t(a)) + std::bit_cast<float>(uint32_t(b)))};
         },
         0, [](uint64_t v) { return v & 0xffffffff; },
         [](uint64_t v) { return uint64_t{std::bit_cast<uint32_t>(static_cast<float>(v % 9))}; }, "float add"},
        // Its identity (+infinity) has no inline encoding: moved first.
        {982, 0,
         [](uint64_t a, uint64_t b) {
             return uint64_t{std::bit_cast<uint32_t>(
                 std::fmin(std::bit_cast<float>(uint32_t(a)), std::bit_cast<float>(uint32_t(b))))};
         },
         0x7f800000, [](uint64_t v) { return v & 0xffffffff; },
         [](uint64_t v) { return uint64_t{std::bit_cast<uint32_t>(static_cast<float>(int(v % 100) - 50))}; },
         "float minimum"},
        // Half precision in single precision, narrowed at the end.
        {981, 2,
         [](uint64_t a, uint64_t b) {
             // Inputs are 0 to 3, so a full wave adds up to no more than 192, which half precision
             // still holds exactly.
             const float x = static_cast<float>(std::bit_cast<_Float16>(uint16_t(a)));
             const float y = static_cast<float>(std::bit_cast<_Float16>(uint16_t(b)));
             return uint64_t{std::bit_cast<uint16_t>(static_cast<_Float16>(x + y))};
         },
         0, [](uint64_t v) { return v & 0xffff; },
         [](uint64_t v) { return uint64_t{std::bit_cast<uint16_t>(static_cast<_Float16>(static_cast<float>(v % 4)))}; },
         "half add"},
    };
    // The third mask has the live lanes 0, 16 to 19 and 32. Lane 32 has to receive the total of
    // the lower half, so it tests the step across the halves. With the last mask only lane 63 is
    // live, and its exclusive result is the bare identity.
    for (uint64_t exec : {~0ull, 0x7ffffffe7ffffffeull, 0x00000001000f0001ull, 0x8000000000000000ull}) {
        for (const auto& c : cases) {
            for (uint8_t inclusive : {0, 1}) {
                WaveShader s(c.opcode, c.kind);
                // The flag belongs to the scan class and has to be set before the stage runs. The
                // cast needs no check because the opcodes of this table are all scans.
                static_cast<SCInstVectorWaveScan*>(s.wave)->inclusive = inclusive;
                SCOperand* result = s.wave->GetDst(0);
                SCExpanderPostWaveCF stage(s.h.compiler());
                ASSERT_TRUE(stage.Run()) << c.what;
                ASSERT_EQ(s.h.cfg().Verify(), "") << c.what;
                auto w = std::make_unique<SCWaveEvaluator>();
                std::mt19937_64 rng(c.opcode * 8 + c.kind);
                uint64_t prefix = c.identity, expected[SCWaveEvaluator::kLanes] = {};
                for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                    const uint64_t raw = c.make(rng());
                    w->Lane(l).SetRegister(0, raw);
                    if (!((exec >> l) & 1u)) continue;
                    const uint64_t with = c.combine(prefix, c.input(raw));
                    // The prefix is taken before this lane's value for an exclusive scan and after
                    // it for an inclusive one. The running prefix moves on in both cases, but only
                    // on live lanes, so an inactive lane leaves no gap and adds nothing.
                    expected[l] = inclusive ? with : prefix;
                    prefix = with;
                }
                ASSERT_TRUE(w->Run(s.h.cfg(), exec)) << c.what << ": " << w->Error() << "\n" << DumpIR(s.h.cfg());
                for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                    // A scan's result is a vector register, and with the old mask back an inactive
                    // lane has no result to check.
                    if (!((exec >> l) & 1u)) continue;
                    EXPECT_EQ(w->Lane(l).Value(result) & 0xffffffff, expected[l])
                        << c.what << (inclusive ? " inclusive" : " exclusive") << " lane " << l << std::hex << " exec "
                        << exec;
                }
                EXPECT_EQ(w->Mask(stage.entryExecOperand), exec) << c.what;
            }
        }
    }
}

// The small case: four live lanes holding 1, 2, 3, 4.
TEST(PostWaveCF, AddScanOfFourLanes) {
    // Exclusive, the lanes get 0, 0+1, 1+2 and 3+3, that is 0, 1, 3, 6. Inclusive, each adds its
    // own value too, giving 1, 3, 6, 10.
    for (uint8_t inclusive : {0, 1}) {
        WaveShader s(985, 2);
        static_cast<SCInstVectorWaveScan*>(s.wave)->inclusive = inclusive;
        SCOperand* result = s.wave->GetDst(0);
        ASSERT_TRUE(SCExpanderPostWaveCF(s.h.compiler()).Run());
        auto w = std::make_unique<SCWaveEvaluator>();
        // The other sixty lanes hold 5 to 64 but are off under the mask 0xf, so none of these may
        // show up in the four results.
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) w->Lane(l).SetRegister(0, l + 1);
        ASSERT_TRUE(w->Run(s.h.cfg(), 0xf)) << w->Error();
        const uint64_t want[2][4] = {{0, 1, 3, 6}, {1, 3, 6, 10}};
        for (int l = 0; l < 4; ++l) EXPECT_EQ(w->Lane(l).Value(result), want[inclusive][l]) << int(inclusive) << l;
    }
}

// Registers hold bit patterns, so the double tests convert on the way in and out with D and Dbl
// instead of converting numerically.
double D(uint64_t v) { return std::bit_cast<double>(v); }
uint64_t Dbl(double v) { return std::bit_cast<uint64_t>(v); }
// Gives whole numbers from -100 to 99. Over 64 lanes their sum stays within 6400 in size, so it is
// exact in any order.
uint64_t SmallDouble(uint64_t v) { return Dbl(static_cast<double>(static_cast<int>(v % 200) - 100)); }
// Products of 64 powers of two stay exact.
uint64_t PowerOfTwo(uint64_t v) { return Dbl(std::ldexp(v % 2 ? -1.0 : 1.0, static_cast<int>(v % 15) - 7)); }

// The eight-byte reductions: each dword through the exchanges (the add's
// high dwords with the low dwords' carries, the multiply's with the cross
// products), a 64-bit compare choosing whole pairs for the minimum and
// maximum; signed and unsigned orders differ on the sampled values.
TEST(PostWaveCF, EightByteReductions) {
    using Combine = uint64_t (*)(uint64_t, uint64_t);
    // A row with native 545 takes the carry-less add where one is enough; the rows with 0 use the
    // carry-out form instead, and both must agree with the same reference. Rows without a make
    // function use the full random 64 bits.
    const struct {
        uint32_t opcode, kind, native;
        Combine combine;
        const char* what;
        // What a lane's register holds, from a random number.
        uint64_t (*make)(uint64_t) = [](uint64_t v) { return v; };
    } cases[] = {
        {994, 4, 0, [](uint64_t a, uint64_t b) { return a & b; }, "and"},
        {979, 5, 0, [](uint64_t a, uint64_t b) { return a | b; }, "or"},
        {994, 6, 0, [](uint64_t a, uint64_t b) { return a ^ b; }, "xor"},
        {979, 2, 545, [](uint64_t a, uint64_t b) { return a + b; }, "add"},
        {994, 2, 0, [](uint64_t a, uint64_t b) { return a + b; }, "add with the carry-out form"},
        {979, 0, 0, [](uint64_t a, uint64_t b) { return uint64_t(std::min(int64_t(a), int64_t(b))); },
         "signed minimum"},
        {979, 1, 0, [](uint64_t a, uint64_t b) { return uint64_t(std::max(int64_t(a), int64_t(b))); },
         "signed maximum"},
        {994, 0, 0, [](uint64_t a, uint64_t b) { return std::min(a, b); }, "unsigned minimum"},
        {994, 1, 0, [](uint64_t a, uint64_t b) { return std::max(a, b); }, "unsigned maximum"},
        {979, 3, 545, [](uint64_t a, uint64_t b) { return a * b; }, "multiply"},
        {994, 3, 0, [](uint64_t a, uint64_t b) { return a * b; }, "multiply with the carry-out add"},
        // Doubles of small integers, so every order of adding gives one sum.
        {976, 2, 0, [](uint64_t a, uint64_t b) { return Dbl(D(a) + D(b)); }, "double add", SmallDouble},
        {976, 0, 0, [](uint64_t a, uint64_t b) { return Dbl(std::fmin(D(a), D(b))); }, "double minimum", SmallDouble},
        {976, 1, 0, [](uint64_t a, uint64_t b) { return Dbl(std::fmax(D(a), D(b))); }, "double maximum", SmallDouble},
        {976, 3, 0, [](uint64_t a, uint64_t b) { return Dbl(D(a) * D(b)); }, "double multiply", PowerOfTwo},
    };
    // The third mask has one live lane in each half, lanes 0 and 32, so the total comes from the
    // step that joins the halves. With the last mask the lower half has no live lane at all.
    for (uint64_t exec : {~0ull, 0x7ffffffe7ffffffeull, 0x0000000100000001ull, 0x8000000000000000ull}) {
        for (const auto& c : cases) {
            WaveShader s(c.opcode, c.kind);
            if (c.native) s.target.native.insert(c.native);
            SCOperand* result = s.wave->GetDst(0);
            SCExpanderPostWaveCF stage(s.h.compiler());
            ASSERT_TRUE(stage.Run()) << c.what;
            ASSERT_EQ(s.h.cfg().Verify(), "") << c.what;
            auto w = std::make_unique<SCWaveEvaluator>();
            std::mt19937_64 rng(c.opcode * 8 + c.kind);
            uint64_t expected = 0;
            bool first = true;
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                // Values near the top, so the adds carry between dwords.
                const uint64_t raw = c.make(rng() | (l % 2 ? 0xffffffffull : 0));
                // The register is set for inactive lanes as well, so a value that should have been
                // replaced by the identity would change the total.
                w->Lane(l).SetRegister(0, raw);
                if (!((exec >> l) & 1u)) continue;
                // As in the narrower test, the first live lane starts the total and the identity
                // stays out of the reference.
                expected = first ? raw : c.combine(expected, raw);
                first = false;
            }
            ASSERT_TRUE(w->Run(s.h.cfg(), exec)) << c.what << ": " << w->Error() << "\n" << DumpIR(s.h.cfg());
            // The result is the scalar's: every live lane's copy holds it.
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                if ((exec >> l) & 1u) {
                    EXPECT_EQ(w->Lane(l).Value(result), expected)
                        << c.what << " lane " << l << std::hex << " exec " << exec;
                }
            }
            // The 64-bit routines use more registers and, for minimum and maximum, a compare, but
            // the entry's mask must come back just the same.
            EXPECT_EQ(w->Mask(stage.entryExecOperand), exec) << c.what;
        }
    }
}

// The small cases: -1 and 1 give -1 signed and 1 unsigned; 0x100000000
// times 3 carries through the cross products.
TEST(PostWaveCF, EightByteMinimumOrderAndMultiplyCrossTerms) {
    // The minimum rows use the same two bit patterns with different orders. In the multiply row
    // the first factor's low dword is 0, so the low product is 0 and the 3 in the high dword comes
    // from a cross product alone.
    const struct {
        uint32_t opcode, kind;
        uint64_t a, b, want;
    } cases[] = {
        {979, 0, ~0ull, 1, ~0ull},
        {994, 0, ~0ull, 1, 1},
        {994, 3, 0x100000000ull, 3, 0x300000000ull},
    };
    for (const auto& c : cases) {
        WaveShader s(c.opcode, c.kind);
        SCOperand* result = s.wave->GetDst(0);
        ASSERT_TRUE(SCExpanderPostWaveCF(s.h.compiler()).Run());
        auto w = std::make_unique<SCWaveEvaluator>();
        // Lane 5 lies in the lower and lane 40 in the upper half, so the two values first meet
        // when the halves are joined. The other lanes are off and take part only through the
        // identity they are filled with.
        w->Lane(5).SetRegister(0, c.a);
        w->Lane(40).SetRegister(0, c.b);
        ASSERT_TRUE(w->Run(s.h.cfg(), (1ull << 5) | (1ull << 40))) << w->Error();
        EXPECT_EQ(w->Lane(5).Value(result), c.want) << c.opcode << " kind " << c.kind;
    }
}

// The eight-byte scans, exclusive and inclusive: each live lane gets the
// combination of the live lanes below it (and its own).
TEST(PostWaveCF, EightByteScans) {
    using Combine = uint64_t (*)(uint64_t, uint64_t);
    // The identity is what the first live lane of an exclusive scan returns, so for these rows it
    // is a full 64-bit value: all ones for and, the largest signed number for the signed minimum,
    // negative infinity for the double maximum.
    const struct {
        uint32_t opcode, kind;
        Combine combine;
        uint64_t identity;
        const char* what;
        uint64_t (*make)(uint64_t) = nullptr;
    } cases[] = {
        {986, 2, [](uint64_t a, uint64_t b) { return a + b; }, 0, "add"},
        {990, 4, [](uint64_t a, uint64_t b) { return a & b; }, ~0ull, "and"},
        {990, 5, [](uint64_t a, uint64_t b) { return a | b; }, 0, "or"},
        {986, 6, [](uint64_t a, uint64_t b) { return a ^ b; }, 0, "xor"},
        {986, 0, [](uint64_t a, uint64_t b) { return uint64_t(std::min(int64_t(a), int64_t(b))); },
         0x7fffffffffffffffull, "signed minimum"},
        {990, 1, [](uint64_t a, uint64_t b) { return std::max(a, b); }, 0, "unsigned maximum"},
        {986, 3, [](uint64_t a, uint64_t b) { return a * b; }, 1, "multiply"},
        {983, 2, [](uint64_t a, uint64_t b) { return Dbl(D(a) + D(b)); }, 0, "double add", SmallDouble},
        {983, 1, [](uint64_t a, uint64_t b) { return Dbl(std::fmax(D(a), D(b))); }, 0xfff0000000000000ull,
         "double maximum", SmallDouble},
    };
    for (uint64_t exec : {~0ull, 0x7ffffffe7ffffffeull, 0x00000001000f0001ull}) {
        for (const auto& c : cases) {
            for (uint8_t inclusive : {0, 1}) {
                WaveShader s(c.opcode, c.kind);
                // Has to be set before the run, as the stage emits a different sequence for the
                // two forms.
                static_cast<SCInstVectorWaveScan*>(s.wave)->inclusive = inclusive;
                SCOperand* result = s.wave->GetDst(0);
                SCExpanderPostWaveCF stage(s.h.compiler());
                ASSERT_TRUE(stage.Run()) << c.what;
                ASSERT_EQ(s.h.cfg().Verify(), "") << c.what;
                auto w = std::make_unique<SCWaveEvaluator>();
                std::mt19937_64 rng(c.opcode * 8 + c.kind);
                uint64_t prefix = c.identity, expected[SCWaveEvaluator::kLanes] = {};
                for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                    // Sparse bits keep and and or from settling at once;
                    // low dwords near the top make the adds carry.
                    uint64_t raw = (rng() & rng()) | (l % 3 ? 0 : 0xfffffff0ull);
                    // The value above has about a quarter of its bits set, so an or fills up
                    // slowly. For an and, the complement is needed: mostly ones, so that the
                    // prefix doesn't fall to zero after a few lanes.
                    if (c.kind == 4) raw = ~raw;
                    // Products of small odd numbers, doubles of small integers.
                    if (c.kind == 3) raw = (raw % 5) * 2 + 1;
                    // The multiply row has by now been reduced to 1, 3, 5, 7 or 9. Odd factors
                    // keep a 64-bit product odd, so it can overflow but never collapse to zero,
                    // where later mistakes would be hidden.
                    if (c.make) raw = c.make(raw);
                    w->Lane(l).SetRegister(0, raw);
                    if (!((exec >> l) & 1u)) continue;
                    const uint64_t with = c.combine(prefix, raw);
                    // Same rule as in the narrower scans: the exclusive result is the prefix
                    // before this lane, the inclusive one contains it, and lanes that are off were
                    // skipped above.
                    expected[l] = inclusive ? with : prefix;
                    prefix = with;
                }
                ASSERT_TRUE(w->Run(s.h.cfg(), exec)) << c.what << ": " << w->Error();
                for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                    // Only live lanes have a result of their own, in both dwords of the 8-byte
                    // destination.
                    if ((exec >> l) & 1u) {
                        EXPECT_EQ(w->Lane(l).Value(result), expected[l])
                            << c.what << (inclusive ? " inclusive" : " exclusive") << " lane " << l << std::hex
                            << " exec " << exec;
                    }
                }
                EXPECT_EQ(w->Mask(stage.entryExecOperand), exec) << c.what;
            }
        }
    }
}

// The lane-active test: each live lane learns whether the lane its value
// names is active, on generations with either 64-bit shift.
TEST(PostWaveCF, LaneActiveTestReadsTheNamedLanesBit) {
    for (bool valueFirstShift : {true, false}) {
        for (uint64_t exec : {~0ull, 0x7ffffffe7ffffffeull, 0x8000000000000001ull}) {
            IRTestHarness h;
            StageTestTarget& target = UseTestTarget(h);
            // The listing has to contain op742 when the value-first shift exists and op738, the
            // count-first one, when it doesn't. The check after the run looks for the right name.
            if (valueFirstShift) target.native.insert(742);
            SCBlock* b = h.Graph(1, {})[0];
            h.Add(b, h.Def(320, OPERAND_EXEC, 8));
            // The result is a lane mask, one bit per lane in a single 8-byte scalar, and not a
            // value in a vector register. It is therefore read with Mask and not lane by lane.
            SCInst* test = h.Add(b, h.Def(303, OPERAND_LANE_MASK_TEMP, 8));
            test->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
            SCOperand* result = test->GetDst(0);
            SCExpanderPostWaveCF stage(h.compiler());
            ASSERT_TRUE(stage.Run());
            ASSERT_EQ(h.cfg().Verify(), "");
            auto w = std::make_unique<SCWaveEvaluator>();
            uint64_t expected = 0;
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
                // Since 7 is odd, the 64 lanes name 64 different lanes, so all bits of the mask
                // get tested. Lane 0 names 3, lane 1 names 10 and lane 27 names 0.
                const int named = (l * 7 + 3) % 64;
                w->Lane(l).SetRegister(0, static_cast<uint64_t>(named));
                // Two conditions have to hold: the asking lane is live and so is the one it names.
                // With only lanes 0 and 63 on, they name the inactive lanes 3 and 60, and the
                // whole result is 0. An inactive lane's own bit is 0 in any case.
                if (((exec >> l) & 1u) && ((exec >> named) & 1u)) expected |= 1ull << l;
            }
            ASSERT_TRUE(w->Run(h.cfg(), exec)) << w->Error() << "\n" << DumpIR(h.cfg());
            EXPECT_EQ(w->Mask(result), expected) << std::hex << exec;
            EXPECT_EQ(std::string(DumpIR(h.cfg())).find(valueFirstShift ? "op742" : "op738") == std::string::npos,
                      false);
        }
    }
}

// The active-lane count reaches every lane as the number of live lanes (of
// the lane mask too, when it has one), the rank as the live lanes below each
// lane, at both halves' edges.
TEST(PostWaveCF, LaneCountAndRankAreThoseOfTheLiveLanes) {
    // The two operations are tested in one shader: the count goes to a scalar register and the
    // rank to a vector one, so both sequences must be able to stand next to each other.
    constexpr uint32_t kCount = 265, kRank = 266;
    for (const bool masked : {false, true}) {
        for (uint64_t exec : {~0ull, 0x8000000000000001ull, 0x00000001ffffffffull, 0xf0f00000f0f0ull, 1ull}) {
            IRTestHarness h;
            UseTestTarget(h);
            SCBlock* b = h.Graph(1, {})[0];
            h.Add(b, h.Def(320, OPERAND_EXEC, 8));
            constexpr uint64_t kMask = 0x00ff00ffff00ff00ull;
            // The optional mask is defined ahead of its two readers. Without it their source stays
            // unset, which is the form that counts all live lanes.
            SCInst* mask = masked ? h.Add(b, h.Def(448, OPERAND_KIND_29, 8)) : nullptr;
            if (mask != nullptr) mask->SetSrcImmed64(0, kMask);
            SCInst* count = h.Add(b, h.Def(kCount, OPERAND_SCALAR_TEMP, 4));
            SCInst* rank = h.Add(b, h.Def(kRank, OPERAND_VECTOR_TEMP, 4));
            if (mask != nullptr) {
                count->SetSrcOperand(0, mask->GetDst(0));
                rank->SetSrcOperand(0, mask->GetDst(0));
            }
            // Kept before the run, as both instructions are replaced and only their destination
            // operands remain to be asked.
            const SCOperand* counted = count->GetDst(0);
            const SCOperand* ranked = rank->GetDst(0);
            SCExpanderPostWaveCF stage(h.compiler());
            ASSERT_TRUE(stage.Run());
            ASSERT_EQ(h.cfg().Verify(), "");
            auto w = std::make_unique<SCWaveEvaluator>();
            ASSERT_TRUE(w->Run(h.cfg(), exec)) << w->Error() << "\n" << DumpIR(h.cfg());
            // With the mask, a lane counts only if it is live and also set in kMask. With all
            // lanes on this leaves 32 lanes, and lane 40 has the rank 24: lanes 8 to 15, 24 to 31
            // and 32 to 39.
            const uint64_t live = masked ? exec & kMask : exec;
            // The count is scalar, so one live lane is enough to read it; the lowest one exists
            // because none of the masks is 0. With only lanes 0 and 63 on and no mask, the count
            // is 2 and lane 63 has the rank 1.
            EXPECT_EQ(w->Lane(__builtin_ctzll(exec)).Value(counted), static_cast<uint64_t>(__builtin_popcountll(live)))
                << std::hex << exec << " " << masked;
            // The rank is checked on all live lanes, also on those the mask leaves out: they
            // aren't counted themselves but still learn how many counted lanes lie below them.
            for (int l = 0; l < SCWaveEvaluator::kLanes; ++l)
                if ((exec >> l) & 1u)
                    EXPECT_EQ(w->Lane(l).Value(ranked),
                              static_cast<uint64_t>(__builtin_popcountll(live & ((1ull << l) - 1))))
                        << "lane " << l << std::hex << " exec " << exec << " " << masked;
        }
    }
}

} // namespace
