// Exports through the assembler: the patchable colour-export sequences and
// their patch record, depth exports, the plain export forms and their done
// bits, listed by the project's disassembler.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCInstExportBase.h"
#include "SCShaderInfoPS.h"
#include "SCStageDescriptor.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

// Each test fills one block through ExportBench, closes it with the end of the program, assembles
// it and checks the outcome, the listing or the stage information's patch record. A patchable
// export becomes a run of words of fixed length, with s_nop padding ahead of the export, and the
// record keeps an alternative run for each export format. The sizes expected for such a run are
// therefore packs plus padding plus two export words, and the program adds one word for s_endpgm.
constexpr uint32_t kOpExport = 277;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOpWaitcnt = 497;

// Both members have to name the same generation: the chip decides what is encoded, the backend how
// the words are decoded and how many of them ListWords steps over for each instruction.
struct Generation {
    uint32_t chip;
    int backend;
};
const Generation kDurnok{IRTestHarness::kChipFamily1, ZR4_YB};
const Generation kLostram{IRTestHarness::kChipFamily4, ZR4_YD};
const Generation kArdo4{IRTestHarness::kChipFamily7, ZR4_ARDO4};

// One block of a stage's program (the main exit), its exports and the
// assembler run over it.
class ExportBench {
public:
    // The stage is set before the stage information is created, and Pixel() relies on stage 1
    // having produced an SCShaderInfoPS.
    explicit ExportBench(const Generation& g, uint32_t stage = 1) : gen(g), h(g.chip) {
        h.compiler().SetCurrentStage(stage);
        info = CreateShaderInfo(h.compiler(), descriptor);
        h.compiler().SetShaderInfo(info);
        block = h.Graph(1, {})[0];
    }
    // The body runs before the members are destroyed, so the compiler drops its pointer to the
    // stage information while h is still alive.
    ~ExportBench() { h.compiler().SetShaderInfo(nullptr); }

    // The cast is unchecked and needs a bench on stage 1, the default. The test that builds its
    // bench on stage 0 reads no pixel fields.
    SCShaderInfoPS& Pixel() { return *static_cast<SCShaderInfoPS*>(info); }

    // An export of the four channel registers with three spare registers
    // 40-42 for packed results; a negative register leaves its channel off.
    SCInstExport* Export(uint32_t kind, int32_t index, std::vector<int> channels, uint32_t format = 10,
                         uint16_t sourceBytes = 4) {
        auto* inst = static_cast<SCInstExport*>(SCInst::Create(h.compiler(), kOpExport));
        inst->SetDst(0, kind, index, 4);
        // Destination 0 is the export target; t = 1 to 3 gives v40, v41 and v42.
        for (uint32_t t = 1; t <= 3; ++t) inst->SetDst(t, OPERAND_VECTOR_REG, static_cast<int32_t>(39 + t), 4);
        for (uint32_t c = 0; c < 4; ++c) {
            SCOperand* op = SCOperand::Allocate(ir::InstArena(h.compiler()));
            op->kind = OPERAND_VECTOR_REG;
            // A channel that is off still gets an operand, naming v0, and channelEnable alone
            // tells it from a real use of v0. The vector must hold four entries, since all four
            // are indexed.
            op->number = channels[c] < 0 ? 0 : channels[c];
            op->size = sourceBytes;
            inst->SetSrcOperand(c, op);
            inst->SetSrcSlotSize(c, sourceBytes);
            inst->channelEnable[c] = channels[c] >= 0 ? 1 : 0;
        }
        inst->exportFormat = format;
        h.Add(block, inst);
        return inst;
    }
    void Sopp(uint32_t opcode) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetSrcImmed(0, 0);
        h.Add(block, inst);
    }
    // True means that the stage failed. Program and Listing read through the pointer set here, so
    // they need this call first.
    bool Assemble() {
        assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
        return assembler->Run();
    }
    std::vector<uint32_t> Program() const {
        return {assembler->Program(), assembler->Program() + assembler->ProgramDwords()};
    }
    std::string Listing() const { return ListWords(assembler->Program(), assembler->ProgramDwords(), gen.backend); }
    // Lists words from outside the program, such as the variants kept in the patch record.
    std::string List(const uint32_t* words, uint32_t count) const { return ListWords(words, count, gen.backend); }

    Generation gen;
    IRTestHarness h;
    SCStageDescriptor descriptor{};
    SCShaderInfo* info = nullptr;
    SCBlock* block = nullptr;
    SCAssembler* assembler = nullptr;
};

