// With the desktop composed, the window manager hands each window a shared
// surface: a device opens it, draws into it and reports the update, or
// presents into it through the kernel; either way the window shows the
// client area's part of the surface.
#include "KmtFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const char* kPath = "\\\\?\\PCI#VEN_1EB5&DEV_7000#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
// A framed window of 100 x 80 has its 84 x 41 client area at (8, 31).
constexpr LONG kClientLeft = 8;
// The borders take 8 on the left, right and bottom: 100 - 2 * 8 = 84 wide, and 80 - 31 - 8 = 41
// high.
constexpr LONG kClientTop = 31;
constexpr LONG kClientWidth = 84;
constexpr LONG kClientHeight = 41;

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Gives each test a device and a visible window of its own. A test asks for the window's surface,
// opens it on the device by its word, and names it by its value when it updates or presents.
class RedirectionSurface : public ::testing::Test {
protected:
    void SetUp() override {
        kmttest::UseCatalogue(std::string("{\"adapters\": [{\"path\": \"") + kmttest::EscapeJson(kPath) +
                              "\", \"gpus\": [{\"familyId\": 143}]}]}");
        o = kmttest::OpenDevice(kPath);
        HMODULE dwm = LoadLibraryA("dwmapi.dll");
        ASSERT_NE(dwm, nullptr);
        // The entry points are looked up by ordinal, the number standing in for a name. The step
        // through void pointer keeps compilers from warning about a cast between unlike function
        // types.
        get = reinterpret_cast<DwmGetRedirectionSurfaceProc>(
            reinterpret_cast<void*>(GetProcAddress(dwm, MAKEINTRESOURCEA(DWM_ORDINAL_GET_REDIRECTION_SURFACE))));
        update = reinterpret_cast<DwmUpdateRedirectionSurfaceProc>(
            reinterpret_cast<void*>(GetProcAddress(dwm, MAKEINTRESOURCEA(DWM_ORDINAL_UPDATE_REDIRECTION_SURFACE))));
        ASSERT_NE(get, nullptr);
        ASSERT_NE(update, nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = u"KmtRedirected";
        // Each test registers the class again, so the result is not checked; the assertion on the
        // window below catches a class that cannot be used.
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, u"KmtRedirected", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 100, 80, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp stopped it before the window was made.
        if (window != nullptr) {
            DestroyWindow(window);
        }
    }
    // Returns two names for one surface: the word, which a device opens and a present takes as its
    // destination, and the value, which updates and presents use to prove they mean the current
    // surface. The share handle is dropped.
    HRESULT Surface(DWORD* word, ULONGLONG* value) {
        HANDLE share = nullptr;
        return get(window, LUID{}, nullptr, 16, word, &share, value);
    }
    // Opens the surface on the device: the opened resource and its
    // allocation.
    D3DKMT_HANDLE Open(DWORD word, D3DKMT_HANDLE* allocation) {
        D3DKMT_OPENALLOCATIONINFO info{};
        D3DKMT_OPENRESOURCE open{};
        open.hDevice = o.device;
        open.hGlobalShare = word;
        open.NumAllocations = 1;
        open.pOpenAllocationInfo = &info;
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded here and the test goes on.
        EXPECT_EQ(D3DKMTOpenResource(&open), KMT_STATUS_SUCCESS);
        *allocation = info.hAllocation;
        return open.hResource;
    }
    // Names the resource rather than its allocations. For an opened surface this gives up the
    // device's hold, and the allocation goes only if nobody else holds it.
    NTSTATUS Close(D3DKMT_HANDLE resource) {
        D3DKMT_DESTROYALLOCATION close{};
        close.hDevice = o.device;
        close.hResource = resource;
        return D3DKMTDestroyAllocation(&close);
    }
    // The surface's allocation as the device opened it, locked for the CPU.
    uint32_t* OpenAndLock(DWORD word, D3DKMT_HANDLE* allocation) {
        // The resource handle is not passed on, so a test that has to close the surface itself
        // must call Open instead.
        Open(word, allocation);
        D3DKMT_LOCK lock{o.device, *allocation, 0, nullptr};
        EXPECT_EQ(D3DKMTLock(&lock), KMT_STATUS_SUCCESS);
        return static_cast<uint32_t*>(lock.pData);
    }
    std::vector<uint32_t> Picture(uint32_t* width, uint32_t* height) const {
        // The first call, without a buffer, yields the size in bytes and the dimensions; the
        // second copies that many bytes.
        const uint32_t bytes = KmtReadWindowPicture(window, width, height, nullptr, 0);
        std::vector<uint32_t> pixels(bytes / 4);
        KmtReadWindowPicture(window, nullptr, nullptr, pixels.data(), bytes);
        return pixels;
    }

    kmttest::Opened o;
    DwmGetRedirectionSurfaceProc get = nullptr;
    DwmUpdateRedirectionSurfaceProc update = nullptr;
    HWND window = nullptr;
};

TEST_F(RedirectionSurface, DrawnSurfaceShowsItsClientAreaOnUpdate) {
    DWORD word = 0;
    ULONGLONG value = 0;
    ASSERT_EQ(Surface(&word, &value), S_OK);
    EXPECT_NE(word, 0u);
    EXPECT_NE(value, 0u);
    DWORD again = 0;
    ULONGLONG sameValue = 0;
    ASSERT_EQ(Surface(&again, &sameValue), S_OK);
    EXPECT_EQ(again, word) << "one surface per window while its size holds";
    EXPECT_EQ(sameValue, value);

    D3DKMT_HANDLE allocation = 0;
    uint32_t* pixels = OpenAndLock(word, &allocation);
    ASSERT_NE(pixels, nullptr);
    KmtAllocation described{};
    ASSERT_TRUE(KmtGetAllocation(allocation, &described));
    // 100 x 80 x 4 is 32000 bytes, which rounds up to eight pages, 32768.
    EXPECT_EQ(described.size, (100u * 80u * 4u + 4095) / 4096 * 4096) << "the whole window, four bytes a pixel";
    // Every surface pixel holds its own position; the frame is painted too,
    // but the window shows only the client area.
    for (uint32_t y = 0; y < 80; ++y) {
        for (uint32_t x = 0; x < 100; ++x) {
            // Both coordinates stay below 256, so they share the low 16 bits without overlapping.
            // The client area's first pixel, at (8, 31), holds 0xFF001F08.
            pixels[y * 100 + x] = 0xFF000000u | y << 8 | x;
        }
    }
    const RECT whole{0, 0, 100, 80};
    ASSERT_EQ(update(window, value, nullptr, nullptr, &whole), S_OK);
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> shown = Picture(&w, &h);
    ASSERT_EQ(w, uint32_t(kClientWidth));
    ASSERT_EQ(h, uint32_t(kClientHeight));
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Window pixel (0, 0) must show surface pixel (8, 31), so a picture taken from the
            // surface's corner fails at once. The fatal assertion stops at the first wrong pixel.
            ASSERT_EQ(shown[y * w + x], 0xFF000000u | (y + kClientTop) << 8 | (x + kClientLeft)) << x << "," << y;
        }
    }

    EXPECT_EQ(update(window, value + 1, nullptr, nullptr, &whole), E_INVALIDARG) << "another surface's value";
    // The value is right here, so the refusal comes from the rectangle alone, whose right edge of
    // 5 lies left of its left edge of 10.
    const RECT inverted{10, 10, 5, 20};
    EXPECT_EQ(update(window, value, nullptr, nullptr, &inverted), E_INVALIDARG);

    // A resized window gets a new surface; the old one's value is refused.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 10, 10, 120, 90, SWP_NOZORDER));
    DWORD resized = 0;
    ULONGLONG newValue = 0;
    ASSERT_EQ(Surface(&resized, &newValue), S_OK);
    EXPECT_NE(resized, word);
    EXPECT_NE(newValue, value);
    // The rectangle still fits the larger window, which leaves the outdated value as the reason
    // for the refusal.
    EXPECT_EQ(update(window, value, nullptr, nullptr, &whole), E_INVALIDARG);
}

