#include "IRTestHarness.h"
#include "legalize/ExecOperands.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kScalarAdd = 329, kScalarAnd = 339, kScalarMove = 447, kPhi = 311;
constexpr uint32_t kBranch = 364;

SCInst* Inst(IRTestHarness& h, uint32_t opcode) { return SCInst::Create(h.compiler(), opcode); }

SCOperand* Register(IRTestHarness& h, uint32_t kind, int32_t number, int size) {
    SCInst* def = Inst(h, kScalarMove);
    def->SetDst(0, kind, number, size);
    return def->GetDst(0);
}

// An instruction whose destination is scalar register `dst` and whose
// sources are `a` (with its byte offset) and `b` (an immediate when null).
SCInst* Update(IRTestHarness& h, uint32_t opcode, int32_t dst, SCOperand* a, uint16_t offset, SCOperand* b,
               bool immediateFirst = false) {
    SCInst* inst = Inst(h, opcode);
    inst->SetDst(0, OPERAND_SCALAR_REG, dst, 4);
    const uint32_t regSlot = immediateFirst ? 1 : 0;
    inst->SetSrcOperand(regSlot, a);
    inst->SetSrcByteOffset(regSlot, offset);
    inst->SetSrcSlotSize(regSlot, 4);
    if (b != nullptr)
        inst->SetSrcOperand(1 - regSlot, b);
    else
        inst->SetSrcImmed(1 - regSlot, 16);
    return inst;
}

} // namespace

// A source covers its register number plus its byte offset in dwords, for
// its slot size; an operand its number for its size. Kinds that name no
// register, or two different kinds, never meet.
TEST(ExecOperands, SourcesDisjointFromARegister) {
    IRTestHarness h;
    const struct {
        const char* name;
        uint32_t srcKind;
        int32_t srcNumber;
        uint16_t offset, size;
        uint32_t regKind;
        int32_t regNumber;
        int regSize;
        bool disjoint;
    } cases[] = {
        {"offset reaches the operand", OPERAND_SCALAR_REG, 10, 4, 4, OPERAND_SCALAR_REG, 11, 8, false},
        {"last dword before it", OPERAND_SCALAR_REG, 10, 0, 4, OPERAND_SCALAR_REG, 11, 8, true},
        {"a wide source reaching its first", OPERAND_SCALAR_REG, 9, 0, 12, OPERAND_SCALAR_REG, 11, 8, false},
        {"first dword after it", OPERAND_SCALAR_REG, 13, 0, 4, OPERAND_SCALAR_REG, 11, 8, true},
        {"its last dword", OPERAND_SCALAR_REG, 12, 0, 4, OPERAND_SCALAR_REG, 11, 8, false},
        {"another kind", OPERAND_VECTOR_REG, 11, 0, 4, OPERAND_SCALAR_REG, 11, 8, true},
        {"the live mask", OPERAND_KIND_29, 0, 0, 8, OPERAND_KIND_29, 1, 4, false},
        {"a wave register", 38, 0, 0, 4, 38, 0, 4, false},
        {"no register kind", OPERAND_BLOCK_LABEL, 11, 0, 4, OPERAND_BLOCK_LABEL, 11, 8, true},
    };
    for (const auto& c : cases) {
        SCInst* inst = Inst(h, kScalarMove);
        inst->SetSrcOperand(0, Register(h, c.srcKind, c.srcNumber, c.size));
        inst->SetSrcByteOffset(0, c.offset);
        inst->SetSrcSlotSize(0, c.size);
        EXPECT_EQ(inst->SrcDisjointFrom(0, Register(h, c.regKind, c.regNumber, c.regSize)), c.disjoint) << c.name;
    }
    SCInst* immed = Inst(h, kScalarMove);
    immed->SetSrcImmed(0, 11);
    EXPECT_TRUE(immed->SrcDisjointFrom(0, Register(h, OPERAND_SCALAR_REG, 11, 4)));

    SCInst* scalar = Inst(h, kScalarMove);
    scalar->SetDst(0, OPERAND_SCALAR_REG, 3, 4);
    SCInst* temp = h.Def(kScalarMove, OPERAND_SCALAR_TEMP, 4);
    EXPECT_TRUE(scalar->DefinesScalarRegister());
    EXPECT_FALSE(temp->DefinesScalarRegister());
    EXPECT_FALSE(Inst(h, kBranch)->DefinesScalarRegister());
}

