/*
 * Tests the state a compiler keeps between and during compiles: option bits, optimisation level,
 * control flags, id counters and arenas. Most tests pack external option numbers into words, pass
 * them to BuildStageOptions and then query the internal options that result. Where control flags
 * matter, InitialiseControl follows BuildStageOptions, and manual changes come after both. A
 * shared fixture owns the compilers and checks at the end that the client got all its memory back.
 */
#include "support/Arena.h"
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/ExternalOptions.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>

using namespace sc;

namespace {

// Chip enums of families 1, 4 and 7.
constexpr uint32_t kChipFamily1 = 11;
constexpr uint32_t kChipFamily4 = 14;
// Chip enums do not run in step with families: 16 is family 7, while 17 is family 6.
constexpr uint32_t kChipFamily7 = 16;

// Packs option numbers into a bit set of 7 words, so numbers must stay below 224. Option 40, for
// example, sets bit 8 of words[1]. The order and repetition of the numbers are lost.
struct OptionWords {
    uint32_t words[7] = {};
    OptionWords(std::initializer_list<unsigned> bits) {
        for (unsigned bit : bits) words[bit / 32] |= 1u << (bit % 32);
    }
};

class CompilerOptionsTest : public ::testing::Test {
protected:
    // The fixture keeps ownership of the result. A test must not destroy it, or TearDown would
    // destroy it a second time.
    Compiler* Make(uint32_t chip) {
        Compiler* compiler = client.Create(chip);
        created.push_back(compiler);
        return compiler;
    }
    void TearDown() override {
        for (Compiler* compiler : created) DestroyCompiler(compiler);
        // Checked only after the last compiler is gone, since a living one still holds client
        // memory.
        EXPECT_EQ(client.LiveAllocations(), 0u);
    }

