// Draws recorded by the newest universal command buffer, read back as the
// engine would: the registers validation sends before each draw and the
// draw packets themselves.
#include "CodeObjectWriter.h"
#include "PipelineCodeObjects.h"
#include "StreamFixture.h"

#include "core/ChannelFormat.h"
#include "core/GpuMemory.h"
#include "gfxip/RingSizeRecord.h"
#include "newest/Binning.h"
#include "newest/ColorBlendState.h"
#include "newest/ComputePipeline.h"
#include "newest/GraphicsPipeline.h"
#include "newest/ColorTargetView.h"
#include "core/ChannelFormat.h"
#include "MipImage.h"
#include "newest/MsaaState.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using Ardo4::GraphicsPipeline;
using Ardo4::UniversalCmdBuffer;
using PlatformTest::CodeObjectWriter;
using PlatformTest::WalkedPacket;

constexpr uint32_t RegVertexOffset = 0x2C4D; // VS user data 1, the first instance in 0x2C4E
constexpr uint32_t RegGsVertexOffset = 0x2CCD;
constexpr uint32_t RegGsFirstIndex = 0x2CCF;
constexpr uint32_t RegGsIndexSize = 0x2CD0;

// A vertex and pixel pipeline whose VS reads the vertex offset and first
// instance; a2d5 decides where vertex work runs and whether the shader
// fetches its own indices.
CodeObjectWriter Pipeline(uint32_t a2d5, bool indexUserData = false) {
    CodeObjectWriter w = NewestTest::VertexAndPixel();
    w.entries.erase(std::remove_if(w.entries.begin(), w.entries.end(),
                                   [](const auto& e) { return e.first == 0xA293 || e.first == 0xA2D5; }),
                    w.entries.end());
    w.AddRegister(0xA293, 0x50);
    w.AddRegister(0xA2D5, a2d5);
    w.AddRegister(0xA2D6, 0x77);
    if ((a2d5 & (1u << 13)) == 0) {
        w.AddRegister(RegVertexOffset, 0x10000003);
        return w;
    }
    // Vertex work on the GS stage, with its user data there.
    NewestTest::AddGsStage(&w);
    w.AddRegister(RegGsVertexOffset, 0x10000003);
    if (indexUserData) {
        w.AddRegister(RegGsFirstIndex, 0x10000005);
        w.AddRegister(RegGsIndexSize, 0x10000009);
    }
    return w;
}

class DrawBodiesTest : public NewestTest::StreamFixture {
protected:
    void SetUp() override {
        TestDoubles::TestGpuMemory::lowAddresses = true;
        StreamFixture::SetUp();
        Ardo4::SetSettingDefaults(&settings);
    }
    void TearDown() override {
        for (Platform::GpuMemory* m : memories) {
            m->Destroy();
        }
        cbs.clear();
        pipelines.clear();
        StreamFixture::TearDown();
        TestDoubles::TestGpuMemory::lowAddresses = false;
    }
    // writeMask0: what the pipeline writes of colour target 0 (a 32-bit
    // float format), none when 0.
    const GraphicsPipeline* Create(const CodeObjectWriter& w, uint32_t viewCount = 0, uint8_t writeMask0 = 0,
                                   uint32_t binningMode = 0) {
        images.push_back(w.Build());
        Platform::GraphicsPipelineCreateInfo info = {};
        info.viewCount = viewCount;
        info.binningMode = binningMode;
        if (writeMask0 != 0) {
            info.targets[0].format = Formats::X32Y32Z32W32_Float;
            info.targets[0].writeMask = writeMask0;
        }
        info.codeObject = images.back().data();
        info.codeObjectSize = images.back().size();
        Ardo4::GraphicsPipelineSetup setup = {};
        setup.hwLevel = 5;
        setup.cuPerShaderArray = 10;
        setup.shaderEngines = 4;
        setup.addrConfig = 2;
        setup.defaultLimit = 0xFFFFFFFF;
        setup.ringSizes = &rings;
        auto p = std::make_unique<GraphicsPipeline>(f.device, settings, setup);
        EXPECT_EQ(p->Init(info, 0), Platform::Success);
        pipelines.push_back(std::move(p));
        return pipelines.back().get();
    }
    // A recording command buffer with the pipeline bound; begin flag bit 0
    // optimises register writes through the filter.
    UniversalCmdBuffer* Recording(const GraphicsPipeline* pipeline, uint32_t flags = 0, uint32_t beginFlags = 0) {
        const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal,
                                                    Platform::EngineTypeUniversal, flags};
        cbs.push_back(std::make_unique<UniversalCmdBuffer>(f.device, info, settings));
        UniversalCmdBuffer* cb = cbs.back().get();
        EXPECT_EQ(cb->Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
        const Platform::CmdBufferBuildInfo build = {beginFlags, nullptr, nullptr, &linear};
        EXPECT_EQ(cb->Begin(build), Platform::Success);
        cb->CmdBindPipeline(1, pipeline);
        return cb;
    }
    Platform::GpuMemory* Memory() {
        Platform::GpuMemoryCreateInfo info{};
        info.size = 4096;
        info.heapCount = 1;
        info.heaps[0] = Platform::GpuHeapSysCache;
        places.emplace_back(f.device->GetGpuMemorySize(info, nullptr));
        Platform::GpuMemory* m = nullptr;
        EXPECT_EQ(f.device->CreateGpuMemory(info, places.back().data(), &m), Platform::Success);
        memories.push_back(m);
        return m;
    }
    // The packets one recording step adds to the draw engine's stream.
    template <typename Step> std::vector<WalkedPacket> Packets(UniversalCmdBuffer* cb, const Step& step) {
        const Platform::CmdStreamChunk* chunk = cb->DrawEngineStream().CurrentChunk();
        const uint32_t before = chunk->usedDwords;
        step();
        EXPECT_EQ(cb->DrawEngineStream().CurrentChunk(), chunk) << "the step fits its chunk";
        PlatformTest::CmdStreamWalker walker({});
        EXPECT_TRUE(walker.WalkHost(chunk->cpuAddr + before, chunk->usedDwords - before)) << walker.Error();
        return walker.Packets();
    }
    // One line per packet: its opcode and, for register writes, the first
    // register and its value.
    static std::string Describe(const std::vector<WalkedPacket>& packets) {
        std::string out;
        char line[96];
        for (const WalkedPacket& p : packets) {
            const uint32_t op = p.Opcode();
            const uint32_t base = op == 0x69 || op == 0x51 ? 0xA000 : op == 0x76 ? 0x2C00 : op == 0x79 ? 0xC000 : 0;
            if (base != 0) {
                std::snprintf(line, sizeof line, "%02x %x%s=%x\n", op, base + (p.dwords[1] & 0xFFFF),
                              (p.dwords[1] >> 28) != 0 ? "i" : "", p.dwords[op == 0x51 ? 3 : 2]);
            } else {
                std::snprintf(line, sizeof line, "%02x %x\n", op, p.dwords.size() > 1 ? p.dwords[1] : 0);
            }
            out += line;
        }
        return out;
    }

