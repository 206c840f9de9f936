// Events as other processes raise them, through the settings application's
// event dispatcher with the lifecycle manager's handlers subscribed:
// WM_COPYDATA records of any id and size (as the layer delivers them: a copy
// of exactly the bytes that came) and posted messages of any id with any
// wParam and lParam. Input: records of a kind byte (even: posted, odd:
// copy-data), a 16-bit id, wParam and lParam (posted) or dwData and a
// 16-bit length with the bytes (copy-data).
//
// Ids that end the program or show its windows (WM_CLOSE, WM_SYSCOMMAND,
// WM_DESTROY, WM_ENDSESSION,
// exit, show, the restarts of the UI, the factory reset) are left out: they
// tear down what the run needs and are driven by the end-to-end tests.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <windows.h>

#include "EventIds.h"
#include "EventManager.h"
#include "Lifecycle.h"
#include "ServiceLocator.h"

namespace {

Core::EventManager* g_events = nullptr;

bool LeftOut(uint32_t id) {
    switch (id) {
    case WM_CLOSE:
    case WM_SYSCOMMAND:
    case WM_DESTROY:
    case WM_ENDSESSION:
    case Core::WMQK_EXIT:
    case Core::WMQK_SHOW:
    case Core::WMQK_TJ_RESTART_UI:
    case Core::WMQK_MGPUYKD_RESTART_UI:
    case Core::WMQK_VM_RESTART_UI:
    case Core::WMQK_LARGEPAGE_RESTART_UI:
    case Core::QK_EVENT_RESTORE_TO_FACTORY: return true;
    default: return false;
    }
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
    auto* lifecycle = new Core::Lifecycle;
    lifecycle->BeginLifecycle();
    g_events = Core::ServiceLocator::GetEventManager();
    g_events->RefreshDispatchTable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HWND window = g_events->EventWindow();
    while (size >= 3) {
        const bool copyData = Take<uint8_t>(data, size) & 1;
        const uint32_t id = Take<uint16_t>(data, size);
        if (!copyData) {
            const auto wParam = Take<uint64_t>(data, size);
            const auto lParam = Take<int64_t>(data, size);
            // A timer's id is the event it raises.
            // Another process can only post: the loop lets a posted message
            // through to the window procedure as Run does.
            const MSG posted{window, id, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam), 0, {}};
            if (!LeftOut(id) && !(id == WM_TIMER && LeftOut(static_cast<uint32_t>(wParam))) &&
                g_events->AcceptPosted(posted))
                g_events->WindowProc(window, id, posted.wParam, posted.lParam);
            continue;
        }
        const auto dwData = Take<uint64_t>(data, size);
        const size_t length = std::min<size_t>(Take<uint16_t>(data, size), size);
        // Exactly sized, so that the address sanitizer sees any read past the end.
        void* bytes = length ? std::malloc(length) : nullptr;
        if (length) std::memcpy(bytes, data, length);
        data += length;
        size -= length;
        COPYDATASTRUCT record{static_cast<ULONG_PTR>(dwData), static_cast<DWORD>(length), bytes};
        if (!LeftOut(id)) g_events->WindowProc(window, WM_COPYDATA, id, reinterpret_cast<LPARAM>(&record));
        std::free(bytes);
    }
    return 0;
}