    FakeClient client;
    std::vector<Compiler*> created;
};

TEST_F(CompilerOptionsTest, OptimisationLevelFromTheFirstWord) {
    struct Case {
        std::initializer_list<unsigned> bits;
        int32_t level;
    };
    // In these cases a level below 2 needs bit 0 or bit 1 alone in the word. Bits 1 and 4 together
    // give 0x12 and fall back to level 2, as does setting both level bits.
    const Case cases[] = {
        {{}, 2}, {{0}, 0}, {{1}, 1}, {{1, 4}, 2}, {{0, 1}, 2}, {{0, 4}, 2}, {{1, 2}, 2},
    };
    Compiler* compiler = Make(kChipFamily4);
    for (const Case& c : cases) {
        OptionWords words(c.bits);
        // The same compiler serves all cases, so each call must work out the level afresh: {1}
        // gives 1 and the next case, {1, 4}, has to return to 2.
        compiler->BuildStageOptions(words.words);
        EXPECT_EQ(compiler->OptimisationLevel(), c.level);
    }
}

// Each option needs a minimum level. Option 19 is on at level 0, option 65 is off at 0 but on at
// 1, and option 2 is on only at 2 among the levels tried. Option 0 stays off even at level 2.
TEST_F(CompilerOptionsTest, LevelDecidesWhichRequirementsAreOn) {
    Compiler* compiler = Make(kChipFamily4);
    OptionWords none({});
    compiler->BuildStageOptions(none.words);
    for (uint32_t option : {19u, 65u, 2u, 189u}) EXPECT_TRUE(compiler->TestOption(option)) << option;
    EXPECT_FALSE(compiler->TestOption(0)); // requirement 3
    EXPECT_EQ(compiler->IfConversionMode(), 1);

    OptionWords level0({0});
    compiler->BuildStageOptions(level0.words);
    EXPECT_TRUE(compiler->TestOption(19));
    EXPECT_FALSE(compiler->TestOption(65));
    EXPECT_FALSE(compiler->TestOption(2));

    OptionWords level1({1});
    compiler->BuildStageOptions(level1.words);
    EXPECT_TRUE(compiler->TestOption(65));
    EXPECT_FALSE(compiler->TestOption(2));
}

TEST_F(CompilerOptionsTest, ExternalOptionsApplyInIncreasingOrder) {
    Compiler* compiler = Make(kChipFamily4);
    // Both options act on the one if-conversion mode. Their order in this list has no effect,
    // because only bits reach the compiler; the expected 3 also differs from the default of 1.
    OptionWords ifConversion({SCOption_NO_IF_CONVERSION, SCOption_IF_CONVERSION_ALWAYS});
    compiler->BuildStageOptions(ifConversion.words);
    EXPECT_EQ(compiler->IfConversionMode(), 3);

    OptionWords minimize({SCOption_MINIMIZE_MEMORY});
    compiler->BuildStageOptions(minimize.words);
    EXPECT_FALSE(compiler->TestOption(31));
    EXPECT_FALSE(compiler->TestOption(30));
    EXPECT_FALSE(compiler->TestOption(13));
    EXPECT_TRUE(compiler->TestOption(12));

    OptionWords irregular(
        {SCOption_POST_RA_INSTRUCTION_SCHEDULING, SCOption_SEPARATE_LDS_INSTRUCTIONS, SCOption_KEEP_CALLS});
    compiler->BuildStageOptions(irregular.words);
    for (uint32_t option : {129u, 1u, 201u, 202u}) EXPECT_TRUE(compiler->TestOption(option)) << option;
    EXPECT_FALSE(compiler->TestOption(62));
}

TEST_F(CompilerOptionsTest, FamilyMaskLimitsWhatAStageMayTurnOn) {
    Compiler* family1 = Make(kChipFamily1);
    Compiler* family7 = Make(kChipFamily7);
    Compiler* family4 = Make(kChipFamily4);
    OptionWords none({});
    family1->BuildStageOptions(none.words);
    family7->BuildStageOptions(none.words);
    EXPECT_FALSE(family1->TestOption(174));
    EXPECT_TRUE(family7->TestOption(174));
    // Being off by default does not bar an option: an explicit external request turns 174 on for
    // family 1.
    OptionWords mubuf({SCOption_KEL40_USE_MUBUF_FOR_RAW_BUFFERS});
    family1->BuildStageOptions(mubuf.words);
    EXPECT_TRUE(family1->TestOption(174));

    // Here the family does bar the option: the same words turn 209 on for family 7 and leave it
    // off for family 4.
    OptionWords gather({SCOption_ARDO4_PESVOGX90_1552_IMAGE_GATHER4_WORKAROUND});
    family7->BuildStageOptions(gather.words);
    family4->BuildStageOptions(gather.words);
    EXPECT_TRUE(family7->TestOption(209));
    EXPECT_FALSE(family4->TestOption(209));
}

// Valid numbers run from 0 to 209, so 209 and 210 test both sides of the limit.
TEST_F(CompilerOptionsTest, OptionNumbersPast209AreRejected) {
    Compiler* compiler = Make(kChipFamily4);
    EXPECT_THROW(compiler->TestOption(210), std::out_of_range);
    EXPECT_THROW(compiler->SetOption(256), std::out_of_range);
    EXPECT_NO_THROW(compiler->SetOption(209));
}

TEST_F(CompilerOptionsTest, DescendingIdsStartAtMinusOneAfterReset) {
    Compiler* compiler = Make(kChipFamily4);
    compiler->ResetCompileState();
    EXPECT_EQ(compiler->NextDescendingId(), -1);
    EXPECT_EQ(compiler->NextDescendingId(), -2);
    compiler->ResetCompileState();
    EXPECT_EQ(compiler->NextDescendingId(), -1);
    EXPECT_EQ(compiler->NextVectorTempNumber(), 0u);
    EXPECT_EQ(compiler->NextVectorTempNumber(), 1u);
}

TEST_F(CompilerOptionsTest, RequireFrontEndModeRestartsOnlyOnce) {
    Compiler* compiler = Make(kChipFamily4);
    OptionWords none({});
    compiler->BuildStageOptions(none.words);
    compiler->InitialiseControl();
    // Option 178 is on by default: the direct path.
    EXPECT_EQ(compiler->Control()->modeFlags & kModeFrontEnd, 0u);
    EXPECT_EQ(compiler->Control()->modeFlags & kModeCallInlining, kModeCallInlining);
    // Starts true and is cleared only if RequireFrontEndMode returns, so it stays true when the
    // call leaves the guarded function early.
    bool unwound = true;
    compiler->RunGuarded([&] {
        compiler->RequireFrontEndMode();
        unwound = false;
    });
    EXPECT_TRUE(unwound);
    EXPECT_EQ(compiler->Control()->restart, 1);
    EXPECT_EQ(compiler->Control()->restartCount, 1u);
    // The mode was already requested by the first call, so this one returns normally and the
    // restart count stays at 1.
    compiler->RunGuarded([&] {
        compiler->RequireFrontEndMode();
        unwound = false;
    });
    EXPECT_FALSE(unwound);
    EXPECT_EQ(compiler->Control()->restartCount, 1u);
}

TEST_F(CompilerOptionsTest, ReservedEntryRegisters) {
    struct Case {
        uint32_t chip;
        bool option141;
        bool reservedMode;
        bool pair;
        bool single;
    };
    // Option 141 exists on family 7 only (family mask).
    const Case cases[] = {
        {kChipFamily4, false, false, false, false}, {kChipFamily4, false, true, true, false},
        {kChipFamily4, true, true, true, false},    {kChipFamily7, true, false, false, false},
        {kChipFamily7, true, true, false, true},    {kChipFamily7, false, true, true, false},
    };
    // The pair and the single register are never both reserved. Without the reserved mode neither
    // is; with it the answer is the pair, unless option 141 is in effect, which gives the single
    // register. On family 4 setting 141 changes nothing, so the pair remains.
    for (const Case& c : cases) {
        Compiler* compiler = Make(c.chip);
        OptionWords none({});
        compiler->BuildStageOptions(none.words);
        compiler->InitialiseControl();
        if (c.option141) compiler->SetOption(141);
        if (c.reservedMode) compiler->Control()->modeFlags |= kModeReservedRegisters;
        EXPECT_EQ(compiler->ReservesRegisterPair(), c.pair) << c.chip << " " << c.reservedMode;
        EXPECT_EQ(compiler->ReservesSingleRegister(), c.single) << c.chip << " " << c.reservedMode;
    }
}

TEST_F(CompilerOptionsTest, HardwareStageSlotOnlyCountsInPipelines) {
    Compiler* compiler = Make(kChipFamily7);
    EXPECT_EQ(compiler->HardwareStageSlot(4), 0u);
}

TEST_F(CompilerOptionsTest, ArenasCreatedByResetAndReleasedByReset) {
    Compiler* compiler = Make(kChipFamily4);
    // The baseline is taken after Make, because the compiler itself already holds client memory.
    size_t live = client.LiveAllocations();
    compiler->ResetArenas(true);
    for (uint32_t i = 0; i < 5; ++i) ASSERT_NE(compiler->GetArena(i), nullptr);
    EXPECT_EQ(compiler->GetArena(6), nullptr);
    compiler->GetArena(1)->Alloc(100);
    // Arena 6 is not among those ResetArenas makes; it appears on first demand, and Reset must
    // release it along with the others.
    compiler->EnsureArena(6)->Alloc(100);
    compiler->Reset(false);
    for (uint32_t i = 0; i < CompilerBase::kArenaCount; ++i) EXPECT_EQ(compiler->GetArena(i), nullptr);
    EXPECT_EQ(client.LiveAllocations(), live);
}

} // namespace
