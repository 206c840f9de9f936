// Private displays over the platform's private screens: listing, the
// display-change event, removal until the next listing, and the timer
// queue's delay after a display's vertical blank.
#include "DriverFixture.h"
#include "api/Formats.h"
#include "api/GpuMemory.h"
#include "api/Image.h"
#include "api/PhysicalGpu.h"
#include "api/PrivateDisplay.h"
#include "api/Queue.h"
#include "core/Device.h"
#include "core/Image.h"
#include "layers/decorators/DeviceDecorator.h"
#include "layers/decorators/ImageDecorator.h"
#include "layers/decorators/ObjectDecorators.h"
#include "layers/decorators/PrivateDisplayDecorator.h"
#include "layers/decorators/QueueDecorator.h"
#include "wddm/Device.h"
#include "wddm/GpuMemory.h"
#include "wddm/PrivateScreen.h"
#include "wddm/Queue.h"
#include "testsupport/WaitFor.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace apitest;

template <typename T> T At(const uint8_t* p, size_t offset) {
    T value;
    std::memcpy(&value, p + offset, sizeof value);
    return value;
}

struct Change {
    GR_DEVICE device;
    std::vector<GR_OBJECT> displays;
    GR_UINT64 userData;
    // What listing the displays from inside the callback answered.
    GR_UINT32 listedCount;
};
std::vector<Change> g_changes;

// An application that hears of a change asks how many displays there are now.
void RecordChange(GR_DEVICE device, GR_UINT32 count, const GR_OBJECT* displays, GR_UINT64 userData) {
    GR_UINT32 listed = 0xFFFFFFFF;
    auto* header = reinterpret_cast<Gr::ObjectHeader*>(device);
    (void)reinterpret_cast<GR_RESULT (*)(GR_DEVICE, GR_UINT32*, GR_OBJECT*)>(header->extension->slots[24])(
        device, &listed, nullptr);
    g_changes.push_back({device, std::vector<GR_OBJECT>(displays, displays + count), userData, listed});
}

// The screen below every debug layer.
const Platform::IPrivateScreen* Below(const Platform::IPrivateScreen* screen) {
    while (dynamic_cast<const Layers::PrivateDisplayDecorator*>(screen) != nullptr) {
        screen = Layers::PrivateDisplayDecorator::NextOf(screen);
    }
    return screen;
}

// One newest GPU whose kernel driver has the private displays 7 and 9, each
// driven by a private screen of the platform device before the API device
// is made, which enables the private-display extension and has a universal
// and a timer queue. The parameter switches both debug layers on.
class PrivateDisplayTest : public WithDevice, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        g_changes.clear();
        if (GetParam()) {
            SwitchDebugLayersOn(0);
        }
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(
            valtor::machine::MachineJsonPath(),
            "{\"kmt\": {\"adapters\": [{\"path\": \"" + AdapterPath(0) + "\", \"interface\": \"gpuva\", \"gpus\": [" +
                Gpu(141) +
                "], \"privateDisplays\": [{\"id\": 7, \"formats\": [21, 22]}, {\"id\": 9, \"formats\": [21]}]}]}}"));
        KmtReset();
        OfferNewest(0);
        SetSetting(0, "#1196501327", "1");
        ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
        ASSERT_EQ(count, 1u);
        ASSERT_EQ(dynamic_cast<Layers::DeviceDecorator*>(Gr::PhysicalGpu::FromHandle(gpus[0])->platformDevice) !=
                      nullptr,
                  GetParam());
        numbers[0] = AddScreen(7);
        numbers[1] = AddScreen(9);
        ASSERT_EQ(MakeDeviceWith({"GR_PRIVATE_DISPLAY"}), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(device, 1, GR_ENUM{GR_EXT_QUEUE_TIMER}, GR_UINT32{0}, &timer), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &universal), GR_RESULT_SUCCESS);
    }

    Wddm::Device* Platform() const {
        return static_cast<Wddm::Device*>(Gr::PhysicalGpu::FromHandle(gpus[0])->platformDevice->BaseDevice());
    }
    uint32_t AddScreen(uint32_t displayId, uint32_t kind = 0) {
        Wddm::PrivateScreenDescription description{};
        description.properties.kind = kind;
        description.displayId = displayId;
        description.descriptorLength = 4;
        std::memcpy(description.descriptor, "EDID", 4);
        // The screen scans out ScreenWidth x ScreenHeight.
        description.properties.valueA = (uint64_t{ScreenHeight} << 32) | ScreenWidth;
        uint32_t number = 0;
        EXPECT_EQ(Platform()->CreatePrivateScreen(description, &number), ::Platform::Success);
        return number;
    }
    GR_RESULT MakeDeviceWith(std::vector<const GR_CHAR*> extensions) {
        return MakeDevice({{GR_QUEUE_UNIVERSAL, 1}, {GR_EXT_QUEUE_TIMER, 1}}, extensions);
    }
    GR_RESULT List(GR_UINT32* count, GR_OBJECT* displays) { return Extension(device, 24, count, displays); }
    GR_RESULT DelayAfterVsync(GR_QUEUE queue, GR_OBJECT display, GR_UINT32 delay) {
        return Extension(queue, 50, display, delay);
    }
    uint32_t TimerContext() const {
        Platform::IQueue* queue = Gr::ObjectAs<Gr::Queue>(timer)->PlatformQueue();
        while (auto* layer = dynamic_cast<Layers::QueueDecorator*>(queue)) {
            queue = layer->GetNext();
        }
        return static_cast<Wddm::Queue*>(queue)->ContextHandle();
    }
    // The platform device announces a change of its screens through the
    // callback the device was finalized with.
    void AnnounceChange() const {
        const Platform::PrivateScreenCallbacks& callbacks = Platform()->ScreenCallbacks();
        ASSERT_NE(callbacks.displayChanged, nullptr);
        callbacks.displayChanged(callbacks.userData);
    }
    const Platform::IPrivateScreen* ScreenOf(GR_OBJECT display) const {
        return Below(Gr::PrivateDisplay::FromHandle(display)->Screen());
    }
    // The two displays as the application lists them.
    void ListBoth(GR_OBJECT displays[6]) {
        GR_UINT32 n = 6;
        ASSERT_EQ(List(&n, displays), GR_RESULT_SUCCESS);
        ASSERT_EQ(n, 2u);
    }

    static constexpr uint32_t ScreenWidth = 320;
    static constexpr uint32_t ScreenHeight = 200;
    uint32_t numbers[2] = {};
    GR_QUEUE timer = nullptr;
    GR_QUEUE universal = nullptr;
};

