#include "HybridBitSet.h"
#include "IRContext.h"
#include "RegAllocTestHarness.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCClassOperands.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"
#include "support/BitVector.h"
#include "SCInstScalarAlu.h"
#include "SCRegisterConflictTable.h"
#include "SCSaveExec.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t V = OPERAND_VECTOR_TEMP;
constexpr uint32_t S = OPERAND_SCALAR_TEMP;

class SCRegisterAllocatorTest : public ::testing::Test {
protected:
    RegAllocTestHarness t;
    SCInst* Op(SCBlock* b, SCInst* x, SCInst* y, uint32_t kind = V) {
        return t.Op(b, kind == S ? RegAllocTestHarness::kScalarOp : RegAllocTestHarness::kVectorOp, {x, y}, kind);
    }
};

TEST_F(SCRegisterAllocatorTest, StraightLineProgramReusesRegistersOfDeadValues) {
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* a = t.Const(b, 1);
    SCInst* c = t.Const(b, 2);
    SCInst* d = Op(b, a, c); // a and c die here
    SCInst* e = Op(b, d, d);
    t.Use(b, {e});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(t.info().numVgprs, 2u);
    EXPECT_EQ(t.info().numSgprs, 0u);
    EXPECT_EQ(d->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_VECTOR_REG));
    EXPECT_EQ(d->GetDst(0)->number, 0); // took the register of a, freed at its last use
}

// The main program's interface is made when the program has none and is
// marked as the main program's (kind 5); one that earlier passes made is
// kept and marked.
TEST(MainInterfaceTest, TheMainProgramHasAnInterfaceOfKindFive) {
    for (const bool given : {false, true}) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        t.Use(b, {t.Const(b, 1)});
        FuncRegion* main = t.cfg().FirstFunction();
        SCControlFlowConstruct* before = given ? t.cfg().NewControlFlowConstruct() : nullptr;
        if (given) before->kind = 3;
        main->construct = before;
        const auto r = t.Allocate();
        ASSERT_EQ(r.error, 0);
        ASSERT_NE(main->construct, nullptr);
        if (given) EXPECT_EQ(main->construct, before) << "kept";
        EXPECT_EQ(main->construct->kind, SCControlFlowConstruct::kMainProgramKind);
        EXPECT_EQ(t.cfg().constructs.Size(), 1u) << (given ? "none made beside it" : "made once");
    }
}

TEST_F(SCRegisterAllocatorTest, PressureSetsTheRegisterCount) {
    SCBlock* b = t.Graph(1, {})[0];
    std::vector<SCInst*> live;
    for (uint32_t i = 0; i < 40; ++i) live.push_back(t.Const(b, i));
    SCInst* sum = live[0];
    for (uint32_t i = 1; i < 40; ++i) sum = Op(b, sum, live[i]);
    t.Use(b, {sum});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(t.info().numVgprs, 40u);
}

TEST_F(SCRegisterAllocatorTest, CountsAreRaisedNeverLowered) {
    SCBlock* b = t.Graph(1, {})[0];
    t.Use(b, {Op(b, t.Const(b, 1), t.Const(b, 2))});
    t.info().numVgprs = 30;
    ASSERT_EQ(t.Allocate().error, 0);
    EXPECT_EQ(t.info().numVgprs, 30u);
    EXPECT_EQ(t.info().numSgprs, 0u);
}

TEST_F(SCRegisterAllocatorTest, WideScalarValuesAreAligned) {
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* lone = t.Const(b, 7, S);
    SCInst* pair = t.Combine(b, {t.Const(b, 1, S), t.Const(b, 2, S)}, S);
    SCInst* quad = t.Combine(b, {t.Const(b, 3, S), pair, t.Const(b, 4, S)}, S);
    t.Use(b, {lone, pair, quad});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(pair->GetDst(0)->number % 2, 0);
    EXPECT_EQ(quad->GetDst(0)->number % 4, 0);
}

TEST_F(SCRegisterAllocatorTest, DiamondJoinsThroughAPhi) {
    auto blocks = t.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    SCInst* x = t.Const(blocks[0], 5);
    SCInst* keep = t.Const(blocks[0], 6);
    SCInst* a = Op(blocks[1], x, x);
    SCInst* b = Op(blocks[2], x, keep);
    SCInst* phi = t.Phi(blocks[3], {a, b});
    t.Use(blocks[3], {phi, keep});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
}

// An undefined value defined at the entry and read at the end of the
// program, and by a phi of the join, holds no register in between: each
// read has a definition of its own right before it (the phi's at the end
// of its predecessor), so the program needs no more registers than its
// computed values, and the phi's undefined operand is never moved.
TEST(UndefinedValueTest, ReadsHaveDefinitionsOfTheirOwnAndAreNeverMoved) {
    struct Program {
        RegAllocTestHarness t;
        std::vector<SCBlock*> blocks;
        SCInst* undefined = nullptr;
        SCInst* phi = nullptr;
        SCInst* late = nullptr;
        Program() {
            blocks = t.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
            undefined = t.h.Add(blocks[0], t.h.Def(325, V, 4));
            SCInst* x = t.Const(blocks[0], 5);
            SCInst* a = t.Op(blocks[1], RegAllocTestHarness::kVectorOp, {x, x});
            phi = t.Phi(blocks[3], {a, undefined});
            SCInst* y = t.Op(blocks[3], RegAllocTestHarness::kVectorOp, {phi, x});
            late = t.Op(blocks[3], RegAllocTestHarness::kVectorOp, {y, undefined});
            t.Use(blocks[3], {late});
        }
    };
    {
        Program p;
        p.t.Numbered();
        for (SCInst* reader : {p.phi, p.late}) {
            // The undefined value is source 1 of both.
            const SCInst* own = reader->GetSrcOperand(1)->Definer();
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(own->opcode, 325u);
            EXPECT_NE(own, p.undefined);
            // Right before the reader, or at the end of the phi's predecessor.
            if (reader == p.phi)
                EXPECT_EQ(own->block, p.blocks[2]) << DumpIR(p.t.cfg());
            else
                EXPECT_EQ(own->NextInBlock(), reader) << DumpIR(p.t.cfg());
        }
    }
    Program p;
    const auto r = p.t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "") << DumpIR(p.t.cfg());
    // x lives to the join beside a or the phi, then y: two registers, none
    // kept for the undefined value (a third while x and the phi live).
    EXPECT_EQ(p.t.info().numVgprs, 2u) << DumpIR(p.t.cfg());
    // The path without a defined value moves nothing into the phi.
    for (SCInst* inst = p.blocks[2]->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        EXPECT_NE(inst->opcode, 824u) << DumpIR(p.t.cfg());
}

// After wave control flow a wave runs the then-arm and then the else-arm
// (each on its own lanes): a scalar value read only in the else-arm is live
// through the then-arm, whose scalar values must not take its register.
TEST_F(SCRegisterAllocatorTest, ScalarLiveIntoTheElseArmSurvivesTheThenArm) {
    for (bool lowered : {false, true}) {
        RegAllocTestHarness h;
        auto blocks = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        for (auto [from, to] : {std::pair{0, 1}, {0, 2}, {1, 2}, {2, 3}})
            SCBlock::AddAltSuccessor(blocks[from], blocks[to]);
        if (lowered) h.cfg().flagWord.set(SCCFG::kStateWaveLowered);
        SCInst* x = h.Const(blocks[0], 5, S);
        SCInst* y = h.Const(blocks[1], 6, S);
        h.Use(blocks[1], {y});
        h.Use(blocks[2], {x});
        const auto r = h.Allocate();
        ASSERT_EQ(r.error, 0);
        if (lowered)
            EXPECT_NE(x->GetDst(0)->number, y->GetDst(0)->number);
        else
            EXPECT_EQ(x->GetDst(0)->number, y->GetDst(0)->number) << "the graph alone lets them share";
    }
}

TEST_F(SCRegisterAllocatorTest, LoopWithExchangedPhisKeepsBothValues) {
    // header: p = phi(a, q), q = phi(b, p): the back edge exchanges them.
    auto blocks = t.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}});
    SCInst* a = t.Const(blocks[0], 1);
    SCInst* b = t.Const(blocks[0], 2);
    SCInst* p = t.Phi(blocks[1], {a, a});
    SCInst* q = t.Phi(blocks[1], {b, b});
    p->SetSrcOperand(1, q->GetDst(0));
    q->SetSrcOperand(1, p->GetDst(0));
    t.Use(blocks[2], {p, q});
    t.Use(blocks[3], {p, q});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
}

// A loop nothing leaves: the blocks after it (3, then the exit 4) are
// reached by no path but still encoded, so their values get registers as
// well, each read in the block that defines it or the one it falls into.
TEST_F(SCRegisterAllocatorTest, BlocksNoPathReachesGetRegisters) {
    auto blocks = t.Graph(5, {{0, 1}, {1, 2}, {2, 1}, {3, 4}});
    SCInst* a = t.Const(blocks[0], 1);
    SCInst* b = Op(blocks[2], a, a);
    t.Use(blocks[2], {b});
    SCInst* x = t.Const(blocks[3], 2);
    SCInst* y = Op(blocks[3], x, x);
    SCInst* z = Op(blocks[4], y, x);
    t.Use(blocks[4], {z});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    for (const SCInst* v : {a, b, x, y, z})
        EXPECT_EQ(v->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_VECTOR_REG)) << DumpInst(*v);
    EXPECT_NE(x->GetDst(0)->number, y->GetDst(0)->number) << "x is read after y is written";
}

// A loop's back-edge value is copied into its phi: the copy group offers it
// the phi's register, though a lower one is free, so no move is left at the
// latch. Without the group (option 13) the first fit takes the lower one.
TEST_F(SCRegisterAllocatorTest, BackEdgeValueTakesItsPhisRegister) {
    for (bool groups : {true, false}) {
        RegAllocTestHarness h;
        if (!groups) h.compiler().SetOption(13);
        auto blocks = h.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {1, 3}});
        SCInst* dead = h.Const(blocks[0], 1); // frees the lowest register before the loop
        SCInst* a = h.Const(blocks[0], 2);
        h.Use(blocks[0], {dead});
        SCInst* p = h.Phi(blocks[1], {a, a});
        SCInst* b = h.Op(blocks[2], RegAllocTestHarness::kVectorOp, {p, p});
        p->SetSrcOperand(1, b->GetDst(0));
        h.Use(blocks[3], {p});
        const auto r = h.Allocate();
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.fault, "");
        uint32_t latchMoves = 0;
        for (SCInst* inst = blocks[2]->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->opcode == 824 && (inst->flags & 0x40) == 0) ++latchMoves;
        if (groups) {
            EXPECT_EQ(b->GetDst(0)->number, p->GetDst(0)->number) << DumpIR(h.cfg());
            EXPECT_EQ(latchMoves, 0u) << DumpIR(h.cfg());
        } else {
            EXPECT_NE(b->GetDst(0)->number, p->GetDst(0)->number) << DumpIR(h.cfg());
            EXPECT_EQ(latchMoves, 1u) << DumpIR(h.cfg());
        }
    }
}

