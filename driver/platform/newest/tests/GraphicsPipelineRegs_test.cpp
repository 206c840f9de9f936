// The graphics pipeline's register values that follow by rule: user-data
// layout, wave limit, colour output and the 0xC258 candidates.
#include "CodeObjectWriter.h"
#include "TestDoubles.h"

#include "core/ChannelFormat.h"
#include "core/CodeObjectReader.h"
#include "newest/GraphicsPipelineRegs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Ardo4;
using PlatformTest::CodeObjectWriter;

// A code object that holds only notes, read back.
class Notes {
public:
    // EXPECT is used because the ASSERT macros return from the function and cannot stand in a
    // constructor. After a failed parse the test goes on, with the failure recorded.
    explicit Notes(const CodeObjectWriter& w) : image_(w.Build()), reader_(&callbacks_) {
        EXPECT_EQ(reader_.Parse(image_.data(), image_.size()), Platform::Success);
    }
    Platform::CodeObjectReader* Reader() { return &reader_; }

private:
    // Members are initialised in the order of declaration. The reader takes the address of the
    // callbacks, so they must stay above it, and the image lives as long as the reader that parsed
    // it.
    Platform::AllocCallbacks callbacks_ = Platform::DefaultAllocCallbacks();
    std::vector<uint8_t> image_;
    Platform::CodeObjectReader reader_;
};

// Gives the writer 64 bytes of code and a symbol that covers them. The tests then add just the
// registers and metadata they are about.
CodeObjectWriter Shader() {
    CodeObjectWriter w;
    w.text.resize(64);
    w.AddSymbol("_raruri_ps_main", ".text", 0, 64);
    return w;
}

// The last two values are the first user-data registers of HS and GS, which the tests below use as
// 0x2D0C and 0x2CCC.
constexpr UserDataStages AllStages = {true, true, true, 0x2D0C, 0x2CCC};

TEST(GraphicsUserData, NoMarkersNoEntries) {
    CodeObjectWriter w = Shader();
    // The value 0x10000000 is neither an entry index nor one of the roles the layout records, so
    // it must leave no trace.
    w.AddRegister(0x2C4C, 0x10000000);
    Notes notes(w);
    GraphicsUserDataLayout layout;
    BuildGraphicsUserDataLayout(notes.Reader(), AllStages, &layout);
    for (const auto& stage : layout.stage) {
        for (uint16_t r : stage.regs) {
            EXPECT_EQ(r, 0u);
        }
    }
    // Without metadata entry 32 the threshold stays at 0xFFFF, while a register of 0 means that
    // none was found.
    EXPECT_EQ(layout.spillThreshold, 0xFFFFu);
    EXPECT_EQ(layout.viewIdRegs[0], 0u);
    // Both stages are empty, and equal contents must give equal hashes.
    EXPECT_EQ(layout.stage[UserDataVs].hash, layout.stage[UserDataPs].hash);
}