    Ardo4::Settings settings;
    GfxIp::RingSizeRecord rings;
    std::vector<std::vector<uint8_t>> images;
    std::vector<std::unique_ptr<GraphicsPipeline>> pipelines;
    std::vector<std::unique_ptr<UniversalCmdBuffer>> cbs;
    std::vector<std::vector<uint8_t>> places;
    std::vector<Platform::GpuMemory*> memories;
};

// The first draw sends every draw register; an identical draw sends only
// the draw; a draw that differs in its instance count sends that alone.
TEST_F(DrawBodiesTest, DirectDrawsWriteOnlyWhatChanged) {
    for (const uint32_t beginFlags : {0u, 0x1u}) {
        SCOPED_TRACE(beginFlags);
        UniversalCmdBuffer* cb = Recording(Create(Pipeline(0)), 0, beginFlags);
        auto draw = [&](uint32_t first, uint32_t count, uint32_t firstInstance, uint32_t instances) {
            return Describe(Packets(cb, [&] { cb->funcTable.cmdDraw(cb, first, count, firstInstance, instances); }));
        };
        // The pipeline's primitive-group and 0xA2D6 values, the sample
        // field, then the draw registers (16-bit indices until a bind says
        // otherwise).
        // The prologue put 0 into 0xA2F8 through the filter, which knows it.
        const std::string sampleField = beginFlags == 0 ? "51 a2f8=0\n" : "";
        // The draw bins, but the stand-in device's topology is outside the
        // bin-size tables: the size is "off", which the filter knows from
        // the prologue.
        const std::string binSize = beginFlags == 0 ? "69 a311=40003\n" : "";
        EXPECT_EQ(draw(5, 3, 7, 1), "79 c258i=4c0000\n"
                                    "69 a2d6i=77\n" +
                                        sampleField + binSize +
                                        "79 c24b=2\n"
                                        "69 a293=70000030\n"
                                        "69 a001=11000100\n"
                                        "79 c243i=0\n"
                                        "76 2c4d=5\n"
                                        "76 2c4e=7\n"
                                        "2f 1\n"
                                        "2d 3\n");
        EXPECT_EQ(draw(5, 3, 7, 1), "2d 3\n");
        EXPECT_EQ(draw(5, 3, 7, 4), "2f 4\n2d 3\n");
        EXPECT_EQ(draw(5, 0, 7, 4), "2d 0\n") << "a draw of nothing is still a draw";
        EXPECT_EQ(cb->DrawDirty() & 0x8u, 0x8u) << "the next indexed draw sends its index type";
        EXPECT_EQ(cb->End(), Platform::Success);
    }
}

