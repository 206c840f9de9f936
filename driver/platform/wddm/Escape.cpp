/*
 * Carries a caller's packet to the kernel driver and brings the reply back. InitEscapeHeader
 * prepares the packet; SendEscape copies it into a buffer of its own, behind an envelope where one
 * is needed, makes the call and copies the reply over the caller's packet.
 */
#include "wddm/Escape.h"

#include "core/AllocCallbacks.h"
#include "core/KernelStatus.h"
#include "d3dkmthk.h"
#include "wddm/Adapter.h"
#include "wddm/Platform.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <windows.h>

namespace Wddm {

// Only four fields are written. The rest, status among them, keeps what the caller left there,
// hence the need for a zeroed packet.
void InitEscapeHeader(void* packet, uint32_t escapeCode, uint32_t interfaceRevision) {
    auto* header = static_cast<EscapeHeader*>(packet);
    header->headerSize = sizeof(EscapeHeader);
    header->version = EscapeHeaderVersion;
    header->escapeCode = escapeCode;
    header->interfaceRevision = interfaceRevision;
}

::Platform::Result SendEscape(const Adapter& adapter, uint32_t gpuIndex, bool escapesDisabled, void* packet,
                              uint32_t packetSize, bool hardwareAccess, uint32_t kernelContext) {
    // The minimum size makes it valid to read escapeCode and status from the packet below.
    if (packet == nullptr || packetSize < sizeof(EscapeHeader)) {
        return ::Platform::ErrorInvalidValue;
    }
    if (escapesDisabled) {
        char line[128];
        std::snprintf(line, sizeof line, "Dropped Ombrix Escape call with ulEscapeCode : 0x%.8x\n",
                      static_cast<const EscapeHeader*>(packet)->escapeCode);
        OutputDebugStringA(line);
        return ::Platform::Unsupported;
    }
    Platform* platform = adapter.GetPlatform();
    const uint32_t envelopeSize = platform->UseEmulationThunks() || platform->OsSwitchB() ? 0 : sizeof(EscapeEnvelope);
    // Added in 64 bits because 76 plus a packet size near the 32-bit limit would wrap and pass the
    // check.
    const uint64_t total = uint64_t{envelopeSize} + packetSize;
    if (total > UINT32_MAX) {
        return ::Platform::ErrorInvalidValue;
    }
    alignas(8) uint8_t stackBuffer[EscapeStackBufferSize];
    uint8_t* buffer = stackBuffer;
    // With the 76-byte envelope a packet of up to 436 bytes fits on the stack; 437 makes 513 and
    // goes to the heap.
    if (total > sizeof stackBuffer) {
        buffer = static_cast<uint8_t*>(
            ::Platform::Allocate(platform->GetAllocCallbacks(), total, 1, ::Platform::AllocInternal));
        if (buffer == nullptr) {
            return ::Platform::ErrorOutOfMemory;
        }
    }
    std::memset(buffer, 0, total);
    if (envelopeSize != 0) {
        EscapeEnvelope envelope = {};
        envelope.words[0] = 2;
        envelope.words[1] = 0x10002;
        envelope.words[3] = gpuIndex;
        // The packet's size alone, without the envelope, unlike PrivateDriverDataSize below, which
        // covers both.
        envelope.words[18] = packetSize;
        std::memcpy(buffer, &envelope, sizeof envelope);
    }
    std::memcpy(buffer + envelopeSize, packet, packetSize);

    D3DKMT_ESCAPE escape = {};
    escape.hAdapter = adapter.AdapterHandle();
    escape.hDevice = adapter.DeviceHandle();
    escape.Type = KMT_ESCAPE_DRIVERPRIVATE;
    escape.Flags = hardwareAccess ? KMT_ESCAPE_FLAG_HARDWARE_ACCESS : 0;
    escape.pPrivateDriverData = buffer;
    escape.PrivateDriverDataSize = static_cast<UINT>(total);
    escape.hContext = kernelContext;
    const NTSTATUS status = platform->Thunks().Call(Thunk::Escape, &escape);
    ::Platform::Result result = ::Platform::Success;
    if (status != 0) {
        result = ::Platform::MapKernelStatus(static_cast<uint32_t>(status));
    } else {
        // The reply is copied even when its status reports an error, so the caller can read it; a
        // failed call leaves the packet untouched.
        std::memcpy(packet, buffer + envelopeSize, packetSize);
        if (static_cast<const EscapeHeader*>(packet)->status != 0) {
            result = ::Platform::ErrorUnknown;
        }
    }
    // Both outcomes of the call come through here, so a heap buffer is released on failure as
    // well.
    if (buffer != stackBuffer) {
        ::Platform::Release(platform->GetAllocCallbacks(), buffer);
    }
    return result;
}

} // namespace Wddm
