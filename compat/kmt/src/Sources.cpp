// What devices set on the sources of their adapter: ownership of the
// scan-out (a device that owns a source exclusively keeps every other device
// from taking it until it gives it up or is destroyed; the source then shows
// the desktop again) and gamma ramps.
#include "Desktops.h"
#include "Injection.h"
#include "Kernel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kmt {

// Goes from the device to its adapter and on to the GPU's index, then counts that GPU's desktops.
// The caller must hold lock_. On false neither output is written.
bool Kernel::SourcesOfDevice(D3DKMT_HANDLE hDevice, size_t* gpu, size_t* sources) const {
    auto device = devices_.find(hDevice);
    // A device outlives the adapter handle it was made on only by mistake.
    auto adapter = device == devices_.end() ? adapters_.end() : adapters_.find(device->second.adapter);
    if (adapter == adapters_.end()) {
        return false;
    }
    *gpu = adapter->second.desc;
    valtor::machine::Topology topology;
    // Read afresh on each call, so the count follows the present desktops. Valid source ids run
    // from 0 to the count less one: two desktops allow 0 and 1.
    valtor::machine::ReadTopology(&topology);
    *sources = DesktopsOfGpu(topology, static_cast<int>(*gpu)).size();
    return true;
}

// The arrays may be null only with a count of 0, which stands for giving up everything the device
// owns.
NTSTATUS Kernel::SetSourceOwner(const D3DKMT_SETVIDPNSOURCEOWNER* a) {
    if (a == nullptr || (a->VidPnSourceCount != 0 && (a->pType == nullptr || a->pVidPnSourceId == nullptr))) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    size_t gpu = 0, sources = 0;
    if (!SourcesOfDevice(a->hDevice, &gpu, &sources)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    if (a->VidPnSourceCount == 0) {
        std::erase_if(sourceOwners_, [&](const auto& o) { return o.second.device == a->hDevice; });
        // What the device was scanning out has to go along with its ownership, or its sources
        // would go on showing the allocation instead of the desktop.
        std::erase_if(scanOuts_, [&](const auto& s) { return s.second.device == a->hDevice; });
        return KMT_STATUS_SUCCESS;
    }
    // Checked whole before any source changes hands.
    for (UINT i = 0; i < a->VidPnSourceCount; ++i) {
        if (a->pVidPnSourceId[i] >= sources || a->pType[i] > KMT_VIDPNSOURCEOWNER_EXCLUSIVE) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        auto owner = sourceOwners_.find({gpu, a->pVidPnSourceId[i]});
        // Only another device's exclusive hold refuses the request. A hold of any other type is
        // replaced in the second pass, and the device may change the type of its own.
        if (a->pType[i] != KMT_VIDPNSOURCEOWNER_UNOWNED && owner != sourceOwners_.end() &&
            owner->second.device != a->hDevice && owner->second.type == KMT_VIDPNSOURCEOWNER_EXCLUSIVE) {
            return KMT_STATUS_VIDPN_SOURCE_IN_USE;
        }
    }
    for (UINT i = 0; i < a->VidPnSourceCount; ++i) {
        const std::pair<size_t, uint32_t> key{gpu, a->pVidPnSourceId[i]};
        auto owner = sourceOwners_.find(key);
        if (a->pType[i] == KMT_VIDPNSOURCEOWNER_UNOWNED) {
            // A device can give up only what it owns itself. Asking for UNOWNED on a source that
            // another device holds changes nothing and still succeeds.
            if (owner != sourceOwners_.end() && owner->second.device == a->hDevice) {
                sourceOwners_.erase(owner);
                EndScanOut(key.first, key.second);
            }
        } else {
            sourceOwners_[key] = {a->hDevice, a->pType[i]};
        }
    }
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::SetGammaRamp(const D3DKMT_SETGAMMARAMP* a) {
    // The size must match exactly, so the copy below takes a whole ramp and what is stored has the
    // one known length.
    if (a == nullptr || a->pGammaRamp == nullptr || a->Type != KMT_GAMMARAMP_FLOAT ||
        a->Size != KMT_GAMMARAMP_FLOAT_SIZE) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    size_t gpu = 0, sources = 0;
    if (!SourcesOfDevice(a->hDevice, &gpu, &sources) || a->VidPnSourceId >= sources) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const auto* bytes = static_cast<const uint8_t*>(a->pGammaRamp);
    // Ramps are kept by GPU and source, not by device, so the latest one set replaces the one
    // before, whichever device set that.
    gammaRamps_[{gpu, a->VidPnSourceId}].assign(bytes, bytes + a->Size);
    return KMT_STATUS_SUCCESS;
}

// Returns the full size of the ramp however little was copied, so a call with a null buffer tells
// how much room is needed. An unknown adapter and a source without a ramp both give 0.
uint32_t Kernel::GammaRamp(uint32_t adapter, uint32_t source, void* out, uint32_t size) {
    std::lock_guard g(lock_);
    auto it = adapters_.find(adapter);
    auto ramp = it == adapters_.end() ? gammaRamps_.end() : gammaRamps_.find({it->second.desc, source});
    if (ramp == gammaRamps_.end()) {
        return 0;
    }
    if (out != nullptr) {
        std::memcpy(out, ramp->second.data(), std::min<size_t>(size, ramp->second.size()));
    }
    return static_cast<uint32_t>(ramp->second.size());
}

// Gives the owning device, or 0 if the source has no owner or the adapter is unknown; the type, if
// asked for, is written in either case.
uint32_t Kernel::SourceOwner(uint32_t adapter, uint32_t source, uint32_t* type) {
    std::lock_guard g(lock_);
    auto it = adapters_.find(adapter);
    auto owner = it == adapters_.end() ? sourceOwners_.end() : sourceOwners_.find({it->second.desc, source});
    if (owner == sourceOwners_.end()) {
        if (type != nullptr) {
            *type = KMT_VIDPNSOURCEOWNER_UNOWNED;
        }
        return 0;
    }
    if (type != nullptr) {
        *type = owner->second.type;
    }
    return owner->second.device;
}

} // namespace kmt

extern "C" {

NTSTATUS APIENTRY D3DKMTSetVidPnSourceOwner(const D3DKMT_SETVIDPNSOURCEOWNER* a) {
    KMT_INJECT(D3DKMTSetVidPnSourceOwner);
    return kmt::Kernel::Instance().SetSourceOwner(a);
}

NTSTATUS APIENTRY D3DKMTSetGammaRamp(const D3DKMT_SETGAMMARAMP* a) {
    KMT_INJECT(D3DKMTSetGammaRamp);
    return kmt::Kernel::Instance().SetGammaRamp(a);
}

// Reports 0 both for a ramp that was not set and for an adapter handle that does not resolve.
uint32_t KmtGammaRamp(uint32_t adapter, uint32_t source, void* out, uint32_t size) {
    return kmt::Kernel::Instance().GammaRamp(adapter, source, out, size);
}

uint32_t KmtSourceOwner(uint32_t adapter, uint32_t source, uint32_t* type) {
    return kmt::Kernel::Instance().SourceOwner(adapter, source, type);
}

} // extern "C"
