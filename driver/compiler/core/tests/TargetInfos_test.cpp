// Every generation's answers, one row per operation, one column per family
// (1 oldest ... 7 newest).
#include "core/Compiler.h"
#include "core/CompilerEntry.h"
#include "core/target/TargetInfos.h"
#include "ir/SCTargetInfo.h"
#include "support/Arena.h"
#include "tools/FakeClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace sc {
namespace {

// Asks one target description per hardware family for its constants, limits, flags, packed
// register words, input slots and compare records, and checks each answer against a table. A Row
// pairs a callable with its seven expected values; ExpectRows creates families 1 to 7 in turn and
// compares cell by cell. Small helpers reduce structured arguments and results to one integer, so
// that very different operations fit the same table. The descriptions are created in an arena
// taken from a compiler, so that compiler is destroyed after their last use.
struct Row {
    const char* operation;
    // The common 64-bit signed result holds every kind of answer unchanged: -4096 and -1 stay
    // negative, and an unsigned word such as 0x10000010 stays positive.
    std::function<int64_t(const SCTargetInfo&)> answer;
    // Indexed by family - 1, so the first cell belongs to family 1.
    int64_t byFamily[7];
};

using F = SCTargetInfo::Feature;

int64_t Flag(const SCTargetInfo& t, F f) { return t.FeatureFlag(f) ? 1 : 0; }

// Each row's answer on every family; no description below 1 or above 7.
template <size_t N> void ExpectRows(const Row (&rows)[N]) {
    FakeClient client;
    // The compiler is needed for its arena; the family under test comes from the loop below, not
    // from this chip number.
    Compiler* compiler = client.Create(14);
    Arena& arena = *compiler->EnsureArena(CompilerBase::kArenaMachineIR);
    for (uint32_t family = 1; family <= 7; ++family) {
        SCTargetInfo* target = CreateTargetInfo(arena, family);
        // Fatal, because the next line dereferences the pointer. A fatal gtest assertion returns
        // from the function, which is why this helper returns void.
        ASSERT_NE(target, nullptr);
        // Confirms that the factory built the family asked for, before its answers are compared
        // with that family's column.
        EXPECT_EQ(static_cast<uint32_t>(target->Family()), family);
        for (const Row& row : rows)
            EXPECT_EQ(row.answer(*target), row.byFamily[family - 1]) << row.operation << " family " << family;
    }
    EXPECT_EQ(CreateTargetInfo(arena, 0), nullptr);
    EXPECT_EQ(CreateTargetInfo(arena, 8), nullptr);
    DestroyCompiler(compiler);
}

// Fills the argument struct of the vertex resource word and returns the packed word. With stream
// output and buffers 0xF the expected 0x1F00 is 0xF << 8 for the buffers plus bit 12 for stream
// output itself; without stream output the same bit 12 comes from flagB.
int64_t VertexWord(const SCTargetInfo& t, bool streamOutput, bool flagB, uint32_t buffers, uint32_t count) {
    SCTargetInfo::VertexProgramWord in;
    in.streamOutput = streamOutput;
    in.flagB = flagB;
    in.streamBuffers = buffers;
    in.userDataCount = count;
    // The late graph flag has no parameter of its own: a nonzero count switches it on. The row
    // with count 40 therefore expects two extra bits on family 7, bit 22 for this flag and bit 28
    // for the count's sixth bit.
    in.graphFlagLate = count != 0;
    return t.PackProgramWordVs(in);
}

// Fills the argument struct of the pixel output word. The mode becomes two exclusive flags, and 0
// sets neither. Depth with mode 2, for example, packs to 0x4011: bit 0 for depth, bit 4 for the
// ordering code and bit 14 for the mode. reZ is passed beside the struct, as the packing function
// takes it separately.
int64_t PixelOutput(const SCTargetInfo& t, bool depth, bool mask, bool flagA, bool outputFlag, bool reZ,
                    uint32_t mode) {
    SCTargetInfo::PixelOutputWord out;
    out.depth = depth;
    out.mask = mask;
    out.flagA = flagA;
    out.outputFlag = outputFlag;
    out.depthModeOne = mode == 1;
    out.depthModeTwo = mode == 2;
    // Set for every row, so each expected word of family 7 is the others' word plus 0x10000; the
    // first six columns show that the older families ignore it.
    out.primitiveOrdered = true;
    return t.PackPixelOutputWord(out, reZ);
}

// The words every generation packs alike.
TEST(TargetInfos, ProgramWordsEveryGenerationPacksAlike) {
    struct Case {
        const char* what;
        uint32_t word;
        uint32_t expected;
    };
    // Seven mode bits, four position bits and four single flags fill 7 + 4 + 4 = 15 bits, hence
    // 0x7FFF. With everything set, an exchange of two bits would go unnoticed; the single-bit
    // cases below cover that.
    SCTargetInfo::PixelInputWord all;
    all.modes = 0x7F;
    all.positionComponents = 0xF;
    all.lineStipple = all.frontFace = all.ancillary = all.coverage = true;
    // The mode bits are not copied straight across: bit 6 of the modes moves down to bit 3 of the
    // word, and the next case's bit 3 moves up to bit 4.
    SCTargetInfo::PixelInputWord pull;
    pull.modes = 0x40;
    SCTargetInfo::PixelInputWord linearSample;
    linearSample.modes = 0x8;
    // The highest position component lands in bit 11 and the front face in bit 12: 0x800 | 0x1000
    // = 0x1800.
    SCTargetInfo::PixelInputWord positionW;
    positionW.positionComponents = 0x8;
    positionW.frontFace = true;
    // Entry i takes the four bits from 4 * i: 3 stays in place, 15 becomes 0xF0 and the last 1
    // becomes 1 << 28, together 0x100000F3. The zeros between them prove that empty entries still
    // keep their place.
    const uint32_t masks[8] = {3, 15, 0, 0, 0, 0, 0, 1};
    // Expected as 0xFF9F8B, which adds up from scratch in bit 0, the count 5 << 1 = 0xA, the four
    // group flags in bits 7-10 (0x780), the thread id components 3 << 11 = 0x1800 and the granules
    // 0x1FF << 15 = 0xFF8000. The granules use their full nine bits, so a field cut one bit short
    // would show.
    SCTargetInfo::ComputeProgramWord everything;
    everything.groupIdX = everything.groupIdY = everything.groupIdZ = everything.groupSize = true;
    everything.threadIdComponents = 3;
    everything.scratch = true;
    everything.userDataCount = 5;
    everything.granules = 0x1FF;
    const Case cases[] = {
        {"input address, everything", SCTargetInfo::PackPixelInputControl(all), 0x7FFF},
        {"input address, pull model in bit 3", SCTargetInfo::PackPixelInputControl(pull), 0x8},
        {"input address, linear sample in bit 4", SCTargetInfo::PackPixelInputControl(linearSample), 0x10},
        {"input address, position w and front face", SCTargetInfo::PackPixelInputControl(positionW), 0x1800},
        // No second count: the first one in bits 7-13, one more in bits 0-5.
        {"word B, second count -1", SCTargetInfo::PackProgramWordB(false, true, -1, 63), 63u << 7},
        {"word B, one count, flag", SCTargetInfo::PackProgramWordB(true, false, 5, 70), 64 | 6},
        {"word B, two counts", SCTargetInfo::PackProgramWordB(false, true, 3, 10), 10 | 3 << 7},
        {"word D, eight nibbles", SCTargetInfo::PackProgramWordD(masks), 0x100000F3},
        {"compute word, every field", SCTargetInfo::PackProgramWordCompute(everything), 0xFF9F8B},
        {"mode flags of 0", SCTargetInfo::ModeFlagsFor(0), 0},
        {"mode flags of 1", SCTargetInfo::ModeFlagsFor(1), 0x4},
        {"mode flags of 3", SCTargetInfo::ModeFlagsFor(3), 0x444},
        {"mode flags of 7", SCTargetInfo::ModeFlagsFor(7), 0x4444},
    };
    // The words were already computed through static functions while the table was built, so this
    // test needs neither a compiler nor a target description.
    for (const Case& c : cases) EXPECT_EQ(c.word, c.expected) << c.what;
}

// The offset rows come in pairs around a limit. A scalar offset of 1023 fits everywhere, 1024 from
// family 4 on, and 0x100000 nowhere; -1 fits on family 7 alone. For FitsMemoryOffsetA, family 1
// refuses even 0, while 4095 is accepted on family 7 and 4096 on none. Moving a limit by one
// therefore changes a cell.
TEST(TargetInfos, AnswersOfEveryGeneration) {
    // Several cells are composed values. MemoryFormat folds three numbers into decimal digits, so
    // 42704 reads as 4, 27, 4. The pixel word 907 is 1 + (5 << 1) + (1 << 7) + (3 << 8). In the
    // compare rows -1 means no opcode, and the step between families 3 and 4 is not one fixed
    // shift: 1 becomes 65 and 149 becomes 213, but 136 becomes 16 and 11 stays 11. A new compare
    // needs its number looked up for both groups.
    const Row rows[] = {
        {"FixedValueA", [](const SCTargetInfo& t) { return t.FixedValueA(); }, {4, 4, 4, 4, 4, 4, 4}},
        {"LocalDataShareSize",
         [](const SCTargetInfo& t) { return t.LocalDataShareSize(); },
         {0x8000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000}},
        {"ScalarRegisterFileSize",
         [](const SCTargetInfo& t) { return t.ScalarRegisterFileSize(); },
         {512, 512, 512, 800, 800, 800, 800}},
        {"ExecRegisterCode", [](const SCTargetInfo& t) { return t.ExecRegisterCode(); }, {126, 126, 126, 126, 126, 126, 126}},
        {"SccRegisterCode", [](const SCTargetInfo& t) { return t.SccRegisterCode(); }, {253, 253, 253, 253, 253, 253, 253}},
        {"VccRegisterCode", [](const SCTargetInfo& t) { return t.VccRegisterCode(); }, {106, 106, 106, 106, 106, 106, 106}},
        {"M0RegisterCode", [](const SCTargetInfo& t) { return t.M0RegisterCode(); }, {124, 124, 124, 124, 124, 124, 124}},
        {"ExecHiRegisterCode", [](const SCTargetInfo& t) { return t.ExecHiRegisterCode(); }, {127, 127, 127, 127, 127, 127, 127}},
        {"SharedBaseRegisterCode", [](const SCTargetInfo& t) { return t.SharedBaseRegisterCode(); }, {0, 0, 0, 0, 0, 0, 235}},
        // Lostram and Ardo31 descriptors count a typed buffer's bytes.
        {"BufferInfoNeedsStride", [](const SCTargetInfo& t) { return t.BufferInfoNeedsStride() ? 1u : 0u; }, {0, 0, 0, 1, 0, 1, 0}},
        {"SharedLimitRegisterCode", [](const SCTargetInfo& t) { return t.SharedLimitRegisterCode(); }, {0, 0, 0, 0, 0, 0, 236}},
        {"PrivateBaseRegisterCode", [](const SCTargetInfo& t) { return t.PrivateBaseRegisterCode(); }, {0, 0, 0, 0, 0, 0, 237}},
        {"PrivateLimitRegisterCode", [](const SCTargetInfo& t) { return t.PrivateLimitRegisterCode(); }, {0, 0, 0, 0, 0, 0, 238}},
        {"TranslationConstantD", [](const SCTargetInfo& t) { return t.TranslationConstantD(); }, {6, 6, 6, 6, 6, 6, 6}},
        {"AddressableScalarRegisters", [](const SCTargetInfo& t) { return t.AddressableScalarRegisters(); }, {104, 104, 104, 104, 104, 104, 104}},
        {"ModeReadFieldOffset", [](const SCTargetInfo& t) { return t.ModeReadFieldOffset(); }, {29, 29, 29, 29, 29, 29, 29}},
        {"FixedValueB", [](const SCTargetInfo& t) { return t.FixedValueB(); }, {5, 5, 5, 5, 5, 5, 4}},
        {"FixedValueC", [](const SCTargetInfo& t) { return t.FixedValueC(); }, {13, 13, 13, 13, 13, 13, 0}},
        {"LdsSizeShiftB", [](const SCTargetInfo& t) { return t.LdsSizeShiftB(); }, {0, 20, 20, 20, 20, 20, 20}},
        {"LdsGranuleShift", [](const SCTargetInfo& t) { return t.LdsGranuleShift(); }, {8, 9, 9, 9, 9, 9, 9}},
        {"ExtraScalarRegisterCount", [](const SCTargetInfo& t) { return t.ExtraScalarRegisterCount(false); }, {4, 4, 4, 6, 6, 6, 6}},
        {"ExtraScalarRegisterCount(flag)", [](const SCTargetInfo& t) { return t.ExtraScalarRegisterCount(true); }, {8, 8, 8, 10, 10, 6, 6}},
        {"FractNeedsClamp", [](const SCTargetInfo& t) { return t.FractNeedsClamp() ? 1 : 0; }, {1, 0, 0, 0, 0, 0, 0}},
        {"PrefersFloorFract", [](const SCTargetInfo& t) { return t.PrefersFloorFract() ? 1 : 0; }, {0, 1, 0, 0, 0, 0, 0}},
        {"FeatureMaskA(0x400)", [](const SCTargetInfo& t) { return t.FeatureMaskA(0x400); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FeatureMaskB(2)", [](const SCTargetInfo& t) { return t.FeatureMaskB(2); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureMaskB(4)", [](const SCTargetInfo& t) { return t.FeatureMaskB(4); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FeatureMaskC(4)", [](const SCTargetInfo& t) { return t.FeatureMaskC(4); }, {0, 0, 0, 1, 1, 1, 1}},
        {"NeedsM0LdsLimit", [](const SCTargetInfo& t) { return t.NeedsM0LdsLimit(); }, {1, 1, 1, 1, 1, 1, 0}},
        {"MemoryOffsetMin", [](const SCTargetInfo& t) { return t.MemoryOffsetMin(); }, {0, 0, 0, 0, 0, 0, -4096}},
        // Limits at their exact edges.
        {"FitsMemoryOffsetA(0)", [](const SCTargetInfo& t) { return t.FitsMemoryOffsetA(0); }, {0, 1, 1, 1, 1, 1, 1}},
        {"FitsMemoryOffsetA(4095)", [](const SCTargetInfo& t) { return t.FitsMemoryOffsetA(4095); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FitsMemoryOffsetA(4096)", [](const SCTargetInfo& t) { return t.FitsMemoryOffsetA(4096); }, {0, 0, 0, 0, 0, 0, 0}},
        {"FitsSignedMemoryOffset(-4096)", [](const SCTargetInfo& t) { return t.FitsSignedMemoryOffset(-4096); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FitsSignedMemoryOffset(-4097)", [](const SCTargetInfo& t) { return t.FitsSignedMemoryOffset(-4097); }, {0, 0, 0, 0, 0, 0, 0}},
        {"FitsScalarMemoryOffset(1023)", [](const SCTargetInfo& t) { return t.FitsScalarMemoryOffset(1023); }, {1, 1, 1, 1, 1, 1, 1}},
        {"FitsScalarMemoryOffset(1024)", [](const SCTargetInfo& t) { return t.FitsScalarMemoryOffset(1024); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FitsScalarMemoryOffset(0xFFFFF)", [](const SCTargetInfo& t) { return t.FitsScalarMemoryOffset(0xFFFFF); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FitsScalarMemoryOffset(0x100000)", [](const SCTargetInfo& t) { return t.FitsScalarMemoryOffset(0x100000); }, {0, 0, 0, 0, 0, 0, 0}},
        {"FitsScalarMemoryOffset(-1)", [](const SCTargetInfo& t) { return t.FitsScalarMemoryOffset(-1); }, {0, 0, 0, 0, 0, 0, 1}},
        {"ReservedUserDataRegisters(pixel)",
         [](const SCTargetInfo& t) { return t.ReservedUserDataRegisters(1, 5); },
         {8, 8, 8, 8, 8, 8, 4}},
        {"ReservedUserDataRegisters(local vertex)",
         [](const SCTargetInfo& t) { return t.ReservedUserDataRegisters(0, 0); },
         {4, 4, 4, 4, 4, 4, 6}},
        {"ReservedUserDataRegisters(export domain)",
         [](const SCTargetInfo& t) { return t.ReservedUserDataRegisters(5, 7); },
         {4, 4, 4, 4, 4, 4, 9}},
        {"ModeHighFieldOffset", [](const SCTargetInfo& t) { return t.ModeHighFieldOffset(); }, {0, 0, 0, 0, 0, 0, 23}},
        {"MemoryFormat", [](const SCTargetInfo& t) { uint32_t f[3]; t.GetMemoryFormatTriple(f); return f[0] * 10000 + f[1] * 100 + f[2]; }, {42704, 42704, 42704, 42704, 42704, 42704, 60004}},
        // Compares: (601, 5) is v_cmp_lt_f32; (604, 7) has no integer form;
        // a class compare whatever the condition; condition 13 names none.
        {"HardwareCompareOpcode(601, 5)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(601, 5); }, {1, 1, 1, 65, 65, 65, 65}},
        {"HardwareCompareOpcode(604, 7)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(604, 7); }, {-1, -1, -1, -1, -1, -1, -1}},
        {"HardwareCompareOpcode(598, 3)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(598, 3); }, {136, 136, 136, 16, 16, 16, 16}},
        {"HardwareCompareOpcode(586, 1)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(586, 1); }, {152, 152, 152, 17, 17, 17, 17}},
        {"HardwareCompareOpcode(600, 1)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(600, 1); }, {-1, -1, -1, 34, 34, 34, 34}},
        {"HardwareCompareOpcode(592, 2)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(592, 2); }, {149, 149, 149, 213, 213, 213, 213}},
        {"HardwareCompareOpcode(388, 2)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(388, 2); }, {-1, -1, -1, 19, 19, 19, 19}},
        {"HardwareCompareOpcode(386, 6)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(386, 6); }, {11, 11, 11, 11, 11, 11, 11}},
        {"HardwareCompareOpcode(601, 12)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(601, 12); }, {10, 10, 10, 74, 74, 74, 74}},
        {"HardwareCompareOpcode(601, 13)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(601, 13); }, {-1, -1, -1, -1, -1, -1, -1}},
        {"HardwareCompareOpcode(601, 0)", [](const SCTargetInfo& t) { return t.HardwareCompareOpcode(601, 0); }, {-1, -1, -1, -1, -1, -1, -1}},
        {"CompareRecord(1).swapped", [](const SCTargetInfo& t) { return t.GetCompareRecord(1).swapped; }, {4, 4, 4, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        {"CompareRecord(65).swapped", [](const SCTargetInfo& t) { return t.GetCompareRecord(65).swapped; }, {0xFFFF, 0xFFFF, 0xFFFF, 68, 68, 68, 68}},
        {"CompareRecord(0x9B).swapped", [](const SCTargetInfo& t) { return t.GetCompareRecord(0x9B).swapped; }, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
        // Program register words. A user-data count of 40: bits 1-5 take 8,
        // the newest generation also bit 28.
        {"PackProgramWordPs(count 40)", [](const SCTargetInfo& t) { return t.PackProgramWordPs(false, 0, 40, 0, false); }, {16, 16, 16, 16, 16, 16, 0x10000010}},
        {"PackProgramWordPs(scratch, flag, 5, 3 granules, extra inputs)", [](const SCTargetInfo& t) { return t.PackProgramWordPs(true, 1, 5, 3, true); }, {907, 907, 907, 907, 907, 907, 907 | 3 << 25}},
        // The vertex resource word: without stream output the flag takes bit
        // 12 alone; with it the buffers take bits 8-11 and the flag is not
        // looked at; the user-data count's sixth bit on the newest only.
        {"PackProgramWordVs(flag, no stream output)", [](const SCTargetInfo& t) { return VertexWord(t, false, true, 0, 0); }, {0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000}},
        {"PackProgramWordVs(stream output, buffers 0xF)", [](const SCTargetInfo& t) { return VertexWord(t, true, true, 0xF, 0); }, {0x1F00, 0x1F00, 0x1F00, 0x1F00, 0x1F00, 0x1F00, 0x1F00}},
        {"PackProgramWordVs(count 40, late graph flag)", [](const SCTargetInfo& t) { return VertexWord(t, false, false, 0, 40); }, {16, 16, 16, 16, 16, 16, 16 | 1 << 22 | 1 << 28}},
        // The hull resource word: the two flags before the newest
        // generation, the count's sixth bit on it.
        {"PackProgramWordSimple(scratch, 40, both flags)", [](const SCTargetInfo& t) { return t.PackProgramWordSimple(true, 40, true, true); }, {401, 401, 401, 401, 401, 401, 17 | 1 << 28}},
        // Early depth with an output flag: ordering code 1 and bit 10; primitive
        // ordering (bit 16) only on the newest generation.
        {"PackPixelOutputWord(flag A, output flag)", [](const SCTargetInfo& t) { return PixelOutput(t, false, false, true, true, false, 0); }, {0x1410, 0x1410, 0x1410, 0x1410, 0x1410, 0x1410, 0x11410}},
        {"PackPixelOutputWord(depth, mode 2, ordered)", [](const SCTargetInfo& t) { return PixelOutput(t, true, false, false, false, false, 2); }, {0x4011, 0x4011, 0x4011, 0x4011, 0x4011, 0x4011, 0x14011}},
        {"PackPixelOutputWord(mask, late re-test)", [](const SCTargetInfo& t) { return PixelOutput(t, false, true, false, false, true, 0); }, {0x930, 0x930, 0x930, 0x930, 0x930, 0x930, 0x10930}},
    };
    // Besides the cells, this call checks that families 0 and 8 yield no description.
    ExpectRows(rows);
}

// The yes/no facts and the hazard distances, every one of them: a fact
// answered by the wrong generation of the chain shows as one cell here.
TEST(TargetInfos, FeatureFlagsAndHazardDistancesOfEveryGeneration) {
    // The flags do not simply accumulate from one family to the next. O holds on 3 and 5 but not
    // on 4 or 6, R on 2 and 3, U on 4 to 6, and AM on 2 to 6. A comparison such as "family at
    // least n" cannot express these, and a newer family must not be assumed to inherit its
    // predecessor's answer. The rows that are equal in all columns matter too: they catch an
    // answer changed for one family by accident.
    const Row rows[] = {
        {"FeatureFlagA", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureA); }, {0, 1, 1, 1, 1, 1, 1}},
        {"FeatureFlagB", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureB); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FeatureFlagC", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureC); }, {1, 1, 1, 1, 1, 1, 0}},
        {"FeatureFlagD", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureD); }, {1, 0, 0, 0, 0, 0, 0}},
        {"FeatureFlagE", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureE); }, {0, 1, 1, 1, 1, 1, 1}},
        {"FeatureFlagF", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureF); }, {1, 1, 1, 0, 0, 0, 0}},
        {"FeatureFlagG", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureG); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FeatureFlagH", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureH); }, {0, 0, 0, 0, 0, 1, 1}},
        {"FeatureFlagI", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureI); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FeatureFlagJ", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureJ); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FeatureFlagK", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureK); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagL", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureL); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagM", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureM); }, {0, 1, 1, 1, 1, 1, 1}},
        {"FeatureFlagN", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureN); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FeatureFlagO", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureO); }, {0, 0, 1, 0, 1, 0, 0}},
        {"FeatureFlagP", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureP); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagQ", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureQ); }, {1, 0, 0, 0, 0, 0, 0}},
        {"FeatureFlagR", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureR); }, {0, 1, 1, 0, 0, 0, 0}},
        {"FeatureFlagS", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureS); }, {1, 0, 0, 0, 0, 0, 0}},
        {"FeatureFlagU", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureU); }, {0, 0, 0, 1, 1, 1, 0}},
        {"FeatureFlagV", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureV); }, {1, 1, 1, 1, 1, 1, 0}},
        {"FeatureFlagW", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureW); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FeatureFlagX", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureX); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagY", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureY); }, {1, 1, 1, 0, 0, 0, 0}},
        {"FeatureFlagZ", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureZ); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagAA", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAA); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagAB", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAB); }, {1, 1, 1, 1, 1, 1, 1}},
        {"FeatureFlagAC", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAC); }, {1, 1, 1, 1, 1, 1, 1}},
        {"FeatureFlagAD", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAD); }, {0, 0, 0, 0, 0, 0, 0}},
        {"FeatureFlagAE", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAE); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagAF", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAF); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagAG", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAG); }, {0, 0, 0, 0, 0, 0, 0}},
        {"FeatureFlagAH", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAH); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagAI", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAI); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagAK", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAK); }, {0, 0, 0, 0, 0, 0, 1}},
        {"FeatureFlagAL", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAL); }, {0, 0, 0, 0, 0, 0, 0}},
        {"FeatureFlagAM", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAM); }, {0, 1, 1, 1, 1, 1, 0}},
        {"FeatureFlagAN", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAN); }, {0, 0, 0, 0, 0, 0, 0}},
        {"FeatureFlagAO", [](const SCTargetInfo& t) { return Flag(t, F::kFeatureAO); }, {0, 0, 0, 1, 1, 1, 1}},
        {"FeatureFlagAP(1, 1)",
         [](const SCTargetInfo& t) { return t.FeatureFlagAP(1, 1) ? 1 : 0; },
         {0, 0, 0, 0, 0, 0, 0}},
        {"HazardWaitA", [](const SCTargetInfo& t) { return t.HazardWait('A'); }, {12, 8, 8, 8, 8, 8, 8}},
        {"HazardWaitB", [](const SCTargetInfo& t) { return t.HazardWait('B'); }, {8, 0, 0, 0, 0, 0, 0}},
        {"HazardWaitC", [](const SCTargetInfo& t) { return t.HazardWait('C'); }, {20, 20, 20, 20, 20, 20, 20}},
        {"HazardWaitD", [](const SCTargetInfo& t) { return t.HazardWait('D'); }, {0, 0, 0, 8, 8, 8, 8}},
        {"HazardWaitE", [](const SCTargetInfo& t) { return t.HazardWait('E'); }, {0, 0, 0, 20, 20, 20, 20}},
        {"HazardWaitF", [](const SCTargetInfo& t) { return t.HazardWait('F'); }, {0, 4, 4, 8, 8, 8, 8}},
        {"HazardWaitG", [](const SCTargetInfo& t) { return t.HazardWait('G'); }, {0, 0, 0, 20, 20, 20, 20}},
        {"HazardWaitH", [](const SCTargetInfo& t) { return t.HazardWait('H'); }, {0, 4, 4, 4, 4, 4, 4}},
        {"HazardWaitI", [](const SCTargetInfo& t) { return t.HazardWait('I'); }, {0, 0, 0, 0, 0, 0, 1}},
        {"HazardWaitJ", [](const SCTargetInfo& t) { return t.HazardWait('J'); }, {0, 0, 0, 0, 0, 0, 4}},
        // A letter outside A-J is no hazard.
        {"HazardWait(K)", [](const SCTargetInfo& t) { return t.HazardWait('K'); }, {0, 0, 0, 0, 0, 0, 0}},
    };
    ExpectRows(rows);
}

