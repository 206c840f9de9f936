#pragma once
// The command buffer of the level-1 DMA engine: the packets whose opcode
// sits in the top four bits of the header. The shared DMA base cuts the
// work into pieces; this class writes the linear copies, fills, waits,
// predicates, decrypting copies, typed buffer copies and the inline data
// writes. Image copies are not written yet: they fail the recording with
// "unavailable".
#include "core/DmaCmdBuffer.h"

#include <cstdint>

namespace Platform {

class DmaCmdBufferLevel1 final : public DmaCmdBuffer {
public:
    static constexpr uint32_t NopHeader = 0xF0000000;
    static constexpr uint32_t WriteDataHeader = 0x20000000;
    static constexpr uint32_t MaxCount = 0xFFFFF;
    // A fill packet covers at most this many bytes.
    static constexpr uint64_t MaxFillBytes = 0x3FFFFC;

    DmaCmdBufferLevel1(Device* device, const CmdBufferCreateInfo& createInfo)
        : DmaCmdBuffer(device, createInfo, false) {}

    // One no-op opens every recording.
    Result AddPreamble() override;
    // Whole dwords only, as write-data packets of at most a reservation
    // each; a trailing partial dword is not written.
    void CmdUpdateMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t dataSize, const uint32_t* data) override;
    // One event-write packet of the value; the engine has no pipe points.
    void WriteEventCmd(GpuMemory* memory, uint64_t offset, uint32_t pipePoint, uint32_t value) override;

    uint32_t* WritePredicateStart(uint32_t* space) override;
    void PatchPredicateSize(uint32_t dwords, uint32_t* packet) override;
    uint32_t* WriteCopyMemory(uint64_t src, uint64_t dst, uint64_t size, bool aes, uint32_t* space,
                              uint64_t* bytesCopied) override;
    uint32_t* WriteAesKey(const AesKeyRecord& key, const uint8_t* key16, uint32_t* space) override;
    uint32_t* WriteAesCounter(const uint8_t* counter16, uint32_t* space) override;
    uint32_t* WriteAesOffset(uint64_t offset, uint32_t* space) override;
    uint32_t* WriteCopyTypedBuffer(const TypedCopyInfo& info, uint32_t* space) override;
    uint32_t* WriteFillMemory(uint64_t dst, uint64_t size, uint32_t data, uint32_t* space,
                              uint64_t* bytesFilled) override;
    uint32_t* WriteWaitEventSet(const GpuEvent& event, uint32_t* space) override;

    void CopyTiledToTiled(const DmaImageCopyInfo& info) override;
    void CopyTiledToLinear(const DmaImageCopyInfo& info) override;
    void CopyLinearToTiled(const DmaImageCopyInfo& info) override;
    void CopyLinearToLinear(const DmaImageCopyInfo& info) override;
    bool UseScratchImageCopy(const DmaImageCopyInfo&) const override { return false; }
    bool UseScratchMemoryImageCopy(bool, const DmaImageInfo&, const DmaBox&) const override { return false; }
    uint32_t* WriteCopyMemoryToLinearImage(const DmaMemorySide& memory, const DmaImageInfo& image, const DmaBox& box,
                                           uint32_t* space) override;
    uint32_t* WriteCopyMemoryToTiledImage(const DmaMemorySide& memory, const DmaImageInfo& image, const DmaBox& box,
                                          uint32_t* space) override;
    uint32_t* WriteCopyLinearImageToMemory(const DmaImageInfo& image, const DmaBox& box, const DmaMemorySide& memory,
                                           uint32_t* space) override;
    uint32_t* WriteCopyTiledImageToMemory(const DmaImageInfo& image, const DmaBox& box, const DmaMemorySide& memory,
                                          uint32_t* space) override;

private:
    // Image copies of this engine are not written yet.
    uint32_t* ImageCopyUnavailable(uint32_t* space);
};

} // namespace Platform
