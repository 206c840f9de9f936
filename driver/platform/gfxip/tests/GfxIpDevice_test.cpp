/*
 * Exercises the newest and older generation devices, and the DMA devices, on top of a test
 * platform device. A typical test edits the chip properties, builds a generation device in an
 * OnDevice holder, calls it and compares results, out-parameters and the allocator's outstanding
 * count. Object factories go through a hardware layer registered per generation; LayerScope
 * registers a fake one whose constructors note what was made in g_made. That record and the
 * registry are global, so each scope resets the one and empties the other. Chip values have to be
 * set before the call that reads them.
 */
#include "TestDoubles.h"
#include "core/CmdBuffer.h"
#include "core/Formats.h"
#include "core/Queue.h"
#include "gfxip/DmaDevice.h"
#include "gfxip/HwLayer.h"
#include "gfxip/NewestDevice.h"
#include "gfxip/OlderDevice.h"
#include "testsupport/CaseNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <memory>
#include <new>

namespace {

using ::Platform::Result;
using namespace ::Platform;
using GfxIp::HwObject;

// A generation device placed on a finalised test device, torn down before it.
template <typename D> struct OnDevice {
    // Constructs nothing yet, so a test can declare holders for both generations and make just the
    // one it needs.
    explicit OnDevice(TestDoubles::DeviceFixture& f) : device(f.device) {}
    // Internal objects are released while the device is still alive. The destructor is then called
    // by hand because the device was built by placement new; the storage member frees raw bytes
    // only.
    ~OnDevice() {
        if (gfx != nullptr) {
            gfx->DestroyInternalObjects();
            gfx->~D();
        }
    }
    D* Make() {
        // Meant for one call per holder: another would construct over the live device without
        // destroying it.
        gfx = new (storage.get()) D(device);
        return gfx;
    }
    TestDoubles::TestDevice* device;
    std::unique_ptr<unsigned char[]> storage{new unsigned char[sizeof(D)]};
    D* gfx = nullptr;
};

// ---- A hardware layer of test classes ----

struct TestEngine final : Engine {
    TestEngine(Device* device, uint32_t type, uint32_t index) : Engine(device, type, index) {}
    Result Init() override { return initResult; }
    // CreateEngine constructs and initialises in one call, so a test has no engine to configure
    // beforehand and sets the outcome of Init here instead.
    static inline Result initResult = Success;
};

// What the fake constructors saw last; a kind of Count with zero constructed means none has run.
struct Made {
    int constructed = 0;
    HwObject last = HwObject::Count;
    const void* createInfo = nullptr;
};
Made g_made;

// Builds no object: it records the kind and hands the placement back as the result. Tests may
// compare that pointer but must not call through it.
template <HwObject Kind>
Result ConstructObject(void* placement, GfxIp::Device*, const void* createInfo, const void*, void** object) {
    ++g_made.constructed;
    g_made.last = Kind;
    g_made.createInfo = createInfo;
    *object = placement;
    return Success;
}

// Unlike the recording constructors this builds a real engine, because Init is called on it and
// tests delete it. The create info is read as two words, type then index. It does not touch
// g_made.
Result ConstructEngine(void* placement, GfxIp::Device* device, const void* createInfo, const void*, void** object) {
    const auto* args = static_cast<const uint32_t*>(createInfo);
    *object = new (placement) TestEngine(device->GetPlatformDevice(), args[0], args[1]);
    return Success;
}

GfxIp::HwLayer MakeLayer() {
    GfxIp::HwLayer layer = {};
    for (uint32_t i = 0; i < GfxIp::HwObjectCount; ++i) {
        // Each entry starts with a size and no constructor, so a kind that is not filled in below
        // can be measured but not made.
        layer.objects[i] = {64, nullptr};
    }
    layer.objects[uint32_t(HwObject::UniversalEngine)] = {sizeof(TestEngine), &ConstructEngine};
    layer.objects[uint32_t(HwObject::ComputeEngine)] = {sizeof(TestEngine), &ConstructEngine};
    // Sizes differ where a test tells classes apart by size alone, such as 200 against 100 for the
    // command buffers and 48 against 40 for the query pools.
    layer.objects[uint32_t(HwObject::UniversalCmdBuffer)] = {200, &ConstructObject<HwObject::UniversalCmdBuffer>};
    layer.objects[uint32_t(HwObject::ComputeCmdBuffer)] = {100, &ConstructObject<HwObject::ComputeCmdBuffer>};
    layer.objects[uint32_t(HwObject::OcclusionQueryPool)] = {48, &ConstructObject<HwObject::OcclusionQueryPool>};
    layer.objects[uint32_t(HwObject::PipelineStatsQueryPool)] = {48,
                                                                 &ConstructObject<HwObject::PipelineStatsQueryPool>};
    layer.objects[uint32_t(HwObject::QueryPool2)] = {40, &ConstructObject<HwObject::QueryPool2>};
    layer.objects[uint32_t(HwObject::BorderColorPalette)] = {24, &ConstructObject<HwObject::BorderColorPalette>};
    layer.objects[uint32_t(HwObject::IndirectCmdGenerator)] = {100, &ConstructObject<HwObject::IndirectCmdGenerator>};
    return layer;
}

// Registers the test layer for both generations while a test runs.
struct LayerScope {
    // Tests declare the layer before the scope and the devices after it. Devices are therefore
    // torn down while the layer is still registered, and the layer outlives its registration.
    explicit LayerScope(const GfxIp::HwLayer* layer) {
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, layer);
        GfxIp::RegisterHwLayer(GfxIpFamilyOlder, layer);
        g_made = {};
        TestEngine::initResult = Success;
    }
    // Registering null empties both entries, which the test of absent factories relies on when it
    // runs later in the same process.
    ~LayerScope() {
        GfxIp::RegisterHwLayer(GfxIpFamilyNewest, nullptr);
        GfxIp::RegisterHwLayer(GfxIpFamilyOlder, nullptr);
    }
};

class GfxIpDeviceTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so the tests can use the device
    // without checking it.
    void SetUp() override { ASSERT_NE(f.device, nullptr); }
    // A reference to the device's own properties: a change also reaches generation devices that
    // already exist, where they read the value at the time of the call.
    ChipProperties& Chip() { return f.device->ChipProps(); }
    TestDoubles::DeviceFixture f;
};

// ---- Factories ----

TEST_F(GfxIpDeviceTest, WithoutTheHardwareLayerFactoriesAnswerUnavailableAndMakeNothing) {
    Chip().gfxIpLevel = 5;
    OnDevice<Ardo4::Device> on(f);
    Ardo4::Device* gfx = on.Make();
    unsigned char memory[256];
    // Out-pointers start non-null throughout this test, so a null afterwards proves that the
    // refusal wrote it.
    CmdBuffer* cb = reinterpret_cast<CmdBuffer*>(memory);
    Result r = ErrorUnknown;
    EXPECT_EQ(gfx->GetCmdBufferSize({nullptr, QueueTypeUniversal, 0, 0}, &r), 0u);
    EXPECT_EQ(r, ErrorUnavailable);
    EXPECT_EQ(gfx->CreateCmdBuffer({nullptr, QueueTypeUniversal, 0, 0}, memory, &cb), ErrorUnavailable);
    EXPECT_EQ(cb, nullptr);
    Engine* engine = reinterpret_cast<Engine*>(memory);
    // Taken after the device exists, so that only what the refused calls allocate and fail to free
    // could move the count.
    const uint64_t live = f.allocator.Outstanding();
    EXPECT_EQ(gfx->CreateEngine(0, 0, &engine), ErrorUnavailable);
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(f.allocator.Outstanding(), live);
    void* pipeline = memory;
    EXPECT_EQ(gfx->CreateInternalGraphicsPipeline(nullptr, nullptr, &pipeline), ErrorUnavailable);
    EXPECT_EQ(pipeline, nullptr);
    EXPECT_EQ(f.allocator.Outstanding(), live);
}

// One request and its outcome; refused requests carry Count as the kind, as nothing is made for
// them.
struct CmdBufferCase {
    bool newest;
    uint32_t queueType;
    uint32_t engineType;
    Result result;
    HwObject made;
};

void PrintTo(const CmdBufferCase& c, std::ostream* os) {
    *os << (c.newest ? "newest" : "older") << "Queue" << c.queueType << "Engine" << c.engineType;
}

class CmdBufferKinds : public GfxIpDeviceTest, public ::testing::WithParamInterface<CmdBufferCase> {};

TEST_P(CmdBufferKinds, QueueKindAndEngineTypeChooseTheClass) {
    const CmdBufferCase& c = GetParam();
    const GfxIp::HwLayer layer = MakeLayer();
    LayerScope scope(&layer);
    Chip().gfxIpLevel = c.newest ? 5 : 3;
    Chip().userDataRegistersPerStage = 16;
    // Both holders are declared but one is made; the other keeps a null device and its destructor
    // does nothing.
    OnDevice<Ardo4::Device> newest(f);
    OnDevice<Ardo1::Device> older(f);
    // The cast gives the conditional operator a common base type, as the two device classes do not
    // convert to each other.
    GfxIp::Device* gfx = c.newest ? static_cast<GfxIp::Device*>(newest.Make()) : older.Make();
    const CmdBufferCreateInfo info = {nullptr, c.queueType, c.engineType, 0};
    const size_t size = gfx->GetCmdBufferSize(info, nullptr);
    alignas(8) unsigned char memory[512];
    CmdBuffer* cb = nullptr;
    EXPECT_EQ(gfx->CreateCmdBuffer(info, memory, &cb), c.result);
    if (c.result == Success) {
        EXPECT_EQ(g_made.last, c.made);
        // The reported size is 64 bytes more than the registered class: 264 for universal and 164
        // for compute, both within the 512-byte buffer.
        EXPECT_EQ(size, (c.made == HwObject::UniversalCmdBuffer ? 200u : 100u) + 64u);
        EXPECT_EQ(static_cast<void*>(cb), memory);
    } else {
        // A refusal has to come before construction: size 0, no constructor run and a null command
        // buffer.
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(g_made.constructed, 0);
        EXPECT_EQ(cb, nullptr);
    }
}

// On the newest generation the engine type matters as well: a universal queue is taken on engines
// 0 and 5 but not on 3.
const CmdBufferCase kCmdBufferCases[] = {
    {true, QueueTypeUniversal, 0, Success, HwObject::UniversalCmdBuffer},
    {true, QueueTypeUniversal, 5, Success, HwObject::UniversalCmdBuffer},
    {true, QueueTypeUniversal, 3, ErrorInvalidQueueType, HwObject::Count},
    {true, QueueTypeCompute, 1, Success, HwObject::ComputeCmdBuffer},
    {true, QueueTypeDma, 3, ErrorInvalidQueueType, HwObject::Count},
    // The older generation takes a universal command buffer on any engine.
    {false, QueueTypeUniversal, 3, Success, HwObject::UniversalCmdBuffer},
    {false, QueueTypeCompute, 2, Success, HwObject::ComputeCmdBuffer},
    {false, QueueTypeTimer, 4, ErrorInvalidQueueType, HwObject::Count},
};

