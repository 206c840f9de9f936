/*
 * Drives shader-stage info objects through the end of a compile and checks what lands in the
 * driver's output records. A typical test makes an info for a stage and a hardware-stage word,
 * sets by hand the fields a compile would have filled, asks it for its hosting record and has
 * FillStageOutput write that record. Info and test share one descriptor, read through a pointer,
 * so changes made after creation still count. Inputs, outputs and user elements must be noted
 * before the fill, which sorts, counts and packs them. The first tests cover the helpers beneath
 * this: checksum, code hash, element merge and sort.
 */
#include "IRTestHarness.h"
#include "core/ListingFields.h"
#include "SCShaderInfo.h"
#include "SCShaderInfoCS.h"
#include "SCShaderInfoGS.h"
#include "SCShaderInfoHS.h"
#include "SCShaderInfoPS.h"
#include "SCShaderInfoVS.h"
#include "SCTargetInfo.h"
#include "frontend/DbgMap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using namespace sc;

namespace {

// Makes a descriptor that differs from the default in the hardware-stage word alone. Callers keep
// the result in a named variable, because an info goes on reading its descriptor after
// construction, so the descriptor has to live as long as the info.
SCStageDescriptor Word(uint32_t hwStageWord) {
    SCStageDescriptor d;
    d.hwStageWord = hwStageWord;
    return d;
}

// The nine digits are the customary check input for CRC algorithms, so this one constant pins
// polynomial, bit order and initial and final inversion together. Zero bytes give 0, which means
// an empty program has a defined checksum.
TEST(SCShaderInfoTest, Crc64CheckValue) {
    EXPECT_EQ(ComputeCrc64("123456789", 9), 0x995DC9BBDF1939FAull);
    EXPECT_EQ(ComputeCrc64("", 0), 0u);
}

// The hashed length is returned and the checksum comes back through the last argument. Hashing
// takes in the end word itself: with the end word first, 4 bytes are covered and the words 1 and 2
// behind it have no influence.
TEST(SCShaderInfoTest, CodeHashStopsAtTheEndOfProgram) {
    constexpr uint32_t kEnd = 0xBF810000u;
    const uint32_t endFirst[] = {kEnd, 1, 2};
    uint64_t crc = 0;
    EXPECT_EQ(ComputeCodeHash(endFirst, sizeof endFirst, kEnd, crc), 4u);
    EXPECT_EQ(crc, ComputeCrc64(endFirst, 4));
    // Without an end word the length is the limit. 11 bytes hold two whole words, so 8 bytes are
    // hashed and the last 3 are dropped.
    const uint32_t noEnd[] = {1, 2, 3};
    EXPECT_EQ(ComputeCodeHash(noEnd, 11, kEnd, crc), 8u) << "whole words only";
    // 5000 words are 20000 bytes with no end word among them, so the cap of 16384 bytes (4096
    // words) is what stops the hash.
    std::vector<uint32_t> big(5000, 7);
    EXPECT_EQ(ComputeCodeHash(big.data(), 20000, kEnd, crc), 16384u);
}

// One call serves both directions, and the stage decides where the record goes: a vertex stage (0)
// files it as an output, a pixel stage (1) as an input, and a compute stage (3) drops it.
TEST(SCShaderInfoTest, RecordShaderIoByStage) {
    IRTestHarness h;
    SCStageDescriptor vsDesc = Word(4);
    SCShaderInfo vs(h.compiler(), 0, vsDesc);
    vs.RecordShaderIo(3, 6, 1, true, false, 0x7, 0, false, false, 2);
    ASSERT_EQ(vs.outputCount, 1u);
    EXPECT_EQ(vs.outputs[0].exportSlot, 3u);
    EXPECT_EQ(vs.outputs[0].componentCount, 2u);
    EXPECT_EQ(vs.outputs[0].valid, 1);
    // The highest slot is tracked beside the list. Later steps size memory from it, so it must
    // follow the slot number and not the number of outputs, which is 1 here.
    EXPECT_EQ(vs.maxOutputSlot, 3);
    EXPECT_EQ(vs.inputCount, 0u);

    SCStageDescriptor psDesc = Word(0);
    SCShaderInfo ps(h.compiler(), 1, psDesc);
    ps.RecordShaderIo(5, 2, 0, true, true, 0xf, 3, false, false, 0);
    ASSERT_EQ(ps.inputCount, 1u);
    EXPECT_EQ(ps.outputCount, 0u);
    EXPECT_EQ(ps.inputs[0].inputSlot, 5u);
    // The default value is the seventh argument, 3. The pixel test further down finds the same
    // argument again in the top bits of the input mapping.
    EXPECT_EQ(ps.inputs[0].defaultValue, 3u);
    EXPECT_EQ(ps.inputs[0].flat, 1);

    SCStageDescriptor csDesc = Word(0);
    SCShaderInfo cs(h.compiler(), 3, csDesc);
    // A compute stage has no inputs or outputs of this kind; the call is accepted and leaves both
    // lists empty, so shared code need not ask for the stage first.
    cs.RecordShaderIo(0, 6, 0, false, false, 1, 0, false, false, 0);
    EXPECT_EQ(cs.inputCount + cs.outputCount, 0u);
}

// Asks a bare info, built without the factory, which entry of the stage table it writes to and how
// it classifies its hardware stage, then checks the state it starts with.
TEST(SCShaderInfoTest, StageQueriesAndRecords) {
    IRTestHarness h;
    struct Case {
        uint32_t stage;
        uint32_t hwWord;
        int separate;
        int merged;
    };
    // Columns are stage, hardware word, table index with separate stages and index with merged
    // ones. Merging brings pairs together: vertex word 2 or 7 (12) and geometry (8) both go to 14,
    // vertex word 0 (11) and hull (10) both go to 13. Stage 6 has no record of its own, shown as
    // -1.
    const Case cases[] = {
        {0, 4, 7, 7}, {0, 2, 12, 14}, {0, 7, 12, 14}, {0, 0, 11, 13}, {5, 7, 12, 14}, {5, 4, 7, 7},
        {1, 0, 6, 6}, {2, 0, 8, 14},  {3, 0, 9, 7},   {4, 0, 10, 13}, {6, 0, -1, 7},
    };
    for (const Case& c : cases) {
        SCStageDescriptor infoDesc = Word(c.hwWord);
        SCShaderInfo info(h.compiler(), c.stage, infoDesc);
        EXPECT_EQ(info.HardwareStageRecord(false), c.separate) << c.stage << "/" << c.hwWord;
        EXPECT_EQ(info.HardwareStageRecord(true), c.merged) << c.stage << "/" << c.hwWord;
    }
    // Words 2 and 7 are one class for these queries, for vertex and domain stages alike; word 0 is
    // a class of its own. The descriptors are named variables because the temporaries built from
    // them read them during the call.
    SCStageDescriptor es = Word(7), domainEs = Word(2), ls = Word(0);
    EXPECT_TRUE(SCShaderInfo(h.compiler(), 0, es).IsVertexStageOfType2Or7());
    EXPECT_TRUE(SCShaderInfo(h.compiler(), 5, domainEs).IsDomainStageOfType2Or7());
    EXPECT_TRUE(SCShaderInfo(h.compiler(), 0, ls).IsVertexStageOfType0());
    SCStageDescriptor freshDesc = Word(4);
    SCShaderInfo fresh(h.compiler(), 0, freshDesc);
    // The mask 0x300 covers bits 8 and 9, so this checks two things at once: 0x100 means bit 8 is
    // set and bit 9 is clear.
    EXPECT_EQ(fresh.floatModeWord & 0x300u, 0x100u) << "bit 8 set, IEEE mode clear";
    // Bits 4 and 5 follow compiler option 103, so the expectation is read from the compiler and
    // holds whichever way the harness sets the option.
    EXPECT_EQ((fresh.floatModeWord & 0x30u) != 0, h.compiler().TestOption(103));
    // -1 stands for "no register" and "no stream". Zero could not, since register 0 and stream 0
    // are real choices; the output record shows the missing register as 0xFFFF.
    EXPECT_EQ(fresh.scratchWaveOffsetReg, -1);
    EXPECT_EQ(fresh.rasterStream, -1);
}

// The second list is folded into the first in place, and the new length is returned. Fields are
// kind, index, first register, register count and a last word left at 0.
TEST(SCShaderInfoTest, MergeUserElementLists) {
    SCUserDataElement a[4] = {
        {0, 1, 4, 4, 0}, // resource, registers 4-7
        {32, 0, 6, 2, 0}, // generic user data fully inside it
        {32, 0, 12, 4, 0}, // generic user data 12-15, partly under the sampler
        {1, 2, 14, 4, 0}, // sampler 14-17
    };
    // Same kind and index as the resource in the first list, so the two become one. Registers 4-7
    // and 6-9 unite to 4-9, six registers, and the generic element at 6-7 disappears because that
    // range now covers it.
    const SCUserDataElement b[1] = {{0, 1, 6, 4, 0}}; // resource 6-9 of the other stage
    const uint32_t count = MergeUserElementLists(a, 4, b, 1);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(a[0].location, 4u);
    // The count sits in the low 24 bits of a word it shares with other data, so it is masked
    // before comparing.
    EXPECT_EQ(a[0].countAndTable & 0xffffff, 6u) << "the resource spans registers 4-9";
    EXPECT_EQ(a[1].driverKind, 32u);
    // Generic data at 12-15 meets the sampler that starts at 14. The sampler keeps its registers
    // and the generic element is cut to 12-13, hence a count of 2.
    EXPECT_EQ(a[1].location, 12u);
    EXPECT_EQ(a[1].countAndTable & 0xffffff, 2u);
    EXPECT_EQ(a[2].driverKind, 1u);
}

// Order is by first register, then by count: the two elements at register 2 come first, the one
// with 2 registers ahead of the one with 4, then the element at register 8.
TEST(SCShaderInfoTest, SortUserElements) {
    IRTestHarness h;
    SCStageDescriptor infoDesc = Word(4);
    SCShaderInfo info(h.compiler(), 0, infoDesc);
    SCUserElementRecord r[3] = {{{0, 0, 8, 4, 0}, 1}, {{0, 0, 2, 4, 0}, 1}, {{0, 0, 2, 2, 0}, 1}};
    // The list holds pointers, so sorting rearranges those and leaves the array alone. The
    // expectations can therefore name elements by address, and the array must outlive the list's
    // use.
    for (SCUserElementRecord& e : r) info.userElements.PushBack(&e);
    info.SortUserElements();
    EXPECT_EQ(info.userElements.At(0), &r[2]);
    EXPECT_EQ(info.userElements.At(1), &r[1]);
    EXPECT_EQ(info.userElements.At(2), &r[0]);
}

// A stage compile at its end: a compiler on one stage, the nine hardware
// records in its stage table, a descriptor with room for four user elements.
class FillStageOutputTest : public ::testing::Test {
protected:
    // The instruction word that ends a program. The code hash looks for it, so the test programs
    // carry it in a known place.
    static constexpr uint32_t kEnd = 0xBF810000u;

