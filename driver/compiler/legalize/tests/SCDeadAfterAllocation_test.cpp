#include "IRTestHarness.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "TestOperands.h"
#include "legalize/SCDeadAfterAllocation.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kVectorMove = 824, kCompare = 604, kCompareWritingExec = 592, kAndSaveExec = 340, kMove = 448,
                   kAndNot = 335, kExport = 277;

struct Builder {
    ~Builder() { h.compiler().SetShaderInfo(nullptr); }
    SCInst* Inst(SCBlock* b, uint32_t opcode) { return h.Add(b, SCInst::Create(h.compiler(), opcode)); }
    // v<n> = k.
    SCInst* VectorMove(SCBlock* b, int32_t n, uint32_t k) {
        SCInst* inst = Inst(b, kVectorMove);
        inst->SetDst(0, OPERAND_VECTOR_REG, n, 4);
        inst->SetSrcImmed(0, k);
        return inst;
    }
    // s[n:n+1] = (x == y).
    SCInst* Compare(SCBlock* b, int32_t n, SCOperand* x, SCOperand* y) {
        SCInst* inst = Inst(b, kCompare);
        inst->SetDst(0, OPERAND_SCALAR_REG, n, 8);
        inst->SetSrcOperand(0, x);
        if (y != nullptr)
            inst->SetSrcOperand(1, y);
        else
            inst->SetSrcImmed(1, 0);
        return inst;
    }
    // s[n:n+1] = EXEC; EXEC = EXEC and c.
    SCInst* SaveAndNarrow(SCBlock* b, int32_t n, SCOperand* c) {
        SCInst* inst = Inst(b, kAndSaveExec);
        inst->SetDst(0, OPERAND_SCALAR_REG, n, 8);
        inst->SetDst(1, OPERAND_EXEC, 0, 8);
        inst->SetSrcOperand(0, c);
        return inst;
    }
    // EXEC = mov s, or EXEC = s and not EXEC with `other`.
    SCInst* ExecFrom(SCBlock* b, SCOperand* s, bool other) {
        SCInst* inst = Inst(b, other ? kAndNot : kMove);
        inst->SetDst(0, OPERAND_EXEC, 0, 8);
        inst->SetSrcOperand(0, s);
        if (other) inst->SetSrcOperand(1, s);
        return inst;
    }
    SCInst* Read(SCBlock* b, std::initializer_list<SCOperand*> sources) {
        SCInst* inst = Inst(b, kExport);
        uint32_t i = 0;
        for (SCOperand* s : sources) inst->SetSrcOperand(i++, s);
        return inst;
    }
    // The registers the allocation counted, as the shader's facts hold them.
    void Counts(uint32_t scalars, uint32_t vectors) {
        h.compiler().SetCurrentStage(1);
        SCShaderInfo* info = CreateShaderInfo(h.compiler(), descriptor);
        info->numSgprs = scalars;
        info->numVgprs = vectors;
    }
    unsigned Run() {
        SCWaveCFGen::RebuildAltEdges(h.cfg());
        return RemoveDeadCodeAfterAllocation(h.compiler());
    }

    IRTestHarness h;
    SCStageDescriptor descriptor{};
};

