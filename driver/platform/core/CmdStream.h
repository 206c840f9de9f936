#pragma once
#include "core/CmdAllocator.h"
#include "core/HashMap.h"
#include "core/Result.h"
#include "core/Vector.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace Platform {

class Device;
class QueueHardwareContext;
class VirtualLinearAllocator;

using ChunkVector = Vector<CmdStreamChunk*, 16>;

// The list of chunks into which packets are written. Builders reserve room
// for at most ReserveLimit dwords, write, and commit the end pointer.
class CmdStream {
public:
    static constexpr uint32_t ReserveLimit = 256;

    CmdStream(Device* device, CmdAllocator* allocator, uint32_t engineType, uint32_t subEngine,
              uint32_t extraEndReserve, uint32_t minPaddingDwords, bool nested, bool suppressBit8);
    virtual ~CmdStream();
    virtual Result Init();
    virtual Result Begin(uint32_t beginFlags, VirtualLinearAllocator* linearAllocator);
    virtual Result Reset(CmdAllocator* newAllocator, bool giveBack);
    virtual bool IsQueryAnswerYes() const { return false; }
    virtual void PatchTailChain(CmdStream* next) { (void)next; }
    // The same close of the stream's end, written by the queue's hardware
    // context in its generation's packet forms.
    virtual Result CloseTail(CmdStream* next, QueueHardwareContext& context) {
        (void)context;
        PatchTailChain(next);
        return Success;
    }
    virtual void CallStream(CmdStream* target, bool flagA, bool flagB);
    // Dwords that end every chunk but the last with a chain to the next
    // chunk; a copy of the chunks laid end to end leaves them out, as the
    // next chunk's copy follows right after.
    virtual uint32_t ChunkChainDwords() const { return 0; }
    virtual void ReleaseTemporaries() {}
    virtual void OnChunkStarted() {}
    virtual void OnChunkEnding(bool final) { (void) final; }

    // The write position and the end of the room are pointers of the stream,
    // not counts in the chunk: dwords stored into a packet cannot alias them,
    // so a builder's stores leave them in registers. The chunk's fill is
    // stored at each commit and never read back here.
    //
    // An open reservation moves the write position past the room it holds,
    // so the room left for later packets needs no mark of its own; the
    // commit moves it back to the packet's end. Inlined together, the
    // reservation's store is dead and a packet stores two words of state.
    //
    // So a reservation left open would leave its room unwritten inside the
    // chunk's executed range, and anything written on the stream while one
    // is open would land past it; debug builds mark the open reservation
    // and stop at either.
    uint32_t* ReserveCommands() {
        assert(openReservation_ == nullptr && "a reservation is already open on this stream");
        if (writeLimit_ - writePtr_ < static_cast<ptrdiff_t>(ReserveLimit)) {
            GetNextChunk();
        }
        uint32_t* p = writePtr_;
        writePtr_ = p + ReserveLimit;
#ifndef NDEBUG
        openReservation_ = p;
#endif
        return p;
    }

    void CommitCommands(const uint32_t* end) {
        assert(openReservation_ != nullptr && "a commit without a reservation");
        assert(end >= openReservation_ && end <= openReservation_ + ReserveLimit && "a commit outside its reservation");
#ifndef NDEBUG
        openReservation_ = nullptr;
#endif
        writePtr_ = const_cast<uint32_t*>(end);
        currentChunk_->usedDwords = static_cast<uint32_t>(end - chunkBase_);
    }

    uint32_t* AllocateCommands(uint32_t dwords);
    CmdStreamChunk* GetNextChunk();
    Result End();
    Result RetainChunks(const ChunkVector& chunks);
    void AddChunkReferences();

