// Power regions of a private display's frames as an application sets them:
// the checks, the regions' intervals, the schedule of at most five entries
// the screen gets, and what each region is answered.
#include "DriverFixture.h"
#include "api/Device.h"
#include "api/HostCallbacks.h"
#include "api/PrivateDisplay.h"
#include "api/PhysicalGpu.h"
#include "core/Device.h"
#include "layers/decorators/DeviceDecorator.h"
#include "wddm/Device.h"
#include "wddm/PrivateScreen.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace apitest;

// The host's allocator, which refuses the driver's internal blocks while a
// test asks it to.
bool g_refuseInternal = false;
void* HostAlloc(GR_SIZE size, GR_SIZE alignment, GR_ENUM type) {
    return g_refuseInternal && type == GR_ALLOC_TYPE_INTERNAL ? nullptr : Gr::DefaultAlloc(size, alignment);
}
void HostFree(void* memory) { Gr::DefaultFree(memory); }

// 60 frames a second: 16,667 microseconds a frame.
constexpr uint64_t kFrameTime = 16667;
constexpr uint32_t kShortest = 1000;

// One newest GPU with one private screen (60 Hz, power regions of at least
// 1,000 microseconds) made before the API device, which enables private
// displays and power profiles. The parameter switches both debug layers on.
class PowerRegionsTest : public WithDevice, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        if (GetParam()) {
            SwitchDebugLayersOn(0);
        }
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(
            valtor::machine::MachineJsonPath(), "{\"kmt\": {\"adapters\": [{\"path\": \"" + AdapterPath(0) +
                                                    "\", \"interface\": \"gpuva\", \"gpus\": [" + Gpu(141) +
                                                    "], \"privateDisplays\": [{\"id\": 7, \"formats\": [21]}]}]}}"));
        KmtReset();
        OfferNewest(0);
        SetSetting(0, "#1196501327", "1");
        g_refuseInternal = false;
        const GR_HOST_CALLBACKS callbacks{&Record, &HostAlloc, &HostFree};
        ASSERT_EQ(Init(nullptr, &callbacks), GR_RESULT_SUCCESS);
        ASSERT_EQ(count, 1u);
        Wddm::PrivateScreenDescription description{};
        description.displayId = 7;
        description.descriptorLength = 4;
        std::memcpy(description.descriptor, "EDID", 4);
        description.properties.refreshNumerator = 60;
        description.properties.refreshDenominator = 1;
        description.properties.minPowerRegionLength = kShortest;
        uint32_t number = 0;
        ASSERT_EQ(Platform()->CreatePrivateScreen(description, &number), ::Platform::Success);
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}, {"GR_PRIVATE_DISPLAY", "GR_POWER_PROFILE"}), GR_RESULT_SUCCESS);
        GR_UINT32 listed = 1;
        ASSERT_EQ(Extension(device, 24, &listed, &display), GR_RESULT_SUCCESS);
        ASSERT_EQ(listed, 1u);
        ASSERT_EQ(Gr::PrivateDisplay::FromHandle(display)->FrameTime(), kFrameTime);
    }
    Wddm::Device* Platform() const {
        return static_cast<Wddm::Device*>(Gr::PhysicalGpu::FromHandle(gpus[0])->platformDevice->BaseDevice());
    }
    Gr::Device* Core() const { return Gr::ObjectAs<Gr::Device>(device); }
    GR_RESULT Regions(std::vector<GR_POWER_REGION> regions, float* performances = nullptr) {
        const GR_POWER_FRAME frame{display, static_cast<GR_UINT32>(regions.size()), regions.data(), 0};
        return Extension(device, 47, &frame, performances);
    }
    GR_RESULT Profile(GR_ENUM profile) { return Extension(device, 45, profile); }
    // The display's schedule as {start, percentage} pairs.
    std::vector<std::pair<uint32_t, uint32_t>> Schedule() const {
        const Platform::PowerSchedule schedule = Gr::PrivateDisplay::FromHandle(display)->PowerSchedule();
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        for (uint32_t i = 0; i < schedule.entryCount; ++i) {
            entries.emplace_back(schedule.entries[i].startTime, schedule.entries[i].percentage);
        }
        return entries;
    }

    GR_OBJECT display = nullptr;
};

using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

