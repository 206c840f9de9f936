// A stand-in for the recording host's entry until the controller exists: it
// starts the core services, runs the event loop and reports on stdout what
// reached it, so end-to-end tests can drive it from other processes.
//
// Lines written: "ready", "config InstantReplayDuration=<n>", "hotkey <id>"
// for every command the hotkey manager posts, "mode <0|1>" (the hotkey
// manager's mode after each settings change), "notice <message> <wParam>"
// for session, power and device notices, "exit". DVR_CMD_REC_START sets the
// recording byte of the shared block and announces the header change to the
// settings application's windows.
#include <cstdio>
#include <cstring>
#include <memory>

#include <windows.h>

#include "app/HostStartup.h"
#include "core/Configurations.h"
#include "core/DVRSharedMemory.h"
#include "core/EventManager.h"
#include "core/HotKeyManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RecorderComponentId.h"
#include "machine/RootCheck.h"

namespace {

constexpr uint32_t kReportMode = 0x83F0;

constexpr char kUsage[] = "usage: qvxdvr_core_host\n"
                          "  takes no word: runs the recording host's core services and prints what reaches them\n";

BOOL CALLBACK PostStateChanged(HWND hwnd, LPARAM) {
    char16_t name[64] = {};
    if (GetClassNameW(hwnd, name, 64) > 0 && std::u16string(name) == u"QkEventWindowClass") {
        PostMessageW(hwnd, Core::DVR_MSG_STATE_CHANGED, 0, 0);
    }
    return TRUE;
}

class HostClient final : public Core::EventManagerClient {
public:
    int32_t OnEvent(const Core::EventArgs* args) override {
        Core::EventManager* events = Core::ServiceLocator::GetEventManager();
        Core::Configurations* store = Core::ServiceLocator::GetConfigurations();
        switch (args->id) {
        case Core::DVR_CONFIGCHANGED:
            std::printf("config InstantReplayDuration=%d\n", store->GetInstantReplayDuration());
            // The hotkey manager reloads in this same dispatch; its mode is
            // reported once the dispatch is over.
            PostMessageW(events->GetWindowHandle(), kReportMode, 0, 0);
            break;
        case kReportMode: std::printf("mode %d\n", Core::ServiceLocator::GetHotKeyManager()->CurrentMode()); break;
        case WM_WTSSESSION_CHANGE:
        case WM_POWERBROADCAST:
        case WM_DEVICECHANGE:
            std::printf("notice %#x %#llx\n", args->id, static_cast<unsigned long long>(args->wParam));
            break;
        case Core::DVR_CMD_REC_START:
            if (block_->Block()) {
                block_->Block()->recordingActive = 1;
                EnumWindows(&PostStateChanged, 0);
            }
            break;
        case Core::DVR_CMD_EXIT: std::printf("exit\n"); break;
        default: std::printf("hotkey %#x\n", args->id); break;
        }
        std::fflush(stdout);
        return 0;
    }

    // A block left by an earlier host starts from zeros.
    void TakeBlock() {
        block_ = Core::ServiceLocator::GetConfigurations()->GetSharedMemory();
        if (block_->Block()) std::memset(block_->View(), 0, Core::kSharedMemorySize);
        EnumWindows(&PostStateChanged, 0);
    }

private:
    std::shared_ptr<Core::DVRSharedMemory> block_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "qvxdvr_core_host: unknown word '%s'\n%s", argv[1], kUsage);
        return 2;
    }
    if (valtor::machine::ReportUnusableRoot("qvxdvr_core_host")) return 1;
    // Unlike the host's entry, the stand-in runs on without the display library.
    Core::StartCoreServices();
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    HostClient client;
    for (uint32_t id : {Core::DVR_CONFIGCHANGED, kReportMode, Core::DVR_CMD_REC_START, Core::DVR_CMD_EXIT,
                        static_cast<uint32_t>(WM_WTSSESSION_CHANGE), static_cast<uint32_t>(WM_POWERBROADCAST),
                        static_cast<uint32_t>(WM_DEVICECHANGE)}) {
        events->RegisterForEvent(Core::kDvrManagerComponent, id, &client);
    }
    // Every command a hotkey can post.
    for (uint32_t id : {Core::DVR_CMD_TOGGLE_TOOLBAR, Core::DVR_CMD_TOGGLE_REC, Core::DVR_CMD_TOGGLE_STREAM,
                        Core::DVR_CMD_TOGGLE_CAMERA, Core::DVR_CMD_TOGGLE_MIC, Core::DVR_CMD_STILL_CAP,
                        Core::DVR_CMD_SAVE_IR, 0x80D9u, 0x80DAu, 0x8124u, 0x80DBu,
                        Core::DVR_CMD_TOGGLE_REGION_CAPTURE_RECORDING, Core::DVR_CMD_TOGGLE_REGION_CAPTURE_STREAMING,
                        Core::DVR_EVENT_PUSHTOTALK_MUTE, Core::DVR_EVENT_PUSHTOTALK_UNMUTE}) {
        events->RegisterForEvent(Core::kDvrManagerComponent, id, &client);
    }
    // The commands of the command tool's words.
    for (uint32_t id :
         {Core::DVR_CMD_REC_STOP, Core::DVR_CMD_TOGGLE_IR, Core::DVR_CMD_STOP_STREAMING, Core::DVR_CMD_SHOW_TOOLBAR,
          Core::DVR_CMD_HIDE_TOOLBAR, Core::DVR_REGION_CAPTURE_TO_FILE, Core::DVR_REGION_CAPTURE_STREAMING}) {
        events->RegisterForEvent(Core::kDvrManagerComponent, id, &client);
    }
    client.TakeBlock();
    std::printf("ready\n");
    std::fflush(stdout);
    events->Run(nullptr);
    Core::ServiceLocator::Teardown();
    return 0;
}
