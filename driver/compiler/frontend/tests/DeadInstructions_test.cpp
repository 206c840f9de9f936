/*
 * Checks dead instruction removal on small graphs of one block, and the two lookups that turn an
 * atomic opcode into its form without a return value. Program builds each graph through its
 * harness; a test makes the instructions in order, marks those that must survive, runs the removal
 * and then reads the live flags, use counts and per-run removal counters. Marking has to come
 * before the run, since liveness spreads from marked instructions back through their linked
 * sources. The last test needs no graph and compares the lookups with a table of opcodes.
 */
#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/DataShareAtomics.h"
#include "frontend/IROpcodes.h"
#include "frontend/IRInst.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeC = 2;
constexpr int32_t kTypeLds = 85;
constexpr int32_t kTypeGds = 86;
constexpr uint64_t kWritesNothing = 0x44444444u;

// A small program in one block: instructions made through the graph with
// their sources linked to the instructions that define them.
struct Program {
    FrontEndHarness h;
    Block* block = nullptr;

    Program() {
        block = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
        h.cfg()->AddBlock(block);
    }
    // Asking twice for the same type and number gives the same register. Make uses type R numbers
    // from 101 up for its sources, so the tests keep their destinations well below that.
    VRegInfo* Reg(int32_t type, int32_t n) { return h.cfg()->FindOrCreateVReg(type, n, 0); }
    IRInst* Make(int32_t opcode, VRegInfo* dst, std::initializer_list<IRInst*> sources) {
        IRInst* inst = IRInst::Create(opcode, h.compiler(), true);
        if (dst) inst->SetDstValue(dst, h.compiler());
        // Operand 0 is the destination, so sources start at 1. The register named on a source is
        // only a placeholder: with two sources they are 101 and 102, whatever registers the
        // definitions write, and the attached value is what ties the use to its definition.
        int32_t i = 1;
        for (IRInst* def : sources) {
            inst->SetOperandVReg(i, Reg(kTypeR, 100 + i), h.compiler());
            inst->AttachOperandValue(i, def, h.compiler());
            ++i;
        }
        // After the loop i is one past the last source, so two sources leave i at 3 and need a
        // count of 2. The count is only ever raised, never cut below what the opcode came with.
        if (inst->OperandCount() < i - 1) inst->SetOperandCount(i - 1);
        block->Append(inst);
        return inst;
    }
    // The block is tested as well as the flag, so an instruction that has left its block is not
    // live whatever flags it still carries.
    bool Live(const IRInst* inst) const { return inst->GetBlock() != nullptr && (inst->Flags() & IRInst::kFlagLive); }
    // Use counts are relative to a base that moves from run to run, so the raw number means
    // nothing alone. A count at or below the base reads as 0 uses.
    int32_t Count(const IRInst* inst) const {
        int32_t base = const_cast<FrontEndHarness&>(h).cfg()->UseCountBase();
        return inst->UseCount() > base ? inst->UseCount() - base : 0;
    }
};