// The hint of a destination, by its constraint, after the phases up to the
// vector class's analyses.
TEST(DestinationHintTest, TiesPreferencesAndCopyGroups) {
    RegAllocTestHarness t;
    auto blocks = t.Graph(3, {{0, 1}, {1, 1}, {1, 2}});
    SCInst* a = t.Const(blocks[0], 1);
    SCInst* tiedToImmediate = t.Const(blocks[0], 2);
    SCInst* prefers = t.Op(blocks[0], RegAllocTestHarness::kVectorOp, {a, a});
    SCInst* p = t.Phi(blocks[1], {a, a});
    SCInst* back = t.Op(blocks[1], RegAllocTestHarness::kVectorOp, {p, p});
    p->SetSrcOperand(1, back->GetDst(0));
    t.Use(blocks[2], {p, tiedToImmediate, prefers});
    SCRegisterAllocator* ra = t.Analysed(kVectorClass);
    InstData(tiedToImmediate)->dstRecords[0].constraint = kConstraintTied;
    InstData(tiedToImmediate)->dstRecords[0].constraintValue = 0;
    InstData(prefers)->dstRecords[0].constraint = kConstraintSourceHint;
    InstData(prefers)->dstRecords[0].constraintValue = 1;

    SCRegisterHint h = ra->GetDestinationHint(tiedToImmediate, 0, true);
    EXPECT_FALSE(h.found) << "a tie to an immediate binds no register";
    EXPECT_TRUE(h.required);
    EXPECT_EQ(h.sourceSlot, 0);
    h = ra->GetDestinationHint(prefers, 0, true);
    EXPECT_TRUE(h.found && !h.required && !h.registerKnown) << "the preferred source has no register yet";
    EXPECT_FALSE(ra->GetDestinationHint(back, 0, true).found) << "nothing in its copy group has a register";
    auto& table = const_cast<ArenaVector<SCRegAssignment>&>(ra->AssignmentTable(kVectorClass));
    table[static_cast<uint32_t>(p->GetDst(0)->number)] = SCRegAssignment{0, 7, 0};
    h = ra->GetDestinationHint(back, 0, true);
    EXPECT_TRUE(h.found && !h.required && h.registerKnown) << "its phi has a register";
    EXPECT_EQ(h.reg, 7);
    table[static_cast<uint32_t>(a->GetDst(0)->number)] = SCRegAssignment{0, 3, 0};
    h = ra->GetDestinationHint(prefers, 0, true);
    EXPECT_TRUE(h.found && h.registerKnown);
    EXPECT_EQ(h.reg, 3);
}

// The mask save that enables every lane: a fresh scalar temporary of the
// asked size and the execution mask written, all lanes and the operand read;
// a second call appends behind what the instruction has.
TEST(SaveExecTest, SavesTheMaskIntoAFreshTemporaryAndEnablesAllLanes) {
    RegAllocTestHarness t;
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* value = t.Op(b, RegAllocTestHarness::kScalarOp, {}, S);
    const uint32_t next = t.compiler().RegisterCounter(S);
    SCInst* save = CreateSaveExecEnableAll(t.compiler(), 2, value->GetDst(0));
    ASSERT_NE(dynamic_cast<SCInstScalarOp1*>(save), nullptr);
    EXPECT_EQ(save->opcode, 469u);
    ASSERT_EQ(save->GetDstCount(), 2u);
    EXPECT_EQ(save->GetDst(0)->kind, S);
    EXPECT_EQ(save->GetDst(0)->number, static_cast<int32_t>(next));
    EXPECT_EQ(save->GetDst(0)->size, 8);
    EXPECT_EQ(save->GetDst(1)->kind, static_cast<uint32_t>(OPERAND_EXEC));
    EXPECT_EQ(save->GetDst(1)->number, 0);
    EXPECT_EQ(save->GetDst(1)->size, 8);
    ASSERT_EQ(save->SrcSlotCount(), 2u);
    EXPECT_TRUE(save->GetSrcOperand(0)->IsImmediate());
    EXPECT_EQ(save->GetSrcOperand(0)->payload, ~uint64_t{0});
    EXPECT_EQ(save->SrcSlotSize(0), 8u);
    EXPECT_EQ(save->GetSrcOperand(1), value->GetDst(0));
    EXPECT_EQ(t.compiler().RegisterCounter(S), next + 1);

    AddSaveExecOperands(t.compiler(), save, 1, value->GetDst(0));
    ASSERT_EQ(save->GetDstCount(), 4u);
    EXPECT_EQ(save->GetDst(2)->number, static_cast<int32_t>(next + 1));
    EXPECT_EQ(save->GetDst(2)->size, 4);
    EXPECT_EQ(save->GetDst(3)->kind, static_cast<uint32_t>(OPERAND_EXEC));
    EXPECT_EQ(save->SrcSlotCount(), 4u);
    EXPECT_EQ(save->GetSrcOperand(3), value->GetDst(0));
}

// The instruction data's own copy of a live set, and a last-use mark
// cleared dword by dword.
TEST(InstDataTest, LiveSetCopiesAndSingleLastUseMarks) {
    RegAllocTestHarness t;
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* a = t.Const(b, 1);
    SCInst* c = t.Op(b, RegAllocTestHarness::kVectorOp, {a, a});
    Arena* arena = t.compiler().GetArena(CompilerBase::kArenaMachineIR);
    SCInstRegAllocData* data = CreateInstRegAllocData(t.NewAllocator().RecordArena(), t.compiler(), c, true);
    for (const uint32_t universe : {100u, 1000u}) { // both forms of the set
        HybridBitSet live(universe, arena);
        for (uint32_t v : {0u, 3u, universe - 1}) live.Insert(v);
        data->SetLiveSet(live, arena);
        live.Insert(7);
        ASSERT_NE(data->liveAfter, nullptr);
        EXPECT_EQ(data->liveAfter->Universe(), universe);
        EXPECT_EQ(data->liveAfter->Count(), 3u);
        EXPECT_TRUE(data->liveAfter->Test(0) && data->liveAfter->Test(3) && data->liveAfter->Test(universe - 1));
        EXPECT_FALSE(data->liveAfter->Test(7)) << "a copy, not the set itself";
    }
    data->SetSourceDwordFlag(1, 0);
    data->SetSourceDwordFlag(1, 63);
    data->ClearSourceDwordFlag(1, 0);
    data->ClearSourceDwordFlag(9, 0); // a slot with no marks
    EXPECT_FALSE(data->TestSourceDwordFlag(1, 0));
    EXPECT_TRUE(data->TestSourceDwordFlag(1, 63));
    data->ClearSourceDwordFlag(1, 63);
    EXPECT_FALSE(data->TestSourceDwordFlag(1, 63));
}

// The allocator's records (the instructions' and blocks', its function's,
// its tables) are carved from an arena of its own, none from the
// instruction arena, which keeps the program to the end of the compile;
// they go with the allocator, and no block or instruction of the program
// points at one once it is gone. Generated programs of both classes, with
// the copies the allocator makes, plain and with move coalescing.
TEST(AllocatorRecordsTest, LieInTheAllocatorsArenaAndNoBlockOrInstructionKeepsOneAfterIt) {
    struct Case {
        bool scalar;
        bool coalesce;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            RegAllocTestHarness t;
            if (c.coalesce) t.compiler().SetOption(12);
            t.Generate(seed, 300, c.scalar ? 40 : 80, c.scalar, true);
            const Arena& instructions = ir::InstArena(t.compiler());
            uint32_t before = 0;
            for (SCBlock* b = t.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) before += b->InstCount();
            {
                SCRegisterAllocator ra(t.compiler(), &t.cfg());
                ASSERT_NO_THROW(ra.Run()) << seed;
                const Arena& records = ra.RecordArena();
                EXPECT_TRUE(records.Holds(ra.MainFunctionInfo())) << seed;
                EXPECT_TRUE(records.Holds(&ra.AssignmentTable(c.scalar ? kScalarClass : kVectorClass))) << seed;
                uint32_t blocks = 0, recorded = 0, after = 0, elsewhere = 0;
                auto place = [&](const void* record) {
                    elsewhere += !records.Holds(record) || instructions.Holds(record);
                };
                for (SCBlock* b = t.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) {
                    ++blocks;
                    place(b->passData);
                    for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
                        ++after;
                        if (inst->passData == nullptr) continue; // a move the expansion made
                        ++recorded;
                        place(inst->passData);
                    }
                }
                ASSERT_GT(blocks, 1u);
                EXPECT_EQ(elsewhere, 0u) << "records outside the allocator's arena, seed " << seed;
                EXPECT_GT(after, before) << "the allocator made no instruction: seed " << seed;
                EXPECT_GE(recorded, before) << seed;
            }
            uint32_t left = 0;
            for (SCBlock* b = t.cfg().FirstBlock(); b != nullptr; b = b->NextBlock()) {
                left += b->passData != nullptr;
                for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                    left += inst->passData != nullptr;
            }
            EXPECT_EQ(left, 0u) << "pointers left to the records gone, seed " << seed;
        }
    }
}

// An instruction the allocator gave a record, taken out of its block while
// a linked instruction still reads its value, would keep a pointer to the
// record past the allocator: debug builds stop at the allocator's end.
TEST(AllocatorRecordsTest, AReadDefinerOutsideTheBlocksStopsDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check of the records left is compiled into debug builds only";
#else
    auto run = [](bool unlink) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* one = t.Const(b, 1);
        SCInst* two = t.Const(b, 2);
        SCInst* sum = t.Op(b, RegAllocTestHarness::kVectorOp, {one, two});
        t.Use(b, {sum});
        SCRegisterAllocator ra(t.compiler(), &t.cfg());
        ra.Run();
        if (unlink) b->Unlink(sum);
    };
    run(false);
    EXPECT_DEATH(run(true), "still points at a register allocator record");
#endif
}

