/*
 * Splits a graphics command stream into aligned blocks and links them with call, chain and
 * conditional packets. A packet that jumps to a block needs its address and size, and the size is
 * known only when the block ends, so jumps are queued as pending patches and EndCurrentBlock fills
 * them in for the block it closes. Control flow and nested calls therefore end the current block
 * first and queue patches for the next one afterwards. A stack keeps the packets whose exits are
 * still open, and CloseTail links the finished stream to its successor. Misuse becomes a recording
 * error.
 */
#include "core/GfxCmdStream.h"

#include "core/QueueHardwareContext.h"

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {

// Works for any non-zero alignment, not just powers of two; callers raise a zero alignment to 1 to
// avoid dividing by it.
uint32_t RoundUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Picks which branch of the conditional packet leads to the then-block. Callers get the other one
// as 3 minus this value, which requires the two branch kinds to add up to 3.
uint32_t ThenBranch(uint32_t compareFunc) {
    return compareFunc != 0 ? GfxCmdStream::PatchBranch1 : GfxCmdStream::PatchBranch2;
}

// A compare function 0 is written as comparison 7 with the then-block on the
// other branch.
uint32_t WrittenFunc(uint32_t compareFunc) { return compareFunc == 0 ? 7 : compareFunc; }

} // namespace

GfxCmdStream::GfxCmdStream(Device* device, CmdAllocator* allocator, uint32_t engineType, uint32_t subEngine,
                           uint32_t chainSizeDwords, uint32_t minPaddingDwords, uint32_t conditionalSizeDwords,
                           bool nested, bool suppressBit8)
    : CmdStream(device, allocator, engineType, subEngine, chainSizeDwords, minPaddingDwords, nested, suppressBit8),
      chainSize_(chainSizeDwords), minPadding_(minPaddingDwords), conditionalSize_(conditionalSizeDwords) {}

// The tail, the stack and the pending list hold pointers into the old recording's chunks, so they
// are dropped before the base class resets those chunks.
Result GfxCmdStream::Reset(CmdAllocator* newAllocator, bool giveBack) {
    tailChain_ = nullptr;
    blockStart_ = 0;
    depth_ = 0;
    pendingCount_ = 0;
    return CmdStream::Reset(newAllocator, giveBack);
}

// Moves flag bit 8 to bit 0 and the bits from 16 up to bit 8 and above: flags 0x00030100 give
// 0x301.
uint32_t GfxCmdStream::PreemptionFlags() const { return ((Flags() >> 8) & 1u) | ((Flags() >> 16) << 8); }

// A gap that is not zero but shorter than minPadding_ grows by one more alignment step. With
// alignment 8 and a minimum of 2, size 13 needs 3 dwords, size 15 needs 9 rather than 1, and size
// 16 needs none.
uint32_t GfxCmdStream::PaddingFor(uint32_t size) const {
    const uint32_t a = std::max(SizeAlignDwords(), 1u);
    uint32_t padding = RoundUp(size, a) - size;
    if (padding != 0 && padding < minPadding_) {
        padding += a;
    }
    return padding;
}

void GfxCmdStream::RecordMisuse() { RecordError(ErrorBuildingCommandBuffer); }

// A null packet counts as misuse, for instance the missing tail of a nested stream that CallStream
// wants to chain back from.
void GfxCmdStream::AddPendingPatch(uint32_t kind, uint32_t* packet) {
    if (pendingCount_ == MaxPendingPatches || packet == nullptr) {
        RecordMisuse();
        return;
    }
    pending_[pendingCount_++] = {kind, packet};
}

// If and While test the depth before they write any packet, so they can ignore the result.
bool GfxCmdStream::Push(const ControlFlowEntry& entry) {
    if (depth_ == MaxControlFlowDepth) {
        RecordMisuse();
        return false;
    }
    stack_[depth_++] = entry;
    return true;
}

