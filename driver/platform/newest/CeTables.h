#pragma once
// Driver tables that shaders read from GPU memory, kept in the constant
// engine's RAM: their RAM layout, the rings of GPU memory they are dumped
// into, and the counter packets that keep the draw engine from reading a
// slot before the constant engine wrote it, and the constant engine from
// overwriting a slot draws still read.
#include "core/Result.h"

#include <cstdint>

namespace Ardo4 {

struct CeRamTable {
    static constexpr uint64_t AddressMask = (1ull << 62) - 1;
    static constexpr uint64_t AddressChanged = 1ull << 62;
    static constexpr uint64_t ContentsChanged = 1ull << 63;

    uint32_t size; // dwords
    uint32_t ceOffset; // bytes
    uint32_t* cpuAddress;
    uint64_t address; // GPU address and the two change bits

    uint64_t GpuAddress() const { return address & AddressMask; }
    void SetGpuAddress(uint64_t gpu) { address = (address & ~AddressMask) | (gpu & AddressMask); }
};

struct CeDumpRing {
    uint64_t base;
    uint32_t slotBytes;
    uint32_t slotCount;
    uint32_t current;
};

// ceSyncFlags bits.
inline constexpr uint32_t CeSyncDumpWritten = 1u << 1;
inline constexpr uint32_t CeSyncRingWrapped = 1u << 2;
inline constexpr uint32_t CeSyncHalfRing = 1u << 3;
inline constexpr uint32_t CeSyncWaitOnDe = 1u << 4;
inline constexpr uint32_t CeSyncIncrementDe = 1u << 5;
inline constexpr uint32_t CeSyncNested = 1u << 9;

struct CeSyncState {
    uint32_t ceSyncFlags = 0;
    uint32_t waitDiff = 0xFFFFFFFF;
    uint32_t nestedDumpCount = 0;
};

// Client constant-engine RAM starts past the driver's tables.
inline constexpr uint32_t ClientCeRamOffset = 1088;
inline constexpr uint32_t IndirectTableCeOffset = 1088;
// Rings work in quarters of their slots.
inline constexpr uint32_t MinRingSlots = 4;

// What sizes the tables of one command buffer; slot counts come from device
// properties and settings. A dump memory of size 0 sets up no table.
struct CeTableParams {
    uint32_t userDataEntries; // N
    uint32_t indirectEntries;
    uint32_t indirectSlots;
    bool viewportTable;
    uint32_t viewportSlots;
    uint32_t spillSlots;
    uint32_t streamOutSlots;
    uint64_t dumpMemoryBase;
    uint64_t dumpMemorySize;
    bool nestedDumpRing;
    uint64_t nestedMemoryBase;
    uint64_t nestedMemorySize;
};

// The tables, rings and synchronisation state of one universal command
// buffer. Writers take the command space of their stream and answer the
// advanced pointer.
class CeTables {
public:
    static constexpr uint32_t ViewportTableDwords = 192;
    static constexpr uint32_t StreamOutTableDwords = 16;

    // Lays the rings out back to back in the dump memory. -9 for a ring of
    // fewer than four slots or rings that do not fit; tables stay unset.
    ::Platform::Result Init(const CeTableParams& params, uint32_t* indirectShadow);
    // Bytes of dump memory the rings take from a 256-byte aligned base, and
    // the slot size of the nested ring.
    static uint64_t RingBytes(const CeTableParams& params);
    static uint32_t NestedSlotBytes(const CeTableParams& params);
    bool HasTables() const { return hasTables_; }
    // Ring positions to 0, synchronisation cleared, the indirect table at
    // its ring base with its address to send and its watermark at its size.
    void ResetState(bool nested);

    // One RAM write of count dwords at the table's offset + 4 x first; the
    // contents change when first lies below limit.
    static uint32_t* WriteCeRamEntries(CeRamTable* table, uint32_t first, uint32_t count, const uint32_t* values,
                                       uint32_t limit, uint32_t* ce);
    bool CheckRingWrap(uint32_t position, uint32_t count, uint32_t slotCount);
    void AdvanceRing(CeDumpRing* ring, CeRamTable* table, uint32_t count);
    void AdvanceNestedRing(CeRamTable* table);
    uint32_t* DumpCeTable(CeRamTable* table, uint32_t first, uint32_t count, uint32_t* ce);
    // Moves a changed table to its next slot and dumps its first count
    // dwords, as the validators do before a draw or dispatch.
    uint32_t* UploadTable(CeRamTable* table, CeDumpRing* ring, uint32_t count, uint32_t* ce);
    // After a dump: the constant engine counts, the draw engine waits.
    void SyncAfterDumps(uint32_t** ce, uint32_t** de);

    // Indirect user-data table (id 0 only; -9 for any other).
    ::Platform::Result SetIndirectUserData(uint32_t tableId, uint32_t offset, uint32_t count, const uint32_t* values,
                                           uint32_t** ce);
    ::Platform::Result SetIndirectUserDataWatermark(uint32_t tableId, uint32_t watermark);

    // Client RAM operations; RAM offsets are relative to the client area.
    static uint32_t* LoadCeRam(uint64_t address, uint32_t ramOffset, uint32_t dwords, uint32_t* ce);
    static uint32_t* WriteCeRam(const uint32_t* values, uint32_t ramOffset, uint32_t dwords, uint32_t* ce);
    uint32_t* DumpCeRam(uint64_t address, uint32_t ramOffset, uint32_t dwords, uint32_t ringPosition, uint32_t ringSize,
                        uint32_t* ce);

    CeSyncState& Sync() { return sync_; }
    const CeSyncState& Sync() const { return sync_; }
    CeRamTable& ComputeSpill() { return computeSpill_; }
    CeRamTable& GraphicsSpill() { return graphicsSpill_; }
    CeRamTable& StreamOut() { return streamOut_; }
    CeRamTable& ViewportState() { return viewportState_; }
    CeRamTable& Indirect() { return indirect_; }
    CeDumpRing& SpillRing() { return spillRing_; }
    CeDumpRing& StreamOutRing() { return streamOutRing_; }
    CeDumpRing& ViewportRing() { return viewportRing_; }
    CeDumpRing& IndirectRing() { return indirectRing_; }
    CeDumpRing& NestedRing() { return nestedRing_; }
    uint32_t IndirectWatermark() const { return indirectWatermark_; }

private:
    // Lays the rings out from base into tables (none: only measures);
    // answers the end.
    static uint64_t PlaceRings(const CeTableParams& params, uint64_t base, CeTables* tables);
    uint32_t* WaitForDrawEngine(uint32_t* ce);

    bool hasTables_ = false;
    bool hasNestedRing_ = false;
    bool viewportTable_ = false;
    CeSyncState sync_;
    CeRamTable computeSpill_ = {};
    CeRamTable graphicsSpill_ = {};
    CeRamTable streamOut_ = {};
    CeRamTable viewportState_ = {};
    CeRamTable indirect_ = {};
    CeDumpRing spillRing_ = {};
    CeDumpRing streamOutRing_ = {};
    CeDumpRing viewportRing_ = {};
    CeDumpRing indirectRing_ = {};
    CeDumpRing nestedRing_ = {};
    uint32_t indirectWatermark_ = 0; // bits 0-30 dwords in use, bit 31 set by a write
    uint32_t* indirectShadow_ = nullptr;
};

} // namespace Ardo4
