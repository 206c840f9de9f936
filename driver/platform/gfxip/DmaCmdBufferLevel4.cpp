/*
 * Encodes DMA copies, fills, data writes, events and waits as dword packets in the command stream.
 * The Write and Put helpers fill space already reserved and return the pointer past their last
 * dword, while the Cmd and Copy methods reserve and commit for themselves. Linear sides are
 * reduced to a Window and swizzled sides to one TiledSide per slice before their fields are
 * packed. A tiled-to-tiled copy first asks CannotCopyTiledToTiled and goes through scratch if the
 * answer is yes. A side that cannot be encoded sets the recording error, and the packets already
 * written stay in the stream.
 */
#include "gfxip/DmaCmdBufferLevel4.h"

#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/ImageCopyRegion.h"
#include "core/SurfaceLayoutManager.h"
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

// Packs five dwords: the address, x and y in 14 bits each, z in 11 bits with the pitch from bit
// 13, then the slice pitch. Pitches are stored less one, so a pitch of 256 elements goes in as 255
// and a pitch of 0 has no encoding.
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

// Turns byte pitches into element pitches: a 1024-byte row of 4-byte elements becomes 256. An
// element size of 0 counts as 1 to keep the division defined.
Window ImageWindow(const ::Platform::DmaImageInfo& image, const ::Platform::DmaBox& box) {
    const uint32_t bytes = image.bytesPerElement == 0 ? 1 : image.bytesPerElement;
    return {image.address, box.x, box.y, box.z, image.rowPitch / bytes, image.depthPitch / bytes};
}

// Bytes of a swizzle mode's block: 256 for modes 1-3, 4 KiB for 4-7 and
// 20-23, 64 KiB for 8-11, 16-19 and 24-27; 0 for the others.
uint64_t BlockBytesOf(uint32_t mode) {
    if (mode >= 1 && mode <= 3) {
        return 256;
    }
    if ((mode >= 4 && mode <= 7) || (mode >= 20 && mode <= 23)) {
        return 4096;
    }
    if ((mode >= 8 && mode <= 11) || (mode >= 16 && mode <= 19) || (mode >= 24 && mode <= 27)) {
        return 65536;
    }
    // TiledSideOf refuses a side whose mode gets 0 here, mode 0 included.
    return 0;
}

// The offsets are 0 because the address itself names the first element of the box.
Window MemoryWindow(const ::Platform::DmaMemorySide& memory, uint32_t bytesPerElement) {
    const uint32_t bytes = bytesPerElement == 0 ? 1 : bytesPerElement;
    return {memory.address, 0, 0, 0, memory.rowPitch / bytes, memory.depthPitch / bytes};
}

} // namespace

// The record is built on the first call and shared by later ones. Its function constructs the
// command buffer in place, so the caller must supply at least the recorded size.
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
        // Four dwords of head (opcode, two of address, count) plus MaxWriteDwords of data fill a
        // reservation exactly. One dword more than that makes a second packet with a count field
        // of 0, its address moved on by MaxWriteDwords * 4 bytes.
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

// WriteWaitEventSet polls for EventSet under a full mask, so a wait on this memory is met by that
// exact value and by no other.
void DmaCmdBufferLevel4::WriteEventCmd(::Platform::GpuMemory* memory, uint64_t offset, uint32_t, uint32_t value) {
    uint32_t* p = Stream().ReserveCommands();
    *p++ = 5;
    p = PutAddress(memory->GpuVirtAddr() + offset, p);
    *p++ = value;
    Stream().CommitCommands(p);
}

// The count field holds the run less one: 5 dwords give a header of 4 << 16, a zero, and three
// dwords left as they were. A run of one is the header alone, and p[1] is left untouched because
// it lies outside the run.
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

// The last dword goes out as 0 and is filled in by PatchPredicateSize once the length of the
// covered commands is known.
uint32_t* DmaCmdBufferLevel4::WritePredicateStart(uint32_t* p) {
    *p++ = 9;
    p = PutAddress(PredicationAddress(), p);
    *p++ = 1;
    *p++ = 0;
    return p;
}

