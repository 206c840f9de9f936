// The state objects the API makes through the platform device: the hardware
// layer builds each from its record, behind the object command buffers bind.
#include "gfxip/HwStateObject.h"

#include <new>

namespace GfxIp {

// CreateStateObject places this object at the start of the placement and the hardware object Share
// bytes further on; a larger HwStateObject would overlap it.
static_assert(sizeof(HwStateObject) <= HwStateObject::Share, "the hardware object starts behind this one");

namespace {

HwObject HwKind(::Platform::StateKind kind) {
    switch (kind) {
    case ::Platform::StateKind::Msaa: return HwObject::MsaaState;
    case ::Platform::StateKind::ColorBlend: return HwObject::ColorBlendState;
    case ::Platform::StateKind::DepthStencil: break;
    }
    return HwObject::DepthStencilState;
}

} // namespace

// The hardware object goes first because hardware_ is a member of this one and must still be
// readable. Both are explicit destructor calls, so the placement memory stays with its owner.
void HwStateObject::Destroy() {
    hardware_->~InternalObject();
    this->~HwStateObject();
}

size_t Device::GetStateObjectSize(::Platform::StateKind kind, Result* result) const {
    const size_t size = SizeOf(HwKind(kind));
    *result = size != 0 ? ::Platform::Success : ::Platform::ErrorUnavailable;
    // Share is added just for a kind that has a hardware size; otherwise an unavailable kind would
    // report Share bytes instead of 0.
    return size != 0 ? HwStateObject::Share + size : 0;
}

Result Device::CreateStateObject(::Platform::StateKind kind, const void* createInfo, void* placement,
                                 ::Platform::StateObject** state) {
    *state = nullptr;
    void* hardware = nullptr;
    const Result result =
        Construct(HwKind(kind), static_cast<char*>(placement) + HwStateObject::Share, createInfo, nullptr, &hardware);
    // The front object is placed after the hardware one has been built, so on failure *state is
    // still null.
    if (result != ::Platform::Success || hardware == nullptr) {
        return result != ::Platform::Success ? result : ::Platform::ErrorUnavailable;
    }
    *state = new (placement) HwStateObject(kind, static_cast<InternalObject*>(hardware));
    return ::Platform::Success;
}

} // namespace GfxIp
