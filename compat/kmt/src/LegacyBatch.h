#pragma once
// What the simulated GPU reads out of one render call of the older
// interface: the kernel command buffer (an 8-byte header and 64-byte or
// page-update records, or plain commands), the allocation list (whose entry 0
// may be empty) and the patch-location list of command words. Everything is
// checked before it is trusted; a batch that does not hold together is
// refused as a whole.
#include "d3dkmthk.h"
#include "kmt/KmtControl.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kmt {

// Command codes of the patch entries the simulated GPU acts on.
namespace LegacyCode {
inline constexpr uint32_t Opening = 29;
inline constexpr uint32_t FenceWrite = 78;
inline constexpr uint32_t DirectCommands = 143;
inline constexpr uint32_t RecordBatch = 150;
inline constexpr uint32_t FenceEvent = 171;
inline constexpr uint32_t Accepted = 181;
inline constexpr uint32_t Delay = 191;
} // namespace LegacyCode

inline constexpr uint32_t LegacyIbSub = 2;
inline constexpr uint32_t LegacyRecordIb = 0;
inline constexpr uint32_t LegacyRecordEnd = 1;
inline constexpr uint32_t LegacyRecordPageUpdate = 3;

struct LegacyAllocationView {
    uint64_t gpuVa;
    uint64_t size;
    uint8_t* memory;
};

// Looks up an allocation of the submitting device; false when it has none.
using LegacyAllocationLookup = std::function<bool(D3DKMT_HANDLE, LegacyAllocationView*)>;

struct LegacyFenceWrite {
    D3DKMT_HANDLE allocation;
    uint64_t offset;
    uint64_t value;
};

// Only the record's scalar fields need to start at zero: its arrays are
// read up to their counts, and the decoder writes every entry it counts.
struct LegacyBatch {
    KmtSubmission* record;
    std::vector<LegacyFenceWrite> fenceWrites;
    std::vector<HANDLE> events;
    uint32_t* acceptedWord = nullptr;
    // Every IB record in order, past the record's first KmtRecordedIbs too.
    std::vector<KmtIb> ibs;
    // Addresses to write into the commands: {offset, address}.
    std::vector<std::pair<uint32_t, uint64_t>> commandPatches;
};

// Zeroes a record's scalar fields and counts, leaving its arrays.
void ClearScalars(KmtSubmission* record);

// Decodes the batch; false (and nothing to act on) when it is malformed.
bool DecodeLegacyBatch(const uint8_t* commands, uint32_t length, const KMT_ALLOCATIONLIST* allocations,
                       uint32_t allocationCount, const KMT_PATCHLOCATIONLIST* patches, uint32_t patchCount,
                       const LegacyAllocationLookup& lookup, LegacyBatch* batch);

} // namespace kmt
