#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstVectorAlu.h"
#include "legalize/SCLegalizer.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kScalarAdd = 330, kFirstLane = 922, kVectorMove = 824, kReader = 540, kScalarMove = 447;

// B0 -> B1 -> B2 -> B3, B3 -> B4 -> B5, B3 -> B5: one region, whose
// header B0 leads to B1; B3 branches.
struct BranchingRegion {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {3, 5}, {4, 5}});

    SCInst* ScalarInput(SCBlock* block, int32_t n, int size = 4) {
        SCInst* inst = h.Add(block, h.Def(kScalarMove, OPERAND_SCALAR_TEMP, size));
        SCOperand* in = InputRegister(h.compiler(), n, static_cast<uint16_t>(size));
        in->kind = OPERAND_SCALAR_REG;
        inst->SetSrcOperand(0, in);
        return inst;
    }
    SCInst* Reader(SCBlock* block, SCInst* value) {
        SCInst* reader = h.Add(block, h.Def(kReader));
        reader->SetSrcOperand(0, value->GetDst(0));
        reader->SetSrcOperand(1, InputRegister(h.compiler(), 8, 4));
        h.cfg().FindOrAddInstById(reader);
        return reader;
    }
    void Legalise() {
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0);
    }
};

// A scalar value read behind the branch is read at the reader from the
// first active lane of a per-lane copy made behind its definition; read
// before the branch, or defined in the block the header leads straight to,
// it stays.
TEST(ScalarSources, AValueReadBehindABranchIsReadAgainAtItsReader) {
    struct Case {
        const char* name;
        int defBlock;
        int useBlock;
        bool remade;
    };
    const Case cases[] = {
        {"read behind the branch", 2, 5, true},
        {"read in the branching block", 2, 3, false},
        {"read in its own block", 2, 2, false},
        {"read behind the branch, defined in the branching block", 3, 5, true},
        {"defined where the header leads", 1, 5, false},
    };
    for (const Case& c : cases) {
        BranchingRegion r;
        SCInst* a = r.ScalarInput(r.b[0], 4);
        SCInst* sum = r.h.Add(r.b[c.defBlock], r.h.Def(kScalarAdd, OPERAND_SCALAR_TEMP));
        sum->SetSrcOperand(0, a->GetDst(0));
        sum->SetSrcOperand(1, a->GetDst(0));
        SCInst* reader = r.Reader(r.b[c.useBlock], sum);
        r.Legalise();
        const SCOperand* read = reader->GetSrcOperand(0);
        EXPECT_EQ(read != sum->GetDst(0), c.remade) << c.name << "\n" << DumpIR(r.h.cfg());
        if (!c.remade) continue;
        const SCInst* lane = read->Definer();
        ASSERT_NE(lane, nullptr) << c.name;
        EXPECT_EQ(lane->opcode, kFirstLane) << c.name;
        EXPECT_EQ(lane->block, r.b[c.useBlock]) << c.name;
        const SCInst* copy = lane->GetSrcOperand(0)->Definer();
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_EQ(copy->opcode, kVectorMove) << c.name;
        EXPECT_EQ(copy->PrevInBlock(), sum) << c.name << ": the copy stands right behind the definition";
    }
}

