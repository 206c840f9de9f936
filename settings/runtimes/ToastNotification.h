#pragma once
// One toast of the system's notification centre, and the handler of its
// events: a click runs the latest notification's action.
#include <atomic>

#include <windows.h>

namespace Runtime {

// Title and text as the two lines of a ToastText02 toast of the application
// id "QkEventWindowClass"; the result of the first failing step, else S_OK.
HRESULT ShowToastNotification(const char16_t* title, const char16_t* text);

class ToastEventHandler final : public ABI::Windows::UI::Notifications::IToastActivatedHandler,
                                public ABI::Windows::UI::Notifications::IToastDismissedHandler,
                                public ABI::Windows::UI::Notifications::IToastFailedHandler {
public:
    ToastEventHandler() = default;

    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override;
    ULONG WINAPI AddRef() override;
    ULONG WINAPI Release() override;
    HRESULT WINAPI Invoke(ABI::Windows::UI::Notifications::IToastNotification* sender, IUnknown* args) override;
    HRESULT WINAPI Invoke(ABI::Windows::UI::Notifications::IToastNotification* sender,
                          ABI::Windows::UI::Notifications::IToastDismissedEventArgs* args) override;
    HRESULT WINAPI Invoke(ABI::Windows::UI::Notifications::IToastNotification* sender,
                          ABI::Windows::UI::Notifications::IToastFailedEventArgs* args) override;

private:
    ~ToastEventHandler() = default;
    std::atomic<ULONG> refs_{1};
};

} // namespace Runtime
