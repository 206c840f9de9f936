#pragma once
// A state object the API made: the hardware layer's object sits right
// behind this one in the caller's storage and goes with it.
#include "core/StateObject.h"
#include "gfxip/GfxIpDevice.h"

namespace GfxIp {

class HwStateObject final : public ::Platform::StateObject {
public:
    // The share of the storage this object takes in front of the hardware one.
    static constexpr size_t Share = (sizeof(::Platform::StateObject) + sizeof(void*) + 15) / 16 * 16;

    HwStateObject(::Platform::StateKind kind, InternalObject* hardware) : StateObject(kind), hardware_(hardware) {}

    // The hardware object of a state made here; null stays null.
    static const InternalObject* HardwareOf(const ::Platform::StateObject* state) {
        return state == nullptr ? nullptr : static_cast<const HwStateObject*>(state)->hardware_;
    }

    void Destroy() override;

private:
    InternalObject* hardware_;
};

} // namespace GfxIp
