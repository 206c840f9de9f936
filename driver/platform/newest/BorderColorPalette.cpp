/*
 * Prebuilds the packets a bind copies: the constructor fills headers and register offsets once,
 * and SetGpuAddress fills in the address words for compute and graphics alike.
 */
#include "newest/BorderColorPalette.h"

#include "newest/Packets.h"

namespace Ardo4 {

using ::Platform::Type3Header;

namespace {

constexpr uint32_t OpEventWrite = 0x46;
// Waits for the compute work that may still sample the old palette.
constexpr uint32_t EventComputeFlush = 0x80000407;

} // namespace

BorderColorPalette::BorderColorPalette(const GfxIp::BorderColorPaletteCreateInfo& createInfo)
    : ::Platform::BorderColorPalette(createInfo.entryCount) {
    image_[0] = Type3Header(OpEventWrite, 1);
    image_[1] = EventComputeFlush;
    image_[2] = Type3Header(OpSetUconfigReg, 3);
    image_[3] = 0x380;
    image_[6] = Type3Header(OpSetContextReg, 3);
    image_[7] = 0x020;
}

void BorderColorPalette::SetGpuAddress(uint64_t address) {
    // Registers take the address in 256-byte units, so 0x120000345600 gives low 0x3456 and high
    // 0x12.
    const uint32_t low = static_cast<uint32_t>(address >> 8);
    const uint32_t high = static_cast<uint32_t>(address >> 40);
    image_[4] = low;
    image_[5] = high;
    image_[8] = low;
    image_[9] = high;
}

} // namespace Ardo4
