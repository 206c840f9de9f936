// Hull shaders on the front-end path: a fork or join phase of N instances
// over k threads of a patch is a loop of ceil(N / k) rounds (none for one
// round) with a guard for a partial last round; the threads meet at a
// barrier that fences the memory holding the patch where the phase changes.
#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"
#include "session/CompilerInterface.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kTypeOutputControlPoint = 101;
constexpr int32_t kTypePhaseInstance = 102;
constexpr int32_t kTypeDataShare = 85;
constexpr int32_t kTypeSystemInput = 34;

std::string HullProgram(const std::string& body) { return "il_hs_2_0\n" + body + "endmain\nend\n"; }

uint32_t ConstantOf(const IRInst* inst, int32_t n) {
    uint32_t value = 0xDEADBEEFu;
    EXPECT_TRUE(inst->ReadsConstant(n, inst->GetOperand(0)->component, &value));
    return value;
}

// The rounds and the guard by instance count and threads (the edges of the
// direct path's cases), each phase instance starting at the thread's
// output control point and stepping by k; the loop counter starts at
// n - 1 and the guard compares with N.
TEST(FrontEndHullPhases, PhasesRunTheirInstancesInRounds) {
    struct Case {
        const char* name;
        const char* body;
        const char* graph;
        int32_t counterStart; // -1: no loop
        int32_t guard; // N, or -1 without a guard
        int32_t step; // k, or -1 without a loop
    };
    const Case cases[] = {
        {"five instances over two threads: three rounds, the last guarded",
         "dcl_num_ocp 2\nhs_fork_phase 5\nmov r1, vOutputControlPointID\nendphase\n",
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,LoadConst) "
         "SIMPLE(MovFloat,MovFloat,MulInt24,MovFloat,MovFloat) "
         "LOOP_HEADER SIMPLE(SetGTInt) IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER SIMPLE(SetGTInt) "
         "IF_HEADER(Cmp1D) SIMPLE(MovFloat) IF_FOOTER "
         "SIMPLE(AddInt,AddInt) LOOP_FOOTER POST_LOOP_FOOTER SIMPLE(Fence) EXIT",
         2, 5, 2},
        {"four instances over two threads: two rounds, no guard",
         "dcl_num_ocp 2\nhs_fork_phase 4\nmov r1, vOutputControlPointID\nendphase\n",
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,LoadConst) "
         "SIMPLE(MovFloat,MovFloat,MulInt24,MovFloat,MovFloat) "
         "LOOP_HEADER SIMPLE(SetGTInt) IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER SIMPLE(MovFloat,AddInt,AddInt) "
         "LOOP_FOOTER POST_LOOP_FOOTER SIMPLE(Fence) EXIT",
         1, -1, 2},
        {"one instance over four threads: only the first thread runs it",
         "dcl_num_ocp 4\nhs_fork_phase 1\nmov r1, vOutputControlPointID\nendphase\n",
         "ENTRY(LoadConst,LoadConst,LoadConst) SIMPLE(MovFloat,MovFloat,MulInt24,MovFloat,SetGTInt) IF_HEADER(Cmp1D) "
         "SIMPLE(MovFloat) IF_FOOTER SIMPLE(Fence) EXIT",
         -1, 1, -1},
        {"no count is one instance", "hs_join_phase 0\nmov r1, vOutputControlPointID\nendphase\n",
         "ENTRY(LoadConst,LoadConst) SIMPLE(MovFloat,MovFloat,MulInt24,MovFloat,MovFloat,Fence) EXIT", -1, -1, -1},
        {"one thread runs every instance, unguarded",
         "dcl_num_ocp 1\nhs_join_phase 3\nmov r1, vOutputControlPointID\nendphase\n",
         "ENTRY(LoadConst,LoadConst,LoadConst,LoadConst,LoadConst) "
         "SIMPLE(MovFloat,MovFloat,MulInt24,MovFloat,MovFloat) "
         "LOOP_HEADER SIMPLE(SetGTInt) IF_HEADER(Cmp1D) SIMPLE BREAK SIMPLE IF_FOOTER SIMPLE(MovFloat,AddInt,AddInt) "
         "LOOP_FOOTER POST_LOOP_FOOTER SIMPLE(Fence) EXIT",
         2, -1, 1},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(HullProgram(c.body)), 0) << c.name;
        EXPECT_EQ(h.Describe(), c.graph) << c.name;
        std::vector<IRInst*> moves = InstructionsOf(h.cfg(), IrMovFloat);
        // The set-up's two zero values come first.
        ASSERT_GE(moves.size(), 3u) << c.name;
        for (int z = 0; z < 2; ++z) {
            EXPECT_EQ(ConstantOf(moves[z], 1), 0u) << c.name;
            EXPECT_EQ(WriteMaskLetters(moves[z]->GetOperand(0)->component), "wDDD") << c.name;
        }
        moves.erase(moves.begin(), moves.begin() + 2);
        // The first move starts the phase instance at the control point.
        EXPECT_EQ(moves[0]->GetOperand(0)->vreg->RegType(), kTypePhaseInstance) << c.name;
        EXPECT_EQ(moves[0]->GetOperand(1)->vreg->RegType(), kTypeOutputControlPoint) << c.name;
        const std::vector<IRInst*> tests = InstructionsOf(h.cfg(), IrSetGTInt);
        const std::vector<IRInst*> adds = InstructionsOf(h.cfg(), IrAddInt);
        if (c.counterStart >= 0) {
            ASSERT_GE(moves.size(), 2u) << c.name;
            EXPECT_EQ(ConstantOf(moves[1], 1), static_cast<uint32_t>(c.counterStart)) << c.name;
            ASSERT_EQ(adds.size(), 2u) << c.name;
            EXPECT_EQ(adds[0]->GetOperand(0)->vreg->RegType(), kTypePhaseInstance) << c.name;
            EXPECT_EQ(ConstantOf(adds[0], 2), static_cast<uint32_t>(c.step)) << c.name;
            EXPECT_EQ(adds[1]->GetOperand(0)->vreg, moves[1]->GetOperand(0)->vreg) << c.name;
            EXPECT_EQ(ConstantOf(adds[1], 2), 0xFFFFFFFFu) << c.name;
        } else {
            EXPECT_TRUE(adds.empty()) << c.name;
        }
        if (c.guard >= 0) {
            ASSERT_FALSE(tests.empty()) << c.name;
            const IRInst* guard = tests.back();
            EXPECT_EQ(ConstantOf(guard, 1), static_cast<uint32_t>(c.guard)) << c.name;
            EXPECT_EQ(guard->GetOperand(2)->vreg->RegType(), kTypePhaseInstance) << c.name;
        }
    }
}

