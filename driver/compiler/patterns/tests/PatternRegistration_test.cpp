/*
 * Checks how pattern classes are filed into a PeepholePatternIndex. An order table maps positions,
 * counted from 1, to class names and back; a family pairs position ranges with a build function,
 * and RegisterPeepholePatterns calls that function for the positions and files the results. It
 * returns an empty string on success and a message otherwise. A pattern's number is its position
 * less one, and the tests keep converting between the two. Stub patterns stand in for real classes
 * where a test needs its own families or faulty builders.
 */
#include "PatternFamily.h"
#include "PatternOrder.h"
#include "PatternRegistration.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "HeapArenaHost.h"
#include "IRTestHarness.h"
#include "SCOpcodes.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sc;

namespace {

// Stands for a pattern class: one source instruction, and `position % 3`
// descriptor ids, as constructors building graphs of varying size draw.
class StubPattern : public PeepholePattern {
public:
    StubPattern(PeepholePatternIndex& index, int32_t number, const char* name)
        : PeepholePattern(index, number), name_(name) {
        InitSourceInsts(1);
        CreateSourceInst(0, 545);
        // The number plus one is the position again: position 3 draws no id here, position 4 one
        // and position 5 two. Uneven counts make a range credited to the wrong pattern show up.
        for (int i = 0; i < (number + 1) % 3; ++i) index.TakeDescriptorId();
    }
    const char* ClassName() const override { return name_; }

private:
    // Not copied, so the string has to outlive the pattern.
    const char* name_;
};

// Allocates in the index's own arena, so nobody deletes the pattern, and leaves the filing to the
// caller.
PeepholePattern* BuildFaithful(int position, PeepholePatternIndex& index) {
    return index.PatternArena().New<StubPattern>(index, position - 1, PatternClassNameAt(position));
}
// Right number, wrong class: position 5 gets the name that belongs to position 6.
PeepholePattern* BuildMisnamedAt5(int position, PeepholePatternIndex& index) {
    const char* name = position == 5 ? PatternClassNameAt(6) : PatternClassNameAt(position);
    return index.PatternArena().New<StubPattern>(index, position - 1, name);
}
// Right class, wrong number: position 5 should carry number 4.
PeepholePattern* BuildMisnumberedAt5(int position, PeepholePatternIndex& index) {
    return index.PatternArena().New<StubPattern>(index, position == 5 ? 5 : position - 1, PatternClassNameAt(position));
}
PeepholePattern* BuildNothingAt5(int position, PeepholePatternIndex& index) {
    return position == 5 ? nullptr : BuildFaithful(position, index);
}

class PatternRegistrationTest : public ::testing::Test {
protected:
    PatternRegistrationTest() : arena(&host), index(arena, harness.compiler()) {}
    // Runs before the members are destroyed, so the host is still there when the arena gives its
    // memory back.
    ~PatternRegistrationTest() override { arena.ReleaseAll(); }

    // The order of these members matters: the arena is built on the host, and the index on the
    // arena and the harness's compiler.
    IRTestHarness harness;
    HeapArenaHost host;
    Arena arena;
    PeepholePatternIndex index;
};

// Every filled position holds its own class under its own number, once, and
// the id ranges follow one another from instruction 1 and descriptor 0.
void ExpectFilledFaithfully(const PeepholePatternIndex& index) {
    std::set<int32_t> numbers;
    uint32_t descriptor = 0;
    uint32_t instruction = 1;
    for (const PeepholePattern* pattern : index.Patterns()) {
        int position = pattern->Number() + 1;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(PatternClassNameAt(position), nullptr) << pattern->Number();
        EXPECT_STREQ(pattern->ClassName(), PatternClassNameAt(position));
        EXPECT_TRUE(numbers.insert(pattern->Number()).second) << "filled twice: " << position;
        EXPECT_EQ(pattern->FirstDescriptorId(), descriptor);
        EXPECT_EQ(pattern->FirstInstructionId(), instruction);
        // End ids are exclusive, so the next pattern has to start exactly here, with no gap or
        // overlap.
        descriptor = pattern->EndDescriptorId();
        instruction = pattern->EndInstructionId();
    }
    // After the last pattern the running ends must equal the next ids the index would hand out.
    EXPECT_EQ(descriptor, index.NextDescriptorId());
    EXPECT_EQ(instruction, index.NextInstructionId());
}

std::vector<int32_t> Numbers(const PeepholePatternIndex& index) {
    std::vector<int32_t> numbers;
    for (const PeepholePattern* pattern : index.Patterns()) numbers.push_back(pattern->Number());
    return numbers;
}

TEST(PatternOrderTest, HoldsEachClassOnceAtItsPosition) {
    EXPECT_STREQ(PatternClassNameAt(1), "PatternCarryOutToNoCarryOut1");
    EXPECT_STREQ(PatternClassNameAt(195), "PatternFoldOffsetDsWrite2Immediate");
    EXPECT_STREQ(PatternClassNameAt(kPatternPositionCount), "PatternVorMergeVlshlToMergeVlshlVorMerge");
    // Positions run from 1 to kPatternPositionCount; the neighbours on both sides give null.
    EXPECT_EQ(PatternClassNameAt(0), nullptr);
    EXPECT_EQ(PatternClassNameAt(kPatternPositionCount + 1), nullptr);
    // Holds std::string, so duplicates are found by text and not by pointer.
    std::set<std::string> names;
    for (int p = 1; p <= kPatternPositionCount; ++p) {
        const char* name = PatternClassNameAt(p);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::strncmp(name, "Pattern", 7), 0) << name;
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(PatternPositionOf(name), p);
    }
    // Zero can mean not found because it is never a valid position.
    EXPECT_EQ(PatternPositionOf("PatternNotInTheOrder"), 0);
    EXPECT_EQ(PatternPositionOf(nullptr), 0);
}

