#include "TestDoubles.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/HwLayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace ::Platform;
using GfxIp::BufferViewInfo;
using GfxIp::SamplerInfo;
using Words = std::array<uint32_t, 4>;

bool TestBufferFormat(uint32_t, uint32_t format, GfxIp::BufferFormat* out) {
    if (format != 5) {
        return false;
    }
    *out = {0xA, 3};
    return true;
}

GfxIp::HwSettings g_settings;
const GfxIp::HwSettings* TestSettings(const Device*) { return &g_settings; }

// A hardware layer that holds one buffer format and the test's settings.
struct LayerScope {
    LayerScope() {
        layer.bufferFormat = &TestBufferFormat;
        layer.settings = &TestSettings;
        g_settings = {};
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, &layer);
        GfxIp::RegisterHwLayer(GfxIpFamilyOlder, &layer);
    }
    ~LayerScope() {
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, nullptr);
        GfxIp::RegisterHwLayer(GfxIpFamilyOlder, nullptr);
    }
    GfxIp::HwLayer layer = {};
};

class DescriptorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(f.device, nullptr); }
    void Level(uint32_t level) { f.device->ChipProps().gfxIpLevel = level; }
    TestDoubles::DeviceFixture f;
    LayerScope scope;
};

using Writer = void (*)(const Device*, uint32_t, const void*, void*);

Words Write(Writer writer, const Device* device, const void* record) {
    Words w = {};
    writer(device, 1, record, w.data());
    return w;
}

// ---- Buffers ----

struct BufferCase {
    const char* name;
    Writer writer;
    uint32_t level;
    bool translation; // memory flag bit 12
    BufferViewInfo view;
    Words expect;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class BufferDescriptors : public DescriptorTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(BufferDescriptors, WordsOfTheView) {
    const BufferCase& c = GetParam();
    Level(c.level);
    f.device->MemoryProps().flags = c.translation ? 1u << 12 : 0;
    const Words w = Write(c.writer, f.device, &c.view);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w[i], c.expect[i]) << "word " << i << std::hex << " 0x" << w[i] << " != 0x" << c.expect[i];
    }
}

constexpr uint64_t kAddr = 0x0000123456789ABCull;

