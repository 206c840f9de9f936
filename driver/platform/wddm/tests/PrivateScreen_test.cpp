// Private screens of the Windows layer over the simulated kernel driver's
// private displays: each operation is one private-display escape, whose
// reply status the screen maps; a display that is gone removes the screen.
#include "DeviceFixture.h"
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "wddm/Adapter.h"
#include "core/MetroHash64.h"
#include "wddm/PrivateScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace wddmtest;
using ::Platform::Result;

// The pair of formats differs only in the order of red and blue. Display 7 scans out the first and
// lacks the second, which the refusal test depends on.
constexpr ::Platform::SwizzledFormat kBgra8{
    32, {::Platform::SwizzleZ, ::Platform::SwizzleY, ::Platform::SwizzleX, ::Platform::SwizzleW}};
constexpr ::Platform::SwizzledFormat kRgba8{
    32, {::Platform::SwizzleX, ::Platform::SwizzleY, ::Platform::SwizzleZ, ::Platform::SwizzleW}};

// Opens a device with two simulated private displays: 7 works and lists its format codes, 9
// answers that it is gone. Tests drive a screen, then compare its own view with the display state
// and the last escape the simulated kernel driver recorded. The fixture owns the screens and
// images that its helpers make.
class PrivateScreenTest : public RealDeviceTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Open({R"({"interface": "gpuva", "gpus": [{"familyId": 141, "revisionId": 1}], "privateDisplays": [
                            {"id": 7, "formats": [21, 22, 35, 41, 33]}, {"id": 9, "removed": true}]})"}),
                  ::Platform::Success);
        device = Dev(0);
        ASSERT_EQ(device->CommitSettingsAndInit(), ::Platform::Success);
        ::Platform::DeviceFinalizeInfo finalize{};
        finalize.requestedEngines[::Platform::EngineTypeUniversal] = 1;
        // Finalize receives the callbacks here, so a derived fixture has to fill them in before
        // this SetUp runs.
        finalize.screenCallbacks = screenCallbacks;
        ASSERT_EQ(device->Finalize(finalize), ::Platform::Success);
    }
    void TearDown() override {
        // Screens go first, while the device and the images attached to them still exist.
        screens.clear();
        for (auto& [image, memory] : images) {
            // The image is bound to its memory and so is deleted before it. The memory object was
            // built in aligned_alloc storage, which is why it is destroyed and freed in two steps.
            delete image;
            memory->Destroy();
            std::free(static_cast<void*>(memory));
        }
        // Comes last, because it takes down the device that everything above was made from.
        RealDeviceTest::TearDown();
    }
    // What the device is finalized with (a derived fixture sets it first).
    ::Platform::PrivateScreenCallbacks screenCallbacks{};

    // Makes a screen without going through the device's own list of screens. The fixture keeps
    // ownership and the returned pointer is valid until TearDown.
    Wddm::PrivateScreen* Screen(uint32_t displayId) {
        ::Platform::PrivateScreenCreateInfo info{};
        info.screenId = displayId;
        info.properties.formatCapacity = ::Platform::PrivateScreen::FormatTableSize;
        // Each screen writes its formats into its own row. There are four rows, so a test can make
        // at most four screens this way.
        info.properties.formats = formats[screens.size()];
        screens.push_back(std::make_unique<Wddm::PrivateScreen>(device, info, displayId));
        return screens.back().get();
    }
    // An image of the screen with memory bound.
    const ::Platform::Image& Image(Wddm::PrivateScreen* screen, ::Platform::SwizzledFormat format) {
        auto* placed = new PlacedImage(device, 0, 64, 32, 1, format);
        EXPECT_EQ(placed->image->Init(), ::Platform::Success);
        ::Platform::GpuMemoryCreateInfo ci{};
        // Rounds up to whole 64 KiB: an image of 8192 bytes gets 65536.
        ci.size = (placed->image->Size() + 0xFFFF) & ~uint64_t(0xFFFF);
        ci.heapCount = 1;
        Result r = ::Platform::Success;
        // The storage must be as large as the device says for this record, rounded up to the
        // 64-byte multiple aligned_alloc needs.
        void* placement = std::aligned_alloc(64, (device->GetGpuMemorySize(ci, &r) + 63) / 64 * 64);
        ::Platform::GpuMemory* memory = nullptr;
        EXPECT_EQ(device->CreateGpuMemory(ci, placement, &memory), ::Platform::Success);
        // Memory is bound before the image is attached to the screen, so a present has an
        // allocation to name.
        EXPECT_EQ(placed->image->BindGpuMemory(memory, 0), ::Platform::Success);
        EXPECT_EQ(placed->image->AttachToPrivateScreen(screen), ::Platform::Success);
        // Passes both to the fixture; the reference returned to the test stays valid until
        // TearDown.
        images.emplace_back(placed, memory);
        return *placed->image;
    }
    // What the simulated kernel driver holds for a display, as opposed to what the screen object
    // remembers.
    KmtPrivateDisplay State(uint32_t id) const {
        KmtPrivateDisplay state{};
        EXPECT_TRUE(KmtGetPrivateDisplay(real->GetAdapter(0)->AdapterHandle(), id, &state));
        return state;
    }
    // The newest recorded escape. At least one must have been sent, as the index is the count less
    // one.
    static KmtEscape Last() {
        KmtEscape e{};
        EXPECT_TRUE(KmtGetEscape(KmtEscapeCount() - 1, &e));
        return e;
    }

    Wddm::Device* device = nullptr;
    ::Platform::SwizzledFormat formats[4][::Platform::PrivateScreen::FormatTableSize] = {};
    std::vector<std::unique_ptr<Wddm::PrivateScreen>> screens;
    std::vector<std::pair<PlacedImage*, ::Platform::GpuMemory*>> images;
};