// An if whose arm was left empty: its save and narrowing, undone by the
// restore at once, go with the compare and the constant only they read;
// across blocks too, when the join is entered from the save's block alone.
TEST(SCDeadAfterAllocation, AnEmptiedIfGoesWithWhatOnlyItRead) {
    for (const bool acrossBlocks : {false, true}) {
        for (const bool savedReadLater : {false, true}) {
            Builder t;
            auto b = t.h.Graph(3, {{0, 1}, {1, 2}});
            SCInst* input = t.VectorMove(b[0], 0, 5);
            SCInst* constant = t.VectorMove(b[0], 1, 8);
            SCInst* cmp = t.Compare(b[0], 0, input->GetDst(0), constant->GetDst(0));
            SCInst* save = t.SaveAndNarrow(b[0], 0, cmp->GetDst(0));
            SCBlock* join = acrossBlocks ? b[2] : b[0];
            SCInst* restore = t.ExecFrom(join, save->GetDst(0), false);
            if (savedReadLater)
                t.Read(b[2], {input->GetDst(0), save->GetDst(0)});
            else
                t.Read(b[2], {input->GetDst(0)});
            const char* what = acrossBlocks ? "across blocks" : "in one block";
            t.Run();
            const bool gone = !savedReadLater;
            EXPECT_EQ(!save->IsLinked(), gone) << what << "\n" << DumpIR(t.h.cfg());
            EXPECT_EQ(!restore->IsLinked(), gone) << what;
            EXPECT_EQ(!cmp->IsLinked(), gone) << what;
            EXPECT_EQ(!constant->IsLinked(), gone) << what;
            EXPECT_TRUE(input->IsLinked()) << what << ": still read";
        }
    }
}

// A scalar write nothing reads between the save and its restore goes first; the
// save and restore it kept apart go in a later round, whose walk takes again
// the block whose code changed and the join whose first instruction looks
// back into it, past an empty block too. Past a block a removal emptied:
// its copy of the write goes in the first round, the write in the second
// and the save in the third, which looks back through the block emptied
// two rounds before. After the join's own code lost some: its copy of the
// write goes in the first round, which takes the join's need again; the
// write goes in the second, the first loss after that; the save and the
// restore in the third, which asks the join again for that one loss.
TEST(SCDeadAfterAllocation, AnIfEmptiedByARemovalGoesInALaterRound) {
    enum Where { kOneBlock, kNextBlock, kPastAnEmptyBlock, kPastABlockEmptiedBefore, kNextBlockAfterTheJoinLost };
    struct Case {
        const char* what;
        Where where;
    };
    const Case cases[] = {
        {"in one block", kOneBlock},
        {"the restore in the next block", kNextBlock},
        {"the restore past an empty block", kPastAnEmptyBlock},
        {"the restore past a block emptied two rounds before", kPastABlockEmptiedBefore},
        {"the restore in the next block, whose own code went the round before", kNextBlockAfterTheJoinLost},
    };
    for (const Case& c : cases) {
        Builder t;
        auto b = t.h.Graph(3, {{0, 1}, {1, 2}});
        const bool joinLost = c.where == kNextBlockAfterTheJoinLost;
        SCBlock* saving = c.where == kNextBlock || joinLost ? b[1] : b[0];
        SCBlock* join = c.where == kOneBlock ? b[0] : b[2];
        SCInst* input = t.VectorMove(b[0], 0, 5);
        SCInst* cmp = t.Compare(saving, 0, input->GetDst(0), nullptr);
        SCInst* save = t.SaveAndNarrow(saving, 0, cmp->GetDst(0));
        SCInst* unread = t.Inst(saving, kMove);
        unread->SetDst(0, OPERAND_SCALAR_REG, 4, 4);
        unread->SetSrcImmed(0, 7);
        const bool copied = c.where == kPastABlockEmptiedBefore || joinLost;
        const auto copyUnread = [&](SCBlock* into) {
            SCInst* inst = t.Inst(into, kMove);
            inst->SetDst(0, OPERAND_SCALAR_REG, 6, 4);
            inst->SetSrcOperand(0, unread->GetDst(0));
            return inst;
        };
        SCInst* copy = c.where == kPastABlockEmptiedBefore ? copyUnread(b[1]) : nullptr;
        SCInst* restore = t.ExecFrom(join, save->GetDst(0), false);
        if (joinLost) copy = copyUnread(join);
        t.Read(b[2], {input->GetDst(0)});
        EXPECT_EQ(t.Run(), copied ? 5u : 4u) << c.what << "\n" << DumpIR(t.h.cfg());
        if (copied) {
            EXPECT_FALSE(copy->IsLinked()) << c.what;
        }
        EXPECT_FALSE(unread->IsLinked()) << c.what;
        EXPECT_FALSE(save->IsLinked()) << c.what;
        EXPECT_FALSE(restore->IsLinked()) << c.what;
        EXPECT_FALSE(cmp->IsLinked()) << c.what;
        EXPECT_TRUE(input->IsLinked()) << c.what;
    }
}

