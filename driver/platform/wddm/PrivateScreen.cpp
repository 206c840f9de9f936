/*
 * Drives a private screen by packing operations into fixed-size escape packets, sending them to
 * the kernel driver and reading the answers out of the same buffers. Begin zeroes and heads a
 * packet, the operation writes its own fields at fixed byte offsets, and Send returns either the
 * failure to deliver it or the mapped reply status. Enabling with a refresh rate brings a token
 * that present, disable and state queries then pass back. Present also remembers the last display
 * format the driver accepted, which disabling forgets.
 */
#include "wddm/PrivateScreen.h"

#include "core/AllocCallbacks.h"
#include "core/DisplayFormats.h"
#include "core/Image.h"
#include "wddm/AdapterInfo.h"
#include "wddm/AllocationPrivateData.h"
#include "wddm/Device.h"
#include "wddm/Escape.h"
#include "wddm/GpuMemory.h"

#include <cstring>

namespace Wddm {

namespace {

using ::Platform::Result;

constexpr uint32_t Revision = 3;

// A zeroed packet of the code with its request size and the display id.
void Begin(uint8_t* packet, uint32_t size, uint32_t code, uint32_t requestSize, uint32_t displayId) {
    // Zeroing comes first, so a field that the operation does not write reaches the driver as zero
    // rather than as stack contents.
    std::memset(packet, 0, size);
    InitEscapeHeader(packet, code, Revision);
    WriteAt<uint32_t>(packet, 128, requestSize);
    WriteAt<uint32_t>(packet, 132, displayId);
}

} // namespace

PrivateScreen::PrivateScreen(Device* device, const ::Platform::PrivateScreenCreateInfo& info, uint32_t displayId)
    : ::Platform::PrivateScreen(device, info), device_(device), displayId_(displayId) {}

// The table is indexed by status: 1 gives ErrorScreenRemoved, 3 gives -81 and 4 gives -80. Status
// 2 gives the positive 9, so callers compare with Success instead of testing for a negative value.
Result PrivateScreen::MapReplyStatus(uint32_t status) {
    static constexpr Result Mapped[] = {::Platform::Success, ::Platform::ErrorScreenRemoved, 9, -81, -80, -82, -83};
    // The kernel driver defines no status above 6: an unknown failure.
    return status < 7 ? Mapped[status] : ::Platform::ErrorUnknown;
}

Result PrivateScreen::Send(uint8_t* packet, uint32_t size, uint32_t statusOffset) const {
    // The driver answers in the same packet. Its status word is read only after the escape itself
    // succeeded, because otherwise no reply would stand behind it.
    const Result r = device_->SendEscape(packet, size, false);
    return r != ::Platform::Success ? r : MapReplyStatus(ReadAt<uint32_t>(packet, statusOffset));
}

Result PrivateScreen::ReadDisplayFormats(uint32_t count) {
    constexpr uint32_t StackCodes = 16;
    uint32_t stack[StackCodes] = {};
    uint32_t* codes = stack;
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    // Up to 16 codes fit on the stack. A longer list, say 20 codes, takes a zeroed allocation of
    // 80 bytes.
    if (count > StackCodes) {
        codes =
            static_cast<uint32_t*>(::Platform::AllocateZeroed(cb, uint64_t(count) * 4, 4, ::Platform::AllocInternal));
        if (codes == nullptr) {
            return ::Platform::ErrorOutOfMemory;
        }
    }
    uint8_t packet[808];
    Begin(packet, sizeof packet, 0x3005903, 32, displayId_);
    WriteAt<uint32_t>(packet, 164, 640);
    // The packet carries only the address of the code array, so the array must stay alive until
    // Send returns.
    WriteAt<uint64_t>(packet, 180, reinterpret_cast<uintptr_t>(codes));
    const Result r = Send(packet, sizeof packet, 168);
    // A failed escape adds no formats, yet control still reaches the release below, so an
    // allocated array is given back on both outcomes.
    for (uint32_t i = 0; r == ::Platform::Success && i < count; ++i) {
        if (!Formats::IsUnlistedDisplayFormat(codes[i])) {
            AddSupportedFormat(PackFormat(Formats::FromDisplayFormat(codes[i])));
        }
    }
    if (codes != stack) {
        ::Platform::Release(cb, codes);
    }
    return r;
}

Result PrivateScreen::OsEnable(const void* parameters) {
    const auto* info = static_cast<const PrivateScreenEnableInfo*>(parameters);
    // A refresh rate with a zero denominator counts as no rate, which also keeps the division
    // below defined.
    const bool rate = info != nullptr && info->hasRefreshRate && info->refreshDenominator != 0;
    uint8_t reply[PrivateScreenPropertyRecordSize] = {};
    uint8_t packet[200];
    Begin(packet, sizeof packet, 0x3005A03, 32, displayId_);
    WriteAt<uint32_t>(packet, 140, (info != nullptr ? info->flags & 1u : 0u) | (rate ? 2u : 0u));
    if (rate) {
        // The rate goes out in millionths, truncated: 60000/1001 becomes 59940059. The numerator
        // is widened first because 60000 x 1000000 does not fit in 32 bits.
        WriteAt<uint32_t>(packet, 144,
                          static_cast<uint32_t>(uint64_t(info->refreshNumerator) * 1000000 / info->refreshDenominator));
    } else {
        // Offset 172 has two uses. Without a rate it carries the address that receives the
        // property record; with a rate the reply brings the token back there.
        WriteAt<uint64_t>(packet, 172, reinterpret_cast<uintptr_t>(reply));
    }
    WriteAt<uint32_t>(packet, 164, 32);
    const Result r = Send(packet, sizeof packet, 168);
    if (r != ::Platform::Success) {
        return r;
    }
    // State changes only after success, and only the half that was asked for: an enable with a
    // rate leaves the property record alone, and one without leaves the token alone.
    if (rate) {
        token_ = ReadAt<uint64_t>(packet, 172);
    } else {
        std::memcpy(enabledProperties_, reply, sizeof reply);
    }
    return ::Platform::Success;
}

Result PrivateScreen::OsDisable() {
    uint8_t packet[200];
    Begin(packet, sizeof packet, 0x3005B03, 32, displayId_);
    WriteAt<uint64_t>(packet, 136, token_);
    WriteAt<uint32_t>(packet, 164, 32);
    const Result r = Send(packet, sizeof packet, 168);
    // Both values are cleared even when the escape failed. With the remembered format at zero, the
    // next present of any nonzero format code sends it again.
    lastFormat_ = 0;
    token_ = 0;
    return r;
}

Result PrivateScreen::OsBlank() {
    uint8_t packet[200];
    Begin(packet, sizeof packet, 0x3005E03, 32, displayId_);
    WriteAt<uint32_t>(packet, 164, 32);
    return Send(packet, sizeof packet, 168);
}

// The display format is the image's, an sRGB one as its unorm twin; it is
// sent only when it changes.
Result PrivateScreen::OsPresent(const void* presentInfo) {
    const auto* info = static_cast<const PrivateScreenPresentInfo*>(presentInfo);
    const auto* memory = static_cast<const GpuMemory*>(info->image->BoundMemory());
    if (memory == nullptr) {
        return ::Platform::ErrorMemoryNotBound;
    }
    const ::Platform::SwizzledFormat& format = info->image->CreateInfo().swizzledFormat;
    // Converting to the linear format first means that switching between an sRGB image and its
    // unorm twin with the same swizzle does not count as a format change.
    const uint32_t code = DisplayFormatCode(Formats::LinearDisplayFormat(format.format), format.swizzle);
    const bool changes = code != lastFormat_;
    uint8_t packet[232];
    Begin(packet, sizeof packet, 0x3005C03, 64, displayId_);
    WriteAt<uint32_t>(packet, 136, memory->FirstAllocation());
    if (info->record != nullptr) {
        WriteAt<uint64_t>(packet, 140, info->record->value);
        // The bit is set before the packet is sent, so the record keeps it even if the present
        // fails.
        info->record->flags |= 1u << 2;
    }
    // Bit 1 tells the driver that offset 152 holds a new format; bit 0 is the caller's own flag.
    WriteAt<uint32_t>(packet, 148, (info->flags & 1u) | (changes ? 2u : 0u));
    if (changes) {
        WriteAt<uint32_t>(packet, 152, code);
    }
    WriteAt<uint64_t>(packet, 156, token_);
    WriteAt<uint32_t>(packet, 196, 32);
    const Result r = Send(packet, sizeof packet, 200);
    // The format is remembered only once the driver has accepted it, so a failed present makes the
    // next one send it again.
    if (r == ::Platform::Success && changes) {
        lastFormat_ = code;
    }
    return r;
}

Result PrivateScreen::OsQueryState(void* out) {
    uint8_t packet[264];
    Begin(packet, sizeof packet, 0x3005D03, 32, displayId_);
    WriteAt<uint64_t>(packet, 136, token_);
    WriteAt<uint32_t>(packet, 164, 96);
    const Result r = Send(packet, sizeof packet, 208);
    if (r == ::Platform::Success) {
        auto* state = static_cast<PrivateScreenState*>(out);
        // The 40 state bytes fill offsets 168 to 207, which is why the status follows at 208 here.
        // On failure the caller's record is left untouched.
        std::memcpy(state->words, packet + 168, sizeof state->words);
        state->tail = ReadAt<uint64_t>(packet, 216);
    }
    return r;
}

Result PrivateScreen::OsGetScanLine(uint32_t* out) {
    if (out == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    uint8_t packet[200];
    Begin(packet, sizeof packet, 0x3006203, 32, displayId_);
    WriteAt<uint32_t>(packet, 164, 32);
    // The status sits at 176 because the reply puts the scan line at 168 and a flag byte at 172.
    // When that byte is nonzero the line is not used and the caller gets UINT32_MAX.
    const Result r = Send(packet, sizeof packet, 176);
    if (r == ::Platform::Success) {
        *out = packet[172] == 0 ? ReadAt<uint32_t>(packet, 168) : UINT32_MAX;
    }
    return r;
}

Result PrivateScreen::OsSetPowerMode(uint32_t mode) {
    uint8_t packet[200];
    Begin(packet, sizeof packet, 0x3006F03, 32, displayId_);
    WriteAt<uint32_t>(packet, 136, mode);
    WriteAt<uint32_t>(packet, 164, 32);
    return Send(packet, sizeof packet, 168);
}

// Each matrix entry goes as {value x 100,000 truncated, 100,000}.
Result PrivateScreen::OsSetColorParameters(const void* record) {
    if (record == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const auto* matrix = static_cast<const PrivateScreenColorMatrix*>(record);
    constexpr int32_t Scale = 100000;
    const auto fixed = [&](uint8_t* packet, uint32_t at, float v) {
        // For example, 0.25 goes as {25000, 100000}. Multiplying as a double avoids a second
        // rounding to float precision before the truncation.
        WriteAt<int32_t>(packet, at, static_cast<int32_t>(static_cast<double>(v) * Scale));
        WriteAt<int32_t>(packet, at + 4, Scale);
    };
    uint8_t packet[296];
    Begin(packet, sizeof packet, 0x3006E03, 128, displayId_);
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t col = 0; col < 3; ++col) {
            // The 3 x 3 part fills offsets 136 to 207 at eight bytes an entry, so row 1, column 2
            // lands at 176. The fourth column follows separately from 208.
            fixed(packet, 136 + 8 * (row * 3 + col), matrix->m[row][col]);
        }
        fixed(packet, 208 + 8 * row, matrix->m[row][3]);
    }
    WriteAt<uint32_t>(packet, 260, 32);
    return Send(packet, sizeof packet, 264);
}

// The settings record's fields each go to their own place in the packet;
// bytes 32 and 52 become two flag bits.
Result PrivateScreen::OsSetSettings(const ::Platform::PrivateScreenSettings& settings) {
    // The record is read by byte offset, so any change to the layout of PrivateScreenSettings must
    // be matched in the table and in the single reads below.
    const auto* s = reinterpret_cast<const uint8_t*>(&settings);
    uint8_t packet[424];
    Begin(packet, sizeof packet, 0x3006C03, 256, displayId_);
    static constexpr struct {
        uint16_t to;
        uint16_t from;
    } kWords[] = {{136, 0},  {140, 4},  {168, 8},  {176, 16}, {180, 20}, {184, 28}, {188, 24}, {208, 36}, {212, 40},
                  {216, 48}, {220, 44}, {240, 56}, {244, 60}, {268, 68}, {272, 72}, {300, 80}, {304, 76}};
    // The order is not kept throughout: words 24 and 28 go to 188 and 184, and words 44 and 48 go
    // to 220 and 216.
    for (const auto& w : kWords) {
        WriteAt<uint32_t>(packet, w.to, ReadAt<uint32_t>(s, w.from));
    }
    // Byte 52 supplies bit 0 and byte 32 bit 1, so a record with only byte 32 set to 1 sends 2.
    WriteAt<uint32_t>(packet, 172, (s[52] & 1u) | ((s[32] & 1u) << 1));
    packet[264] = s[64];
    WriteAt<uint32_t>(packet, 328, ReadAt<uint32_t>(s, 84) & 1u);
    WriteAt<uint32_t>(packet, 388, 32);
    return Send(packet, sizeof packet, 392);
}

Result PrivateScreen::OsSetEventAfterVsync(uint64_t event, uint32_t a, uint32_t b) {
    (void)a;
    (void)b;
    uint8_t packet[200];
    Begin(packet, sizeof packet, 0x3006D03, 32, displayId_);
    // Only the event value is sent; the two other arguments have no place in the packet.
    WriteAt<uint64_t>(packet, 136, event);
    WriteAt<uint32_t>(packet, 164, 32);
    return Send(packet, sizeof packet, 168);
}

Result PrivateScreen::OsSetScreenOption(const void* record) {
    if (record == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    uint8_t packet[200];
    Begin(packet, sizeof packet, 0x3007F03, 32, displayId_);
    // Just the first byte of the record is read, so one readable byte is enough.
    packet[136] = *static_cast<const uint8_t*>(record);
    WriteAt<uint32_t>(packet, 164, 32);
    return Send(packet, sizeof packet, 168);
}

// No escape of the kernel driver serves these yet: extended records, gamma
// ramps and audio.
Result PrivateScreen::OsQueryExtendedInfo(void* out, const void* record) {
    (void)out;
    (void)record;
    return ::Platform::ErrorUnavailable;
}

Result PrivateScreen::OsSetGammaRamp(const void* record) {
    (void)record;
    return ::Platform::ErrorUnavailable;
}

Result PrivateScreen::OsEnableAudio(uint32_t enable) {
    (void)enable;
    return ::Platform::ErrorUnavailable;
}

} // namespace Wddm