TEST_F(RedirectionSurface, RedirectedPresentGoesIntoTheSurfaceAtTheClientArea) {
    D3DKMT_CREATECONTEXTVIRTUAL cv{o.device, 0, 1, 0, nullptr, 0, 0};
    ASSERT_EQ(D3DKMTCreateContextVirtual(&cv), 0);
    // Exactly one row of 64 four-byte pixels, with no padding.
    constexpr UINT kPitch = 256;
    const D3DKMT_HANDLE source = kmttest::AllocateBytes(o.device, kPitch * 64);
    D3DKMT_LOCK lock{o.device, source, 0, nullptr};
    ASSERT_EQ(D3DKMTLock(&lock), 0);
    auto* bytes = static_cast<uint8_t*>(lock.pData);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            uint8_t* p = bytes + y * kPitch + x * 4;
            // Blue, green, red, alpha in memory order, which read as a little-endian word give
            // 0xFF80 followed by y and x. Pixel (63, 40) is therefore 0xFF80283F.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 0x80;
            p[3] = 0xFF;
        }
    }
    DWORD word = 0;
    ULONGLONG value = 0;
    // The surface must be fetched before the present, which needs both its word and its value.
    ASSERT_EQ(Surface(&word, &value), S_OK);

    // The source is 64 x 64; the client area is 84 x 41, so the rows below
    // it are left out.
    const RECT rect{0, 0, 64, 64};
    D3DKMT_PRESENT a{};
    a.hContext = cv.hContext;
    a.hWindow = window;
    a.hSource = source;
    a.hDestination = word;
    a.Flags = 0x10081;
    a.SubRectCnt = 1;
    a.pSrcSubRects = &rect;
    a.hWindowSurface = value;
    a.SourcePitch = kPitch;
    a.SourceFormat = KMT_PRESENT_FORMAT_B8G8R8A8;
    ASSERT_EQ(D3DKMTPresent(&a), KMT_STATUS_SUCCESS);

    D3DKMT_HANDLE allocation = 0;
    const uint32_t* surface = OpenAndLock(word, &allocation);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface[kClientTop * 100 + kClientLeft], 0xFF800000u);
    // The last client row and the last source column: row 31 + 40, column 8 + 63. Its value proves
    // that the source was placed at the client area's corner and not scaled.
    EXPECT_EQ(surface[(kClientTop + 40) * 100 + kClientLeft + 63], 0xFF80283Fu);
    // This column is still inside the 84-wide client area, but the 64-wide source does not reach
    // it, so the surface keeps its zero.
    EXPECT_EQ(surface[(kClientTop + 40) * 100 + kClientLeft + 64], 0u) << "right of the picture";
    EXPECT_EQ(surface[kClientTop * 100 + kClientLeft - 1], 0u) << "the frame";
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> shown = Picture(&w, &h);
    // The window's picture is as large as what was presented, the smaller of source and client
    // area each way: 64 of 84 across, 41 of 64 down.
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, uint32_t(kClientHeight));
    EXPECT_EQ(shown[40 * 64 + 63], 0xFF80283Fu);

    // The destination must be the window's own surface, named by its value.
    a.hWindowSurface = value + 1;
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_INVALID_PARAMETER);
    // The right value is put back so that the wrong destination is the only fault in the next
    // call.
    a.hWindowSurface = value;
    a.hDestination = source;
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_INVALID_PARAMETER);
    // The destination is still set, and without a surface value the present gets a different
    // status from the mismatches above.
    a.hWindowSurface = 0;
    EXPECT_EQ(D3DKMTPresent(&a), KMT_STATUS_NOT_IMPLEMENTED) << "a destination without a surface";
}

