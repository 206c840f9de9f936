/*
 * Checks when a candidate instruction counts as equal to a pattern instruction, and which
 * differences an SCPatternIgnore lets pass. The main test is driven by a table: a row finds an
 * opcode of the wanted class, changes one field of the candidate and names the ignore bit that
 * covers it. Pattern and candidate are created from the same opcode, so they start out equal and
 * the change is the only difference. Further tests cover fields that are not compared, source
 * counts, floating-point modes and the check for an equivalent opcode.
 */
#include "IRTestHarness.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCInstHsaMem.h"
#include "SCInstImage.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"
#include "SCOpcodeInfo.h"
#include "SCPatternIgnore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sc;

namespace {

// The first opcode whose instruction is of class T (and passes `also`).
template <class T> uint32_t FirstOpcode(IRTestHarness& h, const std::function<bool(const T&)>& also = nullptr) {
    // Searches upwards from opcode 0. The dynamic_cast also accepts derived classes, so asking for
    // a base such as SCInstVectorAlu gives the first opcode of one of its subclasses, and the
    // result may change when the opcode table does.
    for (uint32_t op = 0; op < SCOpcodeInfo::kOpcodeCount; ++op) {
        if (op == SCOpcodeInfo::kNoOpcode) continue;
        const T* inst = dynamic_cast<const T*>(SCInst::Create(h.compiler(), op));
        // An empty predicate converts to false, so without one the class alone decides.
        if (inst != nullptr && (!also || also(*inst))) return op;
    }
    // ADD_FAILURE marks the test as failed without leaving it, and a helper that returns a value
    // cannot use the fatal form; opcode 0 is returned just to let the caller go on.
    ADD_FAILURE() << "no opcode of the class";
    return 0;
}

// Selects which of the three ignore words a row's bit belongs to. The same number means different
// things in different words: bit 14 is offset1 of a data-share access among the fields, but the
// enable of channel 2 among the exports.
enum class Mask { Field, Export, Flag };

struct FieldCase {
    const char* field;
    // A function and not a number, because finding the opcode needs a harness, which exists only
    // once the test runs.
    std::function<uint32_t(IRTestHarness&)> opcode;
    // Has to move the field away from its value after creation; writing the same value again would
    // leave the two instructions equal, and the row would fail.
    std::function<void(SCInst&)> change;
    unsigned bit;
    Mask mask = Mask::Field;
};

template <class T> std::function<uint32_t(IRTestHarness&)> Of(std::function<bool(const T&)> also = nullptr) {
    // The predicate is captured by value, since the returned function is called long after the
    // parameter is gone.
    return [also](IRTestHarness& h) { return FirstOpcode<T>(h, also); };
}
template <class T> std::function<void(SCInst&)> Set(std::function<void(T&)> f) {
    // The cast is unchecked, so a row must take its opcode from Of with the same T or with a class
    // derived from it. The wrapper lets rows with different classes share one table type.
    return [f](SCInst& inst) { f(static_cast<T&>(inst)); };
}

// Builds the smallest ignore set for a row: one bit in one word, with the other two words left at
// their defaults.
SCPatternIgnore Ignoring(const FieldCase& c) {
    SCPatternIgnore ignore;
    // The shift must be done in 64 bits, as the table uses field bits up to 62.
    if (c.mask == Mask::Field) ignore.fields = 1ull << c.bit;
    if (c.mask == Mask::Export) ignore.exports = 1ull << c.bit;
    if (c.mask == Mask::Flag) ignore.flags = 1u << c.bit;
    return ignore;
}

// Every compared field of every class: a candidate that differs in it alone
// matches exactly when its ignore bit is set, and no other bit lets it.
TEST(PatternMatchTest, EachFieldDiffersOnlyUnderItsIgnoreBit) {
    using VA = SCInstVectorAlu;
    using DS = SCInstDataShare;
    using MB = SCInstMemBuf;
    using IM = SCInstImage;
    // Bits are shared between classes that cannot meet in one comparison: 41 covers atomicOp for
    // data-share, buffer, global and image accesses, and 7 is clamp for vector instructions but
    // clampLodForm for images. One field can also have two bits: offset0 is covered by 12 when the
    // access has one offset and by 13 when it has two. Some new values avoid the creation
    // defaults, such as 0 for offen, which starts at 1, and 4 for exportFormat, which starts at
    // 10.
    const FieldCase cases[] = {
        {"omod", Of<VA>(), Set<VA>([](VA& i) { i.omod = 1; }), 4},
        {"clamp", Of<VA>(), Set<VA>([](VA& i) { i.SetClamp(true); }), 7},
        {"precise", Of<VA>(), Set<VA>([](VA& i) { i.outputControl |= 2; }), 8},
        {"halfResultMode", Of<VA>(), Set<VA>([](VA& i) { i.halfResultMode = 1; }), 52},
        {"resultSignExtend", Of<VA>(), Set<VA>([](VA& i) { i.resultSignExtend = 1; }), 60},
        {"vector compareCondition", Of<SCInstVectorOpc>(),
         Set<SCInstVectorOpc>([](SCInstVectorOpc& i) { i.compareCondition = 3; }), 0},
        {"dppOpcode", Of<SCInstVectorAluDPP>(), Set<SCInstVectorAluDPP>([](auto& i) { i.dppOpcode = 1; }), 49},
        {"dppPattern", Of<SCInstVectorAluDPP>(), Set<SCInstVectorAluDPP>([](auto& i) { i.dppPattern = 1; }), 34},
        {"dppDirection", Of<SCInstVectorAluDPP>(), Set<SCInstVectorAluDPP>([](auto& i) { i.dppDirection = 1; }), 35},
        {"dppBoundKeep", Of<SCInstVectorAluDPP>(), Set<SCInstVectorAluDPP>([](auto& i) { i.dppBoundKeep = 1; }), 36},
        {"dppFlag", Of<SCInstVectorAluDPP>(), Set<SCInstVectorAluDPP>([](auto& i) { i.dppFlag = 1; }), 59},
        {"reduction waveOperation", Of<SCInstVectorWaveReduction>(),
         Set<SCInstVectorWaveReduction>([](auto& i) { i.waveOperation = 1; }), 56},
        {"scan waveOperation", Of<SCInstVectorWaveScan>(),
         Set<SCInstVectorWaveScan>([](auto& i) { i.waveOperation = 1; }), 56},
        {"inclusive", Of<SCInstVectorWaveScan>(), Set<SCInstVectorWaveScan>([](auto& i) { i.inclusive = 1; }), 57},
        {"interpHigh", Of<SCInstVectorInterp>(), Set<SCInstVectorInterp>([](auto& i) { i.interpHigh = 1; }), 37},
        {"mixSelect1", Of<SCInstVectorOp3Mix>(), Set<SCInstVectorOp3Mix>([](auto& i) { i.mixSelect1 = 1; }), 5},
        {"receiveLaneMode", Of<SCInstVectorOp3ReceiveLane>(),
         Set<SCInstVectorOp3ReceiveLane>([](auto& i) { i.receiveLaneMode = 1; }), 33},
        {"scalar fpRoundMode", Of<SCInstScalarOp2>(), Set<SCInstScalarOp2>([](auto& i) { i.fpRoundMode = 3; }), 6},
        {"scalar compareCondition", Of<SCInstScalarOpc>(),
         Set<SCInstScalarOpc>([](auto& i) { i.compareCondition = 3; }), 0},
        {"oppArgA", Of<SCInstScalarOppMisc>(), Set<SCInstScalarOppMisc>([](auto& i) { i.oppArgA = 1; }), 9},
        {"oppArgB", Of<SCInstScalarOppMisc>(), Set<SCInstScalarOppMisc>([](auto& i) { i.oppArgB = 1; }), 10},
        {"smemLoadFlag", Of<SCInstScalarMemLoad>(), Set<SCInstScalarMemLoad>([](auto& i) { i.smemLoadFlag = 1; }), 50},
        {"hsaArg0", Of<DS>(), Set<DS>([](DS& i) { i.hsaArg0 = 1; }), 47},
        {"hsaArg1", Of<MB>(), Set<MB>([](MB& i) { i.hsaArg1 = 1; }), 48},
        {"gds", Of<DS>(), Set<DS>([](DS& i) { i.gds = 1; }), 11},
        {"data-share atomicOp", Of<DS>(), Set<DS>([](DS& i) { i.atomicOp = 1; }), 41},
        {"offset0, one offset", Of<DS>([](const DS& i) { return !i.HasTwoOffsets(); }),
         Set<DS>([](DS& i) { i.offset0 = 4; }), 12},
        {"offset0, two offsets", Of<DS>([](const DS& i) { return i.HasTwoOffsets(); }),
         Set<DS>([](DS& i) { i.offset0 = 4; }), 13},
        {"offset1, two offsets", Of<DS>([](const DS& i) { return i.HasTwoOffsets(); }),
         Set<DS>([](DS& i) { i.offset1 = 4; }), 14},
        {"gwsOffset", Of<SCInstDataShareGlobalWaveSync>(),
         Set<SCInstDataShareGlobalWaveSync>([](auto& i) { i.gwsOffset = 1; }), 15},
        {"buffer atomicOp", Of<MB>(), Set<MB>([](MB& i) { i.atomicOp = 1; }), 41},
        {"buffer offset", Of<MB>(), Set<MB>([](MB& i) { i.offset = 4; }), 21},
        {"buffer glc", Of<MB>(), Set<MB>([](MB& i) { i.glc = 1; }), 16},
        {"buffer slc", Of<MB>(), Set<MB>([](MB& i) { i.slc = 1; }), 17},
        {"idxen", Of<MB>(), Set<MB>([](MB& i) { i.idxen = 1; }), 18},
        {"offen", Of<MB>(), Set<MB>([](MB& i) { i.offen = 0; }), 19},
        {"addr64", Of<MB>(), Set<MB>([](MB& i) { i.addr64 = 1; }), 20},
        {"buffer tfe", Of<MB>(), Set<MB>([](MB& i) { i.tfe = 1; }), 29},
        {"lds", Of<SCInstUbufLoad>(), Set<SCInstUbufLoad>([](auto& i) { i.lds = 1; }), 22},
        {"dataFormat", Of<SCInstTbuf>(), Set<SCInstTbuf>([](auto& i) { i.dataFormat = 1; }), 23},
        {"numberFormat", Of<SCInstTbuf>(), Set<SCInstTbuf>([](auto& i) { i.numberFormat = 1; }), 24},
        {"global atomicOp", Of<SCInstGlobal>(), Set<SCInstGlobal>([](auto& i) { i.atomicOp = 1; }), 41},
        {"global glc", Of<SCInstGlobal>(), Set<SCInstGlobal>([](auto& i) { i.glc = 1; }), 16},
        {"scratch slc", Of<SCInstScratch>(), Set<SCInstScratch>([](auto& i) { i.slc = 1; }), 17},
        {"global offset", Of<SCInstGlobal>(), Set<SCInstGlobal>([](auto& i) { i.offset = 4; }), 21},
        {"flat tfe", Of<SCInstFlat>(), Set<SCInstFlat>([](auto& i) { i.tfe = 1; }), 29},
        {"miscKind", Of<SCInstInternalMisc>(), Set<SCInstInternalMisc>([](auto& i) { i.miscKind = 1; }), 3},
        {"dimension", Of<IM>(), Set<IM>([](IM& i) { i.dimension = 1; }), 25},
        {"imageControl", Of<IM>(), Set<IM>([](IM& i) { i.imageControl = 1; }), 26},
        {"imageArgB", Of<IM>(), Set<IM>([](IM& i) { i.imageArgB = 1; }), 27},
        {"image atomicOp", Of<IM>(), Set<IM>([](IM& i) { i.atomicOp = 1; }), 41},
        {"unorm", Of<IM>(), Set<IM>([](IM& i) { i.unorm = 1; }), 28},
        {"clampLodForm", Of<IM>(), Set<IM>([](IM& i) { i.clampLodForm = 1; }), 7},
        {"compareForm", Of<IM>(), Set<IM>([](IM& i) { i.compareForm = 1; }), 38},
        {"biasForm", Of<IM>(), Set<IM>([](IM& i) { i.biasForm = 1; }), 39},
        {"offsetForm", Of<IM>(), Set<IM>([](IM& i) { i.offsetForm = 1; }), 40},
        {"imageFlagD", Of<IM>(), Set<IM>([](IM& i) { i.imageFlagD = 1; }), 53},
        {"imageFlagE", Of<IM>(), Set<IM>([](IM& i) { i.imageFlagE = 1; }), 55},
        {"samplerOffset", Of<IM>(), Set<IM>([](IM& i) { i.samplerOffset = 1; }), 61},
        {"resourceOffset", Of<IM>(), Set<IM>([](IM& i) { i.resourceOffset = 1; }), 62},
        {"16-bit export sources", Of<SCInstExport>(), Set<SCInstExport>([](auto& i) { i.halfSources = 1; }), 31},
        {"exportFormat", Of<SCInstExport>(), Set<SCInstExport>([](auto& i) { i.exportFormat = 4; }), 51},
        {"channel 2 enable", Of<SCInstExport>(), Set<SCInstExport>([](auto& i) { i.channelEnable[2] = 1; }), 14,
         Mask::Export},
        {"channel 2 type", Of<SCInstExport>(), Set<SCInstExport>([](auto& i) { i.channelType[2] = 8; }), 18,
         Mask::Export},
        {"exportSlot", Of<SCInstInternalExport>(), Set<SCInstInternalExport>([](auto& i) { i.exportSlot = 1; }), 54},
        {"condition", Of<SCInstInternalCF>(), Set<SCInstInternalCF>([](auto& i) { i.condition = 1; }), 0},
        {"op0ArgA", Of<SCInstInternalOp0>(), Set<SCInstInternalOp0>([](auto& i) { i.op0ArgA = 1; }), 1},
        {"op0ArgC", Of<SCInstInternalOp0>(), Set<SCInstInternalOp0>([](auto& i) { i.op0ArgC = 1; }), 2},
        {"noteKind", Of<SCInstInternalNote>(), Set<SCInstInternalNote>([](auto& i) { i.noteKind = 1; }), 46},
        {"infoKind", Of<SCInstDescriptorInfo>(), Set<SCInstDescriptorInfo>([](auto& i) { i.infoKind = 1; }), 42},
        {"infoArgA", Of<SCInstDescriptorInfo>(), Set<SCInstDescriptorInfo>([](auto& i) { i.infoArgA = 1; }), 43},
        {"infoArgB", Of<SCInstDescriptorInfo>(), Set<SCInstDescriptorInfo>([](auto& i) { i.infoArgB = 1; }), 44},
        {"infoArgC", Of<SCInstDescriptorInfo>(), Set<SCInstDescriptorInfo>([](auto& i) { i.infoArgC = 1; }), 45},
        {"inserted flag", Of<VA>(), [](SCInst& i) { i.flags |= 0x10; }, 4, Mask::Flag},
    };
    IRTestHarness h;
    for (const FieldCase& c : cases) {
        const uint32_t op = c.opcode(h);
        SCInst* pattern = SCInst::Create(h.compiler(), op);
        SCInst* candidate = SCInst::Create(h.compiler(), op);
        // Shows that two fresh instructions of the opcode match with nothing ignored. Without this
        // check, the mismatch expected below could come from something other than the changed
        // field.
        EXPECT_TRUE(candidate->MatchesPattern(*pattern, {}, h.compiler())) << c.field << ": unchanged";
        c.change(*candidate);
        EXPECT_FALSE(candidate->MatchesPattern(*pattern, {}, h.compiler())) << c.field;
        EXPECT_TRUE(candidate->MatchesPattern(*pattern, Ignoring(c), h.compiler())) << c.field << ": ignored";
        // Every other bit of the same set leaves the field compared.
        SCPatternIgnore others;
        // Sets every valid field bit but the one under test. The subtraction keeps bits above the
        // valid range clear, and it works only while kFieldBits is below 64, since a shift by the
        // full width is undefined.
        if (c.mask == Mask::Field) others.fields = ~(1ull << c.bit) & ((1ull << SCPatternIgnore::kFieldBits) - 1);
        if (c.mask == Mask::Export) others.exports = ~(1ull << c.bit) & ((1ull << SCPatternIgnore::kExportBits) - 1);
        // The flag word has no separate bit count, so here the complement covers all 32 bits.
        if (c.mask == Mask::Flag) others.flags = ~(1u << c.bit);
        // Catches a field that is tied to the wrong bit or to more than one: with all the other
        // bits ignored, the difference must still be seen.
        EXPECT_FALSE(candidate->MatchesPattern(*pattern, others, h.compiler())) << c.field << ": other bits";
    }
}

TEST(PatternMatchTest, FieldsOutsideTheComparisonMayDiffer) {
    IRTestHarness h;
    const uint32_t image = FirstOpcode<SCInstImage>(h);
    auto* pattern = static_cast<SCInstImage*>(SCInst::Create(h.compiler(), image));
    auto* candidate = static_cast<SCInstImage*>(SCInst::Create(h.compiler(), image));
    // These fields have no ignore bit in the table because the comparison does not look at them.
    // With an empty ignore set the match still succeeds, so a caller that depends on one of them
    // has to compare it itself.
    candidate->channelEnable[1] = 1;
    candidate->imageFlagB = 1;
    candidate->variantE = 1;
    EXPECT_TRUE(candidate->MatchesPattern(*pattern, {}, h.compiler()));
    const uint32_t buffer = FirstOpcode<SCInstMemBuf>(h);
    auto* bufferPattern = static_cast<SCInstMemBuf*>(SCInst::Create(h.compiler(), buffer));
    auto* bufferCandidate = static_cast<SCInstMemBuf*>(SCInst::Create(h.compiler(), buffer));
    bufferCandidate->bufferArg = 3;
    bufferCandidate->bufferFlagA = 1;
    EXPECT_TRUE(bufferCandidate->MatchesPattern(*bufferPattern, {}, h.compiler()));
}

TEST(PatternMatchTest, ACandidateMayHaveFewerSourcesButNotMore) {
    IRTestHarness h;
    const uint32_t op = FirstOpcode<SCInstVectorAlu>(h);
    SCInst* pattern = SCInst::Create(h.compiler(), op);
    pattern->SetSrcImmed(0, 1);
    pattern->SetSrcImmed(1, 2);
    SCInst* fewer = SCInst::Create(h.compiler(), op);
    fewer->SetSrcImmed(0, 1);
    // The comparison is not symmetric: the candidate has one source against two in the pattern and
    // still matches, so a caller that needs equal counts has to check that separately.
    EXPECT_TRUE(fewer->MatchesPattern(*pattern, {}, h.compiler()));
    SCInst* more = SCInst::Create(h.compiler(), op);
    for (uint32_t i = 0; i < 3; ++i) more->SetSrcImmed(i, i);
    EXPECT_FALSE(more->MatchesPattern(*pattern, {}, h.compiler()));
}

// Denormal modes count only for opcodes that honour them, through the
// compatibility table (row: the pattern's mode); rounding modes only for
// opcodes that honour rounding.
TEST(PatternMatchTest, ModesAreComparedOnlyWhereTheOpcodeHonoursThem) {
    IRTestHarness h;
    const SCTargetInfo& target = ir::Target(h.compiler());
    // The opcodes are found by asking the target, not written as numbers, so the test still picks
    // one of each kind when the table changes. The lambdas hold the target by reference, which is
    // fine since they run inside this call.
    const uint32_t honours =
        FirstOpcode<SCInstVectorAlu>(h, [&](const SCInstVectorAlu& i) { return target.TestOpcodeClassFlag(i.opcode); });
    const uint32_t ignores = FirstOpcode<SCInstVectorAlu>(
        h, [&](const SCInstVectorAlu& i) { return !target.TestOpcodeClassFlag(i.opcode); });
    struct Row {
        uint32_t opcode;
        uint8_t candidateMode;
        bool matches;
    };
    // With the pattern at mode 1, candidate modes 5, 6 and 8 are accepted although they differ
    // from 1, while 2 is refused. The last row repeats mode 2 with an opcode that does not honour
    // denormal modes, where the difference no longer counts.
    for (const Row& r : {Row{honours, 5, true}, Row{honours, 6, true}, Row{honours, 8, true}, Row{honours, 2, false},
                         Row{ignores, 2, true}}) {
        auto* pattern = static_cast<SCInstVectorAlu*>(SCInst::Create(h.compiler(), r.opcode));
        auto* candidate = static_cast<SCInstVectorAlu*>(SCInst::Create(h.compiler(), r.opcode));
        // Both modes are set by hand, because creation picks a mode from the opcode and the
        // compiler options.
        pattern->denormMode = 1;
        candidate->denormMode = r.candidateMode;
        EXPECT_EQ(candidate->MatchesPattern(*pattern, {}, h.compiler()), r.matches)
            << r.opcode << " mode " << int(r.candidateMode);
        SCPatternIgnore bit5;
        // Bit 5 makes the comparison skip the denormal mode, so all rows match, including the
        // refused one. The table above uses the same bit for mixSelect1.
        bit5.fields = 1u << 5;
        EXPECT_TRUE(candidate->MatchesPattern(*pattern, bit5, h.compiler()));
    }
    for (bool honoursRounding : {true, false}) {
        const uint32_t op = FirstOpcode<SCInstVectorAlu>(
            h, [&](const SCInstVectorAlu& i) { return SCOpcodeInfo::HonoursRoundMode(i.opcode) == honoursRounding; });
        auto* pattern = static_cast<SCInstVectorAlu*>(SCInst::Create(h.compiler(), op));
        auto* candidate = static_cast<SCInstVectorAlu*>(SCInst::Create(h.compiler(), op));
        // Only the candidate is changed; the pattern keeps the rounding mode it was created with.
        // The pair therefore matches just when the opcode does not honour rounding, which is why
        // the expected value is the negated loop variable.
        candidate->fpRoundMode = 3;
        EXPECT_EQ(candidate->MatchesPattern(*pattern, {}, h.compiler()), !honoursRounding) << op;
    }
}

TEST(PatternMatchTest, AnEquivalentOpcodeNeedsAWholeUnextendedResult) {
    IRTestHarness h;
    const uint32_t op = FirstOpcode<SCInstVectorAlu>(h);
    // Made through Def and not Create, so that the pattern has a destination; the last step below
    // is about how much of that destination is written.
    auto* pattern = static_cast<SCInstVectorAlu*>(h.Def(op));
    SCInst* candidate = SCInst::Create(h.compiler(), op);
    // The opcode passed as the equivalent one is the pattern's own, so the opcode cannot be the
    // reason for a refusal and the later checks see only the condition they change.
    EXPECT_TRUE(pattern->MatchesPatternOtherOpcode(op, *candidate, {}, h.compiler()));
    pattern->sextMask = 2;
    EXPECT_FALSE(pattern->MatchesPatternOtherOpcode(op, *candidate, {}, h.compiler()));
    // Undone before the next step, or the sign extension would still cause the refusal and the
    // write size would go untested.
    pattern->sextMask = 0;
    // The top three flag bits hold the number of bytes written. The mask 0xE0000000 clears them
    // first, since the old size would otherwise be mixed in: a 4 left in place would turn the new
    // 2 into 6.
    pattern->flags = (pattern->flags & ~0xE0000000u) | (2u << 29);
    EXPECT_FALSE(pattern->MatchesPatternOtherOpcode(op, *candidate, {}, h.compiler())) << "a two-byte write";
}

} // namespace
