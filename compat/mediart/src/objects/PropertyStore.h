#pragma once
// Named property values behind NQSPropertyStorage: safe to use from several
// threads at once, as the encoder's slot threads and the controller do.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "nqs/NQSRuntime.h"

namespace mediart {

class PropertyStore {
public:
    MediaResultCode Set(const char16_t* name, const MediaVariant& value);
    MediaResultCode Get(const char16_t* name, MediaVariant* value) const;
    bool Has(const char16_t* name) const;
    int32_t Count() const;
    MediaResultCode GetAt(int32_t index, char16_t** name, MediaVariant* value) const;
    void Remove(const char16_t* name);
    // Every value of this store copied into the other one.
    void CopyTo(nqs::NQSPropertyStorage* destination) const;

    // Typed reads with a fallback for an absent or unconvertible value.
    int64_t GetInt64(const char16_t* name, int64_t fallback) const;
    bool GetBool(const char16_t* name, bool fallback) const;
    MediaVariant::Pair GetPair(const char16_t* name, int32_t kind, MediaVariant::Pair fallback) const;
    std::u16string GetWideString(const char16_t* name) const;
    // The interface a value of kind 12 holds, with one reference added, or null.
    nqs::NQSInterface* GetInterface(const char16_t* name) const;

    void SetInt64(const char16_t* name, int64_t value);

private:
    mutable std::mutex mutex_;
    std::map<std::u16string, std::unique_ptr<MediaVariant>> values_;
};

// NQSPropertyStorage over a store; names outside the accepted set (when one
// is given) are refused with 4.
template <typename Interface> class WithProperties : public Interface {
public:
    MediaResultCode SetProperty(const char16_t* name, const MediaVariant& value) override {
        if (!name) return MediaResult::NullPointer;
        if (!AcceptsProperty(name)) return MediaResult::InvalidArgument;
        const MediaResultCode r = properties_.Set(name, value);
        if (r == MediaResult::Ok) OnPropertyChanged(name);
        return r;
    }
    MediaResultCode GetProperty(const char16_t* name, MediaVariant* value) const override {
        return properties_.Get(name, value);
    }
    bool HasProperty(const char16_t* name) const override { return name && properties_.Has(name); }
    int32_t GetPropertyCount() const override { return properties_.Count(); }
    MediaResultCode GetPropertyAt(int32_t index, char16_t** name, MediaVariant* value) const override {
        return properties_.GetAt(index, name, value);
    }

protected:
    virtual bool AcceptsProperty(const char16_t*) const { return true; }
    virtual void OnPropertyChanged(const char16_t*) {}
    PropertyStore& Properties() { return properties_; }
    const PropertyStore& Properties() const { return properties_; }

private:
    PropertyStore properties_;
};

} // namespace mediart
