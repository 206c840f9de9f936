// Display modes and what the sources scan out: the modes a source offers,
// whether the kernel driver lets a source flip to a mode, and flips of
// allocations onto sources a device owns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "AdapterInfo.h"
#include "KmtFixture.h"

namespace {

using kmttest::AllocateBytes;
using kmttest::SendEscape;

// The first GPU drives a 640 x 480 desktop at 100 Hz, whose display
// describes its colour, and an 800 x 600 one at 60 Hz; the second a
// 1024 x 768 one.
const char kMachine[] = R"({"gpus": [{"vendorId": 7861}, {"vendorId": 7861}], "displays": [
  {"gpu": 0, "position": {"x": 0, "y": 0}, "current": {"width": 640, "height": 480, "refreshHz": 100},
   "hdr": {"minLuminance": 5, "avgLuminance": 300, "maxLuminance": 1000, "colourSpaces": 21, "transfers": 133,
           "features": 5, "extraFeature": 1, "primaries": [640, 330, 300, 600, 150, 60, 313, 329]}},
  {"gpu": 0, "position": {"x": 640, "y": 0}, "current": {"width": 800, "height": 600, "refreshHz": 60}},
  {"gpu": 1, "position": {"x": 1440, "y": 0}, "current": {"width": 1024, "height": 768}}]})";

class KmtScanOut : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), kMachine));
        KmtReset();
        D3DKMT_OPENADAPTERFROMHDC open{};
        open.hDc = CreateDCA("\\\\.\\DISPLAY1", nullptr, nullptr, nullptr);
        ASSERT_EQ(D3DKMTOpenAdapterFromHdc(&open), KMT_STATUS_SUCCESS);
        DeleteDC(open.hDc);
        adapter = open.hAdapter;
        D3DKMT_CREATEDEVICE cd{adapter, 0, 0};
        ASSERT_EQ(D3DKMTCreateDevice(&cd), KMT_STATUS_SUCCESS);
        device = cd.hDevice;
        D3DKMT_CREATECONTEXTVIRTUAL cv{device, 0, 1, 0, nullptr, 0, 0};
        ASSERT_EQ(D3DKMTCreateContextVirtual(&cv), KMT_STATUS_SUCCESS);
        context = cv.hContext;
    }
    void TearDown() override {
        D3DKMT_DESTROYDEVICE destroy{device};
        D3DKMTDestroyDevice(&destroy);
        D3DKMT_CLOSEADAPTER close{adapter};
        D3DKMTCloseAdapter(&close);
    }
    std::vector<D3DKMT_DISPLAYMODE> Modes(UINT source) const {
        D3DKMT_GETDISPLAYMODELIST list{adapter, source, nullptr, 0};
        EXPECT_EQ(D3DKMTGetDisplayModeList(&list), KMT_STATUS_SUCCESS);
        std::vector<D3DKMT_DISPLAYMODE> modes(list.ModeCount);
        list.pModeList = modes.data();
        EXPECT_EQ(D3DKMTGetDisplayModeList(&list), KMT_STATUS_SUCCESS);
        return modes;
    }
    NTSTATUS Own(UINT source, UINT type) const {
        const D3DKMT_SETVIDPNSOURCEOWNER owner{device, &type, &source, 1};
        return D3DKMTSetVidPnSourceOwner(&owner);
    }
    // An allocation holding a picture of one colour, blue first.
    D3DKMT_HANDLE Picture(uint32_t width, uint32_t height, uint32_t bgra) const {
        const D3DKMT_HANDLE allocation = AllocateBytes(device, width * height * 4);
        D3DKMT_LOCK lock{device, allocation, 0, nullptr};
        EXPECT_EQ(D3DKMTLock(&lock), KMT_STATUS_SUCCESS);
        auto* pixels = static_cast<uint32_t*>(lock.pData);
        for (uint32_t i = 0; i < width * height; ++i) {
            pixels[i] = bgra;
        }
        return allocation;
    }
    NTSTATUS Flip(D3DKMT_HANDLE allocation, UINT source, UINT interval = 0, UINT flags = 0) const {
        D3DKMT_PRESENT p{};
        p.hContext = context;
        p.hSource = allocation;
        p.Flags = KMT_PRESENT_FLAG_FLIP | flags;
        p.VidPnSourceId = source;
        p.FlipInterval = interval;
        return D3DKMTPresent(&p);
    }
    std::vector<uint32_t> Shown(UINT source, uint32_t* width, uint32_t* height) const {
        const uint32_t bytes = KmtReadScanOut(adapter, source, width, height, nullptr, 0);
        std::vector<uint32_t> pixels(bytes / 4);
        KmtReadScanOut(adapter, source, nullptr, nullptr, pixels.data(), bytes);
        return pixels;
    }
    uint32_t Escape(std::vector<uint8_t>* packet) const { return SendEscape(adapter, device, packet); }

    D3DKMT_HANDLE adapter = 0;
    D3DKMT_HANDLE device = 0;
    D3DKMT_HANDLE context = 0;
};

