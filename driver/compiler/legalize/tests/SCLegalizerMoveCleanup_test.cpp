#include "IRTestHarness.h"
#include "SCInstHsaMem.h"
#include "SCOpcodeInfo.h"
#include "SCEvaluator.h"
#include "legalize/SCLegalizer.h"
#include "legalize/SCLegalizerMoveCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kAdd = 540; // v_add_f32: its second source must be a vector register
constexpr uint32_t kMove32 = 824, kMove64 = 825;
constexpr uint32_t kCleanupScalarMove = 447, kCleanupReadLane = 923, kCleanupScalarAdd = 330;
constexpr uint32_t kOne = 0x3f800000, kMinusOne = 0xbf800000;
// No inline constants: the legaliser moves each into a register.
constexpr uint32_t k8 = 0x41000000, k9 = 0x41100000, k10 = 0x41200000, k11 = 0x41300000;

SCInst* Inst(IRTestHarness& h, SCBlock* b, uint32_t opcode, uint32_t kind = OPERAND_VECTOR_TEMP, int size = 4) {
    return h.Add(b, h.Def(opcode, kind, size));
}

// An add of the vector value and a literal: the legaliser gives it a copy
// of its own.
SCInst* AddLiteral(IRTestHarness& h, SCBlock* b, SCInst* v, uint32_t literal) {
    SCInst* add = Inst(h, b, kAdd);
    add->SetSrcOperand(0, v->GetDst(0));
    add->SetSrcImmed(1, literal);
    h.cfg().FindOrAddInstById(add);
    return add;
}

// A single-use copy as the legaliser makes it.
SCInst* Copy(IRTestHarness& h, SCBlock* b, uint32_t opcode, int size, const std::function<void(SCInst*)>& source) {
    SCInst* move = Inst(h, b, opcode, OPERAND_VECTOR_TEMP, size);
    source(move);
    move->flags |= SCInst::FlagSingleUseCopy;
    return move;
}

SCInst* Reader(IRTestHarness& h, SCBlock* b, SCInst* v, SCInst* copy) {
    SCInst* add = Inst(h, b, kAdd);
    add->SetSrcOperand(0, v->GetDst(0));
    add->SetSrcOperand(1, copy->GetDst(0));
    h.cfg().FindOrAddInstById(add);
    return add;
}

// A single-use scalar copy of a literal, as the constant-bus rule makes one
// for a long form.
SCInst* ScalarCopy(IRTestHarness& h, SCBlock* b, uint32_t literal) {
    SCInst* move = Inst(h, b, kCleanupScalarMove, OPERAND_SCALAR_TEMP, 4);
    move->SetSrcImmed(0, literal);
    move->flags |= SCInst::FlagSingleUseCopy;
    return move;
}

SCInst* ReadBy(IRTestHarness& h, SCBlock* b, uint32_t opcode, uint32_t kind, SCInst* first, SCInst* second) {
    SCInst* reader = Inst(h, b, opcode, kind);
    reader->SetSrcOperand(0, first->GetDst(0));
    reader->SetSrcOperand(1, second->GetDst(0));
    h.cfg().FindOrAddInstById(reader);
    return reader;
}

SCInst* VectorCopyRead(IRTestHarness& h, SCBlock* b, SCInst* v, uint32_t literal) {
    return Reader(h, b, v, Copy(h, b, kMove32, 4, [literal](SCInst* m) { m->SetSrcImmed(0, literal); }));
}

// The first buffer load opcode, 0 for none.
uint32_t BufferLoadOpcode() {
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount; ++op) {
        if (op == SCOpcodeInfo::kNoOpcode) continue;
        IRTestHarness probe;
        SCInst* inst = SCInst::Create(probe.compiler(), op);
        if (dynamic_cast<SCInstMemBuf*>(inst) != nullptr && inst->IsLoad()) return op;
    }
    return 0;
}

struct CleanupCase {
    const char* what;
    // Builds the block after the vector value v (t0) and a scalar s (st0).
    std::function<void(IRTestHarness&, SCBlock*, SCInst* v, SCInst* s)> build;
    int replaced;
    const char* after; // the block after v and s
};