TEST(ExportEncoding, WidePatchOnLostramPacksEachPairInThreeOperandForm) {
    ExportBench b(kLostram);
    b.info->wideExportPatch = true;
    b.Export(OPERAND_COLOR_EXPORT, 0, {1, 2, 3, 4});
    b.Sopp(kOpEndProgram);
    ASSERT_FALSE(b.Assemble());
    // Two packs of two words, four s_nop and the two export words make the patch of 10; s_endpgm
    // is the eleventh.
    EXPECT_EQ(b.assembler->ProgramDwords(), 11u);
    EXPECT_EQ(b.Listing(), "v_cvt_pkrtz_f16_f32 v40, v1, v2 | v_cvt_pkrtz_f16_f32 v41, v3, v4 | s_nop 0x0000 | "
                           "s_nop 0x0000 | s_nop 0x0000 | s_nop 0x0000 | "
                           "exp mrt0, v40, v40, v41, v41 done compr vm | s_endpgm");
    EXPECT_EQ(b.Pixel().colorExportPatch.patchSize, 10);
    EXPECT_EQ(b.Pixel().colorExportPatch.entries[0].codeOffset, 0);
}

// The short form takes one word, so a single pack, one s_nop and the two export words fill a patch
// of four.
TEST(ExportEncoding, DurnokPacksInTheShortForm) {
    ExportBench b(kDurnok);
    b.Export(OPERAND_COLOR_EXPORT, 0, {1, 2, -1, -1});
    b.Sopp(kOpEndProgram);
    ASSERT_FALSE(b.Assemble());
    EXPECT_EQ(b.Listing(),
              "v_cvt_pkrtz_f16_f32 v40, v1, v2 | s_nop 0x0000 | exp mrt0, v40, v40, off, off done compr vm | "
              "s_endpgm");
}

// The patch size of each generation with and without the wide flag.
struct PatchCase {
    Generation gen;
    bool wide;
    // Words in the patch, counting the export's two but not the s_endpgm behind it.
    uint32_t size;
};

class PatchSize : public ::testing::TestWithParam<PatchCase> {};

TEST_P(PatchSize, EveryVariantFillsThePatchWithTheExportLast) {
    const PatchCase c = GetParam();
    ExportBench b(c.gen);
    b.info->wideExportPatch = c.wide;
    // Target 2 is the only export, so finding it in entries[2] shows that the record is indexed by
    // target and not by the order of the exports.
    b.Export(OPERAND_COLOR_EXPORT, 2, {5, -1, 7, 8});
    b.Sopp(kOpEndProgram);
    ASSERT_FALSE(b.Assemble());
    EXPECT_EQ(b.assembler->ProgramDwords(), c.size + 1);
    const auto& patch = b.Pixel().colorExportPatch;
    EXPECT_EQ(patch.patchSize, static_cast<int32_t>(c.size));
    const auto& entry = patch.entries[2];
    EXPECT_EQ(entry.codeOffset, 0);
    for (uint32_t format = 0; format < SCShaderInfoPS::kExportFormats; ++format) {
        const uint32_t* v = entry.variants[format];
        // The program holds the format-4 variant.
        if (format == 4) {
            // The words in the program and the recorded variant must agree exactly, since a
            // variant stands for the whole run from codeOffset on.
            for (uint32_t i = 0; i < c.size; ++i) EXPECT_EQ(v[i], b.Program()[i]) << i;
        }
        // The export takes two words, so it starts at size - 2 whichever variant is chosen, and
        // padding has to go in front of it.
        const std::string exportLine = b.List(v + c.size - 2, 2);
        if (format == 0) {
            // The export is followed by the end of the program: a null export.
            EXPECT_EQ(exportLine, "exp null, off, off, off, off done vm") << format;
        } else {
            // rfind with position 0 can match only at the start of the string, so this is a prefix
            // test.
            EXPECT_EQ(exportLine.rfind("exp mrt2, ", 0), 0u) << format << ": " << exportLine;
            EXPECT_NE(exportLine.find(" done"), std::string::npos) << format;
        }
        // A variant has room for kVariantWords words; those past the patch size must hold the
        // filler, which shows that no variant ran over the size.
        for (uint32_t i = c.size; i < SCShaderInfoPS::kVariantWords; ++i) EXPECT_EQ(v[i], 0x7E000000u);
    }
    // Targets without an export keep the record's empty entry.
    EXPECT_EQ(patch.entries[0].codeOffset, -1);
}

