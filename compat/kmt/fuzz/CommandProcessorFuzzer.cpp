// Bytes as an IB that the simulated command processor runs over 16 KiB of
// GPU memory at 0x100000, the IB at its start: every packet it carries out,
// every call and chain it follows, stays within that memory. The same
// bytes then run as a DMA buffer on the copy engine, within it too (its
// tiled copies placing elements over four pipes and four banks).
#include "CommandProcessor.h"
#include "CopyEngine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kBase = 0x100000;
constexpr uint64_t kSize = 16 * 1024;
uint8_t* g_memory = nullptr;

uint8_t* Reach(uint64_t address, uint64_t bytes) {
    if (address < kBase || address - kBase > kSize || bytes > kSize - (address - kBase)) {
        return nullptr;
    }
    return g_memory + (address - kBase);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Exactly sized, so a write past the end is one past the allocation.
    g_memory = static_cast<uint8_t*>(std::malloc(kSize));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t ib = size < kSize ? size : kSize;
    std::memset(g_memory, 0, kSize);
    std::memcpy(g_memory, data, ib);
    kmt::CommandProcessor processor(&Reach);
    processor.Run(kBase, ib);
    std::memset(g_memory, 0, kSize);
    std::memcpy(g_memory, data, ib);
    // Four pipes and four banks, so tiled copies fold pipe and bank bits.
    kmt::CopyEngine engine(&Reach, 2u | 2u << 12);
    engine.Run(kBase, ib);
    return 0;
}
