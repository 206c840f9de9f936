#pragma once
// The attribute store the libraries hand out, and the media types, capture
// sources' activation objects and media sources built on it.
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "mediafoundation/mfapi.h"

namespace mediafoundation {

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// An object value, released when the store lets it go.
using UnknownValue = std::shared_ptr<IUnknown>;
using AttributeValue = std::variant<GUID, std::u16string, UINT32, UINT64, UnknownValue>;

template <typename I> class AttributeStore : public I {
public:
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override;
    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT WINAPI GetGUID(REFGUID key, GUID* value) override;
    HRESULT WINAPI SetGUID(REFGUID key, REFGUID value) override;
    HRESULT WINAPI GetStringLength(REFGUID key, UINT32* length) override;
    HRESULT WINAPI GetString(REFGUID key, LPWSTR value, UINT32 size, UINT32* length) override;
    HRESULT WINAPI GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) override;
    HRESULT WINAPI SetString(REFGUID key, LPCWSTR value) override;
    HRESULT WINAPI GetCount(UINT32* count) override;
    HRESULT WINAPI GetUINT32(REFGUID key, UINT32* value) override { return Get(key, value); }
    HRESULT WINAPI SetUINT32(REFGUID key, UINT32 value) override { return Set(key, value); }
    HRESULT WINAPI GetUINT64(REFGUID key, UINT64* value) override { return Get(key, value); }
    HRESULT WINAPI SetUINT64(REFGUID key, UINT64 value) override { return Set(key, value); }
    HRESULT WINAPI GetUnknown(REFGUID key, REFIID riid, void** object) override;
    HRESULT WINAPI SetUnknown(REFGUID key, IUnknown* object) override;
    HRESULT WINAPI CopyAllItems(IMFAttributes* destination) override;

protected:
    virtual ~AttributeStore() = default;
    // A text value, or null when the key holds none (or another type).
    HRESULT FindText(REFGUID key, std::u16string* text);
    template <typename T> HRESULT Get(REFGUID key, T* value) {
        if (!value) return E_POINTER;
        std::lock_guard<std::mutex> guard(mutex_);
        const auto it = values_.find(key);
        if (it == values_.end()) return MF_E_ATTRIBUTENOTFOUND;
        if (!std::holds_alternative<T>(it->second)) return MF_E_INVALIDTYPE;
        *value = std::get<T>(it->second);
        return S_OK;
    }
    template <typename T> HRESULT Set(REFGUID key, T value) {
        std::lock_guard<std::mutex> guard(mutex_);
        values_[key] = value;
        return S_OK;
    }

    std::mutex mutex_;
    std::map<GUID, AttributeValue, GuidLess> values_;
    std::atomic<ULONG> refs_{1};
};

// What a camera offers, as its activation object and media source carry it.
struct CameraOffer {
    std::u16string name;
    std::u16string link;
    std::u16string formats; // four-character names joined by commas
    UINT32 width = 640;
    UINT32 height = 480;
    UINT32 fps = 30;
};

// The key of a camera's offered formats.
extern const GUID kCameraFormatsKey;

IMFAttributes* NewAttributes();
IMFMediaType* NewMediaType();
IMFActivate* NewCaptureSource(const CameraOffer& offer);

} // namespace mediafoundation