// A run the compile's error path cuts short (one more scalar live than the
// file holds, scalars may not spill) leaves its records behind as the
// error unwinds: the allocator given back on the way out still takes every
// block's and instruction's pointer to them.
TEST(AllocatorRecordsTest, ARunEndedByTheErrorPathLeavesNoPointerToItsRecords) {
    RegAllocTestHarness t;
    SCBlock* b = t.Graph(1, {})[0];
    std::vector<SCInst*> live;
    for (uint32_t i = 0; i < 105; ++i) {
        SCInst* k = t.Const(b, i, S);
        live.push_back(t.Op(b, RegAllocTestHarness::kScalarOp, {k, k}, S));
    }
    SCInst* sum = live[0];
    for (uint32_t i = 1; i < live.size(); ++i) sum = t.Op(b, RegAllocTestHarness::kScalarOp, {sum, live[i]}, S);
    t.Use(b, {sum});
    t.compiler().Control()->modeFlags =
        SCRegisterAllocator::kRestartFlagMotion | SCRegisterAllocator::kRestartFlagLowPressure;
    t.compiler().SetOption(122);
    bool unwound = false;
    uint32_t recorded = 0;
    try {
        SCRegisterAllocator ra(t.compiler(), &t.cfg());
        struct Count {
            const SCCFG& cfg;
            uint32_t& into;
            // Taken as the error unwinds, before the allocator goes.
            ~Count() {
                for (const SCBlock* x = cfg.FirstBlock(); x != nullptr; x = x->NextBlock())
                    for (const SCInst* inst = x->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                        into += inst->passData != nullptr;
            }
        } count{t.cfg(), recorded};
        ra.Run();
    } catch (const CompilerUnwind&) {
        unwound = true;
    }
    ASSERT_TRUE(unwound) << "the allocation did not end on the error path";
    EXPECT_EQ(t.compiler().ErrorCode(), SCRegisterAllocator::kErrorOutOfRegisters);
    EXPECT_GT(recorded, 0u) << "the run ended before it made its records";
    uint32_t left = 0;
    for (SCBlock* x = t.cfg().FirstBlock(); x != nullptr; x = x->NextBlock()) {
        left += x->passData != nullptr;
        for (SCInst* inst = x->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            left += inst->passData != nullptr;
    }
    EXPECT_EQ(left, 0u) << "pointers left to the records of a run cut short";
}

// What the constraint set-up records by opcode: sources the results must
// keep off, opcode ties and the hints of forms that write over a source.
TEST(ConstraintTest, LateSourcesTiesAndHintsByOpcode) {
    auto scalarDef = [](RegAllocTestHarness& t, SCBlock* b, uint32_t opcode, std::vector<SCInst*> srcs) {
        SCInst* inst = t.h.Add(b, t.h.Def(opcode, S, 4));
        for (uint32_t i = 0; i < srcs.size(); ++i) inst->SetSrcOperand(i, srcs[i]->GetDst(0));
        return inst;
    };
    {
        // A vector add with a scalar carry out: its scalar source stays its own.
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* x = t.Const(b, 1);
        SCInst* c = t.Const(b, 2, S);
        SCInst* add = t.Op(b, 540, {x, x});
        ASSERT_TRUE(add->IsVectorAlu());
        add->SetDst(1, S, static_cast<int32_t>(ir::NextRegNumber(t.compiler(), S)), 4);
        add->SetSrcOperand(2, c->GetDst(0));
        t.Use(b, {add});
        t.Numbered();
        EXPECT_FALSE(InstData(add)->TestSrcSlotFlag(0));
        EXPECT_FALSE(InstData(add)->TestSrcSlotFlag(1));
        EXPECT_TRUE(InstData(add)->TestSrcSlotFlag(2));
    }
    {
        // The division step keeps its quotient and remainder, not its divisor.
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* q = t.Const(b, 1, S);
        SCInst* r = t.Const(b, 2, S);
        SCInst* d = t.Const(b, 3, S);
        SCInst* step = scalarDef(t, b, 276, {q, r, d});
        t.Use(b, {step});
        t.Numbered();
        EXPECT_TRUE(InstData(step)->TestSrcSlotFlag(0));
        EXPECT_TRUE(InstData(step)->TestSrcSlotFlag(1));
        EXPECT_FALSE(InstData(step)->TestSrcSlotFlag(2));
    }
    for (const uint32_t chip : {IRTestHarness::kChipFamily1, IRTestHarness::kChipFamily7}) {
        // The multi-step 914 keeps its first three sources on the later
        // generations only.
        RegAllocTestHarness t(chip);
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* x = t.Const(b, 1);
        SCInst* y = t.Const(b, 2);
        SCInst* z = t.Const(b, 3);
        SCInst* step = t.Op(b, 914, {x, y});
        step->SetSrcOperand(2, z->GetDst(0));
        t.Use(b, {step});
        t.Numbered();
        const bool later = chip != IRTestHarness::kChipFamily1;
        for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(InstData(step)->TestSrcSlotFlag(s), later) << chip << " " << s;
    }
    for (bool flagged : {false, true}) {
        // The first interpolation step keeps its coordinate where the stage says so.
        RegAllocTestHarness t;
        if (flagged) t.info().descriptor->flags |= 1u << 11;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* i = t.Const(b, 1);
        SCInst* p1 = t.Op(b, 723, {i, i});
        t.Use(b, {p1});
        t.Numbered();
        EXPECT_EQ(InstData(p1)->TestSrcSlotFlag(1), flagged);
    }
    struct Hint {
        const char* what;
        uint32_t opcode;
        uint32_t literal; // source 1 of 329/452, source 2 of 386
        int32_t source; // the hinted source, -1 none
    };
    for (const Hint& c :
         {Hint{"scalar add of a short constant", 329, 100, 0}, Hint{"the last short constant", 329, 32767, 0},
          Hint{"the first long one", 329, 32768, -1}, Hint{"scalar multiply of a short constant", 452, 0xffff8000u, 0},
          Hint{"compare-select of a short constant", 386, 5, 3}}) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* v = t.Const(b, 1, S);
        SCInst* inst = scalarDef(t, b, c.opcode, {v, v, v, v});
        inst->SetSrcImmed(c.opcode == 386 ? 2 : 1, c.literal);
        if (c.opcode != 386) inst->RemoveSrc(3), inst->RemoveSrc(2);
        t.Use(b, {inst});
        t.Numbered();
        const SCDstAllocRecord& rec = InstData(inst)->dstRecords[0];
        if (c.source < 0) {
            EXPECT_NE(rec.constraint, kConstraintSourceHint) << c.what;
        } else {
            EXPECT_EQ(rec.constraint, kConstraintSourceHint) << c.what;
            EXPECT_EQ(rec.constraintValue, c.source) << c.what;
        }
    }
    {
        // A multiply-add prefers its addend's register; the second
        // interpolation step writes over its first step's result.
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* x = t.Const(b, 1);
        SCInst* mad = t.Op(b, 758, {x, x});
        mad->SetSrcOperand(2, x->GetDst(0));
        SCInst* p2 = t.Op(b, 725, {x, x});
        p2->SetSrcOperand(2, x->GetDst(0));
        p2->SetSrcOperand(3, mad->GetDst(0));
        t.Use(b, {p2, x});
        t.Numbered();
        EXPECT_EQ(InstData(mad)->dstRecords[0].constraint, kConstraintSourceHint);
        EXPECT_EQ(InstData(mad)->dstRecords[0].constraintValue, 2);
        EXPECT_EQ(InstData(p2)->dstRecords[0].constraint, kConstraintTied);
        EXPECT_EQ(InstData(p2)->dstRecords[0].constraintValue, 3);
    }
}

// Most blocks get their operand constraints while the preparation's walk is
// at them; the function's entry and exit and the blocks holding or reading
// a value bound for M0 only after the walk, once the walk has found whether any value of
// the program is bound for M0 at entry (here in the exit, after the reader).
// Each block is set up once: a tied instruction gets one copy in and one out.
TEST(ConstraintTest, EveryBlockIsSetUpOnceDuringOrAfterThePreparationsWalk) {
    RegAllocTestHarness t;
    const auto blocks = t.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    std::vector<SCInst*> tied;
    std::vector<uint32_t> before;
    for (SCBlock* b : blocks) {
        SCInst* x = t.Const(b, 1);
        SCInst* p2 = t.Op(b, 725, {x, x});
        p2->SetSrcOperand(2, x->GetDst(0));
        p2->SetSrcOperand(3, x->GetDst(0));
        t.Use(b, {p2, x});
        tied.push_back(p2);
    }
    SCInst* bound = t.h.Add(blocks[1], SCInst::Create(t.compiler(), 447));
    bound->SetDst(0, OPERAND_KIND_12, static_cast<int32_t>(t.compiler().RegisterCounter(12)++), 4);
    bound->SetSrcOperand(0, t.Const(blocks[1], 3, S)->GetDst(0));
    SCInst* m0Reader = t.h.Add(blocks[2], SCInst::Create(t.compiler(), RegAllocTestHarness::kSink));
    m0Reader->SetSrcOperand(0, bound->GetDst(0));
    SCInst* atEntry = t.h.Add(blocks[3], SCInst::Create(t.compiler(), 295));
    atEntry->SetDst(0, OPERAND_KIND_12, static_cast<int32_t>(t.compiler().RegisterCounter(12)++), 4);
    for (SCBlock* b : blocks) before.push_back(b->InstCount());
    t.Numbered();
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i]->InstCount(), before[i] + 2) << "block " << i;
        EXPECT_EQ(InstData(tied[i])->dstRecords[0].constraint, kConstraintTied) << "block " << i;
    }
    // The reader keeps the value it needs as a trailing source.
    ASSERT_EQ(m0Reader->SrcSlotCount(), 2u);
    EXPECT_EQ(m0Reader->GetSrcOperand(1), bound->GetSrcOperand(0));
}

// A data-parallel move that leaves lanes unwritten, or keeps the old value
// in lanes without a source, writes over that old value (source 4); one that
// writes every lane from a source need not.
TEST(ConstraintTest, DataParallelMovesKeepingLanesWriteOverTheOldValue) {
    struct Case {
        const char* what;
        uint32_t rowMask;
        uint8_t boundKeep;
        bool tied;
    };
    for (const Case& c : {Case{"every lane written", 15, 0, false}, Case{"a row left alone", 14, 0, true},
                          Case{"lanes without a source keep theirs", 15, 1, true}}) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* x = t.Const(b, 1);
        SCInst* old = t.Const(b, 2);
        auto* dpp = static_cast<SCInstVectorAluDPP*>(t.h.Add(b, t.h.Def(549, V, 4)));
        dpp->SetSrcOperand(0, x->GetDst(0));
        dpp->SetSrcImmed(1, 15);
        dpp->SetSrcImmed(2, c.rowMask);
        dpp->SetSrcImmed(3, 1);
        dpp->SetSrcOperand(4, old->GetDst(0));
        dpp->dppOpcode = 824;
        dpp->dppPattern = 2;
        dpp->dppBoundKeep = c.boundKeep;
        t.Use(b, {dpp, x, old});
        const auto r = t.Allocate();
        ASSERT_EQ(r.error, 0) << c.what;
        EXPECT_EQ(r.fault, "") << c.what;
        // The tie goes through a copy of the old value made for the result.
        const SCOperand* source = dpp->GetSrcOperand(4);
        EXPECT_EQ(source->number == dpp->GetDst(0)->number, c.tied) << c.what << "\n" << DumpIR(t.cfg());
    }
}

// An atomic that returns the old value into its data registers (the scalar
// memory form's source 3, the buffer form's source 2) has its result tied
// there; the data-share and global forms have a result register of their
// own. The data stays live after the atomic, so the tie goes through a copy.
TEST(ConstraintTest, ReturningAtomicsWriteOverTheirData) {
    struct Case {
        const char* what;
        uint32_t kind; // of the data and the result
        int32_t tiedSlot; // -1 none
        SCInst* (*make)(Arena&, MachineSession&, int32_t);
    };
    const Case cases[] = {
        {"scalar memory", S, 3,
         [](Arena& a, MachineSession& c, int32_t id) { return SCInstScalarMemAtomic::Create(a, c, 440, id); }},
        {"buffer", V, 2,
         [](Arena& a, MachineSession& c, int32_t id) { return SCInstUbufAtomic::Create(a, c, 510, id); }},
        {"data share", V, -1,
         [](Arena& a, MachineSession& c, int32_t id) { return SCInstDataShareAtomic::Create(a, c, 70, id); }},
        {"global", V, -1,
         [](Arena& a, MachineSession& c, int32_t id) { return SCInstGlobalAtomic::Create(a, c, 182, id); }},
    };
    for (const Case& c : cases) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* address = t.Const(b, 1, c.kind);
        SCInst* data = t.Const(b, 2, c.kind);
        SCInst* atomic =
            c.make(ir::InstArena(t.compiler()), t.compiler(), static_cast<int32_t>(ir::NextInstId(t.compiler())));
        atomic->SetDst(0, c.kind, static_cast<int32_t>(ir::NextRegNumber(t.compiler(), c.kind)), 4);
        const uint32_t dataSlot = c.tiedSlot >= 0 ? static_cast<uint32_t>(c.tiedSlot) : 2u;
        for (uint32_t slot = 0; slot <= dataSlot; ++slot)
            atomic->SetSrcOperand(slot, (slot == dataSlot ? data : address)->GetDst(0));
        t.h.Add(b, atomic);
        t.Use(b, {atomic, data, address});
        const auto r = t.Allocate();
        ASSERT_EQ(r.error, 0) << c.what;
        EXPECT_EQ(r.fault, "") << c.what << "\n" << DumpIR(t.cfg());
        const SCDstAllocRecord& rec = InstData(atomic)->dstRecords[0];
        EXPECT_EQ(rec.constraint == kConstraintTied, c.tiedSlot >= 0) << c.what;
        if (c.tiedSlot >= 0) {
            EXPECT_EQ(rec.constraintValue, c.tiedSlot) << c.what;
            EXPECT_EQ(atomic->GetDst(0)->number, atomic->GetSrcOperand(dataSlot)->number) << c.what;
            // The data read after the atomic is the value before it.
            EXPECT_NE(atomic->GetDst(0)->number, data->GetDst(0)->number) << c.what;
        }
    }
}

