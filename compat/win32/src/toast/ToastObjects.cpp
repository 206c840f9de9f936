#include "toast/ToastObjects.h"

#include <algorithm>

#include "core/Wide.h"

namespace win32::toast {

namespace {

class NodeList final : public RefCounted<IXmlNodeList> {
public:
    explicit NodeList(std::vector<XmlNode*> nodes) : nodes_(std::move(nodes)) {
        for (XmlNode* n : nodes_) n->AddRef();
    }
    ~NodeList() override {
        for (XmlNode* n : nodes_) n->Release();
    }
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override { return Answer(iid, out, {&IID_IXmlNodeList}); }
    HRESULT WINAPI get_Length(UINT32* length) override {
        if (!length) return E_POINTER;
        *length = static_cast<UINT32>(nodes_.size());
        return S_OK;
    }
    HRESULT WINAPI Item(UINT32 index, IXmlNode** node) override {
        if (!node) return E_POINTER;
        *node = nullptr;
        if (index >= nodes_.size()) return E_INVALIDARG;
        nodes_[index]->AddRef();
        *node = nodes_[index];
        return S_OK;
    }

private:
    std::vector<XmlNode*> nodes_;
};

class DismissedArgs final : public RefCounted<IToastDismissedEventArgs> {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override {
        return Answer(iid, out, {&IID_IToastDismissedEventArgs});
    }
    HRESULT WINAPI get_Reason(ToastDismissalReason* reason) override {
        if (!reason) return E_POINTER;
        *reason = ToastDismissalReason_UserCanceled;
        return S_OK;
    }
};

class FailedArgs final : public RefCounted<IToastFailedEventArgs> {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override {
        return Answer(iid, out, {&IID_IToastFailedEventArgs});
    }
    HRESULT WINAPI get_ErrorCode(HRESULT* code) override {
        if (!code) return E_POINTER;
        *code = E_FAIL;
        return S_OK;
    }
};

} // namespace

HRESULT XmlNode::QueryInterface(REFIID iid, void** out) {
    if (tag_.empty()) return Answer(iid, out, {&IID_IXmlNode, &IID_IXmlText});
    return Answer(iid, out, {&IID_IXmlNode});
}

HRESULT XmlNode::AppendChild(IXmlNode* child, IXmlNode** appended) {
    if (!child) return E_INVALIDARG;
    // Only nodes of this layer's documents can be children.
    auto* node = dynamic_cast<XmlNode*>(child);
    if (!node || node == this || tag_.empty()) return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> g(lock_);
        text_ += node->Text();
    }
    if (appended) {
        child->AddRef();
        *appended = child;
    }
    return S_OK;
}

std::u16string XmlNode::Text() const {
    std::lock_guard<std::mutex> g(lock_);
    return text_;
}

XmlDocument::XmlDocument(std::string templateName, int textElements) : template_(std::move(templateName)) {
    for (int i = 0; i < textElements; ++i) texts_.push_back(new XmlNode(u"text", u""));
}

XmlDocument::~XmlDocument() {
    for (XmlNode* n : texts_) n->Release();
}

HRESULT XmlDocument::QueryInterface(REFIID iid, void** out) { return Answer(iid, out, {&IID_IXmlDocument}); }

HRESULT XmlDocument::GetElementsByTagName(LPCWSTR tag, IXmlNodeList** elements) {
    if (!elements) return E_POINTER;
    *elements = nullptr;
    if (!tag) return E_INVALIDARG;
    // The template's other elements (toast, visual, binding) carry no text
    // a caller can set here.
    *elements = new NodeList(std::u16string(WView(tag)) == u"text" ? texts_ : std::vector<XmlNode*>{});
    return S_OK;
}

HRESULT XmlDocument::CreateTextNode(LPCWSTR data, IXmlText** node) {
    if (!node) return E_POINTER;
    *node = new XmlNode(u"", data ? std::u16string(WView(data)) : std::u16string());
    return S_OK;
}

std::vector<std::u16string> XmlDocument::Texts() const {
    std::vector<std::u16string> out;
    for (const XmlNode* n : texts_) out.push_back(n->Text());
    return out;
}

ToastNotification::ToastNotification(XmlDocument* content) : content_(content) { content_->AddRef(); }

ToastNotification::~ToastNotification() {
    for (Registration& r : handlers_) r.handler->Release();
    content_->Release();
}

HRESULT ToastNotification::QueryInterface(REFIID iid, void** out) {
    return Answer(iid, out, {&IID_IToastNotification});
}

HRESULT ToastNotification::Add(UINT action, IUnknown* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_INVALIDARG;
    std::lock_guard<std::mutex> g(lock_);
    handler->AddRef();
    token->value = nextToken_++;
    handlers_.push_back({token->value, action, handler});
    return S_OK;
}

HRESULT ToastNotification::Remove(UINT action, EventRegistrationToken token) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = std::find_if(handlers_.begin(), handlers_.end(),
                           [&](const Registration& r) { return r.token == token.value && r.action == action; });
    if (it == handlers_.end()) return S_OK; // as the system: an unknown token is no error
    it->handler->Release();
    handlers_.erase(it);
    return S_OK;
}

HRESULT ToastNotification::add_Dismissed(IToastDismissedHandler* h, EventRegistrationToken* t) {
    return Add(VALTOR_TOAST_DISMISS, h, t);
}
HRESULT ToastNotification::remove_Dismissed(EventRegistrationToken t) { return Remove(VALTOR_TOAST_DISMISS, t); }
HRESULT ToastNotification::add_Activated(IToastActivatedHandler* h, EventRegistrationToken* t) {
    return Add(VALTOR_TOAST_ACTIVATE, h, t);
}
HRESULT ToastNotification::remove_Activated(EventRegistrationToken t) { return Remove(VALTOR_TOAST_ACTIVATE, t); }
HRESULT ToastNotification::add_Failed(IToastFailedHandler* h, EventRegistrationToken* t) {
    return Add(VALTOR_TOAST_FAIL, h, t);
}
HRESULT ToastNotification::remove_Failed(EventRegistrationToken t) { return Remove(VALTOR_TOAST_FAIL, t); }

void ToastNotification::Raise(UINT action) {
    std::vector<IUnknown*> handlers;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (Registration& r : handlers_)
            if (r.action == action) {
                r.handler->AddRef();
                handlers.push_back(r.handler);
            }
    }
    for (IUnknown* h : handlers) {
        switch (action) {
        case VALTOR_TOAST_ACTIVATE: static_cast<IToastActivatedHandler*>(h)->Invoke(this, nullptr); break;
        case VALTOR_TOAST_DISMISS: {
            auto* args = new DismissedArgs;
            static_cast<IToastDismissedHandler*>(h)->Invoke(this, args);
            args->Release();
            break;
        }
        default: {
            auto* args = new FailedArgs;
            static_cast<IToastFailedHandler*>(h)->Invoke(this, args);
            args->Release();
            break;
        }
        }
        h->Release();
    }
}

} // namespace win32::toast