TEST(RemoveDeadInstructions, KeepsWhatReachesAMarkedInstructionAndCountsEachUse) {
    Program p;
    IRInst* a = p.Make(IrMovFloat, p.Reg(kTypeR, 1), {});
    IRInst* b = p.Make(IrAddFloat, p.Reg(kTypeR, 2), {a, a});
    IRInst* unused = p.Make(IrMulFloat, p.Reg(kTypeR, 3), {a, b});
    IRInst* nothing = p.Make(IrMovFloat, p.Reg(kTypeR, 4), {});
    nothing->SetOperandSwizzle(0, kWritesNothing);
    IRInst* root = p.Make(IrMovFloat, p.Reg(kTypeR, 5), {b});
    p.h.cfg()->MarkInst(root);
    // A marked instruction that writes nothing is no root, but stays.
    IRInst* silent = p.Make(IrMovFloat, p.Reg(kTypeR, 6), {nothing});
    silent->SetOperandSwizzle(0, kWritesNothing);
    p.h.cfg()->MarkInst(silent);

    EXPECT_TRUE(p.h.cfg()->RemoveDeadInstructions());
    EXPECT_TRUE(p.Live(a));
    EXPECT_TRUE(p.Live(b));
    EXPECT_TRUE(p.Live(root));
    EXPECT_TRUE(p.Live(silent));
    EXPECT_FALSE(p.Live(unused));
    EXPECT_FALSE(p.Live(nothing));
    // Both operands of b read a, which gives 2. The read by the removed instruction is not
    // counted, or a would have 3 and b would have 2.
    EXPECT_EQ(p.Count(a), 2);
    EXPECT_EQ(p.Count(b), 1);
    EXPECT_EQ(p.h.cfg()->RemovedInRun(0), 2);
    EXPECT_TRUE(p.block->Verify());

    // A second run directly after finds nothing and counts the same uses
    // again on a new base.
    EXPECT_TRUE(p.h.cfg()->RemoveDeadInstructions());
    EXPECT_EQ(p.h.cfg()->RemovedInRun(1), 0);
    EXPECT_EQ(p.Count(a), 2);
    EXPECT_EQ(p.Count(b), 1);
    EXPECT_EQ(p.h.cfg()->DeadRuns(), 2);
}

// The marked flag alone keeps an instruction the set does not hold; a
// ring export of the geometry stage carries neither (its expansion leaves
// it unmarked), so it is kept only when a root reads it: kept unread, it
// would read the value the sweep removes.
TEST(RemoveDeadInstructions, ARingExportIsKeptByWhatReadsItNotByItsMark) {
    Program p;
    // Leaves the flag as the only mark: the instruction is first taken out of the marked set, then
    // the flag is set directly.
    const auto flagOnly = [&](IRInst* inst) {
        p.h.cfg()->UnmarkInst(inst);
        inst->SetFlags(IRInst::kFlagMarked);
    };
    IRInst* flagged = p.Make(IrMovFloat, p.Reg(kTypeR, 1), {});
    flagOnly(flagged);
    IRInst* sent = p.Make(IrMovFloat, p.Reg(kTypeR, 2), {});
    IRInst* sentRing = p.Make(IrExportRingYB, p.Reg(kTypeR, 3), {sent});
    p.h.cfg()->UnmarkInst(sentRing);
    IRInst* message = p.Make(IrMovFloat, p.Reg(kTypeR, 4), {sentRing});
    p.h.cfg()->MarkInst(message);
    IRInst* unsent = p.Make(IrMovFloat, p.Reg(kTypeR, 5), {});
    IRInst* unsentRing = p.Make(IrExportRingYB, p.Reg(kTypeR, 6), {unsent});
    p.h.cfg()->UnmarkInst(unsentRing);

    EXPECT_TRUE(p.h.cfg()->RemoveDeadInstructions());
    EXPECT_TRUE(p.Live(flagged));
    EXPECT_TRUE(p.Live(sentRing));
    EXPECT_TRUE(p.Live(sent));
    EXPECT_FALSE(p.Live(unsentRing));
    EXPECT_FALSE(p.Live(unsent));
    EXPECT_EQ(p.h.cfg()->RemovedInRun(0), 2);
}

TEST(RemoveDeadInstructions, ConstantRegistersAreNotCountedAndLateRunsShareTheLastCounter) {
    Program p;
    // These runs use up counters 0 to 30, so the next one lands on counter 31, the last.
    for (int run = 0; run < 31; ++run) p.h.cfg()->RemoveDeadInstructions();
    p.Make(IrMovFloat, p.Reg(kTypeC, 1), {});
    p.Make(IrMovFloat, p.Reg(kTypeR, 1), {});
    p.h.cfg()->RemoveDeadInstructions(); // the 32nd run
    EXPECT_EQ(p.h.cfg()->RemovedInRun(31), 1);
    p.Make(IrMovFloat, p.Reg(kTypeR, 2), {});
    p.h.cfg()->RemoveDeadInstructions(); // the 33rd shares the counter
    // The shared counter adds up: 1 from the 32nd run and 1 from the 33rd. An index past the end,
    // such as 40, reads this same counter.
    EXPECT_EQ(p.h.cfg()->RemovedInRun(31), 2);
    EXPECT_EQ(p.h.cfg()->RemovedInRun(40), 2);
    EXPECT_EQ(p.h.cfg()->RemovedInRun(30), 0);
}

