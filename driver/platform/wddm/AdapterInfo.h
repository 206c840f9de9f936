#pragma once
// The kernel driver's adapter information: a 2,400-byte header and, per GPU,
// block 1 (608 bytes) and block 2 (14,848 bytes), read at fixed offsets.
// Blocks that carry a checksum hold the sum of every dword XOR its index.
#include <cstdint>
#include <cstring>

namespace Wddm {

inline constexpr uint32_t AdapterInfoHeaderSize = 2400;
inline constexpr uint32_t GpuInfoBlock1Size = 608;
inline constexpr uint32_t GpuInfoBlock2Size = 14848;
inline constexpr uint32_t MaxAdapters = 16;
inline constexpr uint32_t MaxGpusPerAdapter = 4;

// Reads a little-endian value at a byte offset of a record.
template <typename T> T ReadAt(const void* record, uint32_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

// Writes a little-endian value at a byte offset of a record.
template <typename T> void WriteAt(void* record, uint32_t offset, T value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

// Sum over the record's dwords of (dword XOR index), the checksum dword
// taken as 0.
uint32_t XorIndexChecksum(const void* record, uint32_t size, uint32_t checksumOffset);

struct AdapterInfoHeader {
    uint8_t bytes[AdapterInfoHeaderSize];

    static constexpr uint32_t ChecksumOffset = 2220;

    uint32_t ModeValue() const { return ReadAt<uint32_t>(bytes, 4); }
    uint32_t GpuCount() const { return ReadAt<uint32_t>(bytes, 8); }
    uint16_t VendorId(uint32_t gpu) const { return ReadAt<uint16_t>(bytes, 12 + 2 * gpu); }
    uint32_t CapabilityBits() const { return ReadAt<uint32_t>(bytes, 2140); }
    uint8_t PeerMask(uint32_t gpu) const { return bytes[2160 + gpu]; }
    uint32_t AffinityValue() const { return ReadAt<uint32_t>(bytes, 2216); }
    uint32_t StoredChecksum() const { return ReadAt<uint32_t>(bytes, ChecksumOffset); }
    uint32_t DriverModelVersion() const { return ReadAt<uint32_t>(bytes, 2224); }
    bool ChecksumValid() const {
        return XorIndexChecksum(bytes, AdapterInfoHeaderSize, ChecksumOffset) == StoredChecksum();
    }
};

namespace GpuBlock1 {
inline constexpr uint32_t LinkedDisplayGpu = 216;
inline constexpr uint32_t VariantByte = 500;
inline constexpr uint32_t IpVersion = 520;
} // namespace GpuBlock1

namespace GpuBlock2 {
inline constexpr uint32_t DeviceId = 2560;
inline constexpr uint32_t FamilyId = 2564;
inline constexpr uint32_t RevisionId = 2568;
inline constexpr uint32_t VendorId = 2576;
inline constexpr uint32_t VaStart = 10760;
inline constexpr uint32_t VaEnd = 10768;
inline constexpr uint32_t FeatureValid = 11776;
inline constexpr uint32_t FeatureBits = 11796;
inline constexpr uint32_t Checksum = 11808;
inline constexpr uint32_t DriverFolder = 12584;
inline constexpr uint32_t DriverFolderMax = GpuInfoBlock2Size - DriverFolder;
} // namespace GpuBlock2

// The maker's two PCI vendor ids, and the one vendor whose GPUs may sit
// beside ours on one adapter without a device of their own.
inline constexpr uint16_t MakerVendorIdA = 0x1EB5;
inline constexpr uint16_t MakerVendorIdB = 0x1DD2;
inline constexpr uint16_t CompanionVendorId = 0x8086;

inline bool IsMakerVendor(uint32_t vendorId) { return vendorId == MakerVendorIdA || vendorId == MakerVendorIdB; }

} // namespace Wddm