// Every size up to the current one at the display's rate and at 60 Hz, in
// both formats, the current size first; the palettised mode; the current
// size at half the rate, which the monitor does not vouch for.
TEST_F(KmtScanOut, ASourceOffersTheModesUpToItsOwnSize) {
    const std::vector<D3DKMT_DISPLAYMODE> modes = Modes(0);
    ASSERT_EQ(modes.size(), 2u * 2u + 2u) << "640 x 480 at 100 and 60 Hz in two formats, P8, 50 Hz";
    EXPECT_EQ(modes[0].Width, 640u);
    EXPECT_EQ(modes[0].Height, 480u);
    EXPECT_EQ(modes[0].Format, 21u);
    EXPECT_EQ(modes[0].IntegerRefreshRate, 100u);
    EXPECT_EQ(modes[1].Format, 35u);
    EXPECT_EQ(modes[2].IntegerRefreshRate, 60u);
    EXPECT_EQ(modes[modes.size() - 2].Format, 41u);
    EXPECT_EQ(modes.back().IntegerRefreshRate, 50u);
    EXPECT_EQ(modes.back().Flags, KMT_DISPLAYMODE_FLAG_UNVALIDATED);

    const std::vector<D3DKMT_DISPLAYMODE> larger = Modes(1);
    ASSERT_EQ(larger.size(), 2u * 2u + 1u + 1u) << "800 x 600 and 640 x 480 at 60 Hz, P8, 30 Hz";
    EXPECT_EQ(larger[2].Width, 640u);

    D3DKMT_DISPLAYMODE few[3] = {};
    D3DKMT_GETDISPLAYMODELIST list{adapter, 1, few, 3};
    EXPECT_EQ(D3DKMTGetDisplayModeList(&list), KMT_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(list.ModeCount, larger.size());
    list = {adapter, 2, nullptr, 0};
    EXPECT_EQ(D3DKMTGetDisplayModeList(&list), KMT_STATUS_INVALID_PARAMETER) << "the GPU drives two sources";
    list = {0x7777, 0, nullptr, 0};
    EXPECT_EQ(D3DKMTGetDisplayModeList(&list), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(D3DKMTGetDisplayModeList(nullptr), KMT_STATUS_INVALID_PARAMETER);
}

// The mode-support escape names a listed mode by its number; a ten-bit mode
// needs a display state of its own, a stereo one an auxiliary buffer too; a
// mode the source does not list (or only lists unvalidated) is refused.
TEST_F(KmtScanOut, TheKernelDriverSaysWhichModesASourceCanFlipTo) {
    struct Case {
        UINT source, width, height, format;
        uint32_t status, number, word;
    } cases[] = {
        {0, 640, 480, 21, 0, 1, 0}, {0, 640, 480, 35, 0, 2, 0x41}, {1, 640, 480, 21, 0, 3, 0},
        {0, 800, 600, 21, 1, 0, 0}, {0, 640, 480, 22, 1, 0, 0},    {3, 640, 480, 21, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width + c.format + c.source);
        std::vector<uint8_t> packet(256, 0);
        const uint32_t header[] = {128, 0x10000, 0x1001003, 0};
        std::memcpy(packet.data(), header, sizeof header);
        const uint32_t request[] = {64, c.source, c.width, c.height, c.format};
        std::memcpy(packet.data() + 128, request, sizeof request);
        EXPECT_EQ(Escape(&packet), c.status);
        uint32_t number = 0, word = 0;
        std::memcpy(&number, packet.data() + 196, 4);
        std::memcpy(&word, packet.data() + 212, 4);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(word, c.word);
    }
    // Stereo needs an auxiliary buffer besides (bit 7), which the buffer
    // query sizes.
    std::vector<uint8_t> stereo(256, 0);
    const uint32_t header[] = {128, 0x10000, 0x1001003, 0};
    std::memcpy(stereo.data(), header, sizeof header);
    const uint32_t request[] = {64, 0, 640, 480, 21};
    std::memcpy(stereo.data() + 128, request, sizeof request);
    const uint32_t flags = 1;
    std::memcpy(stereo.data() + 160, &flags, 4);
    ASSERT_EQ(Escape(&stereo), 0u);
    uint32_t word = 0;
    std::memcpy(&word, stereo.data() + 212, 4);
    EXPECT_EQ(word, 0x81u);
    std::vector<uint8_t> aux(456, 0);
    const uint32_t auxHeader[] = {128, 0x10000, 0x1003003, 0};
    std::memcpy(aux.data(), auxHeader, sizeof auxHeader);
    ASSERT_EQ(Escape(&aux), 0u);
    uint32_t size = 0, alignment = 0;
    std::memcpy(&size, aux.data() + 168, 4);
    std::memcpy(&alignment, aux.data() + 172, 4);
    EXPECT_EQ(size, 0x10000u);
    EXPECT_EQ(alignment, 0x1000u);
}

// A mode set's primary is scanned out by the sources the device owns; a flip
// puts another allocation up; giving the source up shows the desktop again.
TEST_F(KmtScanOut, FlipsPutTheirAllocationOnTheSourceTheDeviceOwns) {
    const D3DKMT_HANDLE red = Picture(640, 480, 0xFFFF0000), green = Picture(640, 480, 0xFF00FF00);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(Shown(0, &w, &h).empty()) << "the desktop";
    EXPECT_EQ(Flip(red, 0), KMT_STATUS_PRESENT_OCCLUDED) << "without owning the source";
    ASSERT_EQ(Own(0, KMT_VIDPNSOURCEOWNER_EXCLUSIVE), KMT_STATUS_SUCCESS);
    D3DKMT_SETDISPLAYMODE mode{device, red, 1, 1, 0, 0};
    ASSERT_EQ(D3DKMTSetDisplayMode(&mode), KMT_STATUS_SUCCESS);
    std::vector<uint32_t> shown = Shown(0, &w, &h);
    ASSERT_EQ(shown.size(), 640u * 480u);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_EQ(shown[0], 0xFFFF0000u);
    EXPECT_EQ(shown.back(), 0xFFFF0000u);

    ASSERT_EQ(Flip(green, 0), KMT_STATUS_SUCCESS);
    shown = Shown(0, &w, &h);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[1234], 0xFF00FF00u);
    EXPECT_TRUE(Shown(1, &w, &h).empty()) << "the other source still shows the desktop";
    ASSERT_EQ(KmtFlipCount(), 1u);
    KmtFlip flip{};
    ASSERT_TRUE(KmtGetFlip(0, &flip));
    EXPECT_EQ(flip.device, device);
    EXPECT_EQ(flip.context, context);
    EXPECT_EQ(flip.allocation, green);
    EXPECT_EQ(flip.source, 0u);

    ASSERT_EQ(Own(0, KMT_VIDPNSOURCEOWNER_UNOWNED), KMT_STATUS_SUCCESS);
    EXPECT_TRUE(Shown(0, &w, &h).empty()) << "given up";
    EXPECT_EQ(Flip(green, 0), KMT_STATUS_PRESENT_OCCLUDED);
}

// A flip of an allocation too small for the mode, a pitch that does not hold
// a row, an interval above 4 or another source are refused.
TEST_F(KmtScanOut, FlipsThatDoNotHoldTogetherAreRefused) {
    ASSERT_EQ(Own(0, KMT_VIDPNSOURCEOWNER_EXCLUSIVE), KMT_STATUS_SUCCESS);
    const D3DKMT_HANDLE whole = Picture(640, 480, 0xFF102030);
    // Whole pages: a few rows short of the mode.
    const D3DKMT_HANDLE short_ = AllocateBytes(device, 640 * 470 * 4);
    EXPECT_EQ(Flip(short_, 0), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Flip(whole, 0, KMT_PRESENT_MAX_FLIP_INTERVAL + 1), KMT_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Flip(whole, 2), KMT_STATUS_INVALID_PARAMETER) << "no third source";
    D3DKMT_PRESENT p{};
    p.hContext = context;
    p.hSource = whole;
    p.Flags = KMT_PRESENT_FLAG_FLIP;
    p.SourcePitch = 640 * 4 - 4;
    EXPECT_EQ(D3DKMTPresent(&p), KMT_STATUS_INVALID_PARAMETER) << "a pitch shorter than a row";
    p.SourcePitch = 0;
    p.SourceOffset = 4;
    EXPECT_EQ(D3DKMTPresent(&p), KMT_STATUS_INVALID_PARAMETER) << "the last row would run past the end";
    EXPECT_EQ(KmtFlipCount(), 0u);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(Shown(0, &w, &h).empty());
}

// With an interval the flip returns after that many blanks (at 100 Hz, four
// take at least 30 ms from any start); it must not wait: at once. Only the
// lower bound is checked, which a loaded machine cannot break.
TEST_F(KmtScanOut, AFlipIntervalHoldsTheCallerForItsBlanks) {
    ASSERT_EQ(Own(0, KMT_VIDPNSOURCEOWNER_EXCLUSIVE), KMT_STATUS_SUCCESS);
    const D3DKMT_HANDLE picture = Picture(640, 480, 0xFF405060);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Flip(picture, 0, 4), KMT_STATUS_SUCCESS);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    ASSERT_EQ(Flip(picture, 0, 4, KMT_PRESENT_FLAG_DO_NOT_WAIT), KMT_STATUS_SUCCESS);
    ASSERT_EQ(KmtFlipCount(), 2u);
    KmtFlip flip{};
    ASSERT_TRUE(KmtGetFlip(1, &flip));
    EXPECT_EQ(flip.interval, 4u);
    EXPECT_EQ(flip.flags, KMT_PRESENT_FLAG_FLIP | KMT_PRESENT_FLAG_DO_NOT_WAIT);
}