// A small value in a user-data register is an entry index, and the layout stores the register
// under that index. Values from 0x10000000 up mark a role, such as 0x10000002 for the spill table
// or 0x1000000B for the view index.
TEST(GraphicsUserData, EntriesMarkersAndViewIndexPerStage) {
    CodeObjectWriter w = Shader();
    w.AddRegister(0x2D0C, 0); // HS entry 0
    w.AddRegister(0x2D0D, 0x1000000B); // HS view index
    w.AddRegister(0x2CCC + 31, 15); // GS entry 15, the stage's last register
    w.AddRegister(0x2CCC + 32, 14); // past the GS stage's 32
    w.AddRegister(0x2CCD, 0x1000000A);
    w.AddRegister(0x2C4C, 1);
    w.AddRegister(0x2C4D, 0x10000002);
    w.AddRegister(0x2C4E, 0x10000004); // instance offset: the vertex offset is one below
    w.AddRegister(0x2C4F, 0x10000008);
    w.AddRegister(0x2C50, 0x1000000A);
    w.AddRegister(0x2C51, 0x10000005);
    w.AddRegister(0x2C52, 0x10000009);
    w.AddRegister(0x2C0C, 2);
    w.AddRegister(0x2C0D, 0x1000000B); // PS view index
    w.AddRegister(0x2C0E, 0x1000000A); // counts in GS and VS only
    // These four entries come back as spill threshold 10, user-data limit 24, entry75 and entry76.
    w.AddMetadata(32, 10);
    w.AddMetadata(26, 24);
    w.AddMetadata(75, 3);
    w.AddMetadata(76, 4);
    Notes notes(w);
    GraphicsUserDataLayout layout;
    BuildGraphicsUserDataLayout(notes.Reader(), AllStages, &layout);
    EXPECT_EQ(layout.stage[UserDataHs].regs[0], 0x2D0Cu);
    EXPECT_EQ(layout.stage[UserDataGs].regs[15], 0x2CCCu + 31);
    // Entry 14 was named by register 0x2CEC, one past the stage's last register 0x2CEB, so it
    // stays empty.
    EXPECT_EQ(layout.stage[UserDataGs].regs[14], 0u);
    EXPECT_EQ(layout.stage[UserDataVs].regs[1], 0x2C4Cu);
    EXPECT_EQ(layout.stage[UserDataVs].spillTableReg, 0x2C4Du);
    EXPECT_EQ(layout.stage[UserDataPs].regs[2], 0x2C0Cu);
    // The marker sits on 0x2C4E and the result is one lower, 0x2C4D. In this set of registers that
    // is also the spill table's register.
    EXPECT_EQ(layout.vertexOffsetReg, 0x2C4Du);
    EXPECT_EQ(layout.drawIndexReg, 0x2C4Fu);
    EXPECT_EQ(layout.reg10000005, 0x2C51u);
    EXPECT_EQ(layout.reg10000009, 0x2C52u);
    EXPECT_EQ(layout.gsReg1000000A, 0x2CCDu);
    EXPECT_EQ(layout.vsReg1000000A, 0x2C50u);
    EXPECT_EQ(layout.spillThreshold, 10u);
    EXPECT_EQ(layout.userDataLimit, 24u);
    EXPECT_EQ(layout.entry75, 3u);
    EXPECT_EQ(layout.entry76, 4u);
    // HS and PS view-index registers, moved to the front in stage order.
    EXPECT_EQ(layout.viewIdRegs[0], 0x2D0Du);
    // GS and VS have no view-index register, so the one of PS moves up to slot 1 and leaves no
    // gap.
    EXPECT_EQ(layout.viewIdRegs[1], 0x2C0Du);
    EXPECT_EQ(layout.viewIdRegs[2], 0u);
    EXPECT_NE(layout.stage[UserDataVs].hash, layout.stage[UserDataPs].hash);

    // Stages the pipeline does not use are not looked at.
    GraphicsUserDataLayout vertexOnly;
    // The same notes are read again with the first two flags off. HS and GS registers are still in
    // them but must not appear, and the PS view index moves to slot 0.
    BuildGraphicsUserDataLayout(notes.Reader(), {false, false, true, 0x2D0C, 0x2CCC}, &vertexOnly);
    EXPECT_EQ(vertexOnly.stage[UserDataHs].regs[0], 0u);
    EXPECT_EQ(vertexOnly.gsReg1000000A, 0u);
    EXPECT_EQ(vertexOnly.viewIdRegs[0], 0x2C0Du);
}

TEST(GraphicsWaveLimit, FromRegistersLimitsAndTheChip) {
    struct Case {
        const char* name;
        // In order: the register with the block counts, the two bits the client cap needs, the
        // wave limit, the switch that forces the default, the default itself, the compute units
        // and the client cap.
        WaveLimitInput in;
        uint32_t field;
    };
    // 0x2C4A: 8 VGPR blocks (32), 2 SGPR blocks (16): min(800/16, 256/32) = 8
    // waves per SIMD, x 4 x 10 compute units = 320.
    const uint32_t rsrc1 = 8 | 2 << 6;
    const Case cases[] = {
        {"default limit", {rsrc1, 0, 0, 0xFFFFFFFF, false, 0xFFFFFFFF, 10, 0}, 63},
        {"limit below the waves", {rsrc1, 0, 0, 20, false, 0xFFFFFFFF, 10, 0}, 19},
        {"limit above the waves", {rsrc1, 0, 0, 400, false, 0xFFFFFFFF, 1, 0}, 30},
        {"client cap with both bits", {rsrc1, 1, 1, 400, false, 0xFFFFFFFF, 1, 5}, 3},
        {"client cap needs both bits", {rsrc1, 1, 0, 400, false, 0xFFFFFFFF, 1, 5}, 30},
        {"fewest waves", {63 | 15 << 6, 0, 0, 400, false, 0xFFFFFFFF, 1, 0}, 2},
        {"no compute units", {rsrc1, 0, 0, 400, false, 0xFFFFFFFF, 0, 0}, 0},
        {"no VGPRs", {2 << 6, 0, 0, 20, false, 0xFFFFFFFF, 10, 0}, 0},
        {"no limit", {rsrc1, 0, 0, 0, false, 0xFFFFFFFF, 10, 0}, 0},
        {"forced default", {rsrc1, 0, 0, 20, true, 7, 10, 0}, 7},
    };
    for (const Case& c : cases) {
        // The smallest shader case has 63 blocks, or 252 VGPRs, so one wave per SIMD and four in
        // all, giving 2. Zero compute units, VGPRs or limit must give 0 without a division by zero
        // or a wrap below it.
        EXPECT_EQ(WaveLimit2C47(c.in), c.field) << c.name;
    }
}

