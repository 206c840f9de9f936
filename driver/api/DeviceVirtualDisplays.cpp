// Virtual and emulated displays. The platform makes no virtual displays and
// emulates no screens yet: a well-formed request is
// answered "unavailable", never taken as done.
#include "api/Device.h"
#include "api/Messages.h"
#include "api/PhysicalGpu.h"
#include "api/ResultCodes.h"

namespace Gr {

// Answers virtual and emulated display requests by checking them alone: no display state changes,
// and a request that passes gets the unavailable result. The entry functions forward to the Device
// methods, and those for creating a virtual display and reading its properties refuse null
// pointers first. RequireExtension gates the virtual display methods, and the power and private
// display calls use it too; the emulated display methods do not ask it.
GR_RESULT Device::RequireExtension(uint32_t extension, const char* function, const char* name) {
    if (gpu_->IsEnabled(extension)) {
        return GR_RESULT_SUCCESS;
    }
    GR_REPORT_FOR_DEVICE(this, handle_, 205,
                         "%s is unavailable when extension \"%s\" isn't enabled at device creation.", function, name);
    return GR_RESULT_ERROR_INVALID_EXTENSION;
}

// The extension is checked first, then the kind, then the fields that kind uses. A private display
// kind needs a display and its size is ignored; another kind with width 1920 and height 0 is an
// invalid value. pVirtualDisplay is not written on any path.
GR_RESULT Device::CreateVirtualDisplay(const GR_VIRTUAL_DISPLAY_CREATE_INFO& info, GR_UINT64* pVirtualDisplay) {
    (void)pVirtualDisplay;
    const GR_RESULT enabled =
        RequireExtension(Extension::VirtualDisplay, "grCreateVirtualDisplay", "GR_VIRTUAL_DISPLAY");
    if (enabled != GR_RESULT_SUCCESS) {
        return enabled;
    }
    if (info.kind < GR_VIRTUAL_DISPLAY_KIND_0 || info.kind > GR_VIRTUAL_DISPLAY_KIND_PRIVATE_DISPLAY) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (info.kind == GR_VIRTUAL_DISPLAY_KIND_PRIVATE_DISPLAY) {
        // The handle is only compared with null, not looked into.
        if (info.display == nullptr) {
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
    } else if (info.width == 0 || info.height == 0) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT Device::DestroyVirtualDisplay(GR_UINT64 a, GR_UINT64 b, GR_UINT64 c) {
    (void)a;
    (void)b;
    (void)c;
    const GR_RESULT enabled =
        RequireExtension(Extension::VirtualDisplay, "grDestroyVirtualDisplay", "GR_VIRTUAL_DISPLAY");
    // The three values play no part: the extension alone decides between the two errors.
    return enabled != GR_RESULT_SUCCESS ? enabled : GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT Device::GetVirtualDisplayProperties(GR_UINT64 a, GR_UINT32* pProperties, GR_UINT64 b) {
    (void)a;
    (void)pProperties;
    (void)b;
    const GR_RESULT enabled =
        RequireExtension(Extension::VirtualDisplay, "grGetVirtualDisplayProperties", "GR_VIRTUAL_DISPLAY");
    // pProperties is left unwritten, so the caller must not read it after this call.
    return enabled != GR_RESULT_SUCCESS ? enabled : GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT CreateVirtualDisplayEntry(GR_DEVICE device, const GR_VIRTUAL_DISPLAY_CREATE_INFO* pCreateInfo,
                                    GR_UINT64* pVirtualDisplay) {
    // Must come before pCreateInfo is dereferenced for the call below. It also precedes the
    // extension check, so a null pointer gives the pointer error without message 205, even with
    // the extension off.
    if (pCreateInfo == nullptr || pVirtualDisplay == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<Device>(device)->CreateVirtualDisplay(*pCreateInfo, pVirtualDisplay);
}

GR_RESULT DestroyVirtualDisplayEntry(GR_DEVICE device, GR_UINT64 a, GR_UINT64 b, GR_UINT64 c) {
    return ObjectAs<Device>(device)->DestroyVirtualDisplay(a, b, c);
}

GR_RESULT GetVirtualDisplayPropertiesEntry(GR_DEVICE device, GR_UINT64 a, GR_UINT32* pProperties, GR_UINT64 b) {
    // Here too the pointer error wins over a disabled extension.
    if (pProperties == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<Device>(device)->GetVirtualDisplayProperties(a, pProperties, b);
}

GR_RESULT Device::AddEmulatedPrivateDisplay(const GR_EMULATED_PRIVATE_DISPLAY_INFO* pEmulateInfo,
                                            GR_UINT32* pTargetId) {
    // Gives each missing pointer the same message 10, passed through the device's message filter.
    const auto reportNull = [&](const char* name) {
        GR_REPORT_FOR_DEVICE(this, handle_, 10, "The %s pointer is NULL in %s.", name, "grAddEmulatedPrivateDisplay");
    };
    // Every missing pointer is named before the call is refused.
    if (pEmulateInfo == nullptr || pEmulateInfo->pDisplayId == nullptr || pTargetId == nullptr) {
        // The order of the tests matters: pDisplayId is read only once pEmulateInfo is known not
        // to be null. With both pEmulateInfo and pTargetId null, two reports are attempted but one
        // error is returned.
        if (pEmulateInfo == nullptr || pEmulateInfo->pDisplayId == nullptr) {
            reportNull(pEmulateInfo == nullptr ? "pEmulateInfo" : "pEmulateInfo->pDisplayId");
        }
        if (pTargetId == nullptr) {
            reportNull("pTargetId");
        }
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // Reached only with valid pointers, so a wrong kind never hides a null one; it is refused
    // without a message.
    if (pEmulateInfo->kind != GR_EMULATED_PRIVATE_DISPLAY_KIND) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT Device::RemoveEmulatedPrivateDisplay(GR_UINT32 targetId) {
    (void)targetId;
    // The same answer for every id, as no emulated display can have been added.
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT AddEmulatedPrivateDisplayEntry(GR_DEVICE device, const GR_EMULATED_PRIVATE_DISPLAY_INFO* pEmulateInfo,
                                         GR_UINT32* pTargetId) {
    return ObjectAs<Device>(device)->AddEmulatedPrivateDisplay(pEmulateInfo, pTargetId);
}

GR_RESULT RemoveEmulatedPrivateDisplayEntry(GR_DEVICE device, GR_UINT32 targetId) {
    return ObjectAs<Device>(device)->RemoveEmulatedPrivateDisplay(targetId);
}

} // namespace Gr