// The display's codes become table formats (32 blue first brings its sRGB
// twin); codes the table lacks and the skipped ones add nothing.
TEST_F(PrivateScreenTest, TheDisplaysFormatCodesBecomeItsFormats) {
    Wddm::PrivateScreen* screen = Screen(7);
    // The argument is the number of codes to read, here all five that the display lists.
    ASSERT_EQ(screen->ReadDisplayFormats(5), ::Platform::Success);
    // Five codes give three formats: 21 gives two, 35 gives one, and 22, 41 and 33 add none.
    EXPECT_EQ(screen->FormatCount(), 3u) << "32 and 38 blue first from 21, 42 blue first from 35";
    EXPECT_EQ(formats[0][0].format, 32u);
    EXPECT_EQ(formats[0][1].format, 38u);
    EXPECT_EQ(formats[0][2].format, 42u);
    const KmtEscape sent = Last();
    EXPECT_EQ(sent.code, 0x3005903u);
    EXPECT_EQ(At<uint32_t>(sent.packet, 12), 3u) << "revision 3";
    EXPECT_FALSE(sent.hardwareAccess);
}

TEST_F(PrivateScreenTest, EnabledScreensPresentBlankAndAreDisabled) {
    Wddm::PrivateScreen* screen = Screen(7);
    const ::Platform::Image& image = Image(screen, kBgra8);
    // The rate is a fraction: 120000 / 1001 is 119.88011988 Hz, which the display keeps in
    // millionths, cut off at 119880119.
    const Wddm::PrivateScreenEnableInfo enable{1, true, 120000, 1001};
    ASSERT_EQ(screen->Enable(&enable), ::Platform::Success);
    EXPECT_EQ(screen->Token(), 0x7000000000000007ull);
    EXPECT_EQ(State(7).refreshMicroHz, 119880119u);
    // Remembered so that the refused second enable can be shown to have sent nothing.
    const uint32_t escapes = KmtEscapeCount();
    EXPECT_EQ(screen->Enable(&enable), ::Platform::ErrorScreenAlreadyEnabled);
    EXPECT_EQ(KmtEscapeCount(), escapes) << "refused without asking the kernel driver";

    // The first word travels with the present in the escape; the second is filled in by the call
    // and read back below.
    Wddm::PrivateScreenPresentRecord record{0xABCD, 0};
    Wddm::PrivateScreenPresentInfo present{&image, 1, &record};
    ASSERT_EQ(screen->Present(&present), ::Platform::Success);
    KmtEscape sent = Last();
    // Two bits are set: bit 0 comes from the present's own flags, bit 1 says that a format code
    // follows.
    EXPECT_EQ(At<uint32_t>(sent.packet, 148), 3u) << "the present's flag and a new format";
    EXPECT_EQ(At<uint32_t>(sent.packet, 152), 21u);
    EXPECT_EQ(At<uint64_t>(sent.packet, 140), 0xABCDu);
    EXPECT_EQ(At<uint64_t>(sent.packet, 156), screen->Token());
    EXPECT_EQ(record.flags, 4u);
    EXPECT_EQ(screen->LastDisplayFormat(), 21u);
    // The record is optional, so the second present runs without one.
    present.record = nullptr;
    ASSERT_EQ(screen->Present(&present), ::Platform::Success);
    sent = Last();
    // The format did not change, so bit 1 is clear and the code beside it is zero.
    EXPECT_EQ(At<uint32_t>(sent.packet, 148), 1u) << "the same format is not sent again";
    EXPECT_EQ(At<uint32_t>(sent.packet, 152), 0u);
    KmtPrivateDisplay state = State(7);
    EXPECT_EQ(state.presents, 2u);
    EXPECT_EQ(state.format, 21u);
    // A present leaves its allocation on display; the state query and the blanking below refer to
    // it.
    EXPECT_NE(state.allocation, 0u);

    Wddm::PrivateScreenState read{};
    ASSERT_EQ(screen->QueryState(&read), ::Platform::Success);
    EXPECT_EQ(At<uint32_t>(read.words, 0), 1u) << "enabled";
    EXPECT_EQ(At<uint32_t>(read.words, 4), 2u) << "two presents";
    // The screen reports the same allocation that the display itself shows.
    EXPECT_EQ(read.tail, state.allocation);
    uint32_t line = 0;
    ASSERT_EQ(screen->GetScanLine(&line), ::Platform::Success);
    // Either a line of the 1080 visible ones or UINT32_MAX, so callers must not take every value
    // for a position.
    EXPECT_TRUE(line < 1080 || line == UINT32_MAX) << line;
    ASSERT_EQ(screen->SetPowerMode(3), ::Platform::Success);
    EXPECT_EQ(State(7).powerMode, 3u);
    ::Platform::PrivateScreenSettings settings{};
    auto* bytes = reinterpret_cast<uint8_t*>(&settings);
    bytes[32] = 1;
    // Three little-endian words: 0x76 at byte 76, 0x80 at byte 80 and 3 at byte 84. Writing raw
    // bytes pins the layout of the settings, not just the names of their fields.
    std::memcpy(bytes + 76, "\x76\0\0\0\x80\0\0\0\x03\0\0\0", 12);
    ASSERT_EQ(screen->SetSettings(settings), ::Platform::Success);
    EXPECT_EQ(At<uint32_t>(Last().packet, 172), 2u) << "byte 32 is bit 1";
    EXPECT_EQ(At<uint32_t>(Last().packet, 300), 0x80u) << "the words at 76 and 80 change places";
    EXPECT_EQ(At<uint32_t>(Last().packet, 304), 0x76u);
    // The source word is 3, and only its lowest bit is taken over, which gives 1.
    EXPECT_EQ(At<uint32_t>(Last().packet, 328), 1u) << "bit 0 of the word at 84";
    ::Platform::PrivateScreenSettings kept{};
    ASSERT_EQ(screen->GetSettings(&kept), ::Platform::Success);
    EXPECT_EQ(std::memcmp(&kept, &settings, sizeof kept), 0) << "the core keeps what the kernel driver took";
    // The 64-bit value is checked twice, in the packet that was sent and in the state the display
    // kept.
    ASSERT_EQ(screen->SetEventAfterVsync(0x5A5A0000F00Dull, 2, 1), ::Platform::Success);
    EXPECT_EQ(At<uint64_t>(Last().packet, 136), 0x5A5A0000F00Dull);
    EXPECT_EQ(State(7).eventValue, 0x5A5A0000F00Dull);
    ASSERT_EQ(screen->Blank(), ::Platform::Success);
    // Blanking takes the allocation off the display but leaves the screen enabled, so Disable can
    // still follow.
    EXPECT_EQ(State(7).allocation, 0u);
    EXPECT_EQ(screen->SetGammaRamp(&line), ::Platform::ErrorUnavailable) << "no escape serves it";

    ASSERT_EQ(screen->Disable(), ::Platform::Success);
    // Compared with the literal value, because the screen has already forgotten its token by now.
    EXPECT_EQ(At<uint64_t>(Last().packet, 136), 0x7000000000000007ull) << "the token goes back";
    EXPECT_EQ(screen->Token(), 0u);
    // With the format forgotten too, the first present after another enable has to send its code
    // again.
    EXPECT_EQ(screen->LastDisplayFormat(), 0u);
    EXPECT_EQ(State(7).enabled, 0u);
    // The image is still valid; the screen's state alone causes the refusal.
    EXPECT_EQ(screen->Present(&present), ::Platform::ErrorScreenNotEnabled);
}