// The join's walk takes the save at the end of an earlier block; that
// block's own walk in the same round then takes the compare only the save
// read. A chain of copies into the compare, one block each, then goes in
// the rounds that are left: the last at the last round.
TEST(SCDeadAfterAllocation, AChainIntoAnEmptiedIfGoesInTheRoundsLeft) {
    Builder t;
    auto b = t.h.Graph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
    std::vector<SCInst*> chain{t.VectorMove(b[0], 10, 1)};
    for (int k = 1; k <= 2; ++k) {
        SCInst* copy = t.Inst(b[k], kVectorMove);
        copy->SetDst(0, OPERAND_VECTOR_REG, 10 + k, 4);
        copy->SetSrcOperand(0, chain.back()->GetDst(0));
        chain.push_back(copy);
    }
    SCInst* input = t.VectorMove(b[3], 0, 5);
    SCInst* cmp = t.Compare(b[3], 4, input->GetDst(0), chain.back()->GetDst(0));
    SCInst* save = t.SaveAndNarrow(b[3], 0, cmp->GetDst(0));
    SCInst* restore = t.ExecFrom(b[5], save->GetDst(0), false);
    t.Read(b[5], {input->GetDst(0)});
    EXPECT_EQ(t.Run(), 6u) << DumpIR(t.h.cfg());
    for (SCInst* inst : {save, restore, cmp, chain[2], chain[1], chain[0]})
        EXPECT_FALSE(inst->IsLinked()) << DumpInst(*inst);
    EXPECT_TRUE(input->IsLinked());
}

// The same with the narrowing folded into the compare (s = mov EXEC; the
// compare writing EXEC too, its lanes nowhere else): the compare and the
// restore go at once, and so does the constant only the compare read; the
// copy of EXEC stays while something reads it.
TEST(SCDeadAfterAllocation, AnEmptiedIfWithItsCompareWritingExecGoes) {
    for (const bool acrossBlocks : {false, true}) {
        for (const bool savedReadLater : {false, true}) {
            Builder t;
            auto b = t.h.Graph(3, {{0, 1}, {1, 2}});
            SCInst* input = t.VectorMove(b[0], 0, 5);
            SCInst* constant = t.VectorMove(b[0], 1, 8);
            SCInst* copy = t.Inst(b[0], kMove);
            copy->SetDst(0, OPERAND_SCALAR_REG, 0, 8);
            copy->SetSrcOperand(0, Reg(t.h, OPERAND_EXEC, 0, 8));
            SCInst* cmpx = t.Compare(b[0], 0, input->GetDst(0), constant->GetDst(0));
            cmpx->opcode = kCompareWritingExec;
            cmpx->SetDst(0, OPERAND_EXEC, 0, 8);
            cmpx->SetDst(1, OPERAND_EXEC, 0, 8);
            SCBlock* join = acrossBlocks ? b[2] : b[0];
            SCInst* restore = t.ExecFrom(join, copy->GetDst(0), false);
            if (savedReadLater)
                t.Read(b[2], {input->GetDst(0), copy->GetDst(0)});
            else
                t.Read(b[2], {input->GetDst(0)});
            const char* what = acrossBlocks ? "across blocks" : "in one block";
            t.Run();
            EXPECT_FALSE(cmpx->IsLinked()) << what << "\n" << DumpIR(t.h.cfg());
            EXPECT_FALSE(restore->IsLinked()) << what;
            EXPECT_FALSE(constant->IsLinked()) << what;
            EXPECT_EQ(copy->IsLinked(), savedReadLater) << what;
            EXPECT_TRUE(input->IsLinked()) << what << ": still read";
        }
    }
}

