// The peer side of the compositing element: an overlay's picture reaches the
// overlay program's window of its name through the named mapping, as the
// program would read it, and the window is looked up again when it is gone.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "OpenCLTestDevice.h"
#include "core/PeerFrameRecord.h"
#include "core/ServiceLocator.h"
#include "overlays/AlphaBlendElement.h"

namespace {

constexpr char16_t kName[] = u"0d9b6a43-peer-test-overlay";

class PeerOverlay : public Pipelines::AlphaBlendElement {
public:
    explicit PeerOverlay(bool swap) {
        swapRedBlue_ = swap;
        CreatePeerMapping();
    }
    const char16_t* GetPeerName() override { return kName; }
};

// A window of the overlay program, on this thread: it records what it gets.
class FakePeer {
public:
    FakePeer() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Proc;
        wc.lpszClassName = u"PeerTestWindow";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, u"PeerTestWindow", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        SetPropW(window_, kName, reinterpret_cast<HANDLE>(1));
        received.clear();
    }
    ~FakePeer() { Close(); }
    void Close() {
        if (window_) DestroyWindow(std::exchange(window_, nullptr));
    }
    // What arrived so far, after the queue is drained.
    std::vector<std::pair<UINT, WPARAM>> Messages() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return received;
    }
    static inline std::vector<std::pair<UINT, WPARAM>> received;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message >= 0x800A && message <= 0x800D) received.emplace_back(message, wParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    HWND window_ = nullptr;
};

std::vector<uint8_t> Mapped(size_t bytes) {
    std::vector<uint8_t> out;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kName);
    if (!mapping) return out;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, bytes)) {
        out.assign(static_cast<const uint8_t*>(view), static_cast<const uint8_t*>(view) + bytes);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return out;
}

class AlphaBlendPeer : public testing::Test {
protected:
    void TearDown() override { Core::ServiceLocator::Teardown(); }
};

// Placement, desktop origin and opacity go into the header; the swapping
// overlay's red and blue are exchanged; the sizes count the 8 trailing bytes.
TEST_F(AlphaBlendPeer, APictureReachesThePeerAsARecordOfItsMapping) {
    FakePeer peer;
    PeerOverlay overlay(true);
    Core::DesktopInfo desktop;
    desktop.x = 1920;
    desktop.y = 10;
    overlay.SetDesktop(desktop);
    overlay.SetPlacement(40, 20, 100, 50, 0.5f);
    const int32_t width = 3, height = 2, stride = 16; // rows with 4 spare bytes
    std::vector<uint8_t> pixels(size_t(stride) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i);
    overlay.SendFrameToPeer(width, height, stride, pixels.data());
    const uint64_t total = 48 + 16 * 2;
    ASSERT_EQ(peer.Messages(), (std::vector<std::pair<UINT, WPARAM>>{{0x800D, WPARAM(total)}}));
    const std::vector<uint8_t> record = Mapped(total);
    ASSERT_EQ(record.size(), total);
    Core::PeerFrameHeader header;
    std::memcpy(&header, record.data(), sizeof header);
    EXPECT_EQ(header.totalSize, total);
    EXPECT_EQ(header.x, 2020);
    EXPECT_EQ(header.y, 60);
    EXPECT_EQ(header.width, 40);
    EXPECT_EQ(header.height, 20);
    EXPECT_EQ(header.alpha, 127);
    EXPECT_EQ(header.bitmapWidth, width);
    EXPECT_EQ(header.bitmapHeight, height);
    EXPECT_EQ(header.stride, stride);
    for (size_t at = 0; at < pixels.size(); at += 4) {
        EXPECT_EQ(record[40 + at], pixels[at + 2]) << at;
        EXPECT_EQ(record[40 + at + 1], pixels[at + 1]) << at;
        EXPECT_EQ(record[40 + at + 2], pixels[at]) << at;
        EXPECT_EQ(record[40 + at + 3], pixels[at + 3]) << at;
    }
    EXPECT_EQ(std::vector<uint8_t>(record.end() - 8, record.end()), std::vector<uint8_t>(8, 0));

    overlay.ShowPeer(5);
    overlay.PresentPeerFrame();
    overlay.ShowPeer(0);
    EXPECT_EQ(peer.Messages(),
              (std::vector<std::pair<UINT, WPARAM>>{{0x800D, WPARAM(total)}, {0x800A, 5}, {0x800B, 0}, {0x800A, 0}}));
}

// The mapping holds 64 MiB: the largest picture that fits is sent, the first
// that does not is not announced at all.
TEST_F(AlphaBlendPeer, APictureTooLargeForTheMappingIsNotAnnounced) {
    FakePeer peer;
    PeerOverlay overlay(false);
    const int32_t width = 4096, stride = width * 4;
    const int32_t fits = (int32_t(Core::kPeerMappingSize) - 48) / stride; // 4095 rows
    std::vector<uint8_t> pixels(size_t(stride) * size_t(fits + 1), 0x5A);
    overlay.SendFrameToPeer(width, fits, stride, pixels.data());
    overlay.SendFrameToPeer(width, fits + 1, stride, pixels.data());
    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, WPARAM(48 + uint64_t(stride) * fits));
    // Sizes no picture has are refused before anything is read.
    overlay.SendFrameToPeer(0, 1, 4, pixels.data());
    overlay.SendFrameToPeer(2, 1, 7, pixels.data());
    overlay.SendFrameToPeer(2, -1, 8, pixels.data());
    overlay.SendFrameToPeer(2, 1, 8, nullptr);
    EXPECT_EQ(peer.Messages().size(), 1u);
}

// Before the program has made its window nothing is sent; the first call
// after it finds it; a window that has gone is looked for again.
TEST_F(AlphaBlendPeer, ThePeerWindowIsFoundWhenItComesAndAgainWhenItIsReplaced) {
    PeerOverlay overlay(false);
    overlay.ShowPeer(5);
    FakePeer first;
    overlay.ShowPeer(5);
    EXPECT_EQ(first.Messages(), (std::vector<std::pair<UINT, WPARAM>>{{0x800A, 5}}));
    first.Close();
    overlay.PresentPeerFrame(); // fails on the closed window
    FakePeer second;
    overlay.PresentPeerFrame();
    EXPECT_EQ(second.Messages(), (std::vector<std::pair<UINT, WPARAM>>{{0x800B, 0}}));
}

// An OpenCL image goes as its mapped rows.
TEST_F(AlphaBlendPeer, AnImageIsSentAsItsRows) {
    DeviceOpenCL* device = opencltest::SharedDevice();
    ASSERT_TRUE(device);
    FakePeer peer;
    PeerOverlay overlay(false);
    OverlayParameters parameters;
    parameters.deviceOpenCL = device;
    overlay.Init(parameters, 7);
    const uint8_t pixels[4 * 4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
    cl_mem image = opencltest::MakeImage(device, CL_RGBA, 4, 2, pixels);
    ASSERT_NE(image, nullptr);
    overlay.SendImageToPeer(image);
    const auto messages = peer.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::vector<uint8_t> record = Mapped(messages[0].second);
    ASSERT_GE(record.size(), 48u);
    Core::PeerFrameHeader header;
    std::memcpy(&header, record.data(), sizeof header);
    EXPECT_EQ(header.bitmapWidth, 4);
    EXPECT_EQ(header.bitmapHeight, 2);
    EXPECT_GE(header.stride, 16);
    EXPECT_EQ(header.totalSize, Core::PeerRecordSize(header.stride, 2));
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 40, record.begin() + 48), std::vector<uint8_t>(pixels, pixels + 8));
    clReleaseMemObject(image);
}

} // namespace
