// Compute pipelines of the newest generation from code objects of the
// test-side writer: the register image, the limits finished at bind, the
// user-data layout and the ring sizes they ask for.
#include "CodeObjectWriter.h"
#include "PipelineCodeObjects.h"
#include "StreamFixture.h"

#include "core/MetroHash64.h"
#include "gfxip/RingSizeRecord.h"
#include "newest/ComputePipeline.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using Ardo4::ComputeDynamicInfo;
using Ardo4::ComputePipeline;
using Ardo4::ComputePipelineSetup;
using PlatformTest::CodeObjectWriter;

using NewestTest::ComputeShader;

class ComputePipelineTest : public NewestTest::LowAddressStreamFixture {
protected:
    // Every setup of a test points to the same ring record, so what several pipelines ask for adds
    // up in one place.
    ComputePipelineSetup ChipSetup() { return NewestTest::ComputeSetup(&rings); }
    // Builds a pipeline of the image; null when creation failed (result in
    // *result).
    std::unique_ptr<ComputePipeline> Create(const CodeObjectWriter& w, const ComputePipelineSetup& setup,
                                            Platform::Result* result = nullptr) {
        // The code object is built into a member that the next call overwrites. Some tests still
        // read an earlier pipeline after creating another, so a pipeline must keep nothing that
        // points into this buffer once Init() has returned.
        image = w.Build();
        auto pipeline = std::make_unique<ComputePipeline>(f.device, setup, 0);
        const Platform::Result r = pipeline->Init({image.data(), image.size(), 0});
        if (result != nullptr) {
            *result = r;
        }
        if (r != Platform::Success) {
            return nullptr;
        }
        return pipeline;
    }
    GfxIp::RingSizeRecord rings;
    std::vector<uint8_t> image;
};

// The image is a ready sequence of four compute SH packets, 5 + 4 + 4 + 3 = 16 dwords. Offsets
// count from 0x2C00, so 0x207 is register 0x2E07. The checks use fixed positions, so a change to
// the order or size of a packet shows up here.
TEST_F(ComputePipelineTest, ImageOfTheComputeRegisters) {
    CodeObjectWriter w = ComputeShader(8, 8, 1);
    w.AddMetadata(74, 4096); // scratch bytes
    Platform::Result result = Platform::Success;
    auto p = Create(w, ChipSetup(), &result);
    ASSERT_NE(p, nullptr) << result;
    ASSERT_EQ(p->ShImageDwords(), 16u);
    const uint32_t* image = p->ShImage();
    EXPECT_EQ(image[0], 0xC0037602u);
    EXPECT_EQ(image[1], 0x207u);
    // The upper half of the thread count register carries other bits, which the image must pass on
    // unchanged while ThreadGroupSize() masks them off.
    EXPECT_EQ(image[2], 8u | 0xAB0000u);
    EXPECT_EQ(image[5], 0xC0027602u);
    EXPECT_EQ(image[6], 0x20Cu);
    // This is the high part of the program address, which is zero because the fixture places the
    // code below 2^40.
    EXPECT_EQ(image[8], 0u);
    EXPECT_EQ(image[9], 0xC0027602u);
    EXPECT_EQ(image[10], 0x212u);
    EXPECT_EQ(image[11], 0x002C0041u);
    EXPECT_EQ(image[12], 0x90u);
    EXPECT_EQ(image[13], 0xC0017602u);
    EXPECT_EQ(image[14], 0x241u);
    EXPECT_EQ(p->CodeSize(), 0x80u);
    // The address registers hold the address shifted right by eight, so code that was not aligned
    // to 256 bytes would lose its low bits.
    EXPECT_EQ(p->CodeAddress() % 256, 0u);
    EXPECT_EQ(p->ThreadGroupSize()[0], 8u) << "the low 16 bits";
    uint32_t x = 0, y = 0, z = 0;
    p->ThreadsPerGroup(&x, &y, &z);
    EXPECT_EQ(x * y * z, 64u);
    // The scratch offer reached the device's ring sizes in dwords.
    uint64_t sizes[GfxIp::RingSizeRecord::SizeCount] = {};
    EXPECT_EQ(rings.Copy(sizes), 1u);
    // The metadata gives 4096 bytes of scratch, and the record counts dwords: 4096 / 4 = 1024.
    EXPECT_EQ(sizes[0], 1024u);
    // The same offer again grows nothing.
    EXPECT_NE(Create(w, ChipSetup()), nullptr);
    EXPECT_EQ(rings.Generation(), 1u);
    PlatformTest::CmdStreamWalker walker({});
    EXPECT_TRUE(walker.WalkHost(image, p->ShImageDwords())) << walker.Error();
    EXPECT_EQ(walker.Packets().size(), 4u);

    // The optional register is appended as a packet of its own, three dwords from position 16, so
    // the positions of the first four packets stay the same with or without it.
    ComputePipelineSetup extra = ChipSetup();
    extra.extraRegister = true;
    w.AddRegister(0x2E2A, 0x5A5A);
    auto withExtra = Create(w, extra);
    ASSERT_NE(withExtra, nullptr);
    ASSERT_EQ(withExtra->ShImageDwords(), 19u);
    EXPECT_EQ(withExtra->ShImage()[16], 0xC0017602u);
    EXPECT_EQ(withExtra->ShImage()[17], 0x22Au);
    EXPECT_EQ(withExtra->ShImage()[18], 0x5A5Au);
}

