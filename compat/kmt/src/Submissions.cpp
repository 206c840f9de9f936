// Submissions: the older interface's render calls decoded from the command
// buffer and lists, the GPU-address interface's command submissions
// translated through the address map, and the per-context log of both.
#include "Kernel.h"

#include <algorithm>
#include <cstring>

namespace kmt {

namespace {

// Upper bounds for what a caller can ask ResizeRenderBuffers to allocate: 16777216 bytes of
// commands and 1048576 entries in each list.
constexpr uint32_t kMaxCommandBufferSize = 16 * 1024 * 1024;
constexpr uint32_t kMaxListEntries = 1u << 20;

// Copies the scalar fields and the used parts of the arrays: a batch lists
// few entries, and copying whole records would cost more than the
// submission itself.
void CopyUsed(const KmtSubmission& from, KmtSubmission* to) {
    // The counts tell how many entries there were and may exceed what the arrays hold, so each
    // copy is cut to the array's capacity while the count itself is kept.
    const auto used = [](uint32_t count, uint32_t capacity) { return count < capacity ? count : capacity; };
    to->context = from.context;
    to->kind = from.kind;
    to->commandAddress = from.commandAddress;
    to->commandLength = from.commandLength;
    to->commandAllocation = from.commandAllocation;
    to->commandOffset = from.commandOffset;
    to->flags = from.flags;
    to->presentToken = from.presentToken;
    to->allocationCount = from.allocationCount;
    to->patchCount = from.patchCount;
    std::copy_n(from.allocations, used(from.allocationCount, KmtRecordedEntries), to->allocations);
    std::copy_n(from.patches, used(from.patchCount, KmtRecordedEntries), to->patches);
    to->recordTag = from.recordTag;
    to->recordCount = from.recordCount;
    to->ibCount = from.ibCount;
    std::copy_n(from.ibs, used(from.ibCount, KmtRecordedIbs), to->ibs);
    to->endRecords = from.endRecords;
    to->pageUpdateRecords = from.pageUpdateRecords;
    to->pageUpdateEntries = from.pageUpdateEntries;
    to->fenceValue = from.fenceValue;
    to->fenceEvents = from.fenceEvents;
    to->primaryCount = from.primaryCount;
    std::copy_n(from.primaries, used(from.primaryCount, 16), to->primaries);
    to->privateDataSize = from.privateDataSize;
    std::memcpy(to->privateData, from.privateData, used(from.privateDataSize, sizeof to->privateData));
    // Render (kind 0) fills only the first commandLength bytes, so no more than those are copied.
    // SubmitCommand zeroes the rest of the array itself, so its records are copied whole.
    std::memcpy(
        to->commands, from.commands,
        used(from.kind == 0 ? from.commandLength : static_cast<uint32_t>(sizeof to->commands), sizeof to->commands));
}

} // namespace

// The last test before a submission takes effect. A hung device wins over a pending exception,
// which therefore stays pending.
NTSTATUS Kernel::CheckSubmit(Context& c) {
    auto d = devices_.find(c.device);
    if (d == devices_.end()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    if (d->second.hung) {
        return KMT_STATUS_DEVICE_REMOVED;
    }
    if (c.exceptionNext) {
        // Cleared on use: one submission fails with the exception and the next is not refused for
        // it, while dmaFault stays set on the device.
        c.exceptionNext = false;
        d->second.dmaFault = true;
        return KMT_STATUS_GPU_EXCEPTION;
    }
    return KMT_STATUS_SUCCESS;
}

// Hands out pointers into the context's own vectors, the same ones after each Render. They hold
// until ResizeRenderBuffers replaces a buffer or the context goes.
void Kernel::HandOutRenderBuffers(Context& c, D3DKMT_RENDER* a) {
    a->pNewCommandBuffer = c.commandBuffer.data();
    a->NewCommandBufferSize = static_cast<UINT>(c.commandBuffer.size());
    a->pNewAllocationList = c.allocationList.data();
    a->NewAllocationListSize = static_cast<UINT>(c.allocationList.size());
    a->pNewPatchLocationList = c.patchList.data();
    a->NewPatchLocationListSize = static_cast<UINT>(c.patchList.size());
}

NTSTATUS Kernel::ResizeRenderBuffers(Context& c, D3DKMT_RENDER* a) {
    const bool cmd = (a->Flags & KMT_RENDER_RESIZE_COMMANDBUFFER) != 0;
    const bool allocs = (a->Flags & KMT_RENDER_RESIZE_ALLOCATIONLIST) != 0;
    const bool patches = (a->Flags & KMT_RENDER_RESIZE_PATCHLIST) != 0;
    // All three sizes are checked before any buffer is touched, so a refused call leaves the
    // context as it was.
    if ((cmd && (a->NewCommandBufferSize == 0 || a->NewCommandBufferSize > kMaxCommandBufferSize)) ||
        (allocs && (a->NewAllocationListSize == 0 || a->NewAllocationListSize > kMaxListEntries)) ||
        (patches && (a->NewPatchLocationListSize == 0 || a->NewPatchLocationListSize > kMaxListEntries))) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // Fresh buffers: the caller copies back what it wants to keep.
    if (cmd) {
        // Refilling may move the storage, so pointers handed out earlier are stale from here on;
        // the new ones are given at the end.
        c.commandBuffer.assign(a->NewCommandBufferSize, 0xCD);
    }
    if (allocs) {
        c.allocationList.assign(a->NewAllocationListSize, KMT_ALLOCATIONLIST{0xFFFFFFFF, 0});
    }
    if (patches) {
        c.patchList.assign(a->NewPatchLocationListSize, KMT_PATCHLOCATIONLIST{});
    }
    HandOutRenderBuffers(c, a);
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::Render(D3DKMT_RENDER* a) {
    if (a == nullptr) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    auto it = contexts_.find(a->hContext);
    // Contexts that use virtual addressing submit through SubmitCommand, which in turn refuses all
    // others.
    if (it == contexts_.end() || it->second.virtualAddressing) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    Context& c = it->second;
    // A call with any resize flag only resizes: it decodes, logs and runs nothing.
    if ((a->Flags &
         (KMT_RENDER_RESIZE_COMMANDBUFFER | KMT_RENDER_RESIZE_ALLOCATIONLIST | KMT_RENDER_RESIZE_PATCHLIST)) != 0) {
        return ResizeRenderBuffers(c, a);
    }
    // The offset is checked first so that the subtraction cannot wrap. In a buffer of 4096 bytes,
    // offset 4000 leaves room for a length of at most 96.
    if (a->CommandOffset > c.commandBuffer.size() || a->CommandLength > c.commandBuffer.size() - a->CommandOffset ||
        a->AllocationCount > c.allocationList.size() || a->PatchLocationCount > c.patchList.size()) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    uint8_t* commands = c.commandBuffer.data() + a->CommandOffset;
    LegacyBatch batch{};
    // One record shared by Render and SubmitCommand, which saves building a large one for each
    // call. Holding lock_ keeps them from using it at the same time, and AppendLog copies it out.
    ClearScalars(&scratch_);
    batch.record = &scratch_;
    const auto lookup = [this](D3DKMT_HANDLE h, LegacyAllocationView* view) {
        auto found = allocations_.find(h);
        if (found == allocations_.end()) {
            return false;
        }
        *view = {found->second.gpuVa, found->second.size, found->second.memory.get()};
        return true;
    };
    // Decoding comes before CheckSubmit, so a batch that cannot be decoded does not use up a
    // pending exception.
    if (!DecodeLegacyBatch(commands, a->CommandLength, c.allocationList.data(), a->AllocationCount, c.patchList.data(),
                           a->PatchLocationCount, lookup, &batch)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    const NTSTATUS status = CheckSubmit(c);
    if (status != KMT_STATUS_SUCCESS) {
        return status;
    }
    // Offsets count from the start of this batch, not of the whole buffer. The addresses are
    // written only once the batch is accepted, and before the commands are recorded, so the log
    // shows them patched.
    for (const auto& [offset, address] : batch.commandPatches) {
        std::memcpy(commands + offset, &address, 8);
    }
    if (batch.acceptedWord != nullptr) {
        *batch.acceptedWord = 1;
    }
    KmtSubmission& rec = *batch.record;
    rec.context = a->hContext;
    rec.kind = 0;
    rec.flags = a->Flags;
    rec.presentToken = (a->Flags & KMT_RENDER_PRESENT_REDIRECTED) != 0 ? a->PresentHistoryToken : 0;
    std::memcpy(rec.commands, commands, std::min<size_t>(a->CommandLength, sizeof rec.commands));
    // The contents are copied now, before anything runs, so the log keeps what was submitted even
    // if the memory is written later.
    std::vector<std::vector<uint8_t>> ibs;
    ibs.reserve(batch.ibs.size());
    for (const KmtIb& ib : batch.ibs) {
        ibs.push_back(CopyIb(ib.allocation, ib.offset, ib.size));
    }
    AppendLog(c, rec, std::move(ibs));
    std::vector<KmtIb> run;
    for (KmtIb ib : batch.ibs) {
        auto placed = allocations_.find(ib.allocation);
        // A buffer decoded without an address gets one if its allocation has been placed: GPU
        // address 0x10000 and offset 0x200 give 0x10200. One that still has none is logged but not
        // run.
        if (ib.address == 0 && placed != allocations_.end() && placed->second.gpuVa != 0) {
            ib.address = placed->second.gpuVa + ib.offset;
        }
        if (ib.address != 0) {
            run.push_back(ib);
        }
    }
    RunIbs(devices_.at(c.device).adapter, run, c);
    // Queued after the buffers have run, so that the fence writes and events follow the work they
    // report on.
    if (!batch.fenceWrites.empty() || !batch.events.empty()) {
        Signal s;
        s.writes = std::move(batch.fenceWrites);
        s.events = std::move(batch.events);
        QueueSignal(c, std::move(s));
    }
    HandOutRenderBuffers(c, a);
    return KMT_STATUS_SUCCESS;
}

NTSTATUS Kernel::SubmitCommand(const D3DKMT_SUBMITCOMMAND* a) {
    // The limit of 16 primaries is the capacity CopyUsed assumes for the record's array, so all of
    // them fit.
    if (a == nullptr || a->BroadcastContextCount == 0 || a->BroadcastContextCount > 64 || a->NumPrimaries > 16 ||
        (a->PrivateDriverDataSize != 0 && a->pPrivateDriverData == nullptr)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    std::lock_guard g(lock_);
    // Every context is checked before the first one gets the commands, so a bad handle leaves none
    // of them with a submission, and the lookups with at() below cannot fail.
    for (UINT i = 0; i < a->BroadcastContextCount; ++i) {
        auto it = contexts_.find(a->BroadcastContext[i]);
        if (it == contexts_.end() || !it->second.virtualAddressing) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
    }
    for (UINT i = 0; i < a->BroadcastContextCount; ++i) {
        Context& c = contexts_.at(a->BroadcastContext[i]);
        KmtSubmission& rec = scratch_;
        ClearScalars(&rec);
        rec.context = a->BroadcastContext[i];
        rec.kind = 1;
        rec.commandAddress = a->Commands;
        rec.commandLength = a->CommandLength;
        D3DKMT_HANDLE alloc = 0;
        uint64_t offset = 0;
        const D3DKMT_HANDLE adapter = devices_.at(c.device).adapter;
        // Address 0 is accepted and means no commands: the allocation stays 0, the recorded
        // commands are zeroed, and no buffer contents are logged.
        if (a->Commands != 0 && !Translate(a->Commands, adapter, &alloc, &offset)) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        const NTSTATUS status = CheckSubmit(c);
        if (status != KMT_STATUS_SUCCESS) {
            return status;
        }
        rec.commandAllocation = alloc;
        rec.commandOffset = offset;
        std::vector<std::vector<uint8_t>> ibs;
        if (a->Commands != 0) {
            ibs.push_back(CopyIb(alloc, offset, a->CommandLength));
        }
        if (alloc != 0) {
            const Allocation& al = allocations_.at(alloc);
            // Takes the smallest of the length, the room in the record and what is left of the
            // allocation. The remainder is zeroed because the shared record still holds bytes of
            // an earlier submission.
            const uint64_t n = std::min<uint64_t>({a->CommandLength, sizeof rec.commands, al.size - offset});
            std::memcpy(rec.commands, al.memory.get() + offset, n);
            std::memset(rec.commands + n, 0, sizeof rec.commands - n);
        } else {
            std::memset(rec.commands, 0, sizeof rec.commands);
        }
        rec.primaryCount = a->NumPrimaries;
        std::copy_n(a->WrittenPrimaries, a->NumPrimaries, rec.primaries);
        rec.privateDataSize = a->PrivateDriverDataSize;
        if (a->PrivateDriverDataSize != 0) {
            std::memcpy(rec.privateData, a->pPrivateDriverData,
                        std::min<size_t>(a->PrivateDriverDataSize, sizeof rec.privateData));
        }
        AppendLog(c, rec, std::move(ibs));
        RunIbs(adapter, SubmittedIbs(*a), c);
    }
    return KMT_STATUS_SUCCESS;
}

// Gives nothing for an unknown allocation, one without memory, or an offset at or past its end;
// otherwise the length is cut at the end. Offset 4000 in 4096 bytes yields 96 bytes even if 200
// were asked for.
std::vector<uint8_t> Kernel::CopyIb(D3DKMT_HANDLE allocation, uint64_t offset, uint64_t length) const {
    auto it = allocations_.find(allocation);
    if (it == allocations_.end() || offset >= it->second.size || it->second.memory == nullptr) {
        return {};
    }
    const uint8_t* from = it->second.memory.get() + offset;
    return std::vector<uint8_t>(from, from + std::min(length, it->second.size - offset));
}

// The log and ibBytes run in parallel, one slot number for both, so they must be changed together.
// Needs lock_ held by the caller.
void Kernel::AppendLog(Context& c, const KmtSubmission& rec, std::vector<std::vector<uint8_t>> ibs) {
    if (c.log.size() < kLogLimit) {
        // The whole ring at once: growing it would copy every record again.
        if (c.log.capacity() < kLogLimit) {
            c.log.reserve(kLogLimit);
            c.ibBytes.reserve(kLogLimit);
        }
        c.log.emplace_back();
        CopyUsed(rec, &c.log.back());
        c.ibBytes.push_back(std::move(ibs));
        return;
    }
    // Once full, the oldest slot is overwritten and logHead moves to the next oldest. With a limit
    // of 4, six submissions leave logHead and dropped at 2: slots 2, 3, 0 and 1 hold submissions
    // 2, 3, 4 and 5.
    CopyUsed(rec, &c.log[c.logHead]);
    c.ibBytes[c.logHead] = std::move(ibs);
    c.logHead = (c.logHead + 1) % kLogLimit;
    ++c.dropped;
}

uint32_t Kernel::SubmissionCount(uint32_t context) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    // Counts every submission logged since the context began, including overwritten ones, so the
    // newest index is the count less one.
    return it == contexts_.end() ? 0 : static_cast<uint32_t>(it->second.dropped + it->second.log.size());
}

bool Kernel::GetSubmission(uint32_t context, uint32_t index, KmtSubmission* out) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    // Indexes keep their meaning as the log wraps. Testing against dropped first keeps the
    // subtraction from wrapping, and an empty log fails the second test, so the modulo below has
    // no zero divisor.
    if (it == contexts_.end() || out == nullptr || index < it->second.dropped ||
        index - it->second.dropped >= it->second.log.size()) {
        return false;
    }
    const Context& c = it->second;
    // A reused slot keeps stale entries past its counts: they read as zero.
    *out = KmtSubmission{};
    // Counts on from the oldest slot: with logHead and dropped at 2 and four slots, index 4 is in
    // slot (2 + 2) % 4 = 0. Until the log is full both are 0 and the slot is the index.
    CopyUsed(c.log[(c.logHead + (index - c.dropped)) % c.log.size()], out);
    return true;
}

// Finds the slot by the same arithmetic as GetSubmission, for the buffer contents. The caller
// holds lock_ for as long as it uses the pointer; on null the slot is not set.
const Context* Kernel::LoggedContext(uint32_t context, uint32_t index, size_t* slot) const {
    auto it = contexts_.find(context);
    if (it == contexts_.end() || index < it->second.dropped || index - it->second.dropped >= it->second.log.size()) {
        return nullptr;
    }
    const Context& c = it->second;
    *slot = (c.logHead + (index - c.dropped)) % c.log.size();
    return &c;
}

uint32_t Kernel::SubmissionIbCount(uint32_t context, uint32_t index) {
    std::lock_guard g(lock_);
    size_t slot = 0;
    const Context* c = LoggedContext(context, index, &slot);
    return c == nullptr ? 0 : static_cast<uint32_t>(c->ibBytes[slot].size());
}

uint32_t Kernel::GetSubmissionIb(uint32_t context, uint32_t index, uint32_t ib, void* out, uint32_t size) {
    std::lock_guard g(lock_);
    size_t slot = 0;
    const Context* c = LoggedContext(context, index, &slot);
    if (c == nullptr || ib >= c->ibBytes[slot].size()) {
        return 0;
    }
    const std::vector<uint8_t>& bytes = c->ibBytes[slot][ib];
    if (out != nullptr && !bytes.empty()) {
        std::memcpy(out, bytes.data(), std::min<size_t>(size, bytes.size()));
    }
    // The full size is returned even if fewer bytes were copied, so a null buffer can be used to
    // ask for it.
    return static_cast<uint32_t>(bytes.size());
}

// Translates the address on the adapter of the context's device and copies from the one allocation
// found, stopping at its end. Unlike GetSubmissionIb, it returns the number of bytes copied.
uint32_t Kernel::ReadGpuMemory(uint32_t context, uint64_t address, void* out, uint32_t size) {
    std::lock_guard g(lock_);
    auto it = contexts_.find(context);
    if (it == contexts_.end() || out == nullptr) {
        return 0;
    }
    auto d = devices_.find(it->second.device);
    D3DKMT_HANDLE alloc = 0;
    uint64_t offset = 0;
    if (d == devices_.end() || !Translate(address, d->second.adapter, &alloc, &offset)) {
        return 0;
    }
    const std::vector<uint8_t> bytes = CopyIb(alloc, offset, size);
    if (!bytes.empty()) {
        std::memcpy(out, bytes.data(), bytes.size());
    }
    return static_cast<uint32_t>(bytes.size());
}

} // namespace kmt
