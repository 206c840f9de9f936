// The controller's part of the stream's chat: the panel is made with the
// preload, started with a stream that asks for chat or viewers, stopped
// with the stream.
#include "control/DVRManager.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "overlays/DVRChatPanel.h"

namespace Core {
namespace {
constexpr int kComponent = 6;
constexpr UINT kInterfaceTickMs = 16;
} // namespace

bool DVRManager::EnsureInterfaceTimer() {
    if (interfaceTimer_ != 0) return true;
    EventManager* events = ServiceLocator::GetEventManager();
    if (!events || events->CreateTimerEvent(kInterfaceTickMs, &interfaceTimer_) != 0) interfaceTimer_ = 0;
    return interfaceTimer_ != 0;
}

void DVRManager::ReleaseInterfaceTimerIfUnused() {
    if (interfaceTimer_ == 0 || toolbar_ || (chatPanel_ && chatPanel_->IsStarted())) return;
    if (EventManager* events = ServiceLocator::GetEventManager()) events->KillTimerEvent(interfaceTimer_);
    interfaceTimer_ = 0;
}

void DVRManager::ApplyChatSetting(int32_t service) {
    if (!chatPanel_) return;
    Configurations* settings = ServiceLocator::GetConfigurations();
    if (settings->GetChatOverlayEnabled() || settings->GetChatShowViewer()) {
        if (!EnsureInterfaceTimer()) Logger::LogError(kComponent, "No interface timer for the stream chat");
        chatPanel_->StartChatClient(service, interfaceTimer_);
    } else {
        StopChat();
    }
}

void DVRManager::StopChat() {
    if (!chatPanel_) return;
    chatPanel_->StopChat();
    ReleaseInterfaceTimerIfUnused();
}

} // namespace Core