// A wide result tied to its data takes its register at the first level of a
// multi-level run (level 1 takes wide values) and keeps its tie when the
// run ends: the strategies then run a single level, and a tie lost there
// would let the atomic write a register other than its data's.
TEST(ConstraintTest, WideTiesOutliveAMultiLevelRun) {
    for (bool forcedMulti : {false, true}) {
        RegAllocTestHarness t;
        if (forcedMulti) t.compiler().SetOption(6);
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* address = t.Const(b, 1, V);
        SCInst* data = t.Combine(b, {t.Const(b, 2, V), t.Const(b, 3, V)}, V);
        SCInst* atomic = SCInstUbufAtomic::Create(ir::InstArena(t.compiler()), t.compiler(), 510,
                                                  static_cast<int32_t>(ir::NextInstId(t.compiler())));
        atomic->SetDst(0, V, static_cast<int32_t>(ir::NextRegNumber(t.compiler(), V)), 8);
        atomic->SetSrcOperand(0, address->GetDst(0));
        atomic->SetSrcOperand(1, address->GetDst(0));
        atomic->SetSrcOperand(2, data->GetDst(0));
        t.h.Add(b, atomic);
        t.Use(b, {atomic, address});
        const auto r = t.Allocate();
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.fault, "") << DumpIR(t.cfg());
        const SCDstAllocRecord& rec = InstData(atomic)->dstRecords[0];
        EXPECT_EQ(rec.constraint, kConstraintTied) << (forcedMulti ? "forced multi" : "default");
        EXPECT_EQ(rec.constraintValue, 2);
        EXPECT_EQ(atomic->GetDst(0)->number, atomic->GetSrcOperand(2)->number) << DumpIR(t.cfg());
    }
}

// Under move coalescing (option 12) a combine whose result can start where
// its first source is prefers that source's register: a copy of one whole
// value, a physical register completed by immediates, or a value moved out
// of a physical register (such as the copy every preloaded input gets). A
// combine of two computed values, or any combine without the option, gets
// no hint.
TEST(ConstraintTest, CombinesThatCanStartInPlacePreferTheirFirstSource) {
    enum First { kComputed, kPhysical, kMovedPhysical, kPreloaded };
    struct Case {
        const char* what;
        bool option;
        First first;
        bool immediateRest;
        bool hinted;
    };
    for (const Case& c : {Case{"physical register and an immediate", true, kPhysical, true, true},
                          Case{"physical register and a value", true, kPhysical, false, false},
                          Case{"move of a physical register and a value", true, kMovedPhysical, false, true},
                          Case{"preloaded input and a value", true, kPreloaded, false, true},
                          Case{"two computed values", true, kComputed, false, false},
                          Case{"without the option", false, kPhysical, true, false}}) {
        RegAllocTestHarness t;
        if (c.option)
            t.compiler().SetOption(12);
        else
            t.compiler().ClearOption(12);
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* other = t.Const(b, 7);
        SCOperand* physical = Reg(t.h, OPERAND_VECTOR_REG, 3, 4);
        SCOperand* first = nullptr;
        switch (c.first) {
        case kComputed: first = t.Const(b, 5)->GetDst(0); break;
        case kPhysical: first = physical; break;
        case kMovedPhysical: {
            SCInst* move = t.h.Add(b, t.h.Def(824, V, 4));
            move->SetSrcOperand(0, physical);
            first = move->GetDst(0);
            break;
        }
        case kPreloaded: {
            SCInst* input = t.h.Add(b, t.h.Def(320, OPERAND_VECTOR_REG, 4));
            input->GetDst(0)->number = 3;
            first = input->GetDst(0);
            break;
        }
        }
        SCInst* combine = t.h.Add(b, t.h.Def(307, V, 8));
        combine->SetSrcOperand(0, first);
        if (c.immediateRest)
            combine->SetSrcImmed(1, 0);
        else
            combine->SetSrcOperand(1, other->GetDst(0));
        t.Use(b, {combine, other});
        t.Numbered();
        const SCDstAllocRecord& rec = InstData(combine)->dstRecords[0];
        EXPECT_EQ(rec.constraint == kConstraintSourceHint, c.hinted) << c.what;
        if (c.hinted) {
            EXPECT_EQ(rec.constraintValue, 0) << c.what;
        }
    }
}

// Whether a combine can start in place reads the move defining its first
// source, which two things outside the combine's block rewrite: the move's
// own set-up when it writes part of its register (the tie makes a copy the
// result's definer), and the preparation of the move's block when it reads
// a physical register an undefined value writes (the read gets a definition
// of its own). The combine gets the answer it gets when every block is
// prepared first and set up in the block order's post order, whichever
// block the walk meets first: the tied move's combine, set up before the
// move, is hinted; the other is not, though its block is laid out before
// the move's.
TEST(ConstraintTest, ACombineOfAMoveSeesTheMoveAsThePostOrderSetUpDoes) {
    struct Case {
        const char* what;
        bool partialMove;
        bool hinted;
    };
    for (const Case& c : {Case{"a partial move in an earlier block", true, true},
                          Case{"a move of an undefined register laid out after", false, false}}) {
        RegAllocTestHarness t;
        t.compiler().SetOption(12);
        // Flow 0 -> 2 -> 1 -> 3 when the move's block is laid out after.
        const auto b = c.partialMove ? t.Graph(4, {{0, 1}, {1, 2}, {2, 3}}) : t.Graph(4, {{0, 2}, {2, 1}, {1, 3}});
        SCBlock* moveBlock = c.partialMove ? b[1] : b[2];
        SCBlock* combineBlock = c.partialMove ? b[2] : b[1];
        SCOperand* physical = Reg(t.h, OPERAND_VECTOR_REG, 3, 4);
        if (!c.partialMove) {
            SCInst* undefined = t.h.Add(b[0], t.h.Def(325, OPERAND_VECTOR_REG, 4));
            undefined->GetDst(0)->number = 3;
            physical = undefined->GetDst(0);
        }
        SCInst* move = t.h.Add(moveBlock, t.h.Def(824, V, 4));
        move->SetSrcOperand(0, physical);
        if (c.partialMove) {
            SCInst* old = t.Const(b[0], 7);
            move->flags &= ~SCInst::FlagsConstructed;
            move->SetSrcOperand(1, old->GetDst(0));
            ASSERT_EQ(move->GetPartialDstSrcIndex(), 1);
        }
        SCInst* combine = t.h.Add(combineBlock, t.h.Def(307, V, 8));
        combine->SetSrcOperand(0, move->GetDst(0));
        combine->SetSrcImmed(1, 0);
        t.Use(b[3], {combine});
        t.Numbered();
        EXPECT_EQ(InstData(move)->dstRecords[0].constraint == kConstraintTied, c.partialMove) << c.what;
        const SCDstAllocRecord& rec = InstData(combine)->dstRecords[0];
        EXPECT_EQ(rec.constraint == kConstraintSourceHint, c.hinted) << c.what;
        if (c.hinted) {
            EXPECT_EQ(rec.constraintValue, 0) << c.what;
        }
    }
}

// A combine that can start in place prefers its first source's register.
// A later write of that register while the combine's result still lives,
// in the same block or a later one, keeps the result off it; with nothing
// written there the result takes it.
TEST(ConstraintTest, ACombineKeepsOffItsSourceRegisterWhenALaterWriteWouldClobberIt) {
    enum Write { kNone, kSameBlock, kLaterBlock };
    for (const bool scalar : {true, false})
        for (const Write write : {kNone, kSameBlock, kLaterBlock}) {
            RegAllocTestHarness t;
            t.compiler().SetOption(12);
            std::vector<SCBlock*> b = t.Graph(3, {{0, 1}, {1, 2}});
            const uint32_t regKind = scalar ? OPERAND_SCALAR_REG : OPERAND_VECTOR_REG;
            SCInst* combine = t.h.Add(b[0], t.h.Def(307, scalar ? S : V, 8));
            combine->SetSrcOperand(0, Reg(t.h, regKind, 2, 4));
            combine->SetSrcImmed(1, 0);
            SCInst* fixed = nullptr;
            if (write != kNone) {
                fixed = t.h.Add(write == kSameBlock ? b[0] : b[1],
                                SCInst::Create(t.compiler(), scalar ? RegAllocTestHarness::kScalarOp
                                                                    : RegAllocTestHarness::kVectorOp));
                fixed->SetDst(0, regKind, 2, 8);
                fixed->SetSrcImmed(0, 0);
                fixed->SetSrcImmed(1, 0);
                t.Use(b[2], {combine, fixed});
            } else {
                t.Use(b[2], {combine});
            }
            const auto r = t.Allocate();
            const std::string what =
                std::string(scalar ? "scalar, " : "vector, ") + (write == kNone        ? "no write"
                                                                 : write == kSameBlock ? "same block"
                                                                                       : "later block");
            ASSERT_EQ(r.error, 0) << what;
            EXPECT_EQ(r.fault, "") << what;
            if (write == kNone)
                EXPECT_EQ(combine->GetDst(0)->number, 2) << what;
            else
                EXPECT_NE(combine->GetDst(0)->number, 2) << what;
        }
}

// An export packing halves without the one-instruction shift-and-or shifts
// the second of each pair into a spare register and ors the first in after:
// the spare registers keep off the first of each pair, though both die at
// the export. A generation with the shift-and-or needs no such care.
TEST(ConstraintTest, TwoStepHalfPacksKeepTheirSparesOffTheFirstOfEachPair) {
    for (const bool twoStep : {true, false}) {
        RegAllocTestHarness t(twoStep ? IRTestHarness::kChipFamily4 : IRTestHarness::kChipFamily7);
        ASSERT_EQ(ir::Target(t.compiler()).HasOpcode(743), !twoStep);
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* c[4];
        for (uint32_t i = 0; i < 4; ++i) c[i] = t.Const(b, i + 1);
        auto* exp = static_cast<SCInstExport*>(t.h.Add(b, SCInst::Create(t.compiler(), RegAllocTestHarness::kSink)));
        exp->SetDst(0, OPERAND_COLOR_EXPORT, 0, 16);
        for (uint32_t d = 1; d <= 3; ++d)
            exp->SetDst(d, V, static_cast<int32_t>(ir::NextRegNumber(t.compiler(), V)), 4);
        for (uint32_t i = 0; i < 4; ++i) {
            exp->SetSrcOperand(i, c[i]->GetDst(0));
            exp->channelEnable[i] = 1;
        }
        exp->halfSources = 1;
        const auto r = t.Allocate();
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.fault, "") << DumpIR(t.cfg());
        EXPECT_EQ(InstData(exp)->TestSrcSlotFlag(0), twoStep);
        EXPECT_FALSE(InstData(exp)->TestSrcSlotFlag(1));
        EXPECT_EQ(InstData(exp)->TestSrcSlotFlag(2), twoStep);
        if (!twoStep) continue;
        for (uint32_t d = 1; d <= 3; ++d)
            for (uint32_t s : {0u, 2u})
                EXPECT_NE(exp->GetDst(d)->number, exp->GetSrcOperand(s)->number) << DumpIR(t.cfg());
    }
}