// packet must point at the header WritePredicateStart wrote, since the count sits in its fifth
// dword. With 20 dwords counted from that header, 15 are covered; the bits above the 14-bit count
// are kept.
void DmaCmdBufferLevel4::PatchPredicateSize(uint32_t dwords, uint32_t* packet) {
    // The base counts from the predicate's own first dword; the engine
    // skips the dwords that follow it.
    const uint32_t covered = dwords > PredicateDwords ? dwords - PredicateDwords : 0;
    packet[4] = (packet[4] & ~0x3FFFu) | (covered & 0x3FFFu);
}

uint32_t* DmaCmdBufferLevel4::WriteCopyMemory(uint64_t src, uint64_t dst, uint64_t size, bool aes, uint32_t* p,
                                              uint64_t* bytesCopied) {
    // The size field has 22 bits and holds the size less one, so 0x400000 bytes is the most it can
    // express. A size of 0 would wrap, so callers must pass at least 1.
    uint64_t bytes = std::min(size, MaxCopyBytes);
    // With both addresses dword aligned the packet moves whole dwords: 10 bytes copy 8 here and
    // report 8, leaving 2 for another packet. The test for more than 3 bytes keeps such a tail
    // from being rounded down to nothing.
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

// Nine dwords in all: the header, 16 bytes from the key record, then the caller's 16 bytes. The
// order of the two halves is part of the packet.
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

// The low 26 bits of the offset sit from bit 6 upward, so an offset of 3 is written as 192.
uint32_t* DmaCmdBufferLevel4::WriteAesOffset(uint64_t offset, uint32_t* p) {
    *p++ = 0x503;
    *p++ = static_cast<uint32_t>(offset & 0x3FFFFFFu) << 6;
    return p;
}

// The pitches go into the windows as given, without the division ImageWindow makes, so they must
// already count elements. The destination's element size is the one the packet names for both
// sides.
uint32_t* DmaCmdBufferLevel4::WriteCopyTypedBuffer(const ::Platform::TypedCopyInfo& info, uint32_t* p) {
    const Window src{info.srcAddr, 0, 0, 0, info.srcRowPitch, info.srcDepthPitch};
    const Window dst{info.dstAddr, 0, 0, 0, info.dstRowPitch, info.dstDepthPitch};
    return PutSubWindowCopy(info.dstBytesPerElement, src, dst, info.width, info.height, info.depth, p);
}

uint32_t* DmaCmdBufferLevel4::WriteFillMemory(uint64_t dst, uint64_t size, uint32_t data, uint32_t* p,
                                              uint64_t* bytesFilled) {
    // MaxFillBytes is a multiple of 4, so a fill split over packets resumes on a dword of the
    // pattern. Filling 0x400000 bytes covers 0x3FFFFC here and leaves 4 for the next packet.
    const uint64_t covered = std::min(size, MaxFillBytes);
    *p++ = 0x8000000Bu;
    p = PutAddress(dst, p);
    *p++ = data;
    *p++ = static_cast<uint32_t>(covered - 1) & 0x3FFFFFu;
    *bytesFilled = covered;
    return p;
}

// Polls the event's memory for EventSet with all 32 bits compared.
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
    // ORing the byte quantities lets one test catch a low bit set in any of them. A row 6 one-byte
    // elements wide gives a remainder of 2 and goes through scratch; 8 wide at offset 4 with dword
    // pitches does not.
    return ((box.x * bytes) | (box.width * bytes) | image.rowPitch | image.depthPitch) % 4 != 0;
}

// The packet has one element size and one extent for both sides: the size comes from the
// destination and the extent from the source box. The destination box supplies just its offset.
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