// The fixed answers and the small per-generation constants of the
// register allocator, the ordered pixel section and the merged stages.
TEST(TargetInfos, FixedAnswersAndMergedStageConstantsOfEveryGeneration) {
    // The merged-stage constants carry real values on family 7, and the older families answer with
    // a filler. That filler is not uniform: A, B and C give 0, but D gives 0xFFFF, so a caller
    // cannot test all four for absence in the same way. The spill level is the one row here with
    // three different values, changing at family 4 and again at family 7.
    const Row rows[] = {
        {"FixedValueI",
         [](const SCTargetInfo& t) { return t.FixedValueI(); },
         {1024, 1024, 1024, 1024, 1024, 1024, 1024}},
        {"FixedValueJ", [](const SCTargetInfo& t) { return t.FixedValueJ(); }, {1, 1, 1, 1, 1, 1, 1}},
        {"FixedValueK", [](const SCTargetInfo& t) { return t.FixedValueK(); }, {0, 0, 0, 0, 0, 0, 0}},
        {"FixedValueL", [](const SCTargetInfo& t) { return t.FixedValueL(); }, {4, 4, 4, 4, 4, 4, 4}},
        {"FixedValueM", [](const SCTargetInfo& t) { return t.FixedValueM(); }, {4, 4, 4, 4, 4, 4, 4}},
        {"FixedValueN", [](const SCTargetInfo& t) { return t.FixedValueN(); }, {16, 16, 16, 16, 16, 16, 16}},
        {"FixedValueO", [](const SCTargetInfo& t) { return t.FixedValueO(); }, {32, 32, 32, 32, 32, 32, 32}},
        {"MaxWavesPerSimd", [](const SCTargetInfo& t) { return t.MaxWavesPerSimd(); }, {10, 10, 10, 10, 10, 10, 10}},
        {"AddressableVectorRegistersB",
         [](const SCTargetInfo& t) { return t.AddressableVectorRegistersB(); },
         {256, 256, 256, 256, 256, 256, 256}},
        {"SpillStrategyLevel", [](const SCTargetInfo& t) { return t.SpillStrategyLevel(); }, {0, 0, 0, 1, 1, 1, 2}},
        {"PopsExitingWaveIdCode",
         [](const SCTargetInfo& t) { return t.PopsExitingWaveIdCode(); },
         {0, 0, 0, 0, 0, 0, 239}},
        {"MergedStageConstantA", [](const SCTargetInfo& t) { return t.MergedStageConstantA(); }, {0, 0, 0, 0, 0, 0, 2}},
        {"MergedStageConstantB",
         [](const SCTargetInfo& t) { return t.MergedStageConstantB(); },
         {0, 0, 0, 0, 0, 0, 24}},
        {"MergedStageConstantC", [](const SCTargetInfo& t) { return t.MergedStageConstantC(); }, {0, 0, 0, 0, 0, 0, 1}},
        {"MergedStageConstantD",
         [](const SCTargetInfo& t) { return t.MergedStageConstantD(); },
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 3}},
    };
    ExpectRows(rows);
}

