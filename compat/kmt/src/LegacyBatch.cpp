/*
 * Decodes one submission of the older interface into a LegacyBatch, or refuses it.
 * DecodeLegacyBatch first resolves the allocation list, then goes through the patch list once,
 * collecting IB addresses, fence halves, events and command patches. Only then can WalkRecords
 * run, because it pairs the IB records in the command buffer with those addresses by order. Fence
 * values and the accepted word arrive as separate 32-bit halves, so they are joined at the end.
 * The batch is filled along the way, so a caller must ignore its contents after a false return.
 */
#include "LegacyBatch.h"

#include "Bytes.h"

#include <algorithm>

namespace kmt {

namespace {

// Bits 10 to 17 hold the code and the low ten bits the sub-code: 0x23C02 gives code 143, sub 2.
uint32_t CodeOf(uint32_t slotWord) { return (slotWord >> 10) & 0xFF; }
uint32_t SubOf(uint32_t slotWord) { return slotWord & 0x3FF; }

// The low and high words of one 64-bit value that two entries carry.
struct Halves {
    // Index into the allocation list for a fence write; 0 for the accepted word.
    uint32_t key;
    uint64_t offset;
    uint32_t low = 0;
    uint32_t high = 0;
    // Zero is a valid half, so arrival is tracked apart from the value.
    bool haveLow = false;
    bool haveHigh = false;
};

// Halves may come in either order. The first one seen for a key and offset adds the element, and a
// repeated half overwrites the earlier one.
void SetHalf(std::vector<Halves>& list, uint32_t key, uint64_t offset, bool high, uint32_t value) {
    auto it =
        std::find_if(list.begin(), list.end(), [&](const Halves& h) { return h.key == key && h.offset == offset; });
    if (it == list.end()) {
        list.push_back({key, offset});
        it = list.end() - 1;
    }
    if (high) {
        it->high = value;
        it->haveHigh = true;
    } else {
        it->low = value;
        it->haveLow = true;
    }
}

// Walks the records behind the 8-byte header; false when one is malformed
// or the header's count does not match.
bool WalkRecords(const uint8_t* commands, uint32_t length, const std::vector<KmtIb>& ibAddresses,
                 const LegacyAllocationLookup& lookup, KmtSubmission* rec, std::vector<KmtIb>* every) {
    if (length < 8) {
        return false;
    }
    rec->recordTag = Dword(commands, 0);
    rec->recordCount = Dword(commands, 4);
    uint32_t walked = 0;
    uint32_t ibs = 0;
    uint64_t pos = 8;
    while (pos < length) {
        if (length - pos < 8) {
            return false;
        }
        const uint32_t type = Dword(commands, pos);
        const uint32_t size = Dword(commands, pos + 4);
        // The minimum of 8 makes the loop advance, and the bound on the remainder keeps reads
        // within the record inside the buffer.
        if (size < 8 || size % 4 != 0 || size > length - pos) {
            return false;
        }
        switch (type) {
        case LegacyRecordIb: {
            if (size != 64 || ibs >= ibAddresses.size()) {
                return false;
            }
            // The nth IB record takes the nth collected address; the record itself supplies only
            // the size.
            KmtIb ib = ibAddresses[ibs];
            ib.size = Dword(commands, pos + 8);
            if (ibs < KmtRecordedIbs) {
                rec->ibs[ibs] = ib;
            }
            every->push_back(ib);
            ++ibs;
            break;
        }
        case LegacyRecordEnd:
            if (size != 64) {
                return false;
            }
            ++rec->endRecords;
            break;
        case LegacyRecordPageUpdate: {
            if (size < 52) {
                return false;
            }
            const uint32_t n = Dword(commands, pos + 48);
            // A 52-byte head and 20 bytes per entry, so 3 entries need exactly 112. The 64-bit
            // product keeps a huge count from wrapping into a match.
            if (uint64_t{n} * 20 + 52 != size) {
                return false;
            }
            // Entries that unmap name no allocation.
            for (uint32_t e = 0; e < n; ++e) {
                LegacyAllocationView view{};
                const D3DKMT_HANDLE handle = Dword(commands, pos + 52 + uint64_t{e} * 20);
                // The lookup only proves that the handle exists; the view is not used.
                if (handle != 0 && !lookup(handle, &view)) {
                    return false;
                }
            }
            ++rec->pageUpdateRecords;
            rec->pageUpdateEntries += n;
            break;
        }
        default: return false;
        }
        pos += size;
        ++walked;
    }
    // Every IB entry of the patch list belongs to one IB record.
    if (walked != rec->recordCount || ibs != ibAddresses.size()) {
        return false;
    }
    rec->ibCount = ibs;
    return true;
}

} // namespace

// WalkRecords increments the end and page-update counters, and a direct batch never sets ibCount,
// so a record needs these zeroed before it is decoded.
void ClearScalars(KmtSubmission* r) {
    r->context = r->kind = 0;
    r->commandAddress = r->commandOffset = r->presentToken = r->fenceValue = 0;
    r->commandLength = r->commandAllocation = r->flags = 0;
    r->allocationCount = r->patchCount = r->recordTag = r->recordCount = r->ibCount = 0;
    r->endRecords = r->pageUpdateRecords = r->pageUpdateEntries = r->fenceEvents = r->privateDataSize = 0;
    r->primaryCount = 0;
}

// The batch must arrive with its record set and its vectors empty, since results are appended. The
// commands are not modified: addresses to write are returned in commandPatches.
bool DecodeLegacyBatch(const uint8_t* commands, uint32_t length, const KMT_ALLOCATIONLIST* allocations,
                       uint32_t allocationCount, const KMT_PATCHLOCATIONLIST* patches, uint32_t patchCount,
                       const LegacyAllocationLookup& lookup, LegacyBatch* batch) {
    KmtSubmission& rec = *batch->record;
    rec.commandLength = length;
    rec.allocationCount = allocationCount;
    rec.patchCount = patchCount;

    std::vector<LegacyAllocationView> views(allocationCount);
    for (uint32_t i = 0; i < allocationCount; ++i) {
        const D3DKMT_HANDLE handle = allocations[i].hAllocation;
        // Only entry 0 may be left empty: the batch's entries that name no
        // allocation point at it.
        if (handle == 0 ? i != 0 : !lookup(handle, &views[i])) {
            return false;
        }
        if (i < KmtRecordedEntries) {
            rec.allocations[i] = handle;
        }
    }

    if (patchCount < 2 || CodeOf(patches[0].SlotId) != LegacyCode::Opening) {
        return false;
    }
    // The second entry selects how the command buffer is read. Both leading entries still go
    // through the loop below and its checks.
    const uint32_t form = CodeOf(patches[1].SlotId);
    if (form != LegacyCode::RecordBatch && form != LegacyCode::DirectCommands) {
        return false;
    }

    std::vector<KmtIb> ibAddresses;
    std::vector<Halves> fence;
    std::vector<Halves> accepted;
    for (uint32_t i = 0; i < patchCount; ++i) {
        const KMT_PATCHLOCATIONLIST& p = patches[i];
        KmtPatch kp{p.AllocationIndex, 0, CodeOf(p.SlotId), SubOf(p.SlotId), p.SlotId, p.DriverId, p.AllocationOffset,
                    p.PatchOffset,     0};
        // Event and accepted entries use address fields as payload, so they are handled before the
        // allocation index is checked.
        if (kp.code == LegacyCode::FenceEvent) {
            // The event handle rides in the index and driver-id fields.
            batch->events.push_back(reinterpret_cast<HANDLE>((uint64_t{p.AllocationIndex} << 32) | p.DriverId));
        } else if (kp.code == LegacyCode::Accepted) {
            // A fixed key makes all accepted entries share one element, so a batch yields at most
            // one pointer.
            SetHalf(accepted, 0, 0, kp.sub == 1, p.AllocationOffset);
        } else {
            if (p.AllocationIndex >= allocationCount) {
                return false;
            }
            const LegacyAllocationView& view = views[p.AllocationIndex];
            kp.allocation = allocations[p.AllocationIndex].hAllocation;
            kp.patchedAddress = kp.allocation != 0 ? view.gpuVa + p.AllocationOffset : 0;
            // Offset 0 means there is nothing to patch. Otherwise eight bytes must fit: with 64
            // bytes of commands, 56 is the last offset accepted.
            if (p.PatchOffset != 0) {
                if (kp.allocation == 0 || p.PatchOffset > length || length - p.PatchOffset < 8) {
                    return false;
                }
                batch->commandPatches.emplace_back(p.PatchOffset, kp.patchedAddress);
            }
            if (kp.code == LegacyCode::FenceWrite) {
                // Bits 8 to 26 of the driver id count 8-byte slots, so 0x300 selects slot 3, byte
                // offset 24.
                const uint64_t offset = uint64_t{(p.DriverId >> 8) & 0x7FFFF} * 8;
                if (kp.allocation == 0 || offset + 8 > view.size) {
                    return false;
                }
                // AllocationOffset carries half of the fence value here, not a position.
                SetHalf(fence, p.AllocationIndex, offset, (kp.sub & 1) != 0, p.AllocationOffset);
            } else if (kp.code == LegacyCode::DirectCommands && kp.sub == LegacyIbSub && i >= 2) {
                if (kp.allocation == 0 || p.AllocationOffset >= view.size) {
                    return false;
                }
                // The size stays 0 until WalkRecords reads it from the matching record.
                ibAddresses.push_back({kp.patchedAddress, 0, kp.allocation, p.AllocationOffset});
            }
        }
        if (i < KmtRecordedEntries) {
            rec.patches[i] = kp;
        }
    }

    if (form == LegacyCode::RecordBatch) {
        if (!WalkRecords(commands, length, ibAddresses, lookup, &rec, &batch->ibs)) {
            return false;
        }
    } else if (!ibAddresses.empty()) {
        // Plain commands are not walked, so no record could give an IB its size.
        return false;
    }
    if (rec.ibCount != 0) {
        // The first IB stands for the whole submission in the record's command fields.
        rec.commandAddress = rec.ibs[0].address;
        rec.commandAllocation = rec.ibs[0].allocation;
        rec.commandOffset = rec.ibs[0].offset;
    }

    for (const Halves& h : fence) {
        // A value with one half missing refuses the batch. High 1 and low 5 join to 0x100000005.
        if (!h.haveLow || !h.haveHigh) {
            return false;
        }
        const uint64_t value = (uint64_t{h.high} << 32) | h.low;
        batch->fenceWrites.push_back({allocations[h.key].hAllocation, h.offset, value});
        // With several fences, the record keeps the value of the one that first appeared last in
        // the patch list.
        rec.fenceValue = value;
    }
    for (const Halves& h : accepted) {
        if (!h.haveLow || !h.haveHigh) {
            return false;
        }
        batch->acceptedWord = reinterpret_cast<uint32_t*>((uint64_t{h.high} << 32) | h.low);
    }
    rec.fenceEvents = static_cast<uint32_t>(batch->events.size());
    return true;
}

} // namespace kmt
