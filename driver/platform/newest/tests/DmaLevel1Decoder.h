#pragma once
// Splits a level-1 DMA command stream into its packets by the opcode and
// sub-type of each header, so tests can read what a command buffer wrote.
#include <cstdint>
#include <string>
#include <vector>

namespace NewestTest {

struct DmaPacket {
    uint32_t header;
    std::vector<uint32_t> body;
};

// Dwords of a packet with this header, header included; 0 for a header no
// packet of the engine has.
inline uint32_t DmaPacketDwords(uint32_t header) {
    const uint32_t opcode = header >> 28;
    const uint32_t sub = (header >> 20) & 0xFF;
    switch (opcode) {
    case 0x0: return 9;
    case 0x1: return 5;
    case 0x2: return 3 + (header & 0xFFFFF);
    case 0x3:
        if (sub == 0x41) {
            return 9;
        }
        if (sub == 0x49) {
            return 12;
        }
        if (sub == 0x4D) {
            return 13;
        }
        return sub == 0x00 || sub == 0x80 || sub == 0x40 ? 5 : 0;
    case 0x5: return 3;
    case 0x6: return 4;
    case 0x8: return 2;
    case 0xC: return 3;
    case 0xD: return 4;
    case 0xE: return 6;
    case 0xF: return 1;
    default: return 0;
    }
}

// The packets of `count` dwords; `error` names the first dword that does
// not start a whole packet.
inline std::vector<DmaPacket> DecodeDma(const uint32_t* words, uint32_t count, std::string* error) {
    std::vector<DmaPacket> packets;
    uint32_t at = 0;
    while (at < count) {
        const uint32_t size = DmaPacketDwords(words[at]);
        if (size == 0 || at + size > count) {
            *error = "bad packet at dword " + std::to_string(at);
            break;
        }
        packets.push_back({words[at], std::vector<uint32_t>(words + at + 1, words + at + size)});
        at += size;
    }
    return packets;
}

} // namespace NewestTest