INSTANTIATE_TEST_SUITE_P(Cases, CmdBufferKinds, ::testing::ValuesIn(kCmdBufferCases), valtor::test::PrintedName());

TEST_F(GfxIpDeviceTest, EnginesAreInitialisedAndAFailedInitLeavesNothing) {
    const GfxIp::HwLayer layer = MakeLayer();
    LayerScope scope(&layer);
    Chip().gfxIpLevel = 5;
    OnDevice<Ardo4::Device> on(f);
    Ardo4::Device* gfx = on.Make();
    const uint64_t live = f.allocator.Outstanding();
    Engine* engine = nullptr;
    ASSERT_EQ(gfx->CreateEngine(6, 1, &engine), Success);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->Type(), 6u);
    EXPECT_EQ(engine->Index(), 1u);
    // A created engine belongs to the caller and is freed through the same platform callbacks.
    Delete(f.device->GetAllocCallbacks(), engine);
    EXPECT_EQ(gfx->CreateEngine(3, 0, &engine), ErrorInvalidValue);
    // Init now fails after the engine has been constructed, so CreateEngine has to undo its own
    // work: destroy the engine, free its memory and null the out-pointer. The outstanding count
    // then returns to its starting value.
    TestEngine::initResult = ErrorOutOfGpuMemory;
    EXPECT_EQ(gfx->CreateEngine(1, 0, &engine), ErrorOutOfGpuMemory);
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(f.allocator.Outstanding(), live);
    // The older generation has no universal engine of type 5.
    OnDevice<Ardo1::Device> older(f);
    EXPECT_EQ(older.Make()->CreateEngine(5, 0, &engine), ErrorInvalidValue);
}

TEST_F(GfxIpDeviceTest, QueryPoolsBySlotCountAndType) {
    const GfxIp::HwLayer layer = MakeLayer();
    LayerScope scope(&layer);
    Chip().gfxIpLevel = 5;
    // Total and active backends differ on purpose, so the layout below shows which of the two it
    // uses.
    Chip().newest.totalRbCount = 4;
    Chip().newest.activeRbCount = 3;
    OnDevice<Ardo4::Device> on(f);
    Ardo4::Device* gfx = on.Make();
    Result r = Success;
    // The create info is type, slot count, counter mask. With no slots the class size still comes
    // back beside the error, whereas an unknown type gives size 0, so callers must look at the
    // result and not at the size.
    EXPECT_EQ(gfx->GetQueryPoolSize({0, 0, 0}, &r), 48u);
    EXPECT_EQ(r, ErrorInvalidValue) << "no slots";
    EXPECT_EQ(gfx->GetQueryPoolSize({2, 1, 0}, &r), 40u);
    EXPECT_EQ(r, Success);
    EXPECT_EQ(gfx->GetQueryPoolSize({3, 1, 0}, &r), 0u);
    EXPECT_EQ(r, ErrorInvalidValue);

    const GfxIp::QueryPoolLayout occlusion = gfx->LayoutOfQueryPool({0, 10, 0});
    // A slot has 16 bytes for each of the 4 backends in total, giving 64; the 3 active ones would
    // give 48. Ten slots take 640 bytes, and one inactive backend is enough to clear
    // allBackendsEnabled.
    EXPECT_EQ(occlusion.slotSize, 64u);
    EXPECT_EQ(occlusion.alignment, 16u);
    EXPECT_EQ(occlusion.gpuMemorySize, 640u);
    EXPECT_FALSE(occlusion.allBackendsEnabled);
    const GfxIp::QueryPoolLayout stats = gfx->LayoutOfQueryPool({1, 10, 0xFFFFu});
    // Each slot takes 176 + 4 = 180 bytes, so ten need 1,800. The mask has sixteen bits set but
    // only 11 counters are counted.
    EXPECT_EQ(stats.gpuMemorySize, 10u * (176 + 4));
    EXPECT_EQ(stats.enabledCounterCount, 11u);
    EXPECT_EQ(gfx->LayoutOfQueryPool({2, 3, 0}).gpuMemorySize, 3u * 36);

    // An unknown type is refused and nothing is built.
    alignas(8) unsigned char memory[64];
    void* pool = memory;
    EXPECT_EQ(gfx->CreateQueryPool({3, 1, 0}, memory, &pool), ErrorInvalidValue);
    EXPECT_EQ(g_made.constructed, 0);
    EXPECT_EQ(gfx->CreateQueryPool({1, 1, 0}, memory, &pool), Success);
    EXPECT_EQ(g_made.last, HwObject::PipelineStatsQueryPool);
}

