/*
 * Encodes register writes and register-to-memory copies straight into the caller's command space,
 * which needs room for six dwords; the returned pointer is where the next packet starts.
 */
#include "newest/PerfRegisterWrites.h"

namespace Ardo4 {

namespace {

constexpr uint32_t SetUconfigHeader = 0xC0017900u;
constexpr uint32_t CopyDataHeader = 0xC0044000u;
constexpr uint32_t KindRegister = 4;
constexpr uint32_t KindMemory = 5;
constexpr uint32_t KindImmediate = 5;
constexpr uint32_t WriteConfirm = 1u << 20;

} // namespace

uint32_t* WritePerfRegister(uint32_t reg, uint32_t value, uint32_t* p) {
    if (reg >= 0x2000 && reg <= 0x9FFF) {
        p[0] = CopyDataHeader;
        p[1] = KindRegister << 8 | KindImmediate | WriteConfirm;
        p[2] = value;
        p[3] = 0;
        p[4] = reg;
        p[5] = 0;
        return p + 6;
    }
    p[0] = SetUconfigHeader;
    // The packet carries an offset from 0xC000, so register 0xC010 goes out as 0x10. Registers
    // that reach this branch must lie at 0xC000 or above.
    p[1] = reg - 0xC000;
    p[2] = value;
    return p + 3;
}

uint32_t* CopyRegisterToMemory(uint32_t reg, uint32_t sourceKind, uint64_t address, uint32_t* p) {
    p[0] = CopyDataHeader;
    p[1] = KindMemory << 8 | sourceKind | WriteConfirm;
    p[2] = reg;
    p[3] = 0;
    p[4] = static_cast<uint32_t>(address);
    p[5] = static_cast<uint32_t>(address >> 32);
    return p + 6;
}

} // namespace Ardo4
