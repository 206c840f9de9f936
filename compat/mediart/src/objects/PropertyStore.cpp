#include "PropertyStore.h"

#include <cstring>

namespace mediart {

MediaResultCode PropertyStore::Set(const char16_t* name, const MediaVariant& value) {
    if (!name || !*name) return MediaResult::InvalidArgument;
    auto copy = std::make_unique<MediaVariant>();
    const MediaResultCode r = MediaVariant::Copy(copy.get(), &value);
    if (r != MediaResult::Ok) return r;
    std::lock_guard<std::mutex> lock(mutex_);
    values_[name] = std::move(copy);
    return MediaResult::Ok;
}

MediaResultCode PropertyStore::Get(const char16_t* name, MediaVariant* value) const {
    if (!name || !value) return MediaResult::NullPointer;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(name);
    if (it == values_.end()) return MediaResult::InvalidArgument;
    return MediaVariant::Copy(value, it->second.get());
}

bool PropertyStore::Has(const char16_t* name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.count(name) != 0;
}

int32_t PropertyStore::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(values_.size());
}

MediaResultCode PropertyStore::GetAt(int32_t index, char16_t** name, MediaVariant* value) const {
    if (!name || !value) return MediaResult::NullPointer;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= values_.size()) return MediaResult::InvalidArgument;
    auto it = values_.begin();
    std::advance(it, index);
    *name = nqs::DuplicateWideString(it->first.c_str());
    if (!*name) return MediaResult::OutOfMemory;
    return MediaVariant::Copy(value, it->second.get());
}

void PropertyStore::Remove(const char16_t* name) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.erase(name);
}

void PropertyStore::CopyTo(nqs::NQSPropertyStorage* destination) const {
    if (!destination) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [name, value] : values_) destination->SetProperty(name.c_str(), *value);
}

int64_t PropertyStore::GetInt64(const char16_t* name, int64_t fallback) const {
    MediaVariant value, converted;
    if (Get(name, &value) != MediaResult::Ok) return fallback;
    if (MediaVariant::ChangeType(&converted, &value, MediaVariant::kInt64) != MediaResult::Ok) return fallback;
    return converted.int64Value;
}

bool PropertyStore::GetBool(const char16_t* name, bool fallback) const {
    MediaVariant value, converted;
    if (Get(name, &value) != MediaResult::Ok) return fallback;
    if (MediaVariant::ChangeType(&converted, &value, MediaVariant::kBool) != MediaResult::Ok) return fallback;
    return converted.boolValue;
}

MediaVariant::Pair PropertyStore::GetPair(const char16_t* name, int32_t kind, MediaVariant::Pair fallback) const {
    MediaVariant value, converted;
    if (Get(name, &value) != MediaResult::Ok) return fallback;
    if (MediaVariant::ChangeType(&converted, &value, kind) != MediaResult::Ok) return fallback;
    return converted.pairValue;
}

std::u16string PropertyStore::GetWideString(const char16_t* name) const {
    MediaVariant value, converted;
    if (Get(name, &value) != MediaResult::Ok) return {};
    if (MediaVariant::ChangeType(&converted, &value, MediaVariant::kWideString) != MediaResult::Ok) return {};
    return converted.wideStringValue ? std::u16string(converted.wideStringValue) : std::u16string();
}

nqs::NQSInterface* PropertyStore::GetInterface(const char16_t* name) const {
    MediaVariant value;
    if (Get(name, &value) != MediaResult::Ok || value.kind != MediaVariant::kInterface || !value.interfaceValue) {
        return nullptr;
    }
    value.interfaceValue->Acquire();
    return value.interfaceValue;
}

void PropertyStore::SetInt64(const char16_t* name, int64_t value) {
    MediaVariant v;
    MediaVariant::AssignInt64(&v, value);
    Set(name, v);
}

} // namespace mediart
