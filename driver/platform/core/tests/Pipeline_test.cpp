// The pipeline base's upload of code, data and performance buffers, its
// relocations and the queries that read them back.
#include "CodeObjectWriter.h"
#include "TestDoubles.h"

#include "core/GpuMemory.h"
#include "core/Pipeline.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Platform;
using PlatformTest::CodeObjectWriter;

// A pipeline of one compute or pixel stage, as a hardware layer would make it.
class TestPipeline final : public Pipeline {
public:
    TestPipeline(Device* device, uint32_t apiStage, uint32_t hardwareStage)
        : Pipeline(device), apiStage_(apiStage), stage_{hardwareStage, 0, 0} {}
    Result Init(const std::vector<uint8_t>& image) {
        Result result = StoreCodeObject(image.data(), image.size());
        if (result != Success) {
            return result;
        }
        CodeObjectReader reader(&GetDevice()->GetAllocCallbacks());
        result = reader.Parse(CodeObject(), CodeObjectSize());
        if (result != Success) {
            return result;
        }
        ExtractPipelineInfo(reader, 0, ApiStageCount - 1);
        if (const PipelineSymbol* entry = reader.Symbol(SymbolEntryPoint(stage_.hardwareStage))) {
            stage_.codeSize = entry->size;
        }
        return UploadCode(&reader, &codeAddress, &dataAddress);
    }
    Result GetShaderStats(uint32_t apiStage, ShaderStats* stats) override {
        const ShaderStageInfo* stage = GetShaderStageInfo(apiStage);
        if (stage == nullptr) {
            return ErrorUnavailable;
        }
        ReadShaderStageInfo(*stage, nullptr, stats);
        return Success;
    }
    const ShaderStageInfo* GetShaderStageInfo(uint32_t apiStage) const override {
        return apiStage == apiStage_ ? &stage_ : nullptr;
    }
    uint64_t codeAddress = 0;
    uint64_t dataAddress = 0;

private:
    uint32_t apiStage_;
    ShaderStageInfo stage_;
};

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(f.device, nullptr); }
    // The pipeline's block as the CPU sees it.
    std::vector<uint8_t> Block(const Pipeline& p) {
        uint32_t count = 0;
        GpuMemSubAllocInfo info = {};
        EXPECT_EQ(p.QueryAllocationInfo(&count, &info), Success);
        void* cpu = nullptr;
        EXPECT_EQ(info.memory->Map(&cpu), Success);
        const auto* start = static_cast<const uint8_t*>(cpu) + info.offset;
        std::vector<uint8_t> bytes(start, start + info.size);
        info.memory->Unmap();
        return bytes;
    }
    static CodeObjectWriter Compute() {
        CodeObjectWriter w;
        w.text.resize(300);
        for (size_t i = 0; i < w.text.size(); ++i) {
            w.text[i] = static_cast<uint8_t>(i);
        }
        w.AddSymbol("_raruri_cs_main", ".text", 100, 200);
        return w;
    }
    TestDoubles::DeviceFixture f;
};