// An atomic whose returned value only an unread projection takes loses its
// return; forms without such a counterpart keep their opcode.
TEST(RemoveDeadInstructions, UnreadAtomicResultsTakeTheFormWithoutReturn) {
    struct Case {
        int32_t opcode;
        int32_t type;
        int32_t expected;
    };
    for (const Case& c : {Case{IrLDSReadAdd, kTypeLds, IrLDSAdd}, Case{IrGDSReadInc, kTypeGds, IrGDSReadInc}}) {
        Program p;
        IRInst* atomic = p.Make(c.opcode, p.Reg(c.type, 0), {});
        // Make alone leaves the atomic marked, so it is a root without a call to MarkInst and
        // survives when its projection goes.
        ASSERT_TRUE(p.h.cfg()->IsMarked(atomic)) << c.opcode;
        IRInst* projection = p.Make(IrProjection, p.Reg(kTypeR, 1), {atomic});
        p.h.cfg()->RemoveDeadInstructions();
        EXPECT_FALSE(p.Live(projection)) << c.opcode;
        EXPECT_TRUE(p.Live(atomic)) << c.opcode;
        EXPECT_EQ(atomic->Opcode(), c.expected) << c.opcode;
    }
}

TEST(RemoveDeadInstructions, ReadProjectionKeepsTheReturningForm) {
    Program p;
    IRInst* atomic = p.Make(IrLDSReadAdd, p.Reg(kTypeLds, 0), {});
    IRInst* projection = p.Make(IrProjection, p.Reg(kTypeR, 1), {atomic});
    // The marked move reads the projection, which reads the atomic, so the returned value is
    // needed and the opcode must not change.
    p.h.cfg()->MarkInst(p.Make(IrMovFloat, p.Reg(kTypeR, 2), {projection}));
    p.h.cfg()->RemoveDeadInstructions();
    EXPECT_TRUE(p.Live(projection));
    EXPECT_EQ(atomic->Opcode(), IrLDSReadAdd);
}

TEST(DataShareAtomics, FormsWithoutReturn) {
    struct Case {
        int32_t opcode;
        int32_t lds;
        int32_t gds;
    };
    // Each row holds an opcode and what the two lookups give for it. No row is changed by both,
    // and an opcode a lookup does not handle comes back as it went in. The distance is not fixed,
    // 341 to 327 but 354 to 324, so the mapping can't be replaced by a subtraction.
    const Case cases[] = {
        {341, 327, 341}, {353, 339, 353}, {354, 324, 354}, {355, 325, 355}, {356, 340, 356}, {536, 522, 536},
        {548, 534, 548}, {549, 521, 549}, {550, 535, 550}, {713, 710, 713}, {715, 712, 715}, {719, 716, 719},
        {721, 718, 721}, {407, 407, 393}, {409, 409, 395}, {410, 410, 410}, {411, 411, 411}, {412, 412, 398},
        {418, 418, 404}, {419, 419, 419}, {420, 420, 392}, {421, 421, 406}, {567, 567, 553}, {570, 570, 570},
        {572, 572, 558}, {578, 578, 564}, {579, 579, 579}, {580, 580, 552}, {581, 581, 566}, {725, 725, 722},
        {727, 727, 724}, {731, 731, 728}, {733, 733, 730}, {340, 340, 340}, {357, 357, 357}, {734, 734, 734},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LdsAtomicWithoutReturn(c.opcode), c.lds) << c.opcode;
        EXPECT_EQ(GdsAtomicWithoutReturn(c.opcode), c.gds) << c.opcode;
    }
}

} // namespace