// Without a refresh rate the enable brings the display's property record.
TEST_F(PrivateScreenTest, AnEnableWithoutARateBringsTheProperties) {
    Wddm::PrivateScreen* screen = Screen(7);
    const Wddm::PrivateScreenEnableInfo enable{0, false, 0, 0};
    ASSERT_EQ(screen->Enable(&enable), ::Platform::Success);
    // This enable brings no token, unlike the one with a rate above.
    EXPECT_EQ(screen->Token(), 0u);
    // The record starts with the display's id, and its next word is the width.
    EXPECT_EQ(At<uint32_t>(screen->EnabledProperties(), 0), 7u);
    EXPECT_EQ(At<uint32_t>(screen->EnabledProperties(), 4), 1920u);
    EXPECT_EQ(At<uint32_t>(Last().packet, 140), 0u);
}

// A colour matrix goes as fixed-point pairs, truncated toward zero.
TEST_F(PrivateScreenTest, ColourMatricesAreSentAsFixedPointPairs) {
    Wddm::PrivateScreen* screen = Screen(7);
    const Wddm::PrivateScreenEnableInfo enable{0, true, 60, 1};
    ASSERT_EQ(screen->Enable(&enable), ::Platform::Success);
    Wddm::PrivateScreenColorMatrix matrix{};
    matrix.m[0][0] = 1.5f;
    matrix.m[0][1] = -0.000004f;
    matrix.m[1][1] = -0.25f;
    matrix.m[2][3] = 0.125f;
    ASSERT_EQ(screen->SetColorParameters(&matrix), ::Platform::Success);
    const KmtEscape sent = Last();
    EXPECT_EQ(sent.code, 0x3006E03u);
    // Each entry is a numerator over 100000: 1.5 goes as 150000 and 100000.
    EXPECT_EQ(At<int32_t>(sent.packet, 136), 150000);
    EXPECT_EQ(At<int32_t>(sent.packet, 140), 100000);
    // -0.000004 times 100000 is -0.4, which becomes 0.
    EXPECT_EQ(At<int32_t>(sent.packet, 144), 0);
    // The first three columns are sent row by row, eight bytes an entry, so m[1][1] is entry 1 * 3
    // + 1 = 4.
    EXPECT_EQ(At<int32_t>(sent.packet, 136 + 8 * 4), -25000);
    // The fourth column follows the nine entries, at 136 + 9 * 8 = 208, with one pair a row.
    // m[2][3] is its third pair: 0.125 * 100000 = 12500.
    EXPECT_EQ(At<int32_t>(sent.packet, 208 + 8 * 2), 12500);
    EXPECT_EQ(screen->SetColorParameters(nullptr), ::Platform::ErrorInvalidPointer);
}

