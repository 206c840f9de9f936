// Wait-state trackers alone, the windows of each generation, and the wait
// states the assembler writes for them, across a loop's back edge too.
#include "EmitterTestArena.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCBlockHazards.h"
#include "SCDataHazard.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

SCOperand Operand(uint32_t kind, int32_t number, uint16_t bytes) {
    SCOperand op;
    op.kind = kind;
    op.number = number;
    op.size = bytes;
    return op;
}

int OwedForWrite(const SCDataHazard& h, const SCOperand& op) {
    int waits = 0;
    h.AddWaitStatesForWrite(&op, waits);
    return waits;
}

TEST(DataHazard, WriteIsOwedItsWindowThenOneLessPerSlot) {
    HeapArena a;
    SCDataHazardVector h(&a.arena, 3);
    const SCOperand pair = Operand(OPERAND_VECTOR_REG, 5, 8);
    h.NoteWrite(&pair);
    const SCOperand high = Operand(OPERAND_VECTOR_REG, 6, 4);
    const SCOperand other = Operand(OPERAND_VECTOR_REG, 7, 4);
    EXPECT_EQ(OwedForWrite(h, high), 3);
    EXPECT_EQ(OwedForWrite(h, other), 0);
    h.Advance();
    EXPECT_EQ(OwedForWrite(h, high), 2);
    h.Advance();
    EXPECT_EQ(OwedForWrite(h, high), 1);
    EXPECT_EQ(h.PendingSlots(), 1u);
    h.Advance();
    EXPECT_EQ(OwedForWrite(h, high), 0);
    EXPECT_EQ(h.PendingSlots(), 0u);
}

TEST(DataHazard, OtherKindsAndAnEmptyWindowAreIgnored) {
    HeapArena a;
    SCDataHazardScalar scalar(&a.arena, 4);
    const SCOperand v = Operand(OPERAND_VECTOR_REG, 1, 4);
    scalar.NoteWrite(&v);
    EXPECT_EQ(scalar.PendingSlots(), 0u);
    SCDataHazardVector inert(&a.arena, 0);
    inert.NoteWrite(&v);
    EXPECT_EQ(OwedForWrite(inert, v), 0);
    // Scalar writes are asked by readers only.
    const SCOperand s = Operand(OPERAND_SCALAR_REG, 1, 4);
    scalar.NoteWrite(&s);
    EXPECT_EQ(OwedForWrite(scalar, s), 0);
    EXPECT_EQ(scalar.PendingSlots(), 4u);
}

TEST(DataHazard, HardwareRegisterWritesAreSeenByLaterWrites) {
    HeapArena a;
    SCDataHazardHardware h(&a.arena, 2);
    const SCOperand mode = Operand(OPERAND_HW_REG, 1, 4);
    h.NoteWrite(&mode);
    EXPECT_EQ(OwedForWrite(h, mode), 2);
    EXPECT_EQ(OwedForWrite(h, Operand(OPERAND_HW_REG, 2, 4)), 0);
}

TEST(DataHazard, MergeLinesUpThePendingSlots) {
    HeapArena a;
    SCDataHazardVector from(&a.arena, 2);
    SCDataHazardVector into(&a.arena, 2);
    // The two trackers stand at different slots of their rings.
    for (int i = 0; i < 5; ++i) from.Advance();
    const SCOperand v = Operand(OPERAND_VECTOR_REG, 9, 4);
    from.NoteWrite(&v);
    from.Advance();
    into.Merge(from);
    EXPECT_EQ(OwedForWrite(into, v), 1);
    into.Advance();
    EXPECT_EQ(OwedForWrite(into, v), 0);
}

// A tracker takes arena memory for a slot's list only when a register goes
// in: making it, advancing, asking and merging from trackers that hold
// nothing take none, and a write after the ring went round is owed its whole window.
TEST(DataHazard, SlotListsAreMadeByTheFirstWriteIntoThem) {
    HeapArena a;
    const size_t before = a.arena.Remaining();
    SCDataHazardVector h(&a.arena, 2);
    SCDataHazardVector empty(&a.arena, 2);
    const SCOperand v = Operand(OPERAND_VECTOR_REG, 3, 4);
    for (uint32_t i = 0; i < SCDataHazard::kSlots + 3; ++i) {
        h.Merge(empty);
        h.Advance();
    }
    EXPECT_EQ(OwedForWrite(h, v), 0);
    EXPECT_TRUE(h.CurrentSlotEmpty());
    EXPECT_EQ(h.PendingSlots(), 0u);
    EXPECT_EQ(a.arena.Remaining(), before);
    h.NoteWrite(&v);
    EXPECT_NE(a.arena.Remaining(), before);
    EXPECT_EQ(OwedForWrite(h, v), 2);
    EXPECT_EQ(h.PendingSlots(), 2u);
    empty.Merge(h);
    EXPECT_EQ(OwedForWrite(empty, v), 2);
}

