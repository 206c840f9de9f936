// Frame instructions before the assignment: at a function's entry they
// gather at the top, each reading the one before it and each stack set-up
// handing its value on through a copy; at the exit the release goes to the
// bottom, reading a copy of the stack register.
#include "RegAllocTestHarness.h"

#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInstInternal.h"
#include "SCOperand.h"
#include "SCRegAllocData.h"
#include "SCScratchSetup.h"

#include <gtest/gtest.h>

#include <vector>

namespace sc {
namespace {

constexpr uint32_t kOpEntryDefinition = 297, kOpFrame = 318, kOpFrameRelease = 319, kOpEndUse = 322;
constexpr uint32_t kOpCombine = 307, kOpScalarMove = 447, kOpReturn = 317;

struct Subroutine {
    Subroutine() {
        t.Graph(1, {});
        entry = t.cfg().AppendNewBlock();
        exit = t.cfg().AppendNewBlock();
        SCBlock::AddSuccessor(entry, exit);
        t.cfg().AddFunction(entry, exit);
        allocator = &t.NewAllocator();
    }
    SCInst* Frame(SCBlock* b, uint32_t opcode, uint32_t mode, SCInst* from) {
        SCInst* x = SCInst::Create(t.compiler(), opcode);
        static_cast<SCInstInternalStack*>(x)->stackArgA = mode;
        x->SetDst(0, OPERAND_SCALAR_TEMP, next++, 4);
        x->SetSrcOperand(0, from->GetDst(0));
        x->SetSrcImmed(1, 0);
        return t.h.Add(b, x);
    }
    std::vector<uint32_t> Opcodes(SCBlock* b) const {
        std::vector<uint32_t> out;
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock()) out.push_back(i->opcode);
        return out;
    }

    RegAllocTestHarness t{IRTestHarness::kChipFamily4};
    SCBlock* entry = nullptr;
    SCBlock* exit = nullptr;
    SCRegisterAllocator* allocator = nullptr;
    int32_t next = 40;
};

// The entry's frame instructions behind the body's first instruction, in
// each order of modes: the stack set-up (2) and the chained values (3) each
// get a copy that takes over their result, every frame instruction after
// the first reads the one before it, and the readers keep their operands.
TEST(FunctionArgumentPlacement, EntryFramesGatherAtTheTopJoinedThroughCopies) {
    const struct {
        std::vector<uint32_t> modes;
        uint32_t copies;
    } cases[] = {{{2, 1}, 1}, {{3, 3, 3}, 3}, {{1}, 0}};
    for (const auto& c : cases) {
        Subroutine s;
        auto* incoming = static_cast<SCInstInternalOp0*>(s.t.h.Def(kOpEntryDefinition, OPERAND_SCALAR_TEMP));
        incoming->op0ArgB = 5;
        s.t.h.Add(s.entry, incoming);
        SCInst* body = s.t.Const(s.entry, 7, OPERAND_SCALAR_TEMP);
        std::vector<SCInst*> frames;
        std::vector<const SCOperand*> results;
        for (uint32_t mode : c.modes) {
            frames.push_back(s.Frame(s.entry, kOpFrame, mode, frames.empty() ? incoming : frames.back()));
            results.push_back(frames.back()->GetDst(0));
        }
        SCInst* use = s.t.Use(s.entry, {body});
        for (const SCOperand* r : results) use->SetSrcOperand(use->SrcSlotCount(), const_cast<SCOperand*>(r));
        s.allocator->PlaceFunctionArguments(s.entry);

        std::vector<uint32_t> expected = {kOpEntryDefinition};
        expected.insert(expected.end(), c.modes.size(), kOpFrame);
        expected.insert(expected.end(), c.copies, kOpCombine);
        expected.push_back(body->opcode);
        expected.push_back(use->opcode);
        EXPECT_EQ(s.Opcodes(s.entry), expected) << c.modes.size();
        EXPECT_EQ(frames[0]->GetSrcOperand(0), incoming->GetDst(0));
        for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i]->GetSrcOperand(0), frames[i - 1]->GetDst(0));
        SCInst* copy = frames.back()->NextInBlock();
        for (size_t i = 0; i < frames.size(); ++i) {
            const uint32_t mode = c.modes[i];
            if (mode != 2 && mode != 3) {
                EXPECT_EQ(frames[i]->GetDst(0), results[i]);
                continue;
            }
            // The copy writes what the readers read, from the frame
            // instruction's new temporary, in its register if it can.
            ASSERT_EQ(copy->opcode, kOpCombine);
            EXPECT_EQ(copy->GetDst(0), results[i]);
            EXPECT_NE(frames[i]->GetDst(0), results[i]);
            EXPECT_EQ(copy->GetSrcOperand(0), frames[i]->GetDst(0));
            EXPECT_EQ(InstData(copy)->dstRecords[0].constraint, kConstraintSourceHint);
            EXPECT_EQ((InstData(copy)->flags & SCInstRegAllocData::kStackRegister) != 0, mode == 2);
            EXPECT_NE(InstData(frames[i])->flags & SCInstRegAllocData::kMadeByAllocator, 0u);
            copy = copy->NextInBlock();
        }
        for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(use->GetSrcOperand(1 + i), results[i]);
    }
}

