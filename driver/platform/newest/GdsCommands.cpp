/*
 * Records the commands that move data between memory and the global data share, or fill the share
 * with a value. Each one first checks its range against the engine's share and records nothing
 * when that fails. Load, fill and the immediate store go through one data-transfer packet, while a
 * later store rides on an end-of-shader event and an update carries its data inside the command
 * stream. Space is reserved, written and then committed up to the last dword used.
 */
#include "newest/GdsCommands.h"

#include "core/CmdStream.h"
#include "core/Pm4Packet.h"
#include "newest/PacketBuilder.h"

#include <algorithm>
#include <cstring>

namespace Ardo4 {

namespace {

constexpr uint32_t NoCacheAction = 0;

constexpr uint32_t KindMemory = 0;
constexpr uint32_t KindGds = 1;
constexpr uint32_t KindData = 2;
constexpr uint32_t EventComputeShaderDone = 47;
constexpr uint32_t EventPixelShaderDone = 48;
constexpr uint32_t CopyFromGds = 5;

// The sum is formed in 64 bits, so an offset near 4 GiB cannot wrap around and pass. A range
// ending exactly at the share's end is accepted, and so is an empty one there.
bool InsideShare(uint32_t gdsOffset, uint32_t size, uint32_t gdsShare) {
    return uint64_t{gdsOffset} + size <= gdsShare;
}

// One data-transfer packet that waits for its copy to land.
void WriteTransfer(::Platform::CmdStream& stream, uint32_t dstKind, uint64_t dst, uint32_t srcKind, uint64_t src,
                   uint32_t bytes) {
    MemoryTransferInfo info{};
    info.dstSel = dstKind;
    info.dstAddr = dst;
    info.srcSel = srcKind;
    // For a fill, src is the 32-bit value itself and goes into the data field, not the address
    // field.
    if (srcKind == KindData) {
        info.srcData = static_cast<uint32_t>(src);
    } else {
        info.srcAddr = src;
    }
    info.numBytes = bytes;
    info.cpSync = true;
    uint32_t* p = stream.ReserveCommands();
    stream.CommitCommands(p + PacketBuilder::BuildMemoryTransfer(info, p));
}

} // namespace

::Platform::Result CmdLoadGds(::Platform::CmdStream& stream, uint32_t gdsOffset, uint32_t gdsShare, uint64_t address,
                              uint32_t size) {
    if (!InsideShare(gdsOffset, size, gdsShare)) {
        return ::Platform::ErrorInvalidValue;
    }
    WriteTransfer(stream, KindGds, gdsOffset, KindMemory, address, size);
    return ::Platform::Success;
}

::Platform::Result CmdFillGds(::Platform::CmdStream& stream, uint32_t gdsOffset, uint32_t gdsShare, uint32_t size,
                              uint32_t data) {
    if (!InsideShare(gdsOffset, size, gdsShare)) {
        return ::Platform::ErrorInvalidValue;
    }
    WriteTransfer(stream, KindGds, gdsOffset, KindData, data, size);
    return ::Platform::Success;
}

::Platform::Result CmdStoreGds(::Platform::CmdStream& stream, const PacketBuilder& packets, uint32_t pipePoint,
                               uint32_t gdsOffset, uint32_t gdsShare, uint64_t address, uint32_t size, bool wait,
                               uint64_t waitAddress, bool engineFlag) {
    if (!InsideShare(gdsOffset, size, gdsShare)) {
        return ::Platform::ErrorInvalidValue;
    }
    // The immediate copy of pipe points 0 and 1 has no event to wait for.
    if (pipePoint <= 1) {
        WriteTransfer(stream, KindMemory, address, KindGds, gdsOffset, size);
        return ::Platform::Success;
    }
    uint32_t* p = stream.ReserveCommands();
    uint32_t n = 0;
    // With the engine flag, points 2 to 4 wait for pixel work and points from 5 on for compute
    // work. Without it only point 5 picks the compute event; from 6 on the pixel event stays,
    // behind one extra event packet in the same reservation.
    uint32_t event = EventPixelShaderDone;
    if (engineFlag) {
        event = pipePoint >= 5 ? EventComputeShaderDone : EventPixelShaderDone;
    } else if (pipePoint >= 6) {
        p[n++] = 0xC0004600u;
        p[n++] = 1031;
    } else if (pipePoint == 5) {
        event = EventComputeShaderDone;
    }
    EndOfPipeEventInfo eop{};
    eop.engineType = stream.EngineType();
    eop.eventType = event;
    eop.dstAddr = address;
    eop.dataSel = CopyFromGds;
    // The event packet counts the share in dwords: byte offset 16 and size 8 become 4 and 2.
    n += packets.BuildEndOfPipeEvent(eop, p + n, gdsOffset / 4, size / 4);
    stream.CommitCommands(p + n);
    if (wait) {
        // The same event again, marking the wait address once the shaders
        // before it are done, and the wait on that mark.
        p = stream.ReserveCommands();
        stream.CommitCommands(p +
                              packets.BuildEndOfPipeWait(stream.EngineType(), event, NoCacheAction, waitAddress, p));
    }
    return ::Platform::Success;
}

::Platform::Result CmdUpdateGds(::Platform::CmdStream& stream, uint32_t gdsOffset, uint32_t gdsShare, uint32_t size,
                                const uint32_t* data) {
    // A tail that is not a whole dword would be dropped without a word.
    if (size % 4 != 0 || !InsideShare(gdsOffset, size, gdsShare)) {
        return ::Platform::ErrorInvalidValue;
    }
    uint32_t left = size / 4;
    while (left != 0) {
        uint32_t* p = stream.ReserveCommands();
        // Four dwords of each reservation go to the packet's header and control words, so the data
        // gets the rest.
        const uint32_t n = std::min(left, ::Platform::CmdStream::ReserveLimit - 4);
        // A type-3 header holds the number of dwords after it less one: 3 control words and n of
        // data give n + 2. A single data dword makes 0xC0033700.
        p[0] = ((n + 2) << 16) | 0xC0003700u;
        p[1] = 0x00100300u;
        p[2] = gdsOffset;
        p[3] = 0;
        std::memcpy(p + 4, data, uint64_t{n} * 4);
        stream.CommitCommands(p + 4 + n);
        // The share offset advances in bytes, while the count and the data pointer advance in
        // dwords.
        left -= n;
        gdsOffset += 4 * n;
        data += n;
    }
    return ::Platform::Success;
}

} // namespace Ardo4
