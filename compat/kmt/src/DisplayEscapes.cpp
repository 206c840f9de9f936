// The kernel driver's escapes about display modes: its own modes, whether a
// source can flip to a mode (and what scanning it out needs), the
// per-source display state and the auxiliary display buffer such a state
// asks for.
#include "Bytes.h"
#include "Desktops.h"
#include "Kernel.h"

namespace kmt {

namespace {

constexpr uint32_t kModeSupportCode = 0x1001003;
constexpr uint32_t kSourceDisplayStateCode = 0x3000703;
constexpr uint32_t kAuxBufferInfoCode = 0x1003003;
constexpr uint32_t kDriverModeListCode = 0x3002e03;
// A reply status for a mode the source cannot take.
constexpr uint32_t kModeNotSupported = 1;
// Ten-bit modes need a display state of their own on the source (reply
// bits 0-1 = 1 with bit 6), which takes an auxiliary buffer of this size.
constexpr UINT kFormatArgb10 = 35;
constexpr uint32_t kAuxBufferSize = 0x10000;
constexpr uint32_t kAuxBufferAlignment = 0x1000;

// The mode's number among the source's modes, from 1; 0 when it has none
// of that size and format.
uint32_t ModeNumber(size_t gpu, UINT source, UINT width, UINT height, UINT format) {
    const std::vector<D3DKMT_DISPLAYMODE> modes = ModesOfSource(gpu, source);
    for (size_t i = 0; i < modes.size(); ++i) {
        const D3DKMT_DISPLAYMODE& m = modes[i];
        if (m.Width == width && m.Height == height && m.Format == format &&
            (m.Flags & KMT_DISPLAYMODE_FLAG_UNVALIDATED) == 0) {
            return static_cast<uint32_t>(i + 1);
        }
    }
    return 0;
}

} // namespace

// The kernel driver's own modes, a page of n from the first index: the
// count at 204 and 64-byte records from 264 (width 4, height 8, format 16,
// refresh 20 / 24). Without n only the count comes back.
uint32_t AnswerDriverModes(const AdapterDesc& adapter, uint8_t* packet, uint32_t size) {
    const uint32_t n = Dword(packet, 136), first = Dword(packet, 140);
    if (!adapter.driverModesListed || n > 256 || size < 264 + 64 * uint64_t(n)) {
        return kModeNotSupported;
    }
    const auto total = static_cast<uint32_t>(adapter.driverModes.size());
    if (n == 0) {
        PutDword(packet, 204, total);
        return 0;
    }
    uint32_t written = 0;
    for (uint32_t i = first; i < total && written < n; ++i, ++written) {
        const DriverModeDesc& m = adapter.driverModes[i];
        uint8_t* record = packet + 264 + 64 * written;
        PutDword(record, 4, m.width);
        PutDword(record, 8, m.height);
        PutDword(record, 16, m.format);
        PutDword(record, 20, m.refreshHz * 1000);
        PutDword(record, 24, 1000);
    }
    PutDword(packet, 204, written);
    return 0;
}

uint32_t Kernel::AnswerDisplayEscape(uint32_t code, uint8_t* packet, uint32_t size, size_t gpu,
                                     const AdapterDesc& adapter) {
    if (code == kDriverModeListCode && size >= 264) {
        return AnswerDriverModes(adapter, packet, size);
    }
    if (code == kModeSupportCode && size >= 256) {
        const UINT format = Dword(packet, 144);
        const uint32_t number = ModeNumber(gpu, Dword(packet, 132), Dword(packet, 136), Dword(packet, 140), format);
        if (number == 0) {
            return kModeNotSupported;
        }
        PutDword(packet, 196, number);
        PutDword(packet, 212, format == kFormatArgb10 ? (1u | 1u << 6) : 0u);
        return 0;
    }
    if (code == kSourceDisplayStateCode && size >= 256) {
        // Taken as sent; the logged packet is what tests read.
        return 0;
    }
    if (code == kAuxBufferInfoCode && size >= 456) {
        PutDword(packet, 168, kAuxBufferSize);
        PutDword(packet, 172, kAuxBufferAlignment);
        return 0;
    }
    return kNotADisplayEscape;
}

} // namespace kmt