// A join entered from the save's block and, by the edges as they are given,
// through a block laid out below it: once the walk of that block empties it
// the join is entered from the save's block alone, and the undone save goes
// in the same round. That block is not one of those above the join, so only
// its being emptied tells that the join's first instruction is to be asked
// about again.
TEST(SCDeadAfterAllocation, AJoinEnteredThroughABlockEmptiedBelowGoes) {
    for (const bool otherWayEmptied : {true, false}) {
        Builder t;
        auto b = t.h.Graph(3, {});
        SCInst* input = t.VectorMove(b[0], 0, 5);
        SCInst* cmp = t.Compare(b[0], 0, input->GetDst(0), nullptr);
        SCInst* save = t.SaveAndNarrow(b[0], 0, cmp->GetDst(0));
        SCInst* restore = t.ExecFrom(b[1], save->GetDst(0), false);
        t.Read(b[1], {input->GetDst(0)});
        // A scalar write: after the restore every vector register counts as read.
        SCInst* other = t.Compare(b[2], 8, input->GetDst(0), nullptr);
        if (!otherWayEmptied) t.Read(b[2], {other->GetDst(0)});
        SCBlock::AddAltSuccessor(b[0], b[1]);
        SCBlock::AddAltSuccessor(b[0], b[2]);
        SCBlock::AddAltSuccessor(b[2], b[1]);
        const unsigned removed = RemoveDeadCodeAfterAllocation(t.h.compiler());
        const char* what = otherWayEmptied ? "the other way in emptied" : "the other way in keeps code";
        EXPECT_EQ(removed, otherWayEmptied ? 4u : 0u) << what << "\n" << DumpIR(t.h.cfg());
        EXPECT_EQ(save->IsLinked(), !otherWayEmptied) << what;
        EXPECT_EQ(restore->IsLinked(), !otherWayEmptied) << what;
        EXPECT_EQ(cmp->IsLinked(), !otherWayEmptied) << what;
        EXPECT_TRUE(input->IsLinked()) << what;
    }
}

// A compare whose mask is in VCC: it goes when nothing reads VCC before the
// next write of it, across a phi too; an instruction naming VCC and a branch
// on VCC (which does not name it) keep it.
TEST(SCDeadAfterAllocation, AVccMaskNothingReadsGoes) {
    constexpr uint32_t kBranchOnVccZero = 381, kPhi = 311;
    enum Reader { None, Named, Branch, Phi };
    const struct {
        Reader reader;
        bool kept;
        const char* what;
    } cases[] = {{None, false, "unread"},
                 {Named, true, "read by name"},
                 {Branch, true, "branch on VCC"},
                 {Phi, false, "only a phi follows"}};
    for (const auto& c : cases) {
        Builder t;
        auto b = t.h.Graph(2, {{0, 1}});
        SCInst* input = t.VectorMove(b[0], 0, 5);
        SCInst* cmp = t.Compare(b[0], 0, input->GetDst(0), nullptr);
        cmp->SetDst(0, OPERAND_VCC, 0, 8);
        if (c.reader == Named) t.Read(b[0], {cmp->GetDst(0)});
        if (c.reader == Branch) ASSERT_TRUE(t.Inst(b[0], kBranchOnVccZero)->IsCBranchVariant());
        if (c.reader == Phi) {
            SCInst* phi = t.Inst(b[1], kPhi);
            phi->SetDst(0, OPERAND_VECTOR_REG, 0, 4);
            phi->SetSrcOperand(0, input->GetDst(0));
        }
        SCInst* later = t.Compare(b[1], 0, input->GetDst(0), nullptr);
        later->SetDst(0, OPERAND_VCC, 0, 8);
        t.Read(b[1], {later->GetDst(0), input->GetDst(0)});
        t.Run();
        EXPECT_EQ(cmp->IsLinked(), c.kept) << c.what << "\n" << DumpIR(t.h.cfg());
        EXPECT_TRUE(later->IsLinked()) << c.what;
    }
}