// The add updates the register it reads when the source names the
// destination's register (number plus byte offset in dwords) and the other
// source is an immediate; each opcode takes the register in its own places.
TEST(ExecOperands, InPlaceImmediateAdds) {
    IRTestHarness h;
    SCOperand* r5 = Register(h, OPERAND_SCALAR_REG, 5, 4);
    SCOperand* r4 = Register(h, OPERAND_SCALAR_REG, 4, 8);
    const struct {
        const char* name;
        SCInst* inst;
        SCOperand* reg;
        bool inPlace;
    } cases[] = {
        {"add of register 5 into 5", Update(h, kScalarAdd, 5, r5, 0, nullptr), r5, true},
        {"register 4 at byte offset 4 into 5", Update(h, kScalarAdd, 5, r4, 4, nullptr), r4, true},
        {"register 4 into 5", Update(h, kScalarAdd, 5, r4, 0, nullptr), r4, false},
        {"the immediate first, either way", Update(h, 537, 5, r5, 0, nullptr, true), r5, true},
        {"two registers", Update(h, kScalarAdd, 5, r5, 0, r4), r5, false},
        {"asked of the other operand", Update(h, kScalarAdd, 5, r5, 0, nullptr), r4, false},
        {"register first only, as given", Update(h, 492, 5, r5, 0, nullptr), r5, true},
        {"register first only, given second", Update(h, 965, 5, r5, 0, nullptr, true), r5, false},
        {"immediate first only, as given", Update(h, 953, 5, r5, 0, nullptr, true), r5, true},
        {"immediate first only, given second", Update(h, 956, 5, r5, 0, nullptr), r5, false},
        {"not an add", Update(h, kScalarAnd, 5, r5, 0, nullptr), r5, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsInPlaceImmediateAdd(c.inst, c.reg), c.inPlace) << c.name;
}

// EXEC stays from a definition to its use when neither the definition nor
// anything up to the use writes it, both in one block.
TEST(ExecOperands, NoExecWriteBetweenADefinitionAndItsUse) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    const auto execWrite = [&] {
        SCInst* inst = Inst(h, kScalarMove);
        inst->SetDst(0, OPERAND_EXEC, 0, 8);
        inst->SetSrcImmed64(0, ~uint64_t{0});
        return inst;
    };
    SCInst* def = h.Add(fn[0], h.Def(kScalarMove, OPERAND_SCALAR_TEMP, 8));
    SCInst* use = h.Add(fn[0], h.Def(kScalarMove, OPERAND_SCALAR_TEMP, 8));
    SCInst* write = h.Add(fn[0], execWrite());
    SCInst* after = h.Add(fn[0], h.Def(kScalarMove, OPERAND_SCALAR_TEMP, 8));
    SCInst* other = h.Add(fn[1], h.Def(kScalarMove, OPERAND_SCALAR_TEMP, 8));
    EXPECT_TRUE(NoExecWriteBetween(def, use));
    EXPECT_TRUE(NoExecWriteBetween(def, def));
    EXPECT_FALSE(NoExecWriteBetween(def, after)) << "a write between";
    EXPECT_TRUE(NoExecWriteBetween(write, write)) << "the use itself is not between";
    EXPECT_FALSE(NoExecWriteBetween(write, after)) << "the definition writes EXEC";
    EXPECT_FALSE(NoExecWriteBetween(use, def)) << "the use comes first";
    EXPECT_FALSE(NoExecWriteBetween(def, other)) << "another block";
}

// A leads K and each next one follows the last: in the same block right
// after it, or leading its own block when the last ends its block.
TEST(ExecOperands, StraightLineSequences) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(3, {{0, 1}, {1, 2}});
    SCInst* a = h.Add(fn[0], h.Def(kScalarMove));
    SCInst* b = h.Add(fn[0], h.Def(kScalarMove));
    SCInst* c = h.Add(fn[0], h.Def(kScalarMove));
    SCInst* d = h.Add(fn[1], h.Def(kScalarMove));
    SCInst* e = h.Add(fn[1], h.Def(kScalarMove));
    EXPECT_TRUE(IsStraightLineSequence(a, b, c, fn[0]));
    EXPECT_TRUE(IsStraightLineSequence(a, nullptr, b, fn[0]));
    EXPECT_FALSE(IsStraightLineSequence(b, c, d, fn[0])) << "B does not lead the block";
    EXPECT_FALSE(IsStraightLineSequence(a, nullptr, c, fn[0])) << "a gap";
    EXPECT_FALSE(IsStraightLineSequence(a, c, b, fn[0])) << "out of order";
    EXPECT_FALSE(IsStraightLineSequence(a, b, c, fn[1])) << "A leads another block";
    EXPECT_TRUE(IsStraightLineSequence(d, nullptr, e, fn[1]));
    // Across the end of a block.
    fn[0]->Unlink(a);
    fn[0]->Unlink(b);
    EXPECT_TRUE(IsStraightLineSequence(c, nullptr, d, fn[0]));
    EXPECT_TRUE(IsStraightLineSequence(c, d, e, fn[0]));
    EXPECT_FALSE(IsStraightLineSequence(c, e, d, fn[0]));
}