// A format the display does not scan out is refused by the kernel driver
// (-80) and is not remembered.
TEST_F(PrivateScreenTest, APresentInAFormatTheDisplayLacksIsRefused) {
    Wddm::PrivateScreen* screen = Screen(7);
    const ::Platform::Image& image = Image(screen, kRgba8);
    const Wddm::PrivateScreenEnableInfo enable{0, true, 60, 1};
    ASSERT_EQ(screen->Enable(&enable), ::Platform::Success);
    const Wddm::PrivateScreenPresentInfo present{&image, 0, nullptr};
    // The screen is enabled and the image is bound and attached, so the format is the only ground
    // for refusal.
    EXPECT_EQ(screen->Present(&present), -80);
    // Were the refused format remembered, the next present in it would leave out the code the
    // display never accepted.
    EXPECT_EQ(screen->LastDisplayFormat(), 0u);
    EXPECT_EQ(State(7).presents, 0u);
}

// A display that answers "gone" removes the screen for good: every guarded
// operation then answers -71 without an escape.
TEST_F(PrivateScreenTest, ADisplayThatIsGoneRemovesTheScreen) {
    Wddm::PrivateScreen* screen = Screen(9);
    // Nothing has been sent to the display yet, so the screen does not know that it is gone and
    // answers only that it is not enabled.
    EXPECT_EQ(screen->Blank(), ::Platform::ErrorScreenNotEnabled);
    const Wddm::PrivateScreenEnableInfo enable{0, true, 60, 1};
    // This first escape brings back the status for a gone display, and from here on the screen
    // counts as removed.
    EXPECT_EQ(screen->Enable(&enable), ::Platform::ErrorScreenRemoved);
    EXPECT_TRUE(screen->IsRemoved());
    const uint32_t escapes = KmtEscapeCount();
    EXPECT_EQ(screen->Enable(&enable), ::Platform::ErrorScreenRemoved);
    EXPECT_EQ(screen->SetPowerMode(1), ::Platform::ErrorScreenRemoved);
    uint32_t line = 0;
    EXPECT_EQ(screen->GetScanLine(&line), ::Platform::ErrorScreenRemoved);
    // The three calls above were answered from the screen's own state.
    EXPECT_EQ(KmtEscapeCount(), escapes);
}

