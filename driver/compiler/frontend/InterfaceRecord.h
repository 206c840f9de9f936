#pragma once

#include <cstddef>
#include <cstdint>

namespace sc {

// One group of components of a stage interface as the pipeline's
// interpolation set-up reads it: 52 bytes, laid out as the driver that
// consumes the records expects. Other-stage records leave the
// interpolation fields (bytes 24-32 and 48) zero.
struct InterfaceRecord {
    uint32_t code;
    uint32_t semanticLocation;
    uint32_t declLocation;
    uint32_t reserved12;
    uint32_t componentMask; // bit k: component k
    uint32_t valid;
    uint8_t flat; // flag B bit 2
    uint8_t perspective; // 1 when flag B bit 0 is clear
    uint8_t centroid; // flag B bit 1
    uint8_t flagA1; // flag A bit 1
    uint32_t modePattern; // ModePatternCode of the mode bytes
    uint8_t sample; // flag B bit 3
    uint8_t reserved33[7];
    uint8_t location[4]; // low byte of the hardware location, repeated
    uint8_t pairable; // flag A bit 2
    uint8_t paired; // flag A bit 4
    uint8_t reserved46[2];
    uint32_t packedComponent; // CFG::PackComponentInfo of the declaration
};
static_assert(sizeof(InterfaceRecord) == 52, "interface records are 52 bytes");
static_assert(offsetof(InterfaceRecord, modePattern) == 28 && offsetof(InterfaceRecord, sample) == 32 &&
                  offsetof(InterfaceRecord, location) == 40 && offsetof(InterfaceRecord, packedComponent) == 48,
              "interface record layout");

// The interface code of a front-end semantic byte (0-28); -1 beyond.
int32_t InterfaceCode(uint32_t semantic);

// The mode pattern of four mode bytes (x in the low byte; 4 plain, 5 and 6
// the two declared kinds): 1 for (5, 5, 5, 6), 2 for (6, 6, 6, 5), 3 for
// (6, 6, 6, 6), else 0.
uint32_t ModePatternCode(uint32_t modeBytes);

} // namespace sc