const BufferCase kBuffers[] = {
    {"NewestTyped",
     &Ardo4::WriteTypedBufferDescriptors,
     5,
     false,
     {kAddr, 1000, 16, 5, {2, 3, 4, 5}},
     {0x56789ABC, 0x00101234, 62, 0x53FAC}},
    {"NewestTypedStride0",
     &Ardo4::WriteTypedBufferDescriptors,
     5,
     false,
     {kAddr, 1000, 0, 5, {0, 1, 2, 2}},
     {0x56789ABC, 0x00001234, 1000, 0x53908}},
    {"NewestTypedStride1",
     &Ardo4::WriteTypedBufferDescriptors,
     5,
     false,
     {kAddr, 1000, 1, 9, {2, 3, 4, 5}},
     {0x56789ABC, 0x00011234, 1000, 0xFAC}},
    {"NewestTypedStrideOver14Bits",
     &Ardo4::WriteTypedBufferDescriptors,
     5,
     false,
     {kAddr, 1000, 0x4010, 5, {2, 3, 4, 5}},
     {0x56789ABC, 0x00101234, 62, 0x53FAC}},
    {"NewestUntyped",
     &Ardo4::WriteUntypedBufferDescriptors,
     5,
     false,
     {kAddr, 100, 12, 0, {}},
     {0x56789ABC, 0x000C1234, 8, 0x24FAC}},
    {"NewestUntypedWidestStride",
     &Ardo4::WriteUntypedBufferDescriptors,
     5,
     false,
     {kAddr, 0x7FFE, 0x3FFF, 0, {}},
     {0x56789ABC, 0x3FFF1234, 2, 0x24FAC}},
    {"OlderTypedLevel3RoundsBytes",
     &Ardo1::WriteTypedBufferDescriptors,
     3,
     false,
     {0x1000, 100, 12, 5, {2, 3, 4, 5}},
     {0x1000, 0x000C0000, 96, 0x53FAC}},
    {"OlderTypedLevel1CountsRecords",
     &Ardo1::WriteTypedBufferDescriptors,
     1,
     false,
     {0x1000, 100, 12, 5, {2, 3, 4, 5}},
     {0x1000, 0x000C0000, 8, 0x53FAC}},
    {"OlderUntypedLevel4",
     &Ardo1::WriteUntypedBufferDescriptors,
     4,
     false,
     {0x1000, 100, 12, 0, {}},
     {0x1000, 0x000C0000, 96, 0x24FAC}},
    {"OlderTranslated",
     &Ardo1::WriteUntypedBufferDescriptors,
     2,
     true,
     {0x1000, 64, 0, 0, {}},
     {0x1000, 0, 64, 0x24FAC | 1u << 24}},
    {"OlderTranslatedAddressZero",
     &Ardo1::WriteUntypedBufferDescriptors,
     2,
     true,
     {0, 64, 0, 0, {}},
     {0, 0, 64, 0x24FAC}},
    {"OlderTranslatedLastAddress",
     &Ardo1::WriteTypedBufferDescriptors,
     2,
     true,
     {(uint64_t{1} << 48) - 1, 64, 0, 9, {2, 3, 4, 5}},
     {0xFFFFFFFF, 0xFFFF, 64, 0xFAC | 1u << 24}},
    {"OlderTranslatedAbove48Bits",
     &Ardo1::WriteTypedBufferDescriptors,
     2,
     true,
     {uint64_t{1} << 48, 64, 0, 9, {2, 3, 4, 5}},
     {0, 0, 64, 0xFAC}},
};

INSTANTIATE_TEST_SUITE_P(Views, BufferDescriptors, ::testing::ValuesIn(kBuffers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Samplers ----

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct SamplerCase {
    const char* name;
    bool newest;
    uint32_t level;
    bool overrides;
    SamplerInfo sampler;
    Words expect;
};

void PrintTo(const SamplerCase& c, std::ostream* os) { *os << c.name; }

class SamplerDescriptors : public DescriptorTest, public ::testing::WithParamInterface<SamplerCase> {};

TEST_P(SamplerDescriptors, WordsOfTheSampler) {
    const SamplerCase& c = GetParam();
    Level(c.level);
    if (c.overrides) {
        g_settings.samplerPerfMip = 3;
        g_settings.samplerAnisoThreshold = 5;
        g_settings.samplerAnisoBias = 7;
        g_settings.samplerSecondaryBias = 9;
        g_settings.samplerFlag = 1;
        g_settings.borderColorOverride = true;
    }
    const Words w =
        Write(c.newest ? &Ardo4::WriteSamplerDescriptors : &Ardo1::WriteSamplerDescriptors, f.device, &c.sampler);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w[i], c.expect[i]) << "word " << i << std::hex << " 0x" << w[i] << " != 0x" << c.expect[i];
    }
}

// filter, reduction, address u/v/w, bias, anisotropy, compare, min LOD, max
// LOD, border type, border index, threshold, perf mip, flags
constexpr SamplerInfo Plain() { return {0, 0, 0, 0, 0, 0.0f, 0, 0, 0.0f, 0.0f, 0, 0, 0.0f, 0, 0}; }
constexpr SamplerInfo Aniso(uint32_t filter, uint32_t n) {
    SamplerInfo s = Plain();
    s.filter = filter;
    s.maxAnisotropy = n;
    return s;
}
constexpr SamplerInfo Lods(float minLod, float maxLod, float bias) {
    SamplerInfo s = Plain();
    s.minLod = minLod;
    s.maxLod = maxLod;
    s.mipLodBias = bias;
    return s;
}
constexpr SamplerInfo Flagged() { return {2, 0, 4, 2, 1, 0.0f, 0, 5, 0.0f, 0.0f, 3, 0x123, 0.5f, 0, 0xFD}; }
constexpr SamplerInfo NoTuning() {
    SamplerInfo s = Aniso(3, 4);
    s.flags = GfxIp::SamplerFlag::NoTuning;
    return s;
}