// Binning is decided when the pipeline or a state the decision reads
// changes; on a device of two engines of one array each, a binning draw
// without targets takes the colour table's 128 x 128 (the depth size of no
// depth target is 512 x 512), and binning that goes off writes the off
// value once.
TEST_F(DrawBodiesTest, DrawsDecideBinningAndWriteTheBinSizeWhileItIsOnOrJustWentOff) {
    f.device->ChipProps().newest.numShaderEngines = 2;
    f.device->ChipProps().newest.numShaderArrays = 1;
    // Defaults fields 19-24 (63) and 27, bit 18, x and y code 2 (128).
    const uint32_t on128 = 0x9F80000u | 0x40000u | 2u << 4 | 2u << 7;
    const uint32_t off = Ardo4::Binning::OffValue;
    const auto binSizes = [&](UniversalCmdBuffer* cb) {
        std::vector<uint32_t> values;
        for (const WalkedPacket& p : Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); })) {
            if (p.Opcode() == 0x69 && (p.dwords[1] & 0xFFFF) == 0x311) {
                values.push_back(p.dwords[2]);
            }
        }
        return values;
    };
    const struct {
        const char* name;
        uint32_t mode; // the pipeline's binning mode
        uint32_t setting3574331626;
        std::vector<uint32_t> first;
    } cases[] = {
        {"decided: on", 0, 2, {on128}},
        {"always", 2, 2, {on128}},
        {"always, even where the setting never bins", 2, 0, {on128}},
        {"decided where the setting never bins", 0, 0, {}},
        {"never", 1, 2, {}},
        {"the custom size (128 x 128 by default)", 0, 1, {on128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.h3574331626 = c.setting3574331626;
        UniversalCmdBuffer* cb = Recording(Create(Pipeline(0), 0, 0, c.mode));
        EXPECT_EQ(binSizes(cb), c.first);
        EXPECT_EQ(binSizes(cb), std::vector<uint32_t>{}) << "nothing the decision reads changed";
        EXPECT_EQ(cb->BinningEnabledLast(), !c.first.empty());
        EXPECT_EQ(cb->End(), Platform::Success);
    }
    settings.h3574331626 = 2;

    // The third rule (no blend state bound) turns binning off: written once.
    UniversalCmdBuffer* cb = Recording(Create(Pipeline(0), 0, 0, 2));
    const GraphicsPipeline* decided = Create(Pipeline(0));
    EXPECT_EQ(binSizes(cb), std::vector<uint32_t>{on128});
    settings.h1253898010 = true;
    UniversalCmdBuffer* ruled = Recording(decided);
    EXPECT_EQ(binSizes(ruled), std::vector<uint32_t>{}) << "off from the start: nothing to write";
    ruled->CmdBindPipeline(1, Create(Pipeline(0), 0, 0, 2));
    EXPECT_EQ(binSizes(ruled), std::vector<uint32_t>{on128});
    ruled->CmdBindPipeline(1, decided);
    EXPECT_EQ(binSizes(ruled), std::vector<uint32_t>{off}) << "binning went off";
    ruled->CmdBindPipeline(1, Create(Pipeline(0), 0, 0, 1));
    EXPECT_EQ(binSizes(ruled), std::vector<uint32_t>{}) << "and stays off unwritten";
    EXPECT_EQ(ruled->End(), Platform::Success);
    EXPECT_EQ(cb->End(), Platform::Success);
    settings.h1253898010 = false;

    // Bound colour targets count their pixels' bytes: eight 128-bit
    // targets take a smaller bin than none.
    TargetTest::MipImage image(Formats::X32Y32Z32W32_Float, GfxIp::ImageType2d, 64, 64, 1, 1);
    image.planeFormats[0] = Formats::X32Y32Z32W32_Float;
    const GfxIp::ColorTargetViewCreateInfo viewInfo = {image.info.format, &image, 0, 0, 0, 0, 1};
    const Ardo4::ColorTargetView view(f.device, settings, viewInfo, {0});
    UniversalCmdBuffer* targeted = Recording(Create(Pipeline(0), 0, 0, 2));
    Platform::BindTargetParams targets = {};
    targets.colorTargetCount = Platform::MaxColorTargets;
    for (auto& t : targets.colorTargets) {
        t = {reinterpret_cast<const Platform::ColorTargetView*>(&view), GfxIp::ColorTargetLayout};
    }
    targeted->CmdBindTargets(targets);
    const std::vector<uint32_t> sized = binSizes(targeted);
    ASSERT_EQ(sized.size(), 1u);
    EXPECT_LT((sized[0] >> 4) & 7u, 2u) << std::hex << sized[0];
    EXPECT_EQ(targeted->End(), Platform::Success);
}

TEST_F(DrawBodiesTest, IndexedDrawsAddressTheirFirstIndexAndWrapTheLimit) {
    UniversalCmdBuffer* cb = Recording(Create(Pipeline(0)));
    cb->CmdBindIndexData(0x10000, 100, Platform::IndexTypeIdx32);
    auto packets = Packets(cb, [&] { cb->funcTable.cmdDrawIndexed(cb, 10, 30, -2, 0, 1); });
    ASSERT_FALSE(packets.empty());
    const WalkedPacket& draw = packets.back();
    ASSERT_EQ(draw.dwords.size(), 6u);
    EXPECT_EQ(draw.dwords[0], 0xC0042700u);
    EXPECT_EQ(draw.dwords[1], 90u) << "index count less the first index";
    EXPECT_EQ(draw.dwords[2], 0x10000u + (10u << 1)) << "the index type's log2 size";
    EXPECT_EQ(draw.dwords[4], 30u);
    EXPECT_NE(Describe(packets).find("76 2c4d=fffffffe\n"), std::string::npos) << "the signed vertex offset";
    EXPECT_NE(Describe(packets).find("79 c243i=1\n"), std::string::npos) << "32-bit indices";

    packets = Packets(cb, [&] { cb->funcTable.cmdDrawIndexed(cb, 101, 1, -2, 0, 1); });
    EXPECT_EQ(packets.back().dwords[1], 0xFFFFFFFFu) << "a first index past the count wraps";
    EXPECT_EQ(cb->End(), Platform::Success);

    // Nested, without an index buffer: the caller's index base applies.
    UniversalCmdBuffer* nested = Recording(Create(Pipeline(0)), 1);
    packets = Packets(nested, [&] { nested->funcTable.cmdDrawIndexed(nested, 4, 8, 0, 0, 1); });
    EXPECT_EQ(packets.back().dwords[0], 0xC0033500u);
    EXPECT_EQ(packets.back().dwords[2], 4u);
    EXPECT_EQ(Describe(packets).find("a001"), std::string::npos) << "nested: 0xA001 holds its start value";
    nested->CmdBindIndexData(0x20000, 16, Platform::IndexTypeIdx16);
    packets = Packets(nested, [&] { nested->funcTable.cmdDrawIndexed(nested, 4, 8, 0, 0, 1); });
    EXPECT_EQ(packets.back().dwords[0], 0xC0042700u) << "once bound, the address form";
    EXPECT_EQ(nested->End(), Platform::Success);
}

TEST_F(DrawBodiesTest, IndirectDrawsSetTheBaseAndForgetTheRegistersTheEngineFills) {
    Platform::GpuMemory* args = Memory();
    Platform::GpuMemory* count = Memory();
    UniversalCmdBuffer* cb = Recording(Create(Pipeline(0)));
    cb->funcTable.cmdDraw(cb, 0, 3, 0, 1);
    auto packets = Packets(cb, [&] { cb->funcTable.cmdDrawIndirectMulti(cb, *args, 32, 16, 1, nullptr, 0); });
    ASSERT_GE(packets.size(), 2u);
    const WalkedPacket& base = packets[packets.size() - 2];
    EXPECT_EQ(base.dwords[0], 0xC0021100u);
    EXPECT_EQ(base.dwords[1], 1u);
    EXPECT_EQ(base.dwords[2] | uint64_t{base.dwords[3]} << 32, args->GpuVirtAddr());
    const WalkedPacket& draw = packets.back();
    ASSERT_EQ(draw.dwords.size(), 10u);
    EXPECT_EQ(draw.dwords[0], 0xC0082C00u);
    EXPECT_EQ(draw.dwords[1], 32u);
    EXPECT_EQ(draw.dwords[2], RegVertexOffset - 0x2C00);
    EXPECT_EQ(draw.dwords[3], RegVertexOffset + 1 - 0x2C00);
    EXPECT_EQ(draw.dwords[8], 16u);
    EXPECT_NE(cb->CeSyncFlags() & (1u << 7), 0u) << "the indirect base was programmed";
    // The next direct draw sends its arguments again although they repeat.
    packets = Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); });
    EXPECT_EQ(Describe(packets), "76 2c4d=0\n76 2c4e=0\n2f 1\n2d 3\n");

    // Indexed indirect: one draw without a count is the short packet, a
    // count memory the multi-draw with bit 30.
    cb->CmdBindIndexData(0x40000, 64, Platform::IndexTypeIdx16);
    packets = Packets(cb, [&] { cb->funcTable.cmdDrawIndexedIndirectMulti(cb, *args, 0, 20, 1, nullptr, 0); });
    EXPECT_EQ(packets.back().dwords[0], 0xC0032500u);
    const std::string listing = Describe(packets);
    EXPECT_NE(listing.find("26 40000\n"), std::string::npos) << "the index base";
    EXPECT_NE(listing.find("13 40\n"), std::string::npos) << "the index count";
    packets = Packets(cb, [&] { cb->funcTable.cmdDrawIndexedIndirectMulti(cb, *args, 0, 20, 4, count, 8); });
    const WalkedPacket& multi = packets.back();
    ASSERT_EQ(multi.dwords.size(), 10u);
    EXPECT_EQ(multi.dwords[0], 0xC0083800u);
    EXPECT_EQ(multi.dwords[4] & (1u << 30), 1u << 30);
    EXPECT_EQ(multi.dwords[6] | uint64_t{multi.dwords[7]} << 32, count->GpuVirtAddr() + 8);
    EXPECT_EQ(Describe(packets).find("26 "), std::string::npos) << "the index base is sent once";
    EXPECT_EQ(cb->End(), Platform::Success);

    // Right after Begin, with no index buffer bound, nothing of it is sent.
    UniversalCmdBuffer* fresh = Recording(Create(Pipeline(0)));
    packets = Packets(fresh, [&] { fresh->funcTable.cmdDrawIndexedIndirectMulti(fresh, *args, 0, 20, 1, nullptr, 0); });
    EXPECT_EQ(Describe(packets).find("26 "), std::string::npos);
    EXPECT_EQ(Describe(packets).find("13 "), std::string::npos);
    EXPECT_EQ(fresh->End(), Platform::Success);
}