// An export of halves may convert its sources in their registers, so it
// reads copies made for it: a value read after the export keeps its
// register intact, and a value that dies at the export shares its copy's
// register, the copy then being a move onto itself that emits nothing. The
// two halves of one register share one copy.
TEST(ConstraintTest, ExportOfHalvesReadsCopiesOfItsSources) {
    constexpr uint32_t kNotEmitted = 0x40;
    for (const bool readAfter : {false, true}) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* pair = t.Const(b, 0x3c003c00u);
        SCInst* other = t.Const(b, 0x40004000u);
        auto* exp = static_cast<SCInstExport*>(t.h.Add(b, SCInst::Create(t.compiler(), RegAllocTestHarness::kSink)));
        exp->SetDst(0, OPERAND_COLOR_EXPORT, 0, 16);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcOperandSub(c, (c < 2 ? pair : other)->GetDst(0), static_cast<int32_t>(2 * (c % 2)), 2,
                                  t.compiler(), 0);
            exp->channelEnable[c] = 1;
        }
        exp->halfSources = 1;
        if (readAfter) t.Use(b, {pair});
        const auto r = t.Allocate();
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.fault, "") << DumpIR(t.cfg());
        uint32_t copies = 0;
        uint32_t emitted = 0;
        for (SCInst* inst = pair->NextInBlock(); inst != exp; inst = inst->NextInBlock()) {
            if (inst == other) continue;
            ++copies;
            if ((inst->flags & kNotEmitted) == 0) ++emitted;
        }
        EXPECT_EQ(copies, 2u) << DumpIR(t.cfg());
        EXPECT_EQ(emitted, readAfter ? 1u : 0u) << DumpIR(t.cfg());
        EXPECT_EQ(exp->GetSrcOperand(0), exp->GetSrcOperand(1));
        if (readAfter) {
            EXPECT_NE(exp->GetSrcOperand(0)->number, pair->GetDst(0)->number) << DumpIR(t.cfg());
        }
    }
}

// The scalar source of a carry-out add dies there, yet the carry out never
// takes its register; the checker holds the allocation to that.
TEST_F(SCRegisterAllocatorTest, CarryOutKeepsOffTheScalarSourceItReads) {
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* x = t.Const(b, 1);
    SCInst* c = t.Const(b, 2, S);
    SCInst* add = t.Op(b, 540, {x, x});
    add->SetDst(1, S, static_cast<int32_t>(ir::NextRegNumber(t.compiler(), S)), 4);
    add->SetSrcOperand(2, c->GetDst(0));
    t.Use(b, {add});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    EXPECT_NE(add->GetDst(1)->number, add->GetSrcOperand(2)->number) << DumpIR(t.cfg());
}

// The same when the result is also written over a source (the tie makes the
// instruction's allocation data afresh).
TEST_F(SCRegisterAllocatorTest, CarryOutOfATiedResultKeepsOffTheScalarSource) {
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* x = t.Const(b, 1);
    SCInst* old = t.Const(b, 2);
    SCInst* c = t.Const(b, 3, S);
    // A data-parallel instruction keeping the old value of lanes without a
    // source, with a scalar result and a scalar source beside.
    auto* dpp = static_cast<SCInstVectorAluDPP*>(t.h.Add(b, t.h.Def(549, V, 4)));
    dpp->SetSrcOperand(0, x->GetDst(0));
    dpp->SetSrcImmed(1, 15);
    dpp->SetSrcImmed(2, 15);
    dpp->SetSrcImmed(3, 1);
    dpp->SetSrcOperand(4, old->GetDst(0));
    dpp->SetSrcOperand(5, c->GetDst(0));
    dpp->dppBoundKeep = 1;
    dpp->SetDst(1, S, static_cast<int32_t>(ir::NextRegNumber(t.compiler(), S)), 4);
    t.Use(b, {dpp, x});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "") << DumpIR(t.cfg());
    EXPECT_EQ(dpp->GetDst(0)->number, dpp->GetSrcOperand(4)->number) << DumpIR(t.cfg());
    EXPECT_NE(dpp->GetDst(1)->number, dpp->GetSrcOperand(5)->number) << DumpIR(t.cfg());
}

TEST_F(SCRegisterAllocatorTest, CriticalEdgeIntoAPhiGetsItsOwnBlock) {
    // Block 0 branches to 1 and straight to the join 2.
    auto blocks = t.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
    SCInst* x = t.Const(blocks[0], 1);
    SCInst* y = Op(blocks[1], x, x);
    SCInst* phi = t.Phi(blocks[2], {x, y}); // predecessors: block 0, then block 1
    t.Use(blocks[2], {phi, x});
    const uint32_t before = t.cfg().CountBlocks();
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "") << DumpIR(t.cfg());
    EXPECT_EQ(t.cfg().CountBlocks(), before + 1) << DumpIR(t.cfg());
}

TEST_F(SCRegisterAllocatorTest, PhysicalResultWithoutSourcesIsCopiedOut) {
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* preload = t.h.Add(b, SCInst::Create(t.compiler(), 824));
    preload->SetDst(0, OPERAND_VECTOR_REG, 0, 4);
    // v0 is written at entry; a later value must not be placed on v0 while
    // the preloaded value is still read through its copy.
    SCInst* other = t.Const(b, 3);
    SCInst* sum = Op(b, preload, other);
    t.Use(b, {sum, preload});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
}

TEST_F(SCRegisterAllocatorTest, PhysicalDefinitionExcludesValuesLiveAcrossIt) {
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* x = t.Const(b, 1);
    SCInst* y = t.Const(b, 2);
    // Writes v0 and v1 in the middle of the lives of x and y.
    SCInst* fixed = t.h.Add(b, SCInst::Create(t.compiler(), RegAllocTestHarness::kVectorOp));
    fixed->SetDst(0, OPERAND_VECTOR_REG, 0, 8);
    fixed->SetSrcImmed(0, 0);
    fixed->SetSrcImmed(1, 0);
    t.Use(b, {x, y});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    EXPECT_GE(x->GetDst(0)->number, 2);
    EXPECT_GE(y->GetDst(0)->number, 2);
}

// Values read outside their block are numbered first, in the order their
// first reader comes in reverse post order; block-local values and values
// nothing reads come after the counted ones.
TEST(NumberingTest, CrossBlockValuesFirstLocalValuesAfter) {
    RegAllocTestHarness t;
    auto blocks = t.Graph(2, {{0, 1}});
    SCInst* local = t.Const(blocks[0], 1);
    SCInst* unread = t.Const(blocks[0], 2);
    SCInst* later = t.Const(blocks[0], 3);
    SCInst* first = t.Const(blocks[0], 4);
    SCInst* use = t.Op(blocks[0], RegAllocTestHarness::kVectorOp, {local, local});
    t.Use(blocks[1], {first, later});
    t.Use(blocks[1], {use});
    SCRegisterAllocator* ra = t.Numbered();
    const SCFunctionRegInfo& info = *ra->MainFunctionInfo();
    EXPECT_EQ(info.numberCount[kVectorClass], 3u);
    EXPECT_EQ(first->GetDst(0)->number, 0);
    EXPECT_EQ(later->GetDst(0)->number, 1);
    EXPECT_EQ(use->GetDst(0)->number, 2);
    EXPECT_GE(local->GetDst(0)->number, 3);
    EXPECT_GE(unread->GetDst(0)->number, 3);
    EXPECT_EQ(info.nextNumber[kVectorClass], 5u);
}

// A 4-dword value whose readers read disjoint parts is split into one value
// per part; overlapping or whole readers keep it in one piece.
TEST(SplitPartiallyUsedValuesTest, SplitsOnlyDisjointParts) {
    struct Case {
        uint32_t firstSub, firstBytes, secondSub, secondBytes;
        size_t parts;
    };
    for (Case c : {Case{0, 8, 8, 8, 2}, Case{0, 8, 4, 8, 0}, Case{0, 16, 8, 8, 0}, Case{0, 4, 12, 4, 2}}) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* wide = t.Combine(b, {t.Const(b, 1), t.Const(b, 2), t.Const(b, 3), t.Const(b, 4)});
        SCInst* r1 = t.h.Add(b, SCInst::Create(t.compiler(), RegAllocTestHarness::kSink));
        r1->SetSrcOperandSub(0, wide->GetDst(0), static_cast<int32_t>(c.firstSub), static_cast<int32_t>(c.firstBytes),
                             t.compiler(), 0);
        SCInst* r2 = t.h.Add(b, SCInst::Create(t.compiler(), RegAllocTestHarness::kSink));
        r2->SetSrcOperandSub(0, wide->GetDst(0), static_cast<int32_t>(c.secondSub), static_cast<int32_t>(c.secondBytes),
                             t.compiler(), 0);
        AllocationChecker checker(t.cfg());
        SCRegisterAllocator* ra = t.Numbered();
        ra->currentClass = kVectorClass;
        const uint32_t before = b->InstCount();
        ra->SplitPartiallyUsedValues();
        EXPECT_EQ(b->InstCount() - before, c.parts) << c.firstSub << " " << c.secondSub;
        if (c.parts != 0) {
            EXPECT_NE(r1->GetSrcOperand(0), wide->GetDst(0));
            EXPECT_NE(r1->GetSrcOperand(0), r2->GetSrcOperand(0));
        }
        ra->AllocateFunctions();
        ra->ExpandCombines();
        ra->CleanupPass();
        ra->WriteRegisterCounts();
        EXPECT_EQ(checker.Check(t.info().numSgprs, t.info().numVgprs), "") << c.firstSub << " " << c.secondSub;
    }
}

// After the assignment a move of a register onto itself emits nothing,
// unless it changes the value on the way: a clamp (a saturated dot product
// ends in one), an output scale, or a source modifier.
TEST(CleanupPassTest, SelfMovesEmitNothingUnlessTheyChangeTheValue) {
    constexpr uint32_t kVectorMove = 824;
    constexpr uint32_t kNotEmitted = 0x40;
    struct Case {
        const char* what;
        void (*modify)(SCInstVectorAlu&);
        bool emitted;
    };
    const Case cases[] = {
        {"plain", [](SCInstVectorAlu&) {}, false},
        {"clamped", [](SCInstVectorAlu& m) { m.SetClamp(true); }, true},
        {"scaled", [](SCInstVectorAlu& m) { m.omod = 1; }, true},
        {"negated", [](SCInstVectorAlu& m) { m.negMask = 1; }, true},
        {"magnitude", [](SCInstVectorAlu& m) { m.absMask = 1; }, true},
    };
    for (const Case& c : cases) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* move = t.h.Add(b, SCInst::Create(t.compiler(), kVectorMove));
        move->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
        move->SetSrcOperand(0, move->GetDst(0));
        ASSERT_NE(move->AsVectorAlu(), nullptr);
        c.modify(*move->AsVectorAlu());
        t.NewAllocator().CleanupPass();
        EXPECT_EQ((move->flags & kNotEmitted) == 0, c.emitted) << c.what;
    }
}

// The pixel stage's 64-bit pair gets an aligned pair of scalar registers
// above every register the assignment used, and the count covers it.
TEST(Kind29PairTest, PixelStagePairIsAlignedAboveTheAssignment) {
    RegAllocTestHarness t;
    t.compiler().SetCurrentStage(1);
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* s0 = t.Const(b, 1, OPERAND_SCALAR_TEMP);
    SCInst* s1 = t.Const(b, 2, OPERAND_SCALAR_TEMP);
    SCInst* s2 = t.Const(b, 3, OPERAND_SCALAR_TEMP);
    SCInst* pair = t.h.Add(b, SCInst::Create(t.compiler(), 448));
    pair->SetDst(0, OPERAND_KIND_29, 0, 8);
    pair->SetSrcImmed64(0, 5);
    t.Use(b, {s0, s1, s2, pair});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(pair->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_SCALAR_REG));
    EXPECT_EQ(pair->GetDst(0)->number, 4);
    EXPECT_EQ(t.info().numSgprs, 6u);
}

