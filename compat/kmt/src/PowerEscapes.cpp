// The kernel driver's power information, asked through sub-functions of the
// generic escape: how many power instances there are, the information
// reply, the entry list with each entry's flags, and the power tables by
// kind, all from machine.json's description of the adapter.
#include "Bytes.h"
#include "Kernel.h"

#include <algorithm>

namespace kmt {

namespace {

constexpr uint32_t kGenericCode = 0x2000000;
constexpr uint32_t kInstanceCountSub = 0x110001;
constexpr uint32_t kInfoSub = 0x110052;
constexpr uint32_t kEntriesSub = 0x110059;
constexpr uint32_t kEntryFlagsSub = 0x130035;
constexpr uint32_t kTableSub = 0x11004C;
// The reply status of a request the adapter cannot answer.
constexpr uint32_t kRefused = 1;

} // namespace

uint32_t Kernel::AnswerPowerEscape(uint32_t code, uint8_t* packet, uint32_t size, const PowerDesc& power) {
    if (code != kGenericCode || size < 140) {
        return kNotADisplayEscape;
    }
    const uint32_t sub = Dword(packet, 136);
    if (sub == kInstanceCountSub && size >= 184) {
        PutDword(packet, 176, power.instances);
        return 0;
    }
    if (sub == kInfoSub && size >= 176) {
        if (power.instances == 0) {
            return kRefused;
        }
        packet[152 + 9] = static_cast<uint8_t>(power.featureValue);
        return 0;
    }
    if (sub == kEntriesSub && size >= 204) {
        // The room the request names, in 20-byte entries after a 16-byte head.
        const uint32_t room = Dword(packet, 184) >= 16 ? (Dword(packet, 184) - 16) / 20 : 0;
        const uint64_t fits = (uint64_t(size) - 204) / 20;
        const auto count = static_cast<uint32_t>(power.entries.size());
        PutDword(packet, 192, count);
        for (uint32_t i = 0; i < count && i < room && i < fits; ++i) {
            PutDword(packet, 204 + 20 * i, power.entries[i].id);
        }
        return 0;
    }
    if (sub == kEntryFlagsSub && size >= 172) {
        const uint32_t id = Dword(packet, 140);
        for (const PowerEntryDesc& e : power.entries) {
            if (e.id == id) {
                PutDword(packet, 156, e.flags);
                return 0;
            }
        }
        return kRefused;
    }
    if (sub == kTableSub && size >= 300) {
        const uint32_t kind = Dword(packet, 148);
        if (kind < 1 || kind > 6 || kind == power.refuseTable) {
            return kRefused;
        }
        const std::vector<std::vector<uint32_t>>& rows = power.tables[kind - 1];
        const auto count = static_cast<uint32_t>(rows.size());
        PutDword(packet, 164, count);
        for (uint32_t r = 0; r < count && 168 + 12 * (r + 1) <= size; ++r) {
            for (uint32_t v = 0; v < 3; ++v) {
                PutDword(packet, 168 + 12 * r + 4 * v, rows[r][v]);
            }
        }
        return 0;
    }
    return kNotADisplayEscape;
}

} // namespace kmt