// A vector write reaches only the lanes EXEC holds: a later write under
// other lanes leaves the first one's lanes to the reader; a scalar register
// overwritten unread is dead whatever EXEC holds.
TEST(SCDeadAfterAllocation, VectorWritesUnderAnotherExecStay) {
    // v54 with s[6:7] the highest scalar fills a one-word live set: its bit
    // is the one just above the scalars'.
    for (const int32_t v : {1, 54})
        for (const bool execChanges : {true, false}) {
            Builder t;
            auto b = t.h.Graph(1, {});
            SCInst* mask = t.Compare(b[0], 4, t.VectorMove(b[0], 2, 3)->GetDst(0), nullptr);
            SCInst* first = t.VectorMove(b[0], v, 1);
            SCInst* constant = t.Compare(b[0], 6, first->GetDst(0), nullptr);
            if (execChanges) t.ExecFrom(b[0], mask->GetDst(0), true);
            SCInst* second = t.VectorMove(b[0], v, 2);
            SCInst* test = t.Compare(b[0], 6, second->GetDst(0), nullptr);
            t.Read(b[0], {second->GetDst(0), test->GetDst(0)});
            t.Run();
            const std::string what =
                "v" + std::to_string(v) + (execChanges ? ", EXEC changed between" : ", the same EXEC");
            EXPECT_EQ(first->IsLinked(), execChanges) << what << "\n" << DumpIR(t.h.cfg());
            EXPECT_FALSE(constant->IsLinked()) << what << ": s[6:7] is written again before any read";
            EXPECT_TRUE(second->IsLinked() && test->IsLinked()) << what;
        }
}

// EXEC = mov S after an EXEC = mov S with only plain ALU code between that
// writes neither: EXEC already holds S, so the second goes; in the next
// block too when it is entered from the first one's alone. What went
// between (a compare nothing read) leaves such a pair.
TEST(SCDeadAfterAllocation, ARestoreOfWhatExecHoldsGoes) {
    enum Between { kNothing, kUnreadCompare, kSavedWritten, kExecWritten, kExportBetween };
    struct Case {
        const char* what;
        Between between;
        bool nextBlock;
        bool branchPast; // b0 also branches to b2
        bool gone;
    };
    const Case cases[] = {
        {"nothing between", kNothing, false, false, true},
        {"nothing between, in the next block", kNothing, true, false, true},
        {"an unread compare between", kUnreadCompare, false, false, true},
        {"an unread compare between, in the next block", kUnreadCompare, true, false, true},
        {"the saved register written between", kSavedWritten, false, false, false},
        {"EXEC written between", kExecWritten, true, false, false},
        {"an export between", kExportBetween, false, false, false},
        {"the next block entered from elsewhere too", kNothing, true, true, false},
        {"one block, another block branching past", kNothing, false, true, true},
    };
    for (const Case& c : cases) {
        Builder t;
        auto b = c.branchPast ? t.h.Graph(3, {{0, 1}, {0, 2}, {1, 2}}) : t.h.Graph(3, {{0, 1}, {1, 2}});
        SCOperand* input = t.VectorMove(b[0], 0, 5)->GetDst(0);
        SCOperand* saved = t.Compare(b[0], 0, input, nullptr)->GetDst(0);
        if (c.branchPast) {
            SCInst* exec = t.Inst(b[0], 320);
            exec->SetDst(0, OPERAND_EXEC, 0, 8);
            SCInst* skip = t.Inst(b[0], 374);
            skip->SetDst(0, OPERAND_NONE, 0, 4);
            skip->SetSrcBlock(0, b[2]);
            skip->SetSrcOperand(1, exec->GetDst(0));
        }
        SCInst* first = t.ExecFrom(b[1], saved, false);
        SCOperand* read = saved;
        switch (c.between) {
        case kUnreadCompare: t.Compare(b[1], 4, input, nullptr); break;
        case kSavedWritten: read = t.Compare(b[1], 0, input, nullptr)->GetDst(0); break;
        case kExecWritten: t.ExecFrom(b[1], saved, true); break;
        case kExportBetween: t.Read(b[1], {input}); break;
        case kNothing: break;
        }
        SCInst* second = t.ExecFrom(c.nextBlock ? b[2] : b[1], saved, false);
        t.Read(b[2], {input, read});
        t.Run();
        EXPECT_EQ(!second->IsLinked(), c.gone) << c.what << "\n" << DumpIR(t.h.cfg());
        EXPECT_TRUE(first->IsLinked()) << c.what;
    }
}