// A load that writes part of its result keeps the rest from its last
// source: the result takes that source's register, through a copy, so the
// source value itself survives for its later readers.
TEST_F(SCRegisterAllocatorTest, PartialLoadWritesOverACopyOfItsTiedSource) {
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* address = t.Const(b, 64);
    SCInst* old = t.Const(b, 7);
    SCInst* load = t.h.Add(b, t.h.Def(108, V, 4));
    load->flags &= ~SCInst::FlagsConstructed;
    load->SetSrcOperand(0, address->GetDst(0));
    load->SetSrcOperand(1, old->GetDst(0));
    ASSERT_EQ(load->GetPartialDstSrcIndex(), 1);
    t.Use(b, {load, old});
    const auto r = t.Allocate();
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(load->GetDst(0)->number, load->GetSrcOperand(1)->number);
    EXPECT_NE(load->GetSrcOperand(1), old->GetDst(0));
}

TEST_F(SCRegisterAllocatorTest, SubroutineCallsAreNotSupportedYet) {
    SCBlock* b = t.Graph(1, {})[0];
    t.h.Add(b, SCInst::Create(t.compiler(), 496));
    EXPECT_EQ(t.Allocate().error, SCRegisterAllocator::kErrorNotSupported);
}

// More values live at once than the vector file holds: the first failure
// restarts the compile (skipping the front end's instruction motion when a
// pixel shader's figure is above 20, else with the lower-pressure passes),
// and once both restarts happened a further failure spills to memory.
TEST(OutOfRegistersTest, RestartsThenFailsAsOutOfRegisters) {
    constexpr uint32_t kMotion = SCRegisterAllocator::kRestartFlagMotion;
    constexpr uint32_t kLow = SCRegisterAllocator::kRestartFlagLowPressure;
    struct Case {
        uint32_t stage;
        uint32_t figure;
        uint32_t modesBefore;
        uint32_t modesAfter;
        bool restart;
    };
    for (Case c : {
             Case{1, 21, 0, kMotion, true},
             Case{1, 20, 0, kLow, true},
             Case{0, 21, 0, kLow, true},
             Case{1, 21, kMotion, kMotion | kLow, true},
             Case{1, 21, kMotion | kLow, kMotion | kLow, false},
         }) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        std::vector<SCInst*> live;
        // Computed values (a constant doubled): a spill stores them rather
        // than making them again from their constants.
        for (uint32_t i = 0; i < 257; ++i) {
            SCInst* k = t.Const(b, i);
            live.push_back(t.Op(b, RegAllocTestHarness::kVectorOp, {k, k}));
        }
        SCInst* sum = live[0];
        for (uint32_t i = 1; i < live.size(); ++i) sum = t.Op(b, RegAllocTestHarness::kVectorOp, {sum, live[i]});
        t.Use(b, {sum});
        t.compiler().SetCurrentStage(c.stage);
        t.compiler().SetFrontEndMotionFigure(c.figure);
        CompileControl& control = *t.compiler().Control();
        control.modeFlags = c.modesBefore;
        control.restart = 0;
        const auto r = t.Allocate();
        EXPECT_EQ(control.modeFlags, c.modesAfter) << c.stage << " " << c.figure << " " << c.modesBefore;
        EXPECT_EQ(control.restart != 0, c.restart) << c.stage << " " << c.figure << " " << c.modesBefore;
        if (!c.restart) {
            EXPECT_EQ(r.error, 0);
            EXPECT_EQ(r.fault, "");
            EXPECT_GT(t.cfg().ScratchSize(), 0u);
        }
    }
}

// Pressure at the exact edge of each register file: the last count that
// fits is allocated in full; one more scalar than fits ends the compile
// once the restarts are spent (scalars may not spill here), one more
// vector than fits spills one to scratch memory (option 122 never stops a
// vector spill).
TEST(RegisterFileEdgeTest, LastCountThatFitsAndFirstThatDoesNot) {
    struct Case {
        uint32_t kind;
        uint32_t values;
        bool fits;
    };
    for (Case c : {Case{V, 256, true}, Case{V, 257, false}, Case{S, 104, true}, Case{S, 105, false}}) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        std::vector<SCInst*> live;
        const uint32_t op = c.kind == S ? RegAllocTestHarness::kScalarOp : RegAllocTestHarness::kVectorOp;
        // Past the file the values are computed (a constant doubled), so
        // the spill stores one rather than making it again.
        for (uint32_t i = 0; i < c.values; ++i) {
            SCInst* k = t.Const(b, i, c.kind);
            live.push_back(c.fits ? k : t.Op(b, op, {k, k}, c.kind));
        }
        SCInst* sum = live[0];
        for (uint32_t i = 1; i < live.size(); ++i) sum = t.Op(b, op, {sum, live[i]}, c.kind);
        t.Use(b, {sum});
        t.compiler().Control()->modeFlags =
            SCRegisterAllocator::kRestartFlagMotion | SCRegisterAllocator::kRestartFlagLowPressure;
        t.compiler().SetOption(122); // scalars may not spill: the restart path
        const auto r = t.Allocate();
        if (c.fits) {
            EXPECT_EQ(r.error, 0) << c.values;
            EXPECT_EQ(r.fault, "") << c.values;
            EXPECT_EQ(c.kind == S ? t.info().numSgprs : t.info().numVgprs, c.values);
            EXPECT_EQ(t.cfg().ScratchSize(), 0u) << c.values;
        } else if (c.kind == V) {
            EXPECT_EQ(r.error, 0) << c.values;
            EXPECT_EQ(r.fault, "") << c.values;
            EXPECT_LE(t.info().numVgprs, 256u);
            EXPECT_GT(t.cfg().ScratchSize(), 0u);
        } else {
            EXPECT_EQ(r.error, SCRegisterAllocator::kErrorOutOfRegisters) << c.values;
        }
    }
}

// More scalars live at once than the scalar file holds: the longest-lived
// wait in lanes of vector registers (a lane write after the definition, a
// lane read in front of each reader), one vector register holding many of
// them lane by lane, and every reader still finds its value. Exactly at the
// file's edge nothing is spilled.
TEST(ScalarLaneSpillTest, ValuesBeyondTheScalarFileWaitInVectorLanes) {
    for (uint32_t values : {104u, 105u, 140u}) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        std::vector<SCInst*> live;
        for (uint32_t i = 0; i < values; ++i) live.push_back(t.Const(b, i, S));
        SCInst* sum = live[0];
        for (uint32_t i = 1; i < live.size(); ++i) sum = t.Op(b, RegAllocTestHarness::kScalarOp, {sum, live[i]}, S);
        t.Use(b, {sum});
        const auto r = t.Allocate();
        ASSERT_EQ(r.error, 0) << values;
        EXPECT_EQ(r.fault, "") << values;
        EXPECT_LE(t.info().numSgprs, 104u) << values;
        std::map<int32_t, std::set<uint64_t>> lanes;
        uint32_t writes = 0, reads = 0;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (inst->opcode == 996) {
                ++writes;
                ASSERT_EQ(inst->GetDst(0)->kind, OPERAND_VECTOR_REG);
                EXPECT_TRUE(lanes[inst->GetDst(0)->number].insert(inst->GetSrcOperand(1)->payload).second) << values;
            }
            if (inst->opcode == 923) ++reads;
        }
        EXPECT_EQ(reads, writes) << values;
        if (values == 104) {
            EXPECT_EQ(writes, 0u);
        } else {
            EXPECT_GE(writes, values - 104) << values;
            // Lane by lane: fewer vector registers than spilled values.
            EXPECT_LT(lanes.size(), writes) << values;
        }
    }
}

// Generated structured programs: nested loops and ifs, wide values through
// combines and parts, pressure up to just under the budget.
TEST(GeneratedProgramsTest, AllocationHoldsOnEveryProgram) {
    struct Shape {
        uint32_t size;
        uint32_t pressure;
        bool scalar;
        bool wide;
    };
    for (Shape shape : {Shape{40, 6, false, false}, Shape{200, 20, false, true}, Shape{200, 16, true, false},
                        Shape{400, 60, true, true}, Shape{600, 240, false, true}, Shape{300, 100, true, false}}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            RegAllocTestHarness t;
            t.Generate(seed, shape.size, shape.pressure, shape.scalar, shape.wide);
            const auto r = t.Allocate();
            ASSERT_EQ(r.error, 0) << "seed " << seed << " size " << shape.size << " pressure " << shape.pressure;
            ASSERT_EQ(r.fault, "") << "seed " << seed << " size " << shape.size << " pressure " << shape.pressure
                                   << (shape.scalar ? " scalar" : " vector") << "\n"
                                   << DumpIR(t.cfg());
        }
    }
}

// The same programs under the options that change the strategy: forced
// multi-level runs (5 scalar, 6 vector), move coalescing hints (12) and the
// headroom rule of the budget (15).
TEST(GeneratedProgramsTest, EveryStrategyHolds) {
    for (std::vector<uint32_t> options : {std::vector<uint32_t>{5, 6}, std::vector<uint32_t>{12},
                                          std::vector<uint32_t>{15}, std::vector<uint32_t>{5, 6, 12}}) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            for (bool scalar : {false, true}) {
                RegAllocTestHarness t;
                for (uint32_t o : options) t.compiler().SetOption(o);
                t.Generate(seed, 300, scalar ? 40 : 80, scalar, true);
                const auto r = t.Allocate();
                ASSERT_EQ(r.error, 0) << "seed " << seed << " option " << options[0];
                ASSERT_EQ(r.fault, "") << "seed " << seed << " option " << options[0]
                                       << (scalar ? " scalar" : " vector");
            }
        }
    }
}

// The liveness records each class's operands once and the pressure reruns
// read that record: after the analyses it describes the program, and a
// source widened or a result renumbered behind its back is seen.
TEST(ClassOperandsTest, RecordMatchesTheProgramUntilItsOperandsChange) {
    enum Plant { kNone, kWiderSource, kRenumberedResult };
    for (bool scalar : {false, true}) {
        for (Plant plant : {kNone, kWiderSource, kRenumberedResult}) {
            for (uint32_t seed = 1; seed <= 4; ++seed) {
                RegAllocTestHarness t;
                t.Generate(seed, 300, scalar ? 40 : 80, scalar, true);
                const int cls = scalar ? kScalarClass : kVectorClass;
                SCRegisterAllocator* ra = t.Analysed(cls);
                const uint32_t temp = TempKindOfClass(cls);
                bool planted = plant == kNone;
                for (SCBlock* b = t.cfg().FirstBlock(); b != nullptr && !planted; b = b->NextBlock())
                    for (SCInst* inst = b->FirstInst(); inst != nullptr && !planted; inst = inst->NextInBlock()) {
                        if (inst->IsPhi() || inst->passData == nullptr || !InstData(inst)->HasClass(cls)) continue;
                        if (plant == kWiderSource && inst->SrcSlotCount() > 0 && inst->GetSrcOperand(0) != nullptr &&
                            inst->GetSrcOperand(0)->kind == temp && inst->SrcSubLoc(0) == 0) {
                            inst->SetSrcSlotSize(0, static_cast<uint16_t>(inst->SrcSlotSize(0) + 4));
                            planted = true;
                        }
                        if (plant == kRenumberedResult && inst->GetDstCount() > 0 && inst->GetDst(0) != nullptr &&
                            inst->GetDst(0)->kind == temp) {
                            inst->GetDst(0)->number += 1;
                            planted = true;
                        }
                    }
                ASSERT_TRUE(planted) << "seed " << seed;
                EXPECT_EQ(ra->ClassOperandsMatchProgram(), plant == kNone)
                    << "seed " << seed << " plant " << plant << (scalar ? " scalar" : " vector");
            }
        }
    }
}

