#include "AdapterInfo.h"

#include <cstring>

namespace kmt {

namespace {

template <typename T>
void Put(std::vector<uint8_t>& v, size_t offset, T value) {
    std::memcpy(v.data() + offset, &value, sizeof value);
}

} // namespace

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
    for (size_t i = 0; i < adapter.gpus.size() && 12 + 2 * i + 2 <= 2140; ++i) {
        Put<uint16_t>(h, 12 + 2 * i, static_cast<uint16_t>(adapter.gpus[i].vendorId));
    }
    Put<uint32_t>(h, 2140, adapter.capabilities);
    for (size_t i = 0; i < adapter.gpus.size() && i < 56; ++i) {
        // Every GPU of a linked adapter may write every other GPU's memory.
        h[2160 + i] = static_cast<uint8_t>(((1u << adapter.gpus.size()) - 1) & ~(1u << i));
    }
    Put<uint32_t>(h, 2224, adapter.driverModel);
    uint32_t sum = XorIndexChecksum(h.data(), kHeaderSize, kHeaderChecksumOffset);
    Put<uint32_t>(h, kHeaderChecksumOffset, adapter.badChecksum ? sum + 1 : sum);
    return h;
}

std::vector<uint8_t> BuildBlock1(const AdapterDesc& adapter, const GpuDesc& gpu) {
    std::vector<uint8_t> b(kBlock1Size, 0);
    Put<int32_t>(b, 216, adapter.gpus.size() > 1 ? 0 : -1);
    b[500] = static_cast<uint8_t>((adapter.gpuVa ? 0x80 : 0) | ((gpu.featureBits & 1) ? 0x20 : 0));
    Put<uint32_t>(b, 520, gpu.ipVersion);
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
    Put<uint32_t>(b, 11776, gpu.featureBitsValid ? (1u << 16) : 0);
    Put<uint32_t>(b, 11796, gpu.featureBits & 7);
    const size_t n = adapter.driverFolder.size() < 511 ? adapter.driverFolder.size() : 511;
    std::memcpy(b.data() + 12584, adapter.driverFolder.data(), n);
    Put<uint32_t>(b, kBlock2ChecksumOffset, XorIndexChecksum(b.data(), kBlock2Size, kBlock2ChecksumOffset));
    return b;
}

} // namespace kmt
