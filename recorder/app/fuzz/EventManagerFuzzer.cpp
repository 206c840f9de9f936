// Events as other processes raise them, through the recording host's event
// window with its core services subscribed, as the host starts them:
// WM_COPYDATA records of any id and size sent to the window, and posted
// messages of any id with any wParam and lParam. Input: records of a kind
// byte (even: posted, odd: copy-data), a 16-bit id, wParam and lParam
// (posted) or dwData and a 16-bit length with the bytes (copy-data).
//
// Ids that end the event loop (WM_CLOSE and WM_SYSCOMMAND, which close the
// window, WM_DESTROY, WM_QUIT, WM_ENDSESSION, the exit command) are left out: they tear down what the run needs and are
// driven by the end-to-end tests. So is the Windows layer's own stall
// message, which hangs the window's thread for wParam milliseconds to let
// tests play a hung host: it is no message of the platform.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <windows.h>

#include "win32/inject.h"

#include "app/HostStartup.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RecorderComponentId.h"

namespace {

// An id no service uses: its dispatch, posted behind the input's messages,
// shows that the loop has taken them all.
constexpr uint32_t kDrained = 0xBF00;

struct DrainWatch final : Core::EventManagerClient {
    int32_t OnEvent(const Core::EventArgs*) override {
        SetEvent(done);
        return 0;
    }
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

DrainWatch* g_watch = nullptr;
HWND g_window = nullptr;
std::thread* g_loop = nullptr;

// At exit, as the host ends: the loop first, then the services, while the
// libraries they hold are still loaded.
void StopLoop() {
    PostMessageW(g_window, Core::DVR_CMD_EXIT, 0, 0);
    g_loop->join();
    Core::ServiceLocator::Teardown();
}

bool LeftOut(uint32_t id) {
    return id == WM_CLOSE || id == WM_SYSCOMMAND || id == WM_DESTROY || id == WM_QUIT || id == WM_ENDSESSION ||
           id == Core::DVR_CMD_EXIT || id == VALTOR_WM_STALL || id == kDrained;
}

template <typename T> T Take(const uint8_t*& data, size_t& size) {
    T value{};
    const size_t n = std::min(size, sizeof value);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Core::StartCoreServices();
    Core::ServiceLocator::GetSystemServices();
    Core::ServiceLocator::GetMousePosManager();
    Core::ServiceLocator::GetLocalizationServices();
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    g_watch = new DrainWatch;
    events->RegisterForEvent(Core::kEventManagerComponent, kDrained, g_watch);
    g_loop = new std::thread([events] { events->Run(nullptr); });
    for (int waited = 0; !(g_window = events->GetWindowHandle()) && waited < 1000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!g_window) {
        std::fprintf(stderr, "the event window did not come up\n");
        std::abort();
    }
    std::atexit(StopLoop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    while (size >= 3) {
        const bool copyData = Take<uint8_t>(data, size) & 1;
        const uint32_t id = Take<uint16_t>(data, size);
        if (!copyData) {
            const auto wParam = Take<uint64_t>(data, size);
            const auto lParam = Take<int64_t>(data, size);
            if (!LeftOut(id) && !(id == WM_TIMER && LeftOut(static_cast<uint32_t>(wParam))))
                PostMessageW(g_window, id, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
            continue;
        }
        const auto dwData = Take<uint64_t>(data, size);
        const size_t length = std::min<size_t>(Take<uint16_t>(data, size), size);
        COPYDATASTRUCT record{static_cast<ULONG_PTR>(dwData), static_cast<DWORD>(length), const_cast<uint8_t*>(data)};
        data += length;
        size -= length;
        if (!LeftOut(id)) SendMessageW(g_window, WM_COPYDATA, id, reinterpret_cast<LPARAM>(&record));
    }
    PostMessageW(g_window, kDrained, 0, 0);
    if (WaitForSingleObject(g_watch->done, 20000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the event loop did not take the input's messages within 20 s\n");
        std::abort();
    }
    return 0;
}