// A pipeline on the GS stage that fetches its own indices: auto-index
// draws, the index user data and the event after every draw.
TEST_F(DrawBodiesTest, ShaderFetchedIndicesGoThroughUserData) {
    Platform::GpuMemory* args = Memory();
    UniversalCmdBuffer* cb = Recording(Create(Pipeline(1u << 13 | 1u << 19, true)));
    cb->CmdBindIndexData(0x80000, 50, Platform::IndexTypeIdx16);
    auto packets = Packets(cb, [&] { cb->funcTable.cmdDrawIndexed(cb, 6, 12, 0, 0, 1); });
    const std::string listing = Describe(packets);
    EXPECT_NE(listing.find("76 2cd0=1\n"), std::string::npos) << "log2 of 16-bit indices";
    EXPECT_NE(listing.find("76 2ccf=6\n"), std::string::npos) << "the first index";
    EXPECT_NE(listing.find("76 2c82=80000\n"), std::string::npos) << "the index address";
    EXPECT_NE(listing.find("46 13\n"), std::string::npos);
    EXPECT_EQ(packets.back().dwords[0], 0xC0012D00u) << "an auto-index draw";
    EXPECT_EQ(packets.back().dwords[1], 12u);

    // A non-indexed draw in between makes the next indexed one send the
    // address and the index type again.
    cb->funcTable.cmdDraw(cb, 0, 3, 0, 1);
    packets = Packets(cb, [&] { cb->funcTable.cmdDrawIndexed(cb, 6, 12, 0, 0, 1); });
    EXPECT_NE(Describe(packets).find("76 2c82=80000\n"), std::string::npos);
    EXPECT_NE(Describe(packets).find("79 c243i=0\n"), std::string::npos);

    // This device's microcode is too old for auto-index indirect draws: the
    // base is set but no draw written.
    packets = Packets(cb, [&] { cb->funcTable.cmdDrawIndexedIndirectMulti(cb, *args, 0, 20, 1, nullptr, 0); });
    EXPECT_EQ(packets.back().Opcode(), 0x11u) << "the base is the last packet";
    EXPECT_EQ(Describe(packets).find("25 "), std::string::npos);
    EXPECT_EQ(cb->End(), Platform::Success);
}