TEST_F(PatternRegistrationTest, LandedFamiliesFillTheirPositionsFaithfully) {
    ASSERT_EQ(RegisterPeepholePatterns(index), "");
    ExpectFilledFaithfully(index);
}

TEST_F(PatternRegistrationTest, FamiliesFillOnlyTheirPositionsInRegistrationOrder) {
    // Given out of order, and interleaved; the last position is the edge.
    const PatternPositionRange later[] = {{841, 841}, {5, 5}};
    const PatternPositionRange first[] = {{48, 50}, {1, 4}};
    const PatternFamily laterFamily{"later", later, 2, BuildFaithful};
    const PatternFamily firstFamily{"first", first, 2, BuildFaithful};
    ASSERT_EQ(RegisterPeepholePatterns(index, {&laterFamily, &firstFamily}), "");
    EXPECT_EQ(Numbers(index), (std::vector<int32_t>{0, 1, 2, 3, 4, 47, 48, 49, 840}));
    ExpectFilledFaithfully(index);
    EXPECT_EQ(index.PatternByNumber(47)->ClassName(), std::string("PatternCmpCmpOrToOrCmp"));
    // Number 5 is position 6, which neither family fills; a gap is allowed and reads as null.
    EXPECT_EQ(index.PatternByNumber(5), nullptr);
    EXPECT_EQ(index.PatternByNumber(840)->ClassName(), std::string("PatternVorMergeVlshlToMergeVlshlVorMerge"));
}

TEST_F(PatternRegistrationTest, ABuiltAgainIndexHasTheSameNumbersAndRanges) {
    const PatternPositionRange ranges[] = {{1, 17}, {48, 74}, {94, 101}, {133, 156}, {190, 194}};
    const PatternFamily family{"arithmetic", ranges, 5, BuildFaithful};
    ASSERT_EQ(RegisterPeepholePatterns(index, {&family}), "");
    // The ranges hold 17 + 27 + 8 + 24 + 5 = 81 positions.
    EXPECT_EQ(index.Patterns().size(), 81u);
    Arena secondArena(&host);
    PeepholePatternIndex second(secondArena, harness.compiler());
    ASSERT_EQ(RegisterPeepholePatterns(second, {&family}), "");
    // An ASSERT, because the loop below indexes both lists by the same i and needs them equally
    // long.
    ASSERT_EQ(Numbers(second), Numbers(index));
    for (size_t i = 0; i < index.Patterns().size(); ++i) {
        EXPECT_EQ(second.Patterns()[i]->FirstDescriptorId(), index.Patterns()[i]->FirstDescriptorId());
        EXPECT_EQ(second.Patterns()[i]->EndInstructionId(), index.Patterns()[i]->EndInstructionId());
    }
    secondArena.ReleaseAll();
}

TEST_F(PatternRegistrationTest, InconsistentFamiliesAreRefused) {
    const PatternPositionRange oneToFour[] = {{1, 4}};
    const PatternPositionRange fourToFive[] = {{4, 5}};
    const PatternPositionRange zero[] = {{0, 1}};
    const PatternPositionRange pastEnd[] = {{841, 842}};
    const PatternPositionRange reversed[] = {{9, 8}};
    // Reaches past position 5, so a faulty builder fails in the middle of the range, with four
    // good patterns before it.
    const PatternPositionRange toFive[] = {{1, 6}};
    const PatternFamily a{"a", oneToFour, 1, BuildFaithful};
    const PatternFamily b{"b", fourToFive, 1, BuildFaithful};
    struct Case {
        std::vector<const PatternFamily*> families;
        const char* errorPart;
        // Overlaps and bad ranges are found before anything is built, so nothing is filed. A
        // builder's fault shows only when its position is reached, and positions 1 to 4 stay
        // filed.
        size_t added; // patterns filed before the fault showed
    };
    const PatternFamily zeroFamily{"z", zero, 1, BuildFaithful};
    const PatternFamily pastEndFamily{"e", pastEnd, 1, BuildFaithful};
    const PatternFamily reversedFamily{"r", reversed, 1, BuildFaithful};
    const PatternFamily misnamed{"m", toFive, 1, BuildMisnamedAt5};
    const PatternFamily misnumbered{"n", toFive, 1, BuildMisnumberedAt5};
    const PatternFamily empty{"x", toFive, 1, BuildNothingAt5};
    const Case cases[] = {
        {{&a, &b}, "position 4 is filled by both a and b", 0},
        {{&a, &a}, "position 1 is filled by both a and a", 0},
        {{&zeroFamily}, "range 0-1 lies outside", 0},
        {{&pastEndFamily}, "range 841-842 lies outside", 0},
        {{&reversedFamily}, "range 9-8 lies outside", 0},
        {{&misnamed}, "position 5 holds PatternMulAddToMad24, but family m built PatternMulNegImmToMulImm", 4},
        {{&misnumbered}, "PatternMulAddToMad24 carries number 5 at position 5", 4},
        {{&empty}, "family x built nothing at position 5", 4},
    };
    for (const Case& c : cases) {
        // A new index for each case keeps patterns left by one refusal out of the next count.
        Arena caseArena(&host);
        PeepholePatternIndex caseIndex(caseArena, harness.compiler());
        std::string error = RegisterPeepholePatterns(caseIndex, c.families);
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_EQ(caseIndex.Patterns().size(), c.added) << c.errorPart;
        caseArena.ReleaseAll();
    }
}

} // namespace