const CleanupCase kCases[] = {
    {"three equal copies: the later readers read the first",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         for (int i = 0; i < 3; ++i) AddLiteral(h, b, v, k8);
         SCLegalizer(h.compiler()).Run();
     },
     2, "  t4 = op824 #0x41000000\n  t1 = op540 t0, t4\n  t2 = op540 t0, t4\n  t3 = op540 t0, t4\n"},
    {"two other copies between: still in the window",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         for (uint32_t literal : {k8, k9, k10, k8}) AddLiteral(h, b, v, literal);
         SCLegalizer(h.compiler()).Run();
     },
     1,
     "  t5 = op824 #0x41000000\n  t1 = op540 t0, t5\n  t6 = op824 #0x41100000\n  t2 = op540 t0, t6\n"
     "  t7 = op824 #0x41200000\n  t3 = op540 t0, t7\n  t4 = op540 t0, t5\n"},
    {"three other copies between: out of the window",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         for (uint32_t literal : {k8, k9, k10, k11, k8}) AddLiteral(h, b, v, literal);
         SCLegalizer(h.compiler()).Run();
     },
     0, nullptr},
    {"1.0 and -1.0 differ",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         Reader(h, b, v, Copy(h, b, kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, kOne); }));
         Reader(h, b, v, Copy(h, b, kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, kMinusOne); }));
     },
     0, nullptr},
    {"a 64-bit and a 32-bit move of one low dword differ",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         SCInst* wide = Copy(h, b, kMove64, 8, [](SCInst* m) { m->SetSrcImmed64(0, kOne); });
         h.cfg().FindOrAddInstById(Inst(h, b, kMove64, OPERAND_VECTOR_TEMP, 8))->SetSrcOperand(0, wide->GetDst(0));
         Reader(h, b, v, Copy(h, b, kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, kOne); }));
     },
     0, nullptr},
    {"copies of one scalar differing in a negate bit differ",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst* s) {
         Reader(h, b, v, Copy(h, b, kMove32, 4, [s](SCInst* m) { m->SetSrcOperand(0, s->GetDst(0)); }));
         Reader(h, b, v, Copy(h, b, kMove32, 4, [s](SCInst* m) {
                    m->SetSrcOperand(0, s->GetDst(0));
                    m->AsVectorAlu()->negMask = 1;
                }));
     },
     0, nullptr},
    {"copies of one scalar are one",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst* s) {
         for (int i = 0; i < 2; ++i)
             Reader(h, b, v, Copy(h, b, kMove32, 4, [s](SCInst* m) { m->SetSrcOperand(0, s->GetDst(0)); }));
     },
     1, "  t1 = op824 st0\n  t2 = op540 t0, t1\n  t4 = op540 t0, t1\n"},
    {"a scalar copy of a literal an earlier vector copy holds: the vector reader reads that copy",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         VectorCopyRead(h, b, v, k8);
         ReadBy(h, b, kAdd, OPERAND_VECTOR_TEMP, ScalarCopy(h, b, k8), v);
     },
     1, "  t1 = op824 #0x41000000\n  t2 = op540 t0, t1\n  t3 = op540 t1, t0\n"},
    {"a scalar copy of another literal stays",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         VectorCopyRead(h, b, v, k8);
         ReadBy(h, b, kAdd, OPERAND_VECTOR_TEMP, ScalarCopy(h, b, k9), v);
     },
     0, nullptr},
    {"a scalar copy before the vector copy stays",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         ReadBy(h, b, kAdd, OPERAND_VECTOR_TEMP, ScalarCopy(h, b, k8), v);
         VectorCopyRead(h, b, v, k8);
     },
     0, nullptr},
    {"a scalar copy read as a lane select stays",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         VectorCopyRead(h, b, v, k8);
         ReadBy(h, b, kCleanupReadLane, OPERAND_SCALAR_TEMP, v, ScalarCopy(h, b, k8));
     },
     0, nullptr},
    {"a scalar copy a scalar instruction reads stays",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst* s) {
         VectorCopyRead(h, b, v, k8);
         ReadBy(h, b, kCleanupScalarAdd, OPERAND_SCALAR_TEMP, ScalarCopy(h, b, k8), s);
     },
     0, nullptr},
    {"two scalar copies of a literal: the later scalar reader reads the first",
     [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* s) {
         for (int i = 0; i < 2; ++i) ReadBy(h, b, kCleanupScalarAdd, OPERAND_SCALAR_TEMP, ScalarCopy(h, b, k8), s);
     },
     1, "  st1 = op447 #0x41000000\n  st2 = op330 st1, st0\n  st4 = op330 st1, st0\n"},
    {"two moves of a literal into M0: the later reader reads the first",
     [](IRTestHarness& h, SCBlock* b, SCInst*, SCInst* s) {
         for (int i = 0; i < 2; ++i) {
             SCInst* move = Inst(h, b, kCleanupScalarMove, OPERAND_KIND_12, 4);
             move->SetSrcImmed(0, k8);
             move->flags |= SCInst::FlagSingleUseCopy;
             ReadBy(h, b, kCleanupScalarAdd, OPERAND_SCALAR_TEMP, move, s);
         }
     },
     1, "  k12:0 = op447 #0x41000000\n  st1 = op330 k12:0, st0\n  st2 = op330 k12:0, st0\n"},
    {"a copy without the single-use mark stays",
     [](IRTestHarness& h, SCBlock* b, SCInst* v, SCInst*) {
         Reader(h, b, v, Copy(h, b, kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, kOne); }));
         SCInst* kept = Copy(h, b, kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, kOne); });
         kept->flags &= ~static_cast<uint32_t>(SCInst::FlagSingleUseCopy);
         Reader(h, b, v, kept);
     },
     0, nullptr},
};