// Every enabled view gets its view index, then the draw; with the filter on
// a value the registers already hold is not sent again.
TEST_F(DrawBodiesTest, MultiViewDrawsRepeatPerView) {
    CodeObjectWriter w = Pipeline(0);
    w.AddRegister(0x2C52, 0x1000000B); // the VS stage's view index
    UniversalCmdBuffer* cb = Recording(Create(w, 3), 0, 0x1);
    cb->funcTable.cmdDraw(cb, 0, 3, 0, 1);
    auto packets = Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 6, 0, 1); });
    EXPECT_EQ(Describe(packets), "76 2c52=0\n2d 6\n76 2c52=1\n2d 6\n76 2c52=2\n2d 6\n");
    EXPECT_EQ(cb->End(), Platform::Success);
}

// Thirty-one views of an indirect draw write more than one reservation
// holds: reserved where the chunk has exactly a reservation's room left,
// the draw must still end inside the chunk's room and leave the end reserve
// for the chunk's close.
TEST_F(DrawBodiesTest, AManyViewDrawStaysInsideTheChunksRoom) {
    CodeObjectWriter w = Pipeline(0);
    w.AddRegister(0x2C52, 0x1000000B); // the VS stage's view index
    UniversalCmdBuffer* cb = Recording(Create(w, 31), 0, 0);
    Platform::GpuMemory* args = Memory();
    cb->funcTable.cmdDraw(cb, 0, 3, 0, 1);
    Platform::CmdStream* de = cb->GetCmdStream(1);
    const uint32_t room = de->RemainingDwords() - Platform::CmdStream::ReserveLimit;
    uint32_t* filler = de->AllocateCommands(room);
    for (uint32_t i = 0; i < room; ++i) {
        filler[i] = 0xFFFF1000u;
    }
    ASSERT_EQ(de->RemainingDwords(), Platform::CmdStream::ReserveLimit);
    cb->funcTable.cmdDrawIndirectMulti(cb, *args, 0, 20, 4, nullptr, 0);
    for (uint32_t i = 0; i < de->ChunkCount(); ++i) {
        const Platform::CmdStreamChunk* c = de->Chunk(i);
        EXPECT_LE(c->usedDwords, c->capacityDwords - de->EndReserveDwords()) << "chunk " << i;
    }
    EXPECT_EQ(de->ChunkCount(), 2u) << "the views past the first chunk's room went on in the next";
    EXPECT_EQ(cb->End(), Platform::Success);
}

// Dispatches: the first group moves the registers the shader starts from,
// which the filter sends only when they change.
TEST_F(DrawBodiesTest, DispatchesWriteTheirGroupsAndStartRegistersOnce) {
    const CodeObjectWriter w = NewestTest::ComputeShader(8, 8, 1);
    images.push_back(w.Build());
    const Ardo4::ComputePipelineSetup setup = NewestTest::ComputeSetup(&rings);
    Ardo4::ComputePipeline compute(f.device, setup, 0);
    ASSERT_EQ(compute.Init({images.back().data(), images.back().size(), 0}), Platform::Success);
    Platform::GpuMemory* args = Memory();

    UniversalCmdBuffer* cb = Recording(Create(Pipeline(0)), 0, 0x1);
    cb->CmdBindPipeline(0, &compute);
    auto packets = Packets(cb, [&] { cb->funcTable.cmdDispatch(cb, 4, 5, 6); });
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{0xC0031502, 4, 5, 6, 0x45}));
    packets = Packets(cb, [&] { cb->funcTable.cmdDispatchOffset(cb, 1, 2, 3, 4, 5, 6); });
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].dwords, (std::vector<uint32_t>{0xC0037602, 0x204, 1, 2, 3}));
    EXPECT_EQ(packets[1].dwords, (std::vector<uint32_t>{0xC0031502, 5, 7, 9, 0x41}));
    packets = Packets(cb, [&] { cb->funcTable.cmdDispatchOffset(cb, 1, 2, 3, 4, 5, 6); });
    ASSERT_EQ(packets.size(), 1u) << "the start registers hold these values";
    packets = Packets(cb, [&] { cb->funcTable.cmdDispatchIndirect(cb, *args, 24); });
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].dwords[0], 0xC0021102u);
    EXPECT_EQ(packets[0].dwords[2] | uint64_t{packets[0].dwords[3]} << 32, args->GpuVirtAddr());
    EXPECT_EQ(packets[1].dwords, (std::vector<uint32_t>{0xC0011602, 24, 5}));
    EXPECT_EQ(cb->End(), Platform::Success);
}

