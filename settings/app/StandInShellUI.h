#pragma once
// A shell UI whose own window is not built yet, registered under its shell
// id. With a placeholder page it builds a window that says which shell it
// stands for; without one, building its models fails and it is never shown.
#include <QString>

#include "EventManagerClient.h"
#include "IUIShellLifecycleParticipant.h"

namespace Core {

class StandInShellUI : public Foundations::IUIShellLifecycleParticipant, public EventManagerClient {
public:
    StandInShellUI(int shellId, const char* qmlUrl, bool placeholder = false);
    ~StandInShellUI();

    void RegisterQmlTypes() override;
    void UnregisterEvents() override {}
    void RegisterEvents() override {}
    void GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) override;
    int ConnectModel(QQmlEngine* engine, QQmlContext** context) override;
    QQmlContext* GetContext() override { return context_; }
    void OnShow() override;
    void OnHide() override;
    QString GetQmlUrl() override { return qmlUrl_; }
    void NavigateToDefault() override {}
    void NavigateToApplication(int) override {}
    int GetShellId() override { return shellId_; }
    void UnloadModels() override;
    int OnEvent(const EventArgs*) override { return 0; }

private:
    int shellId_;
    QString qmlUrl_;
    bool placeholder_;
    QQmlContext* context_ = nullptr;
};

} // namespace Core
