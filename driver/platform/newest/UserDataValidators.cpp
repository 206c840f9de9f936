/*
 * Brings the constant-engine tables, and what the shader knows of them, up to date before work
 * runs. A validator first moves the changed stream-out and indirect tables, then dumps them, sends
 * their addresses as user-data entries and handles the spill table last. The order matters because
 * an address whose entry spills is itself written into the spill table's RAM. Two flags on a table
 * carry the state between steps: contents changed, and address still to be sent. Constant-engine
 * commands go through reserve and commit pairs, while draw-engine commands advance the pointer w,
 * which is handed back.
 */
#include "newest/UserDataValidators.h"

#include "newest/CmdStream.h"

namespace Ardo4 {

namespace {

// As a threshold this value means that nothing spills. The entry writers need no test for it,
// since real entry numbers compare below it, but the validators test it before they form a range.
constexpr uint16_t NoSpill = 0xFFFF;

bool Changed(const CeRamTable& table, uint64_t bit) { return (table.address & bit) != 0; }

// A table's next place: the nested ring, fresh embedded data or its ring.
void MoveTable(CeTables* tables, const EmbeddedAllocator* embedded, CeRamTable* table, CeDumpRing* ring, uint32_t first,
               uint32_t count) {
    // The nested ring wins even when an embedded allocator is given. The address writers test the
    // same flag, so the table's place and the form of the register write agree.
    if ((tables->Sync().ceSyncFlags & CeSyncNested) != 0) {
        tables->AdvanceNestedRing(table);
    } else if (embedded != nullptr && embedded->allocate != nullptr) {
        RelocateTableToEmbeddedData(table, first, count, *embedded);
    } else {
        tables->AdvanceRing(ring, table, 1);
    }
}

// An address into a shader register: from the nested ring's offset, or as a
// value (filtered when the stream filters).
uint32_t* WriteAddressRegister(CmdStream* stream, bool nested, bool compute, uint16_t reg, uint32_t value,
                               uint32_t* w) {
    if (nested) {
        return stream->WriteSetShRegFromAddress(reg, value, compute, w);
    }
    return compute ? stream->WriteSetOneShRegTyped(reg, value, w) : stream->WriteSetOneShReg(reg, value, w);
}

// The stream-out table's address goes to this one stage; the indirect table's address goes to all
// four.
constexpr uint32_t StagesVsOnly = 1u << UserDataVs;

} // namespace

void RelocateTableToEmbeddedData(CeRamTable* table, uint32_t first, uint32_t count, const EmbeddedAllocator& embedded) {
    uint64_t gpu = 0;
    uint32_t* cpu = embedded.allocate(embedded.context, count, &gpu);
    // Without memory the table keeps its old place and no address is marked for sending.
    if (cpu == nullptr) {
        return;
    }
    // Both bases are set back by the entries left out, so that entry numbers still index the table
    // directly. With first = 16 and gpu = 0x1000 the table's address becomes 0xFC0, and entry 16
    // lies at 0xFC0 + 64 = 0x1000.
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
        const bool nested = (c.tables->Sync().ceSyncFlags & CeSyncNested) != 0;
        w = WriteAddressRegister(c.deStream, nested, true, layout.regs[entry], value, w);
    }
    // The shadow takes the address too, so that later comparisons against it see what this entry
    // now holds.
    StoreUserData(c.values, entry, 1, &value);
    table->address &= ~CeRamTable::AddressChanged;
    return w;
}

