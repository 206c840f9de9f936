/*
 * Exercises a pattern index from registration to lookup. Small pattern classes build their
 * instruction graphs in their constructors, drawing operands and descriptors from the same index
 * that later files them. The fixture allocates patterns from one arena and hands each finished one
 * to the index's Add, which must come after construction. The tests then look patterns up through
 * a probe instruction, or read back the ids, priority, swap count and operand numbers they ended
 * up with.
 */
#include "HeapArenaHost.h"
#include "IRTestHarness.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"
#include "SCOpndPatternDescData.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sc;

namespace {

struct RootShape {
    uint32_t opcode;
    bool exact;
    std::vector<int32_t> opcodeList;
    int32_t priority = PeepholePattern::kComputedPriority;
    uint32_t targetOpcode = 0; // 0: no target
};

// A one-source pattern whose root takes the given shape.
class ShapedPattern : public PeepholePattern {
public:
    // Makes two source instructions, a 545 in slot 0 and the root in slot 1, with no operand
    // joining them. The root comes last because the index takes the last source as the root, which
    // the tests check through Root().
    ShapedPattern(PeepholePatternIndex& index, int32_t number, const RootShape& shape)
        : PeepholePattern(index, number) {
        SetPriority(shape.priority);
        InitSourceInsts(2);
        CreateSourceInst(0, 545);
        SCInst* root = CreateSourceInst(1, shape.opcode);
        SCInstPatternDescData* desc = SCInstPatternDescData::Of(*root);
        desc->exact = shape.exact;
        // An empty list is never created, so the root is filed by its own opcode; a created list
        // takes that opcode's place.
        if (!shape.opcodeList.empty()) {
            desc->InitOpcodeList(index.PatternArena());
            for (int32_t opcode : shape.opcodeList) desc->opcodeList->PushBack(opcode);
        }
        InitTargetInsts(shape.targetOpcode ? 1 : 0);
        if (shape.targetOpcode) CreateTargetInst(0, shape.targetOpcode, 2);
    }
    const char* ClassName() const override { return "ShapedPattern"; }
};

class PeepholePatternIndexTest : public ::testing::Test {
protected:
    PeepholePatternIndexTest() : arena(&host), index(arena, harness.compiler()) {}
    // Runs before the members are destroyed, so the arena gives back its memory while the host it
    // was built on still exists.
    ~PeepholePatternIndexTest() override { arena.ReleaseAll(); }

    PeepholePattern* Add(int32_t number, const RootShape& shape) {
        PeepholePattern* pattern = arena.New<ShapedPattern>(index, number, shape);
        index.Add(pattern);
        return pattern;
    }
    // Returns pattern numbers exactly as the index yields them, repeats included, so the
    // expectations cover order and duplicates as well as membership.
    std::vector<int32_t> Found(uint32_t opcode) {
        SCInst* inst = harness.Def(opcode);
        std::vector<int32_t> numbers;
        for (const PeepholePattern* pattern : index.FindByOpcode(*inst)) numbers.push_back(pattern->Number());
        return numbers;
    }