// Windows by family 1-7, as wait states after one recorded write.
struct WindowCase {
    const char* tracker;
    SCDataHazard* SCBlockHazards::*member;
    int windows[7];
};

TEST(BlockHazards, WindowsOfEveryGeneration) {
    const WindowCase cases[] = {
        {"sgprReadBySmem", &SCBlockHazards::sgprReadBySmemHazard, {4, 4, 4, 4, 4, 4, 4}},
        {"vgprWrite", &SCBlockHazards::vgprWriteHazard, {0, 0, 0, 2, 2, 2, 2}},
        {"execWrite", &SCBlockHazards::execWriteHazard, {0, 0, 0, 5, 5, 5, 5}},
        {"sgprReadByVmem", &SCBlockHazards::sgprReadByVmemHazard, {0, 0, 0, 5, 5, 5, 5}},
        {"m0Write", &SCBlockHazards::m0WriteHazard, {0, 0, 0, 1, 1, 1, 1}},
        {"vgprReadByLane", &SCBlockHazards::vgprReadByLaneHazard, {1, 1, 1, 1, 1, 1, 1}},
        {"hwRegWrite", &SCBlockHazards::hwRegWriteHazard, {0, 1, 1, 2, 2, 2, 2}},
        {"storeData", &SCBlockHazards::storeDataHazard, {0, 1, 1, 1, 1, 1, 1}},
        {"vccWrite", &SCBlockHazards::vccWriteHazard, {0, 0, 0, 0, 0, 0, 1}},
    };
    HeapArena a;
    for (const WindowCase& c : cases)
        for (int family = 1; family <= 7; ++family) {
            SCBlockHazards* h = SCBlockHazards::Create(a.arena, family);
            SCDataHazard& t = *(h->*c.member);
            t.NoteRegister(0);
            EXPECT_EQ(static_cast<int>(t.PendingSlots()), c.windows[family - 1]) << c.tracker << " family " << family;
        }
}

// A scalar move into M0 and a vector move reading it, with `between`
// unrelated instructions between them.
std::string M0Listing(uint32_t chip, int backend, int between) {
    IRTestHarness h(chip);
    SCBlock* block = h.Graph(1, {})[0];
    SCOperand* source = SCOperand::Allocate(ir::InstArena(h.compiler()));
    *source = Operand(OPERAND_SCALAR_REG, 2, 4);
    SCInst* write = SCInst::Create(h.compiler(), 447);
    write->SetDst(0, OPERAND_M0, 0, 4);
    write->SetSrcOperand(0, source);
    h.Add(block, write);
    for (int i = 0; i < between; ++i) {
        SCInst* other = SCInst::Create(h.compiler(), 447);
        other->SetDst(0, OPERAND_SCALAR_REG, 3, 4);
        other->SetSrcOperand(0, source);
        h.Add(block, other);
    }
    SCInst* read = SCInst::Create(h.compiler(), 824);
    read->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
    read->SetSrcOperand(0, write->GetDst(0));
    h.Add(block, read);
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    EXPECT_FALSE(assembler->Run());
    return ListWords(assembler->Program(), assembler->ProgramDwords(), backend);
}

TEST(AssemblerHazards, VectorReadOfM0WaitsForItsScalarWrite) {
    EXPECT_EQ(M0Listing(IRTestHarness::kChipFamily7, ZR4_ARDO4, 0),
              "s_mov_b32 m0, s2 | s_nop 0x0000 | v_mov_b32 v1, m0");
    EXPECT_EQ(M0Listing(IRTestHarness::kChipFamily7, ZR4_ARDO4, 1),
              "s_mov_b32 m0, s2 | s_mov_b32 s3, s2 | v_mov_b32 v1, m0");
    EXPECT_EQ(M0Listing(IRTestHarness::kChipFamily4, ZR4_YD, 0), "s_mov_b32 m0, s2 | s_nop 0x0000 | v_mov_b32 v1, m0");
    EXPECT_EQ(M0Listing(IRTestHarness::kChipFamily1, ZR4_YB, 0), "s_mov_b32 m0, s2 | v_mov_b32 v1, m0");
}