// Every generation's entry interface. A system-value field reads as
// input x 10000 + bit offset x 100 + width, -1 where the stage has none.
int64_t Field(SCTargetInfo::InputField f) {
    // A negative input marks an absent field; returning early keeps its offset and width out of
    // the number.
    if (f.input < 0) return -1;
    // The parts stay readable as long as offset and width are below 100. 21604 is input 2, offset
    // 16, width 4; 10805 is input 1, offset 8, width 5. Leading zeros vanish for input 0, so 1616
    // means offset 16, width 16, and a plain 32 is a whole dword at offset 0.
    return int64_t{f.input} * 10000 + int64_t{f.offset} * 100 + int64_t{f.width};
}

// Looks up one system value for a stage whose user data is not split. The last argument defaults
// to 0; one row passes 1, and on family 7 that moves kind 6 of a vertex stage run as export from
// input 8 to input 6.
int64_t Slot(const SCTargetInfo& t, uint32_t kind, uint32_t stage, uint32_t hw, uint32_t paramC = 0) {
    return Field(t.SystemValueInputSlot(kind, {stage, hw, false, paramC}));
}

// An entry stage is written as two numbers. The first is the shader stage: 0 vertex, 1 pixel, 2
// geometry, 3 compute, 4 hull, 5 domain. The second is the hardware stage it runs as: 0 local, 1
// hull, 2 export, 3 geometry, 4 vertex, 5 pixel, 6 compute, 7 culling export. So {5, 7} is a
// domain shader run as the culling export stage.
TEST(TargetInfos, EntryInterfaceOfEveryGeneration) {
    using E = SCTargetInfo::EntryStage;
    // Both numbers matter for a slot. On family 7, kind 3 of a vertex shader is input 2 as local
    // stage but input 5 as export stage, while the older families give input 0 for both. For entry
    // flag 9 the arguments are bit 9 alone (0x200) and all bits below it (0x1FF): family 1 answers
    // no to both, families 2 to 6 follow the bit, and family 7 answers yes to both.
    const Row rows[] = {
        {"vertex id, vertex stage",
         [](const SCTargetInfo& t) { return Slot(t, 0, 0, 4); },
         {20032, 20032, 20032, 20032, 20032, 20032, 20032}},
        {"vertex id, domain as export",
         [](const SCTargetInfo& t) { return Slot(t, 18, 5, 2); },
         {30032, 30032, 30032, 30032, 30032, 30032, 80032}},
        {"vertex id, domain as vertex",
         [](const SCTargetInfo& t) { return Slot(t, 0, 5, 4); },
         {30032, 30032, 30032, 30032, 30032, 30032, 30032}},
        {"vertex id, hull", [](const SCTargetInfo& t) { return Slot(t, 0, 4, 1); }, {32, 32, 32, 32, 32, 32, 32}},
        {"vertex id, pixel", [](const SCTargetInfo& t) { return Slot(t, 0, 1, 5); }, {-1, -1, -1, -1, -1, -1, -1}},
        {"kind 1, hull",
         [](const SCTargetInfo& t) { return Slot(t, 1, 4, 1); },
         {10008, 10008, 10008, 10008, 10008, 10008, 10008}},
        {"kind 1, domain as export",
         [](const SCTargetInfo& t) { return Slot(t, 1, 5, 7); },
         {20032, 20032, 20032, 20032, 20032, 20032, 70032}},
        {"kind 2, hull",
         [](const SCTargetInfo& t) { return Slot(t, 2, 4, 1); },
         {10805, 10805, 10805, 10805, 10805, 10805, 10805}},
        {"kind 3, vertex as local",
         [](const SCTargetInfo& t) { return Slot(t, 3, 0, 0); },
         {32, 32, 32, 32, 32, 32, 20032}},
        {"kind 3, vertex as export",
         [](const SCTargetInfo& t) { return Slot(t, 3, 0, 2); },
         {32, 32, 32, 32, 32, 32, 50032}},
        {"kind 4, vertex as local",
         [](const SCTargetInfo& t) { return Slot(t, 4, 0, 0); },
         {10032, 10032, 10032, 10032, 10032, 10032, 30032}},
        {"kind 6, vertex as export",
         [](const SCTargetInfo& t) { return Slot(t, 6, 0, 7); },
         {30032, 30032, 30032, 30032, 30032, 30032, 80032}},
        {"kind 6, vertex as export with parameter C",
         [](const SCTargetInfo& t) { return Slot(t, 6, 0, 7, 1); },
         {30032, 30032, 30032, 30032, 30032, 30032, 60032}},
        {"kind 7, vertex stage",
         [](const SCTargetInfo& t) { return Slot(t, 7, 0, 4); },
         {-1, -1, -1, -1, -1, -1, 10032}},
        {"kind 7, vertex as local",
         [](const SCTargetInfo& t) { return Slot(t, 7, 0, 0); },
         {-1, -1, -1, -1, -1, -1, -1}},
        {"kind 8, vertex as export",
         [](const SCTargetInfo& t) { return Slot(t, 8, 0, 2); },
         {-1, -1, -1, -1, -1, -1, 70032}},
        {"kind 10, geometry",
         [](const SCTargetInfo& t) { return Slot(t, 10, 2, 3); },
         {10032, 10032, 10032, 10032, 10032, 10032, 1616}},
        {"kind 13, geometry",
         [](const SCTargetInfo& t) { return Slot(t, 13, 2, 3); },
         {50032, 50032, 50032, 50032, 50032, 50032, 40016}},
        {"kind 15, geometry",
         [](const SCTargetInfo& t) { return Slot(t, 15, 2, 3); },
         {70032, 70032, 70032, 70032, 70032, 70032, 30032}},
        {"kind 15, domain", [](const SCTargetInfo& t) { return Slot(t, 15, 5, 4); }, {32, 32, 32, 32, 32, 32, 32}},
        {"kind 15, hull", [](const SCTargetInfo& t) { return Slot(t, 15, 4, 1); }, {-1, -1, -1, -1, -1, -1, -1}},
        {"kind 17, domain as export",
         [](const SCTargetInfo& t) { return Slot(t, 17, 5, 7); },
         {10032, 10032, 10032, 10032, 10032, 10032, 60032}},
        {"kind 5, vertex", [](const SCTargetInfo& t) { return Slot(t, 5, 0, 4); }, {-1, -1, -1, -1, -1, -1, -1}},
        {"second table, kind 17",
         [](const SCTargetInfo& t) { return Field(t.SystemValueInputSlotB(17)); },
         {20032, 20032, 20032, 20032, 20032, 20032, 20011}},
        {"second table, kind 18",
         [](const SCTargetInfo& t) { return Field(t.SystemValueInputSlotB(18)); },
         {30032, 30032, 30032, 30032, 30032, 30032, 21604}},
        {"second table, kind 27",
         [](const SCTargetInfo& t) { return Field(t.SystemValueInputSlotB(27)); },
         {-1, -1, -1, -1, -1, -1, 20032}},
        {"second table, kind 26",
         [](const SCTargetInfo& t) { return Field(t.SystemValueInputSlotB(26)); },
         {-1, -1, -1, -1, -1, -1, 30032}},
        {"merged input offset, geometry, split",
         [](const SCTargetInfo& t) {
             // Splitting the user data moves the offset of a merged geometry stage from 8 to 24 on
             // family 7; the next row has the same stage unsplit.
             return t.MergedStageInputOffset(E{2, 3, true, 0});
         },
         {0, 0, 0, 0, 0, 0, 24}},
        {"merged input offset, geometry",
         [](const SCTargetInfo& t) {
             return t.MergedStageInputOffset(E{2, 3, false, 0});
         },
         {0, 0, 0, 0, 0, 0, 8}},
        {"merged input offset, domain as export, split",
         [](const SCTargetInfo& t) {
             // The split flag is set here as well, yet the offset stays 8: an export stage does
             // not take the larger offset that geometry does.
             return t.MergedStageInputOffset(E{5, 7, true, 0});
         },
         {0, 0, 0, 0, 0, 0, 8}},
        {"merged input offset, vertex stage",
         [](const SCTargetInfo& t) {
             // A vertex shader run as the vertex stage is not part of a merged program, so its
             // offset is 0 on family 7 too, even with the split flag set.
             return t.MergedStageInputOffset(E{0, 4, true, 0});
         },
         {0, 0, 0, 0, 0, 0, 0}},
        {"entry register floor, hull",
         [](const SCTargetInfo& t) {
             // The floor of 5 passed in comes back unchanged on families 1 to 6; family 7 drops it
             // to 0 for a hull stage.
             return t.EntryRegisterFloor(5, E{4, 1, false, 0});
         },
         {5, 5, 5, 5, 5, 5, 0}},
        {"entry register floor, vertex stage",
         [](const SCTargetInfo& t) {
             // The counterpart to the hull row: outside the merged stages family 7 keeps the given
             // floor as well.
             return t.EntryRegisterFloor(5, E{0, 4, false, 0});
         },
         {5, 5, 5, 5, 5, 5, 5}},
        {"entry flag 9 set",
         [](const SCTargetInfo& t) { return t.UsesEntryFlag9(0x200) ? 1 : 0; },
         {0, 1, 1, 1, 1, 1, 1}},
        {"entry flag 9 clear",
         [](const SCTargetInfo& t) { return t.UsesEntryFlag9(0x1FF) ? 1 : 0; },
         {0, 0, 0, 0, 0, 0, 1}},
        {"vertex or pixel stage, domain",
         [](const SCTargetInfo& t) { return t.IsVertexOrPixelStage(5) ? 1 : 0; },
         {0, 0, 0, 0, 0, 0, 1}},
        {"vertex or pixel stage, compute",
         [](const SCTargetInfo& t) { return t.IsVertexOrPixelStage(3) ? 1 : 0; },
         {0, 0, 0, 0, 0, 0, 0}},
        {"local or export stage, 7",
         [](const SCTargetInfo& t) { return t.IsLocalOrExportStage(7) ? 1 : 0; },
         {0, 0, 0, 0, 0, 0, 1}},
        {"local or export stage, 4",
         [](const SCTargetInfo& t) { return t.IsLocalOrExportStage(4) ? 1 : 0; },
         {0, 0, 0, 0, 0, 0, 0}},
        {"split user data here, export",
         [](const SCTargetInfo& t) {
             // The answer depends on the hardware stage and not on the split flag alone: export
             // stage 2 says yes on family 7, while the next row's stage 7 says no with the same
             // flag.
             return t.SplitUserDataHere(E{0, 2, true, 0}) ? 1 : 0;
         },
         {0, 0, 0, 0, 0, 0, 1}},
        {"split user data here, export as 7",
         [](const SCTargetInfo& t) { return t.SplitUserDataHere(E{0, 7, true, 0}) ? 1 : 0; },
         {0, 0, 0, 0, 0, 0, 0}},
        {"scratch byte load, checked when asked",
         [](const SCTargetInfo& t) { return t.ScratchLoadOpcode(1, true, t.ScratchBoundsChecked(true)); },
         {27, 27, 27, 27, 27, 27, 247}},
        {"scratch short load, checked when asked",
         [](const SCTargetInfo& t) { return t.ScratchLoadOpcode(2, false, t.ScratchBoundsChecked(true)); },
         {36, 36, 36, 36, 36, 36, 256}},
        {"scratch dword load, checked when asked",
         [](const SCTargetInfo& t) { return t.ScratchLoadOpcode(4, false, t.ScratchBoundsChecked(true)); },
         {10, 10, 10, 10, 10, 10, 243}},
        {"scratch byte load, unchecked",
         [](const SCTargetInfo& t) { return t.ScratchLoadOpcode(1, false, t.ScratchBoundsChecked(false)); },
         {33, 33, 33, 33, 33, 33, 33}},
        {"scratch byte store, checked when asked",
         [](const SCTargetInfo& t) { return t.ScratchStoreOpcode(1, t.ScratchBoundsChecked(true)); },
         {37, 37, 37, 37, 37, 37, 257}},
        {"scratch short store, checked when asked",
         [](const SCTargetInfo& t) { return t.ScratchStoreOpcode(2, t.ScratchBoundsChecked(true)); },
         {56, 56, 56, 56, 56, 56, 263}},
        {"scratch wide store, checked when asked",
         [](const SCTargetInfo& t) { return t.ScratchStoreOpcode(8, t.ScratchBoundsChecked(true)); },
         {39, 39, 39, 39, 39, 39, 259}},
        {"scratch short store, unchecked",
         [](const SCTargetInfo& t) { return t.ScratchStoreOpcode(2, t.ScratchBoundsChecked(false)); },
         {56, 56, 56, 56, 56, 56, 56}},
    };
    // This loop compares the cells as ExpectRows does, without the two out-of-range families. The
    // scratch rows feed one answer into another: ScratchBoundsChecked(true) decides which opcode
    // is chosen, so families 1 to 6 keep the plain opcodes even when checks are requested, and
    // family 7 switches, for example from 10 to 243 for a dword load.
    FakeClient client;
    Compiler* compiler = client.Create(14);
    Arena& arena = *compiler->EnsureArena(CompilerBase::kArenaMachineIR);
    for (uint32_t family = 1; family <= 7; ++family) {
        SCTargetInfo* target = CreateTargetInfo(arena, family);
        ASSERT_NE(target, nullptr);
        for (const Row& row : rows)
            EXPECT_EQ(row.answer(*target), row.byFamily[family - 1]) << row.operation << " family " << family;
    }
    DestroyCompiler(compiler);
}