    // Points the compiler at the stage and its records before creating the info. It rewrites the
    // descriptor fields set below on each call, so a test that wants another capacity or hardware
    // word changes it afterwards. Flags, path words and element counts are left as they were, and
    // carry over from one call to the next.
    SCShaderInfo* Make(uint32_t stage, uint32_t hwWord) {
        h.compiler().SetCurrentStage(stage);
        // Entries 6 to 14 are the nine hardware records. Index and table entry agree, so
        // records[7] is what HardwareStageRecord means by 7.
        for (uint32_t e = 6; e < 15; ++e) h.compiler().SetStageEntry(e, &records[e]);
        descriptor.hwStageWord = hwWord;
        descriptor.reservedVgprs = 3;
        descriptor.reservedSgprs = 5;
        descriptor.launchModeFlags = 0x1083;
        descriptor.userElementCapacity = 4;
        descriptor.userElements = storage;
        // The factory picks the class that fits the stage, which is what makes the static casts in
        // the tests below valid. The new info also becomes the compiler's current one.
        return CreateShaderInfo(h.compiler(), descriptor);
    }

    // Makes an element covering registers start to start + count - 1. It lives in the compiler's
    // arena, because the info's list stores the pointer and the element has to outlast this call.
    // The reported flag decides whether the driver gets to see it.
    SCUserElementRecord* Element(uint32_t kind, uint32_t start, uint32_t count, bool reported) {
        auto* e = h.compiler().EnsureArena(CompilerBase::kArenaMachineIR)->New<SCUserElementRecord>();
        e->element = SCUserDataElement{kind, 0, start, count, 0};
        e->reported = reported ? 1 : 0;
        return e;
    }

    IRTestHarness h;
    // Fifteen entries so that table indices can be used directly; 0 to 5 stay unused.
    ShaderOutput records[15] = {};
    SCStageDescriptor descriptor;
    SCUserDataElement storage[4] = {};
    // The end word is the second of three, so the code length (12 bytes) and the hashed length (8
    // bytes) differ and cannot be mistaken for one another.
    const uint32_t program[3] = {0x7e000000u, kEnd, 0x12345678u};
};

// Runs the same small compile through each stage and hardware word below. Most record fields are
// common to the stages; the hosting record and the number of input and output mappings are what
// vary.
TEST_F(FillStageOutputTest, EveryStageWritesItsHostingRecord) {
    struct Case {
        uint32_t stage;
        uint32_t hwWord;
        uint32_t record;
        uint32_t outputMappings;
        uint32_t inputMappings;
    };
    // Vertex as VS, LS and ES; pixel; geometry; compute; hull; domain as VS and ES.
    const Case cases[] = {
        {0, 4, 7, 2, 0}, {0, 0, 11, 0, 0}, {0, 2, 12, 2, 0}, {1, 5, 6, 0, 2},  {2, 3, 8, 2, 0},
        {3, 6, 9, 0, 0}, {4, 1, 10, 0, 0}, {5, 4, 7, 2, 0},  {5, 7, 12, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " word " << c.hwWord);
        // Several cases share a record, such as 7 for a vertex and a domain stage. Clearing them
        // keeps a value from the case before from passing as this one's.
        for (ShaderOutput& r : records) r = ShaderOutput{};
        SCShaderInfo* info = Make(c.stage, c.hwWord);
        EXPECT_EQ(h.compiler().ShaderInfo(), info);
        info->code = program;
        info->codeBytes = sizeof program;
        info->numVgprs = 10;
        info->numSgprs = 20;
        info->ldsBytes = 256;
        // Resource bits 0 and 1 are used and bit 0 is written, so the read-only set is 3 & ~1 = 2.
        info->uavUsed[0] = 3;
        info->uavWritten[0] = 1;
        // The position (usage 0) is noted after the generic value (usage 6) on purpose: the record
        // must list it first, which shows that the mappings are sorted and not kept in call order.
        info->RecordShaderIo(1, 6, 0, false, false, 0xf, 0, false, false, 0);
        info->RecordShaderIo(0, 0, 0, false, false, 0xf, 0, false, false, 0);
        // One element the driver is told about, at registers 6-7, and one it is not, at 2-3.
        info->userElements.PushBack(Element(17, 6, 2, true));
        info->userElements.PushBack(Element(32, 2, 2, false));
        // The harness is shared by the whole loop, so the scratch layout is emptied before this
        // case adds its object of 5 dwords.
        h.cfg().ResetScratchLayout();
        h.cfg().NewScratchObjectDescriptor(1, 5);

        // Finding the record also points the info's hwTable at the statistics inside it, so it
        // comes before the fill.
        ShaderOutput* record = info->HostingRecord();
        ASSERT_EQ(record, &records[c.record]);
        EXPECT_EQ(info->hwTable, &record->stats);
        ASSERT_EQ(info->FillStageOutput(record), 0);
        EXPECT_EQ(record->programCode, program);
        EXPECT_EQ(record->codeLenInByte, 12u);
        // The checksum covers the program up to and including its end word, while codeLenInByte
        // keeps the full 12 bytes with whatever follows that word.
        EXPECT_EQ(record->pm4CrcCodeLength, 8u);
        EXPECT_EQ(record->pm4Crc, ComputeCrc64(program, 8));
        EXPECT_EQ(record->NumVgprs, 10u);
        EXPECT_EQ(record->NumSgprs, 20u);
        EXPECT_EQ(record->numVgprsReserved, 3u);
        EXPECT_EQ(record->numSgprsReserved, 5u);
        EXPECT_EQ(record->LDSByteSize, 256u);
        EXPECT_EQ(record->ScratchSize, 8u) << "20 bytes are 5 dwords, rounded up to 8";
        EXPECT_EQ(record->MemSizePerThread, 8u);
        EXPECT_EQ(record->launchModeFlags, 0x1083u);
        // The float mode word is split between two fields: the low eight bits here and bit 8 in a
        // field of its own.
        EXPECT_EQ(record->FloatMode, info->floatModeWord & 0xffu);
        EXPECT_EQ(record->floatModeBit8, 1u);
        EXPECT_EQ(record->uavResourceUsage[0], 3u);
        EXPECT_EQ(record->uavReadOnlyUsage[0], 2u);
        EXPECT_EQ(record->hwStage, c.hwWord);
        EXPECT_EQ(ListingFieldsOf(*record).hwStage, c.hwWord) << "the listings see the same record";
        EXPECT_EQ(record->ScratchWaveOffsetReg, 0xFFFFu);
        ASSERT_EQ(record->userElements, storage);
        ASSERT_EQ(record->userElementCount, 1u) << "only reported elements reach the record";
        EXPECT_EQ(storage[0].driverKind, 17u);
        // The count is where the highest element ends, 6 + 2 = 8, and not the sum of the counts,
        // which would be 4. Registers below or between elements are thus included.
        EXPECT_EQ(info->userSgprCount, 8u) << "the unreported element counts too";
        EXPECT_EQ(record->outputMappingCount, c.outputMappings);
        EXPECT_EQ(record->inputMappingCount, c.inputMappings);
        if (c.outputMappings) {
            EXPECT_EQ(record->outputMappings[0][0], 0) << "position sorts first";
            EXPECT_EQ(record->paramExportCount, 2u);
        }
    }
}

// The pixel record's words: input control (the interpolant count), input
// address (the values the wave receives), depth control and format, the
// colour mask of each written target, the resource word.
TEST_F(FillStageOutputTest, PixelRecordWords) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; they get the
        // info as an argument once the case has made it.
        void (*set)(SCShaderInfoPS&);
        // Depth sets bit 0 of the depth control and stencil bit 1, so both give 3. The format is 1
        // for depth alone and 2 once stencil joins it.
        uint32_t inControl, inputAddr, zFormat, colourMask, depthLowBits;
    };
    const Case cases[] = {
        {"nothing read or exported", [](SCShaderInfoPS&) {}, 0, 0, 0, 0, 0},
        {"two interpolated inputs, center pair, position, front face",
         [](SCShaderInfoPS& ps) {
             ps.RecordShaderIo(0, 6, 0, false, false, 0xf, 0, false, false, 0);
             ps.RecordShaderIo(1, 6, 1, false, false, 0xf, 0, false, false, 1);
             // The input address is assembled from three parts: the interpolation modes in the low
             // bits (0x2), the four position components from bit 8 (0xF00) and the front face at
             // bit 12 (0x1000), together 0x1F02. The input control is just the two interpolants.
             ps.interpolationModes = 0x2;
             ps.positionComponents = 0xF;
             ps.frontFace = true;
         },
         2, 0x1F02, 0, 0, 0},
        {"depth and stencil", [](SCShaderInfoPS& ps) { ps.exportsDepth = ps.exportsStencilValue = true; }, 0, 0, 2, 0,
         3},
        {"depth alone", [](SCShaderInfoPS& ps) { ps.exportsDepth = true; }, 0, 0, 1, 0, 1},
        {"targets 0 and 3 written",
         [](SCShaderInfoPS& ps) {
             // Exports are numbered densely and the map gives the target behind each one. Targets
             // 0 and 3 take four mask bits each at four times their number: 0xF and 0xF << 12 make
             // 0xF00F.
             ps.colorExportCount = 2;
             ps.renderTargetMap[0] = 0;
             ps.renderTargetMap[1] = 3;
         },
         0, 0, 0, 0xF00F, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (ShaderOutput& r : records) r = ShaderOutput{};
        auto* ps = static_cast<SCShaderInfoPS*>(Make(1, 5));
        ps->code = program;
        ps->codeBytes = sizeof program;
        ps->ldsBytes = 1000;
        c.set(*ps);
        ShaderOutput* record = ps->HostingRecord();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(ps->FillStageOutput(record), 0);
        EXPECT_EQ(record->SPI_PS_IN_CONTROL, c.inControl);
        EXPECT_EQ(record->SPI_PS_INPUT_ADDR, c.inputAddr);
        EXPECT_EQ(record->SPI_SHADER_Z_FORMAT, c.zFormat);
        EXPECT_EQ(record->CB_SHADER_MASK, c.colourMask);
        EXPECT_EQ(record->DB_SHADER_CONTROL & 7u, c.depthLowBits);
        // 1,000 bytes of local data in whole granules of the target's size.
        const uint32_t granule = 1u << ir::Target(h.compiler()).LdsGranuleShift();
        EXPECT_EQ(record->SPI_SHADER_PGM_RSRC2_PS >> 8 & 0xFFu, (1000 + granule - 1) / granule);
        // The user register count is a five-bit field at bit 1, below the local-data field at bit
        // 8.
        EXPECT_EQ(record->SPI_SHADER_PGM_RSRC2_PS >> 1 & 31u, ps->userSgprCount);
    }
}

