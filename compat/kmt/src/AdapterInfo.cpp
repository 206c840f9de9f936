/*
 * Fills fixed-size byte records field by field, at literal offsets, from an adapter description
 * and the facts looked up for each GPU's chip. Every builder starts from a zeroed buffer, so an
 * offset that no line writes reads as zero. The header and the larger block compute their checksum
 * over the finished bytes as the last step, so a new field has to be stored before it. The
 * builders share no state and each returns a fresh vector that the caller copies out.
 */
#include "AdapterInfo.h"

#include "ChipFacts.h"
#include "TileWords.h"

#include <cstring>

namespace kmt {

namespace {

// The width written is that of T, which is why calls name the type: two uint16_t values sit side
// by side at 2600 and 2602. A value that would cross the end is dropped whole. The copy goes
// through memcpy because some offsets, such as 2580 for a 64-bit value, are not aligned for their
// width.
template <typename T> void Put(std::vector<uint8_t>& v, size_t offset, T value) {
    if (offset + sizeof value <= v.size()) {
        std::memcpy(v.data() + offset, &value, sizeof value);
    }
}

} // namespace

// The sum wraps modulo 2^32, and bytes after the last whole dword are left out. The checksum slot
// still adds its index, and it is recognised only if its offset is a multiple of 4. With dwords 5
// and 7 and the checksum at offset 4, the result is (5 ^ 0) + (0 ^ 1) = 6.
uint32_t XorIndexChecksum(const uint8_t* data, uint32_t size, uint32_t checksumOffset) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size / 4; ++i) {
        uint32_t d = 0;
        if (i * 4 != checksumOffset) {
            std::memcpy(&d, data + i * 4, 4);
        }
        sum += d ^ i;
    }
    return sum;
}

std::vector<uint8_t> BuildHeader(const AdapterDesc& adapter) {
    std::vector<uint8_t> h(kHeaderSize, 0);
    Put<uint32_t>(h, 4, adapter.modeValue);
    Put<uint32_t>(h, 8, static_cast<uint32_t>(adapter.gpus.size()));
    // The 16-bit ids must end by offset 2140, where the capabilities start. The last index that
    // fits is 1063: 12 + 2126 + 2 = 2140.
    for (size_t i = 0; i < adapter.gpus.size() && 12 + 2 * i + 2 <= 2140; ++i) {
        Put<uint16_t>(h, 12 + 2 * i, static_cast<uint16_t>(adapter.gpus[i].vendorId));
    }
    Put<uint32_t>(h, 2140, adapter.capabilities);
    // Each byte is a mask of the other GPUs, with the GPU's own bit cleared. With three GPUs, GPU
    // 1 gets 0b111 & ~0b010 = 5; a lone GPU gets 0. Stopping at 56 entries keeps the bytes below
    // 2216, clear of the checksum at 2220.
    for (size_t i = 0; i < adapter.gpus.size() && i < 56; ++i) {
        // Every GPU of a linked adapter may write every other GPU's memory.
        h[2160 + i] = static_cast<uint8_t>(((1u << adapter.gpus.size()) - 1) & ~(1u << i));
    }
    Put<uint32_t>(h, 2224, adapter.driverModel);
    uint32_t sum = XorIndexChecksum(h.data(), kHeaderSize, kHeaderChecksumOffset);
    // An adapter described with a bad checksum gets a sum that is off by one, so a reader that
    // verifies the header sees a mismatch.
    Put<uint32_t>(h, kHeaderChecksumOffset, adapter.badChecksum ? sum + 1 : sum);
    return h;
}

std::vector<uint8_t> BuildBlock1(const AdapterDesc& adapter, const GpuDesc& gpu) {
    std::vector<uint8_t> b(kBlock1Size, 0);
    const ChipFacts chip = LookUpChipFacts(gpu.familyId, gpu.revisionId);
    Put<uint32_t>(b, 84, 5); // memory type code
    Put<uint32_t>(b, 88, 256); // bus width
    Put<int32_t>(b, 216, adapter.gpus.size() > 1 ? 0 : -1);
    // The key path as the kernel reports it, ending in a separator; at most
    // what fits before the interface byte.
    const std::string key = "\\REGISTRY\\MACHINE\\" + adapter.registryKey + "\\";
    // The copy covers at most bytes 232 to 491. A longer key is cut there without a terminator of
    // its own, but the zeroed bytes that follow still end the string.
    std::memcpy(b.data() + 232, key.data(), key.size() < 260 ? key.size() : 260);
    // Bytes 500 and 502 lie in one little-endian dword: this one holds its bits 0 to 7, the next
    // its bits 16 to 23.
    b[500] = static_cast<uint8_t>((adapter.gpuVa ? 0x80 : 0) | ((gpu.featureBits & 1) ? 0x20 : 0));
    b[502] = static_cast<uint8_t>(adapter.driverModesListed ? 0x08 : 0); // bit 19 of the word
    // A version given in the description wins; zero means none was given and takes the chip's.
    Put<uint32_t>(b, 520, gpu.ipVersion != 0 ? gpu.ipVersion : chip.ipVersion);
    Put<uint32_t>(b, 596, chip.shaderEngines * chip.rbPerEngine);
    return b;
}