const SamplerCase kSamplers[] = {
    {"Plain", true, 5, false, Plain(), {0x90000000, 0x06000000, 0x90000000, 0x80000000}},
    {"Anisotropy16", true, 5, false, Aniso(8, 16), {0x90820800, 0x0A000000, 0x90800000, 0x80000000}},
    {"Anisotropy17", true, 5, false, Aniso(8, 17), {0x90000000, 0x06000000, 0x90800000, 0x80000000}},
    {"Anisotropy2To3", true, 5, false, Aniso(2, 3), {0x90200200, 0x07000000, 0x90200000, 0x80000000}},
    {"AnisotropyWithoutAnisotropicFilter",
     true,
     5,
     false,
     Aniso(5, 16),
     {0x90000000, 0x06000000, 0x90500000, 0x80000000}},
    {"NanMinLodAndClampedBias",
     true,
     5,
     false,
     Lods(kNaN, 100.0f, -40.0f),
     {0x90000000, 0x06FFF000, 0x90002000, 0x80000000}},
    {"LodBiasFraction", true, 5, false, Lods(1.0f, 2.5f, 1.5f), {0x90000000, 0x06280100, 0x90000180, 0x80000000}},
    {"NoTuning", true, 5, false, NoTuning(), {0x90000400, 0, 0x90300000, 0x80000000}},
    {"FlagsAndPalette", true, 5, false, Flagged(), {0x4804D056, 0x06000000, 0xA0000000, 0xC0000123}},
    {"SettingsOverride", true, 5, true, Flagged(), {0x48E4D056, 0x03000000, 0xE0024000, 0}},
    {"OlderLevel1", false, 1, false, Plain(), {0x10000000, 0x06000000, 0x30000000, 0x80000000}},
    {"OlderLevel3", false, 3, false, Plain(), {0x90000000, 0x06000000, 0xB0000000, 0x80000000}},
};

INSTANTIATE_TEST_SUITE_P(Samplers, SamplerDescriptors, ::testing::ValuesIn(kSamplers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DescriptorTest, ThirtyThreeSamplersInTwoBatches) {
    Level(5);
    std::vector<SamplerInfo> samplers(33, Plain());
    for (uint32_t i = 0; i < 33; ++i) {
        samplers[i].minLod = static_cast<float>(i) / 4.0f;
    }
    std::vector<uint32_t> out(34 * 4, 0xCDCDCDCDu);
    Ardo4::WriteSamplerDescriptors(f.device, 33, samplers.data(), out.data());
    for (uint32_t i = 0; i < 33; ++i) {
        const Words one = Write(&Ardo4::WriteSamplerDescriptors, f.device, &samplers[i]);
        for (uint32_t k = 0; k < 4; ++k) {
            ASSERT_EQ(out[i * 4 + k], one[k]) << i;
        }
    }
    EXPECT_EQ(out[1] & 0xFFFu, 0u);
    EXPECT_EQ(out[32 * 4 + 1] & 0xFFFu, 8u * 256) << "the 33rd sampler comes from the second batch";
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(out[33 * 4 + k], 0xCDCDCDCDu) << "nothing past the last descriptor";
    }
}

TEST_F(DescriptorTest, UnknownFormatsGiveZeroFormatFields) {
    Level(5);
    scope.layer.bufferFormat = nullptr;
    const BufferViewInfo view = {kAddr, 64, 4, 5, {2, 3, 4, 5}};
    EXPECT_EQ(Write(&Ardo4::WriteTypedBufferDescriptors, f.device, &view)[3], 0xFACu);
}

} // namespace
