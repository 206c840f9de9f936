// Keeping the game's input from it while the in-game toolbar is open: the
// handshake with the hook library in the game's process and the low-level
// hook thread.
#include <cstdio>
#include <memory>

#include "control/ForegroundDesktop.h"
#include "control/GameWindowServices.h"
#include "control/KeyForward.h"
#include "control/ProcessIdentity.h"
#include "core/MousePosManager.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"

namespace Core {

namespace {

constexpr char16_t kRemoveHookMutex[] = u"QvxRemoveHookM";
constexpr DWORD kThreadStopWaitMs = 100;
// The hook thread makes its queue before the blocking call returns, so
// that the unblocking call's close always reaches it.
constexpr DWORD kThreadReadyWaitMs = 10000;

LRESULT CALLBACK LowLevelMouseProc(int code, WPARAM message, LPARAM record) {
    if (code < 0) return CallNextHookEx(nullptr, code, message, record);
    // The toolbar moves its own cursor from raw input.
    return 1;
}

LRESULT CALLBACK LowLevelKeyboardProc(int code, WPARAM message, LPARAM record) {
    if (code >= 0 && record) {
        KeyForwardRecord forward = BuildKeyForwardRecord(message, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(record));
        EnumWindows(EnumKeyForwardWindowsProc, reinterpret_cast<LPARAM>(&forward));
    }
    return CallNextHookEx(nullptr, code, message, record);
}

// Shared by the starting thread and the hook thread, whichever ends last
// closes the event.
struct ReadySignal {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~ReadySignal() {
        if (event) CloseHandle(event);
    }
};

DWORD WINAPI LowLevelInputThread(LPVOID context) {
    std::shared_ptr<ReadySignal> ready = std::move(*static_cast<std::shared_ptr<ReadySignal>*>(context));
    delete static_cast<std::shared_ptr<ReadySignal>*>(context);
    Logger::LogDebug(kDvrManagerComponent, "Low Level Mouse hooked");
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, LowLevelMouseProc, nullptr, 0);
    HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, LowLevelKeyboardProc, nullptr, 0);
    SetEvent(ready->event);
    ready.reset();
    if (!mouse) {
        if (keyboard) UnhookWindowsHookEx(keyboard);
        return 0;
    }
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_CLOSE) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    UnhookWindowsHookEx(mouse);
    if (keyboard) UnhookWindowsHookEx(keyboard);
    Logger::LogDebug(kDvrManagerComponent, "Low Level Mouse unhooked");
    return 0;
}

} // namespace

void GameWindowServices::BlockGameInput(const DesktopInfo* desktop) {
    if (!desktop) return;
    MousePosManager* mouse = ServiceLocator::GetMousePosManager();
    if (mouse) mouse->SetWindow(*desktop);
    CURSORINFO cursor{};
    cursor.cbSize = sizeof cursor;
    if (mouse && GetCursorInfo(&cursor)) mouse->SetPosition(cursor.ptScreenPos.x, cursor.ptScreenPos.y);
    HWND game = GetDesktopGameWindow(desktop);
    if (!game) return;
    const DWORD processId = GetWindowProcessId(game);
    if (!IsPackagedProcess(processId)) {
        char name[32];
        std::snprintf(name, sizeof name, "QvxSetHookE_%X", static_cast<unsigned>(processId));
        Logger::LogDebug(kDvrManagerComponent, "Signal mouse event process %d (%x)", static_cast<int>(processId),
                         static_cast<unsigned>(processId));
        if (hookEvent_) CloseHandle(hookEvent_);
        hookEvent_ = OpenEventW(EVENT_MODIFY_STATE, FALSE, ToWide(name).c_str());
        if (hookEvent_) {
            if (!hookMutex_) {
                hookMutex_ = CreateMutexW(nullptr, FALSE, kRemoveHookMutex);
                // Taken or not (another owner), the game is asked all the same.
                if (hookMutex_) WaitForSingleObject(hookMutex_, 0);
            }
            SetEvent(hookEvent_);
        } else {
            Logger::LogError(kDvrManagerComponent, "Cannot open mouse event %d", static_cast<int>(GetLastError()));
        }
    }
    if (!hookThread_) StartHookThread();
}

void GameWindowServices::UnblockGameInput() {
    if (hookMutex_) {
        ReleaseMutex(hookMutex_);
        CloseHandle(hookMutex_);
        hookMutex_ = nullptr;
    }
    if (hookEvent_) {
        CloseHandle(hookEvent_);
        hookEvent_ = nullptr;
    }
    StopHookThread();
}

void GameWindowServices::StartHookThread() {
    auto ready = std::make_shared<ReadySignal>();
    if (!ready->event) return;
    auto* handOver = new std::shared_ptr<ReadySignal>(ready);
    hookThread_ = CreateThread(nullptr, 0, LowLevelInputThread, handOver, 0, &hookThreadId_);
    if (!hookThread_) {
        delete handOver;
        hookThreadId_ = 0;
        return;
    }
    WaitForSingleObject(ready->event, kThreadReadyWaitMs);
}

void GameWindowServices::StopHookThread() {
    if (!hookThread_) return;
    // A thread that takes longer is let go; its close is queued and it ends
    // on its own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        PostThreadMessageW(hookThreadId_, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(hookThread_, kThreadStopWaitMs) == WAIT_OBJECT_0) break;
    }
    CloseHandle(hookThread_);
    hookThread_ = nullptr;
    hookThreadId_ = 0;
}

} // namespace Core
