// The internal pipelines a newest-generation device makes at finalisation
// from the code objects the build compiled: every slot with a code object
// holds a pipeline made of exactly those bytes, whose programs lie in GPU
// memory (a null device's memory is host memory at its GPU address) and
// whose code objects readelf reads; a slot whose shader the compiler refused
// stays empty. A fill recorded by the blit manager loads the fill program's
// address.
#include "CmdStreamWalker.h"
#include "NullFixture.h"
#include "testsupport/TestSupport.h"
#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/GfxCmdBuffer.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"
#include "gfxip/PlatformImage.h"
#include "core/Pipeline.h"
#include "gfxip/BlitManager.h"
#include "gfxip/EmbeddedPipelines.h"
#include "gfxip/GfxIpDevice.h"
#include "newest/ComputePipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Platform;
using NullTest::MakeMemory;
using NullTest::NewestNullDevice;

GfxIp::BlitManager* BlitOf(Device* device) {
    auto* gfx = static_cast<GfxIp::Device*>(device->GetGfxDevice());
    return gfx != nullptr ? gfx->GetBlitManager() : nullptr;
}

// The pipeline's own copy of its code object is the record's, and each of
// its stages' programs is in GPU memory as the code object's text has it.
void ExpectMadeOf(const GfxIp::InternalPipeline* internal, const GfxIp::EmbeddedCodeObject& record,
                  std::initializer_list<uint32_t> stages, const std::string& what) {
    const auto* pipeline = dynamic_cast<const ::Platform::Pipeline*>(internal);
    ASSERT_NE(pipeline, nullptr) << what;
    ASSERT_EQ(pipeline->CodeObjectSize(), record.size) << what;
    EXPECT_EQ(std::memcmp(pipeline->CodeObject(), record.data, record.size), 0) << what;
    for (uint32_t stage : stages) {
        uint64_t size = 0;
        ASSERT_EQ(pipeline->GetShaderCode(stage, &size, nullptr), Success) << what << " stage " << stage;
        ASSERT_GT(size, 0u) << what;
        std::vector<uint8_t> code(size);
        ASSERT_EQ(pipeline->GetShaderCode(stage, &size, code.data()), Success) << what;
        // The last instruction of every program ends it.
        uint32_t last = 0;
        std::memcpy(&last, code.data() + size - 4, 4);
        EXPECT_EQ(last, 0xBF810000u) << what << " stage " << stage << ": s_endpgm";
    }
}

// readelf reads every code object of a table, its headers, relocations and
// symbols, without a remark.
void ExpectReadelfAccepts(const GfxIp::EmbeddedCodeObject* table, uint32_t records, const char* group) {
    const std::filesystem::path folder = valtor::test::EmptyFolderInRoot(std::string("codeobjects-") + group);
    std::string files;
    uint32_t written = 0;
    for (uint32_t slot = 0; slot < records; ++slot) {
        if (table[slot].data == nullptr) {
            continue;
        }
        const std::filesystem::path file = folder / (std::to_string(slot) + ".elf");
        std::ofstream(file, std::ios::binary)
            .write(static_cast<const char*>(table[slot].data), static_cast<std::streamsize>(table[slot].size));
        files += " " + file.string();
        ++written;
    }
    ASSERT_GT(written, 0u) << group;
    const std::string headers = valtor::test::CommandOutput("readelf -W -h -S" + files + " 2>&1");
    const std::string symbols = valtor::test::CommandOutput("readelf -W -s -r" + files + " 2>&1");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(headers.find("Warning"), std::string::npos) << group << "\n" << headers;
    EXPECT_EQ(headers.find("Error"), std::string::npos) << group << "\n" << headers;
    size_t objects = 0;
    for (size_t at = headers.find("ELF64"); at != std::string::npos; at = headers.find("ELF64", at + 1)) {
        ++objects;
    }
    EXPECT_EQ(objects, written) << group;
    size_t machines = 0;
    for (size_t at = headers.find("AMD GPU"); at != std::string::npos; at = headers.find("AMD GPU", at + 1)) {
        ++machines;
    }
    EXPECT_EQ(machines, written) << group << ": machine 224";
    EXPECT_NE(symbols.find("_main"), std::string::npos) << group;
    // The symbol table's info counts its local symbols, all of them.
    EXPECT_EQ(symbols.find("Warning"), std::string::npos) << group << "\n" << symbols;
}

class InternalPipelinesOfCompiledCode : public ::testing::TestWithParam<uint32_t> {};

