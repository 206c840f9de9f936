// Graphics pipelines of the newest generation from code objects of the
// test-side writer: vertex and pixel stages, the context image and its hash,
// stream output and the stages that come later.
#include "CodeObjectWriter.h"
#include "PipelineCodeObjects.h"
#include "StreamFixture.h"

#include "core/ChannelFormat.h"
#include "core/ColorExport.h"
#include "gfxip/RingSizeRecord.h"
#include "newest/GraphicsPipeline.h"
#include "newest/ShaderPrefetcher.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Ardo4::GraphicsPipeline;
using Ardo4::GraphicsPipelineSetup;
using PlatformTest::CodeObjectWriter;

using NewestTest::AddGsStage;
using NewestTest::VertexAndPixel;

// Builds small graphics pipelines from code objects assembled in memory and compares the exact
// register packets they produce. Create turns a code object into an initialised pipeline. The
// tests then read its context and stream-output images directly, or record it into a command
// stream or a universal command buffer and walk the packets back. Settings, the ring-size record
// and the built code objects are fixture members shared by each pipeline of a test, so a setting
// has to be changed before the Create call it is meant for. The later tests work on bind
// sequences, where the expected packets depend on what was bound before.
class GraphicsPipelineTest : public NewestTest::StreamFixture {
protected:
    // The low-address switch is a static of the GPU memory double, so it goes on before the base
    // set-up, which may already allocate. TearDown puts it back last, because leaving it on would
    // change the addresses later fixtures in the same process see.
    void SetUp() override {
        TestDoubles::TestGpuMemory::lowAddresses = true;
        StreamFixture::SetUp();
        Ardo4::SetSettingDefaults(&settings);
    }
    void TearDown() override {
        StreamFixture::TearDown();
        TestDoubles::TestGpuMemory::lowAddresses = false;
    }
    // Describes the default chip. Members not named here stay zero, so export-format registers,
    // the export override and the extra shader registers are off until a test turns them on in its
    // own copy. The setup points at the fixture's ring record, which Init fills in and the tests
    // read back with Copy.
    GraphicsPipelineSetup ChipSetup() {
        GraphicsPipelineSetup s = {};
        s.hwLevel = 5;
        s.cuPerShaderArray = 10;
        s.shaderEngines = 4;
        s.addrConfig = 2;
        s.defaultLimit = 0xFFFFFFFF;
        s.ringSizes = &rings;
        return s;
    }
    // Returns the pipeline, or null when Init fails. The status goes to result in both cases, so a
    // test can tell why a code object was refused. The create info is taken by value, which lets
    // callers reuse theirs after the code object pointer is filled in here. A null setup means
    // ChipSetup.
    std::unique_ptr<GraphicsPipeline> Create(const CodeObjectWriter& w, Platform::Result* result = nullptr,
                                             Platform::GraphicsPipelineCreateInfo info = {},
                                             const GraphicsPipelineSetup* setup = nullptr) {
        // The bytes are kept in the fixture so that the pointer given to Init outlives the call. A
        // later push_back may move the inner vectors, but moving a vector keeps its heap buffer,
        // so pointers handed out earlier stay valid.
        images.push_back(w.Build());
        info.codeObject = images.back().data();
        info.codeObjectSize = images.back().size();
        auto p = std::make_unique<GraphicsPipeline>(f.device, settings, setup != nullptr ? *setup : ChipSetup());
        const Platform::Result r = p->Init(info, 0);
        if (result != nullptr) {
            *result = r;
        }
        return r == Platform::Success ? std::move(p) : nullptr;
    }
    // The SH register packets a bind writes for the pipeline, as the engine
    // reads them.
    std::vector<PlatformTest::WalkedPacket> ShPackets(const GraphicsPipeline& p,
                                                      const Ardo4::StageLimits (&limits)[5]) {
        Ardo4::CmdStream* s = NewStream();
        // EXPECT is used here instead of ASSERT because a fatal gtest assertion returns without a
        // value, which does not compile in a function that returns one.
        EXPECT_EQ(s->Begin(0, nullptr), Platform::Success);
        uint32_t* space = s->ReserveCommands();
        // WriteShCommands returns the end of what it wrote, and CommitCommands takes that end as
        // the new fill level. Each reserve has to be paired with one commit before the next
        // reserve.
        s->CommitCommands(p.WriteShCommands(*s, limits, space));
        EXPECT_EQ(s->End(), Platform::Success);
        auto memory = Memory({s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(WalkStream(&walker, s)) << walker.Error();
        return walker.OfOpcode(0x76);
    }
    // Two 8-bit unorm targets, the second writing alpha only, of a pixel
    // stage that exports to every target.
    static Platform::GraphicsPipelineCreateInfo TwoUnormTargets() {
        Platform::GraphicsPipelineCreateInfo info = {};
        info.targets[0].format = Formats::X8Y8Z8W8_Unorm;
        info.targets[0].writeMask = 0xF;
        info.targets[1].format = Formats::X8Y8Z8W8_Unorm;
        // Mask 0x8 is bit 3, alpha without a colour channel. It gives the second target a
        // different code from the first in the last export register, which is how the tests can
        // tell the two slots apart.
        info.targets[1].writeMask = 0x8;
        return info;
    }
    // Cuts a run of host dwords into packets. Each packet keeps its header as dwords[0], so for
    // register writes dwords[1] is the register offset and dwords[2] the first value. The header's
    // count field is the packet length minus 2: 0xC0026900 carries 2 and heads a packet of 4
    // dwords. No memory reader is needed, as the words are passed in directly.
    std::vector<PlatformTest::WalkedPacket> Split(const uint32_t* dwords, uint32_t count) {
        PlatformTest::CmdStreamWalker walker({});
        EXPECT_TRUE(walker.WalkHost(dwords, count)) << walker.Error();
        return walker.Packets();
    }
    Ardo4::Settings settings;
    GfxIp::RingSizeRecord rings;
    // One entry per Create call. Pipelines are locals of the test bodies and are destroyed before
    // the fixture's members, so the code objects outlast them.
    std::vector<std::vector<uint8_t>> images;
};

// Pins the whole layout of the simplest pipeline. The packet indices used here are reused by later
// tests: 6 is 0xA202, 12 is 0xA210. Inserting a packet into the image therefore shifts the checks
// of several tests.
TEST_F(GraphicsPipelineTest, VertexAndPixelOnly) {
    Platform::GraphicsPipelineCreateInfo info = {};
    info.logicOp = 6;
    info.targets[0] = {Formats::X8Y8Z8W8_Unorm, 0xF};
    CodeObjectWriter w = VertexAndPixel();
    w.AddMetadata(72, 1024); // VS scratch bytes
    Platform::Result result = Platform::Success;
    auto p = Create(w, &result, info);
    ASSERT_NE(p, nullptr) << result;
    // Packets 1-17 with 0xA210 at level 5; no export-format packet on a chip
    // without those registers.
    EXPECT_EQ(p->ContextImageDwords(), 52u);
    const auto packets = Split(p->ContextImage(), p->ContextImageDwords());
    ASSERT_EQ(packets.size(), 17u);
    EXPECT_EQ(packets[0].dwords[1], 0x2D5u);
    EXPECT_EQ(packets[6].dwords[1], 0x202u);
    // The 4-bit logic operation is repeated in two neighbouring nibbles from bit 16 up: 6 becomes
    // 0x66, and the register reads 0x00660010.
    EXPECT_EQ(packets[6].dwords[2], 0x10u | 0x66u << 16) << "logic operation 6";
    // 0xA08E and 0xA08F are neighbours, so one packet with two values writes both. The first value
    // follows the targets' write masks, the second the code object.
    EXPECT_EQ(packets[7].dwords, (std::vector<uint32_t>{0xC0026900, 0x08E, 0xF, 0xF}));
    EXPECT_EQ(packets[11].dwords[2], 0x1000u);
    EXPECT_EQ(packets[14].dwords, (std::vector<uint32_t>{0xC0025100, 0x003, 0x00011040, 0x40}));
    EXPECT_EQ(packets[15].dwords[2], 14u);
    EXPECT_EQ(packets[16].dwords, (std::vector<uint32_t>{0xC0004600, 0x12}));
    // Stream output off: the head alone with values 0 and 0.
    ASSERT_EQ(p->StreamoutImageDwords(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(p->StreamoutImage(), p->StreamoutImage() + 4),
              (std::vector<uint32_t>{0xC0026900, 0x2E5, 0, 0}));
    // 63 belongs to vertex work on the VS hardware stage. The same accessor gives 0 once that work
    // runs on the GS stage, as a later test checks.
    EXPECT_EQ(p->Sh47Value(), 63u);
    EXPECT_EQ(p->ValueA293() >> 28, 7u);
    EXPECT_EQ((p->ValueA293() >> 4) & 7u, 3u);
    EXPECT_EQ(p->UserData().stage[Ardo4::UserDataVs].regs[0], 0x2C4Cu);
    // Register 0 marks a stage the pipeline does not run, so user data has nowhere to go there.
    // The VS stage by contrast maps its first entry to 0x2C4C.
    EXPECT_EQ(p->UserData().stage[Ardo4::UserDataHs].regs[0], 0u);
    EXPECT_EQ(p->UserData().spillThreshold, 0xFFFFu);
    EXPECT_EQ(p->GetShaderStageInfo(Platform::ApiStageHs), nullptr);
    EXPECT_EQ(p->GetShaderStageInfo(Platform::ApiStageDs), nullptr);
    EXPECT_EQ(p->GetShaderStageInfo(Platform::ApiStageGs), nullptr);
    Platform::ShaderStats stats = {};
    EXPECT_EQ(p->GetShaderStats(Platform::ApiStageHs, &stats), Platform::ErrorUnavailable);
    EXPECT_EQ(p->GetShaderStats(Platform::ApiStageVs, &stats), Platform::Success);
    uint64_t sizes[GfxIp::RingSizeRecord::SizeCount] = {};
    rings.Copy(sizes);
    // The metadata gave 1024 bytes and the record holds dwords: 1024 / 4 = 256. The value arrives
    // through the ring record that ChipSetup points to.
    EXPECT_EQ(sizes[2], 256u) << "graphics scratch in dwords";
}

// Command buffers skip the context image when the hash matches, so the hash has to follow each
// context value and ignore the rest. If it took in code bytes or SH registers, binds would resend
// the image needlessly; if it missed a context register, a stale value would stay in the hardware.
// Each pair differs in as little as possible, so a failure points to one register.
TEST_F(GraphicsPipelineTest, ContextHashFollowsContextRegistersOnly) {
    auto first = Create(VertexAndPixel());
    CodeObjectWriter otherCode = VertexAndPixel();
    // Offset 0x100 is the start of the vertex shader's code, so this changes bytes the pipeline
    // really uses.
    otherCode.text[0x100] = 0x5A; // different code
    // The old entry is removed before the new one is added, so that the code object holds one
    // value for the register.
    otherCode.entries.erase(std::remove_if(otherCode.entries.begin(), otherCode.entries.end(),
                                           [](const auto& e) { return e.first == 0x2C4B; }),
                            otherCode.entries.end());
    otherCode.AddRegister(0x2C4B, 0x77); // a different SH register
    auto second = Create(otherCode);
    CodeObjectWriter otherContext = VertexAndPixel();
    otherContext.entries.erase(std::remove_if(otherContext.entries.begin(), otherContext.entries.end(),
                                              [](const auto& e) { return e.first == 0xA204; }),
                               otherContext.entries.end());
    otherContext.AddRegister(0xA204, 0x1234);
    auto third = Create(otherContext);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->ContextHash(), second->ContextHash());
    EXPECT_NE(first->ContextHash(), third->ContextHash());
    // With a target written, the logic operation reaches 0xA202.
    Platform::GraphicsPipelineCreateInfo copy = {};
    // The fourth pipeline differs from the first in the write mask alone and the fifth from the
    // fourth in the logic operation alone. That ties the first hash difference to 0xA08E and the
    // second to 0xA202.
    copy.targets[0].writeMask = 0xF;
    Platform::GraphicsPipelineCreateInfo invert = copy;
    invert.logicOp = 3;
    auto fourth = Create(VertexAndPixel(), nullptr, copy);
    auto fifth = Create(VertexAndPixel(), nullptr, invert);
    ASSERT_TRUE(fourth && fifth);
    EXPECT_NE(first->ContextHash(), fourth->ContextHash()) << "0xA08E differs";
    EXPECT_NE(fourth->ContextHash(), fifth->ContextHash()) << "0xA202 differs";
}

TEST_F(GraphicsPipelineTest, ViewInstancingWithoutViewIndexRegisters) {
    Platform::GraphicsPipelineCreateInfo info = {};
    info.viewCount = 2;
    info.viewWords[7] = 1;
    auto p = Create(VertexAndPixel(), nullptr, info);
    ASSERT_NE(p, nullptr);
    const auto packets = Split(p->ContextImage(), p->ContextImageDwords());
    // Fixes the register first, so that the value check below cannot pass on some other packet if
    // the order of the image changes. The expected value is 0x101.
    ASSERT_EQ(packets[12].dwords[1], 0x210u);
    EXPECT_EQ(packets[12].dwords[2], 1u << 8 | 1u);
    // A pixel shader that reads the view index leaves 0xA210 as compiled.
    CodeObjectWriter reads = VertexAndPixel();
    // The value the code object gives a user-data register can be a marker that says what the
    // register is to hold. 0x1000000B marks the view index, and Init then records the register in
    // viewIdRegs. Since the shader now reads the view itself, 0xA210 keeps the compiled 0.
    reads.AddRegister(0x2C0D, 0x1000000B);
    auto q = Create(reads, nullptr, info);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(Split(q->ContextImage(), q->ContextImageDwords())[12].dwords[2], 0u);
    EXPECT_EQ(q->UserData().viewIdRegs[0], 0x2C0Du);
}

TEST_F(GraphicsPipelineTest, StreamOutputStrides) {
    CodeObjectWriter w = VertexAndPixel();
    w.AddRegister(0xA2E5, 0xF);
    w.AddRegister(0xA2E6, 0x1);
    for (uint32_t i = 0; i < 4; ++i) {
        // The code object keeps the four strides in consecutive registers, 0xA2B5 to 0xA2B8, while
        // the image writes them four registers apart. For i = 1 the value 32 is read from 0xA2B6
        // and written to 0xA2B9.
        w.AddRegister(0xA2B5 + i, 16 * (i + 1));
    }
    auto p = Create(w);
    ASSERT_NE(p, nullptr);
    // The head of 4 dwords is followed by one packet of 3 dwords per stride: 4 + 4 x 3 = 16. With
    // stream output off the head stands alone.
    ASSERT_EQ(p->StreamoutImageDwords(), 16u);
    const auto packets = Split(p->StreamoutImage(), 16);
    ASSERT_EQ(packets.size(), 5u);
    const uint32_t regs[4] = {0x2B5, 0x2B9, 0x2BD, 0x2C1};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(packets[1 + i].dwords[1], regs[i]);
        EXPECT_EQ(packets[1 + i].dwords[2], 16 * (i + 1));
    }
    EXPECT_NE(p->ValueC258()[0] & (1u << 16), 0u) << "stream output";
    // A stride missing from the code object: refused.
    CodeObjectWriter missing = VertexAndPixel();
    missing.AddRegister(0xA2E5, 0xF);
    missing.AddRegister(0xA2E6, 0x1);
    // Starts as Success so that the check below proves Create reported the failure, and did not
    // just leave the variable as it was.
    Platform::Result result = Platform::Success;
    EXPECT_EQ(Create(missing, &result), nullptr);
    EXPECT_EQ(result, Platform::ErrorBadCodeObject);
}

TEST_F(GraphicsPipelineTest, MissingRegisters) {
    // Each register is left out on its own from a code object that is otherwise accepted, so a
    // refusal can come from that register alone. The list mixes context registers (0xA...) with SH
    // registers (0x2C...), and both kinds have to be present.
    for (uint32_t reg : {0xA204u, 0xA2D5u, 0xA08Fu, 0x2C4Au, 0x2C0Bu, 0xA207u, 0xA1C4u}) {
        CodeObjectWriter w = VertexAndPixel();
        w.entries.erase(
            std::remove_if(w.entries.begin(), w.entries.end(), [reg](const auto& e) { return e.first == reg; }),
            w.entries.end());
        Platform::Result result = Platform::Success;
        EXPECT_EQ(Create(w, &result), nullptr) << std::hex << reg;
        EXPECT_EQ(result, Platform::ErrorBadCodeObject) << std::hex << reg;
    }
}

// The GS hardware stage's registers and entry point.
void SetApiHash(CodeObjectWriter* w, uint32_t stage) {
    for (uint32_t word = 0; word < 4; ++word) {
        // A hash with a bit set is what makes an API stage count as present. With it
        // GetShaderStageInfo returns a record for the stage; without it the result is null even if
        // the matching hardware stage has code. One set bit in the first word is enough.
        w->AddMetadata(Platform::MetadataApiHash(stage, word), word == 0 ? 1 : 0);
    }
}

// Sets a register to one value whatever the writer held before. The removal comes first so that no
// second entry for the same register is left, and it does nothing when the register was not there.
void Replace(CodeObjectWriter* w, uint32_t reg, uint32_t value) {
    w->entries.erase(
        std::remove_if(w->entries.begin(), w->entries.end(), [reg](const auto& e) { return e.first == reg; }),
        w->entries.end());
    w->AddRegister(reg, value);
}

// 0xFF has four bits for each of the two targets TwoUnormTargets describes. The default code
// object yields 0xF in the context image, which covers the first target.
CodeObjectWriter AllTargetsCode() {
    CodeObjectWriter w = VertexAndPixel();
    Replace(&w, 0xA08F, 0xFF);
    return w;
}

// Vertex and pixel with hull and domain shaders, a2d6 giving the patch's
// vertex count.
CodeObjectWriter WithTessellation(uint32_t a2d6) {
    CodeObjectWriter w = VertexAndPixel();
    // Both hashes are set because hull and domain shaders come as a pair. The hull stage also gets
    // code of its own and its registers, while the code at the VS symbol now serves the domain
    // shader.
    SetApiHash(&w, Platform::ApiStageHs);
    SetApiHash(&w, Platform::ApiStageDs);
    w.AddSymbol("_raruri_hs_main", ".text", 0x380, 0x40);
    for (uint32_t reg : {0x2D0Au, 0x2D0Bu, 0xA286u, 0xA287u}) {
        w.AddRegister(reg, 1);
    }
    // The default code object already has 0xA2D6, so it is replaced and not added a second time.
    Replace(&w, 0xA2D6, a2d6);
    return w;
}

TEST_F(GraphicsPipelineTest, VertexWorkOnTheGsStageWithoutAGeometryShader) {
    CodeObjectWriter w = VertexAndPixel();
    // Bit 13 of 0xA2D5 moves the vertex work to the GS hardware stage. AddGsStage supplies that
    // stage's code and registers, but SetApiHash is left out on purpose: the hardware stage runs
    // although the API has no geometry shader, so the API stage info stays null.
    Replace(&w, 0xA2D5, 1u << 13);
    AddGsStage(&w);
    Platform::Result result = Platform::Success;
    auto p = Create(w, &result);
    ASSERT_NE(p, nullptr) << result;
    EXPECT_EQ(p->GetShaderStageInfo(Platform::ApiStageGs), nullptr);
    ASSERT_NE(p->GetShaderStageInfo(Platform::ApiStageVs), nullptr);
    EXPECT_EQ(p->GetShaderStageInfo(Platform::ApiStageVs)->hardwareStage, uint32_t(Platform::HwStageGs));
    EXPECT_EQ(p->Sh47Value(), 0u);
    // Bit 18 tells this kind of pipeline apart, just as bit 16 of the same word stands for stream
    // output in the strides test.
    EXPECT_NE(p->ValueC258()[0] & (1u << 18), 0u);

    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
    const Ardo4::StageLimits limits[5] = {};
    uint32_t* space = s->ReserveCommands();
    s->CommitCommands(p->WriteShCommands(*s, limits, space));
    // The SH commands are committed before new space is reserved for the context commands, so both
    // land in one stream in the order a bind writes them.
    space = s->ReserveCommands();
    s->CommitCommands(p->WriteContextCommands(*s, space));
    ASSERT_EQ(s->End(), Platform::Success);
    auto memory = Memory({s});
    PlatformTest::CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
    // 0x48 and 0x46 belong to the VS hardware stage, which is where a copy shader would run. With
    // vertex work on the GS stage and no geometry shader nothing runs there, so neither register
    // may start a packet.
    for (const auto& packet : walker.OfOpcode(0x76)) {
        EXPECT_NE(packet.dwords[1], 0x48u) << "no copy shader";
        EXPECT_NE(packet.dwords[1], 0x46u);
    }
    const auto context = walker.OfOpcode(0x69);
    ASSERT_FALSE(context.empty());
    EXPECT_EQ(context[0].dwords[1], 0x2CEu) << "the GS stage's context registers first";
    // 0xA2A5 carries the code's value at level 5.
    bool ring = false;
    for (const auto& packet : context) {
        ring = ring || (packet.dwords[1] == 0x2A5 && packet.dwords[2] == 0x77);
    }
    EXPECT_TRUE(ring);
}

TEST_F(GraphicsPipelineTest, GeometryShaderWithItsCopyShader) {
    CodeObjectWriter w = VertexAndPixel();
    AddGsStage(&w);
    SetApiHash(&w, Platform::ApiStageGs);
    // The count sits from bit 8 up here, so 4 << 8 means 4. 256 / 4 = 64 is stored minus one,
    // which gives the 63 checked below.
    Replace(&w, 0xA2D6, 4 << 8);
    Platform::Result result = Platform::Success;
    auto p = Create(w, &result);
    ASSERT_NE(p, nullptr) << result;
    ASSERT_NE(p->GetShaderStageInfo(Platform::ApiStageGs), nullptr);
    EXPECT_EQ(p->GetShaderStageInfo(Platform::ApiStageHs), nullptr);
    EXPECT_EQ(p->ValueC258()[0] & 0xFFFFu, 63u) << "256 / 4 = 64";
    uint64_t sizes[GfxIp::RingSizeRecord::SizeCount] = {};
    rings.Copy(sizes);
    // The record keeps the low 15 bits of the size in the code object: 0x12345 & 0x7FFF = 0x2345.
    EXPECT_EQ(sizes[3], 0x12345u & 0x7FFFu);

    // Entry 0 limits the vertex stage and entry 3 the geometry stage. Both have a limit so the
    // test can see that the smaller one is used: 4 x 10 / 16 = 2.5, cut to 2. The larger limit
    // would have given 5.
    const Ardo4::StageLimits limits[5] = {{8, 0}, {}, {}, {4, 0}, {}};
    bool copyShader = false;
    uint32_t gsWaves = 0;
    // Starts at 1 while 0 is expected, so the check fails if no packet for 0x46 is found. The copy
    // shader gets no wave limit, even though the vertex entry asks for 8.
    uint32_t copyWaves = 1;
    for (const auto& packet : ShPackets(*p, limits)) {
        copyShader = copyShader || packet.dwords[1] == 0x48;
        if (packet.dwords[1] == 0x87) {
            gsWaves = (packet.dwords[2] >> 16) & 0x3F;
        }
        if (packet.dwords[1] == 0x46) {
            copyWaves = (packet.dwords[2] >> 16) & 0x3F;
        }
    }
    EXPECT_TRUE(copyShader);
    EXPECT_EQ(gsWaves, 2u) << "the smaller of 8 and 4 waves, x 10 / 16";
    EXPECT_EQ(copyWaves, 0u);

    // A GS context register missing from the code object: refused.
    CodeObjectWriter broken = VertexAndPixel();
    AddGsStage(&broken);
    SetApiHash(&broken, Platform::ApiStageGs);
    broken.entries.erase(
        std::remove_if(broken.entries.begin(), broken.entries.end(), [](const auto& e) { return e.first == 0xA2D9; }),
        broken.entries.end());
    EXPECT_EQ(Create(broken, &result), nullptr);
    EXPECT_EQ(result, Platform::ErrorBadCodeObject);
}

TEST_F(GraphicsPipelineTest, TessellationOnAFourEngineChip) {
    CodeObjectWriter w = VertexAndPixel();
    SetApiHash(&w, Platform::ApiStageHs);
    SetApiHash(&w, Platform::ApiStageDs);
    w.AddSymbol("_raruri_hs_main", ".text", 0x380, 0x40);
    w.AddRegister(0x2D0A, 1);
    w.AddRegister(0x2D0B, 2);
    w.AddRegister(0xA286, 3);
    w.AddRegister(0xA287, 4);
    Replace(&w, 0xA2D6, 3);
    Platform::Result result = Platform::Success;
    auto p = Create(w, &result);
    ASSERT_NE(p, nullptr) << result;
    // The field holds the count minus one, so a final count of 6 reads as 5.
    EXPECT_EQ(p->ValueC258()[0] & 0xFFFFu, 5u) << "3, then 6";
    // Tessellation shifts the stages along: the API vertex shader runs on the HS hardware stage,
    // and the domain shader takes over the VS stage that the vertex shader has in a plain
    // pipeline.
    EXPECT_EQ(p->GetShaderStageInfo(Platform::ApiStageVs)->hardwareStage, uint32_t(Platform::HwStageHs));
    EXPECT_EQ(p->GetShaderStageInfo(Platform::ApiStageDs)->hardwareStage, uint32_t(Platform::HwStageVs));
    uint64_t sizes[GfxIp::RingSizeRecord::SizeCount] = {};
    rings.Copy(sizes);
    EXPECT_EQ(sizes[4], 1u);
    EXPECT_EQ(sizes[5], 508u);
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
    uint32_t* space = s->ReserveCommands();
    s->CommitCommands(p->WriteContextCommands(*s, space));
    ASSERT_EQ(s->End(), Platform::Success);
    auto memory = Memory({s});
    PlatformTest::CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
    // The hull stage's two registers are neighbours and share one packet, and they precede the
    // other stages' context registers. The values 3 and 4 are those added to the code object
    // above.
    EXPECT_EQ(walker.OfOpcode(0x69)[0].dwords, (std::vector<uint32_t>{0xC0026900, 0x286, 3, 4}));
    // A vertex count of 0 could never be reached.
    Replace(&w, 0xA2D6, 0);
    EXPECT_EQ(Create(w, &result), nullptr);
    EXPECT_EQ(result, Platform::ErrorBadCodeObject);
}

// A chip with the export-format registers gets packet 18 with each target's
// formats (0xA202 bit 0 clear); a pipeline that asks for 0xA2A6 bit 0 has
// none, as the device does not override it.
TEST_F(GraphicsPipelineTest, ExportFormatsOnAChipWithTheirRegisters) {
    GraphicsPipelineSetup setup = ChipSetup();
    setup.exportFormatRegisters = true;
    Platform::GraphicsPipelineCreateInfo info = TwoUnormTargets();
    const CodeObjectWriter w = AllTargetsCode();
    Platform::Result result = Platform::Success;
    auto p = Create(w, &result, info, &setup);
    ASSERT_NE(p, nullptr) << result;
    // The plain image of 52 dwords plus one packet of 5: header, offset and the three export
    // registers 0xA1D5 to 0xA1D7.
    EXPECT_EQ(p->ContextImageDwords(), 57u);
    const auto packets = Split(p->ContextImage(), p->ContextImageDwords());
    ASSERT_EQ(packets.size(), 18u);
    // This local hides the fixture's member f for the rest of the body. Create is a member
    // function and still uses the fixture's own.
    const uint32_t f = Formats::ExportFormatOf(Formats::X8Y8Z8W8_Unorm);
    ASSERT_NE(f, 0u);
    const uint32_t alpha = Formats::ExportFormatAlphaCode(f);
    // 0xA1D7: target 1 writes no colour channel (1), targets 2-7 nothing (3).
    EXPECT_EQ(packets[17].dwords,
              (std::vector<uint32_t>{0xC0036900, 0x1D5, f | f << 4, alpha | alpha << 4, 0x33333310}));
    EXPECT_EQ(packets[6].dwords[2] & 1u, 0u) << "0xA202 bit 0: export formats computed";

    // Not computed with the setting off: the packet stays, zero, with 0xA202 bit 0.
    settings.h639180784 = false;
    p = Create(w, &result, info, &setup);
    ASSERT_NE(p, nullptr) << result;
    const auto off = Split(p->ContextImage(), p->ContextImageDwords());
    ASSERT_EQ(off.size(), 18u);
    EXPECT_EQ(off[17].dwords, (std::vector<uint32_t>{0xC0036900, 0x1D5, 0, 0, 0}));
    EXPECT_EQ(off[6].dwords[2] & 1u, 1u);
    // Put back before the next Create, so that the checks below see the create option alone and
    // not the setting as well.
    settings.h639180784 = true;

    info.optA2A6Bit0 = true;
    p = Create(w, &result, info, &setup);
    ASSERT_NE(p, nullptr) << result;
    EXPECT_EQ(p->ContextImageDwords(), 52u);
    // The device override brings the packet back although the pipeline still asks for 0xA2A6 bit
    // 0. The image therefore grows from 52 to 57 dwords again.
    setup.exportOverride = true;
    p = Create(w, &result, info, &setup);
    ASSERT_NE(p, nullptr) << result;
    EXPECT_EQ(p->ContextImageDwords(), 57u);
}

// The blit's export override of a bound pipeline: only the slot's fields
// of the three export registers change; a format the slot already exports,
// or a pipeline that computed no export formats, writes nothing.
TEST_F(GraphicsPipelineTest, AnExportOverrideRewritesOnlyItsSlotsFields) {
    GraphicsPipelineSetup setup = ChipSetup();
    setup.exportFormatRegisters = true;
    const Platform::GraphicsPipelineCreateInfo info = TwoUnormTargets();
    const CodeObjectWriter w = AllTargetsCode();
    Platform::Result result = Platform::Success;
    auto computed = Create(w, &result, info, &setup);
    ASSERT_NE(computed, nullptr) << result;
    // The second pipeline is created with the setting off and so has no computed export formats.
    // The setting goes back on before the command buffer is built from the same settings, which
    // leaves the pipeline as the one difference.
    settings.h639180784 = false;
    auto uncomputed = Create(w, &result, info, &setup);
    ASSERT_NE(uncomputed, nullptr) << result;
    settings.h639180784 = true;

    const Platform::CmdBufferCreateInfo ci = {allocator, Platform::QueueTypeUniversal, Platform::EngineTypeUniversal,
                                              0};
    Ardo4::UniversalCmdBuffer cb(f.device, ci, settings);
    ASSERT_EQ(cb.Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
    ASSERT_EQ(cb.Begin({0, nullptr, nullptr, &linear}), Platform::Success);
    // Returns just the packets one override adds, by noting the chunk's fill level before the call
    // and splitting what lies beyond it. This relies on the recording staying in the same chunk.
    // The call goes through the blit interface, the base class that offers it.
    auto overrides = [&](const Platform::SwizzledFormat& format, uint32_t slot) {
        const Platform::CmdStreamChunk* chunk = cb.DrawEngineStream().CurrentChunk();
        const uint32_t before = chunk->usedDwords;
        static_cast<GfxIp::BlitGraphicsCmdBuffer&>(cb).OverrideColorExportFormat(format, slot);
        return Split(chunk->cpuAddr + before, chunk->usedDwords - before);
    };
    const uint32_t unorm = Formats::ExportFormatOf(Formats::X8Y8Z8W8_Unorm);
    const uint32_t uint = Formats::ExportFormatOf(Formats::X32_Uint);
    ASSERT_NE(uint, unorm);
    cb.CmdBindPipeline(1, computed.get());
    const auto written = overrides({Formats::X32_Uint, {2, 0, 0, 1}}, 1);
    ASSERT_EQ(written.size(), 1u);
    // Slot 1's alpha field: one channel, no alpha (2).
    EXPECT_EQ(written[0].dwords,
              (std::vector<uint32_t>{0xC0036900, 0x1D5, unorm | uint << 4,
                                     Formats::ExportFormatAlphaCode(unorm) | Formats::ExportFormatAlphaCode(uint) << 4,
                                     0x33333320}));
    EXPECT_TRUE(overrides({Formats::X8Y8Z8W8_Unorm, {2, 3, 4, 5}}, 0).empty());
    cb.CmdBindPipeline(1, uncomputed.get());
    EXPECT_TRUE(overrides({Formats::X32_Uint, {2, 0, 0, 1}}, 1).empty());
    EXPECT_EQ(cb.End(), Platform::Success);
}

// The device flag 0x10000: every stage writes one more register from its
// code object (0 when the code object has none), after the stage's image;
// without the flag none of them is written.
TEST_F(GraphicsPipelineTest, TheDeviceFlagAddsOneRegisterPerStage) {
    CodeObjectWriter w = VertexAndPixel();
    // The extra registers are given values that echo their own offsets, so a value written to the
    // wrong register shows up at once. Offsets in the packets count from 0x2C00: 0x2C45 is 0x45
    // and 0x2D00 is 0x100.
    w.AddRegister(0x2C45, 0x45);
    w.AddRegister(0x2C06, 0x06);
    CodeObjectWriter gs = VertexAndPixel();
    AddGsStage(&gs);
    SetApiHash(&gs, Platform::ApiStageGs);
    gs.AddRegister(0x2C80, 0x80);
    gs.AddRegister(0x2C06, 0x06);
    CodeObjectWriter tess = WithTessellation(4);
    tess.AddRegister(0x2D00, 0xD00);
    tess.AddRegister(0x2C06, 0x06);
    const struct {
        const char* name;
        // Points to the writers declared above, which live until the end of the test.
        const CodeObjectWriter* code;
        std::vector<std::pair<uint32_t, uint32_t>> extra; // offset, value
    } cases[] = {
        {"vertex and pixel", &w, {{0x45, 0x45}, {0x06, 0x06}}},
        {"geometry", &gs, {{0x80, 0x80}, {0x06, 0x06}}},
        {"tessellation, no 0x2C45 in the code", &tess, {{0x100, 0xD00}, {0x45, 0}, {0x06, 0x06}}},
    };
    for (const auto& c : cases) {
        for (bool flag : {false, true}) {
            GraphicsPipelineSetup setup = ChipSetup();
            setup.extraShaderRegisters = flag;
            Platform::Result result = Platform::Success;
            auto p = Create(*c.code, &result, {}, &setup);
            ASSERT_NE(p, nullptr) << c.name << " " << result;
            const Ardo4::StageLimits limits[5] = {};
            const auto sh = ShPackets(*p, limits);
            for (const auto& [offset, value] : c.extra) {
                // The writes are counted, not just looked for, so a register sent twice fails as
                // well. With the flag off the same count has to be 0, which shows that the stage
                // images do not contain the register anyway.
                uint32_t writes = 0;
                for (const auto& packet : sh) {
                    if (packet.dwords[1] == offset) {
                        ++writes;
                        EXPECT_EQ(packet.dwords, (std::vector<uint32_t>{0xC0017600, offset, value}))
                            << c.name << std::hex << " 0x" << offset;
                    }
                }
                EXPECT_EQ(writes, flag ? 1u : 0u) << c.name << std::hex << " 0x" << offset;
            }
        }
    }
}

// Each prefetch kind names one stage's code: with only kind k enabled, the
// pipeline asks for that stage's range alone (symbol offset and size from
// the code object), or for nothing when it does not run such a stage.
TEST_F(GraphicsPipelineTest, EachStagesCodeIsPrefetchedUnderItsOwnKind) {
    CodeObjectWriter tess = WithTessellation(3);
    CodeObjectWriter geometry = VertexAndPixel();
    AddGsStage(&geometry);
    SetApiHash(&geometry, Platform::ApiStageGs);
    Replace(&geometry, 0xA2D6, 4 << 8);
    struct Case {
        const char* name;
        const CodeObjectWriter* writer;
        // (symbol offset, size) by kind 0-6; size 0: nothing.
        std::pair<uint64_t, uint32_t> byKind[7];
    };
    // The code at 0x100 is listed under a different kind in each row, depending on its role: kind
    // 1 in the plain pipeline, kind 3 under tessellation, kind 6 as the copy shader. The pixel
    // code at 0x200 is kind 5 throughout, and kind 0 asks for nothing in these pipelines.
    const Case cases[] = {
        {"vertex and pixel", nullptr, {{}, {0x100, 0x80}, {}, {}, {}, {0x200, 0x60}, {}}},
        {"tessellation", &tess, {{}, {}, {0x380, 0x40}, {0x100, 0x80}, {}, {0x200, 0x60}, {}}},
        {"geometry with its copy shader", &geometry, {{}, {}, {}, {}, {0x300, 0x40}, {0x200, 0x60}, {0x100, 0x80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::Result result = Platform::Success;
        auto p = Create(c.writer != nullptr ? *c.writer : VertexAndPixel(), &result);
        ASSERT_NE(p, nullptr) << result;
        Ardo4::ShaderPrefetcher prefetcher({Ardo4::ShaderPrefetcher::MethodCopy, 0, 0});
        // The PS range fixes the code base.
        prefetcher.SetEnableMask(1u << 5);
        uint32_t out[64] = {};
        ASSERT_EQ(p->RequestCodePrefetch(prefetcher, out) - out, 7);
        // Dwords 2 and 3 of the 7-dword packet are the low and high half of the address. The pixel
        // code lies at symbol offset 0x200, so taking that off gives the GPU address of the code,
        // from which the other ranges are checked.
        const uint64_t base = (out[2] | uint64_t{out[3]} << 32) - 0x200;
        for (uint32_t kind = 0; kind < 7; ++kind) {
            SCOPED_TRACE(kind);
            prefetcher.SetEnableMask(1u << kind);
            // Cleared for each kind so that words left by the previous request cannot satisfy the
            // checks.
            std::fill(std::begin(out), std::end(out), 0u);
            const uint32_t* end = p->RequestCodePrefetch(prefetcher, out);
            const auto& [offset, size] = c.byKind[kind];
            if (size == 0) {
                EXPECT_EQ(end, out);
                continue;
            }
            ASSERT_EQ(end - out, 7);
            EXPECT_EQ(out[2] | uint64_t{out[3]} << 32, base + offset);
            EXPECT_EQ(out[6], size);
        }
    }
}

TEST_F(GraphicsPipelineTest, BindWritesStageImagesThenContext) {
    auto p = Create(VertexAndPixel());
    ASSERT_NE(p, nullptr);
    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
    // The first entry limits the vertex stage to 8 waves with mask 0xFF. The other entries are
    // zero and set no limit.
    const Ardo4::StageLimits limits[5] = {{8, 0xFF}, {}, {}, {}, {0, 0}};
    uint32_t* space = s->ReserveCommands();
    space = p->WriteShCommands(*s, limits, space);
    s->CommitCommands(space);
    space = s->ReserveCommands();
    s->CommitCommands(p->WriteContextCommands(*s, space));
    ASSERT_EQ(s->End(), Platform::Success);
    auto memory = Memory({s});
    PlatformTest::CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
    const auto sh = walker.OfOpcode(0x76);
    ASSERT_GE(sh.size(), 4u);
    EXPECT_EQ(sh[0].dwords[1], 0x48u);
    EXPECT_EQ(sh[1].dwords[1], 0x4Du);
    EXPECT_EQ(sh[2].dwords[1], 0x46u);
    // 8 waves x 10 compute units / 16 = 5; the mask keeps bits the pipeline
    // allows (bit 1 clear with a default limit).
    EXPECT_EQ(sh[2].dwords[2], 5u << 16 | 0xFDu);
    EXPECT_EQ(sh.back().dwords[1], 0x47u);
    const auto context = walker.OfOpcode(0x69);
    ASSERT_FALSE(context.empty());
    EXPECT_EQ(context[0].dwords[1], 0x1C3u) << "the VS stage's context registers first";
}

// The context writes of two pipelines that differ in 0xA204 alone: the words
// as the stage images, context image and stream-output image give them, in
// that order; through the register filter, what writing those parts one
// after another writes, with the same changed flag, whatever the shadow
// holds.
TEST_F(GraphicsPipelineTest, ContextWritesAreTheirPartsInTurnFilteredOrNot) {
    // Built from nothing instead of from VertexAndPixel, with each register but 0xA204 set to 0.
    // The expected words below can then be written out in full and do not depend on the shared
    // helper's values.
    const auto code = [](uint32_t a204) {
        CodeObjectWriter w;
        w.text.resize(0x400);
        w.data.resize(0x40);
        w.AddSymbol("_raruri_vs_main", ".text", 0x100, 0x80);
        w.AddSymbol("_raruri_ps_main", ".text", 0x200, 0x60);
        for (uint32_t reg : {0xA206u, 0xA2F9u, 0xA293u, 0xA2D5u, 0xA2ADu, 0xA1B6u, 0xA1B1u, 0xA08Fu,
                             0xA203u, 0xA1C3u, 0xA207u, 0xA2A1u, 0xA1C4u, 0xA1C5u, 0xA1B8u, 0xA1B3u,
                             0xA1B4u, 0xA310u, 0xA2F8u, 0xA313u, 0x2C4Au, 0x2C4Bu, 0x2C0Au, 0x2C0Bu}) {
            w.AddRegister(reg, 0);
        }
        w.AddRegister(0xA204, a204);
        return w;
    };
    // Not ChipSetup: the address configuration stays 0 and there is no ring record, so Create also
    // has to succeed with a null one.
    GraphicsPipelineSetup setup = {};
    setup.hwLevel = 5;
    setup.cuPerShaderArray = 10;
    setup.shaderEngines = 4;
    setup.defaultLimit = 0xFFFFFFFF;
    auto first = Create(code(1), nullptr, {}, &setup);
    auto second = Create(code(2), nullptr, {}, &setup);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->ContextHash(), second->ContextHash());

    // The VS stage's three registers, the pixel stage's, the context image
    // (the value of 0xA204 at dword 67) and stream output.
    std::vector<uint32_t> words = {
        0xC0016900, 0x1C3,      0,          0xC0016900, 0x207,      0,          0xC0016900, 0x2A1,      0,
        0xC0026900, 0x1C4,      0,          0,          0xC0016900, 0x1B8,      0,          0xC0026900, 0x1B3,
        0,          0,          0xC0016900, 0x203,      0,          0xC0016900, 0x310,      0,          0xC0016900,
        0x312,      ~0u,        0xC0025100, 0x2F8,      0x0C000000, 0,          0xC0025100, 0x313,      0x00200020,
        0,          0xC0016900, 0x191,      0,          0xC0016900, 0x2D5,      0,          0xC0016900, 0x2A6,
        0,          0xC0016900, 0x20D,      0,          0xC0016900, 0x290,      0,          0xC0016900, 0x2AD,
        0,          0xC0016900, 0x2DB,      0,          0xC0016900, 0x202,      0,          0xC0026900, 0x8E,
        0,          0,          0xC0016900, 0x204,      1,          0xC0016900, 0x2F9,      0,          0xC0016900,
        0x206,      0,          0xC0016900, 0x2F7,      0x1000,     0xC0016900, 0x210,      0,          0xC0016900,
        0x1B5,      0,          0xC0025100, 0x003,      0x00011040, 0,          0xC0016900, 0x316,      14,
        0xC0004600, 0x12,       0xC0026900, 0x2E5,      0,          0};
    ASSERT_EQ(words.size(), 96u);
    ASSERT_EQ(first->ContextImageDwords(), 52u);
    ASSERT_EQ(first->StreamoutImageDwords(), 4u);
    // The lengths of the four parts in the order a bind writes them: VS stage, pixel stage,
    // context image, stream output. 9 + 31 + 52 + 4 = 96.
    const uint32_t parts[] = {9, 31, 52, 4};
    std::vector<uint32_t> otherWords = words;
    // The context image starts at 9 + 31 = 40. Inside it seven packets of 3 dwords and one of 4
    // come before the 0xA204 packet, whose value is its third dword: 40 + 25 + 2 = 67. A change to
    // the layout before that point moves this index.
    otherWords[67] = 2;
    const auto imageOf = [&](const GraphicsPipeline* p) { return p == first.get() ? words : otherWords; };

    // Copies the words between the reserved start and the returned end before committing them. On
    // a filtered stream the end lies closer, as writes of values the shadow already holds are
    // dropped, so the result is what really goes out.
    const auto written = [](Ardo4::CmdStream* s, const std::function<uint32_t*(uint32_t*)>& write) {
        uint32_t* space = s->ReserveCommands();
        uint32_t* end = write(space);
        std::vector<uint32_t> out(space, end);
        s->CommitCommands(end);
        return out;
    };
    Ardo4::CmdStream* plain = NewStream();
    ASSERT_EQ(plain->Begin(0, nullptr), Platform::Success);
    for (const GraphicsPipeline* p : {first.get(), second.get()}) {
        EXPECT_EQ(written(plain, [&](uint32_t* q) { return p->WriteContextCommands(*plain, q); }), imageOf(p));
    }
    ASSERT_EQ(plain->End(), Platform::Success);

    // The pipeline's write into one filtered stream, its parts written one
    // by one into another.
    Ardo4::CmdStream* bound = NewStream();
    Ardo4::CmdStream* byParts = NewStream();
    // These two streams filter register writes against a shadow of earlier values, unlike the
    // plain stream above. Both are begun the same way and get the same steps, so their shadows
    // have to agree before each comparison.
    ASSERT_EQ(bound->Begin(0x2, &linear), Platform::Success);
    ASSERT_EQ(byParts->Begin(0x2, &linear), Platform::Success);
    ASSERT_TRUE(bound->FiltersOnWrite());
    const Ardo4::StageLimits limits[5] = {};
    // Covers the changes that matter to the filter: a first bind, a switch each way, and a repeat
    // of each pipeline. Bind 3 repeats the pipeline just bound, where most values would be dropped
    // if nothing came in between.
    const GraphicsPipeline* sequence[] = {first.get(),  second.get(), first.get(), first.get(),
                                          second.get(), second.get(), first.get()};
    int bind = 0;
    for (const GraphicsPipeline* p : sequence) {
        SCOPED_TRACE(testing::Message() << "bind " << bind);
        for (Ardo4::CmdStream* s : {bound, byParts}) {
            s->ClearRegistersChanged();
            written(s, [&](uint32_t* q) { return p->WriteShCommands(*s, limits, q); });
            // Done in both streams, so the shadows still match each other but no longer match the
            // image of the pipeline that was just bound. A bind that skipped its context writes
            // because the pipeline is the same one would leave these registers wrong.
            if (bind == 3) {
                // Registers the images write, and one a read-modify-write
                // reads, now hold other values.
                SetContext(s, 0xA1C4, 5);
                SetContext(s, 0xA204, 9);
                // The image changes just the bits of mask 0x0C000000 in this register. The
                // starting value has bits outside the mask too, so the result depends on what the
                // shadow held.
                SetContext(s, 0xA2F8, 0x12345678);
            }
        }
        const std::vector<uint32_t> got =
            written(bound, [&](uint32_t* q) { return p->WriteContextCommands(*bound, q); });
        const std::vector<uint32_t> image = imageOf(p);
        const std::vector<uint32_t> expected = written(byParts, [&](uint32_t* q) {
            const uint32_t* from = image.data();
            for (uint32_t n : parts) {
                // Each part goes through the filter separately and q moves to the end of what was
                // kept, while the source moves on by the full length of the part.
                q = byParts->WriteCommands(n, from, q);
                from += n;
            }
            return q;
        });
        EXPECT_EQ(got, expected);
        EXPECT_EQ(bound->RegistersChanged(), byParts->RegistersChanged());
        EXPECT_EQ(got.empty(), false) << "the read-modify-writes always go out";
        ++bind;
    }
    EXPECT_EQ(bound->End(), Platform::Success);
    EXPECT_EQ(byParts->End(), Platform::Success);
}

// Binding into a universal command buffer: the context image goes out only
// when another context image is in the registers, and graphics user data
// reaches the registers of the bound pipeline's stages.
TEST_F(GraphicsPipelineTest, BindsSkipAnUnchangedContextImageAndWriteUserDataToTheirStages) {
    CodeObjectWriter base = VertexAndPixel();
    base.AddMetadata(26, 1); // one user-data entry
    // The copies are taken after the user-data entry is added, so the three pipelines map user
    // data alike and differ just in code or in 0xA204.
    CodeObjectWriter otherCode = base;
    otherCode.text[0x100] = 0x5A;
    CodeObjectWriter otherContext = base;
    otherContext.entries.erase(std::remove_if(otherContext.entries.begin(), otherContext.entries.end(),
                                              [](const auto& e) { return e.first == 0xA204; }),
                               otherContext.entries.end());
    otherContext.AddRegister(0xA204, 0x1234);
    auto first = Create(base);
    auto sameContext = Create(otherCode);
    auto third = Create(otherContext);
    ASSERT_TRUE(first && sameContext && third);
    ASSERT_EQ(first->ContextHash(), sameContext->ContextHash());

    const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal, Platform::EngineTypeUniversal,
                                                0};
    Ardo4::UniversalCmdBuffer cb(f.device, info, settings);
    ASSERT_EQ(cb.Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
    const Platform::CmdBufferBuildInfo build = {0, nullptr, nullptr, &linear};
    ASSERT_EQ(cb.Begin(build), Platform::Success);
    // Registers written by one step, as (register, value) from its packets.
    auto step = [&](const std::function<void()>& record) {
        const Platform::CmdStreamChunk* chunk = cb.DrawEngineStream().CurrentChunk();
        const uint32_t before = chunk->usedDwords;
        record();
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        for (const auto& packet : Split(chunk->cpuAddr + before, chunk->usedDwords - before)) {
            const uint32_t base = packet.Opcode() == 0x69 ? 0xA000 : packet.Opcode() == 0x76 ? 0x2C00 : 0;
            for (size_t i = 2; base != 0 && i < packet.dwords.size(); ++i) {
                writes.emplace_back(base + packet.dwords[1] + static_cast<uint32_t>(i - 2), packet.dwords[i]);
            }
        }
        return writes;
    };
    auto has = [](const std::vector<std::pair<uint32_t, uint32_t>>& writes, uint32_t reg) {
        return std::any_of(writes.begin(), writes.end(), [reg](const auto& w) { return w.first == reg; });
    };

    // Without a pipeline, user data is only kept.
    const uint32_t value = 0xCAFE;
    // Index 1 selects the graphics writer, the same number CmdBindPipeline takes as its bind
    // point. The arguments are the first entry, the count and the values.
    EXPECT_TRUE(step([&] { cb.funcTable.setUserData[1](&cb, 0, 1, &value); }).empty());
    auto writes = step([&] { cb.CmdBindPipeline(1, first.get()); });
    EXPECT_TRUE(has(writes, 0xA204)) << "first bind: the context image";
    EXPECT_TRUE(has(writes, 0xA1B1) && has(writes, 0xA1B6));
    // The kept value reaches both stages that map entry 0.
    EXPECT_NE(std::find(writes.begin(), writes.end(), std::pair<uint32_t, uint32_t>{0x2C4C, value}), writes.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), std::pair<uint32_t, uint32_t>{0x2C0C, value}), writes.end());

    writes = step([&] { cb.CmdBindPipeline(1, sameContext.get()); });
    // Two different mechanisms are at work. 0xA204 is part of the context image, which the equal
    // hash skips as a whole; 0xA1B1 and 0xA1B6 belong to the stages and are dropped one by one
    // because the register already has the value.
    EXPECT_FALSE(has(writes, 0xA204)) << "same context hash: no context image";
    EXPECT_FALSE(has(writes, 0xA1B1) || has(writes, 0xA1B6)) << "unchanged values are not written again";
    EXPECT_FALSE(has(writes, 0x2C4C)) << "same mapping: no user data again";
    EXPECT_TRUE(has(writes, 0x2C4A)) << "the stage programs always";

    writes = step([&] { cb.CmdBindPipeline(1, third.get()); });
    EXPECT_TRUE(has(writes, 0xA204)) << "another context hash";

    // A new value goes out; the same value again writes nothing.
    const uint32_t next = 0xBEEF;
    writes = step([&] { cb.funcTable.setUserData[1](&cb, 0, 1, &next); });
    EXPECT_NE(std::find(writes.begin(), writes.end(), std::pair<uint32_t, uint32_t>{0x2C4C, next}), writes.end());
    EXPECT_TRUE(step([&] { cb.funcTable.setUserData[1](&cb, 0, 1, &next); }).empty());
    EXPECT_EQ(cb.BoundGraphicsPipeline(), third.get());

    // Unbinding writes nothing; an unknown bind point fails the recording.
    EXPECT_TRUE(step([&] { cb.CmdBindPipeline(1, nullptr); }).empty());
    EXPECT_EQ(cb.RecordingError(), Platform::Success);
    // The failure is kept as the recording error, since the bind itself returns nothing. The check
    // just before shows that the null bind was not what caused it.
    cb.CmdBindPipeline(4, nullptr);
    EXPECT_EQ(cb.RecordingError(), Platform::ErrorInvalidValue);
}

// Binding tells the engine when vertex work moves onto the geometry stage
// and when another pixel shader comes; the epilogue takes the GS mode back
// while such a pipeline is bound.
TEST_F(GraphicsPipelineTest, BindsAnnounceVertexWorkOnTheGsStageAndAnotherPixelShader) {
    settings.h833237955 = true;
    settings.h2643144139 = true;
    settings.h3367458304 = true;
    settings.h677348793 = true;
    // The low word of the pixel shader's hash is its identity here. Pipelines with the same word
    // count as using the same pixel shader, even when their vertex side differs.
    auto pixelHash = [](CodeObjectWriter* w, uint32_t low) {
        for (uint32_t word = 0; word < 4; ++word) {
            w->AddMetadata(Platform::MetadataApiHash(Platform::ApiStagePs, word), word == 0 ? low : 0);
        }
    };
    CodeObjectWriter plainCode = VertexAndPixel();
    pixelHash(&plainCode, 1);
    // Copied from plainCode, so it keeps pixel hash 1. Switching between the two then announces
    // the stage change without a new pixel shader.
    CodeObjectWriter gsCode = plainCode;
    Replace(&gsCode, 0xA2D5, 1u << 13);
    Replace(&gsCode, 0xA1B6, 0x36);
    AddGsStage(&gsCode);
    CodeObjectWriter quietCode = gsCode;
    // Adds bit 7 to 0xA1B6, which keeps the pipeline from announcing itself. In the sequence below
    // it also follows a pipeline that already has its vertex work on the GS stage.
    Replace(&quietCode, 0xA1B6, 0x36 | 0x80);
    CodeObjectWriter otherPsCode = VertexAndPixel();
    pixelHash(&otherPsCode, 2);
    auto plain = Create(plainCode);
    auto gs = Create(gsCode);
    auto quiet = Create(quietCode);
    auto otherPs = Create(otherPsCode);
    ASSERT_TRUE(plain && gs && quiet && otherPs);
    ASSERT_TRUE(gs->VertexOnGs());

    const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal, Platform::EngineTypeUniversal,
                                                0};
    Ardo4::UniversalCmdBuffer cb(f.device, info, settings);
    ASSERT_EQ(cb.Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
    const Platform::CmdBufferBuildInfo build = {0, nullptr, nullptr, &linear};
    ASSERT_EQ(cb.Begin(build), Platform::Success);
    // The three announcements among the events one bind writes, in order
    // (the context image has events of its own).
    auto events = [&](const Platform::Pipeline* pipeline) {
        const Platform::CmdStreamChunk* chunk = cb.DrawEngineStream().CurrentChunk();
        const uint32_t before = chunk->usedDwords;
        cb.CmdBindPipeline(1, pipeline);
        std::vector<uint32_t> written;
        for (const auto& packet : Split(chunk->cpuAddr + before, chunk->usedDwords - before)) {
            const uint32_t event = packet.dwords.size() > 1 ? packet.dwords[1] : 0;
            if (packet.Opcode() == 0x46 && (event == 0x0E || event == 0x24 || event == 0x40F)) {
                written.push_back(event);
            }
        }
        return written;
    };
    using Events = std::vector<uint32_t>;
    EXPECT_EQ(events(plain.get()), Events{0x0E}) << "the first pixel shader";
    EXPECT_EQ(events(plain.get()), Events{}) << "the same pixel shader";
    EXPECT_FALSE(cb.UsesGsVertexPipelines());
    EXPECT_EQ(events(gs.get()), Events{0x40F}) << "from the vertex stage onto the GS stage";
    EXPECT_EQ(events(quiet.get()), Events{}) << "already there, and quiet besides";
    EXPECT_EQ(events(otherPs.get()), Events{0x0E});
    EXPECT_EQ(events(nullptr), Events{});
    // Unbinding forgets both the pixel shader and the stage, so gs is announced in full although
    // it was bound earlier. The expected list also fixes the order of the three events.
    EXPECT_EQ(events(gs.get()), (Events{0x24, 0x40F, 0x0E})) << "nothing bound before";
    EXPECT_TRUE(cb.UsesGsVertexPipelines());

    // Ended with it bound: the GS mode is taken back.
    ASSERT_EQ(cb.End(), Platform::Success);
    const Platform::CmdStream* de = cb.GetCmdStream(1);
    auto memory = Memory({de});
    PlatformTest::CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, de)) << walker.Error();
    const auto draws = walker.OfOpcode(0x2D);
    ASSERT_EQ(draws.size(), 1u) << "the zero-count auto draw of the epilogue";
    bool reset = false;
    for (const auto& packet : walker.OfOpcode(0x69)) {
        reset = reset || (packet.dwords[1] == 0x2D5 && packet.dwords[2] == 0);
    }
    EXPECT_TRUE(reset);
    // Binding another pipeline, resetting and beginning again keep what was
    // learnt for the queue.
    ASSERT_EQ(cb.Reset(nullptr, true), Platform::Success);
    ASSERT_EQ(cb.Begin(build), Platform::Success);
    // The flag was false after the plain binds and turned true with gs. It has to survive Reset
    // and Begin, unlike the bound pipeline's registers, which Begin clears.
    EXPECT_TRUE(cb.UsesGsVertexPipelines());
}

