// The desktops as the simulated kernel shows them: adapters opened from a
// display context of the Windows layer, their LUIDs, the current mode of a
// source, vertical blanks and scan lines.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "KmtFixture.h"

namespace {

// The first GPU drives two desktops at 100 and 50 Hz, the second one at the
// default rate, turned a quarter.
const char kMachine[] = R"({"gpus": [{"vendorId": 7861}, {"vendorId": 7861}], "displays": [
  {"gpu": 0, "position": {"x": 0, "y": 0}, "current": {"width": 640, "height": 480, "refreshHz": 100}},
  {"gpu": 0, "position": {"x": 640, "y": 0}, "current": {"width": 800, "height": 600, "refreshHz": 50}},
  {"gpu": 1, "position": {"x": 1440, "y": 0}, "current": {"width": 1024, "height": 768}, "orientation": 90}]})";

// Every test starts from the three-desktop machine above: SetUp puts the description in place
// first and only then resets the simulated kernel, so that the counts a test checks begin anew.
// OpenFromDc and Close are a pair; each adapter handle that OpenFromDc answers is the test's to
// close.
class KmtDesktops : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
        KmtReset();
    }
    // The adapter of a desktop by its GDI name, through a display context.
    D3DKMT_OPENADAPTERFROMHDC OpenFromDc(const char* gdiName, NTSTATUS expected = KMT_STATUS_SUCCESS) {
        D3DKMT_OPENADAPTERFROMHDC open{};
        open.hDc = CreateDCA(gdiName, nullptr, nullptr, nullptr);
        EXPECT_NE(open.hDc, nullptr) << gdiName;
        EXPECT_EQ(D3DKMTOpenAdapterFromHdc(&open), expected) << gdiName;
        // The context is needed only for the call: the adapter handle outlives it, and callers go
        // on to use and close that handle. The hDc in the answered record is already deleted and
        // must not be used again.
        EXPECT_TRUE(DeleteDC(open.hDc));
        return open;
    }
    static void Close(D3DKMT_HANDLE adapter) {
        D3DKMT_CLOSEADAPTER close{adapter};
        EXPECT_EQ(D3DKMTCloseAdapter(&close), KMT_STATUS_SUCCESS);
    }
};