TEST_F(GfxIpDeviceTest, BorderColorPaletteCountsUpToTheClientLimit) {
    const GfxIp::HwLayer layer = MakeLayer();
    LayerScope scope(&layer);
    Chip().gfxIpLevel = 5;
    OnDevice<Ardo4::Device> on(f);
    Ardo4::Device* gfx = on.Make();
    // Word 0 of the client settings holds the palette limit, and the rows below are built around
    // it.
    const uint32_t limit = f.device->GetClientSettingsWords()[0];
    ASSERT_EQ(limit, 4096u);
    for (const auto& [count, expected] : {std::pair{0u, ErrorInvalidValue}, std::pair{1u, Success},
                                          std::pair{limit, Success}, std::pair{limit + 1, ErrorInvalidValue}}) {
        Result r = ErrorUnknown;
        // The size is 24 for refused counts too; only the result tells 0 and limit + 1 from the
        // accepted range.
        EXPECT_EQ(gfx->GetBorderColorPaletteSize({count}, &r), 24u) << count;
        EXPECT_EQ(r, expected) << count;
    }
    // Nine entries are charged as sixteen, 100 + 576 = 676 bytes, while eight stay eight, 100 +
    // 288 = 388.
    EXPECT_EQ(gfx->GetIndirectCmdGeneratorSize({0, 0, 9}, nullptr), 100u + 36u * 16);
    EXPECT_EQ(gfx->GetIndirectCmdGeneratorSize({0, 0, 8}, nullptr), 100u + 36u * 8);
}

// ---- Alignments, limits and chip values ----

TEST_F(GfxIpDeviceTest, LinearImageAlignmentsOfBothGenerations) {
    Chip().gfxIpLevel = 5;
    OnDevice<Ardo4::Device> newest(f);
    // Element size 0 is invalid, and the other fields get distinct values so that a write during
    // the refusal would show.
    LinearImageAlignments a = {0, 1, 2, 3};
    // Make runs inside this line, and the following lines use the device it leaves in the holder.
    EXPECT_EQ(newest.Make()->GetLinearImageAlignments(nullptr), ErrorInvalidPointer);
    EXPECT_EQ(newest.gfx->GetLinearImageAlignments(&a), ErrorInvalidValue);
    EXPECT_EQ(a.baseAddress, 1u);
    a.maxElementSize = 16;
    EXPECT_EQ(newest.gfx->GetLinearImageAlignments(&a), Success);
    EXPECT_EQ(a.rowPitch, 256u);

    struct Case {
        uint32_t addrConfig;
        uint16_t element;
        uint16_t base;
        uint16_t row;
        uint16_t depth;
    };
    // The expected numbers fit a simple rule: the row pitch is the larger of 64 and 8 times the
    // element size, the depth pitch the larger of the base and 64 times the element size. A 9-byte
    // element gives 72 and 576; a 2-byte one gives 64 and, from the base, 256.
    const Case cases[] = {
        {0x00, 8, 256, 64, 512}, {0x00, 9, 256, 72, 576}, {0x10, 1, 512, 64, 512},
        {0x20, 1, 0, 64, 64},    {0x00, 2, 256, 64, 256},
    };
    Chip().gfxIpLevel = 3;
    OnDevice<Ardo1::Device> older(f);
    Ardo1::Device* gfx = older.Make();
    for (const Case& c : cases) {
        // Changed while the device is alive, so the alignments must follow the current
        // configuration word and not one cached at construction.
        Chip().older.addrConfig = c.addrConfig;
        LinearImageAlignments b = {c.element, 0, 0, 0};
        ASSERT_EQ(gfx->GetLinearImageAlignments(&b), Success);
        EXPECT_EQ(b.baseAddress, c.base) << c.element;
        EXPECT_EQ(b.rowPitch, c.row) << c.element;
        EXPECT_EQ(b.depthPitch, c.depth) << c.element;
    }
}

TEST_F(GfxIpDeviceTest, NewestChipValueAndEarlyInitCounts) {
    Chip().gfxIpLevel = 5;
    Chip().familyId = 141;
    Chip().revisionId = 19;
    Chip().newest.maxCuPerShaderArray = 10;
    f.device->EngineProps(EngineTypeUniversal).firmwareVersion = 31;
    OnDevice<Ardo4::Device> a(f);
    EXPECT_EQ(a.Make()->ChipValue(), 90820u);
    // EarlyInit comes before the count and the blit manager are read.
    ASSERT_EQ(a.gfx->EarlyInit(), Success);
    EXPECT_EQ(a.gfx->CountValue(), 32);
    EXPECT_TRUE(a.gfx->SupportsFirmwareFeature());
    // The count of 32 is rounded up to groups of four: (32 + 3) / 4 = 8.
    EXPECT_EQ(a.gfx->GetBlitManager()->DescriptorSlotDwords(), (32u + 3) / 4);

    // One revision further the chip value is 0. With capability bit 10 set and the same ten
    // compute units the count is now 36, and firmware 28 no longer supports the feature that 31
    // did.
    Chip().revisionId = 20;
    Chip().newest.capabilityFlags = 1u << 10;
    f.device->EngineProps(EngineTypeUniversal).firmwareVersion = 28;
    OnDevice<Ardo4::Device> b(f);
    EXPECT_EQ(b.Make()->ChipValue(), 0u);
    ASSERT_EQ(b.gfx->EarlyInit(), Success);
    EXPECT_TRUE(b.gfx->Flag());
    EXPECT_EQ(b.gfx->CountValue(), 36);
    EXPECT_FALSE(b.gfx->SupportsFirmwareFeature());
}