// The first phase makes the patch's factor base: the patch (the first
// system input's y) times 4 bytes for each edge and inside factor of the
// declared domain, once for every phase after it; off-chip the set-up is
// refused.
TEST(FrontEndHullPhases, TheFirstPhaseSetsUpThePatchFactorBase) {
    struct Case {
        const char* domain;
        uint32_t bytes;
    };
    const Case cases[] = {
        {"dcl_ts_domain_id(0)\n", 8},
        {"dcl_ts_domain_id(1)\n", 16},
        {"dcl_ts_domain_id(2)\n", 24},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(HullProgram(std::string(c.domain) + "hs_fork_phase 1\nmov r1, r0\nendphase\n"
                                                                   "hs_join_phase 1\nmov r1, r0\nendphase\n")),
                  0)
            << c.domain;
        const std::vector<IRInst*> muls = InstructionsOf(h.cfg(), IrMulInt24);
        ASSERT_EQ(muls.size(), 1u) << c.domain;
        EXPECT_EQ(muls[0]->GetOperand(1)->vreg->RegType(), kTypeSystemInput) << c.domain;
        EXPECT_EQ(muls[0]->GetOperand(1)->component, 0x01010101u) << c.domain;
        EXPECT_EQ(ConstantOf(muls[0], 2), c.bytes) << c.domain;
    }
}

// The fence of a barrier block: the memories it orders, in operand order.
std::vector<int32_t> FencedMemories(const IRInst* fence) {
    std::vector<int32_t> types;
    for (int32_t n = 1; n <= fence->OperandCount(); ++n) types.push_back(fence->GetOperand(n)->vreg->RegType());
    return types;
}