    // Declaration order matters: the arena is built from the host's address, and the index from
    // the arena and the harness's compiler, so each must follow what it uses.
    IRTestHarness harness;
    HeapArenaHost host;
    Arena arena;
    PeepholePatternIndex index;
};

TEST_F(PeepholePatternIndexTest, RootsAreFiledUnderTheirOpcodesAndAlternatesInRegistrationOrder) {
    // The expected lists below rest on these table rows, so the test stops here if one differs.
    ASSERT_EQ(SCOpcodeInfo::Row(545).counterpart, 330u);
    ASSERT_EQ(SCOpcodeInfo::Row(553).counterpart, 338u);
    ASSERT_EQ(SCOpcodeInfo::Row(559).counterpart, 341u);
    ASSERT_EQ(SCOpcodeInfo::Row(330).counterpart, SCOpcodeInfo::kNoOpcode);
    Add(0, {545, false, {}}); // 545 and its alternate 330
    Add(1, {545, true, {}}); // exact: 545 only
    Add(2, {545, false, {553, 559}}); // the list replaces the own opcode
    Add(3, {330, false, {}}); // no alternate: filed once
    Add(4, {545, false, {553, 553}}); // a repeated entry is filed, and tried, twice
    // Patterns 2 and 4 also have a 545 root, yet are absent because their lists replaced it.
    EXPECT_EQ(Found(545), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Found(330), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(Found(553), (std::vector<int32_t>{2, 4, 4}));
    // Each list entry brings its own alternate, so the repeated 553 puts pattern 4 here twice too.
    EXPECT_EQ(Found(338), (std::vector<int32_t>{2, 4, 4}));
    EXPECT_EQ(Found(559), (std::vector<int32_t>{2}));
    EXPECT_EQ(Found(341), (std::vector<int32_t>{2}));
    // An opcode under which nothing was filed gives an empty result.
    EXPECT_EQ(Found(846), (std::vector<int32_t>{}));
}

TEST_F(PeepholePatternIndexTest, AddFinishesIdRangesGainAndCommutativeCount) {
    EXPECT_EQ(index.NextInstructionId(), 1u); // 0 is the operand table's
    // Two sources and one target take ids 1 to 3, so the exclusive end is 4 and the next pattern
    // starts there.
    PeepholePattern* computed = Add(0, {545, false, {}, PeepholePattern::kComputedPriority, 545});
    PeepholePattern* given = Add(1, {330, false, {}, -7});
    Compiler& compiler = harness.compiler();
    const int32_t cost545 = computed->SourceInst(0)->GetCost(compiler);
    const int32_t cost330 = given->Root()->GetCost(compiler);
    // Two sources of opcode 545 replaced by one target of it.
    EXPECT_EQ(computed->Priority(), cost545);
    // Shows that the root has a real cost to count, and the given -7 still stands.
    ASSERT_GT(cost330, 0);
    EXPECT_EQ(given->Priority(), -7);
    EXPECT_EQ(computed->FirstInstructionId(), 1u);
    EXPECT_EQ(computed->EndInstructionId(), 4u);
    EXPECT_EQ(given->FirstInstructionId(), 4u);
    EXPECT_EQ(given->EndInstructionId(), 6u);
    // Neither constructor creates operands, so the descriptor range is empty: first equals end.
    EXPECT_EQ(computed->FirstDescriptorId(), computed->EndDescriptorId());
    EXPECT_EQ(computed->Root(), computed->SourceInst(1));
    // Asking for a source past the last one gives null, which marks the end of the list.
    EXPECT_EQ(computed->SourceInst(2), nullptr);
    // Reduced to 0 or 1 so that it can be summed as a count of swappable sources.
    const int32_t commutative545 = SCOpcodeInfo::Row(545).commutative != 0;
    const int32_t commutative330 = SCOpcodeInfo::Row(330).commutative != 0;
    EXPECT_EQ(computed->CommutativeCount(), 2 * commutative545);
    EXPECT_EQ(given->CommutativeCount(), commutative545 + commutative330);
}

} // namespace

namespace {

// Builds a multiply feeding an add, the way pattern constructors build graphs.
class MulAddGraph : public PeepholePattern {
public:
    explicit MulAddGraph(PeepholePatternIndex& index) : PeepholePattern(index, 4) {
        InitSourceInsts(2);
        SCInst* mul = CreateSourceInst(0, 846);
        // Creation order in this constructor fixes the ids and register numbers the test expects,
        // so moving an operand call changes them.
        mulResult = index.AddDstOperand(*mul, 0, OPERAND_VECTOR_TEMP, 4, 1);
        SCOpndPatternDescData::Of(*mulResult)->flags |= SCOpndPatternDescData::kSourceResult;
        a = index.AddSrcOperand(*mul, 0, 0);
        lane = index.AddSrcOperand(*mul, 1, OPERAND_LANE_MASK_TEMP);
        SCInst* add = CreateSourceInst(1, 545);
        index.AddDstOperand(*add, 0, OPERAND_VECTOR_TEMP, 4, 1);
        // Reusing an existing operand makes no new descriptor or register number; the graph states
        // that two sources are equal by sharing the pointer.
        add->SetSrcOperand(0, mulResult);
        add->SetSrcOperand(1, a); // the same value as the multiply's first source
        immediate = index.AddSrcOperand(*add, 2, OPERAND_IMMEDIATE);
        add->SetSrcImmed(3, 7);
        // Asked for twice on purpose: the first call makes the descriptor for the fixed 7, and the
        // second must return the same one.
        fixed = index.GetSrcOperandDesc(*add, 3);
        again = index.GetSrcOperandDesc(*add, 3);
        InitTargetInsts(0);
    }
    const char* ClassName() const override { return "MulAddGraph"; }