TEST_F(KmtDesktops, ADisplayContextOpensTheAdapterOfItsDesktopWithItsSource) {
    // Sources are numbered within their GPU, not across the machine: desktops 1 and 2 are sources
    // 0 and 1 of the first GPU, and desktop 3 starts again at 0 on the second.
    struct Case {
        const char* name;
        UINT source;
    } cases[] = {{"\\\\.\\DISPLAY1", 0}, {"\\\\.\\DISPLAY2", 1}, {"\\\\.\\DISPLAY3", 0}};
    for (const Case& c : cases) {
        const D3DKMT_OPENADAPTERFROMHDC open = OpenFromDc(c.name);
        EXPECT_EQ(open.VidPnSourceId, c.source) << c.name;
        EXPECT_NE(open.hAdapter, 0u);
        Close(open.hAdapter);
    }
    D3DKMT_OPENADAPTERFROMHDC stale{};
    stale.hDc = CreateDCA("\\\\.\\DISPLAY1", nullptr, nullptr, nullptr);
    ASSERT_TRUE(DeleteDC(stale.hDc));
    EXPECT_EQ(D3DKMTOpenAdapterFromHdc(&stale), KMT_STATUS_INVALID_PARAMETER) << "a deleted context";
    // GetDC of no window answers a context for the whole screen, which three desktops share here,
    // so it names no single source to open.
    stale.hDc = GetDC(nullptr);
    EXPECT_EQ(D3DKMTOpenAdapterFromHdc(&stale), KMT_STATUS_INVALID_PARAMETER) << "the screen context shows no desktop";
    EXPECT_EQ(D3DKMTOpenAdapterFromHdc(nullptr), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(KmtOpenAdapterCount(), 0u);
}

// An adapter has one LUID however often it is opened, the one the display
// configuration names its GPU by, so a display path leads to its adapter.
TEST_F(KmtDesktops, AnAdapterKeepsTheLuidTheDisplayConfigurationNamesItBy) {
    // Both counts go in as the room in the arrays and come back as the entries filled: 8 goes in
    // and, with three active desktops, 3 paths come out. The fatal check on 3 keeps the loop
    // within names.
    UINT32 pathCount = 8, modeCount = 8;
    DISPLAYCONFIG_PATH_INFO paths[8] = {};
    DISPLAYCONFIG_MODE_INFO modes[8] = {};
    ASSERT_EQ(QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths, &modeCount, modes, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(pathCount, 3u);
    const char* names[] = {"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2", "\\\\.\\DISPLAY3"};
    for (UINT32 i = 0; i < pathCount; ++i) {
        const D3DKMT_OPENADAPTERFROMHDC first = OpenFromDc(names[i]);
        const D3DKMT_OPENADAPTERFROMHDC again = OpenFromDc(names[i]);
        EXPECT_NE(first.hAdapter, again.hAdapter);
        EXPECT_EQ(first.AdapterLuid.LowPart, again.AdapterLuid.LowPart) << names[i];
        EXPECT_EQ(first.AdapterLuid.LowPart, paths[i].sourceInfo.adapterId.LowPart) << names[i];
        EXPECT_EQ(first.AdapterLuid.HighPart, paths[i].sourceInfo.adapterId.HighPart) << names[i];
        EXPECT_EQ(first.VidPnSourceId, paths[i].sourceInfo.id) << names[i];
        Close(first.hAdapter);
        Close(again.hAdapter);
    }
}

// Blanks fall on whole periods of the source's refresh rate and each wait
// returns at the blank after its call, so two waits in a row span at least
// one period however late either thread wakes.
TEST_F(KmtDesktops, AWaitReturnsAtTheNextBlankOfItsSource) {
    const D3DKMT_OPENADAPTERFROMHDC first = OpenFromDc("\\\\.\\DISPLAY1");
    D3DKMT_CREATEDEVICE device{first.hAdapter, 0, 0};
    ASSERT_EQ(D3DKMTCreateDevice(&device), KMT_STATUS_SUCCESS);
    // The periods follow from the rates in kMachine: 1000 ms / 100 Hz = 10 ms for source 0 and
    // 1000 / 50 = 20 ms for source 1. One case names no device and the other does, and both are
    // served.
    struct Case {
        UINT source;
        D3DKMT_HANDLE device;
        std::chrono::milliseconds period;
    } cases[] = {{0, 0, std::chrono::milliseconds(10)}, {1, device.hDevice, std::chrono::milliseconds(20)}};
    for (const Case& c : cases) {
        const D3DKMT_WAITFORVERTICALBLANKEVENT wait{first.hAdapter, c.device, c.source};
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(D3DKMTWaitForVerticalBlankEvent(&wait), KMT_STATUS_SUCCESS);
        // A single wait could be far shorter than a period. Called 1 ms before a blank of source
        // 0, the first wait lasts 1 ms, and the second then adds the full 10, which makes 11 in
        // all.
        ASSERT_EQ(D3DKMTWaitForVerticalBlankEvent(&wait), KMT_STATUS_SUCCESS);
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.period) << "source " << c.source;
    }
    // Two cases of two waits make 4 log entries, 0 to 3. Entry 3 is the second wait of the second
    // case and so carries the device, source 1 and 50 Hz; entry 4 is one past the end.
    ASSERT_EQ(KmtVerticalBlankWaitCount(), 4u);
    KmtVerticalBlankWait logged{};
    ASSERT_TRUE(KmtGetVerticalBlankWait(3, &logged));
    EXPECT_EQ(logged.adapter, first.hAdapter);
    EXPECT_EQ(logged.device, device.hDevice);
    EXPECT_EQ(logged.source, 1u);
    EXPECT_EQ(logged.refreshHz, 50u);
    EXPECT_FALSE(KmtGetVerticalBlankWait(4, &logged));

    const D3DKMT_OPENADAPTERFROMHDC second = OpenFromDc("\\\\.\\DISPLAY3");
    const D3DKMT_WAITFORVERTICALBLANKEVENT refused[] = {
        {first.hAdapter, 0, 2}, // the first GPU drives two desktops
        {second.hAdapter, 0, 1},
        {second.hAdapter, device.hDevice, 0}, // a device of another adapter
        {0x7777, 0, 0},
    };
    for (const D3DKMT_WAITFORVERTICALBLANKEVENT& wait : refused) {
        EXPECT_EQ(D3DKMTWaitForVerticalBlankEvent(&wait), KMT_STATUS_INVALID_PARAMETER) << wait.VidPnSourceId;
    }
    EXPECT_EQ(D3DKMTWaitForVerticalBlankEvent(nullptr), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(KmtVerticalBlankWaitCount(), 4u) << "refused waits are not served";
    D3DKMT_DESTROYDEVICE destroy{device.hDevice};
    EXPECT_EQ(D3DKMTDestroyDevice(&destroy), KMT_STATUS_SUCCESS);
    Close(first.hAdapter);
    Close(second.hAdapter);
}

// The mode's size is the source's, as the display configuration reports it:
// a display turned a quarter shows its desktop upright.
TEST_F(KmtDesktops, TheCurrentModeOfASourceIsThatOfTheDisplayConfiguration) {
    const D3DKMT_OPENADAPTERFROMHDC first = OpenFromDc("\\\\.\\DISPLAY1");
    const D3DKMT_OPENADAPTERFROMHDC second = OpenFromDc("\\\\.\\DISPLAY3");
    // The third display is 1024 by 768 turned by 90, so width and height change places to 768 by
    // 1024 and the orientation is 2, where the unturned ones have 1. Its 60 Hz is the rate a
    // display gets when the machine gives none.
    struct Case {
        D3DKMT_HANDLE adapter;
        UINT source;
        UINT width, height, hz, orientation;
    } cases[] = {{first.hAdapter, 0, 640, 480, 100, 1},
                 {first.hAdapter, 1, 800, 600, 50, 1},
                 {second.hAdapter, 0, 768, 1024, 60, 2}};
    for (const Case& c : cases) {
        D3DKMT_CURRENTDISPLAYMODE mode{};
        mode.VidPnSourceId = c.source;
        D3DKMT_QUERYADAPTERINFO query{c.adapter, KMTQAITYPE_CURRENTDISPLAYMODE, &mode, sizeof mode};
        ASSERT_EQ(D3DKMTQueryAdapterInfo(&query), KMT_STATUS_SUCCESS) << c.width;
        EXPECT_EQ(mode.DisplayMode.Width, c.width);
        EXPECT_EQ(mode.DisplayMode.Height, c.height);
        EXPECT_EQ(mode.DisplayMode.Format, 21u);
        EXPECT_EQ(mode.DisplayMode.IntegerRefreshRate, c.hz);
        EXPECT_EQ(mode.DisplayMode.DisplayOrientation, c.orientation);
    }
    D3DKMT_CURRENTDISPLAYMODE mode{};
    mode.VidPnSourceId = 1;
    D3DKMT_QUERYADAPTERINFO query{second.hAdapter, KMTQAITYPE_CURRENTDISPLAYMODE, &mode, sizeof mode};
    EXPECT_EQ(D3DKMTQueryAdapterInfo(&query), KMT_STATUS_INVALID_PARAMETER) << "the second GPU has one source";
    // Source 1 does exist on the first GPU, as the second case showed, so the missing byte is the
    // only ground left for refusal.
    query = {first.hAdapter, KMTQAITYPE_CURRENTDISPLAYMODE, &mode, sizeof mode - 1};
    EXPECT_EQ(D3DKMTQueryAdapterInfo(&query), KMT_STATUS_INVALID_PARAMETER) << "a short record";
    Close(first.hAdapter);
    Close(second.hAdapter);
}

// Exclusive ownership of a source keeps other devices out until it is given
// up (by type 0, by an empty list, or with the device); a refused request
// changes no source. A gamma ramp is kept per source, whole.
TEST_F(KmtDesktops, SourcesTakeTheirOwnersAndGammaRamps) {
    // DISPLAY1 and DISPLAY2 belong to the same GPU, so these are two handles of one adapter.
    // Device a is created through one and b through the other, which lets the test show that
    // ownership is held by the adapter's source and not by the handle.
    const D3DKMT_OPENADAPTERFROMHDC open = OpenFromDc("\\\\.\\DISPLAY1");
    const D3DKMT_OPENADAPTERFROMHDC again = OpenFromDc("\\\\.\\DISPLAY2");
    D3DKMT_CREATEDEVICE a{open.hAdapter, 0, 0}, b{again.hAdapter, 0, 0};
    ASSERT_EQ(D3DKMTCreateDevice(&a), KMT_STATUS_SUCCESS);
    ASSERT_EQ(D3DKMTCreateDevice(&b), KMT_STATUS_SUCCESS);
    const auto set = [](D3DKMT_HANDLE device, std::vector<UINT> sources, std::vector<UINT> types) {
        const D3DKMT_SETVIDPNSOURCEOWNER owner{device, types.data(), sources.data(), static_cast<UINT>(sources.size())};
        return D3DKMTSetVidPnSourceOwner(&owner);
    };
    const UINT exclusive = KMT_VIDPNSOURCEOWNER_EXCLUSIVE, shared = KMT_VIDPNSOURCEOWNER_SHARED;
    ASSERT_EQ(set(a.hDevice, {0}, {exclusive}), KMT_STATUS_SUCCESS);
    uint32_t type = 99;
    EXPECT_EQ(KmtSourceOwner(again.hAdapter, 0, &type), a.hDevice) << "every opening of the adapter sees it";
    EXPECT_EQ(type, exclusive);
    // The free source 1 is listed ahead of source 0, which a holds. Were the entries applied one
    // by one, b would be left with source 1 when the second entry fails; the next check shows it
    // is not.
    EXPECT_EQ(set(b.hDevice, {1, 0}, {exclusive, shared}), KMT_STATUS_VIDPN_SOURCE_IN_USE);
    EXPECT_EQ(KmtSourceOwner(open.hAdapter, 1, nullptr), 0u) << "a refused request takes no source";
    EXPECT_EQ(set(b.hDevice, {2}, {exclusive}), KMT_STATUS_INVALID_PARAMETER) << "the GPU drives two sources";
    EXPECT_EQ(set(b.hDevice, {1}, {3}), KMT_STATUS_INVALID_PARAMETER) << "no such owner type";
    EXPECT_EQ(set(b.hDevice, {0}, {KMT_VIDPNSOURCEOWNER_UNOWNED}), KMT_STATUS_SUCCESS)
        << "giving up what it does not own";
    EXPECT_EQ(KmtSourceOwner(open.hAdapter, 0, nullptr), a.hDevice);

    ASSERT_EQ(set(a.hDevice, {0}, {KMT_VIDPNSOURCEOWNER_UNOWNED}), KMT_STATUS_SUCCESS);
    EXPECT_EQ(KmtSourceOwner(open.hAdapter, 0, nullptr), 0u);
    ASSERT_EQ(set(b.hDevice, {0, 1}, {exclusive, exclusive}), KMT_STATUS_SUCCESS);
    ASSERT_EQ(set(b.hDevice, {}, {}), KMT_STATUS_SUCCESS) << "an empty list gives up every source";
    EXPECT_EQ(KmtSourceOwner(open.hAdapter, 1, nullptr), 0u);
    ASSERT_EQ(set(b.hDevice, {1}, {exclusive}), KMT_STATUS_SUCCESS);
    D3DKMT_DESTROYDEVICE destroy{b.hDevice};
    ASSERT_EQ(D3DKMTDestroyDevice(&destroy), KMT_STATUS_SUCCESS);
    EXPECT_EQ(KmtSourceOwner(open.hAdapter, 1, nullptr), 0u) << "a destroyed device owns nothing";
    ASSERT_EQ(set(a.hDevice, {1}, {exclusive}), KMT_STATUS_SUCCESS);

    std::vector<uint8_t> ramp(KMT_GAMMARAMP_FLOAT_SIZE, 0x3C);
    D3DKMT_SETGAMMARAMP gamma{a.hDevice, 1, KMT_GAMMARAMP_FLOAT, ramp.data(), KMT_GAMMARAMP_FLOAT_SIZE};
    ASSERT_EQ(D3DKMTSetGammaRamp(&gamma), KMT_STATUS_SUCCESS);
    // Asked with no buffer and no room, the call still answers the full size of the stored ramp.
    // The other adapter handle is used to show that the ramp too belongs to the source.
    EXPECT_EQ(KmtGammaRamp(again.hAdapter, 1, nullptr, 0), KMT_GAMMARAMP_FLOAT_SIZE);
    // Each entry departs from the accepted call in one field: a source past the last, another ramp
    // type, one byte too few, no data, and a device handle that was not created here.
    const D3DKMT_SETGAMMARAMP refused[] = {
        {a.hDevice, 2, KMT_GAMMARAMP_FLOAT, ramp.data(), KMT_GAMMARAMP_FLOAT_SIZE},
        {a.hDevice, 1, 1, ramp.data(), KMT_GAMMARAMP_FLOAT_SIZE},
        {a.hDevice, 1, KMT_GAMMARAMP_FLOAT, ramp.data(), KMT_GAMMARAMP_FLOAT_SIZE - 1},
        {a.hDevice, 1, KMT_GAMMARAMP_FLOAT, nullptr, KMT_GAMMARAMP_FLOAT_SIZE},
        {0x7777, 1, KMT_GAMMARAMP_FLOAT, ramp.data(), KMT_GAMMARAMP_FLOAT_SIZE},
    };
    for (const D3DKMT_SETGAMMARAMP& r : refused) {
        EXPECT_EQ(D3DKMTSetGammaRamp(&r), KMT_STATUS_INVALID_PARAMETER) << r.VidPnSourceId << " " << r.Size;
    }

    // The state starts at 7, so reading 0 afterwards shows that the call wrote it.
    D3DKMT_GETDEVICESTATE state{a.hDevice, KMT_DEVICESTATE_PRESENT, 7};
    ASSERT_EQ(D3DKMTGetDeviceState(&state), KMT_STATUS_SUCCESS);
    EXPECT_EQ(state.ExecutionState, 0u) << "no desktop switch under way";
    destroy = {a.hDevice};
    ASSERT_EQ(D3DKMTDestroyDevice(&destroy), KMT_STATUS_SUCCESS);
    Close(open.hAdapter);
    Close(again.hAdapter);
}

// 480 visible lines make a frame of 500: the line is on screen, or within
// the 20 lines of the blank.
TEST_F(KmtDesktops, TheScanLineIsWithinTheFrameOfTheSource) {
    const D3DKMT_OPENADAPTERFROMHDC open = OpenFromDc("\\\\.\\DISPLAY1");
    // At 100 Hz a frame lasts 10 ms, so a line takes 10 ms / 500 = 20 us and a sleep of 730 us
    // moves on by at least 36.5 lines. Fifty reads then spread over more than three frames and
    // meet many positions in the frame.
    for (int i = 0; i < 50; ++i) {
        D3DKMT_GETSCANLINE line{open.hAdapter, 0, FALSE, 0};
        ASSERT_EQ(D3DKMTGetScanLine(&line), KMT_STATUS_SUCCESS);
        // Within the blank the line is counted from the start of the blank, not on from 480, hence
        // the bound of 20.
        EXPECT_LT(line.ScanLine, line.InVerticalBlank ? 20u : 480u) << "read " << i;
        std::this_thread::sleep_for(std::chrono::microseconds(730));
    }
    D3DKMT_GETSCANLINE refused{open.hAdapter, 2, FALSE, 0};
    EXPECT_EQ(D3DKMTGetScanLine(&refused), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(D3DKMTGetScanLine(nullptr), KMT_STATUS_INVALID_PARAMETER);
    Close(open.hAdapter);
}

} // namespace
