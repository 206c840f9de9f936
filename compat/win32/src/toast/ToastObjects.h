#pragma once
// The objects behind the toast interfaces: reference-counted, answering
// IUnknown and their own interface ids.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "win32/toast.h"

namespace win32::toast {

using namespace ABI::Windows::UI::Notifications;

template <class I> class RefCounted : public I {
public:
    virtual ~RefCounted() = default;
    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Answers IUnknown and the ids given with this object.
    HRESULT Answer(REFIID iid, void** out, std::initializer_list<const IID*> ids) {
        if (!out) return E_POINTER;
        *out = nullptr;
        bool known = iid == IID_IUnknown;
        for (const IID* id : ids) known = known || iid == *id;
        if (!known) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<I*>(this);
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// A text node, or an element whose text is what was appended to it.
class XmlNode final : public RefCounted<IXmlText> {
public:
    XmlNode(std::u16string tag, std::u16string text) : tag_(std::move(tag)), text_(std::move(text)) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override;
    HRESULT WINAPI AppendChild(IXmlNode* child, IXmlNode** appended) override;
    const std::u16string& Tag() const { return tag_; }
    std::u16string Text() const;

private:
    std::u16string tag_; // empty for a text node
    mutable std::mutex lock_;
    std::u16string text_;
};

// The document of one template: a binding of that template with its text
// elements.
class XmlDocument final : public RefCounted<IXmlDocument> {
public:
    XmlDocument(std::string templateName, int textElements);
    ~XmlDocument() override;
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override;
    HRESULT WINAPI GetElementsByTagName(LPCWSTR tag, IXmlNodeList** elements) override;
    HRESULT WINAPI CreateTextNode(LPCWSTR data, IXmlText** node) override;
    const std::string& TemplateName() const { return template_; }
    std::vector<std::u16string> Texts() const;

private:
    std::string template_;
    std::vector<XmlNode*> texts_;
};

class ToastNotification final : public RefCounted<IToastNotification> {
public:
    explicit ToastNotification(XmlDocument* content);
    ~ToastNotification() override;
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override;
    HRESULT WINAPI add_Dismissed(IToastDismissedHandler* handler, EventRegistrationToken* token) override;
    HRESULT WINAPI remove_Dismissed(EventRegistrationToken token) override;
    HRESULT WINAPI add_Activated(IToastActivatedHandler* handler, EventRegistrationToken* token) override;
    HRESULT WINAPI remove_Activated(EventRegistrationToken token) override;
    HRESULT WINAPI add_Failed(IToastFailedHandler* handler, EventRegistrationToken* token) override;
    HRESULT WINAPI remove_Failed(EventRegistrationToken token) override;

    XmlDocument* Content() const { return content_; }
    // Runs the handlers of one action (VALTOR_TOAST_*), outside the lock.
    void Raise(UINT action);

private:
    struct Registration {
        int64_t token;
        UINT action;
        IUnknown* handler;
    };
    HRESULT Add(UINT action, IUnknown* handler, EventRegistrationToken* token);
    HRESULT Remove(UINT action, EventRegistrationToken token);

    XmlDocument* content_;
    std::mutex lock_;
    int64_t nextToken_ = 1;
    std::vector<Registration> handlers_;
};

} // namespace win32::toast