TEST_P(InternalPipelinesOfCompiledCode, EverySlotWithCodeHoldsItsPipeline) {
    NewestNullDevice f(GetParam());
    ASSERT_EQ(f.finalized, Success);
    const GfxIp::BlitManager* blit = BlitOf(f.device);
    ASSERT_NE(blit, nullptr);
    GfxIp::EmbeddedPipelineTables tables{};
    ASSERT_TRUE(GfxIp::EmbeddedTablesFor(f.device->GetChipProperties().chipRevision, &tables));

    uint32_t graphics = 0;
    for (uint32_t slot = 0; slot < GfxIp::GraphicsPipelineCount; ++slot) {
        const std::string what = "graphics slot " + std::to_string(slot);
        ASSERT_NE(tables.graphics[slot].data, nullptr) << what << ": " << tables.graphics[slot].refusal;
        ASSERT_NE(blit->GraphicsPipeline(slot), nullptr) << what;
        ExpectMadeOf(blit->GraphicsPipeline(slot), tables.graphics[slot], {ApiStageVs, ApiStagePs}, what);
        ++graphics;
    }
    uint32_t compute = 0;
    for (uint32_t slot = 0; slot < GfxIp::ComputePipelineCount; ++slot) {
        const std::string what = "compute slot " + std::to_string(slot);
        const GfxIp::EmbeddedCodeObject& record = tables.compute[slot];
        const auto* made = blit->ComputePipeline(static_cast<GfxIp::ComputePipelineIndex>(slot));
        if (!GfxIp::ChipHasComputePipeline(5, slot) || record.data == nullptr) {
            EXPECT_EQ(made, nullptr) << what;
            continue;
        }
        ASSERT_NE(made, nullptr) << what;
        ExpectMadeOf(made, record, {ApiStageCs}, what);
        // The program the registers name is in GPU memory, word for word.
        const auto* pipeline = dynamic_cast<const Ardo4::ComputePipeline*>(made);
        ASSERT_NE(pipeline, nullptr) << what;
        std::vector<uint8_t> code(pipeline->CodeSize());
        uint64_t size = code.size();
        ASSERT_EQ(pipeline->GetShaderCode(ApiStageCs, &size, code.data()), Success) << what;
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(pipeline->CodeAddress()), code.data(), size), 0) << what;
        ++compute;
    }
    EXPECT_EQ(graphics, GfxIp::GraphicsPipelineCount);
    EXPECT_GT(compute, 0u);

    ExpectReadelfAccepts(tables.graphics, GfxIp::GraphicsPipelineCount, "graphics");
    ExpectReadelfAccepts(tables.compute, GfxIp::ComputePipelineCount, "compute");
}

// Selectors 11 and 12 (chip revisions 24 and 27) share groups G6 and C7,
// 13 (revision 25) has G7 and C8.
INSTANTIATE_TEST_SUITE_P(NewestChips, InternalPipelinesOfCompiledCode, ::testing::Values(11u, 12u, 13u));

// The blit manager's memory fill on a universal command buffer (the
// resource processing's fill, which the command buffer's own fill leaves
// to the data-transfer packet) binds the fill program: the compute program
// registers (0x2E0C, low 32 bits of the address in 256-byte units, then its
// high byte) name where the compiled code is.
TEST(InternalPipelinesOfCompiledCode, AFillLoadsTheFillProgramsAddress) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    const auto* fill = dynamic_cast<const Ardo4::ComputePipeline*>(
        BlitOf(f.device)->ComputePipeline(GfxIp::ComputePipelineIndex::FillMemDword));
    const auto* fillQuads = dynamic_cast<const Ardo4::ComputePipeline*>(
        BlitOf(f.device)->ComputePipeline(GfxIp::ComputePipelineIndex::FillMem4xDword));
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(fillQuads, nullptr);
    std::vector<char> memoryPlace;
    GpuMemory* memory = MakeMemory(f.device, 64 * 1024, &memoryPlace);
    ASSERT_NE(memory, nullptr);

    NullTest::UniversalCmdBufferOf recording(f.device);
    ASSERT_EQ(recording.created, Success);
    CmdBuffer* cb = recording.cb;
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    auto* blitCb = dynamic_cast<GfxIp::BlitCmdBuffer*>(cb);
    ASSERT_NE(blitCb, nullptr);
    // Whole 16-byte pieces take the four-dword program, the rest the dword one.
    BlitOf(f.device)->CmdFillMemory(blitCb, true, *memory, 256, 4096, 0x12345678u);
    BlitOf(f.device)->CmdFillMemory(blitCb, true, *memory, 8196, 4092, 0x9ABCDEF0u);
    ASSERT_EQ(cb->End(), Success);

    const CmdStreamChunk* chunk = cb->GetCmdStream(1)->FirstChunk();
    ASSERT_NE(chunk, nullptr);
    PlatformTest::CmdStreamWalker walker(NullTest::ReadHostMemory);
    ASSERT_TRUE(walker.Walk(chunk->GpuVirtAddr(), chunk->usedDwords)) << walker.Listing(false);
    std::vector<uint64_t> programs;
    for (const auto& packet : walker.Packets()) {
        if (packet.Opcode() == 0x76 && packet.dwords.size() >= 4 && packet.dwords[1] == 0x20Cu) {
            programs.push_back(uint64_t{packet.dwords[3]} << 40 | uint64_t{packet.dwords[2]} << 8);
        }
    }
    const std::vector<uint64_t> expected = {fillQuads->CodeAddress(), fill->CodeAddress()};
    EXPECT_EQ(programs, expected) << walker.Listing(false);

    memory->Destroy();
}