// A compute pipeline bound in a recording whose build flags ask for
// prefetching (bit 3) warms the caches with its code: by default a copy of
// the code onto itself that only fills the cache, with setting "#3028994822"
// 1 a cache-prime packet; code below the core's minimum size, or a recording
// without the flag, prefetches nothing.
TEST_F(DrawBodiesTest, ComputeBindsPrefetchTheirCodeWhenTheRecordingAsks) {
    images.push_back(NewestTest::ComputeShader(8, 8, 1).Build());
    Ardo4::ComputePipeline compute(f.device, NewestTest::ComputeSetup(&rings), 0);
    ASSERT_EQ(compute.Init({images.back().data(), images.back().size(), 0}), Platform::Success);
    ASSERT_NE(compute.CodeSize(), 0u);
    Platform::CoreSettings& core = f.device->GetCoreSettings();
    const Platform::CoreSettings saved = core;
    struct Case {
        const char* name;
        uint32_t beginFlags;
        uint32_t method;
        uint64_t minSize;
        uint32_t prefetchOp; // 0: none
    };
    const uint32_t size = static_cast<uint32_t>(compute.CodeSize());
    const Case cases[] = {
        {"copy", 1u << 3, 0, 0, 0x50},
        {"prime", 1u << 3, 1, 0, 0x5D},
        {"at the minimum", 1u << 3, 0, size, 0x50},
        {"below the minimum", 1u << 3, 0, size + 1ull, 0},
        {"not asked", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.h3028994822 = c.method;
        core.shaderPrefetchMinSize = static_cast<uint32_t>(c.minSize);
        UniversalCmdBuffer* cb = Recording(nullptr, 0, c.beginFlags);
        const auto packets = Packets(cb, [&] { cb->CmdBindPipeline(0, &compute); });
        ASSERT_FALSE(packets.empty());
        const WalkedPacket& last = packets.back();
        if (c.prefetchOp == 0) {
            EXPECT_NE(last.Opcode(), 0x50u);
            EXPECT_NE(last.Opcode(), 0x5Du);
            continue;
        }
        ASSERT_EQ(last.Opcode(), c.prefetchOp);
        if (c.prefetchOp == 0x50) {
            EXPECT_EQ(last.dwords[1], 3u << 20 | 3u << 29) << "cache to cache";
            EXPECT_EQ(last.dwords[2] | uint64_t{last.dwords[3]} << 32, compute.CodeAddress());
            EXPECT_EQ(last.dwords[4] | uint64_t{last.dwords[5]} << 32, compute.CodeAddress());
            EXPECT_EQ(last.dwords[6], size);
        } else {
            EXPECT_EQ(last.dwords[2], static_cast<uint32_t>(compute.CodeAddress()) & ~0xFFFu);
        }
        EXPECT_EQ(cb->End(), Platform::Success);
    }
    core = saved;
}

// A graphics bind asks the same for each stage the pipeline runs, in stage
// order and after everything else it writes: the VS and PS code, or with
// vertex work on the GS stage the GS code (there is no copy shader then).
TEST_F(DrawBodiesTest, GraphicsBindsPrefetchTheCodeOfEveryStageTheyRun) {
    struct Case {
        const char* name;
        uint32_t a2d5;
        std::vector<std::pair<int64_t, uint32_t>> ranges; // (symbol offset, size)
    };
    const Case cases[] = {
        {"vertex and pixel", 0, {{0x100, 0x80}, {0x200, 0x60}}},
        {"vertex work on the GS stage", 1u << 13, {{0x300, 0x40}, {0x200, 0x60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GraphicsPipeline* pipeline = Create(Pipeline(c.a2d5));
        UniversalCmdBuffer* cb = Recording(nullptr, 0, 1u << 3);
        const auto packets = Packets(cb, [&] { cb->CmdBindPipeline(1, pipeline); });
        ASSERT_GE(packets.size(), c.ranges.size());
        std::vector<std::pair<uint64_t, uint32_t>> seen;
        for (size_t i = packets.size() - c.ranges.size(); i < packets.size(); ++i) {
            ASSERT_EQ(packets[i].Opcode(), 0x50u) << i;
            seen.emplace_back(packets[i].dwords[2] | uint64_t{packets[i].dwords[3]} << 32, packets[i].dwords[6]);
        }
        // Addresses are the pipeline's code base plus each symbol's offset.
        const uint64_t base = seen[0].first - c.ranges[0].first;
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            EXPECT_EQ(seen[i].first, base + c.ranges[i].first) << i;
            EXPECT_EQ(seen[i].second, c.ranges[i].second) << i;
        }
        UniversalCmdBuffer* quiet = Recording(nullptr);
        for (const WalkedPacket& packet : Packets(quiet, [&] { quiet->CmdBindPipeline(1, pipeline); })) {
            EXPECT_NE(packet.Opcode(), 0x50u) << "not asked";
        }
    }
}

// With the viewport-state table, a draw of a pipeline whose vertex work runs
// on the GS stage uploads what changed since the last upload into
// constant-engine RAM, dumps the whole table into its next slot and points
// 0x2C88 at it; a draw with nothing changed uploads nothing, and a pipeline
// with a VS stage never reads the table.
TEST_F(DrawBodiesTest, GsVertexDrawsUploadTheViewportStateTable) {
    Ardo4::CeTableParams params = NewestTest::SmallCeTables();
    params.viewportTable = true;
    params.viewportSlots = 4;
    const GraphicsPipeline* gsVertex = Create(Pipeline(1u << 13));
    const GraphicsPipeline* vertex = Create(Pipeline(0));
    const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal, Platform::EngineTypeUniversal,
                                                0};
    cbs.push_back(std::make_unique<UniversalCmdBuffer>(f.device, info, settings));
    UniversalCmdBuffer* cb = cbs.back().get();
    ASSERT_EQ(cb->Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
    ASSERT_EQ(cb->InitCeTables(params), Platform::Success);
    ASSERT_EQ(cb->Begin({0, nullptr, nullptr, &linear}), Platform::Success);
    Ardo4::CeTables& tables = cb->GetCeTables();
    const uint32_t tableOffset = tables.ViewportState().ceOffset;
    ASSERT_EQ(tableOffset, 8 * params.userDataEntries + 64);

    // (RAM byte offset, dwords) of each write, then the dumps' (offset,
    // dwords, address), of one draw.
    struct Step {
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        std::vector<std::array<uint64_t, 3>> dumps;
        std::vector<WalkedPacket> de;
    };
    auto draw = [&] {
        Step step;
        const Platform::CmdStreamChunk* chunk = cb->ConstantEngineStream().CurrentChunk();
        const uint32_t before = chunk != nullptr ? chunk->usedDwords : 0;
        step.de = Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); });
        chunk = cb->ConstantEngineStream().CurrentChunk();
        if (chunk == nullptr) {
            return step;
        }
        PlatformTest::CmdStreamWalker walker({});
        EXPECT_TRUE(walker.WalkHost(chunk->cpuAddr + before, chunk->usedDwords - before)) << walker.Error();
        for (const auto& packet : walker.OfOpcode(0x81)) {
            step.writes.emplace_back(packet.dwords[1], static_cast<uint32_t>(packet.dwords.size() - 2));
        }
        for (const auto& packet : walker.OfOpcode(0x83)) {
            step.dumps.push_back(
                {packet.dwords[1], packet.dwords[2], packet.dwords[3] | uint64_t{packet.dwords[4]} << 32});
        }
        return step;
    };

    Platform::ViewportParams viewports{};
    viewports.count = 1;
    viewports.viewports[0] = {0, 0, 640, 480, 0, 1, 0};
    cb->CmdSetViewports(viewports);
    cb->CmdBindPipeline(1, gsVertex);
    Step first = draw();
    using Writes = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(first.writes, (Writes{{tableOffset + 52, 96}, {tableOffset + 436, 32}, {tableOffset, 13}}))
        << "viewports, scissors, then the header";
    ASSERT_EQ(first.dumps.size(), 1u);
    const Ardo4::CeDumpRing& ring = tables.ViewportRing();
    EXPECT_EQ(first.dumps[0][0], tableOffset);
    EXPECT_EQ(first.dumps[0][1], 144u);
    EXPECT_EQ(first.dumps[0][2], ring.base);
    bool pointed = false;
    for (const WalkedPacket& packet : first.de) {
        pointed =
            pointed || (packet.Opcode() == 0x76 && packet.dwords[1] == 0x88 && packet.dwords[2] == ring.base >> 8);
    }
    EXPECT_TRUE(pointed) << "0x2C88 holds the table's slot";

    const Step again = draw();
    EXPECT_TRUE(again.writes.empty());
    EXPECT_TRUE(again.dumps.empty());

    cb->CmdSetViewports(viewports);
    const Step moved = draw();
    EXPECT_EQ(moved.writes, (Writes{{tableOffset + 52, 96}, {tableOffset + 436, 32}, {tableOffset, 13}}));
    ASSERT_EQ(moved.dumps.size(), 1u);
    EXPECT_EQ(moved.dumps[0][2], ring.base + ring.slotBytes) << "the next slot";

    cb->CmdBindPipeline(1, vertex);
    cb->CmdSetViewports(viewports);
    const Step vs = draw();
    for (const auto& write : vs.writes) {
        EXPECT_NE(write.first, tableOffset + 52) << "a VS pipeline reads no table";
    }
    EXPECT_TRUE(vs.dumps.empty());
    EXPECT_EQ(cb->End(), Platform::Success);
}