// A branch that defines a scalar register, a lane mask or their temporaries
// removes the one-source phi of its target reading that result; a branch
// defining nothing else has nothing to remove.
TEST(ExecOperands, RemoveForwardingPhi) {
    const struct {
        const char* name;
        bool hasDst;
        uint32_t kind;
        int phiSources; // 0: no phi reads the result
        bool answer, removed;
    } cases[] = {
        {"no destination", false, 0, 1, true, false},
        {"a vector register", true, OPERAND_VECTOR_REG, 1, true, false},
        {"a scalar register", true, OPERAND_SCALAR_REG, 1, true, true},
        {"a scalar temporary", true, OPERAND_SCALAR_TEMP, 1, true, true},
        {"a lane mask", true, OPERAND_LANE_MASK_TEMP, 1, true, true},
        {"a phi of two sources", true, OPERAND_SCALAR_REG, 2, false, false},
        {"no phi reading it", true, OPERAND_SCALAR_REG, 0, false, false},
    };
    for (const auto& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(3, {{0, 1}, {1, 2}});
        SCInst* branch = Inst(h, kBranch);
        if (c.hasDst) branch->SetDst(0, c.kind, 4, 8);
        branch->SetSrcBlock(0, fn[1]);
        h.Add(fn[0], branch);
        SCInst* other = h.Add(fn[1], h.Def(kPhi, OPERAND_SCALAR_TEMP, 8));
        other->SetSrcImmed(0, 1);
        SCInst* phi = h.Add(fn[1], h.Def(kPhi, OPERAND_SCALAR_TEMP, 8));
        if (c.hasDst && c.phiSources > 0)
            phi->SetSrcOperand(0, branch->GetDst(0));
        else
            phi->SetSrcImmed(0, 2);
        if (c.phiSources > 1) phi->SetSrcImmed(1, 3);
        EXPECT_EQ(RemoveForwardingPhi(branch), c.answer) << c.name;
        EXPECT_EQ(phi->block == fn[1] && (phi->flags & SCInst::FlagRemoved) == 0, !c.removed) << c.name;
        EXPECT_EQ(fn[1]->FirstInst(), other) << c.name;
    }
}

// A branch's first source names its target where it is a label; a label
// in a later source only, an immediate there or no source at all name none.
TEST(ExecOperands, FirstSourceLabel) {
    enum class First { kLabel, kImmediate, kNone };
    const struct {
        const char* name;
        First first;
        bool laterLabel, named;
    } cases[] = {
        {"a label first", First::kLabel, false, true},
        {"a label first and another after", First::kLabel, true, true},
        {"an immediate first, a label after", First::kImmediate, true, false},
        {"an immediate alone", First::kImmediate, false, false},
        {"no source", First::kNone, false, false},
    };
    for (const auto& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(3, {{0, 1}, {0, 2}});
        SCInst* branch = Inst(h, kBranch);
        if (c.first == First::kLabel) branch->SetSrcBlock(0, fn[1]);
        if (c.first == First::kImmediate) branch->SetSrcImmed(0, 1);
        if (c.laterLabel) branch->SetSrcBlock(1, fn[2]);
        h.Add(fn[0], branch);
        EXPECT_EQ(FirstSourceLabel(branch), c.named ? fn[1] : nullptr) << c.name;
    }
}

// The EXEC in effect: an instruction that itself reads or writes EXEC
// answers its own, then the nearest one back in the block and up the
// dominators, else the entry's.
TEST(ExecOperands, ReachingExec) {
    IRTestHarness h;
    h.compiler().SetCurrentStage(1);
    std::vector<SCBlock*> fn = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    SCInst* entry = h.Add(fn[0], Inst(h, 320));
    entry->SetDst(0, OPERAND_EXEC, 0, 8);
    SCInst* narrow = Inst(h, kScalarAnd);
    narrow->SetDst(0, OPERAND_EXEC, 0, 8);
    narrow->SetSrcOperand(0, entry->GetDst(0));
    narrow->SetSrcImmed64(1, 0xff);
    h.Add(fn[1], narrow);
    SCInst* plain = h.Add(fn[1], h.Def(kScalarMove));
    SCInst* reads = Inst(h, kScalarMove);
    reads->SetDst(0, OPERAND_SCALAR_TEMP, 0, 8);
    SCInst* save = h.Add(fn[2], h.Def(kScalarMove, OPERAND_SCALAR_TEMP, 8));
    h.Add(fn[2], reads);
    SCOperand* own = Register(h, OPERAND_EXEC, 0, 8);
    reads->SetSrcOperand(0, own);
    h.Add(fn[3], h.Def(kScalarMove));
    h.cfg().BuildDominators();
    SCWaveCFGen gen(h.compiler());
    gen.TakeEntryExecDef(entry);
    EXPECT_EQ(gen.ReachingExec(fn[1], plain), narrow->GetDst(0));
    EXPECT_EQ(gen.ReachingExec(fn[1], nullptr), narrow->GetDst(0));
    EXPECT_EQ(gen.ReachingExec(fn[1], narrow), narrow->GetDst(0)) << "its own destination first";
    EXPECT_EQ(gen.ReachingExec(fn[2], reads), own) << "an EXEC it reads";
    EXPECT_EQ(gen.ReachingExec(fn[2], save), entry->GetDst(0)) << "up to the entry";
    EXPECT_EQ(gen.ReachingExec(fn[3], nullptr), entry->GetDst(0)) << "the join's dominator is the entry";
}
