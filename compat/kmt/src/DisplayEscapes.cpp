// The kernel driver's escapes about display modes: its own modes, whether a
// source can flip to a mode (and what scanning it out needs), the
// per-source display state and the auxiliary display buffer such a state
// asks for; and the displays' colour records and colour spaces.
#include "Bytes.h"
#include "Desktops.h"
#include "Kernel.h"

#include <cstring>

namespace kmt {

namespace {

constexpr uint32_t kModeSupportCode = 0x1001003;
constexpr uint32_t kSourceDisplayStateCode = 0x3000703;
constexpr uint32_t kAuxBufferInfoCode = 0x1003003;
constexpr uint32_t kDriverModeListCode = 0x3002e03;
constexpr uint32_t kGenericCode = 0x2000000;
constexpr uint32_t kDisplayIndexSub = 0x150007;
constexpr uint32_t kColourRecordSub = 0x130004;
constexpr uint32_t kSetColourSpaceSub = 0x150062;
constexpr uint32_t kColourRecordSize = 425;
// A generic sub-function that is not about colour.
constexpr uint32_t kNotColour = 0xFFFFFFFF;
// A reply status for a mode the source cannot take.
constexpr uint32_t kModeNotSupported = 1;
// Ten-bit modes need a display state of their own on the source (reply
// bits 0-1 = 1 with bit 6), stereo ones one with an auxiliary buffer of
// this size (bit 7).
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

// The generic escape's colour sub-functions: a display's index from its
// target id (displays of this GPU only), its 425-byte colour record (valid
// only for a display machine.json describes), and setting its colour space,
// taken as sent.
uint32_t AnswerColour(uint32_t sub, uint8_t* packet, uint32_t size, const Catalogue& catalogue, size_t gpu) {
    valtor::machine::Topology topology;
    valtor::machine::ReadTopology(&topology);
    const auto ofThisGpu = [&](uint32_t index) {
        return index < topology.displays.size() && topology.displays[index].gpu == static_cast<int>(gpu);
    };
    if (sub == kDisplayIndexSub && size >= 172) {
        const uint32_t target = Dword(packet, 152);
        if (!ofThisGpu(target)) {
            return kModeNotSupported;
        }
        PutDword(packet, 168, target);
        return 0;
    }
    if (sub == kColourRecordSub && size >= 152 + kColourRecordSize) {
        const uint32_t index = Dword(packet, 140);
        if (!ofThisGpu(index)) {
            return kModeNotSupported;
        }
        uint8_t* record = packet + 152;
        std::memset(record, 0, kColourRecordSize);
        PutDword(record, 0, kColourRecordSize);
        const DisplayColourDesc* c =
            index < catalogue.displayColours.size() ? &catalogue.displayColours[index] : nullptr;
        if (c == nullptr || !c->described) {
            return 0;
        }
        PutDword(record, 4, 1);
        PutDword(record, 349, c->minLuminance);
        PutDword(record, 353, c->avgLuminance);
        PutDword(record, 357, c->maxLuminance);
        PutDword(record, 361, c->colourSpaces);
        PutDword(record, 365, c->transfers);
        for (size_t i = 0; i < 8; ++i) {
            PutDword(record, 369 + 4 * i, c->primaries[i]);
        }
        PutDword(record, 409, c->features);
        record[413] = static_cast<uint8_t>(c->extraFeature & 1u);
        return 0;
    }
    if (sub == kSetColourSpaceSub && size >= 252) {
        return ofThisGpu(Dword(packet, 140)) ? 0 : kModeNotSupported;
    }
    return kNotColour;
}

} // namespace

uint32_t Kernel::AnswerDisplayEscape(uint32_t code, uint8_t* packet, uint32_t size, const Catalogue& catalogue,
                                     size_t gpu) {
    if (code == kDriverModeListCode && size >= 264) {
        return AnswerDriverModes(catalogue.adapters[gpu], packet, size);
    }
    if (code == kGenericCode && size >= 140) {
        const uint32_t status = AnswerColour(Dword(packet, 136), packet, size, catalogue, gpu);
        if (status != kNotColour) {
            return status;
        }
    }
    if (code == kModeSupportCode && size >= 256) {
        const UINT format = Dword(packet, 144);
        const uint32_t number = ModeNumber(gpu, Dword(packet, 132), Dword(packet, 136), Dword(packet, 140), format);
        if (number == 0) {
            return kModeNotSupported;
        }
        PutDword(packet, 196, number);
        // Stereo (flag bit 0) needs an auxiliary buffer (bit 7) besides.
        const bool stereo = (Dword(packet, 160) & 1u) != 0;
        PutDword(packet, 212, stereo ? (1u | 1u << 7) : format == kFormatArgb10 ? (1u | 1u << 6) : 0u);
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