uint32_t* ValidateComputeUserData(const ComputeUserDataContext& c, uint32_t* w) {
    CeTables& tables = *c.tables;
    const ComputeUserDataLayout& layout = *c.layout;
    CeRamTable& indirect = tables.Indirect();
    CeRamTable& spill = tables.ComputeSpill();
    // The top bit is not part of the count. A count of zero leaves the indirect table neither
    // moved nor dumped.
    const uint32_t watermark = tables.IndirectWatermark() & 0x7FFFFFFFu;
    const bool hasIndirect = layout.entry76 != 0;
    if (hasIndirect && Changed(indirect, CeRamTable::ContentsChanged) && watermark != 0) {
        tables.Sync().ceSyncFlags |= CeSyncDumpWritten;
        MoveTable(c.tables, c.embedded, &indirect, &tables.IndirectRing(), 0, watermark);
    }
    const uint32_t threshold = layout.spillThreshold;
    const uint32_t limit = layout.userDataLimit;
    // The dump flag may have been set before this call, so the change bits of each table are
    // tested again inside.
    if ((tables.Sync().ceSyncFlags & CeSyncDumpWritten) != 0 || Changed(spill, CeRamTable::ContentsChanged)) {
        uint32_t* k = c.ceStream->ReserveCommands();
        if (hasIndirect) {
            if (Changed(indirect, CeRamTable::ContentsChanged) && watermark != 0) {
                k = tables.DumpCeTable(&indirect, 0, watermark, k);
            }
            if (Changed(indirect, CeRamTable::AddressChanged)) {
                // WriteComputeUserDataEntry may reserve on this same stream when the entry spills,
                // so the commands written so far are committed first and a new reservation is
                // taken after it.
                c.ceStream->CommitCommands(k);
                // The layout keeps the entry number plus one, with zero for none: a stored 5 sends
                // the address through entry 4.
                w = WriteComputeUserDataEntry(c, &indirect, layout.entry76 - 1u, w);
                k = c.ceStream->ReserveCommands();
            }
        }
        // This comes after the indirect address because that address may just have been written
        // into the spill table's RAM. Requiring threshold < limit keeps the unsigned length from
        // wrapping: 16 and 24 dump 8 entries from entry 16.
        if (threshold != NoSpill && Changed(spill, CeRamTable::ContentsChanged) && threshold < limit) {
            MoveTable(c.tables, c.embedded, &spill, &tables.SpillRing(), threshold, limit - threshold);
            k = tables.DumpCeTable(&spill, threshold, limit - threshold, k);
        }
        c.ceStream->CommitCommands(k);
    } else if (hasIndirect && Changed(indirect, CeRamTable::AddressChanged)) {
        w = WriteComputeUserDataEntry(c, &indirect, layout.entry76 - 1u, w);
    }
    // With no spill register in the layout the flag stays set, so a later layout that has one
    // still gets the address.
    if (Changed(spill, CeRamTable::AddressChanged) && layout.spillTableReg != 0) {
        const bool nested = (tables.Sync().ceSyncFlags & CeSyncNested) != 0;
        w = WriteAddressRegister(c.deStream, nested, true, layout.spillTableReg,
                                 static_cast<uint32_t>(spill.GpuAddress()), w);
        spill.address &= ~CeRamTable::AddressChanged;
    }
    return w;
}

uint32_t* WriteGraphicsUserDataEntry(const GraphicsUserDataContext& c, CeRamTable* table, uint32_t entry,
                                     uint32_t stageMask, uint32_t* w) {
    const uint32_t value = static_cast<uint32_t>(table->GpuAddress());
    const GraphicsUserDataLayout& layout = *c.layout;
    if (entry >= layout.spillThreshold) {
        uint32_t* k = c.ceStream->ReserveCommands();
        k = CeTables::WriteCeRamEntries(&c.tables->GraphicsSpill(), entry, 1, &value, layout.userDataLimit, k);
        c.ceStream->CommitCommands(k);
        c.tables->ComputeSpill().address |= CeRamTable::ContentsChanged;
    } else if (entry < 16) {
        const bool nested = (c.tables->Sync().ceSyncFlags & CeSyncNested) != 0;
        for (uint32_t s = 0; s < 4; ++s) {
            const uint16_t reg = layout.stage[s].regs[entry];
            // A register of zero means that the stage does not map this entry.
            if ((stageMask & (1u << s)) != 0 && reg != 0) {
                w = WriteAddressRegister(c.deStream, nested, false, reg, value, w);
            }
        }
    }
    StoreUserData(c.values, entry, 1, &value);
    table->address &= ~CeRamTable::AddressChanged;
    return w;
}