    uint32_t ChunkCount() const { return chunks_.Size(); }
    CmdStreamChunk* Chunk(uint32_t i) const { return chunks_[i]; }
    CmdStreamChunk* FirstChunk() const { return chunks_.IsEmpty() ? nullptr : chunks_[0]; }
    CmdStreamChunk* CurrentChunk() const { return currentChunk_; }
    const ChunkVector& Chunks() const { return chunks_; }
    // Room left for later packets: an open reservation holds ReserveLimit.
    uint32_t RemainingDwords() const {
        const ptrdiff_t room = writeLimit_ - writePtr_;
        return room > 0 ? static_cast<uint32_t>(room) : 0;
    }
    uint32_t EndReserveDwords() const { return endReserve_; }
    Result Status() const { return status_; }
    uint64_t TotalDwords() const { return totalDwords_; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ |= flags; }
    uint32_t EngineType() const { return engineType_; }
    CmdAllocator* Allocator() const { return allocator_; }
    Device* GetDevice() const { return device_; }
    uint32_t NestedCount(const CmdStreamChunk* chunk) {
        const uint8_t* v = nested_.Find(reinterpret_cast<uintptr_t>(chunk));
        return v == nullptr ? 0 : static_cast<uint32_t>(LoadValue(v));
    }

    static constexpr uint32_t FlagConstantEngine = 1u << 0;
    static constexpr uint32_t FlagPrefetch = 1u << 3;
    static constexpr uint32_t FlagOptimizeRegisters = 1u << 4;
    static constexpr uint32_t FlagFilterOnWrite = 1u << 5;
    static constexpr uint32_t FlagFilterOnChunkEnd = 1u << 6;
    static constexpr uint32_t FlagSystemMemory = 1u << 7;
    static constexpr uint32_t FlagBit8 = 1u << 8;
    static constexpr uint32_t FlagMarked = 1u << 9;

protected:
    uint32_t SizeAlignDwords() const { return sizeAlignDwords_; }
    void ClearFlags(uint32_t flags) { flags_ &= ~flags; }
    // At a chunk's end the closing packets go into the end reserve, which
    // lies past the room later packets may use.
    uint32_t* TakeEndReserve(uint32_t dwords) {
        AssertNoReservation();
        uint32_t* p = writePtr_;
        writePtr_ += dwords;
        currentChunk_->usedDwords += dwords;
        return p;
    }
    void RecordError(Result error) { RecordChunkError(error); }
    // After the current chunk's commands were rewritten shorter in place.
    void TruncateCurrentChunk(uint32_t usedDwords) {
        AssertNoReservation();
        currentChunk_->usedDwords = usedDwords;
        writePtr_ = currentChunk_->writeAddr + usedDwords;
    }

    // Whatever moves the write position or ends the chunk must not meet an
    // open reservation (see ReserveCommands).
    void AssertNoReservation() const {
        assert(openReservation_ == nullptr && "the stream is written while a reservation is open");
    }

private:
    void RecordChunkError(Result error) {
        if (status_ == Success) {
            status_ = error;
        }
    }
    void ReleaseNestedChunks();
    void StartWritingAt(CmdStreamChunk* chunk);

    ChunkVector chunks_;
    ChunkVector retained_;
    CmdStreamChunk* currentChunk_ = nullptr;
    uint32_t flags_ = 0;
    uint32_t sizeAlignDwords_;
    uint32_t startAlignDwords_;
    CmdAllocator* allocator_;
    Device* device_;
    uint32_t engineType_;
    uint32_t endReserve_;
    // The current chunk's first dword, kept here so a commit needs no load
    // through the chunk before it stores the fill.
    const uint32_t* chunkBase_ = nullptr;
    uint32_t* writePtr_ = nullptr;
    uint32_t* writeLimit_ = nullptr;
#ifndef NDEBUG
    const uint32_t* openReservation_ = nullptr;
#endif
    VirtualLinearAllocator* linearAllocator_ = nullptr;
    AddressMap nested_;
    Result status_ = Success;
    uint64_t totalDwords_ = 0;
};

} // namespace Platform