    SCOperand* mulResult;
    SCOperand* a;
    SCOperand* lane;
    SCOperand* immediate;
    SCOpndPatternDescData* fixed;
    SCOpndPatternDescData* again;
};

} // namespace

TEST_F(PeepholePatternIndexTest, ConstructionGivesOperandsNegativeNumbersAndDescriptorsInOrder) {
    auto* graph = arena.New<MulAddGraph>(index);
    index.Add(graph);
    EXPECT_EQ(index.OperandTable()->id, 0);
    EXPECT_EQ(index.OperandTable()->opcode, 848u);
    EXPECT_EQ(graph->Root(), graph->SourceInst(1));
    EXPECT_EQ(graph->Root()->opcode, 545u);
    // Descriptors number from 0 in creation order; a missing one is made once.
    EXPECT_EQ(SCOpndPatternDescData::Of(*graph->mulResult)->id, 0);
    EXPECT_EQ(SCOpndPatternDescData::Of(*graph->a)->id, 1);
    EXPECT_EQ(SCOpndPatternDescData::Of(*graph->lane)->id, 2);
    EXPECT_EQ(SCOpndPatternDescData::Of(*graph->Root()->GetDst(0))->id, 3);
    EXPECT_EQ(SCOpndPatternDescData::Of(*graph->immediate)->id, 4);
    EXPECT_EQ(graph->fixed->id, 5);
    EXPECT_EQ(graph->again, graph->fixed);
    EXPECT_EQ(graph->FirstDescriptorId(), 0u);
    // The end is exclusive: six descriptors, 0 to 5, the last being the one made on request for
    // the immediate 7.
    EXPECT_EQ(graph->EndDescriptorId(), 6u);
    // One source instruction, the add, reads the multiply's result.
    EXPECT_EQ(SCOpndPatternDescData::Of(*graph->mulResult)->innerUseCount, 1u);
    // Register numbers -2, -3, ... never meet a real register.
    EXPECT_EQ(graph->mulResult->number, -2);
    EXPECT_EQ(graph->a->number, -3);
    EXPECT_EQ(graph->lane->number, -4);
    EXPECT_EQ(graph->mulResult->Definer(), graph->SourceInst(0));
    EXPECT_EQ(graph->lane->size, harness.compiler().TargetInfo()->GetRegKindSize(OPERAND_LANE_MASK_TEMP));
    // Shared by identity: the add reads the multiply's result and its first source.
    EXPECT_EQ(graph->Root()->GetSrcOperand(0), graph->mulResult);
    EXPECT_EQ(graph->Root()->GetSrcOperand(1), graph->SourceInst(0)->GetSrcOperand(0));
    EXPECT_TRUE(graph->immediate->IsImmediate());
    // This immediate was created without a value and reads 0, while source 3 holds the 7 it was
    // given.
    EXPECT_EQ(graph->immediate->payload, 0u);
    EXPECT_EQ(graph->Root()->GetSrcOperand(3)->payload, 7u);
}