// An adapter whose kernel driver lists modes of its own says so in block-1
// word 500 (bit 19) and hands them out in pages of the mode-list escape.
TEST(KmtDriverModes, TheKernelDriversOwnModesComeInPages) {
    const std::string path = "\\\\?\\PCI#VEN_1EB5&DEV_7000#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
    kmttest::UseCatalogue(R"({"adapters": [{"path": ")" + kmttest::EscapeJson(path) + R"(", "driverModes": [
        {"width": 1280, "height": 720, "refreshHz": 75}, {"width": 720, "height": 400, "format": 35},
        {"width": 640, "height": 480, "format": 31}]}]})");
    const kmttest::Opened o = kmttest::OpenDevice(path.c_str());
    kmt::AdapterDesc listing, plain;
    listing.driverModesListed = true;
    uint32_t word = 0;
    std::memcpy(&word, kmt::BuildBlock1(listing, kmt::GpuDesc{}).data() + 500, 4);
    EXPECT_NE(word & (1u << 19), 0u);
    std::memcpy(&word, kmt::BuildBlock1(plain, kmt::GpuDesc{}).data() + 500, 4);
    EXPECT_EQ(word & (1u << 19), 0u);

    const auto send = [&](uint32_t n, uint32_t first, std::vector<uint8_t>* packet) {
        packet->assign(264 + 64 * n, 0);
        const uint32_t header[] = {128, 0x10000, 0x3002e03, 0};
        std::memcpy(packet->data(), header, sizeof header);
        const uint32_t request[] = {64, 64, n, first};
        std::memcpy(packet->data() + 128, request, sizeof request);
        SendEscape(o.adapter, o.device, packet);
    };
    const auto dword = [](const std::vector<uint8_t>& p, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, p.data() + at, 4);
        return v;
    };
    std::vector<uint8_t> packet;
    send(0, 0, &packet);
    EXPECT_EQ(dword(packet, 72), 0u);
    EXPECT_EQ(dword(packet, 204), 3u) << "the count alone";
    send(2, 1, &packet);
    EXPECT_EQ(dword(packet, 204), 2u);
    EXPECT_EQ(dword(packet, 264 + 4), 720u);
    EXPECT_EQ(dword(packet, 264 + 16), 35u);
    EXPECT_EQ(dword(packet, 264 + 20) / dword(packet, 264 + 24), 60u) << "60 Hz unless given";
    EXPECT_EQ(dword(packet, 264 + 64 + 16), 31u);
    send(2, 2, &packet);
    EXPECT_EQ(dword(packet, 204), 1u) << "the last page holds what is left";
}

