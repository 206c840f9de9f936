#include "RegAllocTestHarness.h"
#include "SCBlock.h"
#include "SCCFG.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

// Moves into physical registers, sequenced as one parallel copy before a
// marker instruction.
class ParallelCopyTest : public ::testing::Test {
protected:
    ParallelCopyTest() {
        block = t.Graph(1, {})[0];
        marker = t.h.Add(block, SCInst::Create(t.compiler(), RegAllocTestHarness::kSink));
        ra = &t.NewAllocator();
    }
    SCOperand* Reg(uint32_t kind, int32_t n) {
        SCOperand* op = SCOperand::Allocate(*t.compiler().GetArena(CompilerBase::kArenaMachineIR));
        op->kind = kind;
        op->number = n;
        op->size = 4;
        return op;
    }
    void Move(uint32_t kind, int32_t to, int32_t from) {
        SCInst* m = ra->MakeCopy(kind, to, Reg(kind, from), 0, 1, false);
        moves.push_back(m);
    }
    std::string Sequence(int32_t spare, uint32_t kind = OPERAND_VECTOR_REG) {
        ArenaVector<SCInst*> list(t.compiler().GetArena(CompilerBase::kArenaScratch));
        ArenaVector<uint32_t> counters(t.compiler().GetArena(CompilerBase::kArenaScratch), true);
        counters[400] = 0;
        for (SCInst* m : moves) {
            list.PushBack(m);
            const SCOperand* s = m->GetSrcOperand(0);
            if (s->kind == kind) ++counters[(kind == OPERAND_VECTOR_REG ? 104 : 0) + s->number];
        }
        ra->SetSpareForTest(kind == OPERAND_VECTOR_REG ? 1 : 0, spare);
        ra->SequenceParallelMoves(nullptr, marker, list, counters);
        return DumpIR(t.cfg());
    }
    // Runs the block on a register file where register r holds value r.
    std::vector<int64_t> Simulate(uint32_t kind) {
        std::vector<int64_t> regs(16);
        for (int i = 0; i < 16; ++i) regs[static_cast<size_t>(i)] = i;
        for (SCInst* i = block->FirstInst(); i != marker; i = i->NextInBlock()) {
            const SCOperand* d = i->GetDst(0);
            EXPECT_EQ(d->kind, kind);
            auto src = [&](uint32_t n) {
                const SCOperand* s = i->GetSrcOperand(n);
                return s->kind == OPERAND_IMMEDIATE ? static_cast<int64_t>(s->payload) + 1000
                                                    : regs[static_cast<size_t>(s->number)];
            };
            if (i->opcode == 505 || i->opcode == 998) {
                regs[static_cast<size_t>(d->number)] = src(0) ^ src(1);
            } else if (i->opcode == 967) {
                // The exchange writes both registers from the values before it.
                const int64_t a = src(0);
                const int64_t b = src(1);
                regs[static_cast<size_t>(d->number)] = a;
                regs[static_cast<size_t>(i->GetDst(1)->number)] = b;
            } else
                regs[static_cast<size_t>(d->number)] = src(0);
        }
        return regs;
    }

    RegAllocTestHarness t;
    SCBlock* block;
    SCInst* marker;
    SCRegisterAllocator* ra;
    std::vector<SCInst*> moves;
};

TEST_F(ParallelCopyTest, ChainIsOrderedSoNoSourceIsOverwritten) {
    Move(OPERAND_VECTOR_REG, 2, 1);
    Move(OPERAND_VECTOR_REG, 1, 0);
    Sequence(-1);
    const auto regs = Simulate(OPERAND_VECTOR_REG);
    EXPECT_EQ(regs[1], 0);
    EXPECT_EQ(regs[2], 1);
}

TEST_F(ParallelCopyTest, ExchangeWithASpareRegister) {
    Move(OPERAND_VECTOR_REG, 1, 2);
    Move(OPERAND_VECTOR_REG, 2, 1);
    const std::string ir = Sequence(9);
    EXPECT_EQ(ir, "B0:\n"
                  "  v9 = op824 v2\n"
                  "  v2 = op824 v1\n"
                  "  v1 = op824 v9\n"
                  "  op277\n");
}