TEST(LegalizerMoveCleanup, EqualCopiesInABlockAreMerged) {
    for (const CleanupCase& c : kCases) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* v = h.Add(b, h.Def(kMove32));
        v->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        SCInst* s = h.Add(b, h.Def(447, OPERAND_SCALAR_TEMP, 4));
        s->SetSrcImmed(0, 5);
        c.build(h, b, v, s);
        const std::string before = DumpIR(h.cfg());
        EXPECT_EQ(SCLegalizerMoveCleanup(h.compiler()).Run(), c.replaced) << c.what;
        std::string after = DumpIR(h.cfg());
        if (c.after == nullptr) {
            EXPECT_EQ(after, before) << c.what;
            continue;
        }
        const std::string head = "B0:\n  " + DumpInst(*v) + "\n  " + DumpInst(*s) + "\n";
        ASSERT_EQ(after.substr(0, head.size()), head) << c.what;
        EXPECT_EQ(after.substr(head.size()), c.after) << c.what;
        EXPECT_EQ(SCLegalizer::FindIllegal(h.compiler()), nullptr) << c.what;
    }
}

// Windows are per block: an equal copy in the next block stays.
TEST(LegalizerMoveCleanup, CopiesInOtherBlocksStayApart) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(3, {{0, 1}, {1, 2}});
    SCInst* v = h.Add(b[0], h.Def(kMove32));
    v->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
    AddLiteral(h, b[0], v, k8);
    AddLiteral(h, b[1], v, k8);
    SCLegalizer(h.compiler()).Run();
    const std::string before = DumpIR(h.cfg());
    EXPECT_EQ(SCLegalizerMoveCleanup(h.compiler()).Run(), 0);
    EXPECT_EQ(DumpIR(h.cfg()), before);
}

// A block may give many copies a record (an unsplit loop body gives
// thousands) before their readers come: each reader still finds its
// copy's record, on either side of the count the pass first makes room
// for (32) and well past it.
TEST(LegalizerMoveCleanup, ManyRecordsInABlockAreAllFound) {
    for (const int merged : {1, 32, 33, 100}) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* v = h.Add(b, h.Def(kMove32));
        v->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        std::vector<SCInst*> copies;
        for (int i = 0; i <= merged; ++i)
            copies.push_back(Copy(h, b, kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k8); }));
        std::vector<SCInst*> readers;
        for (SCInst* copy : copies) readers.push_back(Reader(h, b, v, copy));
        EXPECT_EQ(SCLegalizerMoveCleanup(h.compiler()).Run(), merged) << merged;
        for (int i = 0; i <= merged; ++i) {
            EXPECT_EQ(readers[i]->GetSrcOperand(1), copies[0]->GetDst(0)) << merged << " " << i;
            EXPECT_EQ(copies[i]->IsLinked(), i == 0) << merged << " " << i;
            EXPECT_EQ(copies[i]->passData, nullptr) << merged << " " << i;
        }
    }
}