// A phi reads the value made again at the end of the predecessor its
// source comes from.
TEST(ScalarSources, APhiReadsTheValueAtTheEndOfItsPredecessor) {
    BranchingRegion r;
    SCInst* a = r.ScalarInput(r.b[0], 4);
    SCInst* sum = r.h.Add(r.b[2], r.h.Def(kScalarAdd, OPERAND_SCALAR_TEMP));
    sum->SetSrcOperand(0, a->GetDst(0));
    sum->SetSrcOperand(1, a->GetDst(0));
    SCInst* phi = r.h.Def(311, OPERAND_SCALAR_TEMP);
    r.b[5]->Prepend(phi);
    phi->block = r.b[5];
    ASSERT_EQ(r.b[5]->Predecessor(1), r.b[4]);
    phi->SetSrcOperand(0, a->GetDst(0));
    phi->SetSrcOperand(1, sum->GetDst(0));
    r.h.cfg().FindOrAddInstById(phi);
    // A scalar reader keeps the phi scalar.
    SCInst* scalarReader = r.h.Add(r.b[5], r.h.Def(kScalarAdd, OPERAND_SCALAR_TEMP));
    scalarReader->SetSrcOperand(0, phi->GetDst(0));
    scalarReader->SetSrcOperand(1, phi->GetDst(0));
    r.h.cfg().FindOrAddInstById(scalarReader);
    r.Legalise();
    const SCInst* lane = phi->GetSrcOperand(1)->Definer();
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->opcode, kFirstLane) << DumpIR(r.h.cfg());
    EXPECT_EQ(lane->block, r.b[4]);
    EXPECT_EQ(phi->GetSrcOperand(0), a->GetDst(0)) << "defined in the region's header";
}

// A first-lane read of a vector value is made again at the reader: the
// lanes that run there give their own first lane.
TEST(ScalarSources, AFirstLaneReadIsMadeAgainAtItsReader) {
    BranchingRegion r;
    SCInst* vector = r.h.Add(r.b[0], r.h.Def(kVectorMove));
    vector->SetSrcOperand(0, InputRegister(r.h.compiler(), 0, 4));
    SCInst* first = r.h.Add(r.b[2], r.h.Def(kFirstLane, OPERAND_SCALAR_TEMP));
    first->SetSrcOperand(0, vector->GetDst(0));
    SCInst* reader = r.Reader(r.b[5], first);
    r.Legalise();
    const SCInst* again = reader->GetSrcOperand(0)->Definer();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->opcode, kFirstLane);
    EXPECT_EQ(again->block, r.b[5]);
    EXPECT_EQ(again->GetSrcOperand(0), vector->GetDst(0));
}

// An 8-byte value comes back as a combine of its two dwords' first-lane
// reads; a lane mask as a compare of its per-lane form.
TEST(ScalarSources, WideValuesAndLaneMasksAreReadBackWhole) {
    {
        BranchingRegion r;
        SCInst* wide = r.ScalarInput(r.b[2], 4, 8);
        SCInst* reader = r.h.Add(r.b[5], r.h.Def(448, OPERAND_SCALAR_TEMP, 8));
        reader->SetSrcOperand(0, wide->GetDst(0));
        r.h.cfg().FindOrAddInstById(reader);
        r.Legalise();
        const SCInst* combine = reader->GetSrcOperand(0)->Definer();
        ASSERT_NE(combine, nullptr) << DumpIR(r.h.cfg());
        EXPECT_EQ(combine->opcode, 307u);
        ASSERT_EQ(combine->SrcSlotCount(), 2u);
        for (uint32_t k = 0; k < 2; ++k) {
            const SCInst* lane = combine->GetSrcOperand(k)->Definer();
            ASSERT_NE(lane, nullptr);
            EXPECT_EQ(lane->opcode, kFirstLane);
            EXPECT_EQ(lane->GetSrcOperand(0)->Definer()->SrcSubLoc(0), 4 * k) << "dword " << k;
        }
    }
    BranchingRegion r;
    // A compare of two values: made again at the reader it would be a
    // compare of one vector value, which the first form takes.
    SCInst* x = r.h.Add(r.b[0], r.h.Def(kVectorMove));
    x->SetSrcOperand(0, InputRegister(r.h.compiler(), 0, 4));
    SCInst* y = r.h.Add(r.b[0], r.h.Def(kVectorMove));
    y->SetSrcOperand(0, InputRegister(r.h.compiler(), 1, 4));
    SCInst* mask = r.h.Add(r.b[2], r.h.Def(604, OPERAND_LANE_MASK_TEMP, 8));
    mask->SetSrcOperand(0, x->GetDst(0));
    mask->SetSrcOperand(1, y->GetDst(0));
    SCInst* select = r.h.Add(r.b[5], r.h.Def(609));
    select->SetSrcOperand(0, InputRegister(r.h.compiler(), 1, 4));
    select->SetSrcOperand(1, InputRegister(r.h.compiler(), 2, 4));
    select->SetSrcOperand(2, mask->GetDst(0));
    r.h.cfg().FindOrAddInstById(select);
    r.Legalise();
    const SCInst* test = select->GetSrcOperand(2)->Definer();
    ASSERT_NE(test, nullptr) << DumpIR(r.h.cfg());
    EXPECT_EQ(test->opcode, 604u);
    EXPECT_EQ(test->block, r.b[5]);
    const SCInst* lanes = test->GetSrcOperand(0)->Definer();
    ASSERT_NE(lanes, nullptr) << DumpIR(r.h.cfg());
    EXPECT_EQ(lanes->opcode, 609u) << "the mask's per-lane form";
    EXPECT_EQ(lanes->block, r.b[2]) << "made behind the mask's definition";
}

} // namespace