TEST_F(ParallelCopyTest, ScalarExchangeWithoutSpareUsesThreeExclusiveOrs) {
    Move(OPERAND_SCALAR_REG, 1, 2);
    Move(OPERAND_SCALAR_REG, 2, 1);
    const std::string ir = Sequence(-1, OPERAND_SCALAR_REG);
    EXPECT_EQ(ir, "B0:\n"
                  "  s1 = op505 s1, s2\n"
                  "  s2 = op505 s1, s2\n"
                  "  s1 = op505 s1, s2\n"
                  "  s1 = op447 s1\n"
                  "  s2 = op447 s2\n"
                  "  op277\n");
    // Both moves are left as identities for the clean-up to drop.
    EXPECT_TRUE(moves[0]->flags & 0x40);
    EXPECT_TRUE(moves[1]->flags & 0x40);
    const auto regs = Simulate(OPERAND_SCALAR_REG);
    EXPECT_EQ(regs[1], 2);
    EXPECT_EQ(regs[2], 1);
}

TEST_F(ParallelCopyTest, RotationOfThreeWithoutSpare) {
    Move(OPERAND_VECTOR_REG, 0, 1);
    Move(OPERAND_VECTOR_REG, 1, 2);
    Move(OPERAND_VECTOR_REG, 2, 0);
    Move(OPERAND_VECTOR_REG, 5, 0); // a second reader of a register in the cycle
    Sequence(-1);
    const auto regs = Simulate(OPERAND_VECTOR_REG);
    EXPECT_EQ(regs[0], 1);
    EXPECT_EQ(regs[1], 2);
    EXPECT_EQ(regs[2], 0);
    EXPECT_EQ(regs[5], 0);
}

TEST_F(ParallelCopyTest, CycleThroughAnImmediateMoveTakesTheImmediate) {
    // v1 was loaded from an immediate; v1 and v2 exchange.
    SCInst* load = SCInst::Create(t.compiler(), 824);
    load->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
    load->SetSrcImmed(0, 42);
    SCBlock::InsertBefore(block, marker, load);
    moves.push_back(ra->MakeCopy(OPERAND_VECTOR_REG, 2, load->GetDst(0), 0, 1, false));
    Move(OPERAND_VECTOR_REG, 1, 2);
    const std::string ir = Sequence(-1);
    EXPECT_EQ(ir, "B0:\n"
                  "  v1 = op824 #0x2a\n"
                  "  v1 = op824 v2\n"
                  "  v2 = op824 #0x2a\n"
                  "  op277\n");
}

} // namespace