// The scalar class's liveness records the vector class's operands in the
// same walk; the vector class's analyses then read that record, which must
// be the one they would have made themselves, also when the numbering ran
// again in between or a wide value was split into its parts.
TEST(ClassOperandsTest, RecordMadeInTheScalarWalkIsTheVectorRecord) {
    enum Between { kNothing, kRenumbered, kSplit };
    for (Between between : {kNothing, kRenumbered, kSplit}) {
        RegAllocTestHarness t;
        std::vector<SCBlock*> b = t.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        SCInst* s0 = t.Const(b[0], 1, OPERAND_SCALAR_TEMP);
        SCInst* s1 = t.Const(b[0], 2, OPERAND_SCALAR_TEMP);
        SCInst* wide = t.Combine(b[0], {t.Const(b[0], 1), t.Const(b[0], 2), t.Const(b[0], 3), t.Const(b[0], 4)});
        SCInst* lo = t.Part(b[1], wide, 0, 8);
        SCInst* hi = t.Part(b[2], wide, 8, 8);
        SCInst* st = t.Op(b[1], RegAllocTestHarness::kScalarOp, {s0, s1}, OPERAND_SCALAR_TEMP);
        SCInst* se = t.Op(b[2], RegAllocTestHarness::kScalarOp, {s1, s0}, OPERAND_SCALAR_TEMP);
        SCInst* sj = t.Phi(b[3], {st, se});
        SCInst* vj = t.Phi(b[3], {t.Part(b[1], lo, 0, 4), t.Part(b[2], hi, 4, 4)});
        t.Use(b[3], {sj, vj, s0});
        SCRegisterAllocator* ra = t.Numbered();
        ra->currentClass = kScalarClass;
        ra->ResetClassTables();
        ra->EnsureClassAnalyses();
        ra->currentClass = kVectorClass;
        if (between == kRenumbered) ra->RenumberClassValues(kVectorClass);
        if (between == kSplit) ra->SplitPartiallyUsedValues();
        ra->ResetClassTables();
        ra->EnsureClassAnalyses();
        EXPECT_TRUE(ra->ClassOperandsMatchProgram()) << "between " << between;
        ra->currentClass = kScalarClass;
        EXPECT_TRUE(ra->ClassOperandsMatchProgram()) << "between " << between;
    }
}

} // namespace

namespace sc {

class SCRegisterAllocatorTestAccess {
public:
    static const SCRegisterConflictTable& Conflicts(const SCRegisterAllocator& ra, int cls) {
        return *ra.conflictTables[cls];
    }
    static const SCClassOperands& Operands(const SCRegisterAllocator& ra, int cls) { return *ra.classOperands[cls]; }
    static BitVector& UsedRegisters(SCRegisterAllocator& ra, int cls) { return *ra.usedRegs[cls]; }
    static int32_t Spare(const SCRegisterAllocator& ra, int cls) { return ra.attemptState[cls]; }
    static void PropagateCombineHints(SCRegisterAllocator& ra) { ra.PropagateCombineHints(); }
    static void RestoreSavedConstraints(SCRegisterAllocator& ra) { ra.RestoreSavedConstraints(); }
};

} // namespace sc

namespace {

// The record names, for every dword of a temporary result, the instruction
// that writes it, and for every temporary a source reads, the source's own
// definition; numbers below the fixed bound (physical registers) name none.
// A source or phi argument is marked as reading a temporary from its start
// exactly when its operand is a temporary of the class read from dword 0
// (the combine hints follow only those through the record).
TEST(ClassOperandsTest, EachValueNamesTheInstructionThatDefinesIt) {
    for (bool scalar : {false, true})
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            RegAllocTestHarness t;
            t.Generate(seed, 300, scalar ? 40 : 80, scalar, true);
            const int cls = scalar ? kScalarClass : kVectorClass;
            SCRegisterAllocator* ra = t.Analysed(cls);
            const SCClassOperands& rec = SCRegisterAllocatorTestAccess::Operands(*ra, cls);
            const uint32_t fixedEnd = ra->MainFunctionInfo()->fixedEnd[cls];
            uint32_t sourcesChecked = 0;
            uint32_t startMarks[2] = {0, 0};
            for (const SCClassInst& ci : rec.insts) {
                // The packed fields: the opcode, the single-result mark, and a
                // phi's argument run in the field its sources would use.
                EXPECT_EQ(ci.opcode, ci.inst->opcode) << "seed " << seed;
                EXPECT_EQ(ci.singleResult != 0, ci.inst->GetDstCount() == 1) << "seed " << seed;
                EXPECT_EQ(ci.isPhi != 0, ci.inst->IsPhi()) << "seed " << seed;
                if (ci.isPhi) EXPECT_EQ(ci.sourceCount, 0u) << "seed " << seed;
                for (uint32_t a = 0; ci.isPhi && a < ci.slotCount; ++a) {
                    const SCOperand* op = ci.inst->GetSrcOperand(a);
                    const bool start = op != nullptr && op->kind == TempKindOfClass(cls) && ci.inst->SrcSubLoc(a) == 0;
                    const SCClassPhiArgument& arg = rec.phiArguments.At(ci.firstArgument + a);
                    EXPECT_EQ(arg.readsTemporaryStart, start) << "seed " << seed << " phi argument " << a;
                    EXPECT_EQ(arg.dwords, (ci.inst->SrcSlotSize(a) + 3u) / 4u)
                        << "seed " << seed << " phi argument " << a;
                }
                for (uint32_t di = 0; di < ci.destinationCount; ++di) {
                    const SCClassDestination& d = rec.destinations.At(ci.firstDestination + di);
                    if (!(d.form & SCClassDestination::kTemporary)) continue;
                    for (uint32_t j = 0; j < d.dwords; ++j)
                        EXPECT_EQ(rec.Definer(static_cast<uint32_t>(d.number) + j), &ci) << "seed " << seed;
                }
                for (uint32_t si = 0; si < ci.sourceCount; ++si) {
                    const SCClassSource& src = rec.sources.At(ci.firstSource + si);
                    const SCOperand* op = ci.inst->GetSrcOperand(src.slot);
                    const bool start = op->kind == TempKindOfClass(cls) && ci.inst->SrcSubLoc(src.slot) == 0;
                    EXPECT_EQ(src.readsTemporaryStart, start) << "seed " << seed << " slot " << src.slot;
                    ++startMarks[start];
                    if (op->kind != TempKindOfClass(cls)) continue;
                    const SCClassInst* definer = rec.Definer(static_cast<uint32_t>(src.value));
                    ASSERT_NE(definer, nullptr) << "seed " << seed;
                    EXPECT_EQ(definer->inst, op->Definer()) << "seed " << seed;
                    ++sourcesChecked;
                }
            }
            EXPECT_GT(sourcesChecked, 100u) << "seed " << seed;
            EXPECT_GT(startMarks[0], 0u) << "seed " << seed << (scalar ? " scalar" : " vector");
            EXPECT_GT(startMarks[1], 0u) << "seed " << seed;
            for (uint32_t v = 0; v < fixedEnd; ++v) EXPECT_EQ(rec.Definer(v), nullptr) << "register " << v;
        }
}

// Every register each value must not take, as a flat table of booleans.
std::vector<bool> Exclusions(const SCRegisterAllocator& ra, int cls, uint32_t values) {
    const SCRegisterConflictTable& table = SCRegisterAllocatorTestAccess::Conflicts(ra, cls);
    std::vector<bool> out;
    for (uint32_t v = 0; v < values; ++v)
        for (uint32_t r = 0; r < table.RegisterCount(); ++r) out.push_back(table.IsExcluded(v, 1, r));
    return out;
}

// A generated program of 300 instructions analysed for one class.
SCRegisterAllocator* AnalysedProgram(RegAllocTestHarness& t, uint32_t seed, bool scalar) {
    t.Generate(seed, 300, scalar ? 40 : 80, scalar, true);
    return t.Analysed(scalar ? kScalarClass : kVectorClass);
}

// Level 1 of a run of three levels.
SCAllocRequest LevelOneRequest() {
    SCAllocRequest request;
    request.levelMasks[1] = 1;
    request.levelMasks[2] = 3;
    request.level = 1;
    return request;
}

// After an assignment level the pressure analysis walks again only the
// blocks whose results took a level register: the exclusions it leaves are
// those a whole analysis of the program with those registers makes.
TEST(LevelConflictsTest, TheLevelRerunExcludesWhatAWholeAnalysisDoes) {
    uint32_t withLevelRegisters = 0;
    for (bool scalar : {false, true}) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            RegAllocTestHarness t;
            const int cls = scalar ? kScalarClass : kVectorClass;
            SCRegisterAllocator* ra = AnalysedProgram(t, seed, scalar);
            ASSERT_TRUE(ra->AssignClass(LevelOneRequest()).success) << "seed " << seed;
            uint32_t& state = ra->MainFunctionInfo()->analysisState[cls];
            const uint32_t values = ra->MainFunctionInfo()->nextNumber[cls];
            if (state & SCFunctionRegInfo::kLevelConflictsStale) ++withLevelRegisters;
            ra->EnsureClassAnalyses();
            const std::vector<bool> rerun = Exclusions(*ra, cls, values);
            state &= ~SCFunctionRegInfo::kPressureDone;
            ra->EnsureClassAnalyses();
            EXPECT_EQ(rerun, Exclusions(*ra, cls, values)) << "seed " << seed << (scalar ? " scalar" : " vector");
        }
    }
    // The programs are wide enough for level 1 to place some of them.
    EXPECT_GT(withLevelRegisters, 6u);
}

// The last-use and dead-result marks of a class, from its record and data,
// in record order.
std::vector<bool> LivenessMarks(const SCRegisterAllocator& ra, int cls) {
    const SCClassOperands& rec = SCRegisterAllocatorTestAccess::Operands(ra, cls);
    std::vector<bool> marks;
    for (const SCClassInst& ci : rec.insts) {
        for (uint32_t d = 0; d < ci.destinationCount; ++d) {
            const SCClassDestination& dst = rec.destinations.At(ci.firstDestination + d);
            for (uint32_t j = 0; dst.number >= 0 && j < dst.dwords; ++j) {
                marks.push_back(rec.DeadOnDefinition(dst, ci.data, j));
                marks.push_back(ci.data->TestDstDwordFlag(dst.index, j));
            }
        }
        for (uint32_t s = 0; !ci.isPhi && s < ci.sourceCount; ++s) {
            const SCClassSource& src = rec.sources.At(ci.firstSource + s);
            for (uint32_t j = 0; j < src.dwords; ++j) {
                marks.push_back(rec.LastUse(src, ci.data, j));
                marks.push_back(ci.data->TestSourceDwordFlag(src.slot, j));
            }
        }
    }
    return marks;
}

