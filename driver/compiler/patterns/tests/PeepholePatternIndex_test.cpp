#include "IRTestHarness.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCOpcodeInfo.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sc;

namespace {

class HeapHost : public ArenaHost {
public:
    void* ClientAllocate(uint32_t bytes) override { return std::malloc(bytes); }
    void ClientFree(void* memory) override { std::free(memory); }

protected:
    void Abandon(int32_t code, int32_t) override { throw std::runtime_error("arena error " + std::to_string(code)); }
};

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
    ShapedPattern(PeepholePatternIndex& index, int32_t number, const RootShape& shape)
        : PeepholePattern(index, number) {
        SetPriority(shape.priority);
        InitSourceInsts(2);
        CreateSourceInst(0, 545);
        SCInst* root = CreateSourceInst(1, shape.opcode);
        SCInstPatternDescData* desc = SCInstPatternDescData::Of(*root);
        desc->exact = shape.exact;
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
    ~PeepholePatternIndexTest() override { arena.ReleaseAll(); }

    PeepholePattern* Add(int32_t number, const RootShape& shape) {
        PeepholePattern* pattern = arena.New<ShapedPattern>(index, number, shape);
        index.Add(pattern);
        return pattern;
    }
    std::vector<int32_t> Found(uint32_t opcode) {
        SCInst* inst = harness.Def(opcode);
        std::vector<int32_t> numbers;
        for (const PeepholePattern* pattern : index.FindByOpcode(*inst)) numbers.push_back(pattern->Number());
        return numbers;
    }

    IRTestHarness harness;
    HeapHost host;
    Arena arena;
    PeepholePatternIndex index;
};

TEST_F(PeepholePatternIndexTest, RootsAreFiledUnderTheirOpcodesAndAlternatesInRegistrationOrder) {
    ASSERT_EQ(SCOpcodeInfo::Row(545).counterpart, 330u);
    ASSERT_EQ(SCOpcodeInfo::Row(553).counterpart, 338u);
    ASSERT_EQ(SCOpcodeInfo::Row(559).counterpart, 341u);
    ASSERT_EQ(SCOpcodeInfo::Row(330).counterpart, SCOpcodeInfo::kNoOpcode);
    Add(0, {545, false, {}}); // 545 and its alternate 330
    Add(1, {545, true, {}}); // exact: 545 only
    Add(2, {545, false, {553, 559}}); // the list replaces the own opcode
    Add(3, {330, false, {}}); // no alternate: filed once
    Add(4, {545, false, {553, 553}}); // a repeated entry is filed, and tried, twice
    EXPECT_EQ(Found(545), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Found(330), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(Found(553), (std::vector<int32_t>{2, 4, 4}));
    EXPECT_EQ(Found(338), (std::vector<int32_t>{2, 4, 4}));
    EXPECT_EQ(Found(559), (std::vector<int32_t>{2}));
    EXPECT_EQ(Found(341), (std::vector<int32_t>{2}));
    EXPECT_EQ(Found(846), (std::vector<int32_t>{}));
}

TEST_F(PeepholePatternIndexTest, AddFinishesIdRangesGainAndCommutativeCount) {
    EXPECT_EQ(index.NextInstructionId(), 1u); // 0 is the operand table's
    PeepholePattern* computed = Add(0, {545, false, {}, PeepholePattern::kComputedPriority, 545});
    PeepholePattern* given = Add(1, {330, false, {}, -7});
    Compiler& compiler = harness.compiler();
    const int32_t cost545 = computed->SourceInst(0)->GetCost(compiler);
    const int32_t cost330 = given->Root()->GetCost(compiler);
    // Two sources of opcode 545 replaced by one target of it.
    EXPECT_EQ(computed->Priority(), cost545);
    ASSERT_GT(cost330, 0);
    EXPECT_EQ(given->Priority(), -7);
    EXPECT_EQ(computed->FirstInstructionId(), 1u);
    EXPECT_EQ(computed->EndInstructionId(), 4u);
    EXPECT_EQ(given->FirstInstructionId(), 4u);
    EXPECT_EQ(given->EndInstructionId(), 6u);
    EXPECT_EQ(computed->FirstDescriptorId(), computed->EndDescriptorId());
    EXPECT_EQ(computed->Root(), computed->SourceInst(1));
    EXPECT_EQ(computed->SourceInst(2), nullptr);
    const int32_t commutative545 = SCOpcodeInfo::Row(545).commutative != 0;
    const int32_t commutative330 = SCOpcodeInfo::Row(330).commutative != 0;
    EXPECT_EQ(computed->CommutativeCount(), 2 * commutative545);
    EXPECT_EQ(given->CommutativeCount(), commutative545 + commutative330);
}

} // namespace