// One slice of a tiled side as the packets name it: the slice's own
// address with its pipe-bank XOR value from bit 8 (inside the block the
// subresource is aligned to), its x and y, the extent fields and the image
// word. Every slice is a two-dimensional surface placed by its own offset:
// an array slice is a subresource of its own, a volume's slices lie a
// slice's size apart; so slices go one packet each with z 0, and the image
// word names the two-dimensional surface the layout made.
bool DmaCmdBufferLevel4::TiledSideOf(const ::Platform::DmaImageInfo& info, const ::Platform::DmaBox& box,
                                     uint32_t slice, TiledSide* out) const {
    const ::Platform::Image& image = *info.image;
    const ::Platform::SubresourceRecord& first = image.Subresources()[info.subresIndex];
    const bool volume = image.CreateInfo().imageType == ::Platform::ImageType3d;
    // Slices of a volume share one subresource and are told apart by depthSlice below, while each
    // array slice has its own index counted from the first one's.
    const uint32_t index =
        volume ? info.subresIndex
               : image.SubresourceIndex(image.PlaneOfAspect(first.aspect), first.mipLevel, first.arraySlice + slice);
    const uint64_t depthSlice = volume ? uint64_t{box.z} + slice : 0;
    // A volume slice past the depth of this mip level would address memory beyond the subresource.
    if (volume && depthSlice >= first.depth) {
        return false;
    }
    // The index must be checked before it is used to read the address record.
    if (index >= image.SubresourceCount() || image.AddrRecords() == nullptr) {
        return false;
    }
    const auto& addr = static_cast<const ::Platform::SwizzleAddrRecord*>(image.AddrRecords())[index];
    const uint32_t bytes = info.bytesPerElement == 0 ? 1 : info.bytesPerElement;
    const uint32_t mode = ::Platform::SwizzleModeOf(addr, image.IsDepthStencil());
    // The value must fit the block below the pitch field's 16 bits.
    if (mode > 31 || addr.pitchElements == 0 || addr.pitchElements > 0xFFFF || addr.pipeBankXor > 0xFF) {
        return false;
    }
    // The XOR value rides below the block boundary the slice starts on; a
    // slice off its boundary would have the engine read it as part of the
    // value.
    const uint64_t base = GetSubresourceAddress(image, index) + depthSlice * first.depthPitch;
    const uint64_t block = BlockBytesOf(mode);
    // The base must have zeros below the block size, which is where the XOR value goes. In a 4 KiB
    // block the value can be at most 15, since 16 << 8 is already 4096.
    if (block == 0 || (base & (block - 1)) != 0 || (uint64_t{addr.pipeBankXor} << 8) >= block) {
        return false;
    }
    // The bits below the block size are known to be zero, so the OR adds the value without
    // disturbing the base: a value of 3 puts 0x300 into them.
    out->address = base | uint64_t{addr.pipeBankXor} << 8;
    out->xy = (box.x & 0x3FFFu) | (box.y & 0x3FFFu) << 16;
    out->zWidth = ((info.extentWidth - 1) & 0x3FFFu) << 16;
    out->heightDepth = (info.extentHeight - 1) & 0x3FFFu;
    // The element size's log2 starts at bit 0, the mode at bit 3, the image type at bit 9 and the
    // pitch at bit 16. The pitch is stored whole, not less one, which is why 0 and anything above
    // 0xFFFF were refused.
    out->word =
        ::Platform::FloorLog2(bytes) | mode << 3 | uint32_t{::Platform::ImageType2d} << 9 | addr.pitchElements << 16;
    // Kept apart from the other fields because PutTiledCopy merges it into the packet header.
    out->mips = ((image.CreateInfo().mipLevels - 1) & 0xFu) << 20 | (first.mipLevel & 0xFu) << 24;
    return true;
}

