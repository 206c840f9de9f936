#pragma once
// The attribute store both libraries hand out, and the capture sources'
// activation objects built on it.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <variant>

#include "mediafoundation/mfapi.h"

namespace mediafoundation {

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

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

protected:
    virtual ~AttributeStore() = default;
    // A text value, or null when the key holds none (or another type).
    HRESULT FindText(REFGUID key, std::u16string* text);

    std::mutex mutex_;
    std::map<GUID, std::variant<GUID, std::u16string>, GuidLess> values_;
    std::atomic<ULONG> refs_{1};
};

IMFAttributes* NewAttributes();
IMFActivate* NewCaptureSource(const std::u16string& name, const std::u16string& link);

} // namespace mediafoundation