// The input assembly reaches the draw registers: primitive restart only for
// indexed draws, and the topologies that need the second primitive-group
// value get it once the state changed.
TEST_F(DrawBodiesTest, InputAssemblyPicksTheRestartBitAndPrimitiveGroupValue) {
    const GraphicsPipeline* pipeline = Create(Pipeline(0));
    UniversalCmdBuffer* cb = Recording(pipeline);
    cb->CmdBindIndexData(0x10000, 100, Platform::IndexTypeIdx16);
    cb->CmdSetInputAssemblyState({2, 0xFFFF, true});
    auto listing = Describe(Packets(cb, [&] { cb->funcTable.cmdDrawIndexed(cb, 0, 3, 0, 0, 1); }));
    EXPECT_NE(listing.find("79 c24b=3\n"), std::string::npos) << listing;
    char c258[32];
    std::snprintf(c258, sizeof c258, "79 c258i=%x\n", pipeline->ValueC258()[0]);
    EXPECT_NE(listing.find(c258), std::string::npos) << "restart on topology 2 keeps the first value";
    listing = Describe(Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); }));
    EXPECT_NE(listing.find("79 c24b=2\n"), std::string::npos) << "no restart without indices";

    // Restart on a topology other than 0, 2 or 4 takes the second value, as
    // does topology 11 without it.
    cb->CmdSetInputAssemblyState({1, 0xFFFF, true});
    listing = Describe(Packets(cb, [&] { cb->funcTable.cmdDrawIndexed(cb, 0, 3, 0, 0, 1); }));
    std::snprintf(c258, sizeof c258, "79 c258i=%x\n", pipeline->ValueC258()[1]);
    EXPECT_NE(listing.find(c258), std::string::npos) << listing;
    cb->CmdSetInputAssemblyState({11, 0xFFFF, false});
    listing = Describe(Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); }));
    std::snprintf(c258, sizeof c258, "79 c258i=%x\n", pipeline->ValueC258()[1]);
    EXPECT_NE(listing.find(c258), std::string::npos) << listing;
    listing = Describe(Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); }));
    EXPECT_EQ(listing.find("c258"), std::string::npos) << "nothing changed, nothing sent";
    EXPECT_EQ(cb->End(), Platform::Success);
}

// A bound blend state sends the optimisation codes of the targets the
// pipeline exports to, once, and again only after a bind.
TEST_F(DrawBodiesTest, BlendOptimisationsGoToExportedTargetsOnce) {
    GfxIp::ColorBlendStateCreateInfo info = {};
    info.targets[0] = {1, 1, 1, 0, 1, 1, 0}; // adding source and destination
    const Ardo4::ColorBlendState blend(info, settings);
    const GraphicsPipeline* exporting = Create(Pipeline(0), 0, 0xF);
    const GraphicsPipeline* silent = Create(Pipeline(0));
    for (const uint32_t beginFlags : {0u, 0x1u}) {
        SCOPED_TRACE(beginFlags);
        UniversalCmdBuffer* cb = Recording(silent, 0, beginFlags);
        cb->CmdBindColorBlendState(&blend);
        auto listing = Describe(Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); }));
        EXPECT_EQ(listing.find("a31c"), std::string::npos) << "no export, no code";
        cb->CmdBindPipeline(1, exporting);
        listing = Describe(Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); }));
        char code[32];
        std::snprintf(code, sizeof code, "51 a31c=%x\n", blend.BlendOpt(0, 2).highOpt << 23);
        EXPECT_NE(listing.find(code), std::string::npos) << listing;
        EXPECT_EQ(listing.find("a32b"), std::string::npos) << "target 1 is not exported";
        cb->CmdBindColorBlendState(&blend);
        listing = Describe(Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); }));
        EXPECT_EQ(listing.find("a31c"), std::string::npos) << "the cache holds the code";
        EXPECT_EQ(cb->End(), Platform::Success);
    }
}

