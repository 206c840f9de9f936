#pragma once
// The reference counting every object of the Direct3D layers shares, and
// the interfaces an object answers for beside its own.
#include <windows.h>

#include <atomic>

namespace gfx {

template <typename Interface> class ComObject : public Interface {
public:
    ULONG WINAPI AddRef() override { return ++references_; }
    ULONG WINAPI Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;
    // The object as the interface asked for, with a reference, when the
    // IID is one of the given ones.
    template <typename As> HRESULT Answer(REFIID asked, void** object, std::initializer_list<const IID*> iids, As* as) {
        if (!object) return E_POINTER;
        for (const IID* iid : iids) {
            if (asked == *iid) {
                AddRef();
                *object = as;
                return S_OK;
            }
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::atomic<ULONG> references_{1};
};

// An interface of an object that shares its reference count.
template <typename Interface> class Facet : public Interface {
public:
    explicit Facet(IUnknown* outer) : outer_(outer) {}
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override { return outer_->QueryInterface(iid, object); }
    ULONG WINAPI AddRef() override { return outer_->AddRef(); }
    ULONG WINAPI Release() override { return outer_->Release(); }

protected:
    IUnknown* outer_;
};

} // namespace gfx