// Pass data another pass left on a copy is never read as this pass's record
// of an earlier equal copy, whether the copy stands in a block before its
// reader's, in one after it, before the reader in its block (where the walk
// reaches the copy first and clears it), or later in the reader's own block
// (where the walk reaches the reader before the copy).
TEST(LegalizerMoveCleanup, PassDataLeftOnACopyIsNotTakenForARecord) {
    enum class Where { kEarlierBlock, kLaterBlock, kEarlierInBlock, kLaterInBlock };
    for (const Where where : {Where::kEarlierBlock, Where::kLaterBlock, Where::kEarlierInBlock, Where::kLaterInBlock}) {
        const int what = static_cast<int>(where);
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(2, {{0, 1}});
        SCInst* v = h.Add(b[0], h.Def(kMove32));
        v->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        SCInst* other = Copy(h, b[0], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k8); });
        SCBlock* copyBlock = where == Where::kLaterBlock ? b[1] : b[0];
        SCInst* copy = Copy(h, copyBlock, kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k9); });
        Reader(h, where == Where::kEarlierBlock ? b[1] : b[0], v, copy);
        if (where == Where::kLaterInBlock) {
            copyBlock->Unlink(copy);
            copyBlock->Append(copy);
        }
        // As this pass's record would be: the earlier copy.
        copy->passData = other;
        const std::string before = DumpIR(h.cfg());
        EXPECT_EQ(SCLegalizerMoveCleanup(h.compiler()).Run(), 0) << what;
        EXPECT_EQ(DumpIR(h.cfg()), before) << what;
        EXPECT_EQ(copy->passData, nullptr) << what;
    }
}

// In the pixel stage the copies of the block that alone leads into the main
// function's closing block stay known there: a reader in the closing block
// of a copy equal to an earlier one reads the earlier one. Other stages, a
// closing block with a second predecessor, a block with a second successor
// (the closing block its first), and a block leading alone into another
// block than the closing one, keep the copy. No instruction
// keeps the pass's data after it, an unread copy of the kept block too. A
// walk of the blocks holding moves from their first moves on reaches the
// closing block's reader all the same: where the closing block holds no
// move, and where its reader comes before its first move.
TEST(LegalizerMoveCleanup, PixelCopiesStayKnownIntoTheClosingBlock) {
    struct Case {
        const char* what;
        uint32_t stage;
        size_t blocks;
        std::vector<std::pair<int, int>> edges;
        int replaced;
    };
    const Case cases[] = {
        {"pixel stage", 1, 2, {{0, 1}}, 1},
        {"vertex stage", 0, 2, {{0, 1}}, 0},
        {"closing block with two predecessors", 1, 3, {{0, 2}, {1, 2}}, 0},
        {"copies' block with two successors", 1, 3, {{0, 2}, {0, 1}}, 0},
        {"copies' block leading into another block", 1, 3, {{0, 1}, {1, 2}}, 0},
    };
    enum class Walk { kEveryBlock, kFromFirstMoves, kClosingMoveAfterReader };
    for (const Case& c : cases)
        for (const Walk walk : {Walk::kEveryBlock, Walk::kFromFirstMoves, Walk::kClosingMoveAfterReader}) {
            SCOPED_TRACE(static_cast<int>(walk));
            IRTestHarness h;
            h.compiler().SetCurrentStage(c.stage);
            std::vector<SCBlock*> b = h.Graph(c.blocks, c.edges);
            SCBlock* last = b.back();
            SCInst* v = h.Add(b[0], h.Def(kMove32));
            v->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
            SCInst* first = Copy(h, b[0], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k8); });
            Reader(h, b[0], v, first);
            SCInst* second = Copy(h, b[0], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k8); });
            SCInst* reader = Reader(h, last, v, second);
            SCInst* unread = Copy(h, b[0], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k8); });
            std::vector<SCInst*> firstMoves{v};
            if (walk == Walk::kClosingMoveAfterReader)
                firstMoves.push_back(Copy(h, last, kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k9); }));
            SCLegalizerMoveCleanup cleanup(h.compiler());
            EXPECT_EQ(walk == Walk::kEveryBlock ? cleanup.Run() : cleanup.Run(firstMoves), c.replaced) << c.what;
            EXPECT_TRUE(unread->IsLinked()) << c.what;
            for (SCBlock* block : b)
                for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
                    EXPECT_EQ(inst->passData, nullptr) << c.what;
            EXPECT_EQ(reader->GetSrcOperand(1), (c.replaced != 0 ? first : second)->GetDst(0)) << c.what;
            EXPECT_EQ(second->IsLinked(), c.replaced == 0) << c.what;
        }
}