GfxCmdStream::ControlFlowEntry* GfxCmdStream::Top() { return depth_ == 0 ? nullptr : &stack_[depth_ - 1]; }

// Ends the current block with padding followed by closingDwords of room, and returns that room,
// which the caller must fill. The result is null when neither padding nor closing room is needed.
// packetGpuAddress receives the GPU address of the closing room.
uint32_t* GfxCmdStream::EndCurrentBlock(uint32_t closingDwords, bool atChunkEnd, uint64_t* packetGpuAddress) {
    if (CurrentChunk() == nullptr) {
        GetNextChunk();
    }
    CmdStreamChunk* chunk = CurrentChunk();
    const uint32_t a = std::max(SizeAlignDwords(), 1u);
    uint32_t aligned = 0;
    uint32_t padding = 0;
    const auto measure = [&] {
        // With alignment 8, minimum padding 2 and 4 closing dwords, a block holding 21 dwords pads
        // by 7 to 32, and one holding 19 pads by 9 to 32, since a gap of 1 is too short.
        const uint32_t size = chunk->usedDwords - blockStart_ + closingDwords;
        aligned = RoundUp(size, a);
        padding = aligned - size;
        // The test for zero gives an empty block one alignment unit of padding, so that no block
        // has size 0.
        if (aligned == 0 || (padding != 0 && padding < minPadding_)) {
            aligned += a;
            padding += a;
        }
    };
    measure();
    // Moving to another chunk changes both the block start and the fill level, so the block is
    // measured again there.
    if (!atChunkEnd && padding + closingDwords > RemainingDwords()) {
        GetNextChunk();
        if (CurrentChunk() != chunk) {
            chunk = CurrentChunk();
            measure();
        }
    }
    // Taken before blockStart_ moves on, since the patches below need the start of the block being
    // closed.
    const uint64_t blockAddress = chunk->GpuVirtAddr() + uint64_t{blockStart_} * 4;
    uint32_t* packet = nullptr;
    if (padding + closingDwords != 0) {
        if (packetGpuAddress != nullptr) {
            *packetGpuAddress = blockAddress + uint64_t{aligned - closingDwords} * 4;
        }
        uint32_t* space =
            atChunkEnd ? TakeEndReserve(padding + closingDwords) : AllocateCommands(padding + closingDwords);
        // Padding goes in front of the closing packet, so a jump is always the last thing in its
        // block.
        if (padding != 0) {
            WriteNop(padding, space);
        }
        packet = space + padding;
    }
    // The first block of a chunk fixes the size by which others call it.
    if (chunk->finalDwords == 0) {
        chunk->finalDwords = chunk->usedDwords;
        chunk->submittedDwords = chunk->usedDwords - closingDwords;
    }
    for (uint32_t i = 0; i < pendingCount_; ++i) {
        if (pending_[i].kind == PatchCall) {
            WriteCall(blockAddress, aligned, (Flags() >> 8) & 1u, true, pending_[i].packet);
        } else {
            PatchConditionalCall(pending_[i], blockAddress, aligned);
        }
    }
    // Every queued patch targeted this block; one left over would be pointed at the next block as
    // well.
    pendingCount_ = 0;
    if (!atChunkEnd) {
        SetFlags(FlagMarked);
        blockStart_ = chunk->usedDwords;
    } else {
        blockStart_ = 0;
    }
    return packet;
}

// Points the tail at the next stream's first block, or turns it into a NOP when nothing follows.
// The next stream must already be ended, because its finalDwords goes into the packet.
void GfxCmdStream::PatchTailChain(CmdStream* next) {
    if (tailChain_ == nullptr) {
        return;
    }
    // Every stream a queue chains is a graphics stream of the same engine.
    const auto* target = static_cast<const GfxCmdStream*>(next);
    const CmdStreamChunk* first = target == nullptr ? nullptr : target->FirstChunk();
    if (first == nullptr) {
        WriteNop(chainSize_, tailChain_);
        return;
    }
    WriteCall(first->GpuVirtAddr(), first->finalDwords, (target->Flags() >> 8) & 1u, true, tailChain_);
}