// The release read the stack register's copy in the body; it goes behind
// the body's last instruction, before the end use and the return, and
// reads a copy of its own made right before it, marked as the stack
// register's.
TEST(FunctionArgumentPlacement, TheExitReleaseGoesLastReadingACopyOfTheStack) {
    Subroutine s;
    auto* incoming = static_cast<SCInstInternalOp0*>(s.t.h.Def(kOpEntryDefinition, OPERAND_SCALAR_TEMP));
    s.t.h.Add(s.entry, incoming);
    SCInst* stack = s.Frame(s.entry, kOpFrame, 2, incoming);
    s.allocator->PlaceFunctionArguments(s.entry);
    const SCOperand* stackValue = stack->NextInBlock()->GetDst(0);
    SCInst* release = s.Frame(s.exit, kOpFrameRelease, 1, stack->NextInBlock());
    SCInst* body = s.t.Const(s.exit, 3, OPERAND_SCALAR_TEMP);
    SCInst* end = s.t.h.Add(s.exit, SCInst::Create(s.t.compiler(), kOpEndUse));
    end->SetDst(0, OPERAND_NONE, 0, 4);
    end->SetSrcOperand(0, release->GetDst(0));
    s.t.h.Add(s.exit, SCInst::Create(s.t.compiler(), kOpReturn));
    s.allocator->PlaceFunctionArguments(s.exit);
    EXPECT_EQ(s.Opcodes(s.exit),
              (std::vector<uint32_t>{body->opcode, kOpScalarMove, kOpFrameRelease, kOpEndUse, kOpReturn}));
    SCInst* copy = release->PrevInBlock();
    EXPECT_EQ(copy->GetSrcOperand(0), stackValue);
    EXPECT_EQ(release->GetSrcOperand(0), copy->GetDst(0));
    EXPECT_EQ(copy->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_SCALAR_TEMP));
    EXPECT_EQ(InstData(copy)->flags & (SCInstRegAllocData::kStackRegister | SCInstRegAllocData::kMadeByAllocator),
              SCInstRegAllocData::kStackRegister | SCInstRegAllocData::kMadeByAllocator);
}

// The main program's stack set-up reads the wave's scratch offset, whatever
// it read before, and an end use holds its value to the end of the entry
// block (before the branch); a subroutine's gets neither (above).
TEST(FunctionArgumentPlacement, TheMainProgramsStackStartsAtTheScratchOffsetAndLastsItsEntryBlock) {
    Subroutine s;
    SCBlock* main = s.t.cfg().FirstBlock();
    auto* offset = static_cast<SCInstInternalOp0*>(s.t.h.Def(kOpEntryDefinition, OPERAND_SCALAR_TEMP));
    offset->op0ArgA = kScratchDefinition;
    offset->op0ArgB = kScratchOffsetTag;
    s.t.h.Add(main, offset);
    SCInst* other = s.t.Const(main, 7, OPERAND_SCALAR_TEMP);
    SCInst* stack = s.Frame(main, kOpFrame, 2, other);
    SCInst* use = s.t.Use(main, {stack});
    SCInst* branch = s.t.h.Add(main, SCInst::Create(s.t.compiler(), 364));
    s.allocator->PlaceFunctionArguments(main);
    EXPECT_EQ(stack->GetSrcOperand(0), offset->GetDst(0));
    SCInst* copy = stack->NextInBlock();
    ASSERT_EQ(copy->opcode, kOpCombine);
    SCInst* end = branch->PrevInBlock();
    ASSERT_EQ(end->opcode, kOpEndUse);
    EXPECT_EQ(end->GetSrcOperand(0), copy->GetDst(0));
    EXPECT_EQ(end->PrevInBlock(), use);
    EXPECT_NE(InstData(end), nullptr);
}

} // namespace
} // namespace sc
