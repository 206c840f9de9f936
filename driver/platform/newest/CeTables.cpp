/*
 * Keeps driver tables in constant-engine RAM and copies a changed one to a fresh slot of a GPU
 * memory ring, so that draws already queued can go on reading the old slot. RAM writes raise
 * ContentsChanged; UploadTable tests that bit, moves the table to its next slot and dumps it;
 * SyncAfterDumps closes the batch with counter packets in both streams. The steps communicate
 * through the flags in sync_, which all rings share. Init fixes the layout, and ResetState then
 * prepares it for a recording, including the indirect table's first address and watermark.
 */
#include "newest/CeTables.h"

#include "core/Pm4Packet.h"

#include <algorithm>
#include <cstring>

namespace Ardo4 {

using ::Platform::Type3Header;

namespace {

constexpr uint32_t OpLoadCeRam = 0x80;
constexpr uint32_t OpWriteCeRam = 0x81;
constexpr uint32_t OpDumpCeRam = 0x83;
constexpr uint32_t OpIncrementCeCounter = 0x84;
constexpr uint32_t OpWaitOnCeCounter = 0x86;
constexpr uint32_t OpWaitOnDeCounterDiff = 0x88;
constexpr uint32_t OpDumpCeRamRelative = 0x9E;

constexpr uint32_t ViewportSlotBytes = 768;
constexpr uint32_t StreamOutSlotBytes = 64;

uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

uint32_t RoundUp(uint32_t value, uint32_t multiple) {
    // A multiple of 0 comes from a client ring of fewer than four slots, whose quarter rounds down
    // to 0; the test avoids a division by zero.
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

} // namespace

// One walk both measures and places, so RingBytes and Init cannot disagree on order or padding.
// Without tables the rings are written to a throwaway local and just the end address counts.
uint64_t CeTables::PlaceRings(const CeTableParams& params, uint64_t base, CeTables* tables) {
    CeDumpRing unused = {};
    auto ring = [tables, &unused](CeDumpRing CeTables::*member) -> CeDumpRing& {
        return tables != nullptr ? tables->*member : unused;
    };
    uint64_t next = base;
    auto place = [&next](CeDumpRing& r, uint32_t slotBytes, uint32_t slots) {
        r = {next, slotBytes, slots, 0};
        next += uint64_t(slotBytes) * slots;
    };
    place(ring(&CeTables::spillRing_), 4 * params.userDataEntries, params.spillSlots);
    place(ring(&CeTables::streamOutRing_), StreamOutSlotBytes, params.streamOutSlots);
    if (params.viewportTable) {
        next = AlignUp(next, 256);
        place(ring(&CeTables::viewportRing_), ViewportSlotBytes, params.viewportSlots);
    }
    place(ring(&CeTables::indirectRing_), 4 * params.indirectEntries, params.indirectSlots);
    return next;
}

uint64_t CeTables::RingBytes(const CeTableParams& params) { return PlaceRings(params, 0, nullptr); }

uint32_t CeTables::NestedSlotBytes(const CeTableParams& params) {
    // Tables of every kind take slots from the one nested ring, so a slot must hold the largest of
    // them.
    return std::max({4 * params.userDataEntries, StreamOutSlotBytes, params.viewportTable ? ViewportSlotBytes : 0u,
                     4 * params.indirectEntries});
}

::Platform::Result CeTables::Init(const CeTableParams& params, uint32_t* indirectShadow) {
    hasTables_ = false;
    if (params.dumpMemorySize == 0) {
        return ::Platform::Success;
    }
    const uint32_t n = params.userDataEntries;
    const uint32_t spillSlotBytes = 4 * n;
    const uint32_t indirectSlotBytes = 4 * params.indirectEntries;
    // CheckRingWrap works in quarters: a smaller ring would be mis-tracked.
    auto usable = [](uint32_t slotBytes, uint32_t slots) { return slotBytes == 0 || slots >= MinRingSlots; };
    if (!usable(spillSlotBytes, params.spillSlots) || !usable(StreamOutSlotBytes, params.streamOutSlots) ||
        (params.viewportTable && !usable(ViewportSlotBytes, params.viewportSlots)) ||
        !usable(indirectSlotBytes, params.indirectSlots)) {
        return ::Platform::ErrorInvalidValue;
    }
    viewportTable_ = params.viewportTable;
    // The ring fields are already filled when the fit is tested; hasTables_ stays false on
    // failure, and the indirect-table calls refuse to work until it is true.
    if (PlaceRings(params, params.dumpMemoryBase, this) - params.dumpMemoryBase > params.dumpMemorySize) {
        return ::Platform::ErrorInvalidValue;
    }
    // RAM layout for n = 32: compute spill at 0, graphics spill at 128, stream-out at 256,
    // viewport state from 320 to 1088, then the indirect table.
    computeSpill_ = {n, 0, nullptr, 0};
    graphicsSpill_ = {n, 4 * n, nullptr, 0};
    streamOut_ = {StreamOutTableDwords, 8 * n, nullptr, 0};
    viewportState_ = {viewportTable_ ? ViewportTableDwords : 0, 8 * n + 64, nullptr, 0};
    indirect_ = {params.indirectEntries, IndirectTableCeOffset, nullptr, 0};
    indirectShadow_ = indirectShadow;
    hasNestedRing_ = false;
    if (params.nestedDumpRing && params.nestedMemorySize != 0) {
        const uint32_t slotBytes = NestedSlotBytes(params);
        const uint64_t slots = params.nestedMemorySize / slotBytes;
        if (slots < MinRingSlots) {
            return ::Platform::ErrorInvalidValue;
        }
        nestedRing_ = {params.nestedMemoryBase, slotBytes, static_cast<uint32_t>(std::min<uint64_t>(slots, ~0u)), 0};
        hasNestedRing_ = true;
    }
    hasTables_ = true;
    return ::Platform::Success;
}

void CeTables::ResetState(bool nested) {
    for (CeDumpRing* ring : {&spillRing_, &streamOutRing_, &viewportRing_, &indirectRing_, &nestedRing_}) {
        ring->current = 0;
    }
    sync_ = {};
    // This flag switches uploads to the nested ring and relative dumps. A nested command buffer
    // without such a ring dumps to absolute addresses like a root one.
    if (nested && hasNestedRing_) {
        sync_.ceSyncFlags = CeSyncNested;
    }
    for (CeRamTable* table : {&computeSpill_, &graphicsSpill_, &streamOut_, &viewportState_, &indirect_}) {
        table->cpuAddress = nullptr;
    }
    // Assigning the whole word also drops ContentsChanged. The first upload takes slot 0, so the
    // address announced here stays right for it.
    indirect_.address = (indirectRing_.base & CeRamTable::AddressMask) | CeRamTable::AddressChanged;
    indirectWatermark_ = indirect_.size;
}

uint32_t* CeTables::WriteCeRamEntries(CeRamTable* table, uint32_t first, uint32_t count, const uint32_t* values,
                                      uint32_t limit, uint32_t* ce) {
    ce[0] = Type3Header(OpWriteCeRam, count + 1);
    ce[1] = (table->ceOffset + 4 * first) & 0xFFFFu;
    std::memcpy(ce + 2, values, 4ull * count);
    // Entries at or past limit are not in use, so writing them alone needs no dump. With limit 16,
    // a write of 8 entries from 12 marks the table and one from 16 does not.
    if (first < limit) {
        table->address |= CeRamTable::ContentsChanged;
    }
    return ce + 2 + count;
}

bool CeTables::CheckRingWrap(uint32_t position, uint32_t count, uint32_t slotCount) {
    // A ring the client gives as empty has no quarters to track.
    if (slotCount == 0) {
        return false;
    }
    const uint32_t end = position + count;
    // Reaching the end already counts as a wrap: at position 63 of 64 with count 1 the caller
    // restarts at slot 0 and leaves slot 63 unused.
    const bool wrapped = end >= slotCount;
    if (wrapped) {
        sync_.ceSyncFlags |= CeSyncRingWrapped;
    }
    // Until the first wrap no slot is reused and the constant engine need not wait. The flag then
    // stays set until ResetState.
    if ((sync_.ceSyncFlags & CeSyncRingWrapped) != 0) {
        const uint32_t quarter = slotCount / 4;
        const uint32_t e = end % slotCount;
        // Waiting once per quarter is enough. With 64 slots, moving from 15 to 16 rounds both to
        // 16 and passes; moving from 16 to 17 gives 16 against 32 and requests a wait before the
        // new quarter is written.
        if (RoundUp(position, quarter) != RoundUp(e, quarter)) {
            sync_.ceSyncFlags |= CeSyncWaitOnDe;
        }
        // One wait packet serves all rings, so the smallest quarter seen so far decides the
        // distance.
        sync_.waitDiff = std::min(sync_.waitDiff, quarter);
        const uint32_t half = slotCount / 2;
        if (half != 0 && e % half == 0) {
            sync_.ceSyncFlags |= CeSyncHalfRing;
        }
    }
    return wrapped;
}

void CeTables::AdvanceRing(CeDumpRing* ring, CeRamTable* table, uint32_t count) {
    if (CheckRingWrap(ring->current, count, ring->slotCount)) {
        ring->current = 0;
    }
    // The address is taken before current moves on, so current names the next free slot.
    // AddressChanged tells whoever binds the table that its pointer must be sent again.
    table->SetGpuAddress(ring->base + uint64_t(ring->slotBytes) * ring->current);
    ring->current += count;
    table->address |= CeRamTable::AddressChanged;
}

void CeTables::AdvanceNestedRing(CeRamTable* table) {
    CeDumpRing* ring = &nestedRing_;
    if (CheckRingWrap(ring->current, 1, ring->slotCount)) {
        ring->current = 0;
    }
    // What is stored here is an offset from the start of the nested ring, not a GPU address;
    // DumpCeTable hands it to the relative dump packet.
    table->SetGpuAddress(uint64_t(ring->slotBytes) * ring->current);
    ring->current += 1;
    table->address |= CeRamTable::AddressChanged;
    ++sync_.nestedDumpCount;
}

uint32_t* CeTables::WaitForDrawEngine(uint32_t* ce) {
    // The wait has to precede the dump that overwrites the slot. Clearing the flag keeps later
    // dumps in the same quarter from waiting again.
    if ((sync_.ceSyncFlags & CeSyncWaitOnDe) != 0) {
        ce[0] = Type3Header(OpWaitOnDeCounterDiff, 1);
        ce[1] = sync_.waitDiff;
        ce += 2;
        sync_.ceSyncFlags &= ~CeSyncWaitOnDe;
    }
    return ce;
}

// Writes up to 7 dwords, 2 for a wait and 5 for an absolute dump. The index first shifts source
// and destination alike, so a partial dump lands at its own place in the slot.
uint32_t* CeTables::DumpCeTable(CeRamTable* table, uint32_t first, uint32_t count, uint32_t* ce) {
    ce = WaitForDrawEngine(ce);
    const uint32_t ramOffset = (table->ceOffset + 4 * first) & 0xFFFFu;
    if ((sync_.ceSyncFlags & CeSyncNested) != 0) {
        ce[0] = Type3Header(OpDumpCeRamRelative, 3);
        ce[1] = ramOffset;
        ce[2] = count & 0x7FFFu;
        ce[3] = static_cast<uint32_t>(table->GpuAddress()) + 4 * first;
        ce += 4;
    } else {
        const uint64_t address = table->GpuAddress() + 4ull * first;
        ce[0] = Type3Header(OpDumpCeRam, 4);
        ce[1] = ramOffset;
        ce[2] = count & 0x7FFFu;
        ce[3] = static_cast<uint32_t>(address);
        ce[4] = static_cast<uint32_t>(address >> 32);
        ce += 5;
    }
    table->address &= ~CeRamTable::ContentsChanged;
    sync_.ceSyncFlags |= CeSyncDumpWritten;
    return ce;
}

uint32_t* CeTables::UploadTable(CeRamTable* table, CeDumpRing* ring, uint32_t count, uint32_t* ce) {
    // An unchanged table keeps its slot and address, and nothing is written.
    if ((table->address & CeRamTable::ContentsChanged) == 0) {
        return ce;
    }
    sync_.ceSyncFlags |= CeSyncDumpWritten;
    if ((sync_.ceSyncFlags & CeSyncNested) != 0) {
        AdvanceNestedRing(table);
    } else {
        AdvanceRing(ring, table, 1);
    }
    return DumpCeTable(table, 0, count, ce);
}

void CeTables::SyncAfterDumps(uint32_t** ce, uint32_t** de) {
    if ((sync_.ceSyncFlags & CeSyncDumpWritten) == 0) {
        return;
    }
    (*ce)[0] = Type3Header(OpIncrementCeCounter, 1);
    (*ce)[1] = 1;
    *ce += 2;
    (*de)[0] = Type3Header(OpWaitOnCeCounter, 1);
    (*de)[1] = (sync_.ceSyncFlags & CeSyncHalfRing) != 0 ? 1u : 0u;
    *de += 2;
    // CeSyncIncrementDe stays raised after the pair is written; within this class nothing but
    // ResetState lowers it.
    sync_.ceSyncFlags = (sync_.ceSyncFlags & ~(CeSyncDumpWritten | CeSyncHalfRing)) | CeSyncIncrementDe;
}

::Platform::Result CeTables::SetIndirectUserData(uint32_t tableId, uint32_t offset, uint32_t count,
                                                 const uint32_t* values, uint32_t** ce) {
    // Entries past the table would land in the client's RAM.
    if (tableId != 0 || !hasTables_ || uint64_t(offset) + count > indirect_.size) {
        return ::Platform::ErrorInvalidValue;
    }
    if (indirectShadow_ != nullptr) {
        std::memcpy(indirectShadow_ + offset, values, 4ull * count);
    }
    *ce = WriteCeRamEntries(&indirect_, offset, count, values, indirectWatermark_ & 0x7FFFFFFFu, *ce);
    indirectWatermark_ |= 1u << 31;
    return ::Platform::Success;
}

::Platform::Result CeTables::SetIndirectUserDataWatermark(uint32_t tableId, uint32_t watermark) {
    if (tableId != 0 || !hasTables_) {
        return ::Platform::ErrorInvalidValue;
    }
    const uint32_t w = std::min(watermark, indirect_.size);
    // Raising the watermark exposes entries that may have been written without marking the table.
    // With watermark 16, a write at 20 leaves it unmarked, so going to 32 must force a dump;
    // lowering exposes nothing.
    if (w > (indirectWatermark_ & 0x7FFFFFFFu)) {
        indirect_.address |= CeRamTable::ContentsChanged;
    }
    indirectWatermark_ = (indirectWatermark_ & (1u << 31)) | w;
    return ::Platform::Success;
}

uint32_t* CeTables::LoadCeRam(uint64_t address, uint32_t ramOffset, uint32_t dwords, uint32_t* ce) {
    ce[0] = Type3Header(OpLoadCeRam, 4);
    ce[1] = static_cast<uint32_t>(address);
    ce[2] = static_cast<uint32_t>(address >> 32);
    ce[3] = dwords & 0x7FFFu;
    // Moves the client's offset past the driver's area: client offset 64 becomes RAM offset 1152.
    ce[4] = (ramOffset + ClientCeRamOffset) & 0xFFFFu;
    return ce + 5;
}

uint32_t* CeTables::WriteCeRam(const uint32_t* values, uint32_t ramOffset, uint32_t dwords, uint32_t* ce) {
    ce[0] = Type3Header(OpWriteCeRam, dwords + 1);
    ce[1] = (ramOffset + ClientCeRamOffset) & 0xFFFFu;
    std::memcpy(ce + 2, values, 4ull * dwords);
    return ce + 2 + dwords;
}

uint32_t* CeTables::DumpCeRam(uint64_t address, uint32_t ramOffset, uint32_t dwords, uint32_t ringPosition,
                              uint32_t ringSize, uint32_t* ce) {
    // The client chooses the address and restarts its own ring, so the wrap result is ignored; the
    // call is made for the wait and half-ring flags it raises.
    CheckRingWrap(ringPosition, 1, ringSize);
    ce = WaitForDrawEngine(ce);
    ce[0] = Type3Header(OpDumpCeRam, 4);
    ce[1] = (ramOffset + ClientCeRamOffset) & 0xFFFFu;
    ce[2] = dwords & 0x7FFFu;
    ce[3] = static_cast<uint32_t>(address);
    ce[4] = static_cast<uint32_t>(address >> 32);
    sync_.ceSyncFlags |= CeSyncDumpWritten;
    return ce + 5;
}

} // namespace Ardo4