std::vector<uint8_t> BuildBlock2(const AdapterDesc& adapter, const GpuDesc& gpu) {
    std::vector<uint8_t> b(kBlock2Size, 0);
    Put<uint32_t>(b, 2560, gpu.deviceId);
    Put<uint32_t>(b, 2564, gpu.familyId);
    Put<uint32_t>(b, 2568, gpu.revisionId);
    Put<uint32_t>(b, 2576, gpu.vendorId);
    Put<uint64_t>(b, 10760, gpu.vaStart);
    Put<uint64_t>(b, 10768, gpu.vaEnd);
    const ChipFacts chip = LookUpChipFacts(gpu.familyId, gpu.revisionId);
    b[520] = adapter.directRegistry ? 0x2 : 0;
    Put<uint32_t>(b, 2200, 4);
    // All 64 slots are filled: those past the known nodes get kind 0xFF and a zero limit entry.
    // sizeof counts bytes, so it serves as the node count only while kNodeKinds has one-byte
    // elements.
    for (uint32_t n = 0; n < 64; ++n) {
        b[2204 + n] = n < sizeof kNodeKinds ? kNodeKinds[n] : 0xFF;
        // Per node: limit A in the low dword, command size in bytes above.
        Put<uint64_t>(b, 12684 + 8 * n, n < sizeof kNodeKinds ? (uint64_t{0x100000} << 32) | 0x200 : 0);
    }
    Put<uint32_t>(b, 2596, 100000000);
    Put<uint16_t>(b, 2600, 1800);
    Put<uint16_t>(b, 2602, 1000);
    Put<uint64_t>(b, 2580, uint64_t{4} << 30);
    Put<uint32_t>(b, 10756, 1);
    // GPU VA manager of the older interface: 8-byte directory and table
    // entries, 2 MiB per directory entry, one table block per entry.
    Put<uint32_t>(b, 10776, 8);
    Put<uint32_t>(b, 10780, 8);
    Put<uint32_t>(b, 10784, 0x200000);
    Put<uint32_t>(b, 10788, 0x10000);
    Put<uint32_t>(b, 11596, 1);
    Put<uint64_t>(b, 11644, uint64_t{256} << 20);
    Put<uint64_t>(b, 11664, uint64_t{8} << 30);
    Put<uint32_t>(b, 11800, 4u | (4u << 12));
    // One bit per unit of an array: 10 units give 0x3FF. The count has to stay below 32 for the
    // shift to be defined.
    const uint32_t cuMask = (1u << chip.cuPerArray) - 1;
    // The two branches lay out the same region differently. The address configuration is at 3072
    // here but at 3076 in the other branch, so an offset from one must not be reused in the other.
    if (chip.newestGeneration) {
        Put<uint32_t>(b, 3072, chip.addrConfig);
        // Each mask array has room for four dwords. A fifth engine at 3104 + 16 would land on the
        // first entry of the second array.
        for (uint32_t e = 0; e < chip.shaderEngines && e < 4; ++e) {
            Put<uint32_t>(b, 3104 + 4 * e, cuMask);
            Put<uint32_t>(b, 3120 + 4 * e, cuMask);
        }
        Put<uint32_t>(b, 3160, 512);
        Put<uint32_t>(b, 3164, 64);
        Put<uint32_t>(b, 3168, chip.shaderEngines);
        Put<uint32_t>(b, 3172, chip.rbPerEngine);
        Put<uint32_t>(b, 3176, chip.shaderArrays);
        Put<uint32_t>(b, 3180, chip.cuPerArray);
        Put<uint32_t>(b, 3188, chip.l2Channels);
        Put<uint32_t>(b, 3192, gpu.familyId == 141 ? 32 : 16);
        Put<uint32_t>(b, 3200, 32);
        Put<uint32_t>(b, 3204, 0x700);
        Put<uint32_t>(b, 3216, chip.firmware);
        Put<uint32_t>(b, 3220, 1);
        Put<uint32_t>(b, 3224, chip.firmware);
        Put<uint32_t>(b, 3228, 1);
    } else {
        Put<uint32_t>(b, 3072, 1);
        Put<uint32_t>(b, 3076, chip.addrConfig);
        const TileWords tiling = LookUpTileWords(gpu.familyId, gpu.revisionId);
        for (uint32_t i = 0; i < 32; ++i) {
            Put<uint32_t>(b, 3088 + 4 * i, tiling.tileModes[i]);
        }
        for (uint32_t i = 0; i < 16; ++i) {
            Put<uint32_t>(b, 3284 + 4 * i, tiling.macroModes[i]);
        }
        for (uint32_t i = 0; i < 4; ++i) {
            Put<uint32_t>(b, 3240 + 4 * i, cuMask);
            Put<uint32_t>(b, 3352 + 4 * i, cuMask);
        }
        Put<uint32_t>(b, 3452, chip.firmware);
        Put<uint32_t>(b, 3456, 1);
        Put<uint32_t>(b, 3460, chip.firmware);
        Put<uint32_t>(b, 3464, 1);
    }
    Put<uint32_t>(b, 2184, gpu.gpuType);
    Put<uint32_t>(b, 11776, gpu.featureBitsValid ? (1u << 16) : 0);
    Put<uint32_t>(b, 11796, gpu.featureBits & 7);
    // The driver asks to hear of CPU access to its allocations.
    Put<uint32_t>(b, 11788, gpu.cpuAccessNotices ? (1u << 7) : 0);
    const size_t n = adapter.driverFolder.size() < 511 ? adapter.driverFolder.size() : 511;
    std::memcpy(b.data() + 12584, adapter.driverFolder.data(), n);
    Put<uint32_t>(b, kBlock2ChecksumOffset, XorIndexChecksum(b.data(), kBlock2Size, kBlock2ChecksumOffset));
    return b;
}

} // namespace kmt
