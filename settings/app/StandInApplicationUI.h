/*
 * Lets the lifecycle hold an application by id, shells and title while giving it nothing to open.
 * One object is at once the lifecycle participant, the IApplication it describes and an event
 * client; its event and show callbacks are empty, and ConnectModel reports failure.
 */
#pragma once
// An application UI whose pages are not built yet: registered in its shells
// under its id, reported unsupported so no shell offers it.
#include <QString>

#include <vector>

#include "EventManagerClient.h"
#include "IApplication.h"
#include "IUIApplicationLifecycleParticipant.h"

namespace Core {

class StandInApplicationUI : public Foundations::IUIApplicationLifecycleParticipant,
                             public Foundations::IApplication,
                             public EventManagerClient {
public:
    StandInApplicationUI(int applicationId, std::vector<int> shellIds, const char* title);
    ~StandInApplicationUI();

    void RegisterQmlTypes() override {}
    void UnregisterEvents() override {}
    void RegisterEvents() override {}
    void GetPrerequisiteRuntimes(std::vector<int>* runtimeIds) override;
    int ConnectModel(QQmlContext* shellContext, int shellId) override;
    void OnShow(int) override {}
    void OnHide(int) override {}
    QString GetQmlUrl(int shellId) override;
    // The application is this same object, so the pointer is valid only as long as the participant
    // lives.
    Foundations::IApplication* GetApplication() override { return this; }
    int GetApplicationId() override { return applicationId_; }
    void GetShellIds(std::vector<int>* shellIds) override;
    void UnloadModels(int) override {}

    bool IsSupported() override { return false; }
    bool IsPlaceholder() override { return true; }
    QString GetIconUrl() override { return QString(); }
    QString GetTitle() override { return title_; }
    QString GetDescription() override { return QString(); }

    int OnEvent(const EventArgs*) override { return 0; }

private:
    int applicationId_;
    std::vector<int> shellIds_;
    // Also names the page: GetQmlUrl turns the title "Abc" into qrc:/Qml/Placeholder/Abc.qml, so
    // changing one changes the other.
    QString title_;
};

} // namespace Core