// Where a stage's user data begins: s0, except on the newest generation for
// a half of a merged program (a vertex stage as local or export stage, a
// domain stage as export stage, geometry, hull), whose system scalars come
// first: s8, or s24 for geometry and hull when the user data is split.
TEST(TargetInfos, FirstUserDataRegisterOfEachStage) {
    using E = SCTargetInfo::EntryStage;
    const struct {
        const char* stage;
        E at;
        // One expected value is enough, since families 1 to 6 answer 0 for each of these stages.
        uint32_t newest;
    } rows[] = {
        {"pixel", E{1, 5, false, 0}, 0},
        {"compute", E{3, 6, false, 0}, 0},
        {"vertex as vertex stage", E{0, 4, false, 0}, 0},
        {"vertex as local stage", E{0, 0, false, 0}, 8},
        {"vertex as export stage", E{0, 2, true, 0}, 8},
        {"vertex as culling export stage", E{0, 7, false, 0}, 8},
        {"domain as vertex stage", E{5, 4, false, 0}, 0},
        {"domain as export stage", E{5, 2, false, 0}, 8},
        {"geometry", E{2, 3, false, 0}, 8},
        {"geometry, split user data", E{2, 3, true, 0}, 24},
        {"hull", E{4, 1, false, 0}, 8},
        {"hull, split user data", E{4, 1, true, 0}, 24},
    };
    FakeClient client;
    Compiler* compiler = client.Create(14);
    Arena& arena = *compiler->EnsureArena(CompilerBase::kArenaMachineIR);
    for (uint32_t family = 1; family <= 7; ++family) {
        SCTargetInfo* target = CreateTargetInfo(arena, family);
        ASSERT_NE(target, nullptr);
        // Asked before the loop because a stage, once set, stays in the description. Without a
        // stage even family 7 answers 0, so code that needs the merged offset must call
        // SetEntryStage first.
        EXPECT_EQ(target->FirstUserDataRegister(), 0u) << "before a stage is given, family " << family;
        for (const auto& row : rows) {
            // Each call replaces the stage left by the previous row. The domain shader as vertex
            // stage shows it: it must return to 0 directly after a row that gave 8.
            target->SetEntryStage(row.at);
            EXPECT_EQ(target->FirstUserDataRegister(), family == 7 ? row.newest : 0u)
                << row.stage << " family " << family;
        }
    }
    DestroyCompiler(compiler);
}