TEST(PrivateScreenStatus, ReplyStatusesMapToResults) {
    const struct {
        uint32_t status;
        Result result;
    } cases[] = {{0, 0}, {1, -71}, {2, 9}, {3, -81}, {4, -80}, {5, -82}, {6, -83}, {7, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Wddm::PrivateScreen::MapReplyStatus(c.status), c.result) << c.status;
    }
}

// The device numbers its private screens counting down, hashes each one's
// id from its descriptor and number, gives each the six formats, and takes
// no seventh; a destroyed screen's slot is taken again.
// The screens as the device reports them: each at its slot, the slots a
// destruction emptied null, the count the number of screens.
TEST_F(PrivateScreenTest, EnumerationGivesEachScreenAtItsSlot) {
    Wddm::PrivateScreenDescription description{};
    description.displayId = 7;
    uint32_t numbers[3] = {};
    for (uint32_t& number : numbers) {
        ASSERT_EQ(device->CreatePrivateScreen(description, &number), ::Platform::Success);
    }
    // Removes the middle one of three, which leaves a gap between two used slots.
    ASSERT_EQ(device->DestroyPrivateScreen(numbers[1]), ::Platform::Success);
    ::Platform::IPrivateScreen* screens[::Platform::MaxPrivateScreens];
    // Filled with ones, so an entry the call skipped would not pass for null.
    std::memset(screens, 0xFF, sizeof screens);
    uint32_t count = 99;
    ASSERT_EQ(device->EnumeratePrivateScreens(&count, screens), ::Platform::Success);
    // The count gives the screens and not the last used slot: it is 2 although slot 2 is occupied.
    // A caller has to go through the whole array and skip nulls.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(screens[0], device->GetPrivateScreen(0));
    EXPECT_NE(screens[0], nullptr);
    EXPECT_EQ(screens[1], nullptr);
    EXPECT_EQ(screens[2], device->GetPrivateScreen(2));
    EXPECT_NE(screens[2], nullptr);
    // Unused slots are written as null up to the array's full length, so the caller's array needs
    // MaxPrivateScreens entries.
    for (uint32_t i = 3; i < ::Platform::MaxPrivateScreens; ++i) {
        EXPECT_EQ(screens[i], nullptr) << i;
    }
    count = 0;
    // Without an array only the count is returned, while a missing count is an error.
    EXPECT_EQ(device->EnumeratePrivateScreens(&count, nullptr), ::Platform::Success);
    EXPECT_EQ(count, 2u) << "the count alone";
    EXPECT_EQ(device->EnumeratePrivateScreens(nullptr, screens), ::Platform::ErrorInvalidPointer);
}

