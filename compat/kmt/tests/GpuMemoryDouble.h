#pragma once
// Simulated GPU memory at kBase for the command processor's and the copy
// engine's tests, 8 KiB unless told: buffers in the first 4 KiB, data
// after.
#include "CommandProcessor.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kmttest {

constexpr uint64_t kBase = 0x100000;
constexpr uint64_t kData = kBase + 0x1000; // the data half of the memory

inline uint32_t Lo(uint64_t v) { return static_cast<uint32_t>(v); }
inline uint32_t Hi(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

class GpuMemoryDouble {
public:
    explicit GpuMemoryDouble(size_t bytes = 0x2000) : memory_(bytes / 4, 0) {}
    // What the GPU reaches: null outside the memory.
    kmt::GpuReach Reach() {
        return [this](uint64_t address, uint64_t bytes) -> uint8_t* {
            if (address < kBase || address - kBase > memory_.size() * 4 ||
                bytes > memory_.size() * 4 - (address - kBase)) {
                return nullptr;
            }
            return reinterpret_cast<uint8_t*>(memory_.data()) + (address - kBase);
        };
    }
    uint32_t& At(uint64_t address) { return memory_[(address - kBase) / 4]; }
    uint8_t Byte(uint64_t address) const { return reinterpret_cast<const uint8_t*>(memory_.data())[address - kBase]; }
    // Writes dwords at address and answers the address after them.
    uint64_t Put(uint64_t address, std::initializer_list<uint32_t> dwords) {
        for (uint32_t d : dwords) {
            At(address) = d;
            address += 4;
        }
        return address;
    }

private:
    std::vector<uint32_t> memory_;
};

} // namespace kmttest