// Without the flag the patch holds two packs and the export: 2 * 1 + 2 = 4 words in the short
// form, 2 * 2 + 2 = 6 in the three-operand form. The wide flag adds four words to either.
INSTANTIATE_TEST_SUITE_P(Generations, PatchSize,
                         ::testing::Values(PatchCase{kDurnok, false, 4}, PatchCase{kDurnok, true, 8},
                                           PatchCase{kLostram, false, 6}, PatchCase{kLostram, true, 10},
                                           PatchCase{kArdo4, false, 6}));

TEST(ExportEncoding, PatchGrowsToTheLongestVariant) {
    // Half sources on the oldest generation: the normalised packs of halves
    // do not exist, so each pair is converted to singles first and the
    // four-word patch cannot hold that variant.
    ExportBench b(kDurnok);
    auto* exp = b.Export(OPERAND_COLOR_EXPORT, 0, {1, 2, 3, 4});
    exp->halfSources = 1;
    b.Sopp(kOpEndProgram);
    ASSERT_FALSE(b.Assemble());
    const auto& patch = b.Pixel().colorExportPatch;
    ASSERT_EQ(patch.patchSize, 8);
    // Four conversions and two packs of one word each, plus the two export words, fill all 8
    // words, so this variant has no padding.
    EXPECT_EQ(b.List(patch.entries[0].variants[5], 8),
              "v_cvt_f32_f16 v1, v1 | v_cvt_f32_f16 v2, v2 | v_cvt_pknorm_u16_f32 v40, v1, v2 | "
              "v_cvt_f32_f16 v3, v3 | v_cvt_f32_f16 v4, v4 | v_cvt_pknorm_u16_f32 v41, v3, v4 | "
              "exp mrt0, v40, v40, v41, v41 done compr vm");
    // The size is 8, so the export of each variant must start at word 6, also in the shorter ones
    // that are padded.
    for (const auto& variant : patch.entries[0].variants) {
        const std::string line = b.List(variant + 6, 2);
        EXPECT_EQ(line.rfind("exp ", 0), 0u) << line;
    }
    EXPECT_EQ(b.assembler->ProgramDwords(), 9u);
}

// The patch takes the longest variant of every patchable export, one the
// expansion of a kill moved to a block of its own among them.
TEST(ExportEncoding, PatchCountsAnExportBehindAKill) {
    ExportBench b(kDurnok);
    b.Export(OPERAND_COLOR_EXPORT, 0, {1, 2, 3, 4});
    SCInst* kill = SCInst::Create(b.h.compiler(), 299);
    kill->SetDst(0, OPERAND_SCALAR_REG, 10, 8);
    for (uint32_t k = 0; k < 3; ++k) {
        // The sources are s[2:3], s[4:5] and the exec mask, each eight bytes wide.
        kill->SetSrcOperand(k, Reg(b.h, k < 2 ? OPERAND_SCALAR_REG : OPERAND_EXEC, 2 + 2 * static_cast<int32_t>(k), 8));
        kill->SetSrcSlotSize(k, 8);
    }
    b.h.Add(b.block, kill);
    // Only this second export has half sources. The first one alone would fit in four words, so a
    // size of 8 proves that the export behind the kill was counted.
    b.Export(OPERAND_COLOR_EXPORT, 1, {5, 6, 7, 8})->halfSources = 1;
    b.Sopp(kOpEndProgram);
    ASSERT_FALSE(b.Assemble());
    // A second block exists only if the kill was expanded and split the block; without it the size
    // check below would not test the moved export.
    ASSERT_NE(b.h.cfg().FirstBlock()->NextBlock(), nullptr);
    EXPECT_EQ(b.Pixel().colorExportPatch.patchSize, 8);
}

TEST(ExportEncoding, RepeatedPairIsPackedOnceAndExportedTwice) {
    ExportBench b(kDurnok);
    // z and w repeat x and y, so v40 serves both halves of the export and the freed word becomes
    // an s_nop.
    b.Export(OPERAND_COLOR_EXPORT, 0, {1, 2, 1, 2});
    b.Sopp(kOpEndProgram);
    ASSERT_FALSE(b.Assemble());
    EXPECT_EQ(b.Listing(),
              "v_cvt_pkrtz_f16_f32 v40, v1, v2 | s_nop 0x0000 | exp mrt0, v40, v40, v40, v40 done compr vm | "
              "s_endpgm");
}