// The analyses mark, walking each block up from its live-out set, every
// result no later instruction reads as dead and every read after which the
// value is not read again as its last use, in the record and in the data
// alike; a rerun of the pressure alone (after a failed level) leaves the
// marks as they are, and new live sets mark them again the same way.
TEST(LivenessMarksTest, EachBlockIsMarkedFromItsLiveOutSet) {
    for (bool scalar : {false, true})
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            RegAllocTestHarness t;
            const int cls = scalar ? kScalarClass : kVectorClass;
            SCRegisterAllocator* ra = AnalysedProgram(t, seed, scalar);
            const SCClassOperands& rec = SCRegisterAllocatorTestAccess::Operands(*ra, cls);
            ASSERT_TRUE(rec.marksCurrent) << "seed " << seed;
            uint32_t dead = 0, lastUses = 0, reads = 0;
            for (SCBlock* b : *ra->MainFunctionInfo()->blockOrder[cls]) {
                const SCBlockRegAllocData* bd = BlockData(b);
                std::set<uint32_t> live;
                bd->liveSets[1]->ForEach([&](uint32_t v) { live.insert(v); });
                for (uint32_t i = bd->classInsts[cls][1]; i-- > bd->classInsts[cls][0];) {
                    const SCClassInst& ci = rec.insts.At(i);
                    for (uint32_t d = 0; d < ci.destinationCount; ++d) {
                        const SCClassDestination& dst = rec.destinations.At(ci.firstDestination + d);
                        for (uint32_t j = 0; dst.number >= 0 && j < dst.dwords; ++j) {
                            const bool expected = live.erase(static_cast<uint32_t>(dst.number) + j) == 0;
                            EXPECT_EQ(rec.DeadOnDefinition(dst, ci.data, j), expected) << "seed " << seed;
                            EXPECT_EQ(ci.data->TestDstDwordFlag(dst.index, j), expected) << "seed " << seed;
                            dead += expected;
                        }
                    }
                    for (uint32_t s = 0; !ci.isPhi && s < ci.sourceCount; ++s) {
                        const SCClassSource& src = rec.sources.At(ci.firstSource + s);
                        for (uint32_t j = 0; j < src.dwords; ++j) {
                            const bool expected = live.insert(static_cast<uint32_t>(src.value) + j).second;
                            EXPECT_EQ(rec.LastUse(src, ci.data, j), expected) << "seed " << seed;
                            EXPECT_EQ(ci.data->TestSourceDwordFlag(src.slot, j), expected) << "seed " << seed;
                            lastUses += expected;
                            ++reads;
                        }
                    }
                }
            }
            // Both kinds occur, and not every read is a last use.
            EXPECT_GT(dead, 0u) << "seed " << seed;
            EXPECT_GT(lastUses, 0u) << "seed " << seed;
            EXPECT_GT(reads, lastUses) << "seed " << seed;
            const std::vector<bool> marks = LivenessMarks(*ra, cls);
            uint32_t& state = ra->MainFunctionInfo()->analysisState[cls];
            state &= ~SCFunctionRegInfo::kPressureDone;
            ra->EnsureClassAnalyses();
            EXPECT_EQ(LivenessMarks(*ra, cls), marks) << "seed " << seed;
            state &= ~SCFunctionRegInfo::kLivenessDone;
            ra->EnsureClassAnalyses();
            EXPECT_TRUE(rec.marksCurrent) << "seed " << seed;
            EXPECT_EQ(LivenessMarks(*ra, cls), marks) << "seed " << seed;
        }
}

// The live sets meet their equations once the fixed point ends: each
// block's live-out holds the live-in of every successor, and its live-in
// every value of its live-out it does not define. A merge skipped for a
// set that had grown since leaves one of them short. A value made before a
// loop and read only after it, with a loop on one block inside, reaches the
// latch's live-out only in a later round; the generated programs add many
// loops and joins.
TEST(ClassLivenessTest, LiveSetsMeetTheirEquations) {
    auto members = [](const HybridBitSet& set) {
        std::set<uint32_t> m;
        set.ForEach([&](uint32_t v) { m.insert(v); });
        return m;
    };
    auto check = [&](SCRegisterAllocator& ra, int cls, const std::string& label) {
        uint32_t carried = 0;
        for (SCBlock* b : *ra.MainFunctionInfo()->blockOrder[cls]) {
            const SCBlockRegAllocData* bd = BlockData(b);
            const std::set<uint32_t> out = members(*bd->liveSets[1]);
            const std::set<uint32_t> in = members(*bd->liveSets[0]);
            const std::set<uint32_t> defined = members(*bd->liveSets[4]);
            for (uint32_t si = 0; si < b->SuccessorCount(); ++si) {
                const SCBlockRegAllocData* sd = BlockData(b->Successor(si));
                if (sd == nullptr || sd->liveSets[0] == nullptr) continue;
                for (uint32_t v : members(*sd->liveSets[0])) {
                    EXPECT_TRUE(out.count(v)) << label << " block " << b->id << " value " << v;
                    ++carried;
                }
            }
            for (uint32_t v : out)
                if (!defined.count(v)) EXPECT_TRUE(in.count(v)) << label << " block " << b->id << " value " << v;
        }
        EXPECT_GT(carried, 0u) << label;
    };
    auto loopProgram = [](RegAllocTestHarness& t) {
        auto blocks = t.Graph(5, {{0, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 1}, {1, 4}});
        SCInst* a = t.Const(blocks[0], 1);
        SCInst* k = t.Const(blocks[2], 2);
        SCInst* x = t.Op(blocks[2], RegAllocTestHarness::kVectorOp, {k, k});
        t.Use(blocks[2], {x});
        t.Use(blocks[4], {a});
    };
    {
        RegAllocTestHarness t;
        loopProgram(t);
        check(*t.Analysed(kVectorClass), kVectorClass, "loop");
    }
    {
        RegAllocTestHarness t;
        loopProgram(t);
        const auto r = t.Allocate();
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.fault, "");
    }
    for (bool scalar : {false, true})
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            RegAllocTestHarness t;
            const int cls = scalar ? kScalarClass : kVectorClass;
            check(*AnalysedProgram(t, seed, scalar), cls, "seed " + std::to_string(seed));
        }
}

// The operand record keeps a copy of each result's constraint, which the
// assignment scan and the pressure walk read: the level registers a scan
// fixes, the preferences the combine hints give and their restore change
// the copies with the data, so the record stays the one a fresh recording
// makes, and the copies stay in use.
TEST(ClassOperandsTest, ConstraintCopiesFollowTheLevelsTheHintsAndTheRestore) {
    uint32_t changed = 0;
    for (bool scalar : {false, true}) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            RegAllocTestHarness t;
            SCRegisterAllocator* ra = AnalysedProgram(t, seed, scalar);
            const SCClassOperands& rec =
                SCRegisterAllocatorTestAccess::Operands(*ra, scalar ? kScalarClass : kVectorClass);
            auto levelOrPreferred = [&rec] {
                uint32_t n = 0;
                for (const SCClassDestination& d : rec.destinations)
                    n += d.constraint == kConstraintLevel || d.constraint == kConstraintPreferred;
                return n;
            };
            const uint32_t before = levelOrPreferred();
            ASSERT_TRUE(ra->AssignClass(LevelOneRequest()).success) << "seed " << seed;
            EXPECT_TRUE(ra->ClassOperandsMatchProgram()) << "after the level, seed " << seed;
            SCRegisterAllocatorTestAccess::PropagateCombineHints(*ra);
            EXPECT_TRUE(ra->ClassOperandsMatchProgram()) << "after the hints, seed " << seed;
            changed += levelOrPreferred() - before;
            SCRegisterAllocatorTestAccess::RestoreSavedConstraints(*ra);
            EXPECT_TRUE(ra->ClassOperandsMatchProgram()) << "after the restore, seed " << seed;
            EXPECT_EQ(levelOrPreferred(), before) << "seed " << seed;
            EXPECT_TRUE(rec.constraintsCurrent) << "seed " << seed << (scalar ? " scalar" : " vector");
        }
    }
    EXPECT_GT(changed, 0u);
}

TEST(AllocationCheckerTest, FindsPlantedFaults) {
    struct Plant {
        const char* name;
        void (*apply)(SCInst* a, SCInst* b, SCInst* sum);
        const char* expect;
    };
    for (Plant p : {
             Plant{"two live values share a register",
                   [](SCInst*a, SCInst*b, SCInst*) { b->GetDst(0)->number = a->GetDst(0)->number; }, "lost its value"},
             Plant{"a result beyond the reported count",
                   [](SCInst*, SCInst*, SCInst*sum) { sum->GetDst(0)->number = 200; }, "beyond the reported count"},
             Plant{"a temporary left", [](SCInst*a, SCInst*, SCInst*) { a->GetDst(0)->kind = OPERAND_VECTOR_TEMP; },
                   "still names a temporary"},
         }) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* x = t.Const(b, 1);
        SCInst* y = t.Const(b, 2);
        SCInst* sum = t.Op(b, RegAllocTestHarness::kVectorOp, {x, y});
        t.Use(b, {sum, x});
        AllocationChecker checker(t.cfg());
        ASSERT_EQ(t.Allocate().fault, "") << p.name;
        p.apply(x, y, sum);
        EXPECT_NE(checker.Check(t.info().numSgprs, t.info().numVgprs).find(p.expect), std::string::npos) << p.name;
    }
}

// The pixel stage's pair binds to the first aligned free pair of scalar
// registers; with none free (the budget's reservation broken) binding ends the
// compile with an internal error and leaves the pair's operand unbound.
TEST(Kind29PairTest, BindingWithoutAFreeAlignedPairIsAnInternalError) {
    struct Case {
        const char* name;
        std::vector<uint32_t> free;
        int32_t bound; // -1: the internal error
    };
    for (const Case& c : {
             Case{"the last pair of the file", {102, 103}, 102},
             Case{"two free registers that straddle a pair", {1, 2, 103}, -1},
             Case{"a full file", {}, -1},
         }) {
        RegAllocTestHarness t;
        t.compiler().SetCurrentStage(1);
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* pair = t.h.Add(b, SCInst::Create(t.compiler(), 448));
        pair->SetDst(0, OPERAND_KIND_29, 0, 8);
        pair->SetSrcImmed64(0, 5);
        t.Use(b, {pair});
        SCRegisterAllocator* ra = t.Numbered();
        BitVector& used = SCRegisterAllocatorTestAccess::UsedRegisters(*ra, kScalarClass);
        ASSERT_EQ(used.BitCount(), 104u);
        for (uint32_t r = 0; r < used.BitCount(); ++r)
            if (std::find(c.free.begin(), c.free.end(), r) == c.free.end()) used.Set(r);
        bool unwound = false;
        try {
            ra->BindKind29Pair();
        } catch (const CompilerUnwind&) {
            unwound = true;
        }
        if (c.bound < 0) {
            EXPECT_TRUE(unwound) << c.name;
            EXPECT_EQ(t.compiler().ErrorCode(), SCRegisterAllocator::kErrorInternal) << c.name;
            EXPECT_EQ(pair->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_KIND_29)) << c.name;
        } else {
            EXPECT_FALSE(unwound) << c.name;
            EXPECT_EQ(pair->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_SCALAR_REG)) << c.name;
            EXPECT_EQ(pair->GetDst(0)->number, c.bound) << c.name;
        }
    }
}

// The vector spare of the combine expansion is the lowest register the
// assignment left free, unless taking it would cost a wave (on family 4 the
// waves drop above 84 and 128 registers), or the generation has the register
// swap and needs no spare.
TEST(CombineExpansionTest, TheVectorSpareNeverCostsAWave) {
    struct Case {
        uint32_t chip;
        uint32_t used;
        int32_t spare;
    };
    for (Case c : {Case{IRTestHarness::kChipFamily4, 83, 83}, Case{IRTestHarness::kChipFamily4, 84, -1},
                   Case{IRTestHarness::kChipFamily4, 85, 85}, Case{IRTestHarness::kChipFamily4, 127, 127},
                   Case{IRTestHarness::kChipFamily4, 128, -1}, Case{IRTestHarness::kChipFamily7, 10, -1}}) {
        RegAllocTestHarness t(c.chip);
        SCBlock* b = t.Graph(1, {})[0];
        t.Use(b, {t.Const(b, 1)});
        SCRegisterAllocator* ra = t.Numbered();
        BitVector& used = SCRegisterAllocatorTestAccess::UsedRegisters(*ra, kVectorClass);
        for (uint32_t r = 0; r < c.used; ++r) used.Set(r);
        ra->ExpandCombines();
        EXPECT_EQ(SCRegisterAllocatorTestAccess::Spare(*ra, kVectorClass), c.spare) << c.chip << " " << c.used;
    }
}

} // namespace