// A bound MSAA state reaches 0xA001 and the sample field of 0xA2F8. A nested
// command buffer changes only the sample bits of what its caller left in
// 0xA001, then writes the whole register as its shadow now says.
TEST_F(DrawBodiesTest, MsaaSamplesReachTheDrawRegisters) {
    GfxIp::MsaaStateCreateInfo info = {};
    for (uint32_t& v : info.values) {
        v = 4;
    }
    info.values[GfxIp::MsaaStateCreateInfo::SampleMask] = 0xF;
    info.samplesC = 4;
    const Ardo4::MsaaState msaa(info, settings, 0xA019);
    const struct {
        uint32_t flags;
        const char* a001;
    } cases[] = {
        {0, "69 a001=11000001\n"},
        {1, "51 a001=11000120\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        UniversalCmdBuffer* cb = Recording(Create(Pipeline(0)), c.flags);
        cb->CmdBindMsaaState(&msaa);
        const std::string listing = Describe(Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); }));
        EXPECT_NE(listing.find(c.a001), std::string::npos) << listing;
        EXPECT_NE(listing.find("51 a2f8=2\n"), std::string::npos) << "four coverage samples";
        if (c.flags == 1) {
            EXPECT_NE(listing.find("69 a001=11000120\n"), std::string::npos) << listing;
        }
        EXPECT_EQ(cb->End(), Platform::Success);
    }
}

// While the GPU profiler traces draws, every draw and dispatch is reported
// to the developer callback before it is written and followed by an event.
TEST_F(DrawBodiesTest, TracedDrawsAndDispatchesAreReportedFirst) {
    struct Seen {
        UniversalCmdBuffer* cb = nullptr;
        uint32_t usedAtReport = 0;
        std::vector<Ardo4::DrawDispatchReport> reports;
    } seen;
    auto callback = [](void* user, uint32_t, uint32_t type, void* data) {
        auto* s = static_cast<Seen*>(user);
        if (type == Ardo4::DeveloperCallbackDrawDispatch) {
            s->reports.push_back(*static_cast<const Ardo4::DrawDispatchReport*>(data));
            s->usedAtReport = s->cb->DrawEngineStream().CurrentChunk()->usedDwords;
        }
    };
    Platform::CoreSettings& core = f.device->GetCoreSettings();
    const Platform::CoreSettings saved = core;
    core.gpuProfilerMode = 2;
    core.gpuProfilerFlags = 2;
    f.device->GetPlatform()->InstallDeveloperCallback(callback, &seen);
    const Ardo4::ComputePipelineSetup setup = NewestTest::ComputeSetup(&rings);
    images.push_back(NewestTest::ComputeShader(8, 8, 1).Build());
    Ardo4::ComputePipeline compute(f.device, setup, 0);
    ASSERT_EQ(compute.Init({images.back().data(), images.back().size(), 0}), Platform::Success);

    UniversalCmdBuffer* cb = Recording(Create(Pipeline(0)));
    seen.cb = cb;
    ASSERT_NE(cb->CachedSettings() & UniversalCmdBuffer::CachedDeveloperCallback, 0u);
    const uint32_t before = cb->DrawEngineStream().CurrentChunk()->usedDwords;
    auto packets = Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); });
    ASSERT_EQ(seen.reports.size(), 1u);
    EXPECT_EQ(seen.usedAtReport, before) << "reported before anything is written";
    EXPECT_EQ(seen.reports[0].cmdBuffer, cb);
    EXPECT_EQ(seen.reports[0].kind, 0u);
    EXPECT_EQ(seen.reports[0].args[0], RegVertexOffset - 0x2C4C);
    EXPECT_EQ(seen.reports[0].args[1], RegVertexOffset + 1 - 0x2C4C);
    EXPECT_EQ(seen.reports[0].args[2], 0xFFFFFFFFu) << "no draw-index register";
    EXPECT_EQ(packets.back().dwords, (std::vector<uint32_t>{0xC0004600, 0x35}));

    cb->CmdBindPipeline(0, &compute);
    packets = Packets(cb, [&] { cb->funcTable.cmdDispatch(cb, 2, 3, 4); });
    ASSERT_EQ(seen.reports.size(), 2u);
    EXPECT_EQ(seen.reports[1].kind, 4u);
    EXPECT_EQ(std::vector<uint32_t>(seen.reports[1].args, seen.reports[1].args + 6),
              (std::vector<uint32_t>{0, 0, 0, 2, 3, 4}));
    EXPECT_EQ(packets.back().dwords, (std::vector<uint32_t>{0xC0004600, 0x35}));
    EXPECT_EQ(cb->End(), Platform::Success);
    f.device->GetPlatform()->InstallDeveloperCallback(nullptr, nullptr);
    core = saved;
}

TEST_F(DrawBodiesTest, PredicationReachesEveryDrawHeader) {
    UniversalCmdBuffer* cb = Recording(Create(Pipeline(0)));
    cb->SetPredicateEnable(true);
    auto packets = Packets(cb, [&] { cb->funcTable.cmdDraw(cb, 0, 3, 0, 1); });
    EXPECT_EQ(packets.back().dwords[0], 0xC0012D01u);
    cb->SetPredicateEnable(false);
    EXPECT_EQ(cb->End(), Platform::Success);
}

} // namespace