namespace {

// The allocator cleans each block up as soon as its moves are placed; the
// program must come out as the separate clean-up pass after all the moves
// leaves it, flags included. Generated programs with loops and joins, some
// with a phi of each join marked removed (the phi moves of a later block
// read the join's phis after the join was cleaned up).
TEST(CleanupPassTest, CleaningUpEachBlockAsItsMovesArePlacedMatchesTheSeparatePass) {
    auto listing = [](SCCFG& cfg) {
        std::string text;
        for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
            text += "block\n";
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                text += DumpInst(*inst) + " flags " + std::to_string(inst->flags) + "\n";
        }
        return text;
    };
    auto run = [&](uint32_t seed, bool scalar, bool removePhis, bool together) {
        RegAllocTestHarness t;
        t.Generate(seed, 300, 24, scalar, true, true);
        SCRegisterAllocator* ra = t.Numbered();
        ra->AllocateFunctions();
        if (removePhis)
            for (SCBlock* b = t.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
                if (!b->IsEmpty() && b->FirstInst()->IsPhi()) b->FirstInst()->flags |= SCInst::FlagRemoved;
        if (together) {
            ra->ExpandCombines(true);
        } else {
            ra->ExpandCombines();
            ra->CleanupPass();
        }
        return listing(t.cfg());
    };
    for (uint32_t seed : {1u, 5u, 9u})
        for (bool scalar : {false, true})
            for (bool removePhis : {false, true}) {
                const std::string apart = run(seed, scalar, removePhis, false);
                EXPECT_NE(apart.find("block"), std::string::npos);
                EXPECT_EQ(run(seed, scalar, removePhis, true), apart)
                    << "seed " << seed << (scalar ? " scalar" : " vector") << (removePhis ? " removed phis" : "");
            }
}

// The clean-up after allocation: moves onto their own register are marked
// for the encoder to drop, unless a source modifier changes the value;
// instructions marked removed go, except the internal definitions.
TEST(CleanupPassTest, IdentityMovesAndRemovedInstructions) {
    RegAllocTestHarness t;
    SCBlock* b = t.Graph(1, {})[0];
    Arena& arena = *t.compiler().GetArena(CompilerBase::kArenaMachineIR);
    auto reg = [&](uint32_t kind, int32_t n, uint16_t size) {
        SCOperand* op = SCOperand::Allocate(arena);
        op->kind = kind;
        op->number = n;
        op->size = size;
        return op;
    };
    auto move = [&](uint32_t opcode, uint32_t kind, int32_t to, int32_t from, uint16_t sub) {
        SCInst* m = t.h.Add(b, SCInst::Create(t.compiler(), opcode));
        m->SetDst(0, kind, to, 4);
        m->SetSrcOperandSub(0, reg(kind, from, 8), sub, 4, t.compiler(), 0);
        return m;
    };
    SCInst* same = move(447, OPERAND_SCALAR_REG, 3, 3, 0);
    SCInst* other = move(824, OPERAND_VECTOR_REG, 2, 3, 0);
    SCInst* high = move(824, OPERAND_VECTOR_REG, 2, 1, 4);
    SCInst* negated = move(824, OPERAND_VECTOR_REG, 2, 2, 0);
    negated->AsVectorAlu()->negMask = 1;
    SCInst* gone = move(447, OPERAND_SCALAR_REG, 4, 5, 0);
    gone->flags |= SCInst::FlagRemoved;
    SCInst* internal = t.h.Add(b, SCInst::Create(t.compiler(), 297));
    internal->flags |= SCInst::FlagRemoved;
    t.NewAllocator().CleanupPass();
    EXPECT_TRUE(same->flags & 0x40);
    EXPECT_FALSE(other->flags & 0x40);
    EXPECT_TRUE(high->flags & 0x40);
    EXPECT_FALSE(negated->flags & 0x40);
    EXPECT_EQ(b->InstCount(), 5u);
    EXPECT_EQ(b->LastInst(), internal);
}

// One parallel copy of vector registers on a generation of choice, with the
// read counters under the test's control.
struct VectorCopyBench {
    explicit VectorCopyBench(uint32_t chip = IRTestHarness::kChipFamily7)
        : t(chip), arena(*t.compiler().GetArena(CompilerBase::kArenaMachineIR)),
          list(t.compiler().GetArena(CompilerBase::kArenaScratch)),
          counters(t.compiler().GetArena(CompilerBase::kArenaScratch), true) {
        block = t.Graph(1, {})[0];
        marker = t.h.Add(block, SCInst::Create(t.compiler(), RegAllocTestHarness::kSink));
        ra = &t.NewAllocator();
        ra->SetSpareForTest(kVectorClass, -1);
        counters[400] = 0;
    }
    uint32_t& Readers(int32_t reg) { return counters[ir::Target(t.compiler()).MaxScalarRegisters() + reg]; }
    // A move of `dwords` into v[to] from v[from], counted as a read of v[from].
    void Copy(int32_t to, int32_t from, uint32_t dwords = 1) {
        SCOperand* op = SCOperand::Allocate(arena);
        op->kind = OPERAND_VECTOR_REG;
        op->number = from;
        op->size = 4;
        list.PushBack(ra->MakeCopy(OPERAND_VECTOR_REG, to, op, 0, dwords, false));
        ++Readers(from);
    }
    // False when the sequencing ended the compile.
    bool Sequence() {
        try {
            ra->SequenceParallelMoves(nullptr, marker, list, counters);
        } catch (const CompilerUnwind&) {
            return false;
        }
        return true;
    }