namespace {

// The chunks of a command stream stay mapped while it is submitted: the
// tail is written straight into the chunk's CPU-visible memory.
class MappedChunkWriter final : public ChunkWriter {
public:
    // The handle is the chunk's cpuAddr, as passed by CloseTail.
    Result Write(void* handle, uint32_t byteOffset, uint32_t byteCount, const void* bytes) override {
        std::memcpy(static_cast<uint8_t*>(handle) + byteOffset, bytes, byteCount);
        return Success;
    }
};

} // namespace

// Offers the tail to the queue's context first and falls back to PatchTailChain. The context takes
// bytes where WriteCall takes dwords: a tail 1020 dwords into its chunk is passed as offset 4080.
// Address and size are 0 when no stream follows.
Result GfxCmdStream::CloseTail(CmdStream* next, QueueHardwareContext& context) {
    if (tailChain_ == nullptr) {
        return Success;
    }
    const CmdStreamChunk* holder = nullptr;
    for (uint32_t i = 0; i < ChunkCount() && holder == nullptr; ++i) {
        const CmdStreamChunk* c = Chunk(i);
        // The whole packet must lie within the chunk, not just its first dword.
        if (tailChain_ >= c->cpuAddr && tailChain_ + chainSize_ <= c->cpuAddr + c->capacityDwords) {
            holder = c;
        }
    }
    if (holder == nullptr) {
        return ErrorUnknown;
    }
    const auto* target = static_cast<const GfxCmdStream*>(next);
    const CmdStreamChunk* first = target == nullptr ? nullptr : target->FirstChunk();
    MappedChunkWriter writer;
    const Result result = context.WriteChunkTail(
        holder->cpuAddr, writer, static_cast<uint32_t>(tailChain_ - holder->cpuAddr) * 4, chainSize_ * 4,
        first == nullptr ? 0 : first->GpuVirtAddr(), first == nullptr ? 0 : first->finalDwords * 4,
        (Flags() & FlagConstantEngine) != 0, target != nullptr && ((target->Flags() >> 8) & 1u) != 0);
    // A context without packet forms of its own leaves the close to the stream.
    if (result == ErrorUnavailable) {
        PatchTailChain(next);
        return Success;
    }
    return result;
}

void GfxCmdStream::StopRegisterOptimization() {
    // Register writes inside GPU control flow may run or not: none can be
    // dropped on what the shadow believes.
    if ((Flags() & FlagOptimizeRegisters) != 0) {
        // EndIf and EndWhile do not set these flags again, because register contents stay
        // uncertain after the branches meet.
        ClearFlags(FlagOptimizeRegisters | FlagFilterOnWrite | FlagFilterOnChunkEnd);
    }
}

// Refused without a chain size, since Else and EndIf need chain packets to join the branches.
void GfxCmdStream::If(uint32_t compareFunc, uint64_t address, uint64_t reference, uint64_t mask) {
    if (depth_ == MaxControlFlowDepth || chainSize_ == 0) {
        RecordMisuse();
        return;
    }
    StopRegisterOptimization();
    uint32_t* p = EndCurrentBlock(conditionalSize_, false, nullptr);
    WriteConditionalCall(WrittenFunc(compareFunc), address, reference, mask, p);
    const uint32_t then = ThenBranch(compareFunc);
    Push({EntryIf, 3 - then, p, 0, 0});
    // Queued only after EndCurrentBlock, so it resolves to the then-block; queued earlier, the
    // packet would jump to its own block.
    AddPendingPatch(then, p);
}