// Creation computes the part of the limits register that does not depend on the bind. 256 threads
// set bit 22 while 64 and 65 do not, and override 1 forces the bit on and 2 forces it off. Bit 23
// needs an odd number of compute units and a small group: with five units, 64 threads set it and
// 65 do not.
TEST_F(ComputePipelineTest, WaveGroupingBitsOfTheLimits) {
    struct Case {
        const char* name;
        uint32_t x, y, z;
        uint32_t cuPerArray, arrays;
        uint32_t override;
        uint32_t ldsSetting;
        uint32_t limits;
    };
    const Case cases[] = {
        {"64 threads", 8, 8, 1, 16, 2, 0, 0, 0},
        {"64 threads, odd compute units", 8, 8, 1, 5, 1, 0, 0, 1u << 23},
        {"65 threads, odd compute units", 65, 1, 1, 5, 1, 0, 0, 0},
        {"256 threads", 256, 1, 1, 16, 2, 0, 0, 1u << 22},
        {"256 threads, cleared", 256, 1, 1, 16, 2, 2, 0, 0},
        {"64 threads, set", 8, 8, 1, 16, 2, 1, 0, 1u << 22},
        {"limit setting", 8, 8, 1, 16, 2, 0, 40, 10u << 16},
        {"limit setting clamped", 8, 8, 1, 16, 2, 0, 1000, 63u << 16},
    };
    for (const Case& c : cases) {
        ComputePipelineSetup setup = ChipSetup();
        setup.cuPerShaderArray = c.cuPerArray;
        setup.shaderArraysPerEngine = c.arrays;
        setup.waveGroupOverride = c.override;
        // The setting is divided by four and put at bit 16, so 40 gives 10. The field has six
        // bits, so 1000, which would give 250, is held at 63 instead of running into bits 22 and
        // 23.
        setup.ldsLimitSetting = c.ldsSetting;
        auto p = Create(ComputeShader(c.x, c.y, c.z), setup);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->LimitsValue(), c.limits) << c.name;
    }
    // The trap handler sets bit 6 of the second resource register on top of the 0x90 from the code
    // object. At hardware level 4 the bit stays clear even when the handler is requested.
    ComputePipelineSetup trap = ChipSetup();
    trap.trapHandler = true;
    EXPECT_EQ(Create(ComputeShader(8, 8, 1), trap)->Rsrc2(), 0x90u | 1u << 6);
    trap.hwLevel = 4;
    EXPECT_EQ(Create(ComputeShader(8, 8, 1), trap)->Rsrc2(), 0x90u);
}