// Every refusal in its order, with its message; no region is kept.
TEST_P(PowerRegionsTest, FramesAreCheckedBeforeAnyRegionIsTaken) {
    const GR_POWER_REGION one{0, 100, 0.5f};
    const std::vector<GR_POWER_REGION> six(6, one);
    struct Case {
        const char* what;
        GR_POWER_FRAME frame;
        GR_RESULT result;
        uint32_t code;
        std::string text;
    };
    const Case cases[] = {
        {"no display",
         {nullptr, 1, &one, 0},
         GR_RESULT_ERROR_INVALID_HANDLE,
         9,
         "The pFrame->display object handle is GR_NULL_HANDLE in grSetPowerRegions."},
        {"no regions",
         {display, 0, &one, 0},
         GR_RESULT_ERROR_INVALID_VALUE,
         527,
         "Invalid region count (0) is specified in grSetPowerRegions. The number of power regions has to be greater "
         "than zero and less than or equal to 5."},
        {"six regions",
         {display, 6, six.data(), 0},
         GR_RESULT_ERROR_INVALID_VALUE,
         527,
         "Invalid region count (6) is specified in grSetPowerRegions. The number of power regions has to be greater "
         "than zero and less than or equal to 5."},
        {"no region array",
         {display, 1, nullptr, 0},
         GR_RESULT_ERROR_INVALID_POINTER,
         10,
         "The pFrame->pRegions pointer is NULL in grSetPowerRegions."},
        {"flags",
         {display, 1, &one, 2},
         GR_RESULT_ERROR_INVALID_FLAGS,
         41,
         "Invalid flags (0x2) are specified in grSetPowerRegions."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Messages().clear();
        EXPECT_EQ(Extension(device, 47, &c.frame, static_cast<float*>(nullptr)), c.result);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].code, c.code);
        EXPECT_EQ(Messages()[0].text, c.text);
    }
    Messages().clear();
    EXPECT_EQ(Extension(device, 47, static_cast<const GR_POWER_FRAME*>(nullptr), static_cast<float*>(nullptr)),
              GR_RESULT_ERROR_INVALID_POINTER);
    const GR_POWER_FRAME notADisplay{device, 1, &one, 0};
    EXPECT_EQ(Extension(device, 47, &notADisplay, static_cast<float*>(nullptr)), GR_RESULT_ERROR_INVALID_HANDLE)
        << "the device named as a display";
    EXPECT_TRUE(Messages().empty());

    // Five regions are the most a frame takes.
    const std::vector<GR_POWER_REGION> five{
        {0, 1000, 0.1f}, {2000, 3000, 0.2f}, {4000, 5000, 0.3f}, {6000, 7000, 0.4f}, {8000, 9000, 0.5f}};
    EXPECT_EQ(Regions(five), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core()->PowerDisplay(), Gr::PrivateDisplay::FromHandle(display));
}

// A region that ends where it begins stops the frame; one that overlaps an
// earlier region without lying inside it is explained and fails the frame;
// one inside an earlier region joins it at the larger performance.
TEST_P(PowerRegionsTest, OverlapsFailAndRegionsInsideOthersJoinThem) {
    float out[2] = {-1.0f, -1.0f};
    EXPECT_EQ(Regions({{300, 300, 0.5f}}, out), GR_RESULT_ERROR_INVALID_VALUE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 528u);
    EXPECT_EQ(Messages()[0].text,
              "Invalid region time (300-300) is specified in grSetPowerRegions. The end time has to be greater than "
              "the begin time and within the frame time (16667).");
    Messages().clear();
    EXPECT_EQ(Regions({{0, 100, 0.5f}, {50, 150, 0.5f}}, out), GR_RESULT_ERROR_INVALID_VALUE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 529u);
    EXPECT_EQ(Messages()[0].text, "Overlapped ranges (0-100) and (50-150) are specified in grSetPowerRegions");
    EXPECT_EQ(out[0], -1.0f) << "nothing answered for a refused frame";
    EXPECT_EQ(Core()->PowerDisplay(), nullptr);
    Messages().clear();

    // Regions that only touch do not overlap.
    EXPECT_EQ(Regions({{0, 2000, 0.5f}, {2000, 4000, 0.6f}}, out), GR_RESULT_SUCCESS);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.6f);
    EXPECT_EQ(Regions({{0, 5000, 0.3f}, {10, 20, 0.8f}}, out), GR_RESULT_SUCCESS);
    EXPECT_FLOAT_EQ(out[0], 0.8f);
    EXPECT_FLOAT_EQ(out[1], 0.8f) << "the inner region runs at its outer region's, the larger";
    EXPECT_TRUE(Messages().empty());
}