uint32_t* DmaCmdBufferLevel4::PutTiledCopy(bool toLinear, const ::Platform::DmaImageInfo& image,
                                           const ::Platform::DmaBox& box, uint64_t linear, uint32_t linearXy,
                                           uint32_t linearZ, uint64_t pitch, uint64_t slicePitch, uint32_t* p) {
    const uint32_t bytes = image.bytesPerElement == 0 ? 1 : image.bytesPerElement;
    // The linear side's pitch field has 14 bits and its slice pitch 28: a
    // wider one would wrap and send the rows elsewhere.
    if (pitch == 0 || pitch > 0x4000 || slicePitch == 0 || slicePitch > 0x10000000) {
        SetRecordingError(::Platform::ErrorInvalidValue);
        return p;
    }
    // One packet per slice. With a slice pitch of 4096 elements of 4 bytes, slice 2 starts 32768
    // bytes past the linear address, while linearXy and linearZ stay the same for the whole box.
    for (uint32_t s = 0; s < box.depth; ++s) {
        TiledSide t{};
        // The side is worked out before any dword of its packet is written, so on failure p still
        // ends on a whole packet and the caller can commit it.
        if (!TiledSideOf(image, box, s, &t)) {
            SetRecordingError(::Platform::ErrorInvalidValue);
            return p;
        }
        // Slice 0 uses the caller's reservation, which should be a fresh one. Later groups open
        // their own, so the p returned may belong to another reservation than the one passed in,
        // and the caller must commit the returned one.
        if (s != 0 && s % TiledPacketsPerReservation == 0) {
            Stream().CommitCommands(p);
            p = Stream().ReserveCommands();
        }
        *p++ = 0x501u | t.mips | (toLinear ? 1u << 31 : 0u);
        p = PutAddress(t.address, p);
        *p++ = t.xy;
        *p++ = t.zWidth;
        *p++ = t.heightDepth;
        *p++ = t.word;
        // Each slice's rows follow the linear side's slice pitch.
        p = PutAddress(linear + s * slicePitch * bytes, p);
        *p++ = linearXy;
        *p++ = (linearZ & 0x7FFu) | static_cast<uint32_t>((pitch - 1) & 0x3FFFu) << 16;
        *p++ = static_cast<uint32_t>((slicePitch - 1) & 0xFFFFFFFu);
        *p++ = ((box.width - 1) & 0x3FFFu) | ((box.height - 1) & 0x3FFFu) << 16;
        *p++ = 0;
    }
    return p;
}

// The extent comes from the tiled box; the linear box gives just the offset of the first element.
void DmaCmdBufferLevel4::CopyImageTiled(bool toLinear, const ::Platform::DmaImageInfo& tiled,
                                        const ::Platform::DmaBox& tiledBox, const ::Platform::DmaImageInfo& linear,
                                        const ::Platform::DmaBox& linearBox) {
    const Window w = ImageWindow(linear, linearBox);
    uint32_t* p = Stream().ReserveCommands();
    p = PutTiledCopy(toLinear, tiled, tiledBox, w.address, (w.x & 0x3FFFu) | (w.y & 0x3FFFu) << 16, w.z, w.pitch,
                     w.slicePitch, p);
    Stream().CommitCommands(p);
}

void DmaCmdBufferLevel4::CopyTiledToLinear(const ::Platform::DmaImageCopyInfo& info) {
    CopyImageTiled(true, info.src, info.srcBox, info.dst, info.dstBox);
}

void DmaCmdBufferLevel4::CopyLinearToTiled(const ::Platform::DmaImageCopyInfo& info) {
    // Here the destination is the tiled side, so the two sides swap places against
    // CopyTiledToLinear.
    CopyImageTiled(false, info.dst, info.dstBox, info.src, info.srcBox);
}

uint32_t* DmaCmdBufferLevel4::WriteCopyMemoryToTiledImage(const ::Platform::DmaMemorySide& memory,
                                                          const ::Platform::DmaImageInfo& image,
                                                          const ::Platform::DmaBox& box, uint32_t* p) {
    const Window w = MemoryWindow(memory, image.bytesPerElement);
    // The tiled box's offset applies to the image alone; rows in memory start at its address and
    // advance by its own pitches.
    return PutTiledCopy(false, image, box, w.address, 0, 0, w.pitch, w.slicePitch, p);
}

uint32_t* DmaCmdBufferLevel4::WriteCopyTiledImageToMemory(const ::Platform::DmaImageInfo& image,
                                                          const ::Platform::DmaBox& box,
                                                          const ::Platform::DmaMemorySide& memory, uint32_t* p) {
    const Window w = MemoryWindow(memory, image.bytesPerElement);
    return PutTiledCopy(true, image, box, w.address, 0, 0, w.pitch, w.slicePitch, p);
}