TEST(ExportEncoding, SecondPairsRegisterIsNotTheFirstPacksTarget) {
    ExportBench b(kDurnok);
    // The z channel lives in v40, the first spare register. Packing x and y into v40 would destroy
    // it before the second pack reads it, so the first pack goes to v41 and the second may then
    // overwrite v40 in place.
    b.Export(OPERAND_COLOR_EXPORT, 0, {1, 2, 40, 4});
    b.Sopp(kOpEndProgram);
    ASSERT_FALSE(b.Assemble());
    EXPECT_EQ(b.Listing(), "v_cvt_pkrtz_f16_f32 v41, v1, v2 | v_cvt_pkrtz_f16_f32 v40, v40, v4 | "
                           "exp mrt0, v41, v41, v40, v40 done compr vm | s_endpgm");
}

struct HalfPackCase {
    const char* what;
    Generation gen;
    uint16_t sourceBytes;
    const char* listing;
};

TEST(ExportEncoding, HalfSourcesPackByShiftAndOr) {
    // All three fill the same six words: four s_nop, one two-word instruction and two s_nop, or
    // two one-word instructions and two s_nop, each followed by the export. The shift and or put y
    // above x: with v1 = 0x3C00 and v2 = 0x4000, v40 becomes 0x40003C00.
    const HalfPackCase cases[] = {
        {"halves already packed", kArdo4, 2,
         "s_nop 0x0000 | s_nop 0x0000 | s_nop 0x0000 | s_nop 0x0000 | "
         "exp mrt0, v1, v1, off, off done compr vm | s_endpgm"},
        {"one three-source instruction", kArdo4, 4,
         "v_lshl_or_b32 v40, v2, 16, v1 | s_nop 0x0000 | s_nop 0x0000 | exp mrt0, v40, v40, off, off done compr vm | "
         "s_endpgm"},
        {"shift, then or", kLostram, 4,
         "v_lshlrev_b32 v40, 16, v2 | v_or_b32 v40, v40, v1 | s_nop 0x0000 | s_nop 0x0000 | "
         "exp mrt0, v40, v40, off, off done compr vm | s_endpgm"},
    };
    for (const HalfPackCase& c : cases) {
        ExportBench b(c.gen);
        auto* exp = b.Export(OPERAND_COLOR_EXPORT, 0, {1, 2, -1, -1}, 10, c.sourceBytes);
        exp->halfSources = 1;
        b.Sopp(kOpEndProgram);
        ASSERT_FALSE(b.Assemble()) << c.what;
        EXPECT_EQ(b.Listing(), c.listing) << c.what;
    }
}

TEST(ExportEncoding, NullExportOnlyWhenTheProgramEndsAfterIt) {
    {
        ExportBench b(kArdo4);
        // exportsDepth is left unset here, so the depth export has nothing to deliver and can only
        // serve as the program's final null export.
        b.Export(OPERAND_DEPTH_EXPORT, 0, {1, -1, -1, -1});
        b.Sopp(kOpWaitcnt);
        b.Sopp(kOpEndProgram);
        ASSERT_FALSE(b.Assemble());
        // The wait-counter walk drops the wait nothing needs.
        EXPECT_EQ(b.Listing(), "exp null, off, off, off, off done vm | s_endpgm");
    }
    {
        ExportBench b(kArdo4);
        b.Export(OPERAND_DEPTH_EXPORT, 0, {1, -1, -1, -1});
        // An instruction other than the wait now stands between the export and the end, so no null
        // export is written and s_nop words take its place.
        b.Sopp(457);
        b.Sopp(kOpEndProgram);
        ASSERT_FALSE(b.Assemble());
        EXPECT_EQ(b.Listing(), "s_nop 0x0000 | s_nop 0x0000 | s_nop 0x0000 | s_endpgm");
    }
}

TEST(ExportEncoding, DepthExportWithoutConversionIsJustTheExport) {
    ExportBench b(kLostram);
    // With this flag set the same kind of export reaches mrtz. It is not patchable, so no s_nop
    // padding surrounds it.
    b.Pixel().exportsDepth = true;
    b.Export(OPERAND_DEPTH_EXPORT, 0, {7, -1, -1, -1});
    b.Sopp(kOpEndProgram);
    ASSERT_FALSE(b.Assemble());
    EXPECT_EQ(b.Listing(), "exp mrtz, v7, off, off, off done vm | s_endpgm");
}