// A surface a device opened outlives the window's resize until the device
// closes it.
TEST_F(RedirectionSurface, OpenedSurfaceLivesUntilTheDeviceClosesIt) {
    DWORD word = 0;
    ULONGLONG value = 0;
    ASSERT_EQ(Surface(&word, &value), S_OK);
    D3DKMT_HANDLE allocation = 0;
    // Opened before the resize, so the device has its own hold on the surface when the window
    // moves on to another.
    const D3DKMT_HANDLE resource = Open(word, &allocation);

    ASSERT_TRUE(SetWindowPos(window, nullptr, 10, 10, 120, 90, SWP_NOZORDER));
    DWORD resized = 0;
    // Asking again gives the window its new surface, which leaves the device as the old one's only
    // holder.
    ASSERT_EQ(Surface(&resized, &value), S_OK);
    KmtAllocation described{};
    EXPECT_TRUE(KmtGetAllocation(allocation, &described)) << "still opened";

    ASSERT_EQ(Close(resource), KMT_STATUS_SUCCESS);
    EXPECT_FALSE(KmtGetAllocation(allocation, &described)) << "closed by its last holder";
    // Open overwrites the allocation handle, so the check below is about the new surface. The
    // window holds that one as well, and the device's close does not end it.
    ASSERT_EQ(Close(Open(resized, &allocation)), KMT_STATUS_SUCCESS);
    EXPECT_TRUE(KmtGetAllocation(allocation, &described)) << "the window's current surface stays";
}

} // namespace