// A copy that a reader in an earlier block takes over (a scalar copy of a
// literal that the block's vector copy of it serves) may be its own block's
// first move: that block is still walked whole, and its equal copies merge.
TEST(LegalizerMoveCleanup, ABlockWhoseFirstMoveWentIsWalkedWhole) {
    for (const bool fromFirstMoves : {false, true}) {
        IRTestHarness h;
        // Not the closing block, which is walked whole in any case.
        std::vector<SCBlock*> b = h.Graph(3, {{0, 1}, {1, 2}});
        SCInst* v = h.Add(b[0], h.Def(kMove32));
        v->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        VectorCopyRead(h, b[0], v, k8);
        SCInst* scalar = ScalarCopy(h, b[1], k8);
        SCInst* reader = Reader(h, b[0], v, scalar);
        VectorCopyRead(h, b[1], v, k9);
        SCInst* second = Copy(h, b[1], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k9); });
        Reader(h, b[1], v, second);
        SCLegalizerMoveCleanup cleanup(h.compiler());
        EXPECT_EQ(fromFirstMoves ? cleanup.Run(std::vector<SCInst*>{v, scalar}) : cleanup.Run(), 2) << fromFirstMoves;
        EXPECT_FALSE(scalar->IsLinked()) << fromFirstMoves;
        EXPECT_NE(reader->GetSrcOperand(1), scalar->GetDst(0)) << fromFirstMoves;
        EXPECT_FALSE(second->IsLinked()) << fromFirstMoves;
    }
}

// A copy the visit of its reader takes over and unlinks may stand right after
// that reader, where the walk goes next (a read of a copy later in its own
// block): the walk goes on from the instruction after the copy, and the
// equal copies later in the block still merge, however the blocks are
// walked. Taken over are a scalar copy of a literal an earlier vector copy
// holds, and a buffer address moved as a constant near an earlier one.
TEST(LegalizerMoveCleanup, AVisitUnlinkingTheNextInstructionWalksOn) {
    enum class Takeover { kScalarCopy, kBufferAddress };
    enum class Walk { kEveryBlock, kFromFirstMoves, kWithNote };
    const uint32_t bufferOpcode = BufferLoadOpcode();
    ASSERT_NE(bufferOpcode, 0u);
    for (const Takeover takeover : {Takeover::kScalarCopy, Takeover::kBufferAddress})
        for (const Walk walk : {Walk::kEveryBlock, Walk::kFromFirstMoves, Walk::kWithNote}) {
            SCOPED_TRACE(static_cast<int>(takeover) * 10 + static_cast<int>(walk));
            IRTestHarness h;
            // Not the closing block, which is walked whole in any case.
            std::vector<SCBlock*> b = h.Graph(2, {{0, 1}});
            SCInst* v = h.Add(b[0], h.Def(kMove32));
            v->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
            const SCOperand* held = VectorCopyRead(h, b[0], v, 0x800)->GetSrcOperand(1);
            SCInst* taken = nullptr;
            SCInst* reader = nullptr;
            if (takeover == Takeover::kScalarCopy) {
                taken = ScalarCopy(h, b[0], 0x800);
                reader = ReadBy(h, b[0], kAdd, OPERAND_VECTOR_TEMP, taken, v);
            } else {
                taken = Copy(h, b[0], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, 0x810); });
                auto* load = static_cast<SCInstMemBuf*>(h.Add(b[0], h.Def(bufferOpcode)));
                load->SetSrcOperand(0, taken->GetDst(0));
                load->offen = 1;
                h.cfg().FindOrAddInstById(load);
                reader = load;
            }
            b[0]->Unlink(taken);
            SCBlock::InsertAfter(b[0], reader, taken);
            const SCOperand* first = VectorCopyRead(h, b[0], v, k9)->GetSrcOperand(1);
            SCInst* second = Copy(h, b[0], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k9); });
            SCInst* secondReader = Reader(h, b[0], v, second);
            const std::vector<SCInst*> firstMoves{v};
            std::vector<SCInst*> note;
            for (SCInst* inst = v; inst != nullptr; inst = inst->NextInBlock()) note.push_back(inst);
            SCLegalizerMoveCleanup cleanup(h.compiler());
            const int replaced = walk == Walk::kEveryBlock       ? cleanup.Run()
                                 : walk == Walk::kFromFirstMoves ? cleanup.Run(firstMoves)
                                                                 : cleanup.Run(firstMoves, note);
            EXPECT_EQ(replaced, 2);
            EXPECT_FALSE(taken->IsLinked());
            EXPECT_EQ(reader->GetSrcOperand(0), held);
            EXPECT_FALSE(second->IsLinked());
            EXPECT_EQ(secondReader->GetSrcOperand(1), first);
        }
}

