/*
 * Moves lifecycle work onto the thread the runner lives in. A caller emits one of the runner's
 * signals and blocks; the slot then runs on that thread and hands its arguments unchanged to the
 * matching Lifecycle method. ConnectUIThreadRunner has to run before the first emission, and once
 * per runner, since a second set of connections would run each slot twice.
 */
#include "UIThreadRunner.h"

#include "Lifecycle.h"

namespace Core {

void UIThreadRunner::PreloadRemainingUIs(Lifecycle* lifecycle_) { lifecycle_->PreloadRemainingUIsOnUIThread(); }

// The mode crosses as a plain int, so UIMode_InContent arrives as 2 and needs no registered type.
void UIThreadRunner::PreloadAndShowSingleUI(Lifecycle* lifecycle_, UIShellId shellId_, UIApplicationId applicationId_,
                                            int uiMode_) {
    lifecycle_->PreloadAndShowSingleUIOnUIThread(shellId_, applicationId_, uiMode_);
}

void UIThreadRunner::UnloadAllUIs(Lifecycle* lifecycle_, bool exitUiThread_) {
    lifecycle_->UnloadAllUIsOnUIThread(exitUiThread_);
}

void UIThreadRunner::Show(Lifecycle* lifecycle, UIShellParticipantRecord* shellRecord_,
                          UIApplicationParticipantRecord* applicationRecord_) {
    lifecycle->ShowOnUIThread(shellRecord_, applicationRecord_);
}

void UIThreadRunner::Hide(Lifecycle* lifecycle, UIShellParticipantRecord* shellParticipant_) {
    lifecycle->HideOnUIThread(shellParticipant_);
}

void ConnectUIThreadRunner(UIThreadRunner* runner) {
    qRegisterMetaType<UIApplicationId>("UIApplicationId");
    qRegisterMetaType<UIShellId>("UIShellId");
    // Queued calls copy their arguments through the meta-type system, plain
    // pointers included; the records stay valid as the emitter is blocked.
    qRegisterMetaType<Lifecycle*>("Lifecycle*");
    qRegisterMetaType<UIShellParticipantRecord*>("UIShellParticipantRecord*");
    qRegisterMetaType<UIApplicationParticipantRecord*>("UIApplicationParticipantRecord*");
    // By signature, as the slots are looked up by name.
    auto link = [runner](const char* signal, const char* slot) {
        // The runner is both sender and receiver, and its thread's event loop has to be running to
        // deliver the call. Emitting from that same thread would deadlock.
        QObject::connect(runner, signal, runner, slot, Qt::BlockingQueuedConnection);
    };
    link(SIGNAL(PreloadRemainingUIsOnUIThread(Lifecycle*)), SLOT(PreloadRemainingUIs(Lifecycle*)));
    // Aliases are matched as spelled: int in place of UIShellId would compile but fail to connect
    // at run time.
    link(SIGNAL(PreloadAndShowSingleUIOnUIThread(Lifecycle*, UIShellId, UIApplicationId, int)),
         SLOT(PreloadAndShowSingleUI(Lifecycle*, UIShellId, UIApplicationId, int)));
    link(SIGNAL(UnloadAllUIsOnUIThread(Lifecycle*, bool)), SLOT(UnloadAllUIs(Lifecycle*, bool)));
    link(SIGNAL(ShowOnUIThread(Lifecycle*, UIShellParticipantRecord*, UIApplicationParticipantRecord*)),
         SLOT(Show(Lifecycle*, UIShellParticipantRecord*, UIApplicationParticipantRecord*)));
    link(SIGNAL(HideOnUIThread(Lifecycle*, UIShellParticipantRecord*)),
         SLOT(Hide(Lifecycle*, UIShellParticipantRecord*)));
}

} // namespace Core