// WriteCommands() copies the fixed image and then adds what only the bind knows. The wave limit is
// multiplied by 16 here and held at 1023, so 2 gives 32 and 100 gives 1023. The next field, at bit
// 12, is held at 15. Zero waves means no limit of the caller's own and gives the full 1023. Bit 22
// comes from the 256 threads of the pipeline.
TEST_F(ComputePipelineTest, BindFinishesWavesGroupsAndLocalMemory) {
    auto p = Create(ComputeShader(256, 1, 1), ChipSetup());
    ASSERT_NE(p, nullptr);
    struct Case {
        ComputeDynamicInfo info;
        uint32_t limits;
        int32_t ldsField; // -1: no write of 0x2E13
    };
    // Local memory is turned into whole dwords and then rounded up to blocks of 128. 4 and 512
    // bytes give one block, while 516 bytes are 129 dwords and give two. One byte is less than a
    // dword and gives zero blocks, but since the size is not zero the register is still written.
    const Case cases[] = {
        {{0, 0, 0}, 1023u | 1u << 22, -1},
        {{2, 3, 0}, 32u | 3u << 12 | 1u << 22, -1},
        {{100, 20, 1}, 1023u | 15u << 12 | 1u << 22, 0},
        {{1, 0, 4}, 16u | 1u << 22, 1},
        {{1, 0, 512}, 16u | 1u << 22, 1},
        {{1, 0, 516}, 16u | 1u << 22, 2},
    };
    for (const Case& c : cases) {
        Ardo4::CmdStream* s = NewStream(Platform::EngineTypeCompute);
        ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
        // The space is reserved first, and the pointer returned by WriteCommands() tells the
        // stream how much of it was used. The two calls belong together.
        uint32_t* space = s->ReserveCommands();
        s->CommitCommands(p->WriteCommands(*s, c.info, space));
        ASSERT_EQ(s->End(), Platform::Success);
        auto memory = Memory({s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        ASSERT_TRUE(WalkStream(&walker, s)) << walker.Error();
        std::vector<PlatformTest::WalkedPacket> sh = walker.OfOpcode(0x76);
        // Four packets come from the image and the fifth is the limits register. The sixth appears
        // only when the bind gives a local memory size.
        ASSERT_EQ(sh.size(), c.ldsField < 0 ? 5u : 6u) << c.info.ldsBytes;
        EXPECT_EQ(sh[4].dwords[1], 0x215u);
        EXPECT_EQ(sh[4].dwords[2], c.limits) << c.info.maxWaves;
        if (c.ldsField >= 0) {
            EXPECT_EQ(sh[5].dwords[1], 0x213u);
            // The image has already written this register, so the later packet replaces it whole
            // and must repeat the 0x90 along with the block count at bit 15.
            EXPECT_EQ(sh[5].dwords[2], 0x90u | uint32_t(c.ldsField) << 15) << c.info.ldsBytes;
        }
    }
}

// In the code object the value of a user-data register says what it receives. A small number is
// the index of a user-data entry, so value 15 in 0x2E42 makes regs[15] equal 0x2E42. Values from
// 0x10000000 up ask for special contents such as the spill table's address. An entry that no
// register takes stays 0.
TEST_F(ComputePipelineTest, UserDataLayoutAndItsHash) {
    CodeObjectWriter plain = ComputeShader(64, 1, 1);
    auto none = Create(plain, ChipSetup());
    ASSERT_NE(none, nullptr);
    for (uint16_t r : none->UserData().regs) {
        EXPECT_EQ(r, 0u);
    }
    // Without metadata the threshold is the largest 16-bit value, which no entry reaches, so
    // nothing spills.
    EXPECT_EQ(none->UserData().spillThreshold, 0xFFFFu);

    CodeObjectWriter w = ComputeShader(64, 1, 1);
    w.AddRegister(0x2E40, 0);
    w.AddRegister(0x2E41, 0x10000000); // ignored
    w.AddRegister(0x2E42, 15);
    w.AddRegister(0x2E43, 0x10000002);
    w.AddRegister(0x2E44, 0x10000006);
    w.AddRegister(0x2E4F, 1);
    w.AddRegister(0x2E50, 2); // past the user-data registers
    w.AddMetadata(32, 12);
    w.AddMetadata(26, 40);
    w.AddMetadata(76, 7);
    auto p = Create(w, ChipSetup());
    ASSERT_NE(p, nullptr);
    const Ardo4::ComputeUserDataLayout& l = p->UserData();
    EXPECT_EQ(l.regs[0], 0x2E40u);
    EXPECT_EQ(l.regs[1], 0x2E4Fu);
    // Register 0x2E50 asked for entry 2 but lies behind the sixteen registers from 0x2E40 to
    // 0x2E4F, so the entry stays unmapped.
    EXPECT_EQ(l.regs[2], 0u);
    EXPECT_EQ(l.regs[15], 0x2E42u);
    EXPECT_EQ(l.spillTableReg, 0x2E43u);
    EXPECT_EQ(l.reg10000006, 0x2E44u);
    EXPECT_EQ(l.spillThreshold, 12u);
    EXPECT_EQ(l.userDataLimit, 40u);
    EXPECT_EQ(l.entry76, 7u);
    // The hash covers the sixteen 16-bit entries and the spill table register, 32 + 2 bytes. The
    // threshold, the limit and entry76 are not part of it, so layouts that differ only in those
    // have the same hash.
    uint8_t bytes[34];
    std::memcpy(bytes, l.regs, 32);
    std::memcpy(bytes + 32, &l.spillTableReg, 2);
    EXPECT_EQ(l.hash, Platform::MetroHash64::Hash64(bytes, 34));
    EXPECT_NE(l.hash, none->UserData().hash);
}

TEST_F(ComputePipelineTest, CodeObjectsMissingWhatTheImageNeeds) {
    // Each register is left out in turn from an otherwise complete object. Creation must fail for
    // any of the five, as the image would otherwise carry a value that nobody supplied.
    for (uint32_t missing : {0x2E07u, 0x2E08u, 0x2E09u, 0x2E12u, 0x2E13u}) {
        CodeObjectWriter w = ComputeShader(8, 8, 1);
        w.entries.erase(
            std::remove_if(w.entries.begin(), w.entries.end(), [&](const auto& e) { return e.first == missing; }),
            w.entries.end());
        Platform::Result result = Platform::Success;
        EXPECT_EQ(Create(w, ChipSetup(), &result), nullptr) << std::hex << missing;
        EXPECT_EQ(result, Platform::ErrorBadCodeObject) << std::hex << missing;
    }
    // A null code object is reported with an error of its own, distinct from that of an object
    // with missing contents.
    ComputePipeline empty(f.device, ChipSetup(), 0);
    EXPECT_EQ(empty.Init({nullptr, 0, 0}), Platform::ErrorInvalidPointer);
}

// Internal memory at host addresses, all above 2^40.
class ComputePipelineHighCodeTest : public ComputePipelineTest {
protected:
    // Calling StreamFixture::SetUp() directly skips the setup of the low-address fixture in
    // between, which the other compute tests go through.
    void SetUp() override { StreamFixture::SetUp(); }
};

TEST_F(ComputePipelineHighCodeTest, CodeAboveFortyBitsGetsItsHighByte) {
    // With a zero high byte such code would run from the wrong place: the
    // program address's second register holds bits 40-47.
    Platform::Result result = Platform::Success;
    auto p = Create(ComputeShader(8, 8, 1), ChipSetup(), &result);
    ASSERT_NE(p, nullptr) << result;
    const uint64_t code = p->CodeAddress();
    ASSERT_GE(code, 1ull << 40);
    ASSERT_LT(code, 1ull << 48);
    const uint32_t* image = p->ShImage();
    EXPECT_EQ(image[5], 0xC0027602u);
    EXPECT_EQ(image[6], 0x20Cu);
    // The first register takes bits 8 to 39, as the cast drops everything above. The second takes
    // bits 40 to 47, and the bounds asserted above guarantee that it is neither zero nor wider
    // than eight bits.
    EXPECT_EQ(image[7], static_cast<uint32_t>(code >> 8));
    EXPECT_EQ(image[8], static_cast<uint32_t>(code >> 40));
    EXPECT_NE(image[8], 0u);
}

TEST_F(ComputePipelineTest, StatsOfTheComputeStageOnly) {
    CodeObjectWriter w = ComputeShader(8, 8, 1);
    w.AddMetadata(33 + 6, 24);
    w.AddSymbol("_raruri_cs_disasm", "", 0, 0x44);
    auto p = Create(w, ChipSetup());
    ASSERT_NE(p, nullptr);
    Platform::ShaderStats stats = {};
    EXPECT_EQ(p->GetShaderStats(Platform::ApiStageCs, &stats), Platform::Success);
    EXPECT_EQ(stats.wordB, 24u);
    // The loop starts at the vertex stage and counts on compute coming before it in the
    // enumeration. A compute pipeline has to refuse all those stages instead of returning empty
    // numbers.
    for (uint32_t stage = Platform::ApiStageVs; stage < Platform::ApiStageCount; ++stage) {
        EXPECT_EQ(p->GetShaderStats(stage, &stats), Platform::ErrorUnavailable) << stage;
    }
    uint64_t size = 0;
    // Without a buffer the call only reports the size, so a caller can ask first and allocate
    // afterwards.
    EXPECT_EQ(p->GetShaderCode(Platform::ApiStageCs, &size, nullptr), Platform::Success);
    EXPECT_EQ(size, 0x80u);
}

// A compute bind whose layout spills puts the entries it reads from the
// spill table into constant-engine RAM (the graphics spill table shares the
// ring, so it is marked too), and the compute writer spills what reaches
// the range; an indirect table entry that moved is sent again.
TEST_F(ComputePipelineTest, SpillingBindsAndWritesFillTheComputeSpillTable) {
    // The metadata sets the spill threshold to 16, the user-data limit to 24 and entry76 to 20.
    // Entries 16 to 23 are therefore read from the spill table, and the expected writes below
    // follow from that range.
    CodeObjectWriter w = ComputeShader(64, 1, 1);
    w.AddMetadata(32, 16);
    w.AddMetadata(26, 24);
    w.AddMetadata(76, 20);
    auto p = Create(w, ChipSetup());
    ASSERT_NE(p, nullptr);
    const Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal, Platform::EngineTypeUniversal,
                                                0};
    Ardo4::UniversalCmdBuffer cb(f.device, info);
    ASSERT_EQ(cb.Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
    ASSERT_EQ(cb.InitCeTables(NewestTest::SmallCeTables()), Platform::Success);
    ASSERT_EQ(cb.Begin({0, nullptr, nullptr, &linear}), Platform::Success);
    // (first entry, count, first value) of each RAM write of one step.
    auto ram = [&](const std::function<void()>& record) {
        const Platform::CmdStreamChunk* chunk = cb.ConstantEngineStream().CurrentChunk();
        // Remembering the fill level before the step lets the walker start at the first new
        // packet, so each result holds that step's writes alone. This relies on the step staying
        // within the current chunk.
        const uint32_t before = chunk != nullptr ? chunk->usedDwords : 0;
        record();
        std::vector<std::array<uint32_t, 3>> writes;
        // The stream takes its first chunk with its first command.
        chunk = cb.ConstantEngineStream().CurrentChunk();
        if (chunk == nullptr) {
            return writes;
        }
        PlatformTest::CmdStreamWalker walker({});
        EXPECT_TRUE(walker.WalkHost(chunk->cpuAddr + before, chunk->usedDwords - before)) << walker.Error();
        for (const auto& packet : walker.OfOpcode(0x81)) {
            // The packet gives its RAM position in bytes, so entry 16 appears as 64 and is divided
            // by four. The header and the position are not values, hence the two taken off the
            // size.
            writes.push_back({packet.dwords[1] / 4, static_cast<uint32_t>(packet.dwords.size() - 2), packet.dwords[2]});
        }
        return writes;
    };
    using Writes = std::vector<std::array<uint32_t, 3>>;
    std::vector<uint32_t> values(32);
    for (uint32_t i = 0; i < 32; ++i) {
        values[i] = 100 + i;
    }
    // With no pipeline bound there is no layout to say which entries spill. The values are only
    // stored, and the bind below has to pick them up.
    EXPECT_TRUE(ram([&] { cb.funcTable.setUserData[0](&cb, 0, 32, values.data()); }).empty()) << "nothing bound";

    Ardo4::CeTables& tables = cb.GetCeTables();
    // The flag is cleared by hand so that finding it set after the bind proves the bind raised it.
    tables.Indirect().address &= ~Ardo4::CeRamTable::AddressChanged;
    // Eight entries from 16 up to the limit of 24 are written, and the first holds 100 + 16 = 116
    // from the values set before the bind.
    EXPECT_EQ(ram([&] { cb.CmdBindPipeline(0, p.get()); }), (Writes{{16, 8, 116}}));
    EXPECT_NE(tables.GraphicsSpill().address & Ardo4::CeRamTable::ContentsChanged, 0u);
    EXPECT_NE(tables.Indirect().address & Ardo4::CeRamTable::AddressChanged, 0u);
    EXPECT_TRUE(ram([&] { cb.CmdBindPipeline(0, p.get()); }).empty()) << "the same layout again";

    const uint32_t next[4] = {1, 2, 3, 4};
    // The write covers entries 14 to 17. The first two lie below the threshold and do not go to
    // the table, so only entries 16 and 17 are written, with the values 3 and 4.
    EXPECT_EQ(ram([&] { cb.funcTable.setUserData[0](&cb, 14, 4, next); }), (Writes{{16, 2, 3}}));
    // Entry 24 is the first one past the limit, so the pipeline does not read it and no RAM write
    // is needed.
    EXPECT_TRUE(ram([&] { cb.funcTable.setUserData[0](&cb, 24, 4, next); }).empty()) << "past the limit";
    EXPECT_EQ(cb.RecordingError(), Platform::Success);
}

} // namespace
