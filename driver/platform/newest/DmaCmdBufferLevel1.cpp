/*
 * Encodes the work of a DMA command buffer as packets whose opcode is in the top bits of the
 * header. The recording methods AddPreamble, CmdUpdateMemory and WriteEventCmd reserve and commit
 * stream space themselves. The packet writers instead take a pointer into space the caller holds
 * and return the position after their last dword. Copies and fills may cover less than was asked
 * and report the bytes covered, so a caller repeats them for the rest. The image copies write no
 * packet and mark the recording as failed.
 */
#include "newest/DmaCmdBufferLevel1.h"

#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/NumericConversions.h"

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {

uint32_t Low(uint64_t address) { return static_cast<uint32_t>(address); }
// Addresses are 40 bits: the high part is one byte.
uint32_t High(uint64_t address) { return static_cast<uint32_t>(address >> 32) & 0xFFu; }

// Copies by bytes, so the source needs no dword alignment, and moves on by the four dwords that 16
// bytes fill.
uint32_t* CopyBlock(const uint8_t* bytes16, uint32_t* p) {
    std::memcpy(p, bytes16, 16);
    return p + 4;
}

} // namespace

Result DmaCmdBufferLevel1::AddPreamble() {
    uint32_t* p = Stream().ReserveCommands();
    *p++ = NopHeader;
    Stream().CommitCommands(p);
    return Success;
}

void DmaCmdBufferLevel1::CmdUpdateMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t dataSize,
                                         const uint32_t* data) {
    // Three dwords of each reservation go to the header and the address; the packet's count field
    // sets the other bound.
    const uint64_t perPacket = std::min<uint64_t>(CmdStream::ReserveLimit - 3, MaxCount);
    uint64_t address = dst.GpuVirtAddr() + dstOffset;
    // Rounds down: 10 bytes give two dwords, and fewer than 4 bytes record nothing.
    uint64_t left = dataSize / 4;
    while (left > 0) {
        const auto n = static_cast<uint32_t>(std::min(left, perPacket));
        uint32_t* p = Stream().ReserveCommands();
        *p++ = WriteDataHeader | n;
        *p++ = Low(address);
        *p++ = High(address);
        std::memcpy(p, data, size_t{n} * 4);
        Stream().CommitCommands(p + n);
        address += uint64_t{n} * 4;
        data += n;
        left -= n;
    }
}

// The pipe point is ignored. The address needs dword alignment, as its two low bits are
// overwritten: bit 0 is set and bit 1 cleared.
void DmaCmdBufferLevel1::WriteEventCmd(GpuMemory* memory, uint64_t offset, uint32_t, uint32_t value) {
    const uint64_t address = memory->GpuVirtAddr() + offset;
    uint32_t* p = Stream().ReserveCommands();
    *p++ = 0x60000000;
    *p++ = (Low(address) & ~2u) | 1u;
    *p++ = High(address);
    *p++ = value;
    Stream().CommitCommands(p);
}

// The size field stays zero here, because the length of the predicated commands is known only once
// they are written; PatchPredicateSize fills it in through the pointer to this header.
uint32_t* DmaCmdBufferLevel1::WritePredicateStart(uint32_t* p) {
    *p++ = 0xC0000000;
    *p++ = Low(PredicationAddress());
    *p++ = High(PredicationAddress());
    return p;
}

void DmaCmdBufferLevel1::PatchPredicateSize(uint32_t dwords, uint32_t* packet) {
    // The field has 14 bits, so one predicate spans at most 16383 dwords; a larger count would
    // lose its upper bits. Clearing the field first allows patching it again.
    packet[0] = (packet[0] & ~0x3FFFu) | (dwords & 0x3FFFu);
}

// Writes one packet of five dwords and sets bytesCopied to what it covers. The aes flag counts
// only in the dword form, so a decrypting copy needs both addresses dword aligned and at least 4
// bytes.
uint32_t* DmaCmdBufferLevel1::WriteCopyMemory(uint64_t src, uint64_t dst, uint64_t size, bool aes, uint32_t* p,
                                              uint64_t* bytesCopied) {
    // The engine counts from the source's dword within its 32-byte block.
    const uint64_t limit = MaxCount - ((src >> 2) & 7);
    const bool dwords = (src & 3) == 0 && (dst & 3) == 0 && size >= 4;
    if (dwords) {
        // A size of 10 copies 8 bytes here; the caller's next call has 2 left and takes the byte
        // form.
        const uint64_t n = std::min(size / 4, limit);
        *p++ = (aes ? 0x38000000u : 0x30000000u) | static_cast<uint32_t>(n);
        *bytesCopied = n * 4;
    } else {
        const uint64_t n = std::min(size, limit);
        *p++ = 0x34000000u | static_cast<uint32_t>(n);
        *bytesCopied = n;
    }
    *p++ = Low(dst);
    *p++ = Low(src);
    *p++ = High(dst);
    *p++ = High(src);
    return p;
}

// Takes nine dwords: the header, then the 16 bytes of the record's key data, then the 16 bytes of
// key16. The order is part of the packet.
uint32_t* DmaCmdBufferLevel1::WriteAesKey(const AesKeyRecord& key, const uint8_t* key16, uint32_t* p) {
    *p++ = 0x0C000000;
    p = CopyBlock(key.keyData, p);
    return CopyBlock(key16, p);
}

