#pragma once
// A shell UI whose window is not built yet: registered under its shell id;
// building its models fails, so it is never shown.
#include <QString>

#include "EventManagerClient.h"
#include "IUIShellLifecycleParticipant.h"

namespace Core {

class StandInShellUI : public Foundations::IUIShellLifecycleParticipant, public EventManagerClient {
 public:
  StandInShellUI(int shellId, const char* qmlUrl);
  ~StandInShellUI();

  void RegisterQmlTypes() override {}
  void UnregisterEvents() override {}
  void RegisterEvents() override {}
  void GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) override;
  int ConnectModel(QQmlEngine* engine, QQmlContext** context) override;
  QQmlContext* GetContext() override { return nullptr; }
  void OnShow() override {}
  void OnHide() override {}
  QString GetQmlUrl() override { return qmlUrl_; }
  void NavigateToDefault() override {}
  void NavigateToApplication(int) override {}
  int GetShellId() override { return shellId_; }
  void UnloadModels() override {}
  int OnEvent(const EventArgs*) override { return 0; }

 private:
  int shellId_;
  QString qmlUrl_;
};

}  // namespace Core