bool DmaCmdBufferLevel4::CannotCopyTiledToTiled(const ::Platform::DmaImageCopyInfo& info) const {
    const ::Platform::Image& src = *info.src.image;
    // The tiled-to-tiled packet is written without the mip fields of TiledSide, so an image with
    // more than one level on either side has to take the scratch path.
    if (src.CreateInfo().mipLevels > 1 || info.dst.image->CreateInfo().mipLevels > 1) {
        return true;
    }
    // The 256-byte unit of the element size, thin or thick by the source.
    static const ::Platform::Extent3d thin[5] = {{16, 16, 1}, {16, 8, 1}, {8, 8, 1}, {8, 4, 1}, {4, 4, 1}};
    // Both tables are indexed by the log2 of the element size. A thin entry holds 256 bytes, as 8
    // x 8 elements of 4 bytes do, and a thick one 1024, as 8 x 8 x 4 of them do.
    static const ::Platform::Extent3d thick[5] = {{16, 8, 8}, {8, 8, 8}, {8, 8, 4}, {8, 4, 4}, {4, 4, 4}};
    const uint32_t log2 = ::Platform::FloorLog2(info.src.bytesPerElement == 0 ? 1 : info.src.bytesPerElement);
    // The tables end at 16-byte elements, and without address records the swizzle mode cannot be
    // read; both cases fall back to scratch.
    if (log2 > 4 || src.AddrRecords() == nullptr) {
        return true;
    }
    const auto& addr = static_cast<const ::Platform::SwizzleAddrRecord*>(src.AddrRecords())[info.src.subresIndex];
    const uint32_t type = src.CreateInfo().imageType;
    // Modes 2, 6, 10 and so on leave a remainder of 2; a volume in one of them is measured with
    // the thin unit.
    const bool display = ::Platform::SwizzleModeOf(addr, src.IsDepthStencil()) % 4 == 2;
    const ::Platform::Extent3d unit =
        type == ::Platform::ImageType2d || (type == ::Platform::ImageType3d && display) ? thin[log2] : thick[log2];
    const ::Platform::DmaBox& a = info.srcBox;
    const ::Platform::DmaBox& b = info.dstBox;
    const bool volume = type == ::Platform::ImageType3d;
    const auto off = [&](uint32_t v, uint32_t m) { return v % m != 0; };
    // For a two-dimensional image of 4-byte elements the unit is 8 x 8: a box at x 8, 16 wide and
    // 8 high passes, one 12 wide does not. Depth counts for volumes alone, and the destination's
    // extent is not tested because the source box sets the size.
    return off(a.width, unit.width) || off(a.height, unit.height) || (volume && off(a.depth, unit.depth)) ||
           off(a.x, unit.width) || off(a.y, unit.height) || (volume && off(a.z, unit.depth)) || off(b.x, unit.width) ||
           off(b.y, unit.height) || (volume && off(b.z, unit.depth));
}

void DmaCmdBufferLevel4::CopyTiledToTiled(const ::Platform::DmaImageCopyInfo& info) {
    if (CannotCopyTiledToTiled(info)) {
        CopyTiledViaScratch(info);
        return;
    }
    uint32_t* p = Stream().ReserveCommands();
    for (uint32_t s = 0; s < info.srcBox.depth; ++s) {
        TiledSide src{}, dst{};
        // Both sides are resolved before the packet starts. Leaving the loop rather than the
        // method lets the commit below close the open reservation with the whole packets written
        // so far.
        if (!TiledSideOf(info.src, info.srcBox, s, &src) || !TiledSideOf(info.dst, info.dstBox, s, &dst)) {
            SetRecordingError(::Platform::ErrorInvalidValue);
            break;
        }
        // These packets are 15 dwords long, the size TiledPacketsPerReservation is reckoned from.
        if (s != 0 && s % TiledPacketsPerReservation == 0) {
            Stream().CommitCommands(p);
            p = Stream().ReserveCommands();
        }
        *p++ = 0x601;
        // The source fields come before the destination's, in the same layout.
        for (const TiledSide* t : {&src, &dst}) {
            p = PutAddress(t->address, p);
            *p++ = t->xy;
            *p++ = t->zWidth;
            *p++ = t->heightDepth;
            *p++ = t->word;
        }
        *p++ = ((info.srcBox.width - 1) & 0x3FFFu) | ((info.srcBox.height - 1) & 0x3FFFu) << 16;
        *p++ = 0;
    }
    Stream().CommitCommands(p);
}

