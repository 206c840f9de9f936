#pragma once
#include "core/GfxCmdStream.h"
#include "core/Pm4Packet.h"
#include "newest/RegisterFilter.h"

#include <cstdint>

namespace Platform {
class VirtualLinearAllocator;
}

namespace Ardo4 {

// What the hardware device hands its streams: the registers never filtered,
// its filtering option and the prefetch mode setting (0 never, 1 as the
// caller asks, 2 on universal engines only, 3 always).
struct CmdStreamSetup {
    const UnfilteredRegisters* registerInfo;
    uint8_t filterOption;
    uint32_t prefetchMode;
};

// The newest generation's graphics and compute stream: its packet formats,
// chunk chaining and prefetch, and the register writers with the shadow
// that drops writes the engine already has.
class CmdStream : public Platform::GfxCmdStream {
public:
    static constexpr uint32_t CallDwords = 4;
    static constexpr uint32_t ConditionalCallDwords = 14;
    static constexpr uint32_t PrefetchDwords = 7;

    CmdStream(Platform::Device* device, const CmdStreamSetup* setup, Platform::CmdAllocator* allocator,
              uint32_t engineType, uint32_t subEngine, bool nested, bool suppressBit8);

    Platform::Result Begin(uint32_t beginFlags, Platform::VirtualLinearAllocator* linearAllocator) override;
    Platform::Result Reset(Platform::CmdAllocator* newAllocator, bool giveBack) override;
    void ReleaseTemporaries() override;
    void OnChunkStarted() override;
    void OnChunkEnding(bool final) override;

    uint32_t WriteNop(uint32_t dwords, uint32_t* space) override;
    uint32_t WriteConditionalCall(uint32_t compareFunc, uint64_t address, uint64_t reference, uint64_t mask,
                                  uint32_t* space) override;
    uint32_t WriteCall(uint64_t address, uint32_t sizeDwords, uint32_t preemptionFlags, bool chain,
                       uint32_t* space) override;
    void PatchConditionalCall(const PendingPatch& entry, uint64_t address, uint32_t sizeDwords) override;

    // Register writers: each writes at space and answers the end of what it
    // wrote.
    uint32_t* WriteCommands(uint32_t dwords, const uint32_t* source, uint32_t* space);
    // The same for an image read in advance: as WriteCommands of each of its
    // parts in turn, with the same words and the same changed flag.
    uint32_t* WritePrepared(const PreparedImage& image, uint32_t* space);
    uint32_t* WriteSetShRegs(uint32_t first, uint32_t last, uint32_t shaderType, const uint32_t* values,
                             uint32_t* space);
    uint32_t* WriteSetShRegsMapped(const uint16_t* registerMap, uint32_t firstIndex, uint32_t count,
                                   const uint32_t* values, uint32_t shaderType, uint32_t* space);
    uint32_t* WriteSetContextRegs(uint32_t first, uint32_t last, const uint32_t* values, uint32_t* space);
    // Inline: a dropped write, the common case of state that repeats, costs
    // a compare and no call.
    uint32_t* WriteSetOneContextReg(uint32_t reg, uint32_t value, uint32_t* space) {
        ShadowEntry* entry = ContextEntry(reg);
        if (entry != nullptr && !RegisterFilter::Update(entry, value)) {
            return space;
        }
        return WriteContextRegPacket(reg, value, space);
    }
    uint32_t* WriteSetIndexedContextReg(uint32_t value, uint32_t* space);
    uint32_t* WriteContextRegRmw(uint32_t reg, uint32_t mask, uint32_t data, uint32_t* space);
    uint32_t* WriteSetOneShReg(uint32_t reg, uint32_t value, uint32_t* space);
    uint32_t* WriteSetOneShRegTyped(uint32_t reg, uint32_t value, uint32_t* space);
    uint32_t* WriteSetShRegFromAddress(uint32_t reg, uint64_t address, bool typed, uint32_t* space);
    uint32_t* WriteSetOneUconfigReg(uint32_t reg, uint32_t value, uint32_t* space);
    uint32_t* WriteSetOneRegByDataWrite(uint32_t reg, uint32_t value, uint32_t* space);

    // Stream flag bit 2: set by a queue context after a submission and
    // handed to the kernel with every chunk of the stream.
    static constexpr uint32_t FlagSubmittedMark = 1u << 2;
    void SetSubmittedMark(bool on) {
        if (on) {
            SetFlags(FlagSubmittedMark);
        } else {
            ClearFlags(FlagSubmittedMark);
        }
    }

    RegisterFilter* Shadow() const { return shadow_; }
    bool RegistersChanged() const { return changed_; }
    // For writers that place context packets themselves.
    void MarkContextWritten() { changed_ = true; }
    // Draw-time validation starts every draw with nothing written.
    void ClearRegistersChanged() {
        changed_ = false;
        if (shadow_ != nullptr) {
            shadow_->changed = 0;
        }
    }
    // Whole packets are filtered as they are written.
    bool FiltersOnWrite() const { return FilterOnWrite(); }
    const uint32_t* PrefetchSlot() const { return prefetchSlot_; }

private:
    bool FilterOnWrite() const { return shadow_ != nullptr && (Flags() & FlagFilterOnWrite) != 0; }
    // The always-filtered writers filter only while register optimisation is
    // on: inside GPU control flow, and without a shadow, every write goes out.
    bool Optimizing() const { return shadow_ != nullptr && (Flags() & FlagOptimizeRegisters) != 0; }
    ShadowEntry* ContextEntry(uint32_t reg) const {
        if (!Optimizing() || reg - Platform::ContextRegBase >= RegisterFilter::ContextRegisterCount) {
            return nullptr;
        }
        return &shadow_->ContextEntries()[reg - Platform::ContextRegBase];
    }
    ShadowEntry* ShEntry(uint32_t reg) const {
        if (!Optimizing() || reg - Platform::ShRegBase >= RegisterFilter::ShRegisterCount) {
            return nullptr;
        }
        return &shadow_->ShEntries()[reg - Platform::ShRegBase];
    }
    // The packet of a context write that was not dropped.
    uint32_t* WriteContextRegPacket(uint32_t reg, uint32_t value, uint32_t* space);
    uint32_t* WriteOne(uint32_t opcode, uint32_t shaderType, uint32_t offset, uint32_t value, uint32_t* space);

    const CmdStreamSetup* setup_;
    RegisterFilter* shadow_ = nullptr;
    Platform::VirtualLinearAllocator* linearAllocator_ = nullptr;
    uint32_t* prefetchSlot_ = nullptr;
    bool changed_ = false;
};

} // namespace Ardo4