TEST(ExportEncoding, PlainExportsAndTheirDoneBits) {
    // Stage 0 instead of the pixel stage: the position export carries the done bit, the parameter
    // export after it does not, and neither has the vm bit of the pixel exports.
    ExportBench b(kArdo4, 0);
    b.Export(OPERAND_POSITION_EXPORT, 0, {1, 2, 3, 4}, 0);
    b.Export(OPERAND_PARAM_EXPORT, 3, {5, 6, -1, -1}, 0);
    b.Sopp(kOpEndProgram);
    ASSERT_FALSE(b.Assemble());
    EXPECT_EQ(b.Listing(), "exp pos0, v1, v2, v3, v4 done | exp param3, v5, v6, off, off | s_endpgm");
}

TEST(ExportEncoding, FixedFormatColourExports) {
    {
        // A packing format: already packed registers of x and z.
        ExportBench b(kArdo4);
        // Format 4 is fixed, so no pack is emitted and no room is left for patching. v1 and v3
        // each fill two slots of the compressed export, while v2 and v4 are not read.
        b.Export(OPERAND_COLOR_EXPORT, 1, {1, 2, 3, 4}, 4);
        b.Sopp(kOpEndProgram);
        ASSERT_FALSE(b.Assemble());
        EXPECT_EQ(b.Listing(), "exp mrt1, v1, v1, v3, v3 done compr vm | s_endpgm");
    }
    {
        // Two channels x and w of a 32-bit format, compacted.
        ExportBench b(kArdo4);
        // The enabled channels move down into the first two slots, so w's v4 lands in the second
        // slot and the last two are off.
        b.Export(OPERAND_COLOR_EXPORT, 1, {1, -1, -1, 4}, 3);
        b.Sopp(kOpEndProgram);
        ASSERT_FALSE(b.Assemble());
        EXPECT_EQ(b.Listing(), "exp mrt1, v1, v4, off, off done vm | s_endpgm");
    }
}

// Each case gets a bench of its own, so that a failure cannot come from the case before it.
TEST(ExportEncoding, OperandsThatCannotBeEncodedFailTheStage) {
    {
        // A pack without the spare registers of the export would overwrite v0.
        ExportBench b(kArdo4);
        // Built by hand because Export() would supply the spare registers; here destination 0 is
        // the only one set.
        auto* exp = static_cast<SCInstExport*>(SCInst::Create(b.h.compiler(), kOpExport));
        exp->SetDst(0, OPERAND_COLOR_EXPORT, 0, 4);
        for (uint32_t c = 0; c < 4; ++c) {
            exp->SetSrcOperand(c, Reg(b.h, OPERAND_VECTOR_REG, static_cast<int32_t>(1 + c)));
            exp->SetSrcSlotSize(c, 4);
            exp->channelEnable[c] = 1;
        }
        b.h.Add(b.block, exp);
        b.Sopp(kOpEndProgram);
        EXPECT_TRUE(b.Assemble());
    }
    {
        ExportBench b(kArdo4);
        auto* exp = b.Export(OPERAND_COLOR_EXPORT, 0, {1, 2, 3, 4});
        // A pack source must be a vector register; changing the kind of y alone is enough to fail
        // the stage.
        exp->GetSrcOperand(1)->kind = OPERAND_SCALAR_REG;
        b.Sopp(kOpEndProgram);
        EXPECT_TRUE(b.Assemble());
    }
    {
        ExportBench b(kArdo4);
        // A plain vector register is not an export target.
        b.Export(OPERAND_VECTOR_REG, 0, {1, 2, 3, 4}, 0);
        b.Sopp(kOpEndProgram);
        EXPECT_TRUE(b.Assemble());
    }
    {
        ExportBench b(kArdo4);
        // Format 11 is one past the default 10 that the patchable exports use, and it is rejected
        // instead of being encoded as some other format.
        b.Export(OPERAND_COLOR_EXPORT, 0, {1, 2, 3, 4}, 11);
        b.Sopp(kOpEndProgram);
        EXPECT_TRUE(b.Assemble());
    }
}

} // namespace
} // namespace sc
