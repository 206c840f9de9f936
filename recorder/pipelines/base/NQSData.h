#pragma once
// The media data item that pipelines pass on: a counted reference to a data
// object of the media framework runtime. An empty item is the end-of-stream
// marker and is never acquired or released.
#include <utility>

#include "nqs/NQSRuntime.h"

namespace nqs {

// Holds one reference to a counted interface.
template <typename T> class NQSInterfacePtr_T {
public:
    NQSInterfacePtr_T() = default;
    // Takes a reference of its own.
    NQSInterfacePtr_T(T* object) : object_(object) {
        if (object_) object_->Acquire();
    }
    NQSInterfacePtr_T(const NQSInterfacePtr_T& other) : NQSInterfacePtr_T(other.object_) {}
    NQSInterfacePtr_T(NQSInterfacePtr_T&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    NQSInterfacePtr_T& operator=(NQSInterfacePtr_T other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~NQSInterfacePtr_T() { Reset(); }

    // Adopts a reference the caller already holds.
    static NQSInterfacePtr_T Attach(T* object) {
        NQSInterfacePtr_T p;
        p.object_ = object;
        return p;
    }
    void Reset() {
        if (object_) std::exchange(object_, nullptr)->Release();
    }
    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

using NQSDataPtr = NQSInterfacePtr_T<NQSData>;

} // namespace nqs