// The resource word's local-data field holds 255 granules; one byte more
// ends the stage with an error instead of a smaller allocation.
TEST_F(FillStageOutputTest, PixelLocalDataBeyondTheGranuleFieldIsRefused) {
    // The limit is stated in granules, so the byte counts are derived from the target and stay on
    // the two sides of the boundary whatever the granule is.
    const uint32_t granule = 1u << ir::Target(h.compiler()).LdsGranuleShift();
    for (uint32_t bytes : {255 * granule, 255 * granule + 1}) {
        SCOPED_TRACE(bytes);
        for (ShaderOutput& r : records) r = ShaderOutput{};
        SCShaderInfo* ps = Make(1, 5);
        ps->code = program;
        ps->codeBytes = sizeof program;
        ps->ldsBytes = bytes;
        // Running out of the field does not come back as a return value of FillStageOutput: the
        // error leaves the whole compile step, and RunGuarded turns it into a code, or 0 if the
        // step finished.
        const int32_t code = h.compiler().RunGuarded([&] { ps->FillStageOutput(ps->HostingRecord()); });
        if (bytes == 255 * granule) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(ps->HostingRecord()->SPI_SHADER_PGM_RSRC2_PS >> 8 & 0xFFu, 255u);
        } else {
            EXPECT_EQ(code, CompilerBase::kErrorGeneric);
        }
    }
}

