// Private displays: displays the operating system does not drive, which an
// application enables, presents to, blanks and disables through the kernel
// driver's private-display escapes. Each reply carries a status of its own
// (0 done, 1 the display is gone, 3 not enabled, 4 a format the display does
// not scan out, 5 an allocation the device does not reach).
#include "Bytes.h"
#include "Kernel.h"

#include <chrono>

namespace kmt {

namespace {

constexpr uint32_t kLost = 1;
constexpr uint32_t kNotEnabled = 3;
constexpr uint32_t kBadFormat = 4;
constexpr uint32_t kBadAllocation = 5;
constexpr uint32_t kPropertyRecordSize = 224;

struct Code {
    uint32_t code;
    uint32_t size; // at least
    uint32_t status; // offset of the reply status
    bool needsEnabled;
};

constexpr Code kCodes[] = {
    {0x3005903, 808, 168, false}, // formats
    {0x3005A03, 200, 168, false}, // enable
    {0x3005B03, 200, 168, true}, // disable
    {0x3005C03, 232, 200, true}, // present
    {0x3005D03, 264, 208, false}, // state
    {0x3005E03, 200, 168, true}, // blank
    {0x3006203, 200, 176, true}, // scan line
    {0x3006C03, 424, 392, true}, // settings
    {0x3006D03, 200, 168, true}, // event value
    {0x3006E03, 296, 264, true}, // colour matrix
    {0x3006F03, 200, 168, true}, // power mode
    {0x3007F03, 200, 168, true}, // option
};

// 1,125 lines a frame at 60 Hz, the last 45 of them the blank.
void ScanLine(uint8_t* packet) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const uint64_t line =
        uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) * 1125 * 60 / 1000000 % 1125;
    PutDword(packet, 168, line < 1080 ? static_cast<uint32_t>(line) : static_cast<uint32_t>(line - 1080));
    packet[172] = line < 1080 ? 0 : 1;
}

} // namespace

uint32_t Kernel::AnswerPrivateDisplayEscape(uint32_t code, uint8_t* packet, uint32_t size, D3DKMT_HANDLE device) {
    const Code* c = nullptr;
    for (const Code& k : kCodes) {
        if (k.code == code && size >= k.size) {
            c = &k;
        }
    }
    if (c == nullptr) {
        return kNotADisplayEscape;
    }
    auto dev = devices_.find(device);
    if (dev == devices_.end()) {
        return kNotADisplayEscape;
    }
    const size_t gpu = adapters_.at(dev->second.adapter).desc;
    const uint32_t id = Dword(packet, 132);
    const PrivateDisplayDesc* desc = nullptr;
    for (const PrivateDisplayDesc& d : catalogue_.adapters[gpu].privateDisplays) {
        if (d.id == id) {
            desc = &d;
        }
    }
    const auto reply = [&](uint32_t status) {
        PutDword(packet, c->status, status);
        return 0u;
    };
    if (desc == nullptr || desc->removed) {
        return reply(kLost);
    }
    KmtPrivateDisplay& state = privateDisplays_[{gpu, id}];
    if (c->needsEnabled && state.enabled == 0) {
        return reply(kNotEnabled);
    }
    switch (code) {
    case 0x3005903: {
        auto* codes = reinterpret_cast<uint32_t*>(Qword(packet, 180));
        for (size_t i = 0; codes != nullptr && i < desc->formats.size(); ++i) {
            codes[i] = desc->formats[i];
        }
        break;
    }
    case 0x3005A03:
        state.enabled = 1;
        if ((Dword(packet, 140) & 2u) != 0) {
            state.token = 0x7000000000000000ull | id;
            PutQword(packet, 172, state.token);
            state.refreshMicroHz = Dword(packet, 144);
        } else if (auto* record = reinterpret_cast<uint8_t*>(Qword(packet, 172)); record != nullptr) {
            // The display's properties: its id, a 1920 x 1080 mode at 60 Hz.
            std::memset(record, 0, kPropertyRecordSize);
            PutDword(record, 0, id);
            PutDword(record, 4, 1920);
            PutDword(record, 32, 1080);
            PutDword(record, 40, 60);
        }
        break;
    case 0x3005B03: state = {}; break;
    case 0x3005C03: {
        const D3DKMT_HANDLE allocation = Dword(packet, 136);
        if (!DeviceReaches(device, allocation)) {
            return reply(kBadAllocation);
        }
        if ((Dword(packet, 148) & 2u) != 0) {
            const uint32_t format = Dword(packet, 152);
            bool listed = false;
            for (uint32_t f : desc->formats) {
                listed = listed || f == format;
            }
            if (!listed) {
                return reply(kBadFormat);
            }
            state.format = format;
        }
        state.allocation = allocation;
        state.presentValue = Qword(packet, 140);
        ++state.presents;
        break;
    }
    case 0x3005D03:
        PutDword(packet, 168, state.enabled);
        PutDword(packet, 172, state.presents);
        PutDword(packet, 176, state.format);
        PutDword(packet, 180, state.powerMode);
        PutQword(packet, 216, state.allocation);
        break;
    case 0x3005E03: state.allocation = 0; break;
    case 0x3006203: ScanLine(packet); break;
    case 0x3006D03: state.eventValue = Qword(packet, 136); break;
    case 0x3006F03: state.powerMode = Dword(packet, 136); break;
    default: break;
    }
    return reply(0);
}

bool Kernel::GetPrivateDisplay(uint32_t adapter, uint32_t id, KmtPrivateDisplay* out) {
    std::lock_guard g(lock_);
    auto it = adapters_.find(adapter);
    auto state = it == adapters_.end() ? privateDisplays_.end() : privateDisplays_.find({it->second.desc, id});
    if (out == nullptr || state == privateDisplays_.end()) {
        return false;
    }
    *out = state->second;
    return true;
}

} // namespace kmt

extern "C" bool KmtGetPrivateDisplay(uint32_t adapter, uint32_t id, KmtPrivateDisplay* out) {
    return kmt::Kernel::Instance().GetPrivateDisplay(adapter, id, out);
}
