#pragma once
// Toast notifications through the runtime's activation factories, in the
// shape of the Windows Runtime classes (class names as texts in place of
// HSTRING). Nobody sees the simulated screen: each shown toast is one JSON
// line in shell/toasts (process, sequence, application user model id,
// template, texts). A test acts on a toast with ValtorInjectToastAction; the
// toast's handlers then run on a thread of the runtime in the process that
// showed it, as the system's pool threads run them.
#include <cstdint>

#include "win32/process.h"

#define RO_INIT_SINGLETHREADED 0
#define RO_INIT_MULTITHREADED 1

// The classes RoGetActivationFactory knows.
#define RuntimeClass_Windows_UI_Notifications_ToastNotificationManager                                                 \
    u"Windows.UI.Notifications.ToastNotificationManager"
#define RuntimeClass_Windows_UI_Notifications_ToastNotification u"Windows.UI.Notifications.ToastNotification"

// What a test does to a toast.
#define VALTOR_TOAST_ACTIVATE 1
#define VALTOR_TOAST_DISMISS 2
#define VALTOR_TOAST_FAIL 3

struct EventRegistrationToken {
    int64_t value;
};

namespace ABI::Windows::UI::Notifications {

enum ToastTemplateType {
    ToastTemplateType_ToastImageAndText01 = 0,
    ToastTemplateType_ToastImageAndText02 = 1,
    ToastTemplateType_ToastImageAndText03 = 2,
    ToastTemplateType_ToastImageAndText04 = 3,
    ToastTemplateType_ToastText01 = 4,
    ToastTemplateType_ToastText02 = 5,
    ToastTemplateType_ToastText03 = 6,
    ToastTemplateType_ToastText04 = 7,
};

enum ToastDismissalReason {
    ToastDismissalReason_UserCanceled = 0,
    ToastDismissalReason_ApplicationHidden = 1,
    ToastDismissalReason_TimedOut = 2,
};

// The XML of a toast: elements and their text.
struct IXmlNode : IUnknown {
    virtual HRESULT WINAPI AppendChild(IXmlNode* newChild, IXmlNode** appended) = 0;
};
struct IXmlText : IXmlNode {};
struct IXmlNodeList : IUnknown {
    virtual HRESULT WINAPI get_Length(UINT32* length) = 0;
    virtual HRESULT WINAPI Item(UINT32 index, IXmlNode** node) = 0;
};
struct IXmlDocument : IUnknown {
    virtual HRESULT WINAPI GetElementsByTagName(LPCWSTR tagName, IXmlNodeList** elements) = 0;
    virtual HRESULT WINAPI CreateTextNode(LPCWSTR data, IXmlText** node) = 0;
};

struct IToastNotification;
struct IToastDismissedEventArgs : IUnknown {
    virtual HRESULT WINAPI get_Reason(ToastDismissalReason* reason) = 0;
};
struct IToastFailedEventArgs : IUnknown {
    virtual HRESULT WINAPI get_ErrorCode(HRESULT* code) = 0;
};

// The three handler kinds of a toast's events (typed event handlers of the
// toast and the event's arguments).
struct IToastActivatedHandler : IUnknown {
    virtual HRESULT WINAPI Invoke(IToastNotification* sender, IUnknown* args) = 0;
};
struct IToastDismissedHandler : IUnknown {
    virtual HRESULT WINAPI Invoke(IToastNotification* sender, IToastDismissedEventArgs* args) = 0;
};
struct IToastFailedHandler : IUnknown {
    virtual HRESULT WINAPI Invoke(IToastNotification* sender, IToastFailedEventArgs* args) = 0;
};

struct IToastNotification : IUnknown {
    virtual HRESULT WINAPI add_Dismissed(IToastDismissedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT WINAPI remove_Dismissed(EventRegistrationToken token) = 0;
    virtual HRESULT WINAPI add_Activated(IToastActivatedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT WINAPI remove_Activated(EventRegistrationToken token) = 0;
    virtual HRESULT WINAPI add_Failed(IToastFailedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT WINAPI remove_Failed(EventRegistrationToken token) = 0;
};
struct IToastNotificationFactory : IUnknown {
    virtual HRESULT WINAPI CreateToastNotification(IXmlDocument* content, IToastNotification** toast) = 0;
};
struct IToastNotifier : IUnknown {
    virtual HRESULT WINAPI Show(IToastNotification* toast) = 0;
    virtual HRESULT WINAPI Hide(IToastNotification* toast) = 0;
};
struct IToastNotificationManagerStatics : IUnknown {
    virtual HRESULT WINAPI CreateToastNotifier(IToastNotifier** notifier) = 0;
    virtual HRESULT WINAPI CreateToastNotifierWithId(LPCWSTR applicationId, IToastNotifier** notifier) = 0;
    virtual HRESULT WINAPI GetTemplateContent(ToastTemplateType type, IXmlDocument** content) = 0;
};

} // namespace ABI::Windows::UI::Notifications

extern "C" {
extern const IID IID_IXmlNode;
extern const IID IID_IXmlText;
extern const IID IID_IXmlNodeList;
extern const IID IID_IXmlDocument;
extern const IID IID_IToastNotification;
extern const IID IID_IToastNotificationFactory;
extern const IID IID_IToastNotifier;
extern const IID IID_IToastNotificationManagerStatics;
extern const IID IID_IToastDismissedEventArgs;
extern const IID IID_IToastFailedEventArgs;
// The handler interfaces' ids of the system.
extern const IID IID_IToastActivatedHandler; // {AB54DE2D-97D9-5528-B6AD-105AFE156530}
extern const IID IID_IToastDismissedHandler; // {61C2402F-0ED0-5A18-AB69-59F4AA99A368}
extern const IID IID_IToastFailedHandler; // {95E3E803-C969-5E3A-9753-EA2AD22A9A33}

HRESULT WINAPI RoInitialize(UINT initType);
void WINAPI RoUninitialize(void);
// E_NOINTERFACE for an interface the class's factory does not have,
// REGDB_E_CLASSNOTREG for another class, CO_E_NOTINITIALIZED before
// RoInitialize on this thread.
HRESULT WINAPI RoGetActivationFactory(LPCWSTR activatableClassId, REFIID iid, void** factory);

// Test side: acts on toast `sequence` of process `pid` (both as recorded in
// shell/toasts). FALSE when that process shows no toasts.
BOOL WINAPI ValtorInjectToastAction(DWORD pid, UINT sequence, UINT action);
}