TEST_F(PipelineTest, BlockHoldsCodeThenAlignedDataThenPerformanceBuffers) {
    CodeObjectWriter w = Compute();
    w.data.assign(16, 0xDD);
    w.dataAlignment = 256;
    w.AddMetadata(MetadataPerfDataSize(HwStagePs), 64);
    w.AddMetadata(MetadataPerfDataSize(HwStageCs), 32);
    TestPipeline p(f.device, ApiStageCs, HwStageCs);
    ASSERT_EQ(p.Init(w.Build()), Success);
    uint32_t count = 0;
    GpuMemSubAllocInfo info = {};
    ASSERT_EQ(p.QueryAllocationInfo(&count, &info), Success);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(info.size, 512u + 256 + 64 + 32) << "data at 512, performance buffers from 768";
    EXPECT_EQ(p.dataAddress, p.codeAddress + 512);
    EXPECT_EQ(p.PerfRegion(HwStagePs).offset, 768u);
    EXPECT_EQ(p.PerfRegion(HwStageCs).offset, 768u + 64);
    EXPECT_EQ(p.PerfRegion(HwStageCs).gpuVirtAddrLow, static_cast<uint32_t>(p.codeAddress + 832));
    EXPECT_EQ(p.PerfRegion(HwStageCs).registerNumber, 0u) << "the hardware layer's to set";
    const std::vector<uint8_t> block = Block(p);
    EXPECT_EQ(block[299], static_cast<uint8_t>(299));
    EXPECT_EQ(block[512], 0xDD);
    EXPECT_EQ(block[527], 0xDD);

    uint64_t size = 0;
    EXPECT_EQ(p.GetPerformanceData(HwStagePs, &size, nullptr), Success);
    EXPECT_EQ(size, 64u);
    std::vector<uint8_t> perf(64, 0xFF);
    size = 63;
    EXPECT_EQ(p.GetPerformanceData(HwStagePs, &size, perf.data()), ErrorUnavailable) << "one byte short";
    size = 64;
    EXPECT_EQ(p.GetPerformanceData(HwStagePs, &size, perf.data()), Success);
    EXPECT_EQ(perf, std::vector<uint8_t>(64, 0)) << "zero-filled at upload";
    size = 1234;
    EXPECT_EQ(p.GetPerformanceData(HwStageVs, &size, nullptr), ErrorUnavailable);
    EXPECT_EQ(size, 1234u) << "unchanged";
    EXPECT_EQ(p.GetPerformanceData(HwStagePs, nullptr, nullptr), ErrorInvalidPointer);
    EXPECT_EQ(p.QueryAllocationInfo(nullptr, nullptr), ErrorInvalidPointer);
    EXPECT_EQ(p.QueryAllocationInfo(&count, nullptr), Success);
}

TEST_F(PipelineTest, WithoutDataTheBlockIsCodeAndPerformanceBuffers) {
    CodeObjectWriter w = Compute();
    w.omit.push_back(".data");
    w.AddMetadata(MetadataPerfDataSize(HwStageCs), 40);
    TestPipeline p(f.device, ApiStageCs, HwStageCs);
    ASSERT_EQ(p.Init(w.Build()), Success);
    uint32_t count = 0;
    GpuMemSubAllocInfo info = {};
    ASSERT_EQ(p.QueryAllocationInfo(&count, &info), Success);
    EXPECT_EQ(info.size, 340u);
    EXPECT_EQ(p.dataAddress, 0u) << "left unset";
    EXPECT_EQ(p.PerfRegion(HwStageCs).offset, 300u);
}

TEST_F(PipelineTest, Type12RelocationsPlaceDataAddressesInTheLow48Bits) {
    CodeObjectWriter w = Compute();
    w.data.assign(32, 0);
    const uint64_t existing = (uint64_t{0x00AB} << 48) | 0x40;
    std::memcpy(w.data.data() + 16, &existing, 8);
    w.AddRelaData({{0, 12, 0, (uint64_t{1} << 48) | 16}, {8, 10, 0, 99}});
    w.AddRelData({{16, 12, 0}});
    TestPipeline p(f.device, ApiStageCs, HwStageCs);
    ASSERT_EQ(p.Init(w.Build()), Success);
    const std::vector<uint8_t> block = Block(p);
    const uint8_t* data = block.data() + (p.dataAddress - p.codeAddress);
    uint64_t v = 0;
    std::memcpy(&v, data, 8);
    EXPECT_EQ(v, (uint64_t{1} << 48) | ((p.dataAddress + 16) & ((uint64_t{1} << 48) - 1)));
    std::memcpy(&v, data + 8, 8);
    EXPECT_EQ(v, 0u) << "other types are skipped";
    std::memcpy(&v, data + 16, 8);
    EXPECT_EQ(v, (uint64_t{0x00AB} << 48) | (p.dataAddress + 0x40)) << "REL takes the value in place";

    // A relocation past the data is refused.
    CodeObjectWriter bad = Compute();
    bad.data.assign(32, 0);
    bad.AddRelaData({{25, 12, 0, 0}});
    TestPipeline q(f.device, ApiStageCs, HwStageCs);
    EXPECT_EQ(q.Init(bad.Build()), ErrorBadCodeObject);
    CodeObjectWriter edge = Compute();
    edge.data.assign(32, 0);
    edge.AddRelaData({{24, 12, 0, 0}}); // the last place a 64-bit value fits
    TestPipeline r(f.device, ApiStageCs, HwStageCs);
    EXPECT_EQ(r.Init(edge.Build()), Success);
}