// Points the condition's exit at the else-block. The NOP ending the then-block takes over the
// stack entry, so EndIf can later turn it into a jump past the else-block. A second Else finds
// EntryElse and is refused.
void GfxCmdStream::Else() {
    ControlFlowEntry* top = Top();
    if (top == nullptr || top->kind != EntryIf) {
        RecordMisuse();
        return;
    }
    uint32_t* p = EndCurrentBlock(chainSize_, false, nullptr);
    WriteNop(chainSize_, p);
    AddPendingPatch(top->exitBranch, top->packet);
    *top = {EntryElse, 0, p, 0, 0};
}

void GfxCmdStream::EndIf() {
    ControlFlowEntry* top = Top();
    if (top == nullptr || top->kind == EntryWhile) {
        RecordMisuse();
        return;
    }
    uint32_t* p = EndCurrentBlock(chainSize_, false, nullptr);
    WriteNop(chainSize_, p);
    AddPendingPatch(PatchCall, p);
    // Both paths meet in the next block: the last block through p, and the other through the
    // condition's exit branch or, after an Else, through the then-block's placeholder.
    AddPendingPatch(top->kind == EntryIf ? top->exitBranch : PatchCall, top->packet);
    --depth_;
}

void GfxCmdStream::While(uint32_t compareFunc, uint64_t address, uint64_t reference, uint64_t mask) {
    if (depth_ == MaxControlFlowDepth || chainSize_ == 0) {
        RecordMisuse();
        return;
    }
    StopRegisterOptimization();
    // The condition is a block of its own, so that the loop's end can jump
    // back to it.
    const uint32_t g = PaddingFor(conditionalSize_);
    uint64_t conditionAddress = 0;
    // The condition and its padding are the closing part of the previous block, so execution runs
    // straight into them the first time, while conditionAddress lets EndWhile re-enter there. With
    // a 14-dword condition, alignment 8 and minimum padding 2, g is 2 and the re-entered block is
    // 16 dwords.
    uint32_t* p = EndCurrentBlock(conditionalSize_ + g, false, &conditionAddress);
    if (g != 0) {
        WriteNop(g, p);
    }
    uint32_t* packet = p + g;
    WriteConditionalCall(WrittenFunc(compareFunc), address, reference, mask, packet);
    const uint32_t body = ThenBranch(compareFunc);
    Push({EntryWhile, 3 - body, packet, conditionAddress, conditionalSize_ + g});
    AddPendingPatch(body, packet);
}

void GfxCmdStream::EndWhile() {
    ControlFlowEntry* top = Top();
    if (top == nullptr || top->kind != EntryWhile) {
        RecordMisuse();
        return;
    }
    uint32_t* p = EndCurrentBlock(chainSize_, false, nullptr);
    // The body jumps back to re-evaluate the condition, whose exit branch is then aimed at the
    // block after the loop.
    WriteCall(top->conditionAddress, top->conditionSizeDwords, PreemptionFlags(), true, p);
    AddPendingPatch(top->exitBranch, top->packet);
    --depth_;
}