TEST_F(GfxIpDeviceTest, OlderCountValueAndPaletteLimit) {
    Chip().gfxIpLevel = 2;
    Chip().familyId = 125;
    Chip().revisionId = 129;
    Chip().older.maxCuPerShaderArray = 8;
    // Above the older generation's limit, so EarlyInit has to write 4096 back into the client
    // settings.
    f.device->GetClientSettingsWords()[0] = 9000;
    OnDevice<Ardo1::Device> a(f);
    ASSERT_EQ(a.Make()->EarlyInit(), Success);
    EXPECT_EQ(a.gfx->CountValue(), 0) << "family 125 from revision 129 whatever its compute units";
    EXPECT_EQ(f.device->GetClientSettingsWords()[0], 4096u);
    EXPECT_EQ(a.gfx->ChipValue(), 145u);
    Chip().revisionId = 128;
    OnDevice<Ardo1::Device> b(f);
    ASSERT_EQ(b.Make()->EarlyInit(), Success);
    // One revision below the exception, eight compute units give 24.
    EXPECT_EQ(b.gfx->CountValue(), 24);
    // Two groups of flags are joined here; together they are 0x660052.
    EXPECT_EQ(b.gfx->WorkaroundFlags(), 0x620012u | 0x40040u);
    Chip().gfxIpLevel = 1;
    OnDevice<Ardo1::Device> c(f);
    ASSERT_EQ(c.Make()->EarlyInit(), Success);
    // Level 1 leaves the count unset even after EarlyInit.
    EXPECT_EQ(c.gfx->CountValue(), GfxIp::Device::CountUnset);
    EXPECT_EQ(c.gfx->ChipValue(), 0u);
}

TEST(OlderDepthTileIndexMap, LevelOneAndLaterRules) {
    uint32_t modes[32] = {};
    // Register k's bits 2-5 pick the depth mode.
    modes[0] = 2u << 2;
    modes[1] = 3u << 2 | 5u << 11;
    // Later levels: same bits 2-5 and bits 22-24 equal to 1.
    modes[20] = 2u << 2 | 1u << 22;
    // Level 1: bits 0-1 equal to 1, same bits 2-5, and mode 2 or the same
    // bits 11-21.
    modes[21] = 1u | 2u << 2;
    modes[22] = 1u | 3u << 2 | 5u << 11;
    // Agrees with register 1 in bits 2-5 but holds 6 instead of 5 in bits 11-21, so it does not
    // qualify at level 1.
    modes[23] = 1u | 3u << 2 | 6u << 11;
    // Signed, because -1 marks a depth mode without a matching register.
    int32_t map[8] = {};
    // Register 0 picks mode 2, which register 20 matches with its bits 22-24 equal to 1. Register
    // 1 picks mode 3, and no register has both that mode and those bits, so its entry is -1.
    Ardo1::Device::BuildDepthTileIndexMap(2, modes, map);
    EXPECT_EQ(map[0], 20);
    EXPECT_EQ(map[1], -1);
    Ardo1::Device::BuildDepthTileIndexMap(1, modes, map);
    // Mode 2 matches register 21 without comparing bits 11-21. Mode 3 needs them equal, and
    // register 22 has the same 5 as register 1.
    EXPECT_EQ(map[0], 21);
    EXPECT_EQ(map[1], 22);
}

TEST_F(GfxIpDeviceTest, FormatFeaturesByImageTypeAndTiling) {
    FormatSupport table[FormatCount] = {};
    // All sixteen low bits are set for format 10 alone, so any bit absent from a result was masked
    // by the call.
    table[10] = {0xFFFF, 0xFFFF};
    f.device->SetFormatSupportTable(table);
    OnDevice<Ardo4::Device> on(f);
    Ardo4::Device* gfx = on.Make();
    // The type and tiling arguments decide what is removed: 0xFFFF loses 0x0C00 here, everything
    // in the next call, 0x2B00 and 0x2700 in the two after it, and nothing for type 3.
    EXPECT_EQ(gfx->GetFormatFeatures(10, 0, 0), 0xF3FFu);
    EXPECT_EQ(gfx->GetFormatFeatures(10, 1, 0), 0u);
    EXPECT_EQ(gfx->GetFormatFeatures(10, 1, 1), 0xFFFFu & ~0x2B00u);
    EXPECT_EQ(gfx->GetFormatFeatures(10, 2, 1), 0xFFFFu & ~0x2700u);
    EXPECT_EQ(gfx->GetFormatFeatures(10, 3, 0), 0xFFFFu);
    EXPECT_EQ(gfx->GetFormatFeatures(11, 3, 0), 0u);
    f.device->SetFormatSupportTable(nullptr);
    EXPECT_EQ(gfx->GetFormatFeatures(10, 3, 0), 0u) << "features the table does not hold are absent";
}

TEST(ViewFormats, ClassesOfViewFormats) {
    struct Case {
        uint32_t image;
        std::vector<uint32_t> views;
        int32_t count;
        uint32_t expect;
    };
    // 72, 73, 74: 32-bit uint, sint, float; 75: two 32-bit uint channels.
    const Case cases[] = {
        {72, {72}, 1, 2},     {72, {73}, 1, 1},  {72, {74}, 1, 0},     {72, {75}, 1, 1},
        {72, {73, 74}, 2, 0}, {72, {72}, -1, 0}, {74, {74, 74}, 2, 2},
    };
    // A view of the image's own format rates 2, another integer format 1 and a float view of an
    // integer image 0. A list gets the lowest rating of its members, so 73 with 74 gives 0, and a
    // negative count gives 0 whatever the pointer holds.
    for (const Case& c : cases) {
        EXPECT_EQ(GfxIp::Device::ClassifyViewFormats(c.image, c.count, c.views.data()), c.expect)
            << c.image << " " << c.views[0];
    }
}

