#pragma once
// The main thread's only way into the UI thread: each signal is connected to
// the slot of the same task with a blocking queued connection, so the emitter
// waits until the slot has run on the UI thread. Must be created there.
#include <QObject>

#include "UIIds.h"

namespace Core {

class Lifecycle;
struct UIShellParticipantRecord;
class UIApplicationParticipantRecord;

using Foundations::UIApplicationId;
using Foundations::UIShellId;

class UIThreadRunner : public QObject {
    Q_OBJECT

public:
    UIThreadRunner() = default;

signals:
    void PreloadRemainingUIsOnUIThread(Lifecycle* lifecycle_);
    void PreloadAndShowSingleUIOnUIThread(Lifecycle* lifecycle_, UIShellId shellId_, UIApplicationId applicationId_,
                                          int uiMode_);
    void UnloadAllUIsOnUIThread(Lifecycle* lifecycle_, bool exitUiThread_);
    void ShowOnUIThread(Lifecycle* lifecycle, UIShellParticipantRecord* shellParticipant_,
                        UIApplicationParticipantRecord* applicationController_);
    void HideOnUIThread(Lifecycle* lifecycle, UIShellParticipantRecord* shellParticipant_);

public slots:
    void PreloadRemainingUIs(Lifecycle* lifecycle_);
    void PreloadAndShowSingleUI(Lifecycle* lifecycle_, UIShellId shellId_, UIApplicationId applicationId_, int uiMode_);
    void UnloadAllUIs(Lifecycle* lifecycle_, bool exitUiThread_);
    void Show(Lifecycle*, UIShellParticipantRecord* shellRecord_, UIApplicationParticipantRecord* applicationRecord_);
    void Hide(Lifecycle*, UIShellParticipantRecord* shellParticipant_);
};

// Registers the id types and connects the runner's signals to its slots.
void ConnectUIThreadRunner(UIThreadRunner* runner);

} // namespace Core
