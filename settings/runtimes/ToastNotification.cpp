/*
 * Builds a two-line toast through the WinRT interfaces and hooks one handler object to its
 * activated, dismissed and failed events. ShowToastNotification goes from factory to template
 * document to notifier and returns at the first failing step, while Ref releases what was obtained
 * so far. The handler is reference counted and can outlive that call; a click reaches its first
 * Invoke.
 */
#include "ToastNotification.h"

#include "EventIds.h"
#include "EventManager.h"
#include "Notifications.h"
#include "ServiceLocator.h"

namespace Runtime {

using namespace ABI::Windows::UI::Notifications;

namespace {

// Releases what a step obtained, whichever step ends the function.
template <class T> struct Ref {
    // Owns one reference. A copied Ref would release it twice, so only the raw p is passed on.
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    void** Out() { return reinterpret_cast<void**>(&p); }
};

HRESULT AppendText(IXmlDocument* doc, IXmlNodeList* elements, UINT32 index, const char16_t* text) {
    Ref<IXmlNode> element;
    HRESULT hr = elements->Item(index, &element.p);
    if (FAILED(hr)) return hr;
    Ref<IXmlText> node;
    // As a text node the string is not parsed as markup, so characters such as < and & need no
    // escaping.
    hr = doc->CreateTextNode(text, &node.p);
    if (FAILED(hr)) return hr;
    // AppendChild hands back a reference to the added node; it is held only to be released.
    Ref<IXmlNode> appended;
    return element.p->AppendChild(node.p, &appended.p);
}

} // namespace

HRESULT ShowToastNotification(const char16_t* title, const char16_t* text) {
    RoInitialize(RO_INIT_MULTITHREADED); // a thread that has it already is fine
    Ref<IToastNotificationManagerStatics> manager;
    HRESULT hr = RoGetActivationFactory(RuntimeClass_Windows_UI_Notifications_ToastNotificationManager,
                                        IID_IToastNotificationManagerStatics, manager.Out());
    if (FAILED(hr)) return hr;
    Ref<IXmlDocument> doc;
    hr = manager.p->GetTemplateContent(ToastTemplateType_ToastText02, &doc.p);
    if (FAILED(hr)) return hr;
    Ref<IXmlNodeList> elements;
    hr = doc.p->GetElementsByTagName(u"text", &elements.p);
    if (FAILED(hr)) return hr;
    UINT32 length = 0;
    hr = elements.p->get_Length(&length);
    if (FAILED(hr)) return hr;
    // Elements 0 and 1 are both written below, so a template with fewer is refused before either
    // is touched.
    if (length < 2) return E_INVALIDARG;
    hr = AppendText(doc.p, elements.p, 0, title);
    if (FAILED(hr)) return hr;
    hr = AppendText(doc.p, elements.p, 1, text);
    if (FAILED(hr)) return hr;
    Ref<IToastNotifier> notifier;
    hr = manager.p->CreateToastNotifierWithId(u"QkEventWindowClass", &notifier.p);
    if (FAILED(hr)) return hr;
    Ref<IToastNotificationFactory> factory;
    hr = RoGetActivationFactory(RuntimeClass_Windows_UI_Notifications_ToastNotification, IID_IToastNotificationFactory,
                                factory.Out());
    if (FAILED(hr)) return hr;
    Ref<IToastNotification> toast;
    hr = factory.p->CreateToastNotification(doc.p, &toast.p);
    if (FAILED(hr)) return hr;
    Ref<ToastEventHandler> handler;
    // The count starts at 1, and that reference is the Ref's. Each add_ call takes its own, which
    // keeps the handler alive after this function returns.
    handler.p = new ToastEventHandler;
    // All three registrations overwrite this token; nothing is unregistered later, so its value is
    // not used.
    EventRegistrationToken token;
    hr = toast.p->add_Activated(handler.p, &token);
    if (FAILED(hr)) return hr;
    hr = toast.p->add_Dismissed(handler.p, &token);
    if (FAILED(hr)) return hr;
    hr = toast.p->add_Failed(handler.p, &token);
    if (FAILED(hr)) return hr;
    return notifier.p->Show(toast.p);
}

HRESULT ToastEventHandler::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each of the three bases has its own IUnknown. Answering IUnknown with the same base each
    // time gives the object the single identity COM asks for.
    if (iid == IID_IUnknown || iid == IID_IToastActivatedHandler)
        *out = static_cast<IToastActivatedHandler*>(this);
    else if (iid == IID_IToastDismissedHandler)
        *out = static_cast<IToastDismissedHandler*>(this);
    else if (iid == IID_IToastFailedHandler)
        *out = static_cast<IToastFailedHandler*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ToastEventHandler::AddRef() { return ++refs_; }

ULONG ToastEventHandler::Release() {
    // Kept in a local, because refs_ no longer exists after delete this.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT ToastEventHandler::Invoke(IToastNotification*, IUnknown*) {
    // Either service may be absent and is then skipped; the toast gets S_OK regardless.
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
        events->PostEvent(Core::QK_POPUP_NOTIFICATION_UPDATE, 0, 0);
    if (Notifications* notifications = Core::ServiceLocator::Get<Notifications>()) notifications->Activate(-1);
    return S_OK;
}

HRESULT ToastEventHandler::Invoke(IToastNotification*, IToastDismissedEventArgs*) { return S_OK; }

HRESULT ToastEventHandler::Invoke(IToastNotification*, IToastFailedEventArgs*) { return S_OK; }

} // namespace Runtime
