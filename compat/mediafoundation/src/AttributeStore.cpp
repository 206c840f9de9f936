#include "AttributeStore.h"

#include <cstring>

namespace mediafoundation {

namespace {

class Attributes final : public AttributeStore<IMFAttributes> {};

class CaptureSource final : public AttributeStore<IMFActivate> {
public:
    HRESULT WINAPI ActivateObject(REFIID, void** object) override {
        if (object) *object = nullptr;
        return MF_E_NOT_AVAILABLE;
    }
    HRESULT WINAPI ShutdownObject() override { return S_OK; }
    HRESULT WINAPI DetachObject() override { return S_OK; }
};

} // namespace

template <typename I> HRESULT WINAPI AttributeStore<I>::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    const bool activate = std::is_same_v<I, IMFActivate>;
    if (!(iid == IID_IUnknown) && !(iid == IID_IMFAttributes) && !(activate && iid == IID_IMFActivate))
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<I*>(this);
    return S_OK;
}

template <typename I> HRESULT WINAPI AttributeStore<I>::GetGUID(REFGUID key, GUID* value) {
    if (!value) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return MF_E_ATTRIBUTENOTFOUND;
    if (!std::holds_alternative<GUID>(it->second)) return MF_E_INVALIDTYPE;
    *value = std::get<GUID>(it->second);
    return S_OK;
}

template <typename I> HRESULT WINAPI AttributeStore<I>::SetGUID(REFGUID key, REFGUID value) {
    std::lock_guard<std::mutex> guard(mutex_);
    values_[key] = value;
    return S_OK;
}

template <typename I> HRESULT AttributeStore<I>::FindText(REFGUID key, std::u16string* text) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return MF_E_ATTRIBUTENOTFOUND;
    if (!std::holds_alternative<std::u16string>(it->second)) return MF_E_INVALIDTYPE;
    *text = std::get<std::u16string>(it->second);
    return S_OK;
}

template <typename I> HRESULT WINAPI AttributeStore<I>::GetStringLength(REFGUID key, UINT32* length) {
    if (!length) return E_POINTER;
    std::u16string text;
    const HRESULT hr = FindText(key, &text);
    if (FAILED(hr)) return hr;
    *length = static_cast<UINT32>(text.size());
    return S_OK;
}

template <typename I>
HRESULT WINAPI AttributeStore<I>::GetString(REFGUID key, LPWSTR value, UINT32 size, UINT32* length) {
    if (!value) return E_POINTER;
    std::u16string text;
    const HRESULT hr = FindText(key, &text);
    if (FAILED(hr)) return hr;
    if (text.size() + 1 > size) return E_NOT_SUFFICIENT_BUFFER;
    std::memcpy(value, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    if (length) *length = static_cast<UINT32>(text.size());
    return S_OK;
}

template <typename I> HRESULT WINAPI AttributeStore<I>::GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) {
    if (!value) return E_POINTER;
    *value = nullptr;
    std::u16string text;
    const HRESULT hr = FindText(key, &text);
    if (FAILED(hr)) return hr;
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *value = copy;
    if (length) *length = static_cast<UINT32>(text.size());
    return S_OK;
}

template <typename I> HRESULT WINAPI AttributeStore<I>::SetString(REFGUID key, LPCWSTR value) {
    if (!value) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    values_[key] = std::u16string(value);
    return S_OK;
}

template <typename I> HRESULT WINAPI AttributeStore<I>::GetCount(UINT32* count) {
    if (!count) return E_POINTER;
    std::lock_guard<std::mutex> guard(mutex_);
    *count = static_cast<UINT32>(values_.size());
    return S_OK;
}

template class AttributeStore<IMFAttributes>;
template class AttributeStore<IMFActivate>;

IMFAttributes* NewAttributes() { return new (std::nothrow) Attributes(); }

IMFActivate* NewCaptureSource(const std::u16string& name, const std::u16string& link) {
    auto* source = new (std::nothrow) CaptureSource();
    if (!source) return nullptr;
    source->SetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, name.c_str());
    source->SetString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, link.c_str());
    source->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    return source;
}

} // namespace mediafoundation