// The compute resource word: work-group id components, thread id
// components, local data in whole granules up to the 9-bit field (one byte
// more is an error); the hull record's factor stride by domain.
TEST_F(FillStageOutputTest, ComputeAndHullRecordWords) {
    const uint32_t granule = 1u << ir::Target(h.compiler()).LdsGranuleShift();
    struct Case {
        const char* what;
        uint32_t ldsBytes;
        bool groupIdY;
        uint32_t threadIds;
        int32_t code;
        // Fields of the expected word: group id Y at bit 8, the thread id component count at bit
        // 11 and the granules at bit 15. One byte more than a granule gives 2 << 15, and 0x1FF is
        // the most nine bits can hold.
        uint32_t word;
    };
    const Case cases[] = {
        {"nothing", 0, false, 0, 0, 0},
        {"one byte more than a granule takes two", granule + 1, true, 2, 0, 2u << 15 | 1u << 8 | 2u << 11},
        {"the field's last value", 0x1FF * granule, false, 0, 0, 0x1FFu << 15},
        {"one byte beyond it", 0x1FF * granule + 1, false, 0, CompilerBase::kErrorGeneric, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (ShaderOutput& r : records) r = ShaderOutput{};
        auto* cs = static_cast<SCShaderInfoCS*>(Make(3, 6));
        cs->code = program;
        cs->codeBytes = sizeof program;
        cs->ldsBytes = c.ldsBytes;
        cs->tgidYEnable = c.groupIdY;
        cs->tidigCompCnt = c.threadIds;
        // The guard is needed because the last case ends in an error. Its record is not looked at,
        // since the fill did not complete.
        ASSERT_EQ(h.compiler().RunGuarded([&] { cs->FillStageOutput(cs->HostingRecord()); }), c.code);
        // The mask clears bits 1 to 5, the user register count, which is no part of what the cases
        // compare.
        if (c.code == 0) EXPECT_EQ(cs->HostingRecord()->COMPUTE_PGM_RSRC2 & ~0x3Eu, c.word);
    }
    // The factor stride grows by 8 bytes per domain value: 8, 16 and 24 for domains 0, 1 and 2.
    for (uint32_t domain : {0u, 1u, 2u}) {
        SCOPED_TRACE(domain);
        for (ShaderOutput& r : records) r = ShaderOutput{};
        auto* hs = static_cast<SCShaderInfoHS*>(Make(4, 1));
        hs->code = program;
        hs->codeBytes = sizeof program;
        hs->tessDomain = domain;
        hs->numInputCP = 3;
        hs->numOutputCP = 4;
        hs->numPatchConst = 5;
        hs->cpStride = 48;
        hs->numThreadsPerPatch = 2;
        // Only the third of these words is set. The record is still expected to show 1 and 0 for
        // the first two, so a hull stage that says nothing about them has a 1 in the first.
        hs->hsWords[2] = 9;
        hs->hsLast = 7;
        hs->tessPartitioning = 3;
        hs->tessOutputPrimitive = 2;
        hs->maxTessFactor = 15.5f;
        ShaderOutput* record = hs->HostingRecord();
        ASSERT_EQ(hs->FillStageOutput(record), 0);
        EXPECT_EQ(record->tessFactorStride, 8 * (domain + 1));
        const uint32_t words[] = {record->numInputCP, record->numOutputCP,        record->numPatchConst,
                                  record->cpStride,   record->numThreadsPerPatch, record->tessDomain,
                                  record->hsWords[0], record->hsWords[1],         record->hsWords[2],
                                  record->hsLast,     record->tessPartitioning,   record->tessOutputPrimitive};
        // Same order as the list above it; a failure prints the index, which finds the field in
        // either list.
        const uint32_t expected[] = {3, 4, 5, 48, 2, domain, 1, 0, 9, 7, 3, 2};
        EXPECT_EQ(record->maxTessFactor, 15.5f);
        for (size_t i = 0; i < std::size(words); ++i) EXPECT_EQ(words[i], expected[i]) << i;
        EXPECT_EQ(record->SPI_SHADER_PGM_RSRC2_HS >> 1 & 31u, hs->userSgprCount & 31u);
    }
}

// A compute stage multiplies its three dimensions, taking 0 as 1, so 64 alone gives 64 and 64 by 2
// gives 128. A vertex stage answers with the descriptor's stageKind, and hull and domain stages
// answer 0 even while that word is 9.
TEST_F(FillStageOutputTest, GroupThreadCountByStage) {
    SCShaderInfo* cs = Make(3, 6);
    static_cast<SCShaderInfoCS*>(cs)->numThreadX = 64;
    EXPECT_EQ(cs->GroupThreadCount(), 64u) << "Y and Z of 0 count as 1";
    static_cast<SCShaderInfoCS*>(cs)->numThreadY = 2;
    EXPECT_EQ(cs->GroupThreadCount(), 128u);
    // FillStageOutput writes to whatever record it is handed; it need not be one from the stage
    // table.
    ShaderOutput record{};
    cs->FillStageOutput(&record);
    EXPECT_EQ(record.NumThreadX, 64u);
    EXPECT_EQ(record.NumThreadY, 2u);
    descriptor.stageKind = 9;
    EXPECT_EQ(Make(0, 4)->GroupThreadCount(), 9u);
    EXPECT_EQ(Make(4, 1)->GroupThreadCount(), 0u);
    EXPECT_EQ(Make(5, 4)->GroupThreadCount(), 0u);
}

// Two ways to have no record: a pixel stage whose own entry, 6, is null, and stage 6, which has no
// entry assigned even with the table full.
TEST_F(FillStageOutputTest, NoHostingRecordWritesNothing) {
    for (uint32_t stage : {1u, 6u}) {
        SCShaderInfo* info = Make(stage, 5);
        // Make has just filled the table, so the null entry has to be put in after it.
        for (uint32_t e = 6; e < 15; ++e) h.compiler().SetStageEntry(e, stage == 1 && e == 6 ? nullptr : &records[e]);
        EXPECT_EQ(info->HostingRecord(), nullptr) << stage;
        EXPECT_EQ(info->GetHardwareStageRecord(), nullptr) << stage;
        // A null record is a permitted argument. The fill then returns 1 instead of 0 and has
        // nothing to write to.
        EXPECT_EQ(info->FillStageOutput(info->HostingRecord()), 1) << stage;
    }
}

// The record already holds the first stage's results when the geometry stage fills it. Sizes and
// register counts take the larger value, resource sets are united, and fields that describe the
// stage itself, such as hwStage, are overwritten.
TEST_F(FillStageOutputTest, SecondStageOfAPairMergesIntoTheRecord) {
    SCShaderInfo* gs = Make(2, 3);
    ShaderOutput& record = records[8];
    record.NumVgprs = 30;
    record.NumSgprs = 4;
    record.LDSByteSize = 1024;
    record.ScratchSize = 16;
    record.minNonZeroLimit = 4;
    record.flagD = 1;
    record.uavResourceUsage[1] = 8;
    record.uavReadOnlyUsage[1] = 8;
    record.FirstReservedSgpr = 9;
    record.hwStage = 2;
    // The first stage's resource covers registers 4-7 and the second one's 6-9. The merge writes
    // the united range, 4-9, into this array, after which the record points to the descriptor's
    // list.
    SCUserDataElement first[2] = {{0, 1, 4, 4, 0}, {1, 0, 10, 2, 0}};
    record.userElements = first;
    record.userElementCount = 2;
    storage[0] = {0, 1, 6, 4, 0};
    descriptor.userElementCount = 1;
    // This flag is what makes the fill combine with the record's contents instead of replacing
    // them, so it must be set before the call.
    gs->merging = 1;
    gs->numVgprs = 12;
    gs->numSgprs = 40;
    gs->ldsBytes = 64;
    gs->minNonZero = 8;
    // The record has bit 3 and this stage adds bit 0, used but not written, so both the usage set
    // and the read-only set become 8 | 1 = 9.
    gs->uavUsed[1] = 1;
    ASSERT_EQ(gs->FillStageOutput(&record), 0);
    EXPECT_EQ(record.NumVgprs, 30u);
    EXPECT_EQ(record.NumSgprs, 40u);
    EXPECT_EQ(record.LDSByteSize, 1024u);
    EXPECT_EQ(record.ScratchSize, 16u);
    // The smaller of the two limits wins, min(4, 8) = 4, with 0 meaning that no limit was set.
    // Taking a plain minimum would let that 0 win, which the end of the test rules out.
    EXPECT_EQ(record.minNonZeroLimit, 4u) << "a smaller non-zero limit stays";
    EXPECT_EQ(record.flagD, 1u);
    EXPECT_EQ(record.FirstReservedSgpr, 9u);
    EXPECT_EQ(record.uavResourceUsage[1], 9u);
    EXPECT_EQ(record.uavReadOnlyUsage[1], 9u);
    EXPECT_EQ(record.numVgprsReserved, 3u);
    EXPECT_EQ(record.hwStage, 3u);
    EXPECT_EQ(first[0].location, 4u);
    EXPECT_EQ(first[0].countAndTable, 6u) << "the resource spans what both stages use";
    EXPECT_EQ(record.userElements, storage) << "the record takes the descriptor's lists";

    // A zero limit in the record is replaced.
    record.minNonZeroLimit = 0;
    gs->FillStageOutput(&record);
    EXPECT_EQ(record.minNonZeroLimit, 8u);
}

// When the driver has laid out the user registers itself, the record takes both element counts
// from the configuration, and the driver's list stays untouched.
TEST_F(FillStageOutputTest, UserElementsTheDriverPlaced) {
    SCShaderInfo* vs = Make(0, 4);
    storage[0] = {17, 0, 0, 2, 0};
    storage[1] = {2, 0, 2, 4, 0};
    descriptor.userElementCount = 2;
    h.cfg().driverElementCount = 2;
    h.cfg().extElementCount = 3;
    // Reported, and at register 0 like the driver's first element, so it would replace that
    // element if the compiler's list were copied.
    vs->userElements.PushBack(Element(32, 0, 1, true));
    ShaderOutput record{};
    vs->FillStageOutput(&record);
    EXPECT_EQ(record.userElementCount, 2u);
    EXPECT_EQ(record.extUserElementCount, 3u);
    // Taken from the driver's elements: registers 0-1 and 2-5 end at 6.
    EXPECT_EQ(vs->userSgprCount, 6u);
    EXPECT_EQ(storage[0].driverKind, 17u) << "the compiler's own list is not copied over the driver's";
}

// Four reported elements meet room for two. The list is cut at the capacity, so the third storage
// entry stays zero, but the register count still covers all four: 4 times 2 is 8.
TEST_F(FillStageOutputTest, ReportedElementsStayWithinTheDriverStorage) {
    SCShaderInfo* ps = Make(1, 5);
    // Set after Make, which puts the capacity back to 4.
    descriptor.userElementCapacity = 2;
    for (uint32_t i = 0; i < 4; ++i) ps->userElements.PushBack(Element(17, i * 2, 2, true));
    ShaderOutput record{};
    ps->FillStageOutput(&record);
    EXPECT_EQ(record.userElementCount, 2u);
    EXPECT_EQ(storage[2].driverKind, 0u);
    EXPECT_EQ(ps->userSgprCount, 8u);
}

// A vertex stage under option 60 fills a block of its own in the record, with registers, data
// ranges and the user elements. The option is set after creation and still takes effect, so it is
// consulted when asked for and not fixed in the info.
TEST_F(FillStageOutputTest, TransformShaderBlock) {
    SCShaderInfo* vs = Make(0, 4);
    h.compiler().SetOption(60);
    ASSERT_TRUE(vs->VertexInputNeedsOption60());
    vs->returnAddrReg = 12;
    vs->dataInStart = 4;
    vs->dataInCount = 2;
    vs->dataOutStart = 8;
    vs->dataOutCount = 3;
    vs->sgprMod[3] = 0x55;
    vs->vgprMod[7] = 0x66;
    // An output is noted so that the zero mapping count below is a decision of the fill and not
    // just an empty list.
    vs->RecordShaderIo(0, 0, 0, false, false, 0xf, 0, false, false, 0);
    vs->userElements.PushBack(Element(17, 0, 2, true));
    ShaderOutput record{};
    vs->FillStageOutput(&record);
    // A reference into the record, so the second fill below shows through it without fetching the
    // block again.
    const TransformShaderBlock& t = record.transformShader;
    EXPECT_EQ(t.returnAddrReg, 12u);
    EXPECT_EQ(t.scratchOffsetReg, 0xFFFFu) << "no scratch-offset setup";
    EXPECT_EQ(t.userElementCount, 1u);
    EXPECT_EQ(t.userElements, storage);
    EXPECT_EQ(t.dataInStart, 4);
    EXPECT_EQ(t.dataOutCount, 3);
    EXPECT_EQ(t.sgpr_mod[3], 0x55u);
    EXPECT_EQ(t.vgpr_mod[7], 0x66u);
    EXPECT_EQ(record.outputMappingCount, 0u) << "a transform shader exports no parameters";

    // The scratch offset register is read from the destination of the set-up instruction. Until
    // the configuration names one, the block holds 0xFFFF, which cannot be confused with a
    // register number such as 14.
    SCInst* setup = h.Def(447, OPERAND_SCALAR_REG);
    setup->GetDst(0)->number = 14;
    h.cfg().scratchOffsetSetup = setup;
    vs->FillStageOutput(&record);
    EXPECT_EQ(t.scratchOffsetReg, 14u);
}

// In a mapping, byte 0 is the usage, byte 1 the usage index, byte 2 the first argument of the
// record call and byte 5 the explicit parameter slot. Order is by usage and then index, so the
// position leads and index 1 precedes index 4, whatever order they were noted in.
TEST_F(FillStageOutputTest, OutputMappingsWithExplicitParameterSlots) {
    descriptor.flags = SCStageDescriptor::ExplicitParamSlots;
    SCShaderInfo* vs = Make(0, 4);
    vs->RecordShaderIo(1, 6, 1, false, false, 0xf, 0, false, false, 5);
    vs->RecordShaderIo(2, 6, 0, false, false, 0x3, 0, true, true, 2);
    vs->RecordShaderIo(0, 0, 0, false, false, 0xf, 0, false, false, 0);
    vs->outputs[1].usageIndex = 0x30000 | 4; // a 16-bit pair: indices 4 and 3
    ShaderOutput record{};
    vs->FillStageOutput(&record);
    ASSERT_EQ(record.outputMappingCount, 3u);
    // The slots are 5, 2 and 0, so 6 exports are needed although there are three mappings: gaps
    // between explicit slots count.
    EXPECT_EQ(record.paramExportCount, 6u) << "highest parameter slot + 1";
    const uint8_t position[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t pair[8] = {6, 4, 2, 3, 3, 2, 0, 0};
    const uint8_t generic[8] = {6, 1, 1, 0, 0, 5, 0, 0};
    EXPECT_EQ(0, memcmp(record.outputMappings[0], position, 8));
    EXPECT_EQ(0, memcmp(record.outputMappings[1], generic, 8));
    EXPECT_EQ(0, memcmp(record.outputMappings[2], pair, 8));

    // The flag is read at each fill. Without it the count falls back to the three mappings and
    // byte 5 is left at 0.
    descriptor.flags = 0;
    vs->FillStageOutput(&record);
    EXPECT_EQ(record.paramExportCount, 3u) << "without explicit slots, one export per mapping";
    EXPECT_EQ(record.outputMappings[1][5], 0);
}

// Each input packs into two words. In the first the usage starts at bit 0, the index at 8, the
// component mask at 16, the slot at 20 and the default value at 28. Usage 2 sorts ahead of usage 6
// even though it was noted second.
TEST_F(FillStageOutputTest, PixelInputMappings) {
    SCShaderInfo* ps = Make(1, 5);
    // The usage index 0x20001 holds two: 1 goes into the first word at bit 8 and 2 into the second
    // word at bit 3. The last argument, 9, lands at bit 11 of the second word.
    ps->RecordShaderIo(3, 6, 0x20001, false, true, 0x3, 1, true, true, 9);
    ps->RecordShaderIo(1, 2, 0, false, false, 0xf, 3, false, false, 0);
    ShaderOutput record{};
    ps->FillStageOutput(&record);
    ASSERT_EQ(record.inputMappingCount, 2u);
    EXPECT_EQ(record.inputMappings[0][0], 2u | (0xfu << 16) | (1u << 20) | (3u << 28) | (1u << 30))
        << "colour is flat shaded";
    EXPECT_EQ(record.inputMappings[0][1], 0u);
    EXPECT_EQ(record.inputMappings[1][0], 6u | (1u << 8) | (3u << 16) | (3u << 20) | (1u << 28));
    EXPECT_EQ(record.inputMappings[1][1], 1u | 2u | 4u | (2u << 3) | (9u << 11));
    // No code was given to this info, so the fill must cope with a null program and hash nothing.
    EXPECT_EQ(record.pm4CrcCodeLength, 0u) << "no program";
}

// A non-zero path word or hardware word 7 puts a vertex, geometry or domain stage on the path. The
// descriptor flag is a separate request: it answers the second query and leaves the first one
// false.
TEST_F(FillStageOutputTest, NewestStagePathQueries) {
    struct Case {
        uint32_t stage;
        uint32_t hwWord;
        uint32_t pathWord;
        uint32_t flags;
        bool usesPath;
        bool needsPath;
    };
    const Case cases[] = {
        {0, 4, 0, 0, false, false},
        {0, 4, 1, 0, true, false},
        {0, 7, 0, 0, true, false},
        {2, 3, 1, 0, true, false},
        {1, 5, 1, 0, false, false},
        {5, 4, 1, 0, true, false},
        {0, 4, 0, SCStageDescriptor::NewestPath, false, true},
    };
    for (const Case& c : cases) {
        descriptor.newestPathWord = c.pathWord;
        descriptor.flags = c.flags;
        SCShaderInfo* info = Make(c.stage, c.hwWord);
        // Geometry and domain infos pass this cast as well, because they derive from the vertex
        // class. A pixel info does not, so it counts as not using the path even with the path word
        // set.
        const auto* vs = dynamic_cast<SCShaderInfoVS*>(info);
        EXPECT_EQ(vs != nullptr && vs->UsesNewestTargetStagePath(), c.usesPath) << c.stage << "/" << c.hwWord;
        EXPECT_EQ(info->NeedsNewestTargetStagePath(), c.needsPath) << c.stage << "/" << c.hwWord;
    }
    // The parameters behind the gate are readable only while it is non-zero: with gate 0 the
    // stored 5 reads as 0, with gate 3 it comes through. The third query gives 3, the gate's own
    // value.
    descriptor.newestGate = 0;
    descriptor.newestParamA = 5;
    descriptor.newestParamB = 6;
    SCShaderInfoVS* vs = static_cast<SCShaderInfoVS*>(Make(0, 4));
    EXPECT_EQ(vs->NewestTargetStageParamA(), 0u) << "a closed gate hides the words after it";
    descriptor.newestGate = 3;
    EXPECT_EQ(vs->NewestTargetStageParamA(), 5u);
    EXPECT_EQ(vs->NewestTargetStageParamB(), 6u);
    EXPECT_EQ(vs->NewestTargetStageParamC(), 3u);
}

// Option 134 has to be set before Make, since the intent is chosen at creation: 2 with the option,
// 0 without. A strategy of 0 is replaced by 23, while another value, such as 9, is taken as it is.
TEST_F(FillStageOutputTest, CreationIntentAndInstructionOption23) {
    descriptor.minVgprStrategy = 0;
    h.compiler().SetCurrentStage(0);
    h.compiler().SetOption(134);
    SCShaderInfo* info = Make(0, 4);
    EXPECT_EQ(info->intent, 2u);
    EXPECT_EQ(info->minVgprStrategy, 23u) << "word 18 of 0 gives strategy 23";
    descriptor.minVgprStrategy = 9;
    EXPECT_EQ(Make(0, 4)->minVgprStrategy, 9u);
    // 9 is binary 1001, so bit 3 is set.
    EXPECT_TRUE(Make(0, 4)->MinVgprStrategyBit3());
    h.compiler().ClearOption(134);
    EXPECT_EQ(Make(0, 4)->intent, 0u);

    SCInst* valu = h.Def(539);
    SCInst* salu = h.Def(447, OPERAND_SCALAR_TEMP);
    ASSERT_TRUE(valu->IsVectorAlu());
    // With the shader's flag at 0 the scalar instruction passes. With the flag at 1 an instruction
    // must be a vector one with its own flag bit 1 set, and setting compiler option 23 refuses
    // even that one.
    info->perShaderFlag = 0;
    EXPECT_TRUE(info->CheckInstOption23(*salu));
    info->perShaderFlag = 1;
    EXPECT_FALSE(info->CheckInstOption23(*salu));
    EXPECT_FALSE(info->CheckInstOption23(*valu)) << "flag bit 1 clear";
    valu->flags |= 2u;
    EXPECT_TRUE(info->CheckInstOption23(*valu));
    h.compiler().SetOption(23);
    EXPECT_FALSE(info->CheckInstOption23(*valu));
}

// The partner is the stage the vertex stage runs together with: the hull stage for word 0, the
// geometry stage for word 2, none for word 4. The answers change as the test rewrites the word,
// since the info reads it anew on each query.
TEST_F(FillStageOutputTest, MergedPartners) {
    SCStageDescriptor hull, geometry;
    SCShaderInfoVS* ls = static_cast<SCShaderInfoVS*>(Make(0, 0));
    // The array is indexed by stage number, 4 for hull and 2 for geometry.
    ls->stageDescriptors[4] = &hull;
    ls->stageDescriptors[2] = &geometry;
    EXPECT_EQ(ls->GetMergedPartnerInput(), &hull);
    descriptor.hwStageWord = 2;
    EXPECT_EQ(ls->GetMergedPartnerInput(), &geometry);
    descriptor.hwStageWord = 4;
    EXPECT_EQ(ls->GetMergedPartnerInput(), nullptr);
    EXPECT_TRUE(ls->IsVertexStageOfOtherType());
    descriptor.hwStageWord = 7;
    EXPECT_FALSE(ls->IsVertexStageOfOtherType()) << "word 7 is treated as ES";
    // The path word is zero here; hardware word 7 alone is enough.
    EXPECT_TRUE(ls->UsesNewestTargetStagePath());
}

// The geometry record's words: the instance count's field (0 below one, else
// the count's low seven bits times four plus one), the output primitive types
// of the four streams with the flag for streams whose types differ (only
// streams in use count), the ring sizes from the highest slot the ring
// carries and the declared vertex count, and, with its copy shader behind
// the program, where each program ends and the copy shader's vertex words.
TEST_F(FillStageOutputTest, GeometryRecordWords) {
    struct Case {
        const char* what;
        int32_t instances;
        uint32_t streamMask;
        uint32_t types[4];
        // The count times four plus one: 1 gives 5, 32 gives 129 and 127 gives 509. A count of 0
        // leaves the whole word 0.
        uint32_t instanceWord;
        // The four types start at bits 0, 8, 16 and 22, so four times 2 gives 0x00820202. Bit 31
        // marks differing types among the streams in the mask. Mask 5 means streams 0 and 2, so a
        // differing stream 1 is packed but does not raise the bit.
        uint32_t primitiveWord;
    };
    const Case cases[] = {
        {"no instancing, triangle strips", 0, 1, {2, 2, 2, 2}, 0, 0x00820202u},
        {"one instance", 1, 1, {2, 0, 0, 0}, 5, 2},
        {"32 instances", 32, 1, {2, 0, 0, 0}, 129, 2},
        {"127 instances, the field's last", 127, 1, {0, 0, 0, 0}, 509, 0},
        {"streams 0 and 2 with different types", 0, 5, {2, 0, 1, 0}, 0, 0x80010002u},
        {"stream 1 differs but is not used", 0, 5, {2, 1, 2, 0}, 0, 0x00020102u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (ShaderOutput& r : records) r = ShaderOutput{};
        auto* gs = static_cast<SCShaderInfoGS*>(Make(2, 3));
        gs->code = program;
        gs->codeBytes = sizeof program;
        gs->gsInstanceCount = c.instances;
        gs->streamMask = c.streamMask;
        for (uint32_t s = 0; s < 4; ++s) gs->outPrimType[s] = c.types[s];
        ShaderOutput* record = gs->HostingRecord();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(gs->FillStageOutput(record), 0);
        EXPECT_EQ(record->VGT_GS_INSTANCE_CNT, c.instanceWord);
        EXPECT_EQ(record->VGT_GS_OUT_PRIM_TYPE, c.primitiveWord);
        EXPECT_EQ(record->SPI_SHADER_PGM_RSRC2_GS,
                  ir::Target(h.compiler()).PackProgramWordSimple(false, gs->userSgprCount, false, false));
        EXPECT_EQ(record->copyShaderCodeEndOffset, 0u) << "no copy shader";
    }

    for (ShaderOutput& r : records) r = ShaderOutput{};
    auto* gs = static_cast<SCShaderInfoGS*>(Make(2, 3));
    // Two programs in one buffer: the geometry program in the first two words and the copy shader
    // in the last three, each with an end word of its own. The copy shader's offset of 8 is in
    // bytes.
    const uint32_t both[5] = {0x7e000000u, kEnd, 0x7e020000u, 0x7e040000u, kEnd};
    gs->code = both;
    gs->codeBytes = sizeof both;
    gs->maxOutputVertexCount = 4;
    gs->rasterStream = 0;
    gs->NoteRingOutput(0, 6, 0x77777777u); // the position, all four channels
    // Slot 1 is skipped and still paid for: the vertex size follows the highest slot, (2 + 1) * 4
    // = 12 dwords, and four vertices make the ring item 48.
    gs->NoteRingOutput(2, 41, 0x44447777u); // a parameter's x and y
    gs->copyShaderOffset = 8;
    gs->copyVgprs = 5;
    gs->copySgprs = 9;
    // Replaces the 3 and 5 that Make wrote, so the sums below show that these values are read at
    // the time of the fill.
    gs->descriptor->reservedVgprs = 2;
    gs->descriptor->reservedSgprs = 3;
    gs->copyPositionExports = 1;
    gs->copyParameterExports = 3;
    // Two of the parameters the copy shader sends, as it records them.
    gs->RecordShaderIo(1, 6, 2, false, false, 0x3, 0, false, false, 2);
    gs->RecordShaderIo(0, 6, 0, false, false, 0xF, 0, false, false, 0);
    ShaderOutput* record = gs->HostingRecord();
    ASSERT_EQ(gs->FillStageOutput(record), 0);
    EXPECT_EQ(record->maxOutputVertexCount, 4u);
    EXPECT_EQ(record->exportVertexSize, 12u) << "slots 0-2, four dwords each";
    EXPECT_EQ(record->streamVertexSize[0], 12u);
    EXPECT_EQ(record->streamVertexSize[1], 0u);
    EXPECT_EQ(record->gsVsRingItemSize, 48u);
    EXPECT_EQ(record->VGT_STRMOUT_CONFIG, 0u) << "stream 0 is rasterised";
    EXPECT_EQ(record->codeStartOffset, 0u);
    // The geometry program takes bytes 0 to 8 and the copy shader 8 to 20; its end doubles as the
    // end of the whole buffer.
    EXPECT_EQ(record->codeEndOffset, 8u);
    EXPECT_EQ(record->copyShaderCodeEndOffset, 20u);
    // The copy shader's own record: its program behind the geometry
    // program, its user data, registers on top of the reserved ones, and its
    // vertex words; the geometry record's vertex words stay the stage's.
    const CopyShaderRecord& copy = record->copyShader;
    // The offset is in bytes, hence the cast before adding; on the word pointer, 8 would be 32
    // bytes.
    EXPECT_EQ(copy.programCode, reinterpret_cast<const uint8_t*>(both) + 8);
    EXPECT_EQ(copy.codeLenInByte, 12u);
    uint64_t crc = 0;
    // Hashed from its own first word, both + 2. A hash from the start of the buffer would stop at
    // the geometry program's end word and never reach the copy shader.
    EXPECT_EQ(copy.pm4CrcCodeLength, ComputeCodeHash(both + 2, 12, kEnd, crc));
    EXPECT_EQ(copy.pm4CrcCodeLength, 12u);
    EXPECT_EQ(copy.pm4Crc, crc);
    EXPECT_NE(copy.pm4Crc, record->pm4Crc) << "each program has its own checksum";
    EXPECT_EQ(record->pm4CrcCodeLength, 8u) << "the geometry program ends at its own end";
    ASSERT_EQ(copy.userElementCount, 1u);
    EXPECT_EQ(copy.userDataLayoutFlags, 0u);
    EXPECT_EQ(copy.userElements[0].driverKind, 24u) << "the global table";
    EXPECT_EQ(copy.userElements[0].location, 0u);
    EXPECT_EQ(copy.userElements[0].countAndTable, 2u);
    EXPECT_EQ(copy.extUserElementCount, 0u);
    // The driver's reserved registers are added to the shader's own, and the scalar count also
    // includes the target's extra registers. The reserved ones begin right after the shader's own,
    // at 5 and 9.
    EXPECT_EQ(copy.NumVgprs, 2u + 5u);
    EXPECT_EQ(copy.NumSgprs, 9u + ir::Target(h.compiler()).ExtraScalarRegisterCount(false) + 3u);
    EXPECT_EQ(copy.numVgprsReserved, 2u);
    EXPECT_EQ(copy.numSgprsReserved, 3u);
    EXPECT_EQ(copy.FirstReservedVgpr, 5u);
    EXPECT_EQ(copy.FirstReservedSgpr, 9u);
    EXPECT_EQ(copy.ScratchSize, 0u);
    EXPECT_EQ(copy.SPI_SHADER_POS_FORMAT, SCTargetInfo::ModeFlagsFor(1));
    EXPECT_EQ(copy.SPI_VS_OUT_CONFIG, SCTargetInfo::DoubleLow5(2));
    ASSERT_EQ(copy.outputMappingCount, 2u);
    EXPECT_EQ(copy.paramExportCount, 2u);
    EXPECT_EQ(copy.outputMappingCount, record->outputMappingCount);
    for (uint32_t m = 0; m < 2; ++m)
        for (uint32_t b = 0; b < 8; ++b) EXPECT_EQ(copy.outputMappings[m][b], record->outputMappings[m][b]);
    EXPECT_EQ(copy.outputMappings[0][1], 0u) << "sorted by usage index";
    EXPECT_EQ(copy.outputMappings[1][1], 2u);
    EXPECT_EQ(copy.outputMappings[1][2], 1u) << "its parameter slot";
    EXPECT_EQ(copy.exportVertexSize, 12u);
    SCTargetInfo::VertexProgramWord word;
    // Leaving the other fields at their defaults is part of the check: without stream output or
    // several streams, the user-data count is the single thing this word adds.
    word.userDataCount = SCShaderInfoGS::kCopyShaderUserData;
    EXPECT_EQ(copy.SPI_SHADER_PGM_RSRC2_VS, ir::Target(h.compiler()).PackProgramWordVs(word));
    EXPECT_EQ(record->SPI_VS_OUT_CONFIG, 0u);
    EXPECT_EQ(record->SPI_SHADER_PGM_RSRC2_VS, 0u);
}

// The stream words: which streams have a vertex size (the rasterised one or,
// in the driver's mask mode, each in the mask; with stream output every
// stream written), the ring item of all streams, and the stream-output
// configuration (streams written in bits 0-3, the rasterised index in 4-6
// or the mask in 8-11 with bit 31). Slot 2 is the highest the ring carries
// (12 dwords); with several streams each has its own highest slot.
TEST_F(FillStageOutputTest, GeometryStreamWords) {
    struct Case {
        const char* what;
        bool multiStream;
        uint32_t streamMask;
        // -1 means the stream has no outputs. These slots count when several streams are in use;
        // otherwise the size comes from the ring's single highest slot, noted below as 2.
        int32_t streamMaxSlot[4];
        // Holds a stream index in modes 0 and 1 and a mask in mode 2. An index of -1, nothing
        // rasterised, is encoded as 4 in bits 4-6, which gives 0x40.
        int32_t rasterStream;
        uint32_t mode;
        bool streamOutput;
        uint32_t sizes[4];
        // Dwords per vertex for all streams that have outputs, whether or not their size is
        // reported. Streams with highest slots 1 and 3 need 8 + 16 = 24; the test multiplies by
        // its 3 vertices.
        uint32_t item;
        // For streams 1 and 3 written out with 1 rasterised: 0b1010 in the low bits and 1 << 4
        // make 0x1A. In mask mode, mask 5 becomes 5 << 8 with bit 31 set.
        uint32_t config;
    };
    const Case cases[] = {
        {"stream 0 rasterised", false, 1, {-1, -1, -1, -1}, 0, 1, false, {12, 0, 0, 0}, 12, 0x00u},
        {"nothing rasterised", false, 1, {-1, -1, -1, -1}, -1, 0, false, {0, 0, 0, 0}, 12, 0x40u},
        {"stream output of stream 0", false, 1, {-1, -1, -1, -1}, 0, 1, true, {12, 0, 0, 0}, 12, 0x01u},
        {"stream output, nothing rasterised", false, 1, {-1, -1, -1, -1}, -1, 0, true, {12, 0, 0, 0}, 12, 0x41u},
        {"mask mode, streams 0 and 2", true, 5, {2, -1, 0, -1}, 5, 2, false, {12, 0, 4, 0}, 16, 0x80000500u},
        {"mask mode, one stream's outputs",
         false,
         1,
         {-1, -1, -1, -1},
         15,
         2,
         false,
         {12, 12, 12, 12},
         12,
         0x8000'0F00u},
        {"streams 1 and 3 written out, 1 rasterised", true, 10, {-1, 1, -1, 3}, 1, 1, true, {0, 8, 0, 16}, 24, 0x1Au},
        {"streams 0-3 written out, 3 rasterised", true, 15, {0, 0, 1, 2}, 3, 1, true, {4, 4, 8, 12}, 28, 0x3Fu},
        {"several streams, none written out", true, 3, {2, 0, -1, -1}, 0, 1, false, {12, 0, 0, 0}, 16, 0x00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (ShaderOutput& r : records) r = ShaderOutput{};
        auto* gs = static_cast<SCShaderInfoGS*>(Make(2, 3));
        gs->code = program;
        gs->codeBytes = sizeof program;
        gs->maxOutputVertexCount = 3;
        gs->NoteRingOutput(2, 41, 0x77777777u);
        gs->multiStream = c.multiStream ? 1 : 0;
        gs->streamMask = c.streamMask;
        for (uint32_t s = 0; s < 4; ++s) gs->streamMaxSlot[s] = c.streamMaxSlot[s];
        gs->rasterStream = c.rasterStream;
        // Both descriptor fields are set for each case, because Make leaves them as the case
        // before had them.
        descriptor.rasterizedStreamMode = c.mode;
        descriptor.flags = c.streamOutput ? SCStageDescriptor::StreamOutput : 0u;
        gs->copyShaderOffset = 8;
        ShaderOutput* record = gs->HostingRecord();
        ASSERT_EQ(gs->FillStageOutput(record), 0);
        for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(record->streamVertexSize[s], c.sizes[s]) << "stream " << s;
        // With several streams the copy shader's waves start with the
        // stream-output configuration, which names their stream; stream
        // output enables it too.
        EXPECT_EQ(record->copyShader.SPI_SHADER_PGM_RSRC2_VS >> 12 & 1u, c.multiStream || c.streamOutput ? 1u : 0u);
        EXPECT_EQ(record->gsVsRingItemSize, c.item * 3);
        EXPECT_EQ(record->VGT_STRMOUT_CONFIG, c.config);
        // Unlike the stream sizes, this one keeps to the highest slot of the ring, whichever
        // streams are in use.
        EXPECT_EQ(record->exportVertexSize, 12u);
    }
    descriptor.rasterizedStreamMode = 0;
    descriptor.flags = 0;
}

// A geometry stage's stream-output declarations (slot, dword offset, -,
// buffer, component mask, stream, -) name each buffer in its stream's mask;
// the copy shader's resource word carries the buffers of every stream under
// stream output (bits 8-11, enable bit 12), none without. A fifth buffer or
// stream, a slot past the 32 outputs or components past the last dword a
// store's 12-bit byte offset reaches is refused and notes nothing.
TEST_F(FillStageOutputTest, GeometryStreamOutBuffers) {
    struct Case {
        const char* what;
        // A declaration's components are counted as packed one after another from its offset. Byte
        // offsets end at 4095, so dword 1023 (byte 4092) is the last. Mask 0xD has three
        // components, and from dword 1022 they would end at 1024, which is too far, while two
        // components just fit.
        std::vector<std::array<uint32_t, 7>> declarations;
        bool streamOutput;
        bool accepted;
        // One mask per stream with a bit for each buffer. In refused cases they stay zero, even
        // when an earlier declaration in the same list was good, so the list is checked before
        // anything is noted.
        uint32_t masks[4];
        // The union over the streams: stream 1 with buffer 1 and stream 3 with buffer 3 give 2 | 8
        // = 10.
        uint32_t bufferBits;
    };
    const Case cases[] = {
        {"none", {}, true, true, {0, 0, 0, 0}, 0},
        {"stream 0 to buffers 0 and 2",
         {{0, 0, 0, 0, 0xF, 0, 0}, {1, 4, 0, 2, 0x3, 0, 0}},
         true,
         true,
         {5, 0, 0, 0},
         5},
        {"buffer 3 and stream 3, the last accepted",
         {{2, 0, 0, 3, 0x1, 3, 0}, {0, 0, 0, 1, 0xF, 1, 0}},
         true,
         true,
         {0, 2, 0, 8},
         10},
        {"two declarations of one buffer",
         {{0, 0, 0, 1, 0x3, 2, 0}, {1, 2, 0, 1, 0xC, 2, 0}},
         true,
         true,
         {0, 0, 2, 0},
         2},
        {"without stream output the word names none", {{0, 0, 0, 1, 0xF, 0, 0}}, false, true, {2, 0, 0, 0}, 0},
        {"a fifth buffer", {{0, 0, 0, 0, 0xF, 0, 0}, {0, 0, 0, 4, 0xF, 0, 0}}, true, false, {0, 0, 0, 0}, 0},
        {"a fifth stream", {{0, 0, 0, 0, 0xF, 4, 0}}, true, false, {0, 0, 0, 0}, 0},
        {"slot 31 at dword 1023, the last accepted", {{31, 1023, 0, 0, 0x1, 0, 0}}, true, true, {1, 0, 0, 0}, 1},
        {"slot 32", {{32, 0, 0, 0, 0x1, 0, 0}}, true, false, {0, 0, 0, 0}, 0},
        {"dword 1024, past the store's offset", {{0, 1024, 0, 0, 0x1, 0, 0}}, true, false, {0, 0, 0, 0}, 0},
        {"x and y from dword 1022 end at the last", {{0, 1022, 0, 0, 0x3, 0, 0}}, true, true, {1, 0, 0, 0}, 1},
        {"x, z and w from dword 1022 reach past it", {{0, 1022, 0, 0, 0xD, 0, 0}}, true, false, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (ShaderOutput& r : records) r = ShaderOutput{};
        descriptor.flags = c.streamOutput ? SCStageDescriptor::StreamOutput : 0u;
        auto* gs = static_cast<SCShaderInfoGS*>(Make(2, 3));
        gs->code = program;
        gs->codeBytes = sizeof program;
        gs->rasterStream = 0;
        // Without an offset there is no copy shader, and this word belongs to its record.
        gs->copyShaderOffset = 8;
        // An array of seven words is laid out like a row of the parameter type, so the vector's
        // storage can be passed directly. An empty vector goes in with a count of 0.
        const auto* declarations = reinterpret_cast<const uint32_t(*)[7]>(c.declarations.data());
        EXPECT_EQ(gs->NoteStreamOutDeclarations(declarations, static_cast<uint32_t>(c.declarations.size())),
                  c.accepted);
        for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(gs->soBufferMasks[s], c.masks[s]) << "stream " << s;
        ShaderOutput* record = gs->HostingRecord();
        // The fill is expected to succeed after a refusal too; it then finds no buffers noted.
        ASSERT_EQ(gs->FillStageOutput(record), 0);
        const uint32_t word = record->copyShader.SPI_SHADER_PGM_RSRC2_VS;
        EXPECT_EQ(word >> 8 & 15u, c.bufferBits);
        EXPECT_EQ(word >> 12 & 1u, c.streamOutput ? 1u : 0u);
        // With stream output the buffers' table follows the global table
        // in the copy shader's user data.
        const CopyShaderRecord& copy = record->copyShader;
        // Each table takes two user registers, so the second one raises the count from 2 to 4 and
        // starts at register 2.
        EXPECT_EQ(word >> 1 & 31u, c.streamOutput ? 4u : 2u) << "the user-data count";
        ASSERT_EQ(copy.userElementCount, c.streamOutput ? 2u : 1u);
        EXPECT_EQ(copy.userElements[0].driverKind, 24u);
        if (c.streamOutput) {
            EXPECT_EQ(copy.userElements[1].driverKind, 22u) << "the stream-output buffers' table";
            EXPECT_EQ(copy.userElements[1].location, 2u);
            EXPECT_EQ(copy.userElements[1].countAndTable, 2u);
        }
    }
    descriptor.flags = 0;
}

// The vertex stages' program words on the families that do not merge
// stages: a local stage's word sizes its vertex in the data share, where
// the hull stage reads it (four dwords a slot up to the highest, in the
// description's granules, here the base's 256 bytes, at bit 7); the
// hardware vertex and export stages' words carry no size. Each record
// names the preloaded vector registers the shader reads: the instance id's
// (v3), also for a local stage, whose registers are the wave's first here,
// or the highest system value's (a domain stage's location v0-v1, relative
// patch v2, primitive id v3; on the generations that merge stages an
// export-stage domain finds them from v5, which its count leaves out).
TEST(SCShaderInfoProgramWords, VertexStagesSizeTheirDataShareAndPreloadedRegisters) {
    struct Case {
        const char* what;
        uint32_t chip;
        uint32_t stage;
        uint32_t hwWord;
        int32_t maxOutputSlot;
        bool instanceId;
        int32_t highest; // the highest register a system value is read from
        // A slot is 16 bytes. 16 slots fill one granule of 256 bytes, 17 need 272 and so a second
        // one, and 32 fill two exactly.
        uint32_t granules; // bits 7-15 of the word
        // The number of the highest register read, or 3 for the instance id, or 0 when nothing is
        // read. For a domain export stage on a merging generation the numbering starts at v5, so
        // v6 gives 1 and v8 gives 3.
        uint32_t vgprCompCnt;
    };
    const Case cases[] = {
        {"local, 16 slots in one granule", IRTestHarness::kChipFamily1, 0, 0, 15, false, -1, 1, 0},
        {"local, the 17th slot needs a second", IRTestHarness::kChipFamily1, 0, 0, 16, true, -1, 2, 3},
        {"local, 32 slots", IRTestHarness::kChipFamily4, 0, 0, 31, false, -1, 2, 0},
        {"local, one slot", IRTestHarness::kChipFamily4, 0, 0, 0, true, -1, 1, 3},
        {"hardware vertex stage", IRTestHarness::kChipFamily4, 0, 4, 16, true, -1, 0, 3},
        {"hardware vertex stage, primitive id", IRTestHarness::kChipFamily7, 0, 4, 0, false, 2, 0, 2},
        {"export stage", IRTestHarness::kChipFamily1, 0, 2, 16, false, -1, 0, 0},
        {"domain, nothing read", IRTestHarness::kChipFamily1, 5, 4, 0, false, -1, 0, 0},
        {"domain, location", IRTestHarness::kChipFamily4, 5, 4, 0, false, 1, 0, 1},
        {"domain, primitive id", IRTestHarness::kChipFamily7, 5, 4, 0, false, 3, 0, 3},
        {"domain export stage, relative patch", IRTestHarness::kChipFamily1, 5, 2, 0, false, 2, 0, 2},
        {"merging generation's domain export stage, location", IRTestHarness::kChipFamily7, 5, 2, 0, false, 6, 0, 1},
        {"merging generation's domain export stage, primitive id", IRTestHarness::kChipFamily7, 5, 2, 0, false, 8, 0,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chip is fixed when the harness is built, so each case needs its own, with records
        // and descriptor made anew beside it.
        IRTestHarness h(c.chip);
        ShaderOutput records[15] = {};
        h.compiler().SetCurrentStage(c.stage);
        for (uint32_t e = 6; e < 15; ++e) h.compiler().SetStageEntry(e, &records[e]);
        SCStageDescriptor descriptor = Word(c.hwWord);
        auto* vs = static_cast<SCShaderInfoVS*>(CreateShaderInfo(h.compiler(), descriptor));
        ASSERT_NE(vs, nullptr);
        // These three fields are normally the outcome of compiling the shader; setting them by
        // hand isolates the step that turns them into record words.
        vs->maxOutputSlot = c.maxOutputSlot;
        vs->usesInstanceId = c.instanceId;
        vs->highestSystemVectorInput = c.highest;
        ShaderOutput* record = vs->HostingRecord();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(vs->FillStageOutput(record), 0);
        // A domain stage's word has its own flag in those bits.
        if (c.stage == 0) EXPECT_EQ(record->SPI_SHADER_PGM_RSRC2_VS >> 7 & 511u, c.granules);
        EXPECT_EQ(record->vgprCompCnt, c.vgprCompCnt);
    }
}

// A geometry record names the preloaded vector registers its wave needs.
// On the generations that merge stages, a geometry half whose inputs reach
// up to the first register input packing may move (v8 for a geometry
// stage, v4 where the description answers for a vertex or domain stage)
// takes all of them; elsewhere the record keeps the stage's own count.
TEST(SCShaderInfoProgramWords, GeometryInputComponentsUpToTheFirstMovableRegister) {
    struct Case {
        const char* what;
        uint32_t chip;
        uint32_t entryStage;
        uint32_t compCnt;
        // On a merging generation the count becomes 3 exactly when it is one less than the first
        // movable register. With a limit of 8, 7 becomes 3 and 6 stays 6; with a limit of 4, 7
        // stays 7. Without merging, 7 stays as it is.
        uint32_t expected;
    };
    const Case cases[] = {
        {"merged, geometry stage, inputs up to v7", IRTestHarness::kChipFamily7, 2, 7, 3},
        {"merged, geometry stage, one short", IRTestHarness::kChipFamily7, 2, 6, 6},
        {"merged, vertex stage answers, up to v3", IRTestHarness::kChipFamily7, 0, 3, 3},
        {"merged, domain stage answers, up to v7", IRTestHarness::kChipFamily7, 5, 7, 7},
        {"merged, no inputs", IRTestHarness::kChipFamily7, 2, 0, 0},
        {"not merged, inputs up to v7", IRTestHarness::kChipFamily4, 2, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IRTestHarness h(c.chip);
        ShaderOutput records[15] = {};
        h.compiler().SetCurrentStage(2);
        for (uint32_t e = 6; e < 15; ++e) h.compiler().SetStageEntry(e, &records[e]);
        SCTargetInfo& target = ir::Target(h.compiler());
        // The first movable register depends on which stage the description answers for, so that
        // is set before the record is filled. The check after it confirms the limit the case
        // relies on.
        target.SetEntryStage({c.entryStage, 3, false, 0});
        EXPECT_EQ(target.FirstMovableInputReg(), c.entryStage == 0 || c.entryStage == 5 ? 4u : 8u);
        SCStageDescriptor descriptor = Word(3);
        auto* gs = static_cast<SCShaderInfoGS*>(CreateShaderInfo(h.compiler(), descriptor));
        ASSERT_NE(gs, nullptr);
        gs->gsVgprCompCnt = c.compCnt;
        ShaderOutput* record = gs->HostingRecord();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(gs->FillStageOutput(record), 0);
        EXPECT_EQ(record->vgprCompCnt, c.expected);
    }
}

} // namespace

// The clipper's word and the position export count follow the distances
// and the miscellaneous vector the stage sends: each distance vector is
// enabled by any of its four distances, the miscellaneous vector by any of
// its fields; records of other usages count no export.
TEST_F(FillStageOutputTest, ClipAndCullDistancesInTheClipperWord) {
    // Three sources are checked: recorded outputs and the miscellaneous flag drive the export
    // count, while the clipper's word follows the masks and the written fields.
    auto* vs = static_cast<SCShaderInfoVS*>(Make(0, 4));
    const SCTargetInfo& target = ir::Target(h.compiler());
    // The position is counted even when no output has been recorded.
    EXPECT_EQ(vs->PositionExportCount(), 1u);
    EXPECT_EQ(target.PackPaClVsOutCntl(vs->OutputControl()), 0u);
    vs->RecordShaderIo(0, 6, 0, false, false, 0xF, 0, false, false, 0);
    // Usage 7 adds one export per record, here two on top of the position. The usage 6 record
    // before it adds none.
    vs->RecordShaderIo(1, 7, 2, false, false, 0x7, 0, false, false, 1);
    vs->RecordShaderIo(2, 7, 3, false, false, 0x1, 0, false, false, 2);
    EXPECT_EQ(vs->PositionExportCount(), 3u);
    vs->miscVectorExport = 1;
    EXPECT_EQ(vs->PositionExportCount(), 4u);

    struct Case {
        uint8_t clip, cull;
        bool pointSize, layer, viewport;
        // Clip distances take bits 0-7 and cull distances bits 8-15. Bit 22 enables the vector
        // with distances 0-3 and bit 23 the one with 4-7: clip 0x07 gives 0x00400007, cull 0x10
        // gives 0x00801000. Point size, layer and viewport are bits 16, 18 and 19, with bit 21
        // enabling their vector.
        uint32_t word;
    } cases[] = {
        {0x07, 0x00, false, false, false, 0x00400007u}, {0x00, 0x10, false, false, false, 0x00801000u},
        {0x07, 0x30, false, false, false, 0x00C03007u}, {0xFF, 0xFF, false, false, false, 0x00C0FFFFu},
        {0x00, 0x00, true, false, false, 0x00210000u},  {0x00, 0x00, false, true, true, 0x002C0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        // One info serves all the cases, so each sets all five fields. The distance outputs and
        // the miscellaneous flag from above are still in place, yet they leave no bits in the
        // word.
        vs->clipDistanceMask = c.clip;
        vs->cullDistanceMask = c.cull;
        vs->writesPointSize = c.pointSize;
        vs->writesRenderTargetIndex = c.layer;
        vs->writesViewportIndex = c.viewport;
        EXPECT_EQ(target.PackPaClVsOutCntl(vs->OutputControl()), c.word);
    }
}