TEST_F(PipelineTest, ShaderCodeIsCopiedFromTheEntrySymbol) {
    TestPipeline p(f.device, ApiStageCs, HwStageCs);
    ASSERT_EQ(p.Init(Compute().Build()), Success);
    uint64_t size = 0;
    EXPECT_EQ(p.GetShaderCode(ApiStageCs, nullptr, nullptr), ErrorInvalidPointer);
    EXPECT_EQ(p.GetShaderCode(ApiStagePs, &size, nullptr), ErrorUnavailable) << "unused stage";
    ASSERT_EQ(p.GetShaderCode(ApiStageCs, &size, nullptr), Success);
    EXPECT_EQ(size, 200u);
    std::vector<uint8_t> code(200);
    size = 199;
    EXPECT_EQ(p.GetShaderCode(ApiStageCs, &size, code.data()), ErrorInvalidMemorySize);
    size = 200;
    ASSERT_EQ(p.GetShaderCode(ApiStageCs, &size, code.data()), Success);
    EXPECT_EQ(code[0], 100);
    EXPECT_EQ(code[199], static_cast<uint8_t>(299));

    // A stage whose entry symbol is missing answers -2.
    CodeObjectWriter w = Compute();
    w.symbols.clear();
    TestPipeline q(f.device, ApiStagePs, HwStagePs);
    ASSERT_EQ(q.Init(w.Build()), Success);
    size = 64;
    EXPECT_EQ(q.GetShaderCode(ApiStagePs, &size, code.data()), ErrorUnavailable);
}

TEST_F(PipelineTest, HashesStageMappingAndStatisticsComeFromTheMetadata) {
    CodeObjectWriter w = Compute();
    w.AddMetadata(MetadataPipelineHashLow, 0x11111111);
    w.AddMetadata(MetadataPipelineHashHigh, 0x22222222);
    w.AddMetadata(MetadataApiHash(ApiStageCs, 0), 1);
    w.AddMetadata(MetadataApiHash(ApiStageCs, 1), 2);
    w.AddMetadata(MetadataApiHash(ApiStageCs, 2), 3); // upper half incomplete
    w.AddMetadata(MetadataApiToHwLow, 0x40);
    w.AddMetadata(MetadataApiToHwHigh, 0x2000);
    w.AddMetadata(MetadataStageValue(2, HwStageCs), 7); // group 40: word A
    w.AddMetadata(MetadataStageValue(6, HwStageCs), 9); // group 68: word F
    TestPipeline p(f.device, ApiStageCs, HwStageCs);
    ASSERT_EQ(p.Init(w.Build()), Success);
    EXPECT_EQ(p.GetInfo().pipelineHash, 0x2222222211111111u);
    EXPECT_EQ(p.GetInfo().codeObjectHash, 0x2222222211111111u);
    EXPECT_EQ(p.GetInfo().shaderHashes[ApiStageCs].lower, 0x200000001u);
    EXPECT_EQ(p.GetInfo().shaderHashes[ApiStageCs].upper, 0u);
    EXPECT_EQ(p.GetApiHwShaderMapping(), 0x200000000040u);
    ShaderStats stats;
    ASSERT_EQ(p.GetShaderStats(ApiStageCs, &stats), Success);
    EXPECT_EQ(stats.wordA, 7u);
    EXPECT_EQ(stats.wordF, 9u);
    EXPECT_EQ(stats.wordB, 0u);
}

TEST_F(PipelineTest, AMissingCodeObjectIsRefused) {
    TestPipeline p(f.device, ApiStageCs, HwStageCs);
    EXPECT_EQ(p.Init({}), ErrorInvalidPointer);
}

} // namespace