// Off-chip the first phase makes the layout values first: the counter word
// after every patch's constants (constants' size x patches + layout 1's y),
// in the first mode a factor sum the group's first thread clears its word
// for before the group meets at a barrier; on the older families the
// factors start a word later. Where the phase changes, the patch's threads
// meet at a barrier fencing the memory the mode keeps the patch in.
TEST(FrontEndHullPhases, OffchipPhasesSetUpTheLayoutAndHandOverThroughTheBuffer) {
    struct Case {
        const char* name;
        uint32_t chip;
        uint32_t flags; // 8: the first off-chip mode, 0x1000: the second
        size_t clears; // data-share writes of the counter word
        std::vector<int32_t> handOver; // what the phase change's fence orders
        bool wordBefore;
    };
    constexpr int32_t kTypeOffchip = 77;
    const Case cases[] = {
        {"on-chip", 14, 0, 0, {kTypeDataShare}, false},
        {"first mode", 14, 8, 1, {kTypeDataShare, kTypeOffchip}, true},
        {"second mode", 14, 0x1000, 0, {kTypeOffchip}, true},
        {"newest family: always the second mode", 16, 0, 0, {kTypeOffchip}, false},
    };
    for (const Case& c : cases) {
        FrontEndHarness h(false, c.chip);
        CompileParams params{};
        params.flags = c.flags;
        ShaderInput input{};
        input.params = &params;
        h.compiler()->SetStageEntry(kStageHull, &input);
        ASSERT_EQ(h.BuildStage(HullProgram("dcl_num_ocp 2\nhs_fork_phase 2\nmov r1, r0\nendphase\n"
                                           "hs_join_phase 2\nmov r1, r0\nendphase\n")),
                  0)
            << c.name;
        const std::vector<IRInst*> counters = InstructionsOf(h.cfg(), IrMulAddUint24);
        EXPECT_EQ(counters.size(), c.flags || c.chip == 16 ? 1u : 0u) << c.name;
        if (!counters.empty()) EXPECT_EQ(counters[0]->GetOperand(3)->component, 0x01010101u) << c.name; // L1.y
        EXPECT_EQ(InstructionsOf(h.cfg(), IrLDSWrite).size(), c.clears) << c.name;
        // The factor base: the patch's factors, then the word before them.
        const std::vector<IRInst*> muls = InstructionsOf(h.cfg(), IrMulInt24);
        ASSERT_FALSE(muls.empty()) << c.name;
        const IRInst* base = muls.back();
        EXPECT_EQ(base->GetOperand(1)->vreg->RegType(), kTypeSystemInput) << c.name;
        size_t shifted = 0;
        for (const IRInst* add : InstructionsOf(h.cfg(), IrAddInt))
            if (add->GetOperand(1)->vreg == base->GetDstValue() && ConstantOf(add, 2) == 4u) ++shifted;
        EXPECT_EQ(shifted, c.wordBefore ? 1u : 0u) << c.name;
        // The first mode's clear meets at a barrier of its own, before the
        // phases' hand-over.
        std::vector<std::vector<int32_t>> fenced;
        for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block))
            if (block->IsSyncBarrier()) fenced.push_back(FencedMemories(block->FirstInstruction()));
        std::vector<std::vector<int32_t>> expected;
        if (c.clears) expected.push_back({kTypeDataShare});
        expected.push_back(c.handOver);
        EXPECT_EQ(fenced, expected) << c.name;
    }
}

// A barrier block (its fence ordering the data share) stands where a patch
// of more than one thread changes phase: after the control-point phase and
// between a fork and a join phase, not between two fork phases nor with one
// thread. Phases out of order or a phase outside a hull shader are refused.
TEST(FrontEndHullPhases, ThreadsMeetWhereThePhaseChanges) {
    struct Case {
        const char* body;
        size_t barriers;
    };
    const std::string phases = "hs_cp_phase\nmov o0, r0\nendphase\nhs_fork_phase 2\nmov r1, r0\nendphase\n"
                               "hs_fork_phase 2\nmov r1, r0\nendphase\nhs_join_phase 2\nmov r1, r0\nendphase\n";
    const Case cases[] = {
        {"dcl_num_ocp 2\n", 2},
        {"dcl_num_ocp 1\n", 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        ASSERT_EQ(h.BuildStage(HullProgram(c.body + phases)), 0) << c.body;
        size_t barriers = 0;
        for (Block* block = h.cfg()->FirstBlock(); block; block = h.cfg()->NextBlock(block)) {
            if (!block->IsSyncBarrier()) continue;
            ++barriers;
            const std::vector<IRInst*> fences = InstructionsOf(h.cfg(), IrFence);
            ASSERT_FALSE(fences.empty());
            EXPECT_EQ(fences[0]->GetOperand(1)->vreg->RegType(), kTypeDataShare);
            EXPECT_EQ(block->SuccessorCount(), 1u) << c.body;
        }
        EXPECT_EQ(barriers, c.barriers) << c.body;
    }
    const struct {
        const char* program;
        int32_t code;
    } refused[] = {
        {"il_hs_2_0\nhs_fork_phase 2\nhs_fork_phase 2\nendphase\nendmain\nend\n", CompilerBase::kErrorMalformedIL},
        {"il_hs_2_0\nendphase\nendmain\nend\n", CompilerBase::kErrorUnsupportedConstruct},
        {"il_hs_2_0\nhs_fork_phase 2\nendphase\nhs_cp_phase\nendphase\nendmain\nend\n",
         CompilerBase::kErrorMalformedIL},
        {"il_vs_2_0\nhs_fork_phase 2\nendphase\nendmain\nend\n", CompilerBase::kErrorMalformedIL},
    };
    for (const auto& r : refused) {
        FrontEndHarness h;
        EXPECT_EQ(h.BuildStage(r.program), r.code) << r.program;
    }
}

} // namespace
