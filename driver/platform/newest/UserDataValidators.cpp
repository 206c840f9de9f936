#include "newest/UserDataValidators.h"

#include "newest/CmdStream.h"

namespace Ardo4 {

namespace {

constexpr uint16_t NoSpill = 0xFFFF;

bool Changed(const CeRamTable& table, uint64_t bit) { return (table.address & bit) != 0; }

// A table's next place: the nested ring, fresh embedded data or its ring.
void MoveTable(const ComputeUserDataContext& c, CeRamTable* table, CeDumpRing* ring, uint32_t first, uint32_t count) {
    if ((c.tables->Sync().ceSyncFlags & CeSyncNested) != 0) {
        c.tables->AdvanceNestedRing(table);
    } else if (c.embedded != nullptr && c.embedded->allocate != nullptr) {
        RelocateTableToEmbeddedData(table, first, count, *c.embedded);
    } else {
        c.tables->AdvanceRing(ring, table, 1);
    }
}

} // namespace

void RelocateTableToEmbeddedData(CeRamTable* table, uint32_t first, uint32_t count, const EmbeddedAllocator& embedded) {
    uint64_t gpu = 0;
    uint32_t* cpu = embedded.allocate(embedded.context, count, &gpu);
    if (cpu == nullptr) {
        return;
    }
    table->cpuAddress = cpu - first;
    table->SetGpuAddress(gpu - 4ull * first);
    table->address |= CeRamTable::AddressChanged;
}

uint32_t* WriteComputeUserDataEntry(const ComputeUserDataContext& c, CeRamTable* table, uint32_t entry, uint32_t* w) {
    const uint32_t value = static_cast<uint32_t>(table->GpuAddress());
    const ComputeUserDataLayout& layout = *c.layout;
    if (entry >= layout.spillThreshold) {
        // Spill rules: this table changes below the limit; the graphics
        // table, which shares the ring, always.
        uint32_t* k = c.ceStream->ReserveCommands();
        k = CeTables::WriteCeRamEntries(&c.tables->ComputeSpill(), entry, 1, &value, layout.userDataLimit, k);
        c.ceStream->CommitCommands(k);
        c.tables->GraphicsSpill().address |= CeRamTable::ContentsChanged;
    } else if (entry < 16 && layout.regs[entry] != 0) {
        const uint16_t reg = layout.regs[entry];
        if ((c.tables->Sync().ceSyncFlags & CeSyncNested) != 0) {
            w = c.deStream->WriteSetShRegFromAddress(reg, value, true, w);
        } else {
            w = c.deStream->WriteSetOneShRegTyped(reg, value, w);
        }
    }
    StoreUserData(c.values, entry, 1, &value);
    table->address &= ~CeRamTable::AddressChanged;
    return w;
}

uint32_t* ValidateComputeUserData(const ComputeUserDataContext& c, uint32_t* w) {
    CeTables& tables = *c.tables;
    const ComputeUserDataLayout& layout = *c.layout;
    CeRamTable& indirect = tables.Indirect();
    CeRamTable& spill = tables.ComputeSpill();
    const uint32_t watermark = tables.IndirectWatermark() & 0x7FFFFFFFu;
    const bool hasIndirect = layout.entry76 != 0;
    if (hasIndirect && Changed(indirect, CeRamTable::ContentsChanged) && watermark != 0) {
        tables.Sync().ceSyncFlags |= CeSyncDumpWritten;
        MoveTable(c, &indirect, &tables.IndirectRing(), 0, watermark);
    }
    const uint32_t threshold = layout.spillThreshold;
    const uint32_t limit = layout.userDataLimit;
    if ((tables.Sync().ceSyncFlags & CeSyncDumpWritten) != 0 || Changed(spill, CeRamTable::ContentsChanged)) {
        uint32_t* k = c.ceStream->ReserveCommands();
        if (hasIndirect) {
            if (Changed(indirect, CeRamTable::ContentsChanged) && watermark != 0) {
                k = tables.DumpCeTable(&indirect, 0, watermark, k);
            }
            if (Changed(indirect, CeRamTable::AddressChanged)) {
                c.ceStream->CommitCommands(k);
                w = WriteComputeUserDataEntry(c, &indirect, layout.entry76 - 1u, w);
                k = c.ceStream->ReserveCommands();
            }
        }
        if (threshold != NoSpill && Changed(spill, CeRamTable::ContentsChanged) && threshold < limit) {
            MoveTable(c, &spill, &tables.SpillRing(), threshold, limit - threshold);
            k = tables.DumpCeTable(&spill, threshold, limit - threshold, k);
        }
        c.ceStream->CommitCommands(k);
    } else if (hasIndirect && Changed(indirect, CeRamTable::AddressChanged)) {
        w = WriteComputeUserDataEntry(c, &indirect, layout.entry76 - 1u, w);
    }
    if (Changed(spill, CeRamTable::AddressChanged) && layout.spillTableReg != 0) {
        const uint32_t address = static_cast<uint32_t>(spill.GpuAddress());
        if ((tables.Sync().ceSyncFlags & CeSyncNested) != 0) {
            w = c.deStream->WriteSetShRegFromAddress(layout.spillTableReg, address, true, w);
        } else {
            w = c.deStream->WriteSetOneShRegTyped(layout.spillTableReg, address, w);
        }
        spill.address &= ~CeRamTable::AddressChanged;
    }
    return w;
}

} // namespace Ardo4