// The count comes from a static function, so it does not depend on the family. A count of 0 and
// the answer -1 are different results: kind 0 has a count, which is 0, while kinds 2 and 31 have
// none.
TEST(TargetInfos, SystemValueInputCounts) {
    const struct {
        uint32_t kind;
        // Doubles the count for kinds 7 and 8, from 1 to 2 in the pair of rows for kind 7. It does
        // not touch every kind: 18 stays at 1 with the flag set.
        bool twoDwordIds;
        int32_t count;
    } cases[] = {{0, false, 0}, {1, false, 1}, {17, false, 1}, {18, true, 1},  {26, false, 1}, {30, false, 1},
                 {7, false, 1}, {7, true, 2},  {8, true, 2},   {2, false, -1}, {31, true, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(SCTargetInfo::SystemValueInputCount(c.kind, c.twoDwordIds), c.count)
            << c.kind << " " << c.twoDwordIds;
}

// The records name their compares; the execution-mask form is 16 further.
TEST(TargetInfos, CompareRecordsNameTheirCompares) {
    FakeClient client;
    Compiler* compiler = client.Create(14);
    Arena& arena = *compiler->EnsureArena(CompilerBase::kArenaMachineIR);
    // One family from each side of the renumbering is enough here: families 1 to 3 share one set
    // of compare opcodes in the rows above, and families 4 to 7 the other.
    SCTargetInfo* oldest = CreateTargetInfo(arena, 1);
    SCTargetInfo* newest = CreateTargetInfo(arena, 7);
    EXPECT_STREQ(oldest->GetCompareRecord(1).mnemonic, "v_cmp_lt_f32");
    // Written as a sum to show the parts: offset 13 within a block of sixteen, plus 16 for the
    // execution-mask form.
    EXPECT_STREQ(oldest->GetCompareRecord(16 + 13).mnemonic, "v_cmpx_neq_f32");
    // The same compare as the oldest family's record 1, found 64 further on in the newest
    // numbering.
    EXPECT_STREQ(newest->GetCompareRecord(65).mnemonic, "v_cmp_lt_f32");
    EXPECT_STREQ(newest->GetCompareRecord(248 + 5).mnemonic, "v_cmpx_ne_u64");
    // Exchanging the operands of a not-equal compare changes nothing, so the record names itself.
    // The field holds a full record number and not an offset within its block.
    EXPECT_EQ(newest->GetCompareRecord(248 + 5).swapped, 248 + 5);
    // Here the exchange leads to another compare in the same block: record 41 points to 44.
    EXPECT_EQ(newest->GetCompareRecord(32 + 9).swapped, 32 + 12);
    // An unused number inside the table still returns a record, with a null name, so a caller must
    // test the name before printing it.
    EXPECT_EQ(newest->GetCompareRecord(160).mnemonic, nullptr);
    DestroyCompiler(compiler);
}

} // namespace
} // namespace sc