// A register read at a loop's top and written again below the read is live
// around the back edge, through the latch block that only branches back:
// both writes stay, though the walk up the blocks meets the latch before the
// read above it. A write only a dead copy read goes in a later
// round, in an earlier block than the copy; and the copy of a register the
// loop does not use goes with what only it read.
TEST(SCDeadAfterAllocation, LivenessFollowsLoopsAndRemovalsAcrossBlocks) {
    constexpr uint32_t kBranch = 374;
    Builder t;
    auto b = t.h.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}});
    SCInst* entering = t.VectorMove(b[0], 2, 1);
    SCInst* source = t.VectorMove(b[0], 3, 4);
    t.Read(b[1], {entering->GetDst(0)});
    SCInst* copy = t.Inst(b[1], kVectorMove);
    copy->SetDst(0, OPERAND_VECTOR_REG, 4, 4);
    copy->SetSrcOperand(0, source->GetDst(0));
    SCInst* carried = t.VectorMove(b[1], 2, 9);
    SCInst* back = t.Inst(b[2], kBranch);
    back->SetDst(0, OPERAND_NONE, 0, 4);
    back->SetSrcBlock(0, b[1]);
    t.Read(b[3], {});
    EXPECT_EQ(t.Run(), 2u) << DumpIR(t.h.cfg());
    EXPECT_TRUE(entering->IsLinked()) << "read at the loop's top on the way in";
    EXPECT_TRUE(carried->IsLinked()) << "read at the loop's top in the next iteration";
    EXPECT_FALSE(copy->IsLinked()) << "nothing reads v4";
    EXPECT_FALSE(source->IsLinked()) << "only the copy read v3";
}

// A register read at a loop's top and written again below the read, with
// one, two or three blocks from the header down to the latch: what the
// header reads reaches the latch a sweep after the header took it, and the
// blocks above the latch a sweep after that, though the sweep before found
// nothing changed below them. The write stays in every case.
TEST(SCDeadAfterAllocation, AValueCarriedAroundALongLoopBodyStays) {
    constexpr uint32_t kBranch = 374;
    for (int below : {1, 2, 3}) {
        Builder t;
        const int latch = 1 + below, exit = latch + 1;
        std::vector<std::pair<int, int>> edges{{0, 1}, {latch, 1}, {latch, exit}};
        for (int i = 1; i < latch; ++i) edges.push_back({i, i + 1});
        auto b = t.h.Graph(static_cast<size_t>(exit) + 1, edges);
        SCInst* entering = t.VectorMove(b[0], 2, 1);
        t.Read(b[1], {entering->GetDst(0)});
        SCInst* carried = t.VectorMove(b[1], 2, 9);
        for (int i = 2; i < latch; ++i) t.Read(b[i], {});
        SCInst* back = t.Inst(b[latch], kBranch);
        back->SetDst(0, OPERAND_NONE, 0, 4);
        back->SetSrcBlock(0, b[1]);
        t.Read(b[exit], {});
        EXPECT_EQ(t.Run(), 0u) << below << " blocks down to the latch\n" << DumpIR(t.h.cfg());
        EXPECT_TRUE(carried->IsLinked()) << below << " blocks down to the latch";
    }
}