TEST(GraphicsColorOutput, ControlMasksAndExportFormats) {
    ColorOutputInput in = {};
    // Masks have 4 bits per target, so this one covers target 0 alone, while the write masks also
    // name targets 1 and 2.
    in.targetMask = 0xF;
    in.writeMasks[0] = 0xF;
    in.writeMasks[1] = 0x8;
    in.writeMasks[2] = 0x7;
    in.formats[0] = Formats::X8Y8Z8W8_Unorm;
    in.formats[1] = Formats::X16_Float;
    in.formats[2] = Formats::X10Y10Z10W2_Unorm;
    in.logicOp = 6;
    in.exportFormatsSetting = true;
    in.exportPacket = true;
    ColorOutput out = ComputeColorOutput(in);
    // The logic operation 6 is repeated in both halves of the byte at bit 16, giving 0x66. The
    // 0x10 is the blend mode in bits 4-6.
    EXPECT_EQ(out.a202, 0x10u | 0x66u << 16);
    // The write masks are packed in target order: 0xF, 0x8 << 4 and 0x7 << 8 make 0x78F. The next
    // value follows the target mask and stays 0xF.
    EXPECT_EQ(out.a08e, 0x78Fu);
    EXPECT_EQ(out.a08f, 0xFu);
    EXPECT_EQ(out.exportFormat[0], 0x4A5u);
    EXPECT_EQ(out.exportFormat[1], 0x306u);
    // Target 1 writes no colour (1), target 2 no alpha (2), targets 3-7
    // neither (3).
    EXPECT_EQ(out.exportFormat[2], 0x33333210u);

    // Not computed: the values stay 0 and bit 0 tells the hardware so.
    in.exportFormatsSetting = false;
    out = ComputeColorOutput(in);
    EXPECT_EQ(out.a202, 0x11u | 0x66u << 16);
    EXPECT_EQ(out.exportFormat[0], 0u);
    // Bit 0 needs both conditions: formats that were not computed and the export packet in use.
    // Without the packet it stays clear.
    in.exportPacket = false;
    EXPECT_EQ(ComputeColorOutput(in).a202 & 1u, 0u);
    in.exportFormatsSetting = true;
    in.exportPacket = true;

    // Dual-source blending without the second export: no blend mode bits.
    in.dualSourceBlend = true;
    out = ComputeColorOutput(in);
    EXPECT_EQ(out.a202 & 0x70u, 0u);
    EXPECT_EQ(out.exportFormat[0], 0u) << "not computed with dual-source blending";
    // 0xFF adds the mask of the second export, and the blend mode returns.
    in.targetMask = 0xFF;
    EXPECT_EQ(ComputeColorOutput(in).a202 & 0x70u, 0x10u);
    // The same input runs through the whole test, so each step has to undo its change before the
    // next one begins.
    in.dualSourceBlend = false;
    in.targetMask = 0xF;

    // Internal options.
    const uint32_t modes[4][2] = {{1, 0x20}, {2, 0x50}, {4, 0x60}, {8, 0x30}};
    for (const auto& [option, mode] : modes) {
        in.internalOptions = option;
        out = ComputeColorOutput(in);
        // The mask drops bit 0, which depends on whether export formats were computed and is not
        // the subject here.
        EXPECT_EQ(out.a202 & 0xFFFFFEu, mode | 0xCCu << 16) << option;
        EXPECT_EQ(out.a08f, 0xFu) << option;
        // Option 8 keeps the write masks of all three targets, while the other options reduce them
        // to target 0.
        EXPECT_EQ(out.a08e, option == 8 ? 0x78Fu : 0xFu) << option;
    }
    // Option 3 (mode 3 in bits 4-6) computes no export formats.
    in.internalOptions = 8;
    EXPECT_EQ(ComputeColorOutput(in).exportFormat[0], 0u);
    in.internalOptions = 0;

    // Nothing written: no colour output at all; the core setting 5 clears
    // the target masks of pipelines that are not internal.
    ColorOutputInput none = {};
    none.exportFormatsSetting = true;
    EXPECT_EQ(ComputeColorOutput(none).a202, 0u);
    // The setting clears the masks although three targets are written; marking the pipeline as
    // internal brings back 0x78F.
    in.coreSetting440136999 = 5;
    EXPECT_EQ(ComputeColorOutput(in).a08e, 0u);
    in.internalPipeline = true;
    EXPECT_EQ(ComputeColorOutput(in).a08e, 0x78Fu);
}

