#pragma once
#include "core/CmdStream.h"

#include <cstdint>

namespace Platform {

// A graphics or compute engine's stream cut into blocks, each run as one
// indirect buffer of known size: chunks chain into one sequence, streams call
// or chain into nested ones, and GPU-side conditionals and loops jump between
// blocks. The packet formats are the hardware generation's.
class GfxCmdStream : public CmdStream {
public:
    static constexpr uint32_t MaxControlFlowDepth = 8;
    static constexpr uint32_t MaxPendingPatches = 2;

    // How a pending patch is completed by the next block: 0 writes a chaining
    // call packet, 1 and 2 fill a conditional packet's branch.
    enum PatchKind : uint32_t { PatchCall = 0, PatchBranch1 = 1, PatchBranch2 = 2 };
    struct PendingPatch {
        uint32_t kind;
        uint32_t* packet;
    };

    GfxCmdStream(Device* device, CmdAllocator* allocator, uint32_t engineType, uint32_t subEngine,
                 uint32_t chainSizeDwords, uint32_t minPaddingDwords, uint32_t conditionalSizeDwords, bool nested,
                 bool suppressBit8);

    Result Reset(CmdAllocator* newAllocator, bool giveBack) override;
    void PatchTailChain(CmdStream* next) override;
    Result CloseTail(CmdStream* next, QueueHardwareContext& context) override;
    // chainAllowed: the target may be entered by a chain that returns by
    // chaining back; callAllowed: it may be called as an indirect buffer.
    void CallStream(CmdStream* target, bool chainAllowed, bool callAllowed) override;

    virtual void If(uint32_t compareFunc, uint64_t address, uint64_t reference, uint64_t mask);
    virtual void Else();
    virtual void EndIf();
    virtual void While(uint32_t compareFunc, uint64_t address, uint64_t reference, uint64_t mask);
    virtual void EndWhile();
    virtual uint32_t WriteNop(uint32_t dwords, uint32_t* space) = 0;
    virtual uint32_t WriteConditionalCall(uint32_t compareFunc, uint64_t address, uint64_t reference, uint64_t mask,
                                          uint32_t* space) = 0;
    virtual uint32_t WriteCall(uint64_t address, uint32_t sizeDwords, uint32_t preemptionFlags, bool chain,
                               uint32_t* space) = 0;
    virtual void PatchConditionalCall(const PendingPatch& entry, uint64_t address, uint32_t sizeDwords) = 0;

    // Runs a generated command list: chains into each chunk from the current
    // one on, and the last chains back into this stream.
    void CallChunks(CmdStreamChunk* const* chunks, uint32_t count, uint32_t current);
    // Places up to wanted commands of a generated list (the GPU writes them)
    // in the chunk, with their padding and chain placeholder; answers the count.
    uint32_t FitCommandsInChunk(CmdStreamChunk* chunk, uint32_t commandDwords, uint32_t dataDwords, uint32_t wanted);

    uint32_t ChainSizeDwords() const { return chainSize_; }
    uint32_t ChunkChainDwords() const override { return chainSize_; }
    uint32_t MinPaddingDwords() const { return minPadding_; }
    uint32_t ConditionalSizeDwords() const { return conditionalSize_; }
    uint32_t BlockStart() const { return blockStart_; }
    uint32_t ControlFlowDepth() const { return depth_; }
    uint32_t PendingPatchCount() const { return pendingCount_; }
    // Where End left room for a chain to a following stream, in the last
    // chunk's CPU-visible memory; null when none.
    uint32_t* TailChainLocation() const { return tailChain_; }
    // The flags a caller's indirect-buffer packet carries for this stream.
    uint32_t PreemptionFlags() const;

protected:
    // Closes the current block with a closing packet of n dwords and answers
    // where that packet goes (after the block's padding), null when there is
    // nothing to write; packetGpuAddress receives its GPU address.
    uint32_t* EndCurrentBlock(uint32_t closingDwords, bool atChunkEnd, uint64_t* packetGpuAddress);
    void AddPendingPatch(uint32_t kind, uint32_t* packet);
    void SetTailChainLocation(uint32_t* location) { tailChain_ = location; }
    // Padding that rounds a block of size dwords up to the size alignment.
    uint32_t PaddingFor(uint32_t size) const;

private:
    struct ControlFlowEntry {
        uint32_t kind; // 0 if, 1 if after Else, 2 while
        uint32_t exitBranch; // 1 or 2; 0 after Else
        uint32_t* packet;
        uint64_t conditionAddress;
        uint32_t conditionSizeDwords;
    };
    static constexpr uint32_t EntryIf = 0;
    static constexpr uint32_t EntryElse = 1;
    static constexpr uint32_t EntryWhile = 2;

    bool Push(const ControlFlowEntry& entry);
    ControlFlowEntry* Top();
    void StopRegisterOptimization();
    // A misuse of the limits is recorded as a failed recording instead of
    // writing past the stack.
    void RecordMisuse();

    uint32_t chainSize_;
    uint32_t minPadding_;
    uint32_t conditionalSize_;
    uint32_t blockStart_ = 0;
    uint32_t* tailChain_ = nullptr;
    ControlFlowEntry stack_[MaxControlFlowDepth] = {};
    uint32_t depth_ = 0;
    PendingPatch pending_[MaxPendingPatches] = {};
    uint32_t pendingCount_ = 0;
};

} // namespace Platform
