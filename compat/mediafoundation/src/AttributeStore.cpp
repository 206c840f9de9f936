#include "AttributeStore.h"

#include <cstring>

namespace mediafoundation {

namespace {

class Attributes final : public AttributeStore<IMFAttributes> {};
class MediaType final : public AttributeStore<IMFMediaType> {};

class MediaSource final : public AttributeStore<IMFMediaSource> {
public:
    HRESULT WINAPI Shutdown() override { return S_OK; }
};

class CaptureSource final : public AttributeStore<IMFActivate> {
public:
    HRESULT WINAPI ActivateObject(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        auto* source = new (std::nothrow) MediaSource();
        if (!source) return E_OUTOFMEMORY;
        CopyAllItems(source);
        const HRESULT hr = source->QueryInterface(iid, object);
        source->Release();
        return hr;
    }
    HRESULT WINAPI ShutdownObject() override { return S_OK; }
    HRESULT WINAPI DetachObject() override { return S_OK; }
};

template <typename I> const IID& OwnInterface();
template <> const IID& OwnInterface<IMFAttributes>() { return IID_IMFAttributes; }
template <> const IID& OwnInterface<IMFActivate>() { return IID_IMFActivate; }
template <> const IID& OwnInterface<IMFMediaType>() { return IID_IMFMediaType; }
template <> const IID& OwnInterface<IMFMediaSource>() { return IID_IMFMediaSource; }
template <> const IID& OwnInterface<IMFSample>() { return IID_IMFSample; }

} // namespace

const GUID kCameraFormatsKey = {0x5a1e02ff, 0x7a1d, 0x4c0e, {0x9a, 0x11, 0x56, 0x41, 0x4c, 0x54, 0x4f, 0x52}};

template <typename I> HRESULT WINAPI AttributeStore<I>::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IMFAttributes) && !(iid == OwnInterface<I>())) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<I*>(this);
    return S_OK;
}

template <typename I> HRESULT WINAPI AttributeStore<I>::GetUnknown(REFGUID key, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    UnknownValue value;
    const HRESULT hr = Get(key, &value);
    if (FAILED(hr)) return hr;
    return value->QueryInterface(riid, object);
}

template <typename I> HRESULT WINAPI AttributeStore<I>::SetUnknown(REFGUID key, IUnknown* object) {
    if (!object) return E_POINTER;
    object->AddRef();
    return Set(key, UnknownValue(object, [](IUnknown* held) { held->Release(); }));
}

template <typename I> HRESULT WINAPI AttributeStore<I>::CopyAllItems(IMFAttributes* destination) {
    if (!destination) return E_POINTER;
    std::map<GUID, AttributeValue, GuidLess> copy;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        copy = values_;
    }
    for (const auto& [key, value] : copy) {
        if (const auto* guid = std::get_if<GUID>(&value))
            destination->SetGUID(key, *guid);
        else if (const auto* text = std::get_if<std::u16string>(&value))
            destination->SetString(key, text->c_str());
        else if (const auto* small = std::get_if<UINT32>(&value))
            destination->SetUINT32(key, *small);
        else if (const auto* large = std::get_if<UINT64>(&value))
            destination->SetUINT64(key, *large);
        else
            destination->SetUnknown(key, std::get<UnknownValue>(value).get());
    }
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
template class AttributeStore<IMFMediaType>;
template class AttributeStore<IMFMediaSource>;
template class AttributeStore<IMFSample>;

IMFAttributes* NewAttributes() { return new (std::nothrow) Attributes(); }
IMFMediaType* NewMediaType() { return new (std::nothrow) MediaType(); }

IMFActivate* NewCaptureSource(const CameraOffer& offer) {
    auto* source = new (std::nothrow) CaptureSource();
    if (!source) return nullptr;
    source->SetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, offer.name.c_str());
    source->SetString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, offer.link.c_str());
    source->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    source->SetString(kCameraFormatsKey, offer.formats.c_str());
    source->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{offer.width} << 32) | offer.height);
    source->SetUINT64(MF_MT_FRAME_RATE, (UINT64{offer.fps} << 32) | 1);
    return source;
}

} // namespace mediafoundation