    RegAllocTestHarness t;
    Arena& arena;
    SCBlock* block = nullptr;
    SCInst* marker = nullptr;
    SCRegisterAllocator* ra = nullptr;
    ArenaVector<SCInst*> list;
    ArenaVector<uint32_t> counters;
};

// Moves the allocator never builds: a counter table that claims a read no
// pending move makes (nothing can be placed and no move reads a register
// another one writes), and a two-dword move in a cycle, whose other dword the
// single-register exchange cannot serve. Each ends the compile with an
// internal error through its error path, with no move placed.
TEST(ParallelCopyFaultTest, CopiesNoSequenceServesEndAsAnInternalError) {
    for (bool wide : {false, true}) {
        VectorCopyBench b;
        if (wide) {
            b.Copy(0, 2, 2); // v[0:1] = v2
            b.Copy(2, 1);
        } else {
            b.Copy(5, 6);
            ++b.Readers(5);
        }
        const std::string before = DumpIR(b.t.cfg());
        EXPECT_FALSE(b.Sequence()) << wide;
        EXPECT_EQ(b.t.compiler().ErrorCode(), SCRegisterAllocator::kErrorInternal) << wide;
        EXPECT_EQ(DumpIR(b.t.cfg()), before) << wide;
    }
}

// A vector exchange without a spare: one register swap where the generation
// has it, three exclusive-ors where it does not; the two moves stay behind as
// identities for the clean-up.
TEST(ParallelCopyExchangeTest, VectorExchangeWithoutSpareSwapsWhereTheGenerationCan) {
    for (const auto& [chip, listing] : {
             std::pair<uint32_t, const char*>{IRTestHarness::kChipFamily7, "B0:\n"
                                                                           "  v2, v1 = op967 v1, v2\n"
                                                                           "  v1 = op824 v1\n"
                                                                           "  v2 = op824 v2\n"
                                                                           "  op277\n"},
             std::pair<uint32_t, const char*>{IRTestHarness::kChipFamily4, "B0:\n"
                                                                           "  v1 = op998 v1, v2\n"
                                                                           "  v2 = op998 v1, v2\n"
                                                                           "  v1 = op998 v1, v2\n"
                                                                           "  v1 = op824 v1\n"
                                                                           "  v2 = op824 v2\n"
                                                                           "  op277\n"},
         }) {
        VectorCopyBench b(chip);
        b.Copy(1, 2);
        b.Copy(2, 1);
        ASSERT_TRUE(b.Sequence()) << chip;
        EXPECT_EQ(DumpIR(b.t.cfg()), listing) << chip;
    }
}

// A combine of two immediates into a vector pair becomes one 64-bit move of
// both (the combine then reads its own register, for the clean-up); on a
// scalar pair each dword is moved on its own.
TEST(CombineExpansionTest, TwoImmediatesIntoAVectorPairAreOneWideMove) {
    for (const auto& [kind, listing] : {
             std::pair<uint32_t, const char*>{OPERAND_VECTOR_TEMP, "B0:\n"
                                                                   "  v0 = op825 #0x700000005\n"
                                                                   "  v0 = op307 v0[0:4], v0[4:4]\n"
                                                                   "  op277 v0\n"},
             std::pair<uint32_t, const char*>{OPERAND_SCALAR_TEMP, "B0:\n"
                                                                   "  s0 = op447 #0x5\n"
                                                                   "  s1 = op447 #0x7\n"
                                                                   "  s0 = op307 s0, s1\n"
                                                                   "  op277 s0\n"},
         }) {
        RegAllocTestHarness t;
        SCBlock* b = t.Graph(1, {})[0];
        SCInst* pair = t.h.Add(b, t.h.Def(307, kind, 8));
        pair->SetSrcImmed(0, 5);
        pair->SetSrcImmed(1, 7);
        t.Use(b, {pair});
        const auto r = t.Allocate();
        ASSERT_EQ(r.error, 0);
        EXPECT_EQ(r.fault, "");
        EXPECT_EQ(DumpIR(t.cfg()), listing) << kind;
    }
}

} // namespace