// Row pieces through scratch: out of the source into linear scratch, a
// wait, then from scratch into the destination, a wait before the scratch
// is used again.
void DmaCmdBufferLevel4::CopyTiledViaScratch(const ::Platform::DmaImageCopyInfo& info) {
    const uint32_t bytes = info.src.bytesPerElement == 0 ? 1 : info.src.bytesPerElement;
    if (!TakeScratch()) {
        return;
    }
    // A piece is what scratch can hold, capped at 0x4000 elements, the widest the packet's 14-bit
    // width field and PutTiledCopy's pitch check accept. With 32768 bytes of scratch and 4-byte
    // elements a piece is 8192, so a row of 20000 goes as 8192, 8192 and 3616.
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(ScratchBytes() / bytes, 0x4000));
    // Scratch smaller than one element would leave x standing still in the loop below.
    if (piece == 0) {
        SetRecordingError(::Platform::ErrorInvalidValue);
        return;
    }
    // Both pitches are given in bytes because MemoryWindow divides them by the element size, which
    // yields piece elements again. Each piece is a single row, so the slice pitch can equal the
    // row pitch.
    const ::Platform::DmaMemorySide scratch{ScratchAddress(), uint64_t{piece} * bytes, uint64_t{piece} * bytes};
    // The error is looked at once per slice: a refused side lets the remaining rows of its slice
    // run, then ends the copy.
    for (uint32_t z = 0; z < info.srcBox.depth && RecordingError() == ::Platform::Success; ++z) {
        for (uint32_t y = 0; y < info.srcBox.height; ++y) {
            for (uint32_t x = 0; x < info.srcBox.width; x += piece) {
                const uint32_t w = std::min(piece, info.srcBox.width - x);
                ::Platform::DmaBox from{info.srcBox.x + x, info.srcBox.y + y, info.srcBox.z + z, w, 1, 1};
                ::Platform::DmaBox to{info.dstBox.x + x, info.dstBox.y + y, info.dstBox.z + z, w, 1, 1};
                ::Platform::DmaImageInfo src = info.src;
                ::Platform::DmaImageInfo dst = info.dst;
                // An array slice is a subresource of its own.
                SliceOf(&src, &from);
                // Each side is resolved by itself, on copies made for this piece, because SliceOf
                // changes both the image info and the box, and one side may be an array while the
                // other is a volume.
                SliceOf(&dst, &to);
                uint32_t* p = Stream().ReserveCommands();
                Stream().CommitCommands(WriteCopyTiledImageToMemory(src, from, scratch, p));
                InternalBarrier();
                p = Stream().ReserveCommands();
                Stream().CommitCommands(WriteCopyMemoryToTiledImage(scratch, dst, to, p));
                InternalBarrier();
            }
        }
    }
}

// TiledSideOf reads box.z for volumes alone, so an array's starting slice has to move into the
// subresource index. A side at array slice 2 with z 3 becomes slice 5 with z 0; the plane and mip
// level stay the same.
void DmaCmdBufferLevel4::SliceOf(::Platform::DmaImageInfo* info, ::Platform::DmaBox* box) const {
    const ::Platform::Image& image = *info->image;
    if (image.CreateInfo().imageType == ::Platform::ImageType3d || box->z == 0) {
        return;
    }
    const ::Platform::SubresourceRecord& r = image.Subresources()[info->subresIndex];
    info->subresIndex = image.SubresourceIndex(image.PlaneOfAspect(r.aspect), r.mipLevel, r.arraySlice + box->z);
    // The address is refreshed so that it agrees with the new index, and z is cleared so that the
    // slice is not counted twice.
    info->address = GetSubresourceAddress(image, info->subresIndex);
    box->z = 0;
}

} // namespace GfxIp
