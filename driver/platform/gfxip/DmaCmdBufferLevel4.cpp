#include "gfxip/DmaCmdBufferLevel4.h"

#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/NumericConversions.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace GfxIp {

namespace {

using ::Platform::CmdStream;

uint32_t Low(uint64_t address) { return static_cast<uint32_t>(address); }
uint32_t High(uint64_t address) { return static_cast<uint32_t>(address >> 32); }

uint32_t* PutAddress(uint64_t address, uint32_t* p) {
    *p++ = Low(address);
    *p++ = High(address);
    return p;
}

// One side of a sub-window copy between linear layouts: pitches in
// elements.
struct Window {
    uint64_t address;
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint64_t pitch;
    uint64_t slicePitch;
};

uint32_t* PutWindow(const Window& w, uint32_t* p) {
    p = PutAddress(w.address, p);
    *p++ = (w.x & 0x3FFFu) | (w.y & 0x3FFFu) << 16;
    *p++ = (w.z & 0x7FFu) | static_cast<uint32_t>((w.pitch - 1) & 0x7FFFFu) << 13;
    *p++ = static_cast<uint32_t>((w.slicePitch - 1) & 0xFFFFFFFu);
    return p;
}

// The 13-dword linear sub-window copy of a width x height x depth box.
uint32_t* PutSubWindowCopy(uint32_t elementBytes, const Window& src, const Window& dst, uint32_t width, uint32_t height,
                           uint32_t depth, uint32_t* p) {
    *p++ = 0x401u | ::Platform::FloorLog2(elementBytes) << 29;
    p = PutWindow(src, p);
    p = PutWindow(dst, p);
    *p++ = ((width - 1) & 0x3FFFu) | ((height - 1) & 0x3FFFu) << 16;
    *p++ = (depth - 1) & 0x7FFu;
    return p;
}

Window ImageWindow(const ::Platform::DmaImageInfo& image, const ::Platform::DmaBox& box) {
    const uint32_t bytes = image.bytesPerElement == 0 ? 1 : image.bytesPerElement;
    return {image.address, box.x, box.y, box.z, image.rowPitch / bytes, image.depthPitch / bytes};
}

Window MemoryWindow(const ::Platform::DmaMemorySide& memory, uint32_t bytesPerElement) {
    const uint32_t bytes = bytesPerElement == 0 ? 1 : bytesPerElement;
    return {memory.address, 0, 0, 0, memory.rowPitch / bytes, memory.depthPitch / bytes};
}

} // namespace

const DmaCmdBufferClass& DmaCmdBufferLevel4::Class() {
    static const DmaCmdBufferClass cls = {
        sizeof(DmaCmdBufferLevel4),
        [](void* placement, ::Platform::Device* device, const ::Platform::CmdBufferCreateInfo& createInfo)
            -> ::Platform::CmdBuffer* { return new (placement) DmaCmdBufferLevel4(device, createInfo); }};
    return cls;
}

void DmaCmdBufferLevel4::CmdUpdateMemory(const ::Platform::GpuMemory& dst, uint64_t dstOffset, uint64_t dataSize,
                                         const uint32_t* data) {
    uint64_t address = dst.GpuVirtAddr() + dstOffset;
    uint64_t left = dataSize / 4;
    while (left > 0) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(left, MaxWriteDwords));
        uint32_t* p = Stream().ReserveCommands();
        *p++ = 2;
        p = PutAddress(address, p);
        *p++ = (n - 1) & 0xFFFFFu;
        std::memcpy(p, data, size_t{n} * 4);
        Stream().CommitCommands(p + n);
        address += uint64_t{n} * 4;
        data += n;
        left -= n;
    }
}

void DmaCmdBufferLevel4::CmdWriteTimestamp(uint32_t, const ::Platform::GpuMemory& dst, uint64_t dstOffset) {
    uint32_t* p = Stream().ReserveCommands();
    *p++ = 0x20D;
    Stream().CommitCommands(PutAddress(dst.GpuVirtAddr() + dstOffset, p));
}

void DmaCmdBufferLevel4::WriteEventCmd(::Platform::GpuMemory* memory, uint64_t offset, uint32_t, uint32_t value) {
    uint32_t* p = Stream().ReserveCommands();
    *p++ = 5;
    p = PutAddress(memory->GpuVirtAddr() + offset, p);
    *p++ = value;
    Stream().CommitCommands(p);
}

uint32_t* DmaCmdBufferLevel4::WriteNops(uint32_t* p, uint32_t dwords) const {
    if (dwords == 0) {
        return p;
    }
    p[0] = ((dwords - 1) & 0x3FFFu) << 16;
    if (dwords >= 2) {
        p[1] = 0;
    }
    return p + dwords;
}

uint32_t* DmaCmdBufferLevel4::WritePredicateStart(uint32_t* p) {
    *p++ = 9;
    p = PutAddress(PredicationAddress(), p);
    *p++ = 1;
    *p++ = 0;
    return p;
}

void DmaCmdBufferLevel4::PatchPredicateSize(uint32_t dwords, uint32_t* packet) {
    // The base counts from the predicate's own first dword; the engine
    // skips the dwords that follow it.
    const uint32_t covered = dwords > PredicateDwords ? dwords - PredicateDwords : 0;
    packet[4] = (packet[4] & ~0x3FFFu) | (covered & 0x3FFFu);
}

uint32_t* DmaCmdBufferLevel4::WriteCopyMemory(uint64_t src, uint64_t dst, uint64_t size, bool aes, uint32_t* p,
                                              uint64_t* bytesCopied) {
    uint64_t bytes = std::min(size, MaxCopyBytes);
    if ((src & 3) == 0 && (dst & 3) == 0 && bytes > 3) {
        bytes &= ~uint64_t{3};
    }
    *p++ = 1u | (aes ? 1u << 30 : 0u);
    *p++ = static_cast<uint32_t>(bytes - 1) & 0x3FFFFFu;
    *p++ = 0;
    p = PutAddress(src, p);
    p = PutAddress(dst, p);
    *bytesCopied = bytes;
    return p;
}