TEST_F(GfxIpDeviceTest, PackedPixelViewsOfMacroPixelImages) {
    OnDevice<Ardo4::Device> on(f);
    Ardo4::Device* gfx = on.Make();
    uint32_t format = 153; // macro-pixel packed
    uint32_t divisor = 0;
    // The format is both input and output. The two refusals must leave 153 in place, because the
    // accepted call below starts from the same variable.
    EXPECT_FALSE(gfx->GetPackedPixelViewFormat(1, 1, &format, &divisor)) << "one array slice";
    EXPECT_FALSE(gfx->GetPackedPixelViewFormat(2, 4, &format, &divisor)) << "3D";
    ASSERT_TRUE(gfx->GetPackedPixelViewFormat(1, 2, &format, &divisor));
    EXPECT_EQ(format, 72u);
    EXPECT_EQ(divisor, 2u);
    format = 158; // macro-pixel and YUV packed
    EXPECT_FALSE(gfx->GetPackedPixelViewFormat(1, 2, &format, &divisor));
    OnDevice<Ardo1::Device> older(f);
    format = 153;
    // The older generation refuses the very request that the newest one accepted.
    EXPECT_FALSE(older.Make()->GetPackedPixelViewFormat(1, 2, &format, &divisor));
}

// ---- Engine-shared state ----

TEST_F(GfxIpDeviceTest, EverySharedStateChangeMovesTheVersion) {
    OnDevice<Ardo4::Device> on(f);
    Ardo4::Device* gfx = on.Make();
    gfx->SetBindPointPairA(1, 10, 11);
    // Kind 7 is stored as the graphics kind, which is why it is read back below through kind 0.
    gfx->SetBindPointPairB(7, 20, 21);
    EXPECT_EQ(gfx->SharedVersion(), 2u);
    EXPECT_EQ(gfx->GetBindPointPairA(1)[1], 11u);
    EXPECT_EQ(gfx->GetBindPointPairB(0)[0], 20u) << "kinds other than 1 are the graphics kind";
    uint8_t table[4096];
    std::memset(table, 0x5A, sizeof table);
    ASSERT_EQ(gfx->SetEngineSharedTable(table), Success);
    uint8_t copy[4096] = {};
    uint64_t count = 0;
    // The two bind point pairs and the table make three changes, and the copy returns the version
    // together with the table it belongs to.
    EXPECT_EQ(gfx->CopySharedState(&count, copy), 3u);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(std::memcmp(copy, table, sizeof table), 0);
    ASSERT_EQ(gfx->ResetEngineSharedState(), Success);
    // A reset takes the version back to 0 instead of moving it on, and the count goes back to 0
    // with it.
    EXPECT_EQ(gfx->CopySharedState(&count, copy), 0u);
    EXPECT_EQ(count, 0u);
}

// ---- Internal memory ----

TEST_F(GfxIpDeviceTest, ScratchMemoryHeapsFollowTheGpuType) {
    OnDevice<Ardo4::Device> on(f);
    Ardo4::Device* gfx = on.Make();
    // A size of zero succeeds and allocates nothing, so both entries stay null.
    ASSERT_EQ(gfx->AllocateScratchMemory(0), Success);
    EXPECT_EQ(gfx->Scratch(0).memory, nullptr);
    EXPECT_EQ(gfx->Scratch(1).memory, nullptr);
    ASSERT_EQ(gfx->AllocateScratchMemory(4096), Success);
    ASSERT_NE(gfx->Scratch(1).memory, nullptr);
    EXPECT_EQ(gfx->Scratch(1).memory->HeapCount(), 1u);
    EXPECT_EQ(gfx->Scratch(1).memory->Heap(0), uint32_t{GpuHeapLocalInvis});
    // With this GPU type the memory gets two system heaps, write-combined first and then cached,
    // in place of the single local one.
    Chip().gpuType = 1;
    OnDevice<Ardo4::Device> apu(f);
    ASSERT_EQ(apu.Make()->AllocateScratchMemory(4096), Success);
    ASSERT_NE(apu.gfx->Scratch(0).memory, nullptr);
    EXPECT_EQ(apu.gfx->Scratch(0).memory->HeapCount(), 2u);
    EXPECT_EQ(apu.gfx->Scratch(0).memory->Heap(0), uint32_t{GpuHeapSysUswc});
    EXPECT_EQ(apu.gfx->Scratch(0).memory->Heap(1), uint32_t{GpuHeapSysCache});
}

struct ResetImageCase {
    uint32_t total;
    uint32_t active;
    uint32_t disableMask;
};

class OcclusionResetImage : public GfxIpDeviceTest, public ::testing::WithParamInterface<ResetImageCase> {};

void PrintTo(const ResetImageCase& c, std::ostream* os) {
    *os << "total" << c.total << "active" << c.active << "mask" << c.disableMask;
}