// The instructions named ahead of the walk only ask for memory: the walk
// from the first moves cleans alike with the scheduler's note of every
// instruction from them on (where a copy an earlier block's reader took
// over is still named), without one, and with one that went stale (a
// block's run missing, the runs in the wrong order, the note cut short, an
// instruction missing, names of instructions the walk never reaches, or
// only its last entry naming one). The note is longer than the walk's
// furthest look-ahead.
TEST(LegalizerMoveCleanup, TheInstructionsNamedAheadChangeNothing) {
    enum class Hint {
        kNone,
        kExact,
        kRunMissing,
        kRunsSwapped,
        kCutShort,
        kOneMissing,
        kOtherInstructions,
        kLastOther
    };
    struct Built {
        std::vector<SCInst*> firstMoves, ahead, leading;
    };
    const auto build = [](IRTestHarness& h) {
        std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
        Built built;
        SCInst* v = h.Add(b[0], h.Def(kMove32));
        v->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        // Instructions before each block's first move, never walked.
        for (SCBlock* block : b) built.leading.push_back(AddLiteral(h, block, v, k11));
        for (int i = 0; i < 6; ++i) VectorCopyRead(h, b[0], v, i % 2 == 0 ? k8 : k9);
        for (int i = 0; i < 6; ++i) VectorCopyRead(h, b[1], v, i % 3 == 0 ? k10 : k8);
        // A copy the walk of the first block takes over and unlinks, within
        // the third block's run.
        VectorCopyRead(h, b[2], v, k10);
        Reader(h, b[0], v, ScalarCopy(h, b[2], k8));
        for (int i = 0; i < 6; ++i) VectorCopyRead(h, b[2], v, k9);
        for (SCBlock* block : {b[0], b[1], b[2]}) {
            SCInst* first = block->FirstInst()->NextInBlock();
            if (block == b[0]) first = first->NextInBlock();
            built.firstMoves.push_back(first);
            for (SCInst* inst = first; inst != nullptr; inst = inst->NextInBlock()) built.ahead.push_back(inst);
        }
        return built;
    };
    const auto hinted = [](Built& built, Hint hint) {
        std::vector<SCInst*>& a = built.ahead;
        const auto runOf = [&a, &built](size_t block) {
            const auto from = std::find(a.begin(), a.end(), built.firstMoves[block]);
            const auto to = block + 1 < built.firstMoves.size()
                                ? std::find(a.begin(), a.end(), built.firstMoves[block + 1])
                                : a.end();
            return std::pair{from, to};
        };
        switch (hint) {
        case Hint::kNone: a.clear(); break;
        case Hint::kExact: break;
        case Hint::kRunMissing: {
            auto [from, to] = runOf(1);
            a.erase(from, to);
            break;
        }
        case Hint::kRunsSwapped: {
            auto [from, to] = runOf(0);
            std::rotate(from, to, a.end());
            break;
        }
        case Hint::kCutShort: a.resize(a.size() / 2); break;
        case Hint::kOneMissing: a.erase(runOf(1).first + 2); break;
        case Hint::kOtherInstructions: a.assign(built.leading.begin(), built.leading.end()); break;
        case Hint::kLastOther: a.back() = built.leading.front(); break;
        }
    };
    IRTestHarness plain;
    const Built reference = build(plain);
    const int replaced = SCLegalizerMoveCleanup(plain.compiler()).Run(reference.firstMoves);
    EXPECT_GT(replaced, 0);
    const std::string expected = DumpIR(plain.cfg());
    for (const Hint hint : {Hint::kNone, Hint::kExact, Hint::kRunMissing, Hint::kRunsSwapped, Hint::kCutShort,
                            Hint::kOneMissing, Hint::kOtherInstructions, Hint::kLastOther}) {
        const int what = static_cast<int>(hint);
        IRTestHarness h;
        Built built = build(h);
        hinted(built, hint);
        // Held in memory of its exact length: a read past the note's end
        // reads outside it (which the sanitised build reports).
        const std::vector<SCInst*> note(built.ahead.begin(), built.ahead.end());
        EXPECT_EQ(SCLegalizerMoveCleanup(h.compiler()).Run(built.firstMoves, note), replaced) << what;
        EXPECT_EQ(DumpIR(h.cfg()), expected) << what;
    }
}