TEST_F(PrivateScreenTest, TheDeviceKeepsSixPrivateScreens) {
    Wddm::PrivateScreenDescription description{};
    description.displayId = 7;
    // Only this many descriptor bytes count, and they also go into the hash checked below.
    description.descriptorLength = 4;
    std::memcpy(description.descriptor, "EDID", 4);
    uint32_t numbers[6] = {};
    for (uint32_t& number : numbers) {
        ASSERT_EQ(device->CreatePrivateScreen(description, &number), ::Platform::Success);
    }
    // Numbers start at the largest 32-bit value and go down by one, so the sixth screen has
    // 0xFFFFFFFA.
    EXPECT_EQ(numbers[0], 0xFFFFFFFFu);
    EXPECT_EQ(numbers[5], 0xFFFFFFFAu);
    uint32_t seventh = 0;
    EXPECT_EQ(device->CreatePrivateScreen(description, &seventh), -75);
    const Wddm::PrivateScreen* first = device->GetPrivateScreen(0);
    ASSERT_NE(first, nullptr);
    uint8_t hashed[8];
    std::memcpy(hashed, "EDID", 4);
    // The hashed input is the descriptor's four bytes followed directly by the four bytes of the
    // number, eight in all. Screens with equal descriptors therefore still get different ids.
    std::memcpy(hashed + 4, &numbers[0], 4);
    EXPECT_EQ(first->Description().id, ::Platform::MetroHash64::Hash64(hashed, 8));
    EXPECT_EQ(first->Description().numberCopy, numbers[0]);
    EXPECT_EQ(first->Description().kind, 2u);
    EXPECT_NE(first->Description().id, device->GetPrivateScreen(1)->Description().id) << "the number is hashed too";
    EXPECT_EQ(first->FormatCount(), 6u);
    EXPECT_EQ(first->DisplayId(), 7u);

    // No screen has this number, so the call fails and the six screens stay.
    EXPECT_EQ(device->DestroyPrivateScreen(12345), ::Platform::ErrorUnavailable);
    ASSERT_EQ(device->DestroyPrivateScreen(numbers[2]), ::Platform::Success);
    EXPECT_EQ(device->GetPrivateScreen(2), nullptr);
    EXPECT_EQ(device->PrivateScreenCount(), 5u);
    uint32_t again = 0;
    ASSERT_EQ(device->CreatePrivateScreen(description, &again), ::Platform::Success);
    // The next number down after 0xFFFFFFFA: the refused seventh creation used none up, and the
    // destroyed screen's number is not given out again.
    EXPECT_EQ(again, 0xFFFFFFF9u);
    ASSERT_NE(device->GetPrivateScreen(2), nullptr);
    EXPECT_EQ(device->GetPrivateScreen(2)->Number(), again) << "the emptied slot";
    // An enabled screen is disabled at the kernel driver as it goes.
    Wddm::PrivateScreen* enabled = device->GetPrivateScreen(2);
    const Wddm::PrivateScreenEnableInfo enable{0, true, 60, 1};
    ASSERT_EQ(enabled->Enable(&enable), ::Platform::Success);
    ASSERT_EQ(device->DestroyPrivateScreen(again), ::Platform::Success);
    // Read from the display, as the screen object no longer exists.
    EXPECT_EQ(State(7).enabled, 0u);
}

// A client that hears of every change of the device's screens: how often,
// and how many screens the device reports each time.
class AnnouncedPrivateScreenTest : public PrivateScreenTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, which hands the callbacks to Finalize. The test object is the
        // user data, since the lambda below captures nothing.
        screenCallbacks.userData = this;
        screenCallbacks.displayChanged = [](void* userData) {
            auto* test = static_cast<AnnouncedPrivateScreenTest*>(userData);
            uint32_t count = 0;
            // Calls back into the device from within the announcement, so the list of screens must
            // already be consistent when the callback runs.
            EXPECT_EQ(test->device->EnumeratePrivateScreens(&count, nullptr), ::Platform::Success);
            test->seen.push_back(count);
        };
        PrivateScreenTest::SetUp();
    }
    // One entry for each announcement, in order, holding the count reported at that moment.
    std::vector<uint32_t> seen;
};

// A screen made or destroyed is announced once it is in place or gone; a
// refused creation or destruction changes nothing and is not announced, and
// neither are the screens a cleanup takes along.
TEST_F(AnnouncedPrivateScreenTest, EveryChangeOfTheScreensIsAnnounced) {
    Wddm::PrivateScreenDescription description{};
    description.displayId = 7;
    uint32_t numbers[6] = {};
    for (uint32_t& number : numbers) {
        ASSERT_EQ(device->CreatePrivateScreen(description, &number), ::Platform::Success);
    }
    // Each count includes the screen just made, so the announcement follows the change.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    uint32_t seventh = 0;
    EXPECT_EQ(device->CreatePrivateScreen(description, &seventh), -75);
    EXPECT_EQ(device->DestroyPrivateScreen(12345), ::Platform::ErrorUnavailable);
    // Still six entries after the refused creation and the unknown number.
    EXPECT_EQ(seen.size(), 6u);
    ASSERT_EQ(device->DestroyPrivateScreen(numbers[3]), ::Platform::Success);
    // The destruction reports 5, so the screen had left the list before the client was told.
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 5}));
    ASSERT_EQ(device->Cleanup(), ::Platform::Success);
    EXPECT_EQ(device->PrivateScreenCount(), 0u);
    // Five screens went with the cleanup, and no further entry was added.
    EXPECT_EQ(seen.size(), 7u);
}

} // namespace