// A clear of a platform image (no metadata) on a universal command buffer
// draws with the slow-clear pipeline of its export format: no compute
// program is loaded, the draw is recorded and the recording ends well.
TEST(InternalPipelinesOfCompiledCode, AnImageClearDrawsWithTheSlowClearPipeline) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    ASSERT_NE(BlitOf(f.device)->GraphicsPipeline(23 + 3), nullptr) << "SlowColorClear0_FP16";
    ImageCreateInfo ci{};
    ci.imageType = ImageType2d;
    ci.swizzledFormat = {32, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
    ci.width = 64;
    ci.height = 64;
    ci.depth = 1;
    ci.mipLevels = 1;
    ci.arraySize = 1;
    ci.samples = 1;
    ci.fragments = 1;
    ci.tiling = 1;
    ci.usage = ImageUsageShaderRead | ImageUsageShaderWrite;
    const uint32_t recordSize = f.device->GetSurfaceLayoutManager()->AddrRecordSize();
    std::vector<uint64_t> place(Image::PlacementSize(f.device, ci, recordSize) / 8 + sizeof(GfxIp::PlatformImage) / 8 +
                                2);
    auto* image =
        new (place.data()) GfxIp::PlatformImage(f.device, ci, {}, place.data() + sizeof(GfxIp::PlatformImage) / 8 + 1);
    ASSERT_EQ(image->Init(), Success);
    std::vector<char> memoryPlace;
    GpuMemory* memory = MakeMemory(f.device, image->Size() + 65536, &memoryPlace);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(image->BindGpuMemory(memory, 0), Success);

    NullTest::UniversalCmdBufferOf recording(f.device);
    ASSERT_EQ(recording.created, Success);
    CmdBuffer* cb = recording.cb;
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    const ClearColor color = {ClearColor::TypeFloat, {0x3F800000u, 0, 0, 0x3F800000u}};
    const SubresRange range = {AspectColor, 0, 1, 0, 1};
    auto* gfx = dynamic_cast<GfxCmdBuffer*>(cb);
    ASSERT_NE(gfx, nullptr);
    gfx->CmdClearColorImage(*image, 0, color, 1, &range, 0, nullptr, 0);
    EXPECT_EQ(cb->End(), Success);

    const CmdStreamChunk* chunk = cb->GetCmdStream(1)->FirstChunk();
    ASSERT_NE(chunk, nullptr);
    PlatformTest::CmdStreamWalker walker(NullTest::ReadHostMemory);
    ASSERT_TRUE(walker.Walk(chunk->GpuVirtAddr(), chunk->usedDwords)) << walker.Listing(false);
    bool draw = false;
    for (const auto& packet : walker.Packets()) {
        draw = draw || packet.Opcode() == 0x2D;
        EXPECT_FALSE(packet.Opcode() == 0x76 && packet.dwords.size() >= 4 && packet.dwords[1] == 0x20Cu)
            << "no compute program is loaded";
    }
    EXPECT_TRUE(draw) << walker.Listing(false);
    image->Destroy();
    memory->Destroy();
}

// The blit binds an internal graphics pipeline at the graphics point and a
// compute one at the compute point; either at the other point fails the
// recording with "unavailable".
TEST(InternalPipelinesOfCompiledCode, EachKindBindsAtItsOwnPoint) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    const GfxIp::BlitManager* blit = BlitOf(f.device);
    const GfxIp::InternalPipeline* clear = blit->GraphicsPipeline(23);
    const GfxIp::InternalPipeline* fill = blit->ComputePipeline(GfxIp::ComputePipelineIndex::FillMemDword);
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(fill, nullptr);
    const struct {
        GfxIp::PipelineBindPoint point;
        const GfxIp::InternalPipeline* pipeline;
        Result recorded;
    } cases[] = {
        {GfxIp::BindPointGraphics, clear, Success},
        {GfxIp::BindPointCompute, fill, Success},
        {GfxIp::BindPointCompute, clear, ErrorUnavailable},
        {GfxIp::BindPointGraphics, fill, ErrorUnavailable},
    };
    for (const auto& c : cases) {
        NullTest::UniversalCmdBufferOf recording(f.device);
        ASSERT_EQ(recording.created, Success);
        ASSERT_EQ(recording.cb->Begin(CmdBufferBuildInfo{}), Success);
        dynamic_cast<GfxIp::BlitCmdBuffer*>(recording.cb)->CmdBindPipeline(c.point, c.pipeline);
        EXPECT_EQ(recording.cb->RecordingError(), c.recorded) << c.point << " " << (c.pipeline == clear);
        recording.cb->End();
    }
}

} // namespace
