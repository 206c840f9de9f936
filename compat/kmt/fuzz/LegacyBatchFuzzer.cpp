// Bytes as one render call of the older interface, decoded as the simulated
// kernel driver decodes it and then acted on as it acts: the addresses
// patched into the commands and the fence writes landed in their
// allocations. (The accepted word is an address in the caller's own memory,
// as the caller gave it, so it is not written here.) Input: the allocation-list count (one byte), the
// patch-list count (one byte), the two lists' entries, then the command
// buffer. Allocations 1-3 exist (4, 8 and 4 KiB). A batch that does not hold
// together is refused whole; what is decoded never points outside the
// commands or an allocation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "LegacyBatch.h"

namespace {

struct Allocation {
    uint64_t gpuVa;
    uint64_t size;
    uint8_t* memory;
};

Allocation g_allocations[] = {{0x400000, 4096, nullptr}, {0x500000, 8192, nullptr}, {0x600000, 4096, nullptr}};

// Exactly sized copies, so a read or write past an end is one past an
// allocation.
template <typename T> T* Take(const uint8_t*& data, size_t& size, size_t count) {
    T* out = static_cast<T*>(std::malloc(count ? count * sizeof(T) : 1));
    const size_t bytes = std::min(size, count * sizeof(T));
    std::memset(out, 0, count * sizeof(T));
    std::memcpy(out, data, bytes);
    data += bytes;
    size -= bytes;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (Allocation& a : g_allocations) a.memory = static_cast<uint8_t*>(std::calloc(a.size, 1));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t allocationCount = data[0];
    const uint32_t patchCount = data[1];
    data += 2;
    size -= 2;
    auto* allocations = Take<KMT_ALLOCATIONLIST>(data, size, allocationCount);
    auto* patches = Take<KMT_PATCHLOCATIONLIST>(data, size, patchCount);
    const uint32_t length = static_cast<uint32_t>(size);
    auto* commands = Take<uint8_t>(data, size, length);

    auto record = std::make_unique<KmtSubmission>();
    kmt::ClearScalars(record.get());
    kmt::LegacyBatch batch{};
    batch.record = record.get();
    const auto lookup = [](D3DKMT_HANDLE h, kmt::LegacyAllocationView* view) {
        if (h < 1 || h > std::size(g_allocations)) return false;
        const Allocation& a = g_allocations[h - 1];
        *view = {a.gpuVa, a.size, a.memory};
        return true;
    };
    if (kmt::DecodeLegacyBatch(commands, length, allocations, allocationCount, patches, patchCount, lookup, &batch)) {
        for (const auto& [offset, address] : batch.commandPatches) std::memcpy(commands + offset, &address, 8);
        for (const kmt::LegacyFenceWrite& write : batch.fenceWrites) {
            kmt::LegacyAllocationView view{};
            if (lookup(write.allocation, &view)) std::memcpy(view.memory + write.offset, &write.value, 8);
        }
    }
    std::free(commands);
    std::free(patches);
    std::free(allocations);
    return 0;
}
