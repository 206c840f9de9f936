// A stand-in for the recording host's entry until the controller exists: it
// starts the core services, runs the event loop and reports on stdout what
// reached it, so end-to-end tests can drive it from other processes.
//
// Lines written: "ready", "config InstantReplayDuration=<n>", "hotkey <id>",
// "exit". DVR_CMD_REC_START sets the recording byte of the shared block and
// announces the header change to the settings application's windows.
#include <cstdio>
#include <cstring>
#include <memory>

#include <windows.h>

#include "Configurations.h"
#include "DVRSharedMemory.h"
#include "DisplayLibrary.h"
#include "EventIds.h"
#include "EventManager.h"
#include "Logger.h"
#include "RecorderComponentId.h"
#include "ServiceLocator.h"

namespace {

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
      case WM_CREATE:
        // The window exists; hotkeys can be registered from here on.
        events->CreateHotkey(Core::DVR_CMD_TOGGLE_REC, MOD_CONTROL | MOD_SHIFT, 'R');
        break;
      case Core::DVR_CONFIGCHANGED:
        std::printf("config InstantReplayDuration=%d\n", store->GetInstantReplayDuration());
        break;
      case Core::DVR_CMD_TOGGLE_REC:
        std::printf("hotkey %#x\n", args->id);
        break;
      case Core::DVR_CMD_REC_START:
        if (block_->Block()) {
          block_->Block()->recordingActive = 1;
          EnumWindows(&PostStateChanged, 0);
        }
        break;
      case Core::DVR_CMD_EXIT:
        std::printf("exit\n");
        break;
      default:
        break;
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

}  // namespace

int main() {
  bool bound = Core::DisplayLibrary::Load();
  Core::Logger::Initialize();
  if (!bound) Core::Logger::LogError(Core::kOxlComponent, "Failed to initialize OXL");
  Core::EventManager* events = Core::ServiceLocator::GetEventManager();
  HostClient client;
  for (uint32_t id : {static_cast<uint32_t>(WM_CREATE), Core::DVR_CONFIGCHANGED, Core::DVR_CMD_TOGGLE_REC,
                      Core::DVR_CMD_REC_START, Core::DVR_CMD_EXIT}) {
    events->RegisterForEvent(Core::kDvrManagerComponent, id, &client);
  }
  Core::ServiceLocator::GetConfigurations();
  client.TakeBlock();
  std::printf("ready\n");
  std::fflush(stdout);
  events->Run(nullptr);
  Core::ServiceLocator::Teardown();
  return 0;
}
