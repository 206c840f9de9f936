// The records the recording host shares with other processes. An input
// whose first byte is even is written over the shared block's state and
// running-game record, as the settings application (or anything else of the
// machine root that opens the block) may leave them, and the host reads the
// block back. An odd first byte makes the rest a toolbar picture (position,
// size, stride, lock status, then its rows) that the host passes to the
// overlay program's section, with a peer window present. Neither may crash
// the host, nor write outside the section.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <windows.h>

#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/FullScreenWindow.h"
#include "core/ServiceLocator.h"
#include "core/ToolbarImageSource.h"
#include "core/base/EventIds.h"

namespace {

template <typename T> T Take(const uint8_t*& data, size_t& size) {
    T value{};
    const size_t n = std::min(size, sizeof value);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

// A picture whose rows hold exactly stride x height bytes, as the toolbar's
// lock promises; the geometry itself is the input's.
class Picture final : public Core::ToolbarImage, public Core::ToolbarImageSource {
public:
    static constexpr size_t kMostBytes = 4u << 20;

    Picture(const uint8_t* data, size_t size) {
        position_.x = Take<int32_t>(data, size);
        position_.y = Take<int32_t>(data, size);
        size_.cx = Take<int16_t>(data, size);
        size_.cy = Take<int16_t>(data, size);
        stride_ = Take<int16_t>(data, size);
        status_ = Take<uint8_t>(data, size) & 3;
        const size_t bytes =
            static_cast<size_t>(std::max(stride_, 0)) * static_cast<size_t>(std::max<LONG>(size_.cy, 0));
        // A picture too large to hold is one whose lock fails.
        if (bytes > kMostBytes) status_ = 3;
        if (size_.cx >= 0 && size_.cy >= 0 && stride_ >= 0 && bytes <= kMostBytes) {
            rows_.resize(bytes);
            if (bytes && size) std::memcpy(rows_.data(), data, std::min(size, bytes));
        }
    }
    ToolbarImage* GetBitmap(POINT* position, SIZE* size) override {
        *position = position_;
        *size = size_;
        return this;
    }
    int LockArgb(int32_t, int32_t, const uint8_t** rows, int32_t* stride) override {
        *rows = rows_.empty() ? nullptr : rows_.data();
        *stride = stride_;
        return status_ == 3 ? 5 : 0;
    }
    void Unlock() override {}

private:
    POINT position_{};
    SIZE size_{};
    int32_t stride_ = 0;
    int status_ = 0;
    std::vector<uint8_t> rows_;
};

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

Core::FullScreenWindow* g_overlay = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = u"ToolbarPeer";
    RegisterClassW(&wc);
    HWND peer = CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetPropW(peer, Core::FullScreenWindow::kSectionName, peer);
    g_overlay = new Core::FullScreenWindow;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool toolbar = data[0] & 1;
    ++data;
    --size;
    if (!toolbar) {
        Core::Configurations* store = Core::ServiceLocator::GetConfigurations();
        std::shared_ptr<Core::DVRSharedMemory> memory = store->GetSharedMemory();
        if (Core::SharedBlockLayout* block = memory->Block()) {
            constexpr size_t kState = offsetof(Core::SharedBlockLayout, inGameUi);
            const size_t state = std::min(size, kState);
            std::memcpy(block, data, state);
            std::memcpy(&block->runningGame, data + state, std::min(size - state, sizeof(Core::RunningGameRecord)));
        }
        store->IsAnyCaptureActiveInSharedMemory();
        return 0;
    }
    Picture picture(data, size);
    g_overlay->Show(&picture);
    const Core::EventArgs changed{Core::DVR_EVENT_TOOLBAR_IMAGE_CHANGED, 0, 0};
    g_overlay->OnEvent(&changed);
    g_overlay->Hide();
    return 0;
}