// A buffer access whose address is a moved constant reads a recent move of
// a constant at most 4095 below it and takes the difference as its offset.
TEST(LegalizerMoveCleanup, BufferAddressesShareANearbyConstant) {
    struct Case {
        uint32_t earlier;
        bool folds;
        uint32_t offset;
    };
    const Case cases[] = {
        {0x800, true, 0x810}, {0x2000, false, 16}, {0x1000 + 16 - 4095, true, 4095}, {0x1000 + 16 - 4096, false, 16}};
    const uint32_t bufferOpcode = BufferLoadOpcode();
    ASSERT_NE(bufferOpcode, 0u);
    for (const Case& c : cases) {
        IRTestHarness h;
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* v = h.Add(b, h.Def(kMove32));
        v->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        SCInst* near = Copy(h, b, kMove32, 4, [&](SCInst* m) { m->SetSrcImmed(0, c.earlier); });
        Reader(h, b, v, near);
        SCInst* address = Copy(h, b, kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, 0x1000); });
        auto* load = static_cast<SCInstMemBuf*>(h.Add(b, h.Def(bufferOpcode)));
        load->SetSrcOperand(0, address->GetDst(0));
        load->offen = 1;
        load->offset = 16;
        h.cfg().FindOrAddInstById(load);
        EXPECT_EQ(SCLegalizerMoveCleanup(h.compiler()).Run(), c.folds ? 1 : 0) << c.earlier;
        EXPECT_EQ(load->GetSrcOperand(0), (c.folds ? near : address)->GetDst(0)) << c.earlier;
        EXPECT_EQ(load->offset, c.offset) << c.earlier;
        EXPECT_EQ(address->IsLinked(), !c.folds) << c.earlier;
        EXPECT_EQ((near->flags & SCInst::FlagSingleUseCopy) == 0, c.folds) << "the near copy now serves two readers";
    }
}

// Where a block follows the main function's closing block (another
// function's), the blocks holding moves are walked as every block is: the
// closing block once, in the list's order. Walked a second time, its buffer
// load would move on from the copy it took to the one before it.
TEST(LegalizerMoveCleanup, AClosingBlockBeforeAnotherIsWalkedOnce) {
    const uint32_t bufferOpcode = BufferLoadOpcode();
    ASSERT_NE(bufferOpcode, 0u);
    for (const bool fromFirstMoves : {false, true}) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(kStagePixel);
        std::vector<SCBlock*> b = h.Graph(2, {{0, 1}});
        SCBlock* after = h.cfg().AppendNewBlock();
        SCInst* v = h.Add(b[0], h.Def(kMove32));
        v->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        // A copy kept for the closing block, and read there.
        SCInst* first = VectorCopyRead(h, b[0], v, k8);
        SCInst* second = Copy(h, b[0], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k8); });
        Reader(h, b[1], v, second);
        SCInst* lower = Copy(h, b[1], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, 0x800); });
        Reader(h, b[1], v, lower);
        SCInst* near = Copy(h, b[1], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, 0x900); });
        Reader(h, b[1], v, near);
        SCInst* address = Copy(h, b[1], kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, 0x1000); });
        auto* load = static_cast<SCInstMemBuf*>(h.Add(b[1], h.Def(bufferOpcode)));
        load->SetSrcOperand(0, address->GetDst(0));
        load->offen = 1;
        load->offset = 16;
        h.cfg().FindOrAddInstById(load);
        SCInst* later = Copy(h, after, kMove32, 4, [](SCInst* m) { m->SetSrcImmed(0, k9); });
        Reader(h, after, v, later);
        SCLegalizerMoveCleanup cleanup(h.compiler());
        EXPECT_EQ(fromFirstMoves ? cleanup.Run(std::vector<SCInst*>{v, lower, later}) : cleanup.Run(), 2)
            << fromFirstMoves;
        EXPECT_FALSE(second->IsLinked()) << fromFirstMoves;
        EXPECT_EQ(load->GetSrcOperand(0), near->GetDst(0)) << fromFirstMoves;
        EXPECT_EQ(load->offset, 0x1000u + 16 - 0x900) << fromFirstMoves;
        EXPECT_TRUE(first->IsLinked()) << fromFirstMoves;
    }
}

} // namespace