// Runs a nested stream in one of three ways: by call packets, by chaining into it and back, or by
// copying its commands. A permitted call takes precedence, and copying is the fallback.
void GfxCmdStream::CallStream(CmdStream* target, bool chainAllowed, bool callAllowed) {
    if (target->ChunkCount() == 0 || target->Chunk(0)->usedDwords == 0) {
        return;
    }
    // Nested command buffers of a graphics engine record graphics streams.
    auto* nested = static_cast<GfxCmdStream*>(target);
    if (callAllowed) {
        // A call packet takes this stream's chain size: without one there is
        // no room for it.
        if (chainSize_ == 0) {
            RecordMisuse();
            return;
        }
        // A stream with a chain size links its own chunks, so one call reaches them all; otherwise
        // each chunk needs its own call.
        const uint32_t calls = nested->chainSize_ != 0 ? 1 : nested->ChunkCount();
        for (uint32_t i = 0; i < calls; ++i) {
            const CmdStreamChunk* c = nested->Chunk(i);
            WriteCall(c->GpuVirtAddr(), c->finalDwords, nested->PreemptionFlags(), false, AllocateCommands(chainSize_));
        }
        return;
    }
    if (chainAllowed && chainSize_ != 0 && nested->chainSize_ != 0) {
        if (ChunkCount() == 0 || Chunk(0)->usedDwords == 0) {
            WriteNop(minPadding_, AllocateCommands(minPadding_));
        }
        // Chaining rewrites the nested stream's tail to return here, so that stream can serve only
        // one chaining caller at a time.
        uint32_t* p = EndCurrentBlock(chainSize_, false, nullptr);
        const CmdStreamChunk* first = nested->FirstChunk();
        WriteCall(first->GpuVirtAddr(), first->finalDwords, nested->PreemptionFlags(), true, p);
        // The nested stream returns by chaining into this stream's next block.
        AddPendingPatch(PatchCall, nested->tailChain_);
        return;
    }
    for (uint32_t i = 0; i < nested->ChunkCount(); ++i) {
        const CmdStreamChunk* c = nested->Chunk(i);
        // Leaves out the closing chain packet, which would jump away from the copy: 64 dwords with
        // a chain size of 4 copy 60.
        const uint32_t dwords = c->finalDwords > nested->chainSize_ ? c->finalDwords - nested->chainSize_ : 0;
        std::memcpy(AllocateCommands(dwords), c->cpuAddr, uint64_t{dwords} * 4);
    }
}

// Links this stream through chunks current to count - 1 and back to its next block. Each chunk
// must end in chainSize_ spare dwords, as FitCommandsInChunk leaves them. With no chunks to visit,
// the packet simply leads to the next block.
void GfxCmdStream::CallChunks(CmdStreamChunk* const* chunks, uint32_t count, uint32_t current) {
    if (chainSize_ == 0) {
        RecordMisuse();
        return;
    }
    uint32_t* p = EndCurrentBlock(chainSize_, false, nullptr);
    for (uint32_t i = current; i < count; ++i) {
        const CmdStreamChunk* c = chunks[i];
        WriteCall(c->GpuVirtAddr(), c->finalDwords, (Flags() >> 8) & 1u, true, p);
        p = c->writeAddr + c->finalDwords - chainSize_;
    }
    AddPendingPatch(PatchCall, p);
}

// Reserves room for up to wanted commands and returns how many fit. Capacity is taken from the
// full chunk size, so the chunk should come in empty. Data dwords count towards the fit but are
// not added to usedDwords.
uint32_t GfxCmdStream::FitCommandsInChunk(CmdStreamChunk* chunk, uint32_t commandDwords, uint32_t dataDwords,
                                          uint32_t wanted) {
    const uint32_t d = chainSize_;
    const uint32_t f = chunk->ChunkSizeDwords();
    const uint32_t per = commandDwords + dataDwords;
    if (per == 0 || f < d) {
        return 0;
    }
    uint32_t count = std::min(wanted, (f - d) / per);
    uint32_t o = PaddingFor(per * count + d);
    // Padding can push a full chunk over. With 128 dwords, chain size 4, 3 per command, alignment
    // 8 and minimum padding 2, 41 commands need 127 plus 9, so the count drops to 40, which needs
    // 124 plus 4.
    if (per * count + o + d > f && count > 0) {
        --count;
        o = PaddingFor(per * count + d);
    }
    uint32_t* after = chunk->writeAddr + chunk->usedDwords + commandDwords * count;
    chunk->usedDwords += commandDwords * count + o + d;
    if (o != 0) {
        WriteNop(o, after);
    }
    if (d != 0) {
        // Placeholder that CallChunks overwrites with the chain to the next chunk or back to the
        // stream.
        WriteNop(d, after + o);
    }
    if (chunk->finalDwords == 0) {
        chunk->finalDwords = chunk->usedDwords;
        chunk->submittedDwords = chunk->usedDwords - d;
    }
    return count;
}

} // namespace Platform