// The image repeats 256 times; a disabled backend's slot reads as written.
TEST_P(OcclusionResetImage, MarksDisabledBackendsOnly) {
    const ResetImageCase& c = GetParam();
    Chip().gfxIpLevel = 5;
    // The backend values must be set before EarlyInit and Finalize, since the image is already
    // written when Finalize returns.
    Chip().newest.totalRbCount = c.total;
    Chip().newest.activeRbCount = c.active;
    Chip().newest.backendDisableMask = c.disableMask;
    OnDevice<Ardo4::Device> on(f);
    Ardo4::Device* gfx = on.Make();
    ASSERT_EQ(gfx->EarlyInit(), Success);
    ASSERT_EQ(gfx->Finalize(), Success);
    GpuMemory* memory = gfx->OcclusionResetMemory();
    ASSERT_NE(memory, nullptr);
    void* cpu = nullptr;
    ASSERT_EQ(memory->Map(&cpu), Success);
    const auto* image =
        reinterpret_cast<const uint64_t*>(static_cast<const uint8_t*>(cpu) + gfx->OcclusionResetOffset());
    for (uint32_t copy = 0; copy < 256; ++copy) {
        for (uint32_t rb = 0; rb < c.total; ++rb) {
            // The mask counts only when fewer backends are active than exist. With 4 of 4 active
            // and mask 0x4, no slot is marked.
            const bool disabled = c.active < c.total && ((c.disableMask >> rb) & 1u) != 0;
            const uint64_t expect = disabled ? uint64_t{1} << 63 : 0;
            // Each backend has two 64-bit words. With four backends, copy 1 of backend 2 starts at
            // word (1 * 4 + 2) * 2 = 12.
            const uint64_t* entry = image + (copy * c.total + rb) * 2;
            ASSERT_EQ(entry[0], expect) << copy << " " << rb;
            ASSERT_EQ(entry[1], expect) << copy << " " << rb;
        }
    }
    memory->Unmap();
    EXPECT_NE(gfx->Scratch(0).memory, nullptr);
    EXPECT_EQ(gfx->OcclusionScratchMemory(), nullptr);
    ASSERT_EQ(gfx->DestroyInternalObjects(), Success);
    EXPECT_EQ(gfx->OcclusionResetMemory(), nullptr);
    // The holder's destructor calls this once more, so repeating it has to be harmless.
    EXPECT_EQ(gfx->DestroyInternalObjects(), Success) << "a second call finds nothing to free";
}

// An internal object whose internal base comes second in the allocation.
struct ClientFirst {
    // The virtual destructor and the data give this base a place of its own at the front, which
    // pushes the internal base to a non-zero offset.
    virtual ~ClientFirst() = default;
    uint64_t words[2] = {};
};
struct SecondBaseObject final : ClientFirst, GfxIp::InternalObject {};

TEST_F(GfxIpDeviceTest, InternalObjectsAreFreedFromTheStartOfTheirAllocation) {
    Chip().gfxIpLevel = 5;
    OnDevice<Ardo4::Device> on(f);
    Ardo4::Device* gfx = on.Make();
    const uint64_t before = f.allocator.Outstanding();
    auto* object = New<SecondBaseObject>(f.device->GetAllocCallbacks(), AllocInternal);
    ASSERT_NE(object, nullptr);
    // The assignment converts to the internal base and so stores an address inside the allocation,
    // not its start.
    gfx->InternalObjectSlot(0) = object;
    // Confirms the premise: if both addresses were equal, the test would pass without proving
    // anything.
    ASSERT_NE(static_cast<void*>(gfx->InternalObjectSlot(0)), static_cast<void*>(object));
    ASSERT_EQ(gfx->DestroyInternalObjects(), Success);
    EXPECT_EQ(gfx->InternalObjectSlot(0), nullptr);
    // Freeing the stored base address would count as a stray free, so the device has to find the
    // start of the complete object first.
    EXPECT_EQ(f.allocator.StrayFrees(), 0u);
    EXPECT_EQ(f.allocator.Outstanding(), before);
}

// Covers one disabled backend in the middle, a set mask with all backends active, the first and
// last of eight (0x81), and the highest of sixteen.
const ResetImageCase kResetImages[] = {
    {4, 4, 0x0}, {4, 3, 0x4}, {4, 4, 0x4}, {8, 6, 0x81}, {16, 15, 0x8000},
};

INSTANTIATE_TEST_SUITE_P(Chips, OcclusionResetImage, ::testing::ValuesIn(kResetImages), valtor::test::PrintedName());

TEST_F(GfxIpDeviceTest, OnlyTheNewestGenerationSplitsCopiesIntoWindows) {
    OnDevice<Ardo4::Device> newest(f);
    Ardo4::Device* gfx = newest.Make();
    ASSERT_EQ(gfx->AllocateScratchMemory(256), Success);
    const GpuMemory* memory = gfx->Scratch(0).memory;
    // One byte more than the window set below, so it splits into 4096 + 1. The calls do address
    // arithmetic only, which is why a 256-byte allocation is enough.
    const GfxIp::MemoryCopyRegion region = {0, 16, 4097};
    uint32_t count = 9;
    EXPECT_EQ(gfx->SplitMemoryCopyRegions(memory, 1, &region, {&count, nullptr, nullptr}), ErrorInvalidValue)
        << "no transfer window";
    gfx->SetTransferWindowSize(4096);
    // With null output arrays the call only counts; the next call passes that count back in with
    // arrays of that size.
    ASSERT_EQ(gfx->SplitMemoryCopyRegions(memory, 1, &region, {&count, nullptr, nullptr}), Success);
    EXPECT_EQ(count, 2u);
    GfxIp::MemoryCopyRegion out[2] = {};
    uint64_t bases[2] = {};
    ASSERT_EQ(gfx->SplitMemoryCopyRegions(memory, 1, &region, {&count, out, bases}), Success);
    // The second piece starts one full window behind the region's offset of 16.
    EXPECT_EQ(bases[1], memory->GpuVirtAddr() + 16 + 4096);

    OnDevice<Ardo1::Device> older(f);
    older.Make()->SetTransferWindowSize(4096);
    count = 9;
    // The older generation succeeds with zero pieces even with a window set, so callers have to
    // read a count of 0 as not split.
    EXPECT_EQ(older.gfx->SplitMemoryCopyRegions(memory, 1, &region, {&count, nullptr, nullptr}), Success);
    EXPECT_EQ(count, 0u);
}

// ---- DMA devices ----