// A region the tree cannot hold fails the frame rather than going missing
// from the schedule; the display is not made the power display.
TEST_P(PowerRegionsTest, ARegionWithoutRoomFailsTheFrame) {
    float out[2] = {-1.0f, -1.0f};
    g_refuseInternal = true;
    const GR_RESULT refused = Regions({{2000, 3000, 0.5f}, {5000, 6000, 0.6f}}, out);
    g_refuseInternal = false;
    EXPECT_EQ(refused, GR_RESULT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(Core()->PowerDisplay(), nullptr);
    EXPECT_TRUE(Schedule().empty());
    ASSERT_EQ(Regions({{2000, 3000, 0.5f}, {5000, 6000, 0.6f}}, out), GR_RESULT_SUCCESS);
    EXPECT_FLOAT_EQ(out[1], 0.6f);
}

// The schedule: the default fills the frame where no region asks, regions
// closer to the frame's start than the shortest region start with it, short
// regions last the shortest region, and default entries go, first in order,
// until five entries remain.
TEST_P(PowerRegionsTest, TheScheduleFillsTheFrameInAtMostFiveEntries) {
    const float half = 0.5f;
    ASSERT_EQ(Extension(device, 46, &half, static_cast<float*>(nullptr)), GR_RESULT_SUCCESS);
    struct Case {
        const char* what;
        std::vector<GR_POWER_REGION> regions;
        Entries schedule;
        std::vector<float> answered;
    };
    const Case cases[] = {
        {"two regions, one short",
         {{2000, 5000, 0.9f}, {9000, 9500, 0.7f}},
         {{0, 50}, {2000, 90}, {5000, 50}, {9000, 70}, {10000, 50}},
         {0.9f, 0.7f}},
        {"a region near the frame's start", {{500, 3000, 0.2f}}, {{0, 20}, {3000, 50}}, {0.2f}},
        {"a region the shortest length before the frame's end",
         {{2000, kFrameTime - kShortest, 0.8f}},
         {{0, 50}, {2000, 80}, {static_cast<uint32_t>(kFrameTime - kShortest), 50}},
         {0.8f}},
        {"a region less than the shortest length before it", {{2000, 16000, 0.8f}}, {{0, 50}, {2000, 80}}, {0.8f}},
        {"regions to the end of time",
         {{2000, UINT64_MAX - 10, 0.8f}, {UINT64_MAX - 5, UINT64_MAX, 0.9f}},
         {{0, 50}, {2000, 80}},
         {0.8f, 0.0f}},
        {"close regions join",
         {{3000, 3300, 0.4f}, {3500, 3900, 0.6f}},
         {{0, 50}, {3000, 60}, {4000, 50}},
         {0.6f, 0.6f}},
        {"a region after the frame",
         {{2000, 3000, 0.4f}, {17000, 18000, 0.6f}},
         {{0, 50}, {2000, 40}, {3000, 50}},
         {0.4f, 0.0f}},
        {"five regions apart",
         {{1000, 2000, 0.9f}, {3000, 4000, 0.5f}, {5000, 6000, 0.6f}, {7000, 8000, 0.4f}, {9000, 10000, 0.8f}},
         {{0, 90}, {2000, 50}, {5000, 60}, {6000, 40}, {9000, 80}},
         {0.9f, 0.5f, 0.6f, 0.4f, 0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> answered(c.regions.size(), -1.0f);
        ASSERT_EQ(Regions(c.regions, answered.data()), GR_RESULT_SUCCESS);
        EXPECT_EQ(Schedule(), c.schedule);
        for (size_t i = 0; i < answered.size(); ++i) {
            EXPECT_FLOAT_EQ(answered[i], c.answered[i]) << i;
        }
    }
    EXPECT_TRUE(Messages().empty());
}

// The default performance reaches the power display's default entries; a
// profile of 0 or 2 forgets the display. The kernel interface takes no
// power schedules: profile 1's schedules and the other profiles are
// answered unsupported, and the regions are answered all the same.
TEST_P(PowerRegionsTest, ProfilesAndTheDefaultReachThePowerDisplay) {
    ASSERT_EQ(Regions({{2000, 5000, 0.9f}}), GR_RESULT_SUCCESS);
    const float quarter = 0.25f;
    float result = -1.0f;
    ASSERT_EQ(Extension(device, 46, &quarter, &result), GR_RESULT_SUCCESS);
    EXPECT_FLOAT_EQ(result, 0.25f);
    EXPECT_EQ(Schedule(), (Entries{{0, 25}, {2000, 90}, {5000, 25}}));
    EXPECT_EQ(Profile(0x301001), GR_RESULT_UNSUPPORTED) << "the display's schedule goes to the platform";
    EXPECT_EQ(Core()->PowerProfileIndex(), 1u);
    float out = -1.0f;
    EXPECT_EQ(Regions({{1000, 2500, 0.6f}}, &out), GR_RESULT_UNSUPPORTED);
    EXPECT_FLOAT_EQ(out, 0.6f);
    EXPECT_EQ(Core()->PowerDisplay(), Gr::PrivateDisplay::FromHandle(display));
    EXPECT_EQ(Profile(0x301001), GR_RESULT_SUCCESS) << "unchanged";
    EXPECT_EQ(Profile(0x301002), GR_RESULT_UNSUPPORTED);
    EXPECT_EQ(Core()->PowerDisplay(), nullptr);
    EXPECT_EQ(Core()->PowerProfileIndex(), 2u);
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Layers, PowerRegionsTest, ::testing::Bool(), LayerNames);

} // namespace
