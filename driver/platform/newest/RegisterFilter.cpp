#include "newest/RegisterFilter.h"

#include "core/Pm4Packet.h"
#include "newest/Packets.h"

#include <cstring>

namespace Ardo4 {

void RegisterFilter::Reset(const RegisterInfo* info, uint8_t filterOption) {
    std::memset(sh_, 0, sizeof sh_);
    std::memset(context_, 0, sizeof context_);
    changed = 0;
    option = filterOption;
    if (info == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < info->alwaysWriteCount; ++i) {
        const uint32_t reg = info->alwaysWrite[i];
        if (reg >= Platform::ContextRegBase && reg - Platform::ContextRegBase < ContextRegisterCount) {
            context_[reg - Platform::ContextRegBase].flags |= ShadowAlwaysWrite;
        } else if (reg >= Platform::ShRegBase && reg - Platform::ShRegBase < ShRegisterCount) {
            sh_[reg - Platform::ShRegBase].flags |= ShadowAlwaysWrite;
        }
    }
}

ShadowEntry* RegisterFilter::EntriesFor(uint32_t opcode, uint32_t offset, uint32_t count) {
    if (opcode == OpSetContextReg && offset < ContextRegisterCount && count <= ContextRegisterCount - offset) {
        return context_;
    }
    if (opcode == OpSetShReg && offset < ShRegisterCount && count <= ShRegisterCount - offset) {
        return sh_;
    }
    return nullptr;
}

uint32_t* RegisterFilter::WriteSetRegisters(uint32_t opcode, uint32_t shaderType, uint32_t firstOffset, uint32_t count,
                                            const uint32_t* values, uint32_t* destination, ShadowEntry* entries) {
    uint32_t first = count;
    uint32_t last = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (Update(&entries[firstOffset + i], values[i])) {
            first = first == count ? i : first;
            last = i;
        }
    }
    if (first == count) {
        return destination;
    }
    const uint32_t kept = last - first + 1;
    if (entries == context_) {
        changed = 1;
    }
    destination[0] = Platform::Type3Header(opcode, kept + 1, shaderType);
    destination[1] = firstOffset + first;
    std::memmove(destination + 2, values + first, uint64_t{kept} * 4);
    return destination + 2 + kept;
}

bool RegisterFilter::ObserveCommands(const uint32_t* source, uint32_t* destination, uint32_t* dwords) {
    const uint32_t total = *dwords;
    uint32_t in = 0;
    uint32_t out = 0;
    bool any = false;
    while (in < total) {
        const uint32_t header = source[in];
        const bool type3 = (header >> 30) == 3;
        const uint32_t length = type3 ? Platform::Type3BodyDwords(header) + 1 : 1;
        if (length > total - in) {
            // A packet that runs past the end is not the filter's to judge.
            std::memmove(destination + out, source + in, uint64_t{total - in} * 4);
            out += total - in;
            break;
        }
        const uint32_t opcode = Platform::Type3Opcode(header);
        ShadowEntry* entries = type3 && length >= 3 ? EntriesFor(opcode, source[in + 1], length - 2) : nullptr;
        if (entries == nullptr) {
            std::memmove(destination + out, source + in, uint64_t{length} * 4);
            out += length;
        } else {
            // Output never outgrows input, so this works in place.
            const uint32_t offset = source[in + 1];
            uint32_t* end = WriteSetRegisters(opcode, (header >> 1) & 1u, offset, length - 2, source + in + 2,
                                              destination + out, entries);
            const auto written = static_cast<uint32_t>(end - (destination + out));
            any = any || written != 0;
            out += written;
        }
        in += length;
    }
    *dwords = out;
    return any;
}

} // namespace Ardo4