uint32_t* DmaCmdBufferLevel1::WriteAesCounter(const uint8_t* counter16, uint32_t* p) {
    *p++ = 0x18000000;
    return CopyBlock(counter16, p);
}

uint32_t* DmaCmdBufferLevel1::WriteAesOffset(uint64_t offset, uint32_t* p) {
    *p++ = 0x88000000;
    *p++ = static_cast<uint32_t>(offset * 64);
    return p;
}

// Splits only along the width, so each packet repeats the height, depth and pitches. A split
// leaves exactly eight elements, which go out as they are, so there are at most two packets of
// nine dwords each.
uint32_t* DmaCmdBufferLevel1::WriteCopyTypedBuffer(const TypedCopyInfo& info, uint32_t* p) {
    const uint32_t srcBytes = info.srcBytesPerElement;
    const uint32_t dstBytes = info.dstBytesPerElement;
    // A piece of exactly 16 KiB worth of elements is more than the engine
    // takes in one go: eight elements move on to the next piece.
    const uint32_t unit = 16384u >> FloorLog2(srcBytes);
    uint32_t position = 0;
    while (position < info.width) {
        uint32_t piece = info.width - position;
        // The test against 8 keeps a piece from shrinking to zero, which would stop the loop from
        // advancing.
        if (piece % unit == 0 && piece > 8) {
            piece -= 8;
        }
        const uint64_t srcRow = info.srcRowPitch * srcBytes;
        const uint64_t dstRow = info.dstRowPitch * dstBytes;
        const uint64_t from = info.srcAddr + uint64_t{position} * srcBytes;
        const uint64_t to = info.dstAddr + uint64_t{position} * dstBytes;
        *p++ = 0x34100000;
        *p++ = Low(from);
        *p++ = High(from) | static_cast<uint32_t>(srcRow << 13);
        *p++ = static_cast<uint32_t>(info.srcDepthPitch * srcBytes);
        *p++ = Low(to);
        *p++ = High(to) | static_cast<uint32_t>(dstRow << 13);
        *p++ = static_cast<uint32_t>(info.dstDepthPitch * dstBytes);
        *p++ = (info.height & 0x3FFFu) << 16 | (piece & 0x3FFFu);
        *p++ = (info.depth & 0x7FFu) | FloorLog2(dstBytes) << 29;
        position += piece;
    }
    return p;
}

uint32_t* DmaCmdBufferLevel1::WriteFillMemory(uint64_t dst, uint64_t size, uint32_t data, uint32_t* p,
                                              uint64_t* bytesFilled) {
    // MaxFillBytes is 4 * MaxCount, so the dword count below fits its field even for the largest
    // fill.
    const uint64_t covered = std::min(size, MaxFillBytes);
    *p++ = 0xD0000000u | (static_cast<uint32_t>(covered / 4) & MaxCount);
    *p++ = Low(dst);
    *p++ = data;
    *p++ = High(dst) << 16;
    *bytesFilled = covered;
    return p;
}

// The full mask compares the whole dword, so an event set through WriteEventCmd ends this wait
// only if 0xDEADBEEF was the value passed.
uint32_t* DmaCmdBufferLevel1::WriteWaitEventSet(const GpuEvent& event, uint32_t* p) {
    const uint64_t address = event.GpuVirtAddr();
    *p++ = 0xE8000000;
    *p++ = Low(address) & ~3u;
    *p++ = High(address) | 0x0FFF0000u;
    *p++ = 0xFFFFFFFF;
    *p++ = 0xDEADBEEF; // the value a set event holds
    *p++ = 0x3000000A; // compare equal
    return p;
}

// Returns the pointer unmoved, so a caller that goes on commits no dwords for the copy. The void
// copies pass null and drop the result.
uint32_t* DmaCmdBufferLevel1::ImageCopyUnavailable(uint32_t* space) {
    SetRecordingError(ErrorUnavailable);
    return space;
}

void DmaCmdBufferLevel1::CopyTiledToTiled(const DmaImageCopyInfo&) { ImageCopyUnavailable(nullptr); }
void DmaCmdBufferLevel1::CopyTiledToLinear(const DmaImageCopyInfo&) { ImageCopyUnavailable(nullptr); }
void DmaCmdBufferLevel1::CopyLinearToTiled(const DmaImageCopyInfo&) { ImageCopyUnavailable(nullptr); }
void DmaCmdBufferLevel1::CopyLinearToLinear(const DmaImageCopyInfo&) { ImageCopyUnavailable(nullptr); }

uint32_t* DmaCmdBufferLevel1::WriteCopyMemoryToLinearImage(const DmaMemorySide&, const DmaImageInfo&, const DmaBox&,
                                                           uint32_t* space) {
    return ImageCopyUnavailable(space);
}
uint32_t* DmaCmdBufferLevel1::WriteCopyMemoryToTiledImage(const DmaMemorySide&, const DmaImageInfo&, const DmaBox&,
                                                          uint32_t* space) {
    return ImageCopyUnavailable(space);
}
uint32_t* DmaCmdBufferLevel1::WriteCopyLinearImageToMemory(const DmaImageInfo&, const DmaBox&, const DmaMemorySide&,
                                                           uint32_t* space) {
    return ImageCopyUnavailable(space);
}
uint32_t* DmaCmdBufferLevel1::WriteCopyTiledImageToMemory(const DmaImageInfo&, const DmaBox&, const DmaMemorySide&,
                                                          uint32_t* space) {
    return ImageCopyUnavailable(space);
}

} // namespace Platform