// A command buffer with constant-engine tables of 32 user-data entries, and
// the constant-engine RAM writes one step records: (first entry of the
// graphics spill table, values).
class SpillBindTest : public GraphicsPipelineTest {
protected:
    void SetUp() override {
        // The base set-up goes first because the create info stores the allocator pointer, and
        // WithTables then allocates through it.
        GraphicsPipelineTest::SetUp();
        // The fixture's allocator exists from here on.
        createInfo = {allocator, Platform::QueueTypeUniversal, Platform::EngineTypeUniversal, 0};
        build = {0, nullptr, nullptr, &linear};
        cb = WithTables();
    }
    // The command buffer gives its chunks back to the allocator, which the
    // fixture's TearDown destroys.
    void TearDown() override {
        cb.reset();
        GraphicsPipelineTest::TearDown();
    }
    std::unique_ptr<Ardo4::UniversalCmdBuffer> WithTables() {
        auto made = std::make_unique<Ardo4::UniversalCmdBuffer>(f.device, createInfo, settings);
        EXPECT_EQ(made->Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
        // The tables are given between Init and Begin, so the first recorded command already finds
        // them. A buffer without this call is tested separately at the end of the spill test.
        EXPECT_EQ(made->InitCeTables(NewestTest::SmallCeTables()), Platform::Success);
        EXPECT_EQ(made->Begin(build), Platform::Success);
        return made;
    }
    // Entries from threshold up to, but not including, limit live in the spill table, while those
    // below the threshold go to registers. Spilling(12, 16) thus spills entries 12 to 15.
    std::unique_ptr<GraphicsPipeline> Spilling(uint32_t threshold, uint32_t limit) {
        CodeObjectWriter w = VertexAndPixel();
        w.AddMetadata(32, threshold);
        w.AddMetadata(26, limit);
        return Create(w);
    }
    using RamWrites = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;
    RamWrites Step(const std::function<void()>& record, uint32_t tableOffset) { return Step(*cb, record, tableOffset); }
    RamWrites Step(Ardo4::UniversalCmdBuffer& c, const std::function<void()>& record, uint32_t tableOffset) {
        const Platform::CmdStreamChunk* chunk = c.ConstantEngineStream().CurrentChunk();
        // The constant-engine stream may have no chunk before its first command, so a null chunk
        // counts as empty. It is fetched again after the step, which may have created it.
        const uint32_t before = chunk != nullptr ? chunk->usedDwords : 0;
        record();
        chunk = c.ConstantEngineStream().CurrentChunk();
        RamWrites writes;
        if (chunk == nullptr) {
            return writes;
        }
        for (const auto& packet : Split(chunk->cpuAddr + before, chunk->usedDwords - before)) {
            if (packet.Opcode() == 0x81) {
                // Dword 1 is a byte offset into constant-engine RAM. Taking off the table's start
                // and dividing by 4 gives the entry number: 48 bytes into the table is entry 12.
                // The dwords after it are the values.
                writes.emplace_back((packet.dwords[1] - tableOffset) / 4,
                                    std::vector<uint32_t>(packet.dwords.begin() + 2, packet.dwords.end()));
            }
        }
        return writes;
    }
    static std::vector<uint32_t> Entries(uint32_t first, uint32_t end) {
        std::vector<uint32_t> v;
        for (uint32_t i = first; i < end; ++i) {
            // The value tells the entry it belongs to, so a write to the wrong place is visible:
            // Entries(12, 16) is 112, 113, 114, 115.
            v.push_back(100 + i);
        }
        return v;
    }
    Platform::CmdBufferCreateInfo createInfo = {};
    Platform::CmdBufferBuildInfo build = {};
    std::unique_ptr<Ardo4::UniversalCmdBuffer> cb;
};

// Binding a layout that spills more puts the entries it newly reads from the
// spill table into constant-engine RAM; binding one that spills less only
// sends the table's address again. The spilling writer puts what reaches
// the spill range into RAM too.
TEST_F(SpillBindTest, GraphicsBindsRewriteNewlySpilledEntries) {
    // The ranges are chosen to overlap: narrow spills [12, 16), wide contains it with [8, 20), and
    // beyond starts at 30 and ends past the table's 32 entries.
    auto narrow = Spilling(12, 16);
    auto wide = Spilling(8, 20);
    auto beyond = Spilling(30, 100);
    ASSERT_TRUE(narrow && wide && beyond);
    const uint32_t table = cb->GetCeTables().GraphicsSpill().ceOffset;
    const std::vector<uint32_t> values = Entries(0, 32);
    // Without a pipeline the values are only kept.
    EXPECT_TRUE(Step([&] { cb->funcTable.setUserData[1](cb.get(), 0, 32, values.data()); }, table).empty());

    EXPECT_EQ(Step([&] { cb->CmdBindPipeline(1, narrow.get()); }, table), (RamWrites{{12, Entries(12, 16)}}))
        << "nothing spilled before";
    EXPECT_EQ(Step([&] { cb->CmdBindPipeline(1, wide.get()); }, table),
              (RamWrites{{8, Entries(8, 12)}, {16, Entries(16, 20)}}));
    EXPECT_NE(cb->GetCeTables().ComputeSpill().address & Ardo4::CeRamTable::ContentsChanged, 0u);
    // Cleared by hand so that the check after the next bind proves this bind set it, and does not
    // see a mark left by an earlier one.
    cb->GetCeTables().GraphicsSpill().address &= ~Ardo4::CeRamTable::AddressChanged;
    EXPECT_TRUE(Step([&] { cb->CmdBindPipeline(1, narrow.get()); }, table).empty()) << "spills less";
    EXPECT_NE(cb->GetCeTables().GraphicsSpill().address & Ardo4::CeRamTable::AddressChanged, 0u);
    // Past the table's 32 entries nothing is written: the layout is cut
    // there instead of reaching the tables behind.
    EXPECT_EQ(Step([&] { cb->CmdBindPipeline(1, beyond.get()); }, table), (RamWrites{{16, Entries(16, 32)}}));

    // From there down to the lower threshold: [8, 30) in one write.
    EXPECT_EQ(Step([&] { cb->CmdBindPipeline(1, wide.get()); }, table), (RamWrites{{8, Entries(8, 30)}}));

    // The writer: [T - 2, T + 3) writes T..T + 2; a range below T none.
    const uint32_t next[5] = {1, 2, 3, 4, 5};
    // Entries 6 to 10 take the values 1 to 5. With the threshold at 8 the first two go to
    // registers alone, and 3, 4 and 5 reach RAM from entry 8.
    EXPECT_EQ(Step([&] { cb->funcTable.setUserData[1](cb.get(), 6, 5, next); }, table), (RamWrites{{8, {3, 4, 5}}}));
    EXPECT_TRUE(Step([&] { cb->funcTable.setUserData[1](cb.get(), 0, 4, next); }, table).empty());
    // Past the limit, nothing either; the same values again write nothing.
    EXPECT_TRUE(Step([&] { cb->funcTable.setUserData[1](cb.get(), 20, 4, next); }, table).empty());
    EXPECT_TRUE(Step([&] { cb->funcTable.setUserData[1](cb.get(), 6, 5, next); }, table).empty());
    EXPECT_EQ(cb->RecordingError(), Platform::Success);

    // A command buffer the device gave no tables cannot spill.
    Ardo4::UniversalCmdBuffer bare(f.device, createInfo, settings);
    ASSERT_EQ(bare.Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
    ASSERT_EQ(bare.Begin(build), Platform::Success);
    // The bind succeeds even without tables. The error comes with the first user-data write,
    // although entry 0 lies below the threshold and would not be spilled itself.
    bare.CmdBindPipeline(1, wide.get());
    EXPECT_EQ(bare.RecordingError(), Platform::Success);
    bare.funcTable.setUserData[1](&bare, 0, 1, next);
    EXPECT_EQ(bare.RecordingError(), Platform::ErrorUnavailable);
}

// A pipeline that picks a viewport per primitive makes the draw-time
// writers send every scissor; the draw-time user-data registers follow the
// bound pipeline's layout.
TEST_F(SpillBindTest, BindsSwitchTheViewportModeAndTheDrawRegisters) {
    CodeObjectWriter plainCode = VertexAndPixel();
    // Values of this form in a user-data register are markers. 0x10000003 names the vertex offset
    // directly; 0x10000004 names the register after it, so 0x2C4F puts the vertex offset in
    // 0x2C4E. 0x10000005 marks the first index and 0x10000009 the index size.
    plainCode.AddRegister(0x2C4D, 0x10000003);
    CodeObjectWriter perPrimitiveCode = VertexAndPixel();
    perPrimitiveCode.AddMetadata(80, 1);
    perPrimitiveCode.AddRegister(0x2C4F, 0x10000004); // the vertex offset is the one before
    perPrimitiveCode.AddRegister(0x2C51, 0x10000005);
    perPrimitiveCode.AddRegister(0x2C52, 0x10000009);
    Platform::GraphicsPipelineCreateInfo views = {};
    views.viewCount = 2;
    views.viewWords[13] = 3u << 16;
    auto plain = Create(plainCode);
    auto perPrimitive = Create(perPrimitiveCode);
    auto instanced = Create(VertexAndPixel(), nullptr, views);
    ASSERT_TRUE(plain && perPrimitive && instanced);
    EXPECT_EQ(perPrimitive->Flags() & GraphicsPipeline::ViewportIndex, GraphicsPipeline::ViewportIndex);
    EXPECT_FALSE(plain->ViewportIndexMode());
    EXPECT_TRUE(instanced->ViewportIndexMode()) << "views of view instancing";

    Platform::ScissorRectParams scissors = {};
    scissors.count = 3;
    cb->CmdSetScissorRects(scissors);
    uint32_t rects[32];
    cb->CmdBindPipeline(1, plain.get());
    EXPECT_EQ(cb->ValidatedState(), 0u);
    // The result is a count of dwords, two for each rectangle. Three scissors are set, but one
    // viewport sends one of them: 2. The per-primitive pipeline sends all three: 6.
    EXPECT_EQ(cb->BuildScissorRects(rects), 2u) << "one viewport";
    EXPECT_EQ(cb->VertexOffsetUserDataReg(), 0x2C4Du);
    EXPECT_EQ(cb->FirstIndexUserDataReg(), 0u);

    cb->CmdBindPipeline(1, perPrimitive.get());
    EXPECT_EQ(cb->ValidatedState(), 3u);
    EXPECT_EQ(cb->BuildScissorRects(rects), 6u) << "one per primitive";
    EXPECT_NE(cb->CeTablesDirty() & 2u, 0u);
    EXPECT_EQ(cb->VertexOffsetUserDataReg(), 0x2C4Eu);
    EXPECT_EQ(cb->FirstIndexUserDataReg(), 0x2C51u);
    EXPECT_EQ(cb->IndexSizeUserDataReg(), 0x2C52u);

    cb->CmdBindPipeline(1, instanced.get());
    EXPECT_EQ(cb->ValidatedState(), 3u);
    // Going back to the plain pipeline has to undo both effects: the validated state returns to 0,
    // and the index-size register, which this layout does not mark, returns to 0 instead of
    // keeping the old number.
    cb->CmdBindPipeline(1, plain.get());
    EXPECT_EQ(cb->ValidatedState(), 0u);
    EXPECT_EQ(cb->IndexSizeUserDataReg(), 0u);
    // Begin forgets the pipeline's registers.
    ASSERT_EQ(cb->Reset(nullptr, true), Platform::Success);
    ASSERT_EQ(cb->Begin(build), Platform::Success);
    EXPECT_EQ(cb->VertexOffsetUserDataReg(), 0u);
}

// Stream-output targets: their sizes go to their registers and their
// descriptors, with the bound pipeline's strides, into the stream-out
// table; binding a pipeline with other strides rewrites only the stride
// words that changed.
TEST_F(SpillBindTest, StreamOutTargetsTakeTheBoundPipelinesStrides) {
    // The chip level is changed before a new command buffer is made, as the one from SetUp was
    // created under the old level. The test therefore works on its own buffer and leaves the
    // fixture's alone.
    f.device->ChipProps().gfxIpLevel = 5;
    auto so = WithTables();
    EXPECT_EQ(so->StreamOutDescriptor(0)[0], 1u) << "nothing bound since Begin";
    EXPECT_EQ(so->StreamOutDescriptor(3)[2], 0xFFFFFFFFu);
    auto streaming = [&](uint32_t strideStep) {
        CodeObjectWriter w = VertexAndPixel();
        w.AddRegister(0xA2E5, 0xF);
        w.AddRegister(0xA2E6, 0x1);
        for (uint32_t i = 0; i < 4; ++i) {
            // Strides are in dwords here and in bytes in the descriptors. A step of 4 gives 4, 8,
            // 12 and 16 dwords, which become 16, 32, 48 and 64 bytes.
            w.AddRegister(0xA2B5 + i, strideStep * (i + 1));
        }
        w.AddMetadata(75, 5);
        return Create(w);
    };
    auto four = streaming(4);
    auto eight = streaming(8);
    ASSERT_TRUE(four && eight);
    EXPECT_EQ(four->Flags() & GraphicsPipeline::StreamOut, GraphicsPipeline::StreamOut);
    const uint32_t table = so->GetCeTables().StreamOut().ceOffset;
    // The first stream-out pipeline meets descriptors of stride 0.
    EXPECT_EQ(Step(
                  *so, [&] { so->CmdBindPipeline(1, four.get()); }, table)
                  .size(),
              4u);

    // Covers an ordinary target, an empty one, one whose size is not a multiple of 4, and one with
    // a size but no address. 4096 bytes make 1024 dwords, 7 bytes are cut to 1, and the target
    // without an address counts as 0.
    const Ardo4::StreamOutTarget targets[4] = {{0x123456789A00, 4096}, {0, 0}, {0x2000, 7}, {0, 64}};
    const Platform::CmdStreamChunk* chunk = so->DrawEngineStream().CurrentChunk();
    const uint32_t before = chunk->usedDwords;
    const RamWrites ram = Step(
        *so, [&] { so->CmdBindStreamOutTargets(targets); }, table);
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (const auto& packet : Split(chunk->cpuAddr + before, chunk->usedDwords - before)) {
        if (packet.Opcode() == 0x69) {
            sizes.emplace_back(0xA000 + packet.dwords[1], packet.dwords[2]);
        }
    }
    EXPECT_EQ(sizes,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0xA2B4, 1024}, {0xA2B8, 0}, {0xA2BC, 1}, {0xA2C0, 0}}))
        << "sizes in dwords; no address, no size";
    // The address is split into its low 32 bits, 0x56789A00, and its upper part, 0x1234. The
    // latter shares word 1 with the stride, which starts at bit 16: 4 dwords are 16 bytes.
    const std::vector<uint32_t> first = {0x56789A00, 0x1234 | 16u << 16, 0xFFFFFFFF, 0x24FAC};
    EXPECT_EQ(std::vector<uint32_t>(so->StreamOutDescriptor(0), so->StreamOutDescriptor(0) + 4), first);
    EXPECT_EQ(std::vector<uint32_t>(so->StreamOutDescriptor(1), so->StreamOutDescriptor(1) + 4),
              std::vector<uint32_t>(4, 0));
    EXPECT_EQ(so->StreamOutDescriptor(2)[1], 48u << 16);
    // Binding targets rewrites the whole table in one write of 16 dwords, four descriptors of 4
    // each, unlike the pipeline binds, which write one piece per descriptor.
    ASSERT_EQ(ram.size(), 1u);
    EXPECT_EQ(ram[0].first, 0u);
    EXPECT_EQ(ram[0].second, std::vector<uint32_t>(so->StreamOutDescriptor(0), so->StreamOutDescriptor(0) + 16));
    EXPECT_NE(so->GetCeTables().StreamOut().address & Ardo4::CeRamTable::ContentsChanged, 0u);

    // Other strides: words 1-2 of every descriptor whose stride differs.
    const RamWrites rebind = Step(
        *so, [&] { so->CmdBindPipeline(1, eight.get()); }, table);
    ASSERT_EQ(rebind.size(), 4u);
    // Entry 1 is word 1 of the first descriptor. The stride doubles from 16 to 32 bytes while the
    // address bits 0x1234 in the same word have to survive. The third descriptor starts at entry
    // 8, so its stride word is entry 9.
    EXPECT_EQ(rebind[0], (std::pair<uint32_t, std::vector<uint32_t>>{1, {0x1234 | 32u << 16, 0xFFFFFFFF}}));
    EXPECT_EQ(rebind[2].first, 9u);
    EXPECT_TRUE(Step(
                    *so, [&] { so->CmdBindPipeline(1, eight.get()); }, table)
                    .empty())
        << "the same strides";
}

} // namespace
