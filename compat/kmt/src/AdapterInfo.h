#pragma once
// The adapter information records the kernel driver hands to the user-mode
// driver: a 2,400-byte header and, per GPU, a 608-byte and a 14,848-byte
// block, each checksummed as the sum of every dword XOR its index.
#include "Catalogue.h"

#include <cstdint>
#include <vector>

namespace kmt {

inline constexpr uint32_t kHeaderSize = 2400;
inline constexpr uint32_t kBlock1Size = 608;
inline constexpr uint32_t kBlock2Size = 14848;
inline constexpr uint32_t kHeaderChecksumOffset = 2220;
inline constexpr uint32_t kBlock2ChecksumOffset = 11808;

// Sum of (dword[i] XOR i) over the record with the checksum dword taken as 0.
uint32_t XorIndexChecksum(const uint8_t* data, uint32_t size, uint32_t checksumOffset);

std::vector<uint8_t> BuildHeader(const AdapterDesc& adapter);
std::vector<uint8_t> BuildBlock1(const AdapterDesc& adapter, const GpuDesc& gpu);
std::vector<uint8_t> BuildBlock2(const AdapterDesc& adapter, const GpuDesc& gpu);

} // namespace kmt
