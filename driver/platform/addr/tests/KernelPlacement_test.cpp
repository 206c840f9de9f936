// The simulated kernel driver's copy engine places the elements of swizzled
// surfaces on its own; on every mode, element size, dimension and pipe-bank
// value both place, and under the address configuration words of three
// chips, it must put each element where the library's direct address
// computation does, so images laid out here and copied there agree.
#include "TestAllocator.h"

#include "SwizzleAddressing.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace SurfaceAddr;
using Testing::LibraryFixture;

// Variable-size blocks take their size from the chip, not the mode.
bool VariableBlock(uint32_t mode) { return (mode >= 12 && mode <= 15) || mode >= 28; }

TEST(KernelPlacement, TheCopyEnginePlacesEveryElementWhereTheLibraryDoes) {
    // Four pipes at 256 bytes with sixteen banks and two engines; the
    // simulated newest chip's two pipes at 1 KiB; eight pipes at 512 bytes.
    const uint32_t words[] = {Testing::kConfigWord, 0x26010011u, 3u | (1u << 3) | (2u << 12)};
    std::mt19937 random(0x5EED);
    for (uint32_t word : words) {
        LibraryFixture library(141, 1, word);
        ASSERT_EQ(library.CreateResult(), Result::Ok);
        const kmt::SwizzleGeometry geometry = kmt::DecodeAddrConfig(word);
        uint32_t compared = 0;
        for (uint32_t type : {Resource2D, Resource3D}) {
            for (uint32_t mode = 1; mode < 32; ++mode) {
                if (VariableBlock(mode)) {
                    continue;
                }
                for (uint32_t log2 = 0; log2 <= 4; ++log2) {
                    const bool supported = library->IsEquationSupported(type, mode, log2);
                    const bool volume = type == Resource3D;
                    kmt::SwizzledSurface probe;
                    const bool placed = volume ? probe.InitVolume(geometry, mode, log2, 1u << 12, 1, 0)
                                               : probe.Init(geometry, mode, log2, 1u << 12, 1, 0);
                    ASSERT_EQ(placed, supported) << "type " << type << " mode " << mode << " log2 " << log2;
                    if (!placed) {
                        continue;
                    }
                    ASSERT_EQ(probe.Thick(), library->IsThick(type, mode)) << mode;
                    // Three blocks across, two down, two blocks of slices
                    // deep (thin volumes: five slices).
                    const uint32_t pitch = probe.BlockWidth() * 3;
                    const uint32_t height = probe.BlockHeight() * 2 - 1;
                    const uint32_t depth = probe.Thick() ? probe.BlockDepth() * 2 : 5;
                    const uint32_t xorLimit = 1u << (library->PipeXorBits(mode) + library->BankXorBits(mode));
                    for (uint32_t xorValue : {0u, xorLimit - 1, xorLimit / 2}) {
                        kmt::SwizzledSurface s;
                        const bool ready = volume ? s.InitVolume(geometry, mode, log2, pitch, height, xorValue)
                                                  : s.Init(geometry, mode, log2, pitch, height, xorValue);
                        ASSERT_EQ(ready, xorValue == 0 || library->Property(mode) & SwizzleProp::PipeBankXor)
                            << mode << " xor " << xorValue;
                        if (!ready) {
                            continue;
                        }
                        TiledAddressInput in{};
                        in.size = sizeof in;
                        in.swizzleMode = mode;
                        in.flags = SurfaceFlag::Color;
                        in.resourceType = type;
                        in.bitsPerElement = 8u << log2;
                        in.width = pitch;
                        in.height = height;
                        in.depth = volume ? depth : 1;
                        in.mipLevels = 1;
                        in.samples = 1;
                        in.fragments = 1;
                        in.pipeBankXor = xorValue;
                        in.pitchInElements = pitch;
                        for (int n = 0; n < 48; ++n) {
                            in.x = random() % pitch;
                            in.y = random() % height;
                            in.slice = volume ? random() % depth : 0;
                            TiledAddressOutput out{};
                            out.size = sizeof out;
                            ASSERT_EQ(library->TiledAddressFromCoord(&in, &out), Result::Ok)
                                << "type " << type << " mode " << mode << " log2 " << log2;
                            ASSERT_EQ(s.Offset(in.x, in.y, in.slice), out.address)
                                << "word " << word << " type " << type << " mode " << mode << " log2 " << log2
                                << " xor " << xorValue << " at " << in.x << "," << in.y << "," << in.slice;
                            ++compared;
                        }
                    }
                }
            }
        }
        EXPECT_GT(compared, 0u);
    }
}

} // namespace
