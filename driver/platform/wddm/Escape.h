#pragma once
// The private escape channel to the kernel-mode driver: every request is a
// 128-byte header followed by request and reply data, sent in place through
// D3DKMTEscape and answered in the same packet.
#include "core/Result.h"

#include <cstdint>

namespace Wddm {

class Adapter;

struct EscapeHeader {
    uint32_t headerSize; // 128
    uint32_t version; // 0x10000
    uint32_t escapeCode;
    uint32_t interfaceRevision; // 3 or 0, fixed per code
    uint32_t reserved0[14];
    uint32_t status; // written by the kernel driver; 0 = success
    uint32_t marker; // 0xBADCAFFE in the generic sub-function escapes
    uint32_t reserved1[12];
};
static_assert(sizeof(EscapeHeader) == 128);

// Put in front of the packet unless the emulation thunk library is used.
struct EscapeEnvelope {
    uint32_t words[19];
};
static_assert(sizeof(EscapeEnvelope) == 76);

inline constexpr uint32_t EscapeHeaderVersion = 0x10000;
inline constexpr uint32_t EscapeMarker = 0xBADCAFFE;
inline constexpr uint32_t EscapeStackBufferSize = 512;

// Fills the header of a zeroed packet.
void InitEscapeHeader(void* packet, uint32_t escapeCode, uint32_t interfaceRevision);

// Sends one packet on behalf of GPU gpuIndex of the adapter. 1 when escapes
// are disabled, -4 when no buffer can be had, the mapped kernel status when
// the call fails, -1 when the reply's status is not 0, else 0 with the reply
// in the packet.
::Platform::Result SendEscape(const Adapter& adapter, uint32_t gpuIndex, bool escapesDisabled, void* packet,
                              uint32_t packetSize, bool hardwareAccess, uint32_t kernelContext);

} // namespace Wddm