// Two values are computed at once. They differ with four shader engines and are equal with two.
// The low 16 bits hold a count minus one, so a count of 6 is stored as 5.
TEST(GraphicsC258, TessellationGeometryAndSettings) {
    uint32_t out[2] = {};
    C258Input tess = {};
    tess.hasTess = true;
    tess.a2d6 = 3;
    tess.shaderEngines = 4;
    tess.hwLevel = 5;
    tess.setting3279973116 = 2;
    ASSERT_EQ(ComputeC258Values(tess, out), Platform::Success);
    // e runs 3, 6: bits 0-15 = 5; four engines: value 0 has bits 18-19,
    // value 1 bit 20; setting 2 gives bit 22.
    EXPECT_EQ(out[0], 5u | 3u << 18 | 1u << 22);
    EXPECT_EQ(out[1], 5u | 1u << 20 | 1u << 22);
    // A count of 5: odd, so four engines take 10; two take 5 as it is.
    tess.a2d6 = 5;
    ASSERT_EQ(ComputeC258Values(tess, out), Platform::Success);
    // The count is doubled to 10 for four engines and stored as 9; two engines keep 5 and store 4.
    EXPECT_EQ(out[0] & 0xFFFFu, 9u);
    tess.shaderEngines = 2;
    ASSERT_EQ(ComputeC258Values(tess, out), Platform::Success);
    EXPECT_EQ(out[0], 4u | 1u << 20 | 1u << 22);
    EXPECT_EQ(out[1], out[0]);
    // Adding 0 repeatedly never reaches an end, so a zero count has to be refused before the
    // search starts.
    tess.a2d6 = 0;
    EXPECT_EQ(ComputeC258Values(tess, out), Platform::ErrorBadCodeObject) << "a count of 0 never ends";

    C258Input gs = {};
    gs.hasGs = true;
    // The count for this path sits from bit 8 up. 256 / 3 is 85 rounded down, made even as 84 for
    // four engines and stored as 83.
    gs.a2d6 = 3 << 8; // 256 / 3 = 85, 84 on many engines
    gs.shaderEngines = 4;
    // The setting is 1 here and in the plain case below, but bit 21 appears only there.
    gs.a2d5 = 1u << 19; // no bit 21/22
    gs.setting3279973116 = 1;
    ASSERT_EQ(ComputeC258Values(gs, out), Platform::Success);
    EXPECT_EQ(out[0], 83u | 3u << 18);
    EXPECT_EQ(out[1], 83u | 1u << 18 | 1u << 20);
    gs.a2d6 = 32 << 8; // 256 / 32 = 8: 256 / 8 = 32 >= 29 sets bit 18
    gs.shaderEngines = 1;
    gs.streamOut = true;
    ASSERT_EQ(ComputeC258Values(gs, out), Platform::Success);
    EXPECT_EQ(out[0], 7u | 1u << 16 | 1u << 18 | 1u << 20);

    C258Input plain = {};
    // With neither tessellation nor geometry, this value goes into the low bits unchanged, without
    // the minus one of the other two paths.
    plain.codeValue = 0x12;
    plain.a2db = 1u << 17;
    plain.shaderEngines = 2;
    plain.setting3279973116 = 1;
    ASSERT_EQ(ComputeC258Values(plain, out), Platform::Success);
    EXPECT_EQ(out[0], 0x12u | 1u << 16 | 1u << 20 | 1u << 21);
}

} // namespace

