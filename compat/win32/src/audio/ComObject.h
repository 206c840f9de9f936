#pragma once
// The reference counting and interface answer every object of the audio
// layer shares: `I` and IUnknown, nothing else.
#include <atomic>

#include "win32/base.h"
#include "win32/process.h"

namespace win32::audio {

template <typename I> class ComObject : public I {
public:
    explicit ComObject(const IID& iid) : iid_(iid) {}
    virtual ~ComObject() = default;
    HRESULT WINAPI QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == iid_)) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<I*>(this);
        return S_OK;
    }
    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    const IID iid_;
    std::atomic<ULONG> refs_{1};
};

} // namespace win32::audio