// The generic escape's colour sub-functions: a display's index by its target
// id (the first GPU's displays only), its colour record (valid for the
// described display alone) and setting its colour space.
TEST_F(KmtScanOut, DisplaysAnswerTheirIndexAndColourRecord) {
    const auto generic = [&](uint32_t sub, uint32_t bytes, uint32_t at, uint32_t value, std::vector<uint8_t>* packet) {
        packet->assign(bytes, 0);
        const uint32_t header[] = {128, 0x10000, 0x2000000, 0};
        std::memcpy(packet->data(), header, sizeof header);
        std::memcpy(packet->data() + 136, &sub, 4);
        std::memcpy(packet->data() + at, &value, 4);
        return Escape(packet);
    };
    const auto dword = [](const std::vector<uint8_t>& p, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, p.data() + at, 4);
        return v;
    };
    std::vector<uint8_t> packet;
    EXPECT_EQ(generic(0x150007, 172, 152, 1, &packet), 0u);
    EXPECT_EQ(dword(packet, 168), 1u);
    EXPECT_EQ(generic(0x150007, 172, 152, 2, &packet), 1u) << "the second GPU's display";
    ASSERT_EQ(generic(0x130004, 580, 140, 0, &packet), 0u);
    EXPECT_EQ(dword(packet, 152), 425u);
    EXPECT_EQ(dword(packet, 156), 1u) << "valid";
    EXPECT_EQ(dword(packet, 152 + 349), 5u);
    EXPECT_EQ(dword(packet, 152 + 357), 1000u);
    EXPECT_EQ(dword(packet, 152 + 361), 21u);
    EXPECT_EQ(dword(packet, 152 + 365), 133u);
    EXPECT_EQ(dword(packet, 152 + 369), 640u);
    EXPECT_EQ(dword(packet, 152 + 397), 329u);
    EXPECT_EQ(dword(packet, 152 + 409), 5u);
    EXPECT_EQ(packet[152 + 413], 1u);
    ASSERT_EQ(generic(0x130004, 580, 140, 1, &packet), 0u);
    EXPECT_EQ(dword(packet, 156), 0u) << "a display machine.json does not describe has no record";
    EXPECT_EQ(generic(0x150062, 252, 140, 0, &packet), 0u);
    EXPECT_EQ(generic(0x150062, 252, 140, 7, &packet), 1u);
}

} // namespace