uint32_t* ValidateGraphicsUserData(const GraphicsUserDataContext& c, uint32_t* w) {
    CeTables& tables = *c.tables;
    const GraphicsUserDataLayout& layout = *c.layout;
    CeRamTable& streamOut = tables.StreamOut();
    CeRamTable& indirect = tables.Indirect();
    CeRamTable& spill = tables.GraphicsSpill();
    const uint32_t watermark = tables.IndirectWatermark() & 0x7FFFFFFFu;
    const bool hasStreamOut = layout.entry75 != 0;
    const bool hasIndirect = layout.entry76 != 0;
    if (hasStreamOut && Changed(streamOut, CeRamTable::ContentsChanged)) {
        MoveTable(c.tables, c.embedded, &streamOut, &tables.StreamOutRing(), 0, CeTables::StreamOutTableDwords);
        tables.Sync().ceSyncFlags |= CeSyncDumpWritten;
    }
    if (hasIndirect && Changed(indirect, CeRamTable::ContentsChanged) && watermark != 0) {
        MoveTable(c.tables, c.embedded, &indirect, &tables.IndirectRing(), 0, watermark);
        tables.Sync().ceSyncFlags |= CeSyncDumpWritten;
    }
    const uint32_t threshold = layout.spillThreshold;
    const uint32_t limit = layout.userDataLimit;
    // Shared by both paths below; it advances the captured w. After a dump the indirect address is
    // held back while the watermark is zero; without a dump a changed address is sent whatever the
    // watermark.
    auto sendAddresses = [&](bool indirectNeedsWatermark) {
        if (hasStreamOut && Changed(streamOut, CeRamTable::AddressChanged)) {
            w = WriteGraphicsUserDataEntry(c, &streamOut, layout.entry75 - 1u, StagesVsOnly, w);
        }
        if (hasIndirect && (!indirectNeedsWatermark || watermark != 0) &&
            Changed(indirect, CeRamTable::AddressChanged)) {
            w = WriteGraphicsUserDataEntry(c, &indirect, layout.entry76 - 1u, StagesFull, w);
        }
    };
    if ((tables.Sync().ceSyncFlags & CeSyncDumpWritten) != 0 || Changed(spill, CeRamTable::ContentsChanged)) {
        uint32_t* k = c.ceStream->ReserveCommands();
        if (hasStreamOut && Changed(streamOut, CeRamTable::ContentsChanged)) {
            k = tables.DumpCeTable(&streamOut, 0, CeTables::StreamOutTableDwords, k);
        }
        if (hasIndirect && watermark != 0 && Changed(indirect, CeRamTable::ContentsChanged)) {
            k = tables.DumpCeTable(&indirect, 0, watermark, k);
        }
        // Committed before the addresses go out, as a spilling entry reserves on this stream
        // itself. The spill dump below therefore takes its own reservation.
        c.ceStream->CommitCommands(k);
        sendAddresses(true);
        if (threshold != NoSpill && Changed(spill, CeRamTable::ContentsChanged) && threshold < limit) {
            MoveTable(c.tables, c.embedded, &spill, &tables.SpillRing(), threshold, limit - threshold);
            k = c.ceStream->ReserveCommands();
            c.ceStream->CommitCommands(tables.DumpCeTable(&spill, threshold, limit - threshold, k));
        }
    } else {
        sendAddresses(false);
    }
    if (Changed(spill, CeRamTable::AddressChanged)) {
        const bool nested = (tables.Sync().ceSyncFlags & CeSyncNested) != 0;
        const uint32_t address = static_cast<uint32_t>(spill.GpuAddress());
        for (const GraphicsUserDataLayout::Stage& stage : layout.stage) {
            if (stage.spillTableReg != 0) {
                w = WriteAddressRegister(c.deStream, nested, false, stage.spillTableReg, address, w);
            }
        }
        // Cleared even when no stage reads the table: nothing would send it.
        spill.address &= ~CeRamTable::AddressChanged;
    }
    return w;
}

} // namespace Ardo4