TEST_F(GfxIpDeviceTest, DmaDeviceMakesReadyEnginesAndStatelessContexts) {
    GfxIp::DmaDevice dma(f.device, 3);
    Engine* engine = nullptr;
    EXPECT_EQ(dma.CreateEngine(EngineTypeUniversal, 0, &engine), ErrorInvalidValue);
    EXPECT_EQ(engine, nullptr);
    ASSERT_EQ(dma.CreateEngine(EngineTypeDma, 1, &engine), Success);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->Type(), uint32_t{EngineTypeDma});
    EXPECT_EQ(engine->Index(), 1u);
    EXPECT_EQ(engine->Queues().Count(), 0u);
    { std::lock_guard guard(engine->Lock()); }
    Delete(f.device->GetAllocCallbacks(), engine);

    QueueCreateInfo info = {};
    info.queueType = QueueTypeUniversal;
    // A queue of another type needs no context here and gets size 0 rather than an error.
    EXPECT_EQ(dma.GetQueueContextSize(info), 0u);
    info.queueType = QueueTypeDma;
    EXPECT_EQ(dma.GetQueueContextSize(info), sizeof(QueueContext));

    Result r = Success;
    // No command buffer class is registered for level 3 at this point, so the size is 0 and
    // creation is refused with a null pointer.
    EXPECT_EQ(dma.GetCmdBufferSize({nullptr, QueueTypeDma, EngineTypeDma, 0}, &r), 0u);
    EXPECT_EQ(r, ErrorUnavailable);
    alignas(8) unsigned char memory[64];
    CmdBuffer* cb = reinterpret_cast<CmdBuffer*>(memory);
    EXPECT_EQ(dma.CreateCmdBuffer({nullptr, QueueTypeDma, EngineTypeDma, 0}, memory, &cb), ErrorUnavailable);
    EXPECT_EQ(cb, nullptr);
    // Levels 0 and 5 lie just outside the range that has a factory.
    EXPECT_EQ(GfxIp::DmaDeviceFactory(0), nullptr);
    EXPECT_EQ(GfxIp::DmaDeviceFactory(5), nullptr);
    ASSERT_NE(GfxIp::DmaDeviceFactory(4), nullptr);
}

// A level makes command buffers of the class its hardware layer registered,
// and only while it stays registered.
TEST_F(GfxIpDeviceTest, DmaCommandBuffersComeFromTheRegisteredClass) {
    // Static, so the registered pointer stays valid for as long as the registry may hold it.
    static const GfxIp::DmaCmdBufferClass testClass = {
        sizeof(TestDoubles::TestCmdBuffer),
        [](void* placement, Device* device, const CmdBufferCreateInfo& info) -> CmdBuffer* {
            return new (placement) TestDoubles::TestCmdBuffer(device, info);
        }};
    // Both devices exist before the class is registered, so the lookup has to happen at each call
    // and not at construction.
    GfxIp::DmaDevice level2(f.device, 2);
    GfxIp::DmaDevice level3(f.device, 3);
    GfxIp::RegisterDmaCmdBufferClass(2, &testClass);
    // Taken away again however the test ends.
    struct Unregister {
        ~Unregister() { GfxIp::RegisterDmaCmdBufferClass(2, nullptr); }
    } unregister;
    GfxIp::RegisterDmaCmdBufferClass(5, &testClass); // no such level: ignored
    const CmdBufferCreateInfo info = {nullptr, QueueTypeDma, EngineTypeDma, 0};
    Result r = ErrorUnknown;
    EXPECT_EQ(level2.GetCmdBufferSize(info, &r), sizeof(TestDoubles::TestCmdBuffer));
    EXPECT_EQ(r, Success);
    // Registration is per level: the class of level 2 must not appear at level 3.
    EXPECT_EQ(level3.GetCmdBufferSize(info, &r), 0u);
    EXPECT_EQ(r, ErrorUnavailable);
    alignas(TestDoubles::TestCmdBuffer) unsigned char memory[sizeof(TestDoubles::TestCmdBuffer)];
    CmdBuffer* cb = nullptr;
    ASSERT_EQ(level2.CreateCmdBuffer(info, memory, &cb), Success);
    EXPECT_EQ(static_cast<void*>(cb), static_cast<void*>(memory));
    // The object lives in a local array, so it is destroyed by hand and its memory is not freed.
    cb->~CmdBuffer();
    GfxIp::RegisterDmaCmdBufferClass(2, nullptr);
    // The pointer still holds the address of the destroyed object, so the null below shows that
    // the refusal cleared it.
    EXPECT_EQ(level2.CreateCmdBuffer(info, memory, &cb), ErrorUnavailable);
    EXPECT_EQ(cb, nullptr);
}

TEST_F(GfxIpDeviceTest, DmaQueueContextOnlyForDmaQueues) {
    GfxIp::DmaDevice dma(f.device, 4);
    Queue* universal = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "u", nullptr);
    ASSERT_NE(universal, nullptr);
    alignas(16) unsigned char memory[sizeof(QueueContext)];
    // Starts at the buffer's address to detect a write. Unlike CreateCmdBuffer, a refused
    // CreateQueueContext leaves the out-pointer as it was.
    QueueContext* context = reinterpret_cast<QueueContext*>(memory);
    EXPECT_EQ(dma.CreateQueueContext(universal, memory, &context), ErrorUnavailable);
    EXPECT_EQ(static_cast<void*>(context), memory) << "nothing written on refusal";
    f.DestroyQueue(universal);
}

} // namespace