uint32_t* DmaCmdBufferLevel4::WriteAesKey(const ::Platform::AesKeyRecord& key, const uint8_t* key16, uint32_t* p) {
    *p++ = 0x40000103;
    std::memcpy(p, key.keyData, 16);
    std::memcpy(p + 4, key16, 16);
    return p + 8;
}

uint32_t* DmaCmdBufferLevel4::WriteAesCounter(const uint8_t* counter16, uint32_t* p) {
    *p++ = 0x203;
    std::memcpy(p, counter16, 16);
    return p + 4;
}

uint32_t* DmaCmdBufferLevel4::WriteAesOffset(uint64_t offset, uint32_t* p) {
    *p++ = 0x503;
    *p++ = static_cast<uint32_t>(offset & 0x3FFFFFFu) << 6;
    return p;
}

uint32_t* DmaCmdBufferLevel4::WriteCopyTypedBuffer(const ::Platform::TypedCopyInfo& info, uint32_t* p) {
    const Window src{info.srcAddr, 0, 0, 0, info.srcRowPitch, info.srcDepthPitch};
    const Window dst{info.dstAddr, 0, 0, 0, info.dstRowPitch, info.dstDepthPitch};
    return PutSubWindowCopy(info.dstBytesPerElement, src, dst, info.width, info.height, info.depth, p);
}

uint32_t* DmaCmdBufferLevel4::WriteFillMemory(uint64_t dst, uint64_t size, uint32_t data, uint32_t* p,
                                              uint64_t* bytesFilled) {
    const uint64_t covered = std::min(size, MaxFillBytes);
    *p++ = 0x8000000Bu;
    p = PutAddress(dst, p);
    *p++ = data;
    *p++ = static_cast<uint32_t>(covered - 1) & 0x3FFFFFu;
    *bytesFilled = covered;
    return p;
}

uint32_t* DmaCmdBufferLevel4::WriteWaitEventSet(const ::Platform::GpuEvent& event, uint32_t* p) {
    *p++ = 0xB0000008;
    p = PutAddress(event.GpuVirtAddr(), p);
    *p++ = EventSet;
    *p++ = 0xFFFFFFFF;
    *p++ = 0x0FFF000A; // poll every 10 cycles, 0xFFF retries
    return p;
}

bool DmaCmdBufferLevel4::UseScratchMemoryImageCopy(bool tiled, const ::Platform::DmaImageInfo& image,
                                                   const ::Platform::DmaBox& box) const {
    if (tiled) {
        return false;
    }
    const uint64_t bytes = image.bytesPerElement;
    return ((box.x * bytes) | (box.width * bytes) | image.rowPitch | image.depthPitch) % 4 != 0;
}

void DmaCmdBufferLevel4::CopyLinearToLinear(const ::Platform::DmaImageCopyInfo& info) {
    uint32_t* p = Stream().ReserveCommands();
    p = PutSubWindowCopy(info.dst.bytesPerElement, ImageWindow(info.src, info.srcBox),
                         ImageWindow(info.dst, info.dstBox), info.srcBox.width, info.srcBox.height, info.srcBox.depth,
                         p);
    Stream().CommitCommands(p);
}

uint32_t* DmaCmdBufferLevel4::WriteCopyMemoryToLinearImage(const ::Platform::DmaMemorySide& memory,
                                                           const ::Platform::DmaImageInfo& image,
                                                           const ::Platform::DmaBox& box, uint32_t* p) {
    return PutSubWindowCopy(image.bytesPerElement, MemoryWindow(memory, image.bytesPerElement), ImageWindow(image, box),
                            box.width, box.height, box.depth, p);
}

uint32_t* DmaCmdBufferLevel4::WriteCopyLinearImageToMemory(const ::Platform::DmaImageInfo& image,
                                                           const ::Platform::DmaBox& box,
                                                           const ::Platform::DmaMemorySide& memory, uint32_t* p) {
    return PutSubWindowCopy(image.bytesPerElement, ImageWindow(image, box), MemoryWindow(memory, image.bytesPerElement),
                            box.width, box.height, box.depth, p);
}

uint32_t* DmaCmdBufferLevel4::TiledCopyUnavailable(uint32_t* space) {
    SetRecordingError(::Platform::ErrorUnavailable);
    return space;
}

void DmaCmdBufferLevel4::CopyTiledToTiled(const ::Platform::DmaImageCopyInfo&) { TiledCopyUnavailable(nullptr); }
void DmaCmdBufferLevel4::CopyTiledToLinear(const ::Platform::DmaImageCopyInfo&) { TiledCopyUnavailable(nullptr); }
void DmaCmdBufferLevel4::CopyLinearToTiled(const ::Platform::DmaImageCopyInfo&) { TiledCopyUnavailable(nullptr); }

uint32_t* DmaCmdBufferLevel4::WriteCopyMemoryToTiledImage(const ::Platform::DmaMemorySide&,
                                                          const ::Platform::DmaImageInfo&, const ::Platform::DmaBox&,
                                                          uint32_t* space) {
    return TiledCopyUnavailable(space);
}

uint32_t* DmaCmdBufferLevel4::WriteCopyTiledImageToMemory(const ::Platform::DmaImageInfo&, const ::Platform::DmaBox&,
                                                          const ::Platform::DmaMemorySide&, uint32_t* space) {
    return TiledCopyUnavailable(space);
}

} // namespace GfxIp