// A family-7 graph of scalar moves from s2, vector reads of M0, branches
// and an end of program, and its listing once assembled.
struct M0Graph {
    IRTestHarness h{IRTestHarness::kChipFamily7};
    SCOperand* source = SCOperand::Allocate(ir::InstArena(h.compiler()));

    M0Graph() { *source = Operand(OPERAND_SCALAR_REG, 2, 4); }
    SCInst* Move(SCBlock* block, uint32_t kind, int32_t number) {
        SCInst* move = SCInst::Create(h.compiler(), 447);
        move->SetDst(0, kind, number, 4);
        move->SetSrcOperand(0, source);
        return h.Add(block, move);
    }
    void ReadM0(SCBlock* block, SCInst* write) {
        SCInst* read = SCInst::Create(h.compiler(), 824);
        read->SetDst(0, OPERAND_VECTOR_REG, 1, 4);
        read->SetSrcOperand(0, write->GetDst(0));
        h.Add(block, read);
    }
    void Branch(SCBlock* block, SCBlock* target) {
        SCInst* branch = SCInst::Create(h.compiler(), 380);
        branch->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
        branch->SetSrcBlock(0, target);
        h.Add(block, branch);
    }
    void End(SCBlock* block) {
        SCInst* end = SCInst::Create(h.compiler(), 404);
        end->SetSrcImmed(0, 0);
        h.Add(block, end);
    }
    std::string Listing() {
        auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
        if (assembler->Run()) return "failed";
        return ListWords(assembler->Program(), assembler->ProgramDwords(), ZR4_ARDO4);
    }
};

TEST(AssemblerHazards, LoopHeaderReadingALatchWriteGetsItsWaitStates) {
    // Block 1 is a loop header whose first instruction reads M0; block 2,
    // encoded after it, writes M0 last and branches back.
    M0Graph g;
    auto blocks = g.h.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}});
    SCInst* write = g.Move(blocks[2], OPERAND_M0, 0);
    g.ReadM0(blocks[1], write);
    g.Branch(blocks[2], blocks[1]);
    g.End(blocks[3]);
    // The listing shows the branch's target relative to the branch's own word.
    EXPECT_EQ(g.Listing(),
              "v_mov_b32 v1, m0 | s_mov_b32 m0, s2 | s_nop 0x0000 | s_cbranch_vccnz label_FFFD | s_endpgm");
}

// Block 0 writes M0 last and branches to block 4, which reads it first;
// the chain 1-3 between them is encoded in between, each block taking
// trackers and giving them back behind it. Block 0's trackers are still
// its own when block 4 merges from them: the read waits for the write.
TEST(AssemblerHazards, ASuccessorFarBelowStillMergesItsPredecessorsWrites) {
    M0Graph g;
    auto blocks = g.h.Graph(5, {{0, 1}, {0, 4}, {1, 2}, {2, 3}, {3, 4}});
    SCInst* write = g.Move(blocks[0], OPERAND_M0, 0);
    g.Branch(blocks[0], blocks[4]);
    for (int b = 1; b <= 3; ++b) {
        g.Move(blocks[b], OPERAND_M0, 0);
        g.Move(blocks[b], OPERAND_SCALAR_REG, 3);
    }
    g.ReadM0(blocks[4], write);
    g.End(blocks[4]);
    EXPECT_EQ(g.Listing(), "s_mov_b32 m0, s2 | s_cbranch_vccnz label_0007 | s_mov_b32 m0, s2 | s_mov_b32 s3, s2 | "
                           "s_mov_b32 m0, s2 | s_mov_b32 s3, s2 | s_mov_b32 m0, s2 | s_mov_b32 s3, s2 | s_nop 0x0000 | "
                           "v_mov_b32 v1, m0 | s_endpgm");
}

} // namespace
} // namespace sc