// The live sets are as wide as the registers the program names, VCC
// first, the scalar registers up from it and the vector ones down from the
// top: at a program that just fits a width and one a register past it
// (where the highest scalar and vector register would share a bit if it
// were taken too narrow), a write of either goes when nothing reads it and
// stays when the next block does, and so does a VCC mask; whether the
// width is found from the registers named or set by the allocation's
// counts of them.
TEST(SCDeadAfterAllocation, TheHighestRegistersNamedKeepTheirOwnLiveness) {
    constexpr uint32_t kBranchOnVccZero = 381;
    const struct {
        int32_t scalars, vectors; // how far up each goes, VCC taking one more bit
    } cases[] = {{2, 61}, {2, 62}, {2, 125}, {2, 126}, {65, 126}, {65, 127}, {102, 217}, {102, 218}, {102, 256}};
    for (const auto& c : cases) {
        for (const bool vectorRead : {false, true})
            for (const bool counted : {false, true}) {
                Builder t;
                if (counted) t.Counts(static_cast<uint32_t>(c.scalars), static_cast<uint32_t>(c.vectors));
                auto b = t.h.Graph(2, {{0, 1}});
                SCOperand* input = t.VectorMove(b[0], 0, 5)->GetDst(0);
                SCInst* vector = t.VectorMove(b[0], c.vectors - 1, 1);
                SCInst* scalar = t.Compare(b[0], c.scalars - 2, input, nullptr);
                SCInst* unreadMask = t.Compare(b[0], 0, input, nullptr);
                unreadMask->SetDst(0, OPERAND_VCC, 0, 8);
                SCInst* branchMask = t.Compare(b[1], 0, input, nullptr);
                branchMask->SetDst(0, OPERAND_VCC, 0, 8);
                t.Read(b[1], {vectorRead ? vector->GetDst(0) : scalar->GetDst(0)});
                ASSERT_TRUE(t.Inst(b[1], kBranchOnVccZero)->IsCBranchVariant());
                t.Run();
                const std::string what =
                    "s" + std::to_string(c.scalars - 1) + " and v" + std::to_string(c.vectors - 1) +
                    (vectorRead ? ", the vector read" : ", the scalar read") + (counted ? ", counted" : "");
                EXPECT_EQ(vector->IsLinked(), vectorRead) << what << "\n" << DumpIR(t.h.cfg());
                EXPECT_EQ(scalar->IsLinked(), !vectorRead) << what;
                EXPECT_FALSE(unreadMask->IsLinked()) << what << ": VCC is written again before the branch";
                EXPECT_TRUE(branchMask->IsLinked()) << what << ": the branch reads VCC";
            }
    }
}

// A register past the allocation's counts (one a later pass took): the sets
// are taken as wide as the registers named. With s[2:3] counted and v60
// not, or the other way round, a one-word set laid out for the counts would
// give v60 the bit of s2.
TEST(SCDeadAfterAllocation, ARegisterPastTheAllocationsCountsKeepsItsOwnLiveness) {
    const struct {
        uint32_t scalars, vectors;
        const char* what;
    } cases[] = {{4, 61, "the counts named"},
                 {40, 100, "counts above those named"},
                 {4, 8, "v60 past the counts"},
                 {2, 61, "s[2:3] past the counts"}};
    for (const auto& c : cases)
        for (const bool vectorRead : {false, true}) {
            Builder t;
            t.Counts(c.scalars, c.vectors);
            auto b = t.h.Graph(2, {{0, 1}});
            SCOperand* input = t.VectorMove(b[0], 0, 5)->GetDst(0);
            SCInst* vector = t.VectorMove(b[0], 60, 1);
            SCInst* scalar = t.Compare(b[0], 2, input, nullptr);
            t.Read(b[1], {input, vectorRead ? vector->GetDst(0) : scalar->GetDst(0)});
            t.Run();
            const std::string what = std::string(c.what) + (vectorRead ? ", v60 read" : ", s[2:3] read");
            EXPECT_EQ(vector->IsLinked(), vectorRead) << what << "\n" << DumpIR(t.h.cfg());
            EXPECT_EQ(scalar->IsLinked(), !vectorRead) << what;
        }
}

} // namespace