// The count alone, an array one short of it (the message names the count
// needed and the count given, and only the count is written), and the
// handles of the displays with screens in their slots' order.
TEST_P(PrivateDisplayTest, ListingGivesTheDisplaysWithScreens) {
    GR_UINT32 n = 0;
    EXPECT_EQ(List(&n, nullptr), GR_RESULT_SUCCESS);
    EXPECT_EQ(n, 2u);
    GR_OBJECT displays[6] = {};
    n = 1;
    EXPECT_EQ(List(&n, displays), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    EXPECT_EQ(n, 2u) << "the count is always written back";
    EXPECT_EQ(displays[0], nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 51u);
    EXPECT_EQ(Messages()[0].text,
              "Insufficient amount of memory was provided to retrieve data in grGetPrivateDisplays. "
              "Need 2 bytes, but only 1 bytes were provided.");
    n = 2;
    ASSERT_EQ(List(&n, displays), GR_RESULT_SUCCESS);
    ASSERT_NE(displays[0], nullptr);
    ASSERT_NE(displays[1], nullptr);
    EXPECT_EQ(displays[2], nullptr) << "nothing past the count";
    EXPECT_EQ(Gr::ObjectOf(displays[0])->GetType(), Gr::PrivateDisplayObjectType);
    EXPECT_EQ(ScreenOf(displays[0]), Platform()->GetPrivateScreen(0));
    EXPECT_EQ(ScreenOf(displays[1]), Platform()->GetPrivateScreen(1));
    // The hardware layer reads the screen below every layer, whichever
    // layer's screen it is handed.
    EXPECT_EQ(Platform::PrivateScreen::Of(Gr::PrivateDisplay::FromHandle(displays[1])->Screen()),
              Platform()->GetPrivateScreen(1));
    EXPECT_EQ(Platform::PrivateScreen::Of(static_cast<Platform::IPrivateScreen*>(nullptr)), nullptr);
    EXPECT_EQ(List(nullptr, displays), GR_RESULT_ERROR_INVALID_POINTER);
    // Displays belong to the device: the application cannot end one.
    EXPECT_NE(Core(displays[0], 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Gr::PrivateDisplay::FromHandle(universal), nullptr);
}

// Without vertical-blank timing (a screen the application has not enabled)
// the platform refuses; once enabled the timer queue waits on the display's
// source; another queue is refused by the platform, another object before
// it is used as a display.
TEST_P(PrivateDisplayTest, TheTimerQueueDelaysAfterTheDisplaysVerticalBlank) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    const uint32_t context = TimerContext();
    const uint32_t before = KmtSubmissionCount(context);
    EXPECT_EQ(DelayAfterVsync(timer, displays[1], 1500), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(KmtSubmissionCount(context), before) << "nothing was sent";

    const GR_UINT32 enable[1] = {0};
    ASSERT_EQ(Extension(displays[1], 26, enable), GR_RESULT_SUCCESS);
    ASSERT_EQ(DelayAfterVsync(timer, displays[1], 1500), GR_RESULT_SUCCESS);
    ASSERT_EQ(KmtSubmissionCount(context), before + 1);
    KmtSubmission s{};
    ASSERT_TRUE(KmtGetSubmission(context, before, &s));
    ASSERT_EQ(s.privateDataSize, 80u);
    EXPECT_EQ(At<uint32_t>(s.privateData, 28), 9u) << "the display's source";
    EXPECT_EQ(At<uint32_t>(s.privateData, 32), 1u) << "after the vertical blank";

    EXPECT_EQ(DelayAfterVsync(timer, universal, 10), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(KmtSubmissionCount(context), before + 1);
    // Only the timer queue delays: the platform's refusal is no misuse to
    // explain.
    Messages().clear();
    EXPECT_EQ(DelayAfterVsync(universal, displays[1], 10), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(Extension(displays[1], 27), GR_RESULT_SUCCESS);
}

// The application enables, blanks, reads, powers and disables a display
// through the screen; a second enable and an operation on a display that is
// not enabled are explained; bad arguments are refused before the screen is
// asked; a removed display answers 0x310000 to each.
TEST_P(PrivateDisplayTest, TheApplicationDrivesItsDisplays) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    const GR_OBJECT d = displays[0];
    char expected[160];
    auto text = [&](const char* format, const char* function = nullptr) {
        std::snprintf(expected, sizeof expected, format,
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(d)), function);
        return std::string(expected);
    };
    EXPECT_EQ(Extension(d, 26, static_cast<const GR_UINT32*>(nullptr)), GR_RESULT_ERROR_INVALID_POINTER);
    const GR_UINT32 four[1] = {4};
    EXPECT_EQ(Extension(d, 26, four), GR_RESULT_ERROR_INVALID_FLAGS) << "the last mode accepted is 3";
    EXPECT_FALSE(Platform()->GetPrivateScreen(0)->IsEnabled());

    Messages().clear();
    EXPECT_EQ(Extension(d, 28), GR_RESULT_ERROR_UNAVAILABLE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 503u);
    EXPECT_EQ(Messages()[0].text,
              text("Private Display 0x%016llX hasn't been enabled but %s is called.", "grBlankPrivateDisplay"));

    const GR_UINT32 three[1] = {3};
    ASSERT_EQ(Extension(d, 26, three), GR_RESULT_SUCCESS);
    EXPECT_TRUE(Platform()->GetPrivateScreen(0)->IsEnabled());
    Messages().clear();
    EXPECT_EQ(Extension(d, 26, three), GR_RESULT_PRIVATE_DISPLAY_ALREADY_ENABLED);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 502u);
    EXPECT_EQ(Messages()[0].text,
              text("Private Display 0x%016llX has already been used butgrEnablePrivateDisplay is called again."));

    EXPECT_EQ(Extension(d, 32, static_cast<GR_UINT32*>(nullptr)), GR_RESULT_ERROR_INVALID_POINTER);
    GR_UINT32 line = 0xFFFFFFFF;
    EXPECT_EQ(Extension(d, 32, &line), GR_RESULT_SUCCESS);
    Messages().clear();
    EXPECT_EQ(Extension(d, 34, GR_ENUM{0x300902}), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Extension(d, 34, GR_ENUM{GR_PRIVATE_DISPLAY_POWER_MODE_1}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Extension(d, 34, GR_ENUM{GR_PRIVATE_DISPLAY_POWER_MODE_0}), GR_RESULT_SUCCESS);
    // The OS screen has no audio to switch: its refusal is passed on as it is.
    Messages().clear();
    EXPECT_EQ(Extension(d, 51, GR_BOOL{1}), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(Extension(d, 27), GR_RESULT_SUCCESS);
    EXPECT_FALSE(Platform()->GetPrivateScreen(0)->IsEnabled());
    Messages().clear();
    EXPECT_EQ(Extension(d, 27), GR_RESULT_ERROR_UNAVAILABLE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text,
              text("Private Display 0x%016llX hasn't been enabled but %s is called.", "grDisablePrivateDisplay"));

    ASSERT_EQ(Platform()->DestroyPrivateScreen(numbers[0]), ::Platform::Success);
    for (uint32_t slot : {26u, 27u, 28u, 34u, 51u}) {
        Messages().clear();
        const GR_RESULT result = slot == 26   ? Extension(d, 26, three)
                                 : slot == 34 ? Extension(d, 34, GR_ENUM{GR_PRIVATE_DISPLAY_POWER_MODE_1})
                                 : slot == 51 ? Extension(d, 51, GR_BOOL{1})
                                              : Extension(d, slot);
        EXPECT_EQ(result, GR_RESULT_PRIVATE_DISPLAY_REMOVED) << slot;
        ASSERT_EQ(Messages().size(), 1u) << slot;
        EXPECT_EQ(Messages()[0].code, 501u) << slot;
    }
    EXPECT_EQ(Extension(d, 32, &line), GR_RESULT_PRIVATE_DISPLAY_REMOVED);
}

// The application's event reaches the kernel driver's display once the
// display is enabled; flag bit 0 is the last one accepted; the screen's
// refusal of a display not enabled is passed on unexplained, a removed
// display explained.
TEST_P(PrivateDisplayTest, TheDisplaySetsTheApplicationsEventAfterVsync) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    const GR_OBJECT d = displays[0];
    auto set = [&](GR_UINT64 event, GR_UINT32 count, GR_FLAGS flags) { return Extension(d, 49, event, count, flags); };
    auto kernelEvent = [&] {
        KmtPrivateDisplay state{};
        EXPECT_TRUE(KmtGetPrivateDisplay(Platform()->AdapterHandle(), 7, &state));
        return state.eventValue;
    };
    Messages().clear();
    EXPECT_EQ(set(0x4E00, 1, 0), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_TRUE(Messages().empty());

    const GR_UINT32 enable[1] = {0};
    ASSERT_EQ(Extension(d, 26, enable), GR_RESULT_SUCCESS);
    for (GR_FLAGS flags : {2u, 3u, 0x80000001u}) {
        Messages().clear();
        EXPECT_EQ(set(0x4E00, 1, flags), GR_RESULT_ERROR_INVALID_FLAGS) << flags;
        ASSERT_EQ(Messages().size(), 1u) << flags;
        EXPECT_EQ(Messages()[0].code, 41u);
        EXPECT_EQ(Messages()[0].object, d);
        char expected[80];
        std::snprintf(expected, sizeof expected, "Invalid flags (0x%x) are specified in grSetEventAfterVsync.",
                      flags & ~1u);
        EXPECT_EQ(Messages()[0].text, expected);
    }
    EXPECT_EQ(kernelEvent(), 0u) << "a refused call sends nothing";
    ASSERT_EQ(set(0x4E00, 2, 1), GR_RESULT_SUCCESS);
    EXPECT_EQ(kernelEvent(), 0x4E00u);
    ASSERT_EQ(set(0x5F000000001ull, 1, 0), GR_RESULT_SUCCESS);
    EXPECT_EQ(kernelEvent(), 0x5F000000001ull) << "all 64 bits of the handle";

    ASSERT_EQ(Platform()->DestroyPrivateScreen(numbers[0]), ::Platform::Success);
    Messages().clear();
    EXPECT_EQ(set(0x4E00, 1, 0), GR_RESULT_PRIVATE_DISPLAY_REMOVED);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 501u);
    // Another object is no display.
    EXPECT_EQ(Extension(device, 49, GR_UINT64{1}, GR_UINT32{1}, GR_FLAGS{0}), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
}

// The present statistics are the kernel driver's state of the display: the
// size alone, one byte short (explained, nothing written), the exact size;
// a removed display answers none.
TEST_P(PrivateDisplayTest, ThePresentStatisticsAreTheDisplaysState) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    const GR_OBJECT d = displays[1];
    auto info = [&](GR_SIZE* size, void* data) { return Core(d, 20, GR_ENUM{0x306901}, size, data); };
    GR_SIZE size = 0;
    ASSERT_EQ(info(&size, nullptr), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 48u);
    uint8_t stats[49];
    std::memset(stats, 0xCD, sizeof stats);
    ASSERT_EQ(info(&size, stats), GR_RESULT_SUCCESS);
    EXPECT_EQ(At<uint32_t>(stats, 0), 0u) << "not enabled";
    EXPECT_EQ(stats[48], 0xCD) << "nothing past the record";

    const GR_UINT32 enable[1] = {0};
    ASSERT_EQ(Extension(d, 26, enable), GR_RESULT_SUCCESS);
    ASSERT_EQ(Extension(d, 34, GR_ENUM{GR_PRIVATE_DISPLAY_POWER_MODE_0}), GR_RESULT_SUCCESS);
    size = 47;
    std::memset(stats, 0xCD, sizeof stats);
    Messages().clear();
    EXPECT_EQ(info(&size, stats), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    EXPECT_EQ(size, 47u);
    EXPECT_EQ(stats[0], 0xCD);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 51u);
    EXPECT_EQ(Messages()[0].text, "Insufficient amount of memory was provided to retrieve data in grGetObjectInfo. "
                                  "Need 48 bytes, but only 47 bytes were provided.");
    size = 48;
    ASSERT_EQ(info(&size, stats), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 48u);
    EXPECT_EQ(At<uint32_t>(stats, 0), 1u) << "enabled";
    EXPECT_EQ(At<uint32_t>(stats, 4), 0u) << "no presents";
    EXPECT_EQ(At<uint32_t>(stats, 12), 2u) << "the platform's power mode";
    EXPECT_EQ(At<uint64_t>(stats, 40), 0u) << "nothing shown";
    ASSERT_EQ(Extension(d, 27), GR_RESULT_SUCCESS);

    ASSERT_EQ(Platform()->DestroyPrivateScreen(numbers[1]), ::Platform::Success);
    Messages().clear();
    EXPECT_EQ(info(&size, stats), GR_RESULT_PRIVATE_DISPLAY_REMOVED);
    EXPECT_TRUE(Messages().empty()) << "without a message";
}

// Settings by kind: each kind's size at its edge (one byte short is
// explained with the size needed, and nothing is sent), the colour matrix
// and the display record reach the kernel driver, the gamma table is
// refused by the screen below, an unknown kind and missing data are
// refused at once.
TEST_P(PrivateDisplayTest, SettingsReachTheScreenByKind) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    const GR_OBJECT d = displays[0];
    auto settings = [&](GR_ENUM kind, GR_SIZE size, const void* data) { return Extension(d, 29, kind, size, data); };
    const GR_UINT32 enable[1] = {0};
    ASSERT_EQ(Extension(d, 26, enable), GR_RESULT_SUCCESS);
    static uint8_t data[Gr::PrivateDisplay::GammaTableSize] = {};
    const struct {
        GR_ENUM kind;
        GR_SIZE size;
    } kinds[] = {{GR_PRIVATE_DISPLAY_SETTINGS_RECORD, 88},
                 {GR_PRIVATE_DISPLAY_SETTINGS_GAMMA_TABLE, 12300},
                 {GR_PRIVATE_DISPLAY_SETTINGS_COLOR_MATRIX, 48}};
    for (const auto& k : kinds) {
        const uint32_t escapes = KmtEscapeCount();
        Messages().clear();
        EXPECT_EQ(settings(k.kind, k.size - 1, data), GR_RESULT_ERROR_INVALID_MEMORY_SIZE) << k.kind;
        EXPECT_EQ(KmtEscapeCount(), escapes) << k.kind;
        ASSERT_EQ(Messages().size(), 1u) << k.kind;
        EXPECT_EQ(Messages()[0].code, 51u);
        EXPECT_EQ(Messages()[0].object, d);
        EXPECT_EQ(Messages()[0].text, "Insufficient amount of memory was provided to retrieve data in "
                                      "grSetPrivateDisplaySettings. Need " +
                                          std::to_string(k.size) + " bytes, but only " + std::to_string(k.size - 1) +
                                          " bytes were provided.");
    }
    EXPECT_EQ(settings(GR_PRIVATE_DISPLAY_SETTINGS_RECORD, 88, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(settings(GR_PRIVATE_DISPLAY_SETTINGS_COLOR_MATRIX, 48, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(settings(0x300603, 4096, data), GR_RESULT_ERROR_INVALID_POINTER) << "an unknown kind";
    // The display record: switches and enumerations in the screen's terms,
    // each field at its place in the kernel driver's packet.
    uint8_t record[88] = {};
    auto put = [&](uint32_t at, uint32_t value) { std::memcpy(record + at, &value, sizeof value); };
    put(0, 0x11);
    put(8, 0x22);
    put(24, 0x33);
    put(28, 0x44);
    put(32, 2);
    put(52, 1);
    put(56, 0x300A02);
    put(60, 0x300B03);
    put(64, 1);
    put(80, 0x80);
    put(84, 0xFF);
    uint32_t before = KmtEscapeCount();
    ASSERT_EQ(settings(GR_PRIVATE_DISPLAY_SETTINGS_RECORD, 88, record), GR_RESULT_SUCCESS);
    ASSERT_EQ(KmtEscapeCount(), before + 1);
    KmtEscape sent{};
    ASSERT_TRUE(KmtGetEscape(before, &sent));
    EXPECT_EQ(At<uint32_t>(sent.packet, 136), 0x11u);
    EXPECT_EQ(At<uint32_t>(sent.packet, 168), 0x22u);
    EXPECT_EQ(At<uint32_t>(sent.packet, 184), 0x44u) << "the words at 24 and 28 change places";
    EXPECT_EQ(At<uint32_t>(sent.packet, 188), 0x33u);
    EXPECT_EQ(At<uint32_t>(sent.packet, 172), 1u) << "52 on; 32 was 2, which is off";
    EXPECT_EQ(At<uint32_t>(sent.packet, 240), 2u);
    EXPECT_EQ(At<uint32_t>(sent.packet, 244), 0u) << "past the enumeration";
    EXPECT_EQ(sent.packet[264], 1u);
    EXPECT_EQ(At<uint32_t>(sent.packet, 300), 0x80u);
    EXPECT_EQ(At<uint32_t>(sent.packet, 328), 1u) << "bit 0 of the last word only";
    EXPECT_EQ(settings(GR_PRIVATE_DISPLAY_SETTINGS_GAMMA_TABLE, 12300, data), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(settings(GR_PRIVATE_DISPLAY_SETTINGS_GAMMA_TABLE, 12300, nullptr), GR_RESULT_ERROR_UNAVAILABLE)
        << "no table is no misuse";

    const float matrix[3][4] = {{1.0f, 0.0f, 0.0f, 0.25f}, {0.0f, 0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f, -0.125f}};
    before = KmtEscapeCount();
    ASSERT_EQ(settings(GR_PRIVATE_DISPLAY_SETTINGS_COLOR_MATRIX, 48, matrix), GR_RESULT_SUCCESS);
    ASSERT_EQ(KmtEscapeCount(), before + 1);
    ASSERT_TRUE(KmtGetEscape(before, &sent));
    EXPECT_EQ(At<uint32_t>(sent.packet, 0x80 + 4), 7u) << "the display's id";
    EXPECT_EQ(At<int32_t>(sent.packet, 136), 100000) << "m[0][0]";
    EXPECT_EQ(At<int32_t>(sent.packet, 136 + 8 * 4), 50000) << "m[1][1]";
    EXPECT_EQ(At<int32_t>(sent.packet, 136 + 8 * 8), 200000) << "m[2][2]";
    EXPECT_EQ(At<int32_t>(sent.packet, 208), 25000) << "the first row's offset";
    EXPECT_EQ(At<int32_t>(sent.packet, 224), -12500) << "the last row's offset";
    EXPECT_EQ(At<int32_t>(sent.packet, 228), 100000);

    ASSERT_EQ(Extension(d, 27), GR_RESULT_SUCCESS);
    Messages().clear();
    EXPECT_EQ(settings(GR_PRIVATE_DISPLAY_SETTINGS_COLOR_MATRIX, 48, matrix), GR_RESULT_ERROR_UNAVAILABLE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 503u) << "not enabled";
    ASSERT_EQ(Platform()->DestroyPrivateScreen(numbers[0]), ::Platform::Success);
    Messages().clear();
    EXPECT_EQ(settings(GR_PRIVATE_DISPLAY_SETTINGS_COLOR_MATRIX, 48, matrix), GR_RESULT_PRIVATE_DISPLAY_REMOVED);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 501u);
}

// A screen of the kind without controls: its display refuses blanking,
// power modes and every kind of settings as unavailable, unexplained and
// without asking the kernel driver (a mode no display knows is still
// refused as invalid first); it enables, reads its scan line and disables
// as any other. The other display is untouched, and a screen with controls
// in the same slot takes the refusals away again.
TEST_P(PrivateDisplayTest, AScreenWithoutControlsRefusesBlankingPowerModesAndSettings) {
    ASSERT_EQ(Platform()->DestroyPrivateScreen(numbers[0]), ::Platform::Success);
    numbers[0] = AddScreen(7, Platform::PrivateScreenKindNoControls);
    AnnounceChange();
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    const GR_OBJECT d = displays[0];
    const GR_UINT32 enable[1] = {0};
    ASSERT_EQ(Extension(d, 26, enable), GR_RESULT_SUCCESS);
    ASSERT_EQ(Extension(displays[1], 26, enable), GR_RESULT_SUCCESS);
    static const uint8_t data[Gr::PrivateDisplay::GammaTableSize] = {};
    const uint32_t escapes = KmtEscapeCount();
    Messages().clear();
    EXPECT_EQ(Extension(d, 28), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(Extension(d, 34, GR_ENUM{GR_PRIVATE_DISPLAY_POWER_MODE_1}), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(Extension(d, 34, GR_ENUM{GR_PRIVATE_DISPLAY_POWER_MODE_0}), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(Extension(d, 34, GR_ENUM{0x300902}), GR_RESULT_ERROR_INVALID_VALUE);
    for (const auto& [kind, size] : {std::pair<GR_ENUM, GR_SIZE>{GR_PRIVATE_DISPLAY_SETTINGS_RECORD, 88},
                                     {GR_PRIVATE_DISPLAY_SETTINGS_GAMMA_TABLE, 12300},
                                     {GR_PRIVATE_DISPLAY_SETTINGS_COLOR_MATRIX, 48}}) {
        EXPECT_EQ(Extension(d, 29, kind, size, static_cast<const void*>(data)), GR_RESULT_ERROR_UNAVAILABLE) << kind;
    }
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(KmtEscapeCount(), escapes) << "the kernel driver is not asked";
    GR_UINT32 line = 0xFFFFFFFF;
    EXPECT_EQ(Extension(d, 32, &line), GR_RESULT_SUCCESS);

    EXPECT_EQ(Extension(displays[1], 28), GR_RESULT_SUCCESS);
    EXPECT_EQ(Extension(displays[1], 34, GR_ENUM{GR_PRIVATE_DISPLAY_POWER_MODE_1}), GR_RESULT_SUCCESS);
    uint8_t record[88] = {};
    EXPECT_EQ(Extension(displays[1], 29, GR_ENUM{GR_PRIVATE_DISPLAY_SETTINGS_RECORD}, GR_SIZE{88},
                        static_cast<const void*>(record)),
              GR_RESULT_SUCCESS);
    ASSERT_EQ(Extension(d, 27), GR_RESULT_SUCCESS);

    ASSERT_EQ(Platform()->DestroyPrivateScreen(numbers[0]), ::Platform::Success);
    numbers[0] = AddScreen(7);
    AnnounceChange();
    ListBoth(displays);
    ASSERT_EQ(Extension(d, 26, enable), GR_RESULT_SUCCESS);
    EXPECT_EQ(Extension(d, 28), GR_RESULT_SUCCESS);
    EXPECT_EQ(Extension(d, 34, GR_ENUM{GR_PRIVATE_DISPLAY_POWER_MODE_0}), GR_RESULT_SUCCESS);
    EXPECT_EQ(
        Extension(d, 29, GR_ENUM{GR_PRIVATE_DISPLAY_SETTINGS_RECORD}, GR_SIZE{88}, static_cast<const void*>(record)),
        GR_RESULT_SUCCESS);
}

// A display whose screen goes is removed at once; when the platform
// announces the change the application hears of the displays that changed
// through its callback, and a removed display refuses every use (message
// 501) until the displays are listed again; a display whose screen stayed
// is untouched.
TEST_P(PrivateDisplayTest, AReplacedScreenRemovesItsDisplayUntilTheNextListing) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    GR_PRIVATE_DISPLAY_EVENT_INFO event{0x300401, &RecordChange, 0x1234};
    EXPECT_EQ(Extension(device, 25, static_cast<const GR_PRIVATE_DISPLAY_EVENT_INFO*>(&event)),
              GR_RESULT_ERROR_INVALID_VALUE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 500u);
    EXPECT_EQ(Messages()[0].text,
              "Invalid private display event type 0x300401 is specified in grRegisterPrivateDisplayEvent.");
    EXPECT_EQ(Extension(device, 25, static_cast<const GR_PRIVATE_DISPLAY_EVENT_INFO*>(nullptr)),
              GR_RESULT_ERROR_INVALID_POINTER);
    event.eventType = GR_PRIVATE_DISPLAY_EVENT_CHANGED;
    ASSERT_EQ(Extension(device, 25, static_cast<const GR_PRIVATE_DISPLAY_EVENT_INFO*>(&event)), GR_RESULT_SUCCESS);

    // A change that changes nothing calls nobody.
    AnnounceChange();
    EXPECT_TRUE(g_changes.empty());

    // The platform device announces the screen's going itself: the display
    // is refused from then on, and the application hears of it.
    ASSERT_EQ(Platform()->DestroyPrivateScreen(numbers[0]), ::Platform::Success);
    ASSERT_EQ(g_changes.size(), 1u);
    EXPECT_EQ(g_changes[0].device, device);
    EXPECT_EQ(g_changes[0].displays, std::vector<GR_OBJECT>{displays[0]});
    EXPECT_EQ(g_changes[0].userData, 0x1234u);
    EXPECT_EQ(g_changes[0].listedCount, 1u) << "the callback may list the displays: the GPU's lock is let go";
    // A successor in the emptied slot changes no display that had a screen:
    // nobody is called, and the display stays removed.
    numbers[0] = AddScreen(7);
    EXPECT_EQ(g_changes.size(), 1u);
    Messages().clear();
    EXPECT_EQ(DelayAfterVsync(timer, displays[0], 100), GR_RESULT_PRIVATE_DISPLAY_REMOVED);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 501u);
    EXPECT_EQ(Messages()[0].object, displays[0]);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Private Display 0x%016llX has been removed and cannot be used in grQueueDelayAfterVsync.",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(displays[0])));
    EXPECT_EQ(Messages()[0].text, expected);
    GR_SIZE size = 0;
    EXPECT_EQ(Core(displays[0], 20, GR_ENUM{0x306900}, &size, static_cast<void*>(nullptr)),
              GR_RESULT_PRIVATE_DISPLAY_REMOVED);
    // The other display kept its screen and is usable.
    EXPECT_EQ(DelayAfterVsync(timer, displays[1], 100), GR_RESULT_ERROR_UNAVAILABLE);

    GR_OBJECT again[6] = {};
    ListBoth(again);
    EXPECT_EQ(again[0], displays[0]) << "the display object stays; only its screen changed";
    EXPECT_EQ(ScreenOf(again[0]), Platform()->GetPrivateScreen(0));
    EXPECT_EQ(DelayAfterVsync(timer, displays[0], 100), GR_RESULT_ERROR_UNAVAILABLE) << "listed: usable again";

    // A screen that goes without a successor removes its display too, and
    // the listing no longer names it.
    ASSERT_EQ(Platform()->DestroyPrivateScreen(numbers[1]), ::Platform::Success);
    ASSERT_EQ(g_changes.size(), 2u);
    EXPECT_EQ(g_changes[1].displays, std::vector<GR_OBJECT>{displays[1]});
    GR_UINT32 n = 6;
    GR_OBJECT last[6] = {};
    ASSERT_EQ(List(&n, last), GR_RESULT_SUCCESS);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(last[0], displays[0]);
    EXPECT_EQ(last[1], nullptr);
    EXPECT_EQ(DelayAfterVsync(timer, displays[1], 100), GR_RESULT_PRIVATE_DISPLAY_REMOVED);
}

// A screen removed and made for the device while the GPU's lock is held (as
// emulated displays are made and removed) announces the change on the thread
// that holds the lock: the change is looked at once that thread lets the
// lock go, the application's callback runs with the lock free (it lists the
// displays), and both announcements fold into one change. A lock that waited
// for itself here would hang the worker: the bounded wait ends the run.
TEST_P(PrivateDisplayTest, ScreensChangedUnderTheGpuLockAreLookedAtOnceItIsLetGo) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    const GR_PRIVATE_DISPLAY_EVENT_INFO event{GR_PRIVATE_DISPLAY_EVENT_CHANGED, &RecordChange, 0x77};
    ASSERT_EQ(Extension(device, 25, &event), GR_RESULT_SUCCESS);
    Gr::GpuLock* lock = Gr::PhysicalGpu::FromHandle(gpus[0])->lock;
    ASSERT_NE(lock, nullptr);

    std::atomic<bool> finished{false};
    size_t changesUnderLock = 99;
    bool heldDuringChange = true;
    std::thread worker([&] {
        {
            std::lock_guard guard(*lock);
            EXPECT_EQ(Platform()->DestroyPrivateScreen(numbers[0]), ::Platform::Success);
            numbers[0] = AddScreen(7);
            changesUnderLock = g_changes.size();
            heldDuringChange = lock->HeldByThisThread();
        }
        finished = true;
    });
    if (!valtor::test::WaitFor(5000, [&] { return finished.load(); })) {
        // The worker and every later use of the lock would wait for ever.
        std::fprintf(stderr, "a screen change under the GPU's lock never came back\n");
        std::_Exit(1);
    }
    worker.join();
    EXPECT_EQ(changesUnderLock, 0u) << "nobody is called while the lock is held";
    EXPECT_TRUE(heldDuringChange);
    EXPECT_FALSE(lock->HeldByThisThread());
    ASSERT_EQ(g_changes.size(), 1u);
    EXPECT_EQ(g_changes[0].displays, std::vector<GR_OBJECT>{displays[0]});
    EXPECT_EQ(g_changes[0].userData, 0x77u);
    EXPECT_EQ(g_changes[0].listedCount, 2u) << "the callback listed the displays with the lock free";
    GR_OBJECT again[6] = {};
    ListBoth(again);
    EXPECT_EQ(ScreenOf(again[0]), Platform()->GetPrivateScreen(0)) << "the new screen is attached";
}

// Without the extension the device has no displays to list or watch.
TEST_P(PrivateDisplayTest, WithoutTheExtensionThereAreNoDisplays) {
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    device = nullptr;
    ASSERT_EQ(MakeDeviceWith({}), GR_RESULT_SUCCESS);
    GR_UINT32 n = 6;
    GR_OBJECT displays[6] = {};
    EXPECT_EQ(List(&n, displays), GR_RESULT_ERROR_INVALID_EXTENSION);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 205u);
    EXPECT_EQ(Messages()[0].text,
              "grGetPrivateDisplays is unavailable when extension \"GR_EXT_PRIVATE_DISPLAY\" isn't enabled at device "
              "creation.");
    const GR_PRIVATE_DISPLAY_EVENT_INFO event{GR_PRIVATE_DISPLAY_EVENT_CHANGED, &RecordChange, 0};
    EXPECT_EQ(Extension(device, 25, &event), GR_RESULT_ERROR_INVALID_EXTENSION);
    EXPECT_EQ(Platform()->ScreenCallbacks().displayChanged, nullptr) << "no callbacks without the extension";
    Gr::ObjectAs<Gr::Device>(device)->OnDisplayChange();
    EXPECT_TRUE(g_changes.empty());
}

// The blue-first 8-bit format the displays list (display code 21).
const GR_UINT32 kScreenFormat = Gr::MakeFormat(9, Gr::NumericFormat::Unorm);

// An image a display scans out is of the display's size, in the caller's
// format, tied to the display's screen below every layer and bound at
// offset 0 to memory of its own; the application frees both.
TEST_P(PrivateDisplayTest, ADisplaysImageIsItsScreensWithMemoryOfItsOwn) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    const Gr::PrivateDisplayImageCreateInfo info{displays[0], kScreenFormat, 0x4, 0, 0};
    GR_OBJECT image = nullptr;
    GR_GPU_MEMORY memory = nullptr;
    ASSERT_EQ(Extension(device, 30, &info, &image, &memory), GR_RESULT_SUCCESS);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(memory, nullptr);

    const Platform::Image* base = Gr::ObjectAs<Gr::Image>(image)->PlatformObject()->BaseImage();
    EXPECT_EQ(base->CreateInfo().width, ScreenWidth);
    EXPECT_EQ(base->CreateInfo().height, ScreenHeight);
    EXPECT_EQ(base->CreateInfo().swizzledFormat.format, 32u);
    EXPECT_TRUE(base->CreateInfo().presentable);
    EXPECT_EQ(base->Screen(), Platform()->GetPrivateScreen(0)) << "the screen below every layer";
    const Platform::GpuMemory* bound = Gr::ObjectAs<Gr::GpuMemory>(memory)->LayeredMemory()->BaseGpuMemory();
    EXPECT_EQ(base->BoundMemory(), bound);
    EXPECT_EQ(base->BoundOffset(), 0u);
    EXPECT_GE(bound->Size(), base->Size());
    const Gr::Image* api = Gr::ObjectAs<Gr::Image>(image);
    EXPECT_EQ(api->Binding().memory, Gr::ObjectAs<Gr::GpuMemory>(memory));
    EXPECT_EQ(api->Binding().offset, 0u);
    // Through the layers the application's objects are each layer's own.
    EXPECT_EQ(dynamic_cast<const Layers::ImageDecorator*>(api->PlatformObject()) != nullptr, GetParam());
    EXPECT_EQ(dynamic_cast<const Layers::GpuMemoryDecorator*>(Gr::ObjectAs<Gr::GpuMemory>(memory)->LayeredMemory()) !=
                  nullptr,
              GetParam());

    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// The entry's checks in their order, then the platform's: a format the
// screen does not list, another kind of object as the display.
TEST_P(PrivateDisplayTest, ADisplaysImageIsRefusedByTheEntryAndByTheScreen) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    using Info = Gr::PrivateDisplayImageCreateInfo;
    const GR_UINT32 r16 = Gr::MakeFormat(13, Gr::NumericFormat::Unorm);
    struct Case {
        const char* what;
        Info info;
        bool noInfo;
        bool noImage;
        GR_RESULT expected;
    };
    const Case cases[] = {
        {"no info", {}, true, false, GR_RESULT_ERROR_INVALID_POINTER},
        {"no display", {nullptr, kScreenFormat, 0, 0, 0}, false, false, GR_RESULT_ERROR_INVALID_HANDLE},
        {"no out pointer", {displays[0], kScreenFormat, 0, 0, 0}, false, true, GR_RESULT_ERROR_INVALID_POINTER},
        {"flags 16", {displays[0], kScreenFormat, 0, 16, 0}, false, false, GR_RESULT_ERROR_INVALID_FLAGS},
        {"flag bit 1", {displays[0], kScreenFormat, 0, 2, 0}, false, false, GR_RESULT_ERROR_INVALID_FLAGS},
        {"flag bit 2", {displays[0], kScreenFormat, 0, 4, 0}, false, false, GR_RESULT_ERROR_INVALID_FLAGS},
        {"usage 16", {displays[0], kScreenFormat, 16, 0, 0}, false, false, GR_RESULT_ERROR_INVALID_FLAGS},
        {"malformed format", {displays[0], 0xFFFFFFFF, 0, 0, 0}, false, false, GR_RESULT_ERROR_INVALID_FORMAT},
        {"a format the screen lacks", {displays[0], r16, 0, 0, 0}, false, false, GR_RESULT_ERROR_INVALID_FORMAT},
        {"a queue as the display",
         {universal, kScreenFormat, 0, 0, 0},
         false,
         false,
         GR_RESULT_ERROR_INVALID_OBJECT_TYPE},
    };
    for (const Case& c : cases) {
        GR_OBJECT image = nullptr;
        GR_GPU_MEMORY memory = nullptr;
        EXPECT_EQ(Extension(device, 30, c.noInfo ? nullptr : &c.info, c.noImage ? nullptr : &image, &memory),
                  c.expected)
            << c.what;
        EXPECT_EQ(image, nullptr) << c.what;
        EXPECT_EQ(memory, nullptr) << c.what;
    }
    // The highest flags accepted (bits 0 and 3), with a colour target's
    // usage.
    const Info edge{displays[0], kScreenFormat, 7, 9, 0};
    GR_OBJECT image = nullptr;
    GR_GPU_MEMORY memory = nullptr;
    ASSERT_EQ(Extension(device, 30, &edge, &image, &memory), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
}

// A screen holds 16 images: the 17th is refused and explained, and ending
// one makes its room free again. A removed display makes none.
TEST_P(PrivateDisplayTest, AScreenHoldsSixteenImagesAndARemovedDisplayNone) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    const Gr::PrivateDisplayImageCreateInfo info{displays[1], kScreenFormat, 0, 0, 0};
    std::vector<std::pair<GR_OBJECT, GR_GPU_MEMORY>> made(16);
    for (auto& [image, memory] : made) {
        ASSERT_EQ(Extension(device, 30, &info, &image, &memory), GR_RESULT_SUCCESS);
    }
    Messages().clear();
    GR_OBJECT image = nullptr;
    GR_GPU_MEMORY memory = nullptr;
    EXPECT_EQ(Extension(device, 30, &info, &image, &memory), GR_RESULT_PRIVATE_DISPLAY_TOO_MANY_IMAGES);
    EXPECT_EQ(image, nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 506u);
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "Too many private display images are created/opened on private display %016llX, only 16 are "
                  "available.",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(displays[1])));
    EXPECT_EQ(Messages()[0].text, expected);

    EXPECT_EQ(Core(made[5].first, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(made[5].second, 9), GR_RESULT_SUCCESS);
    ASSERT_EQ(Extension(device, 30, &info, &made[5].first, &made[5].second), GR_RESULT_SUCCESS);
    for (auto& [i, m] : made) {
        EXPECT_EQ(Core(i, 19), GR_RESULT_SUCCESS);
        EXPECT_EQ(Core(m, 9), GR_RESULT_SUCCESS);
    }

    ASSERT_EQ(Platform()->DestroyPrivateScreen(numbers[1]), ::Platform::Success);
    Messages().clear();
    EXPECT_EQ(Extension(device, 30, &info, &image, &memory), GR_RESULT_PRIVATE_DISPLAY_REMOVED);
    EXPECT_EQ(image, nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 501u);
}

// A display presents its own images once enabled: the kernel driver's
// display gets the image's memory; an image of no display is refused and
// explained, as is a display not enabled; bad records are refused before
// the screen is asked, and a present that would signal a fence shows
// nothing.
TEST_P(PrivateDisplayTest, ADisplayPresentsItsOwnImages) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    const GR_OBJECT d = displays[0];
    const Gr::PrivateDisplayImageCreateInfo create{d, kScreenFormat, 0x4, 0, 0};
    GR_OBJECT image = nullptr;
    GR_GPU_MEMORY memory = nullptr;
    ASSERT_EQ(Extension(device, 30, &create, &image, &memory), GR_RESULT_SUCCESS);
    using Present = Gr::PrivateDisplayPresentInfo;
    const auto present = [&](const Present* info) { return Extension(d, 31, info); };

    const Present plain{image, nullptr, Gr::PrivateDisplayPresentMode, 0};
    Messages().clear();
    EXPECT_EQ(present(&plain), GR_RESULT_ERROR_UNAVAILABLE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 503u) << "the display was not enabled";

    const GR_UINT32 enable[1] = {0};
    ASSERT_EQ(Extension(d, 26, enable), GR_RESULT_SUCCESS);
    const uint32_t before = KmtEscapeCount();
    ASSERT_EQ(present(&plain), GR_RESULT_SUCCESS);
    ASSERT_EQ(KmtEscapeCount(), before + 1);
    KmtEscape sent{};
    ASSERT_TRUE(KmtGetEscape(before, &sent));
    EXPECT_EQ(sent.code, 0x3005C03u);
    const auto* bound =
        static_cast<const Wddm::GpuMemory*>(Gr::ObjectAs<Gr::GpuMemory>(memory)->LayeredMemory()->BaseGpuMemory());
    EXPECT_EQ(At<uint32_t>(sent.packet, 136), bound->FirstAllocation()) << "the image's own memory";

    // An image the display did not make.
    Gr::ImageCreateInfo other{0x1401, kScreenFormat, 64, 64, 1, 1, 1, 1, 0x1501, 0, 0};
    GR_OBJECT foreign = nullptr;
    ASSERT_EQ(Core(device, 35, &other, &foreign), GR_RESULT_SUCCESS);
    const Present wrongImage{foreign, nullptr, Gr::PrivateDisplayPresentMode, 0};
    Messages().clear();
    EXPECT_EQ(present(&wrongImage), GR_RESULT_ERROR_INVALID_IMAGE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 508u);
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "The image %016llX was not created (or opened) on private display and cannot be used in "
                  "grPrivateDisplayPresent.",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(foreign)));
    EXPECT_EQ(Messages()[0].text, expected);

    GR_FENCE fence = nullptr;
    const GR_FLAGS noFlags = 0;
    ASSERT_EQ(Core(device, 22, &noFlags, &fence), GR_RESULT_SUCCESS);
    struct Case {
        const char* what;
        Present info;
        GR_RESULT expected;
    };
    const Case cases[] = {
        {"no image", {nullptr, nullptr, Gr::PrivateDisplayPresentMode, 0}, GR_RESULT_ERROR_INVALID_HANDLE},
        {"unknown mode", {image, nullptr, 0x300502, 0}, GR_RESULT_ERROR_INVALID_VALUE},
        {"flags", {image, nullptr, Gr::PrivateDisplayPresentMode, 1}, GR_RESULT_ERROR_INVALID_FLAGS},
        {"fence mode without a fence",
         {image, nullptr, Gr::PrivateDisplayPresentModeFence, 0},
         GR_RESULT_ERROR_INVALID_HANDLE},
        {"a memory as the image",
         {memory, nullptr, Gr::PrivateDisplayPresentMode, 0},
         GR_RESULT_ERROR_INVALID_OBJECT_TYPE},
        {"fence mode", {image, fence, Gr::PrivateDisplayPresentModeFence, 0}, GR_RESULT_ERROR_UNAVAILABLE},
    };
    const uint32_t presented = KmtEscapeCount();
    for (const Case& c : cases) {
        EXPECT_EQ(present(&c.info), c.expected) << c.what;
    }
    EXPECT_EQ(present(nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(KmtEscapeCount(), presented) << "nothing reached the kernel driver";

    EXPECT_EQ(Core(fence, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(foreign, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(image, 19), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
    ASSERT_EQ(Extension(d, 27), GR_RESULT_SUCCESS);
}

// The properties: the size alone (the header and one word per format of
// the screen), one byte short (explained, the size written back, nothing
// else), then the record: the extent, the kind, no name, the format list
// right after the header as API format words and the name after it.
TEST_P(PrivateDisplayTest, ThePropertiesListTheScreensFormatsAsApiFormats) {
    GR_OBJECT displays[6] = {};
    ListBoth(displays);
    auto info = [&](GR_OBJECT d, GR_SIZE* size, void* data) { return Core(d, 20, GR_ENUM{0x306900}, size, data); };
    const uint32_t formats = Platform()->GetPrivateScreen(0)->FormatCount();
    ASSERT_GT(formats, 0u);
    GR_SIZE size = 0;
    ASSERT_EQ(info(displays[0], &size, nullptr), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 72u + 4 * formats);

    std::vector<uint8_t> record(size + 1, 0xCD);
    GR_SIZE given = size - 1;
    Messages().clear();
    EXPECT_EQ(info(displays[0], &given, record.data()), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    EXPECT_EQ(given, size) << "the size needed is written back";
    EXPECT_EQ(record[0], 0xCD);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 51u);

    given = size;
    ASSERT_EQ(info(displays[0], &given, record.data()), GR_RESULT_SUCCESS);
    EXPECT_EQ(given, size);
    EXPECT_EQ(record[size], 0xCD) << "nothing past the record";
    EXPECT_EQ(At<uint64_t>(record.data(), 16), (uint64_t{ScreenHeight} << 32) | ScreenWidth);
    EXPECT_EQ(At<uint32_t>(record.data(), 24), 0x300C01u);
    EXPECT_EQ(At<uint64_t>(record.data(), 32), 0u) << "the screen has no name";
    EXPECT_EQ(At<const uint8_t*>(record.data(), 40), record.data() + 72);
    EXPECT_EQ(At<const uint8_t*>(record.data(), 48), record.data() + 72 + 4 * formats);
    bool listsImageFormat = false;
    for (uint32_t i = 0; i < formats; ++i) {
        const GR_UINT32 word = At<uint32_t>(record.data(), 72 + 4 * i);
        listsImageFormat = listsImageFormat || word == kScreenFormat;
        const Platform::SwizzledFormat back = Gr::ConvertFormat(word);
        Platform::PrivateScreenClientProperties listed{};
        std::vector<Platform::SwizzledFormat> all(formats);
        listed.formats = all.data();
        uint64_t count = formats;
        ASSERT_EQ(Platform()->GetPrivateScreen(0)->GetProperties(&count, nullptr, &listed), ::Platform::Success);
        EXPECT_EQ(back.format, all[i].format) << i;
        EXPECT_EQ(std::memcmp(back.swizzle, all[i].swizzle, sizeof back.swizzle), 0) << i;
    }
    EXPECT_TRUE(listsImageFormat) << "the format the display's images are made in";
}

INSTANTIATE_TEST_SUITE_P(Layers, PrivateDisplayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