namespace {

TEST(GraphicsViewInstancing, ViewWordsReachA210) {
    uint32_t words[17] = {};
    words[7] = 0x6; // bits 0-1: 2
    words[13] = 0x000A0000; // upper half bits 0-3: 0xA
    // The parts are 0x1000, 0x200, 0x14000 and bit 0, together 0x15201. Bits of the old value
    // outside the two fields are kept.
    EXPECT_EQ(Ardo4::ViewInstancingA210(0x1000, 2, words, false), 0x1000u | 2u << 8 | 0xAu << 13 | 1u);
    EXPECT_EQ(Ardo4::ViewInstancingA210(0x1000, 1, words, false), 0x1000u) << "a single view";
    EXPECT_EQ(Ardo4::ViewInstancingA210(0x1000, 4, words, true), 0x1000u) << "a stage reads the view index";
    const uint32_t none[17] = {};
    // Bits 8-9 of the old value 0x300 are cleared first. Both new fields are 0, so nothing is put
    // back and bit 0 is not set.
    EXPECT_EQ(Ardo4::ViewInstancingA210(0x300, 2, none, false), 0u) << "fields cleared, bit 0 stays clear";
}

// The unchanged base yields true. Each case alters a copy of it, so a result of false can be
// traced to the fields that case changes.
TEST(GraphicsA293Bit27, DecisionTable) {
    using Ardo4::A293Bit27Input;
    // A bound depth-stencil state writing depth, ordered, early rejection;
    // a depth view that can be written; a blend state; one target written.
    A293Bit27Input base = {};
    base.mode = 2;
    base.depthStencilBound = true;
    // The case for unordered writes uses 0x44, which differs from this value in the bits 0x30.
    base.depthStencilFlags = 0x74;
    base.depthViewBound = true;
    base.colorBlendBound = true;
    base.a08e = 0xF;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; a capture would
        // no longer convert to it.
        void (*change)(A293Bit27Input*);
        bool result;
    };
    const Case cases[] = {
        {"mode 3 always", [](A293Bit27Input* in) { in->mode = 3; }, true},
        {"mode 0 never", [](A293Bit27Input* in) { in->mode = 0; }, false},
        {"metadata entry 29", [](A293Bit27Input* in) { in->entry29 = true; }, false},
        {"no depth-stencil state", [](A293Bit27Input* in) { in->depthStencilBound = false; }, false},
        {"writes, unordered", [](A293Bit27Input* in) { in->depthStencilFlags = 0x44; }, false},
        {"no depth view", [](A293Bit27Input* in) { in->depthViewBound = false; }, false},
        {"no blend state: early rejection decides", [](A293Bit27Input* in) { in->colorBlendBound = false; }, true},
        {"no blend state, mode 1",
         [](A293Bit27Input* in) {
             in->colorBlendBound = false;
             in->mode = 1;
         },
         false},
        {"target without blending passes", [](A293Bit27Input*) {}, true},
        {"blending target, second mask, no writes",
         [](A293Bit27Input* in) {
             // Bit 0 stands for target 0, the one that is written. Blending there passes with the
             // second mask set and depth read-only, and fails when just the first mask is set.
             in->blendMaskA = 1;
             in->blendMaskB = 1;
             in->viewReadOnlyDepth = true;
         },
         true},
        {"blending target, writes", [](A293Bit27Input* in) { in->blendMaskA = 1; }, false},
        {"mode 1, nested, writes",
         [](A293Bit27Input* in) {
             in->mode = 1;
             in->nestedOrOcclusion = true;
         },
         false},
        {"unwritten target is not examined",
         [](A293Bit27Input* in) {
             // Mask 2 names target 1, whose four bits in a08e (4-7) are 0. Its blending therefore
             // has no influence on the result.
             in->blendMaskA = 2;
             in->a08e = 0xF;
         },
         true},
    };
    for (const Case& c : cases) {
        A293Bit27Input in = base;
        c.change(&in);
        EXPECT_EQ(Ardo4::ComputeA293Bit27(in), c.result) << c.name;
    }
}

} // namespace
