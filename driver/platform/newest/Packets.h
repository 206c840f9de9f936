#pragma once
#include "core/Pm4Packet.h"

#include <cstdint>

namespace Ardo4 {

// Opcodes of the newest generation's type-3 packets.
inline constexpr uint32_t OpNop = 0x10;
inline constexpr uint32_t OpCallConstantEngine = 0x33;
inline constexpr uint32_t OpWriteData = 0x37;
inline constexpr uint32_t OpCall = 0x3F;
inline constexpr uint32_t OpDataTransfer = 0x50;
inline constexpr uint32_t OpContextRegRmw = 0x51;
inline constexpr uint32_t OpSetContextReg = 0x69;
inline constexpr uint32_t OpSetShReg = 0x76;
inline constexpr uint32_t OpSetShRegFromAddress = 0x77;
inline constexpr uint32_t OpSetUconfigReg = 0x79;

// Padding of exactly n dwords: a one-dword form, else a packet whose body
// fills the rest. Answers n.
inline uint32_t WriteNopPacket(uint32_t dwords, uint32_t* space) {
    if (dwords == 1) {
        space[0] = 0xFFFF1000u;
    } else if (dwords > 1) {
        space[0] = (dwords - 2) << 16 | 0xC0001000u;
    }
    return dwords;
}

struct DataTransfer {
    uint32_t destinationKind;
    uint64_t destinationAddress;
    uint32_t sourceKind;
    uint64_t sourceAddressOrData;
    uint32_t byteCount;
    uint32_t flags; // bit 0 synchronise
};

// The 7-dword data-transfer packet; answers 7.
inline uint32_t WriteDataTransfer(const DataTransfer& d, uint32_t* space) {
    space[0] = Platform::Type3Header(OpDataTransfer, 6);
    space[1] = (d.flags & 1u) | (d.destinationKind & 3u) << 20 | (d.sourceKind & 3u) << 29;
    space[2] = static_cast<uint32_t>(d.sourceAddressOrData);
    space[3] = static_cast<uint32_t>(d.sourceAddressOrData >> 32);
    space[4] = static_cast<uint32_t>(d.destinationAddress);
    space[5] = static_cast<uint32_t>(d.destinationAddress >> 32);
    space[6] = d.byteCount;
    return 7;
}

// Data-write packet that stores one value at a destination of the given kind
// (4 a register reached through memory-mapped space, 0 a register); answers
// its dword count.
inline uint32_t WriteDataWrite(uint32_t destinationKind, uint32_t destination, uint32_t sourceKind, uint32_t value,
                               uint32_t* space) {
    space[0] = Platform::Type3Header(OpWriteData, 4);
    space[1] = (destinationKind & 0xFu) << 8 | (sourceKind & 0xFu) << 16;
    space[2] = destination;
    space[3] = 0;
    space[4] = value;
    return 5;
}

} // namespace Ardo4