namespace {

// A scalar value merged at the join of an if whose readers all take vector
// values is merged per lane: each arm's value moved into a vector register
// at the arm's end, the phi and its readers on the vector value, which the
// wave lowering accepts; with a scalar reader the phi stays and is refused.
TEST(ScalarPhis, AValueMergedAtAJoinIsMergedPerLane) {
    for (bool scalarReader : {false, true}) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        SCInst* one = h.Add(b[1], h.Def(kScalarMove, OPERAND_SCALAR_TEMP));
        one->SetSrcImmed(0, 0x3f800000u);
        SCInst* two = h.Add(b[2], h.Def(kScalarMove, OPERAND_SCALAR_TEMP));
        two->SetSrcImmed(0, 0x40000000u);
        SCInst* phi = h.Def(311, OPERAND_SCALAR_TEMP);
        b[3]->Prepend(phi);
        phi->block = b[3];
        phi->SetSrcOperand(0, one->GetDst(0));
        phi->SetSrcOperand(1, two->GetDst(0));
        SCInst* reader = h.Add(b[3], scalarReader ? h.Def(kScalarAdd, OPERAND_SCALAR_TEMP) : h.Def(kReader));
        reader->SetSrcOperand(0, phi->GetDst(0));
        reader->SetSrcOperand(1, phi->GetDst(0));
        h.cfg().FindOrAddInstById(reader);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCLegalizer(h.compiler()).Run(); }), 0);
        EXPECT_EQ(phi->GetDstKind(0), scalarReader ? static_cast<uint32_t>(OPERAND_SCALAR_TEMP)
                                                   : static_cast<uint32_t>(OPERAND_VECTOR_TEMP))
            << scalarReader << "\n"
            << DumpIR(h.cfg());
        // The phi made vector in place is marked so: the steps after the
        // wave lowering ask the mark, not the destination.
        EXPECT_EQ(phi->HasOnlyVectorDsts(), !scalarReader) << scalarReader;
        const char* refusal = SCWaveCFGen::Unsupported(h.cfg());
        if (scalarReader) {
            EXPECT_STREQ(refusal, "wave control flow: scalar values merged at a join");
            continue;
        }
        EXPECT_EQ(refusal, nullptr) << refusal;
        for (uint32_t s = 0; s < 2; ++s) {
            const SCInst* move = phi->GetSrcOperand(s)->Definer();
            ASSERT_NE(move, nullptr);
            EXPECT_EQ(move->opcode, kVectorMove);
            EXPECT_EQ(move->block, b[1 + s]) << "moved at the end of the arm it comes from";
        }
        EXPECT_EQ(reader->GetSrcOperand(0), phi->GetDst(0));
    }
}

} // namespace
